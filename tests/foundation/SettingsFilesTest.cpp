/*
 * Checks how settings reach the disk and come back: the ordinary ones in mutable.cfg, the folders
 * and the parameter lock in fixed.cfg with its copy fixcfg.bak. Tests put files into a temporary
 * program folder, call functions such as gf_initConfig(), gf_saveSettings() or
 * gf_restoreFixedSettings(), then compare the singletons and the bytes left behind. Those
 * singletons are shared state, so fields are set or cleared where old values could hide a result.
 * One fixture keeps the settings beside the program, the other points configDir at a user's own
 * folder. The last tests look up texts by index and touch no files.
 */
#include "TempAppDir.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/SettingsFiles.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"

#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace {

// The hand-written file of every key after a reset; the thread count depends on the machine.
QList<QByteArray> goldenResetLines()
{
    // LAM_TEST_DATA is joined to the literal after it, so the build has to define it as a quoted
    // path.
    QByteArray text = TempAppDir::readAll(QStringLiteral(LAM_TEST_DATA "/foundation/mutable_reset.cfg"));
    // The same rule as in gf_cpuCoreDefault(): 8 threads give 6.08, cut to 6; 2 threads give 1.52,
    // raised to 2.1 and cut to 2.
    const int cores = int(std::max(QThread::idealThreadCount() * 0.76, 2.1));
    text.replace("@CPU_CORE@", QByteArray::number(cores));
    // Settings files are text files: CR LF on disk.
    text.replace("\n", "\r\n");
    // Splitting at LF alone leaves the CR at the end of a line, so the comparison covers the line
    // ends too. What follows the last LF counts as an entry even when it is empty.
    return text.split('\n');
}

void expectSameLines(const QList<QByteArray>& expected, const QList<QByteArray>& actual)
{
    const int n = std::max(expected.size(), actual.size());
    for (int i = 0; i < n; ++i) {
        const QByteArray e = i < expected.size() ? expected[i] : QByteArray("<none>");
        const QByteArray a = i < actual.size() ? actual[i] : QByteArray("<none>");
        EXPECT_EQ(e.toStdString(), a.toStdString()) << "line " << i + 1;
    }
}

} // namespace

class SettingsFiles : public TempAppDir {};

TEST_F(SettingsFiles, ResetWritesEveryKeyInOrder)
{
    gf_resetSettings();
    ASSERT_TRUE(gf_saveSettings());
    expectSameLines(goldenResetLines(), readAll(config("mutable.cfg")).split('\n'));
}

TEST_F(SettingsFiles, StartWithoutFileWritesResetValues)
{
    // 9 is not the reset value, so the check below shows that a start without a file overwrites
    // what memory held.
    GlSettings::instance().zoom = 9.f;
    gf_initConfig();
    EXPECT_FLOAT_EQ(GlSettings::instance().zoom, 1.125f);
    // The start has also written the file, with the same lines as a save after a reset.
    expectSameLines(goldenResetLines(), readAll(config("mutable.cfg")).split('\n'));
}

// cam2_dist shows the difference between the two rules: a reset writes 300 for it, while a
// mutable.cfg without the key loads 0.
TEST_F(SettingsFiles, StartReadsMutableWithMissingKeyRules)
{
    writeAll(config("mutable.cfg"), "gl_zoom=2\nui_tr_lang=5\n");
    gf_initConfig();
    EXPECT_FLOAT_EQ(GlSettings::instance().zoom, 2.f);
    EXPECT_EQ(UiSettings::instance().tr_lang, 5);
    // Missing keys follow their own rule, not the reset value.
    EXPECT_FLOAT_EQ(GlSettings::instance().cam2_dist, 0.f);
    EXPECT_TRUE(UiSettings::instance().font_name.isEmpty());
    EXPECT_FALSE(DentSettings::instance().turn_part);
    // A missing colour key leaves the colour as it was, unlike the keys above, which become 0,
    // empty or false.
    EXPECT_EQ(AxisSettings::instance().clrX, 0xffff0000u);
}

