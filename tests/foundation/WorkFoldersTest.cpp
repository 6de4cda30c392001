#include "TempAppDir.h"

#include "foundation/PathHelpers.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

TEST(WorkFolders, LayerFileNames)
{
    const struct {
        int layer;
        const char* name;
    } cases[] = {{0, "00000.2d"}, {7, "00007.2d"}, {42, "00042.2d"}, {99999, "99999.2d"},
                 {100000, "100000.2d"}, {123456, "123456.2d"}, {9999999, "9999999.2d"}};
    for (const auto& c : cases)
        EXPECT_EQ(gf_layerFileName(c.layer), QLatin1String(c.name)) << c.layer;
}

TEST(WorkFolders, LayerHeights)
{
    // thickness, layer, middle height
    const int mid[][3] = {{50, 1, 25}, {50, 2, 75}, {30, 1, 15}, {30, 3, 75}, {25, 1, 12}, {25, 4, 87}, {20, 1000, 19990}};
    for (const auto& c : mid)
        EXPECT_EQ(gf_layerMidHeightFor(c[1], c[0]), c[2]) << c[0] << " " << c[1];

    // thickness, height, layer
    const int at[][3] = {{50, 25, 1}, {50, 12, 0}, {50, 13, 1}, {50, 62, 1}, {50, 63, 2}, {30, 0, 0}, {30, 7, 0},
                         {30, 8, 1}, {30, 37, 1}, {30, 38, 2}, {30, 67, 2}, {30, 68, 3}, {50, 10, 0}};
    for (const auto& c : at)
        EXPECT_EQ(gf_layerAtHeightFor(c[1], c[0]), c[2]) << c[0] << " " << c[1];

    for (int t : {10, 20, 25, 30, 40, 50, 60, 80, 100, 150})
        for (int k = 1; k <= 5000; ++k)
            ASSERT_EQ(gf_layerAtHeightFor(gf_layerMidHeightFor(k, t), t), k) << t << " " << k;

    EXPECT_EQ(gf_layerAtHeightFor(100, 0), 0);

    SliceSettings s;
    s.thickness = 50;
    EXPECT_EQ(s.layerMidHeight(2), 75);
    EXPECT_EQ(s.layerAtHeight(63), 2);
}

TEST(WorkFolders, LayerRange)
{
    SliceSettings s;
    EXPECT_FALSE(s.isOutsideRange(500, false)); // 1 to 1: no range set

    s.rangeFrom = 10;
    s.rangeTo = 20;
    const struct {
        int layer;
        bool withPrevious;
        bool outside;
    } cases[] = {{9, false, true}, {9, true, false}, {8, true, true}, {10, false, false},
                 {20, false, false}, {21, false, true}, {21, true, true}, {15, true, false}};
    for (const auto& c : cases)
        EXPECT_EQ(s.isOutsideRange(c.layer, c.withPrevious), c.outside) << c.layer << " " << c.withPrevious;
}

TEST(WorkFolders, GeneratedPaths)
{
    BufferSettings b;
    b.dir = QStringLiteral("/data/buf");
    EXPECT_EQ(b.partFilePath(7), QStringLiteral("/data/buf/part/7.3d"));
    EXPECT_EQ(b.meshFilePath("abc"), QStringLiteral("/data/buf/mesh/abc.3d"));
    EXPECT_EQ(b.buffDir(), QStringLiteral("/data/buf/buff"));
    EXPECT_EQ(b.partDir(), QStringLiteral("/data/buf/part"));
    EXPECT_EQ(b.scanDir(), QStringLiteral("/data/buf/scan"));

    SliceSettings s;
    s.jobDir = QStringLiteral("/j");
    EXPECT_EQ(s.contourLayerPath(3), QStringLiteral("/j/cntr/00003.2d"));
    EXPECT_EQ(s.scanLayerPath(3), QStringLiteral("/j/scan/00003.2d"));
    EXPECT_EQ(s.tempLayerPath(123456), QStringLiteral("/j/temp/123456.2d"));
    EXPECT_EQ(s.sortIndexPath(), QStringLiteral("/j/sort.idx"));
    EXPECT_EQ(gf_jobContourDir("/j"), QStringLiteral("/j/cntr"));
    EXPECT_EQ(gf_jobScanDir("/j"), QStringLiteral("/j/scan"));
    EXPECT_EQ(gf_jobTempDir("/j"), QStringLiteral("/j/temp"));
}

class WorkFolderDirs : public TempAppDir {};

