// The main window's file commands: opening files by their suffix, archives, projects, the open
// and save dialogs and the recent-file menus.
#include "app/LaminoraUI.h"

#include "formats/FormatRegistry.h"
#include "foundation/BusyWait.h"
#include "foundation/PathHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "foundation/Zip7z.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "scene/Layout3D.h"
#include "scene/ProjectContent.h"
#include "scene/ProjectInfo.h"
#include "ui/kit/FileActionUI.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParamLock.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/state/AppState.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"
#include "ui/views/SettingDockUI.h"
#include "ui/views/Slice2dCtrlUI.h"

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>
#include <mutex>

namespace {

// 7-Zip's limits: one listing five minutes, the whole extraction an hour.
constexpr int kListTimeoutMs = 300000;
constexpr int kExtractTimeoutMs = 3600000;
static_assert(bvk::Zip7z::kMaxExtractEntries == 65535 - bvk::PartsManager::kFirstPartId + 1,
              "an archive import takes at most as many files as a layout has part ids");

bool layoutHasParts()
{
    std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
    return !bvk::PartsManager::parts().empty();
}

QString docFilter(int kind)
{
    return gf_fileFilter(QLatin1String(gf_docKindName(kind)), QLatin1String(gf_docFileSuffix(kind)));
}

// A project replaces only a database (or an empty file): any other file of the name stays.
bool mayHoldProject(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return true;
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

void selectText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

void LaminoraUI::connectFileCommands()
{
    LastSettings& last = LastSettings::instance();
    fillRecentMenu(ui->menu_layts, last.layts, QStringLiteral("file_lyf"));
    fillRecentMenu(ui->menu_parts, last.parts, QStringLiteral("file_3d"));
    fillRecentMenu(ui->menu_projs, last.projs, QStringLiteral("file_pjf"));
    if (auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm))
        connect(slice, &Slice2dCtrlUI::saveProject, this, &LaminoraUI::execSaveProject_);
}

void LaminoraUI::fillRecentMenu(QMenu* menu, QStringList& list, const QString& iconName)
{
    menu->clear();
    for (QString& path : list) {
        if (!gf_fileExists(path)) {
            path.clear();
            continue;
        }
        auto* action = new FileActionUI(path, iconName, menu);
        connect(action, &FileActionUI::openFile, this, &LaminoraUI::execOpenFile_);
        menu->addAction(action);
    }
}

void LaminoraUI::execOpenFiles_(QStringList filePaths)
{
    if (filePaths.size() == 1) {
        execOpenFile_(filePaths.front());
        return;
    }
    if (auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm))
        layout->importPartFiles(filePaths);
}

void LaminoraUI::execOpenFile_(QString filePath)
{
    if (filePath.isEmpty())
        return;
    auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm);
    if (!layout)
        return;
    const QString suffix = gf_fileSuffix(filePath);
    if (suffix == QLatin1String(gf_docFileSuffix(DocLayout))) {
        if (g_viewMode != 0)
            emit ui->btn_top_layout->clicked(false);
        LastSettings::instance().addRecent(filePath, LastSettings::RecentLayouts);
        layout->openLayoutFile(filePath, false);
    } else if (suffix == QLatin1String(gf_docFileSuffix(DocProject))) {
        if (g_viewMode != 0)
            emit ui->btn_top_layout->clicked(false);
        LastSettings::instance().addRecent(filePath, LastSettings::RecentProjects);
        execOpenProject_(filePath);
    } else if (suffix == QLatin1String(gf_docFileSuffix(DocParameter))) {
        // The dialog runs modally on its build-platform view; the file is read once it closed.
        emit ui->actn_param_bench->triggered(false);
        ParameterDialogUI::instance(this)->openFile(filePath);
    } else if (gf_formatTypeOfPath(filePath) != kFormatNone) {
        layout->importPartFiles(QStringList{filePath});
    } else {
        importArchive(filePath);
    }
}

void LaminoraUI::importArchive(const QString& filePath)
{
    auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm);
    if (!layout)
        return;
    bvk::Zip7z zip;
    zip.open(filePath, true);
    if (zip.exitCode() < 0 || zip.exitCode() >= 2) {
        MessageDialogUI::showMessage(archiveFailureText(filePath, zip), 2, 0);
        return;
    }
    if (zip.entries.empty())
        return;
    // A folder of its own for every archive: files another archive left in the shared work
    // folder under the same names must not be imported in place of this one's.
    QTemporaryDir folder(gf_joinPath(BufferSettings::instance().buffDir(), QStringLiteral("unzip-XXXXXX")));
    if (!folder.isValid() || !zip.extractAll(folder.path(), kExtractTimeoutMs)) {
        MessageDialogUI::showMessage(archiveFailureText(filePath, zip), 2, 0);
        return;
    }
    // Extraction puts every file flat into the fresh folder, files of one name from different
    // folders under names of their own: all that is there came out of the archive.
    QStringList paths;
    const QDir dir(folder.path());
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name)) {
        if (info.isFile() && !info.isSymLink())
            paths.append(info.filePath());
    }
    layout->importPartFiles(paths);
    // The import has read the files when it returns; the folder goes with them.
    gf_waitWhileBusy();
}