// -1e40 is finite as a double but beyond the float range of about 3.4e38, so it is treated like
// nan and inf. The three bad keys get their own missing-key values, 1.125, 1 and 0, and the valid
// gl_turn beside them is still read.
TEST_F(SettingsFiles, NonFiniteNumbersInMutableReadAsMissing)
{
    writeAll(config("mutable.cfg"), "gl_zoom=nan\ngl_move=inf\ngl_cam3_dist=-1e40\ngl_turn=0.5\n");
    gf_initConfig();
    const GlSettings& gl = GlSettings::instance();
    EXPECT_FLOAT_EQ(gl.zoom, 1.125f);
    EXPECT_FLOAT_EQ(gl.move, 1.f);
    EXPECT_FLOAT_EQ(gl.cam3_dist, 0.f);
    EXPECT_FLOAT_EQ(gl.turn, 0.5f);
    // The next save writes plain numbers back.
    ASSERT_TRUE(gf_saveSettings());
    QByteArrayList lines;
    for (const QByteArray& line : readAll(config("mutable.cfg")).split('\n'))
        lines.append(line.trimmed()); // CR LF on disk
    EXPECT_TRUE(lines.contains("gl_zoom=1.125"));
    EXPECT_TRUE(lines.contains("gl_move=1"));
}

TEST_F(SettingsFiles, FirstRunTakesInstallerLanguage)
{
    // One key with one value in setup.ini, and no param.db in the config folder, make this a first
    // run.
    writeAll(config("setup.ini"), "lang=1\n");
    // Not read on the first run.
    writeAll(config("mutable.cfg"), "gl_zoom=2\n");
    // Texts are stored as character codes, so this folder would read as "1". The first run has to
    // replace it with the path checked below.
    writeAll(config("fixed.cfg"), "dir=49\n");
    gf_initConfig();

    EXPECT_EQ(UiSettings::instance().tr_lang, 1);
    EXPECT_FLOAT_EQ(GlSettings::instance().zoom, 1.125f);
    EXPECT_FALSE(QFile::exists(config("setup.ini")));

    const BufferSettings& buffer = BufferSettings::instance();
    EXPECT_EQ(buffer.dir, root() + "/bvk_temp");
    EXPECT_EQ(buffer.lib_db, app() + "/config/param.db");
    EXPECT_EQ(buffer.exe_7z, app() + "/7-Zip/7z.exe");

    // Both files must hold the same bytes, because a restore puts the backup in the place of
    // fixed.cfg.
    const QByteArray fixed = readAll(config("fixed.cfg"));
    EXPECT_FALSE(fixed.isEmpty());
    EXPECT_EQ(fixed, readAll(app() + "/fixcfg.bak"));
    // The file is read into a separate record, so the check does not rest on the singleton that
    // wrote it. parse() works on a copy, which leaves fixed as it was read.
    BufferSettings reread;
    KeyValueConfig cfg;
    QByteArray text = fixed;
    ASSERT_TRUE(cfg.parse(text));
    // Keys in the fixed file carry no group prefix, hence the empty second argument.
    reread.readFixed(cfg, QByteArray());
    EXPECT_EQ(reread.dir, buffer.dir);
    EXPECT_EQ(reread.lib_db, buffer.lib_db);
    EXPECT_EQ(reread.exe_7z, buffer.exe_7z);

    EXPECT_TRUE(readAll(config("mutable.cfg")).split('\n').contains("ui_tr_lang=1\r"));
}

// A hand-off counts only when it splits into a key and a value and param.db is absent. In these
// cases it does not count, so mutable.cfg is read and the language is 7.
TEST_F(SettingsFiles, InstallerHandOffCases)
{
    struct Case {
        const char* setup;
        bool withParamDb;
        bool setupRemains;
        int language;
    };
    const Case cases[] = {
        {"lang=3", true, false, 7},  // ran before: hand-off deleted and ignored
        {"a=b=c", false, false, 7},  // three pieces: deleted and ignored
        {"=", false, true, 7},       // no piece: stays for the next start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        // A new program folder for each case: the param.db of the first one would otherwise make
        // the later ones look like a program that ran before.
        QDir(app()).removeRecursively();
        QDir().mkpath(app() + "/config");
        writeAll(config("setup.ini"), c.setup);
        writeAll(config("mutable.cfg"), "ui_tr_lang=7\n");
        if (c.withParamDb)
            writeAll(config("param.db"), "x");
        gf_initConfig();
        EXPECT_EQ(QFile::exists(config("setup.ini")), c.setupRemains);
        EXPECT_EQ(UiSettings::instance().tr_lang, c.language);
    }
}