TEST_F(WorkFolderDirs, MakeDirs)
{
    BufferSettings b;
    b.makeDirs(true); // empty buffer folder: nothing
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("app")});
    // A missing folder is made on first use, with its parents.
    b.dir = root() + "/missing/buffer";
    b.makeDirs(false);
    for (const char* sub : {"mesh", "part", "buff", "scan"})
        EXPECT_TRUE(QFileInfo(b.dir + "/" + sub).isDir()) << sub;

    b.dir = root();
    b.makeDirs(false);
    for (const char* sub : {"mesh", "part", "buff", "scan"})
        EXPECT_TRUE(QFileInfo(root() + "/" + sub).isDir()) << sub;
    writeAll(b.partFilePath(1), "x");
    b.makeDirs(false);
    EXPECT_TRUE(QFileInfo::exists(b.partFilePath(1)));
    b.makeDirs(true);
    EXPECT_FALSE(QFileInfo::exists(b.partFilePath(1)));
    EXPECT_TRUE(QFileInfo(b.partDir()).isDir());
}

// A run that ended between a temporary's write and its rename (a crash) left the temporary.
// Opening the buffer folder removes those unwritten for hours; a fresh one may be the write of
// another instance sharing the folder and stays, as does every file of another name.
TEST_F(WorkFolderDirs, OpeningRemovesStaleTemporaries)
{
    BufferSettings b;
    b.dir = root() + "/buffer";
    b.makeDirs(false);
    const QString mesh = b.meshFilePath("0123456789abcdef0123456789abcdef");
    const qint64 hour = 3600;
    const struct {
        QString path;
        qint64 age;
        bool removed;
    } cases[] = {
        {gf_temporaryPathBeside(mesh), 7 * hour, true},
        {gf_temporaryPathBeside(b.partFilePath(3)), 30 * 24 * hour, true},
        {gf_temporaryPathBeside(b.partFilePath(4)) + "-journal", 7 * hour, true},
        {gf_temporaryPathBeside(b.scanDir() + "/a.bin"), 7 * hour, true},
        {gf_temporaryPathBeside(mesh), 5 * hour, false},
        {gf_temporaryPathBeside(b.partFilePath(5)), 0, false},
        {mesh, 7 * hour, false},
        {b.partFilePath(6) + ".part", 7 * hour, false},
        {b.dir + "/mesh/.x.part", 7 * hour, false},
        {b.dir + "/mesh/.x.0123456789ABCDEF0123456789ABCDEF.part", 7 * hour, false},
        {gf_temporaryPathBeside(b.dir + "/top.lyf"), 7 * hour, false}, // not a work folder
    };
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& c : cases) {
        writeAll(c.path, "x");
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-c.age), QFileDevice::FileModificationTime));
    }
    b.makeDirs(false);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), !c.removed) << c.path.toStdString() << " " << c.age;
}

// Temporaries beside the user's files: the list of a run that ended (no lock on it) names what
// the next start removes, temporaries only; the list of a run that lives is left alone.
TEST_F(WorkFolderDirs, TheNextStartSweepsTheTemporariesOfEndedRunsOnly)
{
    BufferSettings& b = BufferSettings::instance();
    const QString saved = b.dir;
    b.setDir(root() + "/buffer");
    const QString user = root() + "/user";
    const QString ended = gf_temporaryPathBeside(user + "/job.pjf");
    const QString kept = user + "/job.pjf";
    const QString notTemporary = user + "/.notes.part";
    for (const QString& file : {ended, ended + "-journal", kept, notTemporary})
        writeAll(file, "x");
    // A killed run's list, as it left it: nobody holds it.
    writeAll(b.dir + "/runs/0123.list", (ended + "\n" + kept + "\n" + notTemporary + "\n").toUtf8());
    // This run's own temporary, noted and still being written.
    const QString live = gf_notedTemporaryBeside(user + "/other.lyf");
    writeAll(live, "x");
    ASSERT_FALSE(gf_runListPath().isEmpty());

    gf_sweepEndedRuns(b.dir);
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_FALSE(QFileInfo::exists(ended + "-journal"));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo::exists(notTemporary));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_FALSE(QFileInfo::exists(b.dir + "/runs/0123.list"));
    EXPECT_TRUE(QFileInfo::exists(gf_runListPath()));
    b.setDir(saved);
}

