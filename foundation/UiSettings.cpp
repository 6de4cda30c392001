/*
 * Ties the interface and last-used settings to their key names and defaults, and maintains the
 * recent-file lists. Each group has one generic lambda that shows every stored field to a visitor;
 * it is handed to LAM_SETTINGS_GROUP, and for the interface group to resetKeys as well. New paths
 * go through addRecent, which picks the list and its limit for insertRecent.
 */
#include "foundation/UiSettings.h"

#include "foundation/PathHelpers.h"
#include "foundation/SettingsFiles.h"
#include "foundation/SettingsKeys.h"

using namespace settings_keys;

namespace {

// name, field, reset, if missing
const auto uiKeys = [](UiSettings& r, auto& v) {
    // appDir, configDir and jobRunning are run-time state and have no entry here.
    v.text("font_name", r.font_name, "微软雅黑");
    v.text("save_dir", r.save_dir, "");
    v.integer("font_size", r.font_size, 11, 11);
    v.integer("msg_time", r.msg_time, 15, 15);
    v.integer("tr_lang", r.tr_lang, 0, 0);
    v.real("wgt_wscl", r.wgt_wscl, 1.f, 1.f);
    v.flag("dental", r.dental, false);
    v.flag("multi_app", r.multi_app, false);
    v.flag("not_sprt_extrm", r.not_sprt_extrm, true);
    v.integer("dest_appl", r.dest_appl, 1, 1);
    v.flag("part_preview", r.part_preview, false);
    v.flag("easy_param", r.easy_param, true);
    v.flag("data_check", r.data_check, false);
};

const auto lastKeys = [](LastSettings& r, auto& v) {
    v.textList("parts", r.parts);
    v.textList("layts", r.layts);
    v.textList("projs", r.projs);
    v.text("dir", r.dir, "");
    v.text("bench", r.bench, "");
    v.text("pkf2d", r.pkf2d, "");
    v.text("pkn3d", r.pkn3d, "");
    v.text("stick", r.stick, "");
    v.text("truss", r.truss, "");
    v.text("rebar", r.rebar, "");
    v.text("estag", r.estag, "");
    v.text("devic", r.devic, "");
    v.text("estim", r.estim, "");
};

} // namespace

LAM_SETTINGS_GROUP(UiSettings, uiKeys)
void UiSettings::resetDefaults() { resetKeys(*this, uiKeys); }

QString UiSettings::dumpDir() const
{
    // The user's data folder: the program's own folder may not be writable once installed.
    const QString data = gf_userDataDir();
    return gf_joinPath(data.isEmpty() ? appDir : data, QStringLiteral("dump"));
}


LAM_SETTINGS_GROUP(LastSettings, lastKeys)

void LastSettings::addRecent(const QString& path, int kind)
{
    if (path.isEmpty() || !gf_fileExists(path))
        return;
    switch (kind) {
    case RecentParts: insertRecent(parts, path, 20); break;
    case RecentLayouts: insertRecent(layts, path, 10); break;
    case RecentProjects: insertRecent(projs, path, 10); break;
    default: break;
    }
    // Reached for an unknown kind and for a path already listed too, so the folder follows the
    // last existing file in each case.
    dir = gf_fileDir(path);
}

void LastSettings::addRecentFiles(const QStringList& paths, int kind)
{
    // Each new path goes to the front, so a, b ends up as b, a.
    for (const QString& path : paths)
        addRecent(path, kind);
}

void LastSettings::insertRecent(QStringList& list, const QString& path, int maximum)
{
    if (list.contains(path, Qt::CaseInsensitive))
        return;
    list.prepend(path);
    // A loop, since a list may arrive longer than its limit: 25 entries shrink to 20 at the next
    // insertion.
    while (list.size() > maximum)
        list.removeLast();
}