QString LaminoraUI::archiveFailureText(const QString& filePath, const bvk::Zip7z& zip)
{
    switch (zip.refusalKind) {
    case bvk::Zip7zRefusal::TooLarge:
        return tr("压缩文件要解压的内容超过 %1 的上限，未导入任何零件：%2")
            .arg(gf_byteSizeText(bvk::Zip7z::kMaxExtractBytes, 0), filePath);
    case bvk::Zip7zRefusal::NoSpace:
        return tr("磁盘剩余空间不足（解压后须保留 %1 空闲），无法解压，未导入任何零件：%2")
            .arg(gf_byteSizeText(bvk::Zip7z::kSpareBytes, 0), filePath);
    case bvk::Zip7zRefusal::Grew:
        return tr("压缩文件解压出的内容超过其记录的大小，已停止解压，未导入任何零件：%1").arg(filePath);
    case bvk::Zip7zRefusal::TooManyEntries:
        return tr("压缩文件含有 %1 个文件，超过一次最多可导入的 %2 个零件，未导入任何零件：%3")
            .arg(zip.entries.size())
            .arg(zip.maxExtractEntries)
            .arg(filePath);
    case bvk::Zip7zRefusal::WildcardName:
        return tr("文件名含有压缩工具当作通配符的字符（* 或 ?），未导入任何零件：%1").arg(filePath);
    case bvk::Zip7zRefusal::None:
        break;
    }
    return tr("压缩文件解压失败或超时，未导入任何零件：%1").arg(filePath);
}

void LaminoraUI::execClickOpen_()
{
    QStringList filters = gf_openFileFilter(true);
    for (int kind : {DocLayout, DocProject, DocParameter})
        filters.append(docFilter(kind));
    execOpenFile_(gf_getOpenFileName(gf_joinFilters(filters)));
}

void LaminoraUI::execClickSave_()
{
    const bool layoutPage = ui->btn_top_layout->isChecked();
    const int kind = layoutPage ? DocLayout : DocProject;
    QString path = gf_getSaveFileName(docFilter(kind));
    if (path.isEmpty())
        return;
    // Opening goes by the suffix: a name typed without it would never open as what it holds.
    if (gf_fileSuffix(path) != QLatin1String(gf_docFileSuffix(kind)))
        path += QLatin1Char('.') + QLatin1String(gf_docFileSuffix(kind));
    // The recent lists take existing files only, so a new file is listed once it is written.
    if (layoutPage) {
        if (bvk::Layout3D::instance()->saveLayout(path))
            LastSettings::instance().addRecent(path, LastSettings::RecentLayouts);
        return;
    }
    if (saveProject(path))
        LastSettings::instance().addRecent(path, LastSettings::RecentProjects);
}

void LaminoraUI::execOpenProject_(QString filePath)
{
    // Read whole before anything changes: a file refused half way leaves all as it was.
    bvk::ProjectContent project;
    if (!project.read(filePath))
        return;
    const bvk::ProjectInfo& info = project.info;
    auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm);
    auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm);
    if (!layout || !slice)
        return;
    // The layout control asks before it clears; a user who keeps the layout keeps everything
    // else too, so the question comes before any parameter changes.
    emit layout->form().btn_clear_part->clicked(false);
    if (layoutHasParts())
        return;

    gf_setProjectOpening(true);
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    library->removeProjectParams();
    library->importProjectSets(WorkBench, project.benches);
    selectText(ui->cmb_layt_bench, gf_projectParamName(info.bench));
    emit ui->cmb_layt_bench->activated(ui->cmb_layt_bench->currentIndex());
    SliceSettings::instance().thickness = info.thick;
    ui->spb_slic_thick->setValue(gf_umToMm(info.thick));
    library->importProjectSets(SlicePlan, project.plans);
    library->mergeSets(Material, project.materials);
    selectText(ui->cmb_slic_mater, info.mater);
    emit ui->cmb_slic_mater->activated(ui->cmb_slic_mater->currentIndex());
    layout->openLayoutFile(filePath, true);
    gf_waitWhileBusy();
    emit ui->btn_top_slice->clicked(false);
    gf_setProjectOpening(false);
    if (SliceSettings::instance().variableThickness)
        slice->applyProjectRange(info.minZ, info.maxZ, info.param);
    slice->sliceProject();
}

void LaminoraUI::execSaveProject_(QString filePath)
{
    saveProject(filePath);
}

bool LaminoraUI::saveProject(const QString& filePath)
{
    if (!gf_dirExists(gf_fileDir(filePath)) || !mayHoldProject(filePath)) {
        MessageDialogUI::showMessage(tr("工程文件写入失败：%1").arg(filePath), 2, 0);
        return false;
    }
    const SliceSettings& slc = SliceSettings::instance();
    // Everything the file takes is gathered here, on the GUI thread; the job writes it into one
    // temporary file with the layout, and that file replaces the target whole or not at all.
    auto project = std::make_shared<bvk::ProjectContent>();
    bvk::ProjectInfo& info = project->info;
    info.bench = ui->cmb_layt_bench->currentText();
    info.mater = slc.mater;
    info.thick = slc.thickness;
    const bool variable = slc.variableThickness != 0;
    if (variable) {
        info.minZ = slc.multiFrom;
        info.maxZ = slc.multiTo;
        info.param = g_slicePlanName;
    }
    const bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    library->copyParams(WorkBench, {gf_comboItemKey(ui->cmb_layt_bench)}, project->benches);
    library->copyParams(Material, {gf_comboItemKey(ui->cmb_slic_mater)}, project->materials);
    std::vector<std::string> plans;
    if (variable) {
        plans.push_back(gf_paramRowKey(gf_joinParamName(g_slicePlanName, gf_joinQualifier(info.mater, info.thick)), 0));
    } else if (auto* tree = qobject_cast<PartTreeCtrlUI*>(ui->trw_ctrl_parts)) {
        tree->usedParamKeys(plans);
    }
    library->copyParams(SlicePlan, plans, project->plans);
    return bvk::Layout3D::instance()->saveProject(
        filePath, [project](const QString& temporary) { return project->writeTables(temporary); });
}