#include "foundation/SettingsFiles.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {

QString appDir()
{
    return UiSettings::instance().appDir;
}

// Where the settings lived before they moved to the user's folder, and where an installer leaves
// its hand-off: the config folder of the application directory.
QString programConfigDir()
{
    return gf_joinPath(appDir(), QStringLiteral("config"));
}

// The user's own settings folder when the program entry gave one, else the program's.
bool inUserFolder()
{
    const QString& own = UiSettings::instance().configDir;
    return !own.isEmpty() && QDir::cleanPath(own) != QDir::cleanPath(programConfigDir());
}

QString configDir()
{
    return inUserFolder() ? UiSettings::instance().configDir : programConfigDir();
}

QString configFile(const char* name)
{
    return gf_joinPath(configDir(), QLatin1String(name));
}

QString backupPath()
{
    return inUserFolder() ? configFile("fixcfg.bak") : gf_joinPath(appDir(), QStringLiteral("fixcfg.bak"));
}

// Made with its parents: a fresh home may not have its XDG config folder yet.
void makeConfigDir()
{
    if (!gf_dirExists(configDir()))
        QDir().mkpath(configDir());
}

// Settings files written beside the program by an earlier version are copied into the user's
// folder on the first start that finds none there; the program's copies are left alone (another
// user takes them over too, and an installed program's folder is read-only).
void takeOverProgramFiles()
{
    if (!inUserFolder() || gf_fileExists(configFile("mutable.cfg")) || gf_fileExists(configFile("fixed.cfg")))
        return;
    const struct {
        QString from;
        QString to;
    } files[] = {
        {gf_joinPath(programConfigDir(), QStringLiteral("mutable.cfg")), configFile("mutable.cfg")},
        {gf_joinPath(programConfigDir(), QStringLiteral("fixed.cfg")), configFile("fixed.cfg")},
        {gf_joinPath(appDir(), QStringLiteral("fixcfg.bak")), backupPath()},
    };
    for (const auto& f : files) {
        QByteArray bytes;
        if (!gf_readBinaryFile(bytes, f.from, 0))
            continue;
        makeConfigDir();
        if (!gf_writeBinaryFile(bytes, f.to))
            qDebug() << "Cannot take over the settings file" << f.from;
    }
}

template <class Record>
void groupReadOrWrite(bool write, Record& record, KeyValueConfig& cfg, const char* prefix)
{
    if (write)
        record.write(cfg, QByteArray(prefix));
    else
        record.read(cfg, QByteArray(prefix));
}

// Every group in file order.
void allGroups(bool write, KeyValueConfig& cfg)
{
    groupReadOrWrite(write, GlSettings::instance(), cfg, "gl_");
    groupReadOrWrite(write, GridSettings::instance(), cfg, "grid_");
    groupReadOrWrite(write, AxisSettings::instance(), cfg, "axis_");
    groupReadOrWrite(write, BaseSettings::instance(), cfg, "base_");
    groupReadOrWrite(write, PartSettings::instance(), cfg, "part_");
    groupReadOrWrite(write, SprtSettings::instance(), cfg, "sprt_");
    groupReadOrWrite(write, SliceSettings::instance(), cfg, "slc_");
    groupReadOrWrite(write, LastSettings::instance(), cfg, "last_");
    groupReadOrWrite(write, BufferSettings::instance(), cfg, "buff_");
    groupReadOrWrite(write, UiSettings::instance(), cfg, "ui_");
    groupReadOrWrite(write, DentSettings::instance(), cfg, "dent_");
    groupReadOrWrite(write, FuncSettings::instance(), cfg, "func_");
}

void setFirstRunFixedSettings(BufferSettings& record)
{
    const QString app = appDir();
    record.exe_7z = app + QStringLiteral("/7-Zip/7z.exe");
    // With a folder of the user's own, the library and the buffer folder take the user's
    // folders too (gf_fillDefaultFolders), never places beside the program.
    if (inUserFolder())
        return;
    record.lib_db = configFile("param.db");
    record.dir = gf_fileDir(app) + QStringLiteral("/bvk_temp");
}

// The program ran before: a library beside its settings, or settings of the user's own.
bool ranBefore()
{
    return gf_fileExists(configFile("param.db")) || (inUserFolder() && gf_fileExists(configFile("mutable.cfg")));
}

// The folder of the program's own files inside the XDG data and cache homes.
const char* const kUserFolder = "Laminora6";

QString userFolderIn(QStandardPaths::StandardLocation location)
{
    const QString home = QStandardPaths::writableLocation(location);
    return home.isEmpty() ? QString() : gf_joinPath(home, QLatin1String(kUserFolder));
}

struct Language {
    const char* code;
    const char* name;
};

const Language kLanguages[] = {
    {"zh_CN", "简体中文"},  {"en", "English"},      {"zh_TW", "繁體中文"},   {"ko", "한국어"},
    {"ru", "Русский"},     {"de", "Deutsch"},      {"fr", "Français"},     {"ja", "日本語"},
    {"es", "Español"},     {"ar", "بالعربية"},     {"cs", "Čeština"},      {"da", "Dansk"},
    {"fi", "Suomi"},       {"hu", "Magyar"},       {"it", "Italiano"},     {"pl", "Polski"},
    {"bg", "Български"},   {"th", "ภาษาไทย"},      {"pt", "Português"},    {"el", "Ελληνικά"},
    {"nl", "Nederlands"},  {"sv", "Svenska"},      {"vi", "Tiếngviệt"},    {"et", "Eestikeel"},
    {"sl", "Slovenski"},   {"ro", "Română"},       {"fa", "فارسی"},        {"tr", "Türkçe"},
};
constexpr int kLanguageCount = int(sizeof(kLanguages) / sizeof(kLanguages[0]));

} // namespace

void gf_initConfig()
{
    const QString setup = gf_joinPath(programConfigDir(), QStringLiteral("setup.ini"));
    gf_resetSettings();
    takeOverProgramFiles();

    QByteArray text;
    if (gf_readTextFile(text, setup, 0)) {
        QByteArrayList pieces;
        if (gf_splitText(pieces, text, '=')) {
            gf_removeFile(setup);
            // A parameter library means the program has run before: the hand-off is stale.
            if (!ranBefore() && pieces.size() == 2) {
                UiSettings::instance().tr_lang = gf_toInt(pieces[1], 0);
                gf_saveSettings();
                BufferSettings& buffer = BufferSettings::instance();
                setFirstRunFixedSettings(buffer);
                gf_saveFixedSettings(buffer, backupPath());
                gf_saveSettings();
                gf_fillDefaultFolders(buffer);
                return;
            }
        }
    }

    makeConfigDir();
    QByteArray stored;
    if (gf_readTextFile(stored, configFile("mutable.cfg"), 0)) {
        KeyValueConfig cfg;
        cfg.parse(stored);
        gf_loadSettings(cfg);
    } else {
        gf_saveSettings();
    }
    gf_loadFixedSettings(BufferSettings::instance());
    gf_fillDefaultFolders(BufferSettings::instance());
}

QString gf_defaultLibraryPath()
{
    const QString folder = userFolderIn(QStandardPaths::GenericDataLocation);
    return folder.isEmpty() ? QString() : gf_joinPath(folder, QStringLiteral("param.db"));
}

QString gf_userDataDir()
{
    return userFolderIn(QStandardPaths::GenericDataLocation);
}

QString gf_userConfigDir()
{
    return userFolderIn(QStandardPaths::GenericConfigLocation);
}

QString gf_defaultBufferDir()
{
    return userFolderIn(QStandardPaths::GenericCacheLocation);
}

void gf_fillDefaultFolders(BufferSettings& record)
{
    if (record.lib_db.isEmpty())
        record.lib_db = gf_defaultLibraryPath();
    if (record.dir.isEmpty())
        record.dir = gf_defaultBufferDir();
    if (&record == &BufferSettings::instance())
        gf_publishSettings();
}