TEST_F(SettingsFiles, FixedSettingsRoundTripAndMissingKeys)
{
    BufferSettings& buffer = BufferSettings::instance();
    buffer.dir = QStringLiteral("/data/缓存");
    buffer.lib_db = QStringLiteral("/x/param.db");
    buffer.exe_7z = QStringLiteral("/x/7z");
    ASSERT_TRUE(gf_saveAllSettings());
    EXPECT_EQ(readAll(config("fixed.cfg")), readAll(app() + "/fixcfg.bak"));

    // A default record wipes the paths from memory, so they can only come back from fixed.cfg.
    buffer = BufferSettings();
    gf_loadFixedSettings(buffer);
    EXPECT_EQ(buffer.dir, QStringLiteral("/data/缓存"));
    EXPECT_EQ(buffer.exe_7z, QStringLiteral("/x/7z"));

    // 47 and 100 are the codes of '/' and 'd'. lib_db and exe_7z still hold paths from the load
    // before, so finding them empty shows that a missing key clears its field.
    writeAll(config("fixed.cfg"), "dir=47,100\n");
    gf_loadFixedSettings(buffer);
    EXPECT_EQ(buffer.dir, QStringLiteral("/d"));
    EXPECT_TRUE(buffer.lib_db.isEmpty());
    EXPECT_TRUE(buffer.exe_7z.isEmpty());
}

TEST_F(SettingsFiles, EmptyFolderSettingsFallBackOnTheUsersOwnFolders)
{
    const QByteArray saved[] = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CACHE_HOME")};
    qputenv("XDG_DATA_HOME", (root() + "/home/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root() + "/home/cache").toUtf8());
    const QString library = root() + "/home/data/Laminora6/param.db";
    const QString buffer = root() + "/home/cache/Laminora6";
    EXPECT_EQ(gf_defaultLibraryPath(), library);
    EXPECT_EQ(gf_defaultBufferDir(), buffer);
    // Crash dumps go beside the library, not into the program's folder.
    UiSettings::instance().appDir = app();
    EXPECT_EQ(UiSettings::instance().dumpDir(), root() + "/home/data/Laminora6/dump");

    // A null dir or lib stands for the user's default folder. A key that is present but empty
    // counts like a missing one, and the two settings fall back independently of each other.
    const struct {
        const char* fixed; // nullptr: no fixed.cfg
        const char* dir;
        const char* lib;
    } cases[] = {
        {nullptr, nullptr, nullptr},
        {"dir=\nlib_db=\n", nullptr, nullptr},
        {"dir=47,100\n", "/d", nullptr},
        {"lib_db=47,108\n", nullptr, "/l"},
        {"dir=47,100\nlib_db=47,108\n", "/d", "/l"},
    };
    BufferSettings& record = BufferSettings::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixed ? c.fixed : "no fixed.cfg");
        QFile::remove(config("fixed.cfg"));
        if (c.fixed)
            writeAll(config("fixed.cfg"), c.fixed);
        // The singleton would otherwise carry the folders of one case into the next, and the case
        // without a file could pass or fail on leftovers.
        record.dir.clear();
        record.lib_db.clear();
        gf_initConfig();
        EXPECT_EQ(record.dir, c.dir ? QString::fromLatin1(c.dir) : buffer);
        EXPECT_EQ(record.lib_db, c.lib ? QString::fromLatin1(c.lib) : library);
        // Jobs on other threads see the folder in use.
        EXPECT_EQ(gf_settingsSnapshot().bufferDir, record.dir);
    }
    // Made on first use, not by reading the settings.
    EXPECT_FALSE(QFileInfo::exists(root() + "/home"));

    // A restored backup without the library falls back on the user's folder too.
    writeAll(app() + "/fixcfg.bak", "dir=47,98\n");
    // The backup names only dir; the restore itself fills in the library path, without another
    // gf_initConfig().
    EXPECT_TRUE(gf_restoreFixedSettings());
    EXPECT_EQ(record.dir, QStringLiteral("/b"));
    EXPECT_EQ(record.lib_db, library);

    // A variable that was not set before comes back empty, which the XDG rules treat as not set. A
    // failing ASSERT further up would return before these lines and leave the test's folders in
    // the environment.
    qputenv("XDG_DATA_HOME", saved[0]);
    qputenv("XDG_CACHE_HOME", saved[1]);
    record.dir.clear();
    record.lib_db.clear();
}

