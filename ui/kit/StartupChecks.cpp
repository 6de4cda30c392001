/*
 * Stops a start on a nearly full volume with a message box, and opens a file's folder on the
 * desktop. The measuring is left to gf_checkDiskSpace.
 */
#include "ui/kit/StartupChecks.h"

#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace {

const quint64 kRequiredGibibytes = 2;

// Callers mark their literals with QT_TRANSLATE_NOOP, because lupdate cannot extract a text that
// arrives in a variable.
QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

bool checkDiskSpace(const VolumeSpaceQuery& query)
{
    QString root;
    // The two results have opposite senses: true here means enough room, which this function
    // reports as false.
    if (gf_checkDiskSpace(root, UiSettings::instance().appDir, kRequiredGibibytes, query))
        return false;
    const QString text = translated(QT_TRANSLATE_NOOP("QObject", "检测到磁盘%1空间不足，软件已禁止启动，以防系统或软件运行异常。"
                                                                 "请清理磁盘空间后重试，如需帮助请联系技术支持"))
                             .arg(gf_bracketed(root));
    // The box is modal, so the caller learns of the refusal only after the user has closed it.
    QMessageBox::critical(nullptr, translated(QT_TRANSLATE_NOOP("QObject", "错误")), text, QMessageBox::Ok,
                          QMessageBox::NoButton);
    return true;
}

void gf_showInExplorer(const QString& path)
{
    if (path.isEmpty())
        return;
    // fromLocalFile keeps "#", "%" and blanks part of the path instead of reading them as URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(gf_fileDir(path)));
}