// A temporary name fits wherever its target's name does, an SQLite journal beside it included.
TEST(WorkFolders, TemporaryNamesStayWithinTheNameLimit)
{
    const QString han = QString::fromUtf8("层");
    for (const QString& name : {QString(255, QLatin1Char('a')), han.repeated(85), QStringLiteral("a.pjf"), QString()}) {
        const QString temporary = gf_temporaryPathBeside("/folder/" + name);
        const QString file = QFileInfo(temporary).fileName();
        EXPECT_LE(QFile::encodeName(file + "-journal").size(), 255) << name.size();
        EXPECT_TRUE(QRegularExpression("^\\..+\\.[0-9a-f]{32}\\.part$").match(file).hasMatch()) << file.toStdString();
        EXPECT_TRUE(file.startsWith("." + name.left(20))) << file.toStdString();
    }
}

TEST_F(WorkFolderDirs, AnotherBufferFolderTakesTheSessionAlong)
{
    BufferSettings b;
    b.setDir(root() + "/old");
    writeAll(b.meshFilePath("abc"), "mesh abc");
    writeAll(b.partFilePath(1), "snapshot");
    writeAll(gf_historyIndexPathIn(b.dir), "index");
    const QString old = b.dir;
    const QString fresh = root() + "/new/buffer";
    writeAll(fresh + "/mesh/kept.3d", "new kept");
    writeAll(old + "/mesh/kept.3d", "old kept");

    b.setDir(fresh);
    EXPECT_EQ(b.dir, fresh);
    for (const char* sub : {"mesh", "part", "buff", "scan"})
        EXPECT_TRUE(QFileInfo(fresh + "/" + sub).isDir()) << sub;
    // The mesh cache is copied, a file of the new folder kept; snapshots stay where they are.
    EXPECT_EQ(readAll(fresh + "/mesh/abc.3d"), "mesh abc");
    EXPECT_EQ(readAll(old + "/mesh/abc.3d"), "mesh abc");
    EXPECT_EQ(readAll(fresh + "/mesh/kept.3d"), "new kept");
    EXPECT_EQ(readAll(old + "/part/1.3d"), "snapshot");
    EXPECT_FALSE(QFileInfo::exists(fresh + "/part/1.3d"));
    // The undo index moves: only the folder in use offers a recovery.
    EXPECT_EQ(readAll(gf_historyIndexPathIn(fresh)), "index");
    EXPECT_FALSE(QFileInfo::exists(gf_historyIndexPathIn(old)));

    // The same folder again, spelt another way, moves nothing.
    b.setDir(fresh + "/../buffer/");
    EXPECT_EQ(readAll(gf_historyIndexPathIn(fresh)), "index");
}

TEST_F(WorkFolderDirs, JobFoldersNeverShared)
{
    BufferSettings::instance().setDir(root());
    SliceSettings& slc = SliceSettings::instance();
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));

    ASSERT_TRUE(gf_createJobDir(when));
    const QString first = slc.jobDir;
    EXPECT_EQ(first, root() + "/260304050607");
    for (const char* sub : {"raw", "mask", "cntr", "temp", "scan"})
        EXPECT_TRUE(QFileInfo(first + "/" + sub).isDir()) << sub;
    writeAll(slc.contourLayerPath(1), "layer");

    // A second run in the same second gets its own folder; the first keeps its files.
    ASSERT_TRUE(gf_createJobDir(when));
    const QString second = slc.jobDir;
    EXPECT_NE(second, first);
    EXPECT_EQ(second, root() + "/260304050608");
    EXPECT_TRUE(QFileInfo::exists(first + "/cntr/00001.2d"));
    EXPECT_FALSE(QFileInfo::exists(slc.contourLayerPath(1)));

    ASSERT_TRUE(gf_createJobDir());
    EXPECT_TRUE(QFileInfo(slc.jobDir).fileName().contains(QRegularExpression("^\\d{12}$")));
}

TEST_F(WorkFolderDirs, FailedJobFolderLeavesNoName)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    writeAll(root() + "/plain-file", "not a folder");
    // Folders that cannot be made.
    const QString buffers[] = {root() + "/plain-file/missing", root() + "/plain-file"};
    for (const QString& buffer : buffers) {
        SCOPED_TRACE(buffer.toStdString());
        BufferSettings::instance().setDir(buffer);
        SliceSettings::instance().jobDir = root() + "/earlier-job";
        EXPECT_FALSE(gf_createJobDir(when));
        EXPECT_TRUE(SliceSettings::instance().jobDir.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(buffer + "/260304050607"));
    }
    EXPECT_FALSE(QFileInfo::exists(root() + "/plain-file/missing"));
}