TEST_F(SettingsFiles, ParamLockLivesInTheFixedFilesAndFallsBackToTheShippedVerifier)
{
    BufferSettings& buffer = BufferSettings::instance();
    const QString shipped = BufferSettings::defaultParamLock();
    EXPECT_TRUE(shipped.startsWith(QStringLiteral("pbkdf2-sha256$")));
    // A new record already carries the shipped value, so the lock is filled before anything is
    // loaded.
    EXPECT_EQ(BufferSettings().param_lock, shipped);

    buffer.param_lock = QStringLiteral("pbkdf2-sha256$1$c2FsdA==$a2V5");
    ASSERT_TRUE(gf_saveAllSettings());
    const QByteArray fixed = readAll(config("fixed.cfg"));
    EXPECT_TRUE(fixed.contains("param_lock="));
    EXPECT_EQ(fixed, readAll(app() + "/fixcfg.bak"));
    EXPECT_FALSE(readAll(config("mutable.cfg")).contains("param_lock"));
    buffer = BufferSettings();
    gf_loadFixedSettings(buffer);
    EXPECT_EQ(buffer.param_lock, QStringLiteral("pbkdf2-sha256$1$c2FsdA==$a2V5"));

    // A missing key and an empty one lead to the same result. The first case also has to replace
    // the value loaded just above.
    for (const char* text : {"dir=47\n", "param_lock=\n"}) {
        SCOPED_TRACE(text);
        writeAll(config("fixed.cfg"), text);
        gf_loadFixedSettings(buffer);
        EXPECT_EQ(buffer.param_lock, shipped);
    }
}

TEST_F(SettingsFiles, RestoreNeverLosesFixedCfg)
{
    BufferSettings& buffer = BufferSettings::instance();
    // The file says "/c" and memory says "/kept", so a restore that changed only one of the two
    // would still be noticed.
    const QByteArray current = "dir=47,99\n";

    // Missing, empty or garbage backup: fixed.cfg and the values in memory stay.
    for (const char* backup : {static_cast<const char*>(nullptr), "", "garbage"}) {
        SCOPED_TRACE(backup ? backup : "missing");
        QFile::remove(app() + "/fixcfg.bak");
        if (backup)
            writeAll(app() + "/fixcfg.bak", backup);
        writeAll(config("fixed.cfg"), current);
        buffer.dir = QStringLiteral("/kept");
        EXPECT_FALSE(gf_restoreFixedSettings());
        EXPECT_EQ(readAll(config("fixed.cfg")), current);
        EXPECT_EQ(buffer.dir, QStringLiteral("/kept"));
    }

    writeAll(app() + "/fixcfg.bak", "dir=47,98\nlib_db=47,108\n");
    EXPECT_TRUE(gf_restoreFixedSettings());
    // On success fixed.cfg becomes a byte-for-byte copy of the backup, and the values in memory
    // follow it.
    EXPECT_EQ(readAll(config("fixed.cfg")), readAll(app() + "/fixcfg.bak"));
    EXPECT_EQ(buffer.dir, QStringLiteral("/b"));
    EXPECT_EQ(buffer.lib_db, QStringLiteral("/l"));
}