void gf_resetSettings()
{
    GlSettings::instance().resetDefaults();
    GridSettings::instance().resetDefaults();
    AxisSettings::instance().resetDefaults();
    BaseSettings::instance().resetDefaults();
    ViewState::instance().reset();
    PartSettings::instance().resetDefaults();
    SprtSettings::instance().resetDefaults();
    SliceSettings::instance().resetDefaults();
    BufferSettings::instance().resetDefaults();
    UiSettings::instance().resetDefaults();
    DentSettings::instance().resetDefaults();
    FuncSettings::instance().resetDefaults();
    gf_publishSettings();
}

void gf_loadSettings(KeyValueConfig& cfg)
{
    allGroups(false, cfg);
    gf_publishSettings();
}

void gf_writeSettings(KeyValueConfig& cfg)
{
    allGroups(true, cfg);
}

bool gf_saveSettings()
{
    // Settings are edited, then saved: what is saved is what jobs started from now on see.
    gf_publishSettings();
    KeyValueConfig cfg;
    gf_writeSettings(cfg);
    QByteArray text;
    cfg.format(text);
    return gf_writeTextFile(text, gf_configFilePath(false));
}

bool gf_saveFixedSettings(BufferSettings& record, const QString& backup)
{
    gf_publishSettings();
    KeyValueConfig cfg;
    record.writeFixed(cfg, QByteArray());
    QByteArray text;
    cfg.format(text);
    if (!gf_writeTextFile(text, gf_configFilePath(true)))
        return false;
    gf_writeTextFile(text, backup);
    return true;
}

bool gf_saveAllSettings()
{
    gf_saveFixedSettings(BufferSettings::instance(), backupPath());
    return gf_saveSettings();
}

void gf_loadFixedSettings(BufferSettings& record)
{
    QByteArray text;
    if (!gf_readTextFile(text, gf_configFilePath(true), 0))
        return;
    KeyValueConfig cfg;
    cfg.parse(text);
    record.readFixed(cfg, QByteArray());
    gf_publishSettings();
}

bool gf_restoreFixedSettings()
{
    // The backup replaces fixed.cfg only when it holds settings; a missing, empty or unreadable
    // backup leaves fixed.cfg as it was.
    QByteArray bytes;
    if (!gf_readBinaryFile(bytes, backupPath(), 0))
        return false;
    QByteArray probe = bytes;
    KeyValueConfig cfg;
    if (!cfg.parse(probe))
        return false;
    if (!gf_writeBinaryFile(bytes, gf_configFilePath(true)))
        return false;
    gf_loadFixedSettings(BufferSettings::instance());
    gf_fillDefaultFolders(BufferSettings::instance());
    return true;
}

QString gf_configFilePath(bool fixed)
{
    makeConfigDir();
    return configFile(fixed ? "fixed.cfg" : "mutable.cfg");
}

QString gf_languageCode(int index)
{
    if (index < 0 || index >= kLanguageCount)
        return QString();
    return QString::fromLatin1(kLanguages[index].code);
}

QString gf_languageName(int index)
{
    if (index < 0 || index >= kLanguageCount)
        return QString();
    return QString::fromUtf8(kLanguages[index].name);
}

bool gf_hasQtTranslation(int index)
{
    return index <= 16;
}

QString gf_avoidModeText(int mode)
{
    static const char* const texts[] = {
        QT_TRANSLATE_NOOP("", "常规避让"), QT_TRANSLATE_NOOP("", "高效单铺"), QT_TRANSLATE_NOOP("", "稳定双铺"),
        QT_TRANSLATE_NOOP("", "前置避让"), QT_TRANSLATE_NOOP("", "前置双铺"),
    };
    if (mode < 0 || mode > 4)
        return QString();
    return QCoreApplication::translate("", texts[mode]);
}
