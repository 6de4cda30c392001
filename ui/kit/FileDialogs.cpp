/*
 * Wraps four Qt file dialogs so that they share one starting folder. rememberedFolder hands out a
 * reference into the settings object, so reading it gives the start and assigning to it changes
 * the setting itself. The folder moves only after a usable choice; a cancelled dialog returns an
 * empty value and leaves it alone.
 */
#include "ui/kit/FileDialogs.h"

#include "foundation/PathHelpers.h"
#include "foundation/UiSettings.h"
#include "ui/kit/WindowHelpers.h"

#include <QFileDialog>

namespace {

QString& rememberedFolder()
{
    return LastSettings::instance().dir;
}

} // namespace

QString gf_getOpenFileName(const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(gf_mainWindow(), QString(), rememberedFolder(), filter);
    // The file may have gone between the dialog's check and ours.
    if (!gf_fileExists(path))
        return QString();
    rememberedFolder() = gf_fileDir(path);
    return path;
}

QStringList gf_getOpenFileNames(const QString& filter)
{
    const QStringList paths = QFileDialog::getOpenFileNames(gf_mainWindow(), QString(), rememberedFolder(), filter);
    // Only emptiness is tested here; unlike the single-file version, the files are not checked to
    // exist.
    if (!paths.isEmpty())
        rememberedFolder() = gf_fileDir(paths.first());
    return paths;
}

QString gf_getSaveFileName(const QString& filter)
{
    const QString path = QFileDialog::getSaveFileName(gf_mainWindow(), QString(), rememberedFolder(), filter);
    if (!path.isEmpty())
        rememberedFolder() = gf_fileDir(path);
    return path;
}

QString gf_getExistingDirectory()
{
    const QString folder = QFileDialog::getExistingDirectory(gf_mainWindow(), QString(), rememberedFolder(),
                                                             QFileDialog::ShowDirsOnly);
    if (!gf_dirExists(folder))
        return QString();
    // The chosen folder is itself the next start, so no parent is taken as for files.
    rememberedFolder() = folder;
    return folder;
}

QString gf_imageFileFilter()
{
    return QStringLiteral("Images (*.jpg *.png *.bmp)");
}