TEST_F(SettingsFiles, SaveReplacesTheFileWhole)
{
    // A reader holding the old file keeps a complete old file: the new one is renamed into place.
    writeAll(config("mutable.cfg"), "gl_zoom=2\n");
    // Writing in place would change the bytes that both names share. Renaming a new file over the
    // old name leaves this one with gl_zoom=2.
    const QString held = app() + "/held.cfg";
    // A second hard link to the old file.
    ASSERT_EQ(::link(QFile::encodeName(config("mutable.cfg")).constData(), QFile::encodeName(held).constData()), 0);
    gf_resetSettings();
    ASSERT_TRUE(gf_saveSettings());
    EXPECT_EQ(readAll(held), QByteArray("gl_zoom=2\n"));
    EXPECT_TRUE(readAll(config("mutable.cfg")).startsWith("gl_cam2_dist=300\r\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(app() + "/config").entryList(QDir::Files), QStringList{"mutable.cfg"});
}

TEST_F(SettingsFiles, UnwritableConfigFolder)
{
    // Stands for the backup of an earlier save. When fixed.cfg cannot be written, this copy must
    // stay as it is, so that there is still something to restore from.
    writeAll(app() + "/fixcfg.bak", "dir=49\n");
    // A plain file where the config folder should be.
    writeAll(app() + "/config", "not a folder");
    EXPECT_FALSE(gf_saveFixedSettings(BufferSettings::instance(), app() + "/fixcfg.bak"));
    EXPECT_FALSE(gf_saveAllSettings());
    EXPECT_EQ(readAll(app() + "/fixcfg.bak"), QByteArray("dir=49\n"));
}

// Settings in the user's own folder (the XDG config home), as the program entry sets it.
class UserSettingsFolder : public TempAppDir {
protected:
    void SetUp() override
    {
        // The base class goes first, because the path below is built from root(). BufferSettings
        // outlives a test, so folders left by another test in the same process are cleared here
        // and again in TearDown().
        TempAppDir::SetUp();
        UiSettings::instance().configDir = root() + "/home/.config/Laminora6";
        BufferSettings::instance().dir.clear();
        BufferSettings::instance().lib_db.clear();
    }
    void TearDown() override
    {
        BufferSettings::instance().dir.clear();
        BufferSettings::instance().lib_db.clear();
        TempAppDir::TearDown();
    }
    // A fresh home has no config folder yet: the user's folder lies two levels down.
    QString user(const char* name) const { return UiSettings::instance().configDir + "/" + QLatin1String(name); }
};

TEST_F(UserSettingsFolder, SettingsAreWrittenIntoTheUsersFolderMadeOnFirstUse)
{
    gf_initConfig();
    UiSettings::instance().tr_lang = 1;
    ASSERT_TRUE(gf_saveAllSettings());
    EXPECT_TRUE(readAll(user("mutable.cfg")).split('\n').contains("ui_tr_lang=1\r"));
    EXPECT_FALSE(readAll(user("fixed.cfg")).isEmpty());
    // The backup moves into the user's folder together with fixed.cfg, instead of lying in the
    // program folder.
    EXPECT_EQ(readAll(user("fixed.cfg")), readAll(user("fixcfg.bak")));
    EXPECT_EQ(gf_configFilePath(false), user("mutable.cfg"));
    // Nothing beside the program.
    EXPECT_EQ(QDir(app()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // The second start has to find the user's files and read the language back from them, not
    // treat the folder as new.
    gf_resetSettings();
    gf_initConfig();
    EXPECT_EQ(UiSettings::instance().tr_lang, 1);
}

TEST_F(UserSettingsFolder, SettingsBesideTheProgramAreTakenOverOnce)
{
    writeAll(config("mutable.cfg"), "ui_tr_lang=1\ngl_zoom=2\n");
    writeAll(config("fixed.cfg"), "dir=47,100\n");
    writeAll(app() + "/fixcfg.bak", "dir=47,98\n");
    gf_initConfig();
    EXPECT_EQ(UiSettings::instance().tr_lang, 1);
    EXPECT_FLOAT_EQ(GlSettings::instance().zoom, 2.f);
    EXPECT_EQ(BufferSettings::instance().dir, QStringLiteral("/d"));
    // The lines still end in a bare LF, which shows that the file was copied: a save would have
    // written the full list of keys with CR LF.
    EXPECT_EQ(readAll(user("mutable.cfg")), QByteArray("ui_tr_lang=1\ngl_zoom=2\n"));
    EXPECT_EQ(readAll(user("fixcfg.bak")), QByteArray("dir=47,98\n"));
    // The program's files stay for other users.
    EXPECT_EQ(readAll(config("mutable.cfg")), QByteArray("ui_tr_lang=1\ngl_zoom=2\n"));

    // Once: later changes are the user's, whatever lies beside the program.
    UiSettings::instance().tr_lang = 5;
    ASSERT_TRUE(gf_saveSettings());
    // The user's mutable.cfg exists by now, so this newer file is not taken over and 5 wins over
    // 3.
    writeAll(config("mutable.cfg"), "ui_tr_lang=3\n");
    gf_initConfig();
    EXPECT_EQ(UiSettings::instance().tr_lang, 5);
    EXPECT_TRUE(gf_restoreFixedSettings());
    // fixed.cfg gave "/d", so "/b" can only come from the backup.
    EXPECT_EQ(BufferSettings::instance().dir, QStringLiteral("/b"));
}

TEST_F(UserSettingsFolder, InstallerHandOffLeavesTheFoldersToTheUsersOwn)
{
    writeAll(config("setup.ini"), "lang=1\n");
    gf_initConfig();
    EXPECT_EQ(UiSettings::instance().tr_lang, 1);
    EXPECT_FALSE(QFile::exists(config("setup.ini")));
    const BufferSettings& buffer = BufferSettings::instance();
    // Only the tool's path is tied to the program here. Without a folder of the user's own, the
    // same hand-off also sets dir under root() and lib_db under app().
    EXPECT_EQ(buffer.exe_7z, app() + "/7-Zip/7z.exe");
    EXPECT_EQ(buffer.dir, gf_defaultBufferDir());
    EXPECT_EQ(buffer.lib_db, gf_defaultLibraryPath());
    EXPECT_TRUE(readAll(user("mutable.cfg")).split('\n').contains("ui_tr_lang=1\r"));

    // A user who ran the program before keeps the settings.
    writeAll(config("setup.ini"), "lang=3\n");
    // The files written at the first start mark a user who ran the program before, so lang=3 has
    // no effect.
    gf_initConfig();
    EXPECT_EQ(UiSettings::instance().tr_lang, 1);
}

TEST(SettingsVocabulary, Languages)
{
    // Indexes run from 0 to 27. One step outside, at 28 or -1, the lookup gives an empty text
    // instead of reading past the table.
    EXPECT_EQ(gf_languageCode(0), QStringLiteral("zh_CN"));
    EXPECT_EQ(gf_languageName(0), QStringLiteral("简体中文"));
    EXPECT_EQ(gf_languageCode(16), QStringLiteral("bg"));
    EXPECT_EQ(gf_languageName(22), QStringLiteral("Tiếngviệt"));
    EXPECT_EQ(gf_languageCode(27), QStringLiteral("tr"));
    EXPECT_EQ(gf_languageName(27), QStringLiteral("Türkçe"));
    EXPECT_TRUE(gf_languageCode(28).isEmpty());
    EXPECT_TRUE(gf_languageName(-1).isEmpty());
    // Having a name and a code does not imply a Qt translation: 17 lies inside the range and has
    // none.
    EXPECT_TRUE(gf_hasQtTranslation(16));
    EXPECT_FALSE(gf_hasQtTranslation(17));
}

TEST(SettingsVocabulary, AvoidModes)
{
    // Modes run from 0 to 4; numbers on either side give an empty text.
    EXPECT_EQ(gf_avoidModeText(0), QStringLiteral("常规避让"));
    EXPECT_EQ(gf_avoidModeText(4), QStringLiteral("前置双铺"));
    EXPECT_TRUE(gf_avoidModeText(5).isEmpty());
    EXPECT_TRUE(gf_avoidModeText(-1).isEmpty());
}
