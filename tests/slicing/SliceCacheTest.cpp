// The slice cache: job folder names and dates, the info keys with their defaults, damaged
// files, the order of the list, and the cleaning rules with a fixed clock and faked sizes.

#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "params/ParamNames.h"
#include "slicing/BuffersManager.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegExp>
#include <QThread>

#include <gtest/gtest.h>

using bvk::BuffersManager;

namespace {

// Sixty-four bits wide, because the storage test's jobs add up to 9 GiB, more than 32 bits can
// count.
constexpr uint64_t kGiB = uint64_t(1) << 30;

// Job ages are counted back from this day, so a folder named 260113... is seven days old and one
// named 260112... eight.
QDate fixedToday()
{
    return QDate(2026, 1, 20);
}

// Two 64-bit counts, contours first, sixteen bytes in all. The test of damaged files cuts this to
// fifteen.
std::string sizeDat(uint64_t contours, uint64_t scans)
{
    return slicing_test::Bytes().u64(contours).u64(scans).s;
}

// The info table with one row of raw text.
bool writeInfoText(const QString& db, const QByteArray& text)
{
    SqliteTable table;
    if (!table.open(db))
        return false;
    table.setConfigSchema();
    // The whole text goes into the first column of a single row, with one key=value pair on each
    // line.
    table.appendRow()[0] = text.toStdString();
    // The result is kept rather than returned at once, so that the table is closed after a failed
    // write too.
    const bool ok = table.writeRows(true);
    table.close();
    return ok;
}

// Tests build job folders with makeJob(), run clean() or scan(), and compare what folders() or the
// list then holds. The manager, the settings and the clock are shared by the whole process, so
// SetUp gives them known values and TearDown puts them back.
class SliceCache : public Document
{
protected:
    void SetUp() override
    {
        Document::SetUp();
        BuffersManager::setToday(fixedToday);
        BufferSettings& b = BufferSettings::instance();
        b.days = 7;
        b.storage = 5;
        SliceSettings::instance().jobDir.clear();
        // Edits to the settings objects are handed on by publishing them, which is why clean() and
        // scan() publish again before they start anything.
        gf_publishSettings();
        // Part tables with two parts, one of them with a project's plan as well.
        ASSERT_TRUE(templates.isValid());
        Part3D* a = add(10, 0, "gear.stl");
        Part3D* b2 = add(10, 20, "gear.stl");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b2, nullptr);
        a->param = QStringLiteral("Plan");
        b2->param = QStringLiteral("Plan");
        ASSERT_TRUE(PartsManager::saveLayout(plainDb(), false));
        // Changed after the first save, so plain.db keeps two ordinary plans and project.db
        // differs from it just in this part's plan.
        b2->param = gf_projectParamName(QStringLiteral("Plan"));
        ASSERT_TRUE(PartsManager::saveLayout(projectDb(), false));
    }
    void TearDown() override
    {
        BuffersManager* m = BuffersManager::instance();
        // A cleaning still at work may use the entries and the clock, so it has to end before
        // either is taken away.
        m->waitForRun();
        m->entries.clear();
        BuffersManager::setToday(nullptr);
        BufferSettings::instance().resetDefaults();
        // Set after the reset, which may change the folder, and needed as well because one test
        // points it elsewhere.
        BufferSettings::instance().setDir(bufferDir());
        SliceSettings::instance().jobDir.clear();
        gf_publishSettings();
        Document::TearDown();
    }
    QString plainDb() const { return templates.path() + QStringLiteral("/plain.db"); }
    QString projectDb() const { return templates.path() + QStringLiteral("/project.db"); }
    QString job(const char* name) const { return bufferDir() + QLatin1Char('/') + QLatin1String(name); }

    // A job folder with the parts of a template (none: no part table), sizes and info keys.
    QString makeJob(const char* name, const QString& partsDb, uint64_t contours, uint64_t scans, int layers = 40)
    {
        const QString folder = job(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString db = gf_sliceInfoPath(folder);
        // The copy comes before writeSliceInfo(), which then adds its info to the copied part
        // table. The other way round would fail, because QFile::copy does not overwrite an
        // existing file.
        if (!partsDb.isEmpty()) {
            EXPECT_TRUE(QFile::copy(partsDb, db));
        }
        SliceBufferEntry entry(layers);
        entry.thickness = 50;
        entry.material = QStringLiteral("钛合金");
        entry.bench = QStringLiteral("M290");
        EXPECT_TRUE(writeSliceInfo(entry, db));
        EXPECT_TRUE(slicing_test::writeFile(gf_joinPath(folder, QStringLiteral("size"), QStringLiteral("dat")),
                                            sizeDat(contours, scans)));
        return folder;
    }
    // Runs the cleaning and waits for it.
    void clean(bool purge = false)
    {
        gf_publishSettings();
        BuffersManager* m = BuffersManager::instance();
        // start() returns false while an earlier run is still going, so a refusal fails the test
        // here instead of passing as a finished cleaning.
        ASSERT_TRUE(m->start(purge));
        m->waitForRun();
    }
    // The rescan a caller asks for, into a list of its own.
    void scan()
    {
        gf_publishSettings();
        BuffersManager* m = BuffersManager::instance();
        m->waitForRun();
        // This call only starts the reading; the list is complete once the background job has
        // ended. The result goes into a member of the fixture, which outlives this function even
        // if the wait below runs out.
        ASSERT_TRUE(m->loadEntries(scanned));
        QElapsedTimer t;
        t.start();
        // The wait gives up after five minutes without a failure of its own, and the test's checks
        // on the list then report it.
        while (gf_backgroundJobRunning() && t.elapsed() < 300000)
            QThread::msleep(2);
    }
    QStringList folders() const
    {
        // Takes names of digits of any length, in name order, so the oldest job comes first, the
        // reverse of the manager's list.
        return QDir(bufferDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).filter(QRegExp("^\\d+$"));
    }

    QTemporaryDir templates;
    std::list<SliceBufferEntry> scanned;
};

} // namespace

TEST_F(SliceCache, OnlyTwelveDigitNamesAreJobsAndTheListIsNewestFirst)
{
    makeJob("26011512300", plainDb(), 1, 1);   // 11 digits
    makeJob("2601151230a0", plainDb(), 1, 1);  // a letter
    makeJob("260115080000", plainDb(), 1, 1);
    makeJob("260115170000", plainDb(), 1, 1);
    makeJob("251231235959", plainDb(), 1, 1);
    // The direct connection runs the counter inside the emit, so no event loop is needed. It is
    // read after scan() has waited for the job.
    int loaded = 0;
    const QMetaObject::Connection c = QObject::connect(BuffersManager::instance(), &BuffersManager::buffLoaded,
                                                       BuffersManager::instance(), [&loaded] { ++loaded; },
                                                       Qt::DirectConnection);
    scan();
    QObject::disconnect(c);
    EXPECT_EQ(loaded, 1);
    const auto& entries = scanned;
    ASSERT_EQ(entries.size(), 3u);
    auto it = entries.begin();
    // The first six digits of the folder name become the date and the last six the time, both as
    // plain numbers.
    EXPECT_EQ(it->date, 260115);
    EXPECT_EQ(it->time, 170000);
    EXPECT_EQ(it->jobDate(), QDate(2026, 1, 15));
    ++it;
    // The name holds 080000, and as a number the leading zero is gone.
    EXPECT_EQ(it->time, 80000);
    ++it;
    EXPECT_EQ(it->jobDate(), QDate(2025, 12, 31));
    const SliceBufferEntry& e = entries.front();
    EXPECT_EQ(e.layerCount, 40);
    EXPECT_EQ(e.thickness, 50);
    EXPECT_EQ(e.material, QStringLiteral("钛合金"));
    EXPECT_EQ(e.bench, QStringLiteral("M290"));
    // Parts are counted by file name without its extension, so the two placed copies of gear.stl
    // come to 2 under one key.
    EXPECT_EQ(e.partCounts.value(QStringLiteral("gear")), 2);
    EXPECT_EQ(e.partCount(), 2);
    EXPECT_FALSE(e.projectParams);
    EXPECT_EQ(e.contourBytes, 1u);
    EXPECT_FALSE(e.isEmpty());
}

TEST_F(SliceCache, InfoKeysFallBackToTheirDefaults)
{
    // A value with no leading number, such as abc or a lone minus sign, gives the default: 100
    // layers, a thickness of 30. A value that starts with digits keeps them, so 12x reads as 12.
    // An empty or absent minZ gives 0.
    const struct {
        const char* text;
        int32_t layers, thickness, minZ;
    } cases[] = {
        {"layer=abc\nmater=\nminZ=7", 100, 30, 7},
        {"layer=12x\nthick=-\nminZ=", 12, 30, 0},
        {"thick=25", 100, 25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString db = templates.path() + QStringLiteral("/keys.db");
        // The cases share one file name, so the table of the case before is removed first.
        QFile::remove(db);
        ASSERT_TRUE(writeInfoText(db, c.text));
        SliceBufferEntry entry;
        ASSERT_TRUE(entry.readInfoDb(db));
        EXPECT_EQ(entry.layerCount, c.layers);
        EXPECT_EQ(entry.thickness, c.thickness);
        EXPECT_EQ(entry.minZ, c.minZ);
        EXPECT_TRUE(entry.material.isEmpty());
    }
}

TEST_F(SliceCache, DamagedOrMissingFilesGiveDefaultsNeverACrash)
{
    // The size files are three bytes long, absent, and one byte short of the full sixteen. In each
    // case both counts must read as 0, even where the first count is complete.
    const struct {
        const char* name;
        const char* info; // null: no info.db
        std::string size; // empty: no size.dat
    } cases[] = {
        {"260110000001", "SQLite format 3\0garbage garbage garbage", std::string("\1\2\3", 3)},
        {"260110000002", nullptr, std::string()},
        {"260110000003", "not a database at all", sizeDat(1, 2).substr(0, 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = job(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.info) {
            ASSERT_TRUE(slicing_test::writeFile(gf_sliceInfoPath(folder), c.info));
        }
        if (!c.size.empty()) {
            ASSERT_TRUE(slicing_test::writeFile(gf_joinPath(folder, QStringLiteral("size"), QStringLiteral("dat")), c.size));
        }
        SliceBufferEntry entry;
        // read() reports success for a damaged folder too. A caller has to look at isEmpty() to
        // learn that there is nothing to reopen.
        ASSERT_TRUE(entry.read(folder));
        // Zero rather than the 100 of a readable table without the key, so an unreadable table can
        // be told from one that lacks a key.
        EXPECT_EQ(entry.layerCount, 0);
        EXPECT_EQ(entry.thickness, 0);
        EXPECT_EQ(entry.partCount(), 0);
        EXPECT_EQ(entry.contourBytes + entry.scanBytes, 0u);
        EXPECT_TRUE(entry.isEmpty());
        // Reading created nothing.
        EXPECT_EQ(QFileInfo::exists(gf_sliceInfoPath(folder)), c.info != nullptr);
    }
}

// Contour and scan bytes count together, so the middle job is 3 GiB as well. The newest fits the
// limit of 5, the second brings the total to 6 and goes, and so does the oldest.
TEST_F(SliceCache, StorageLimitKeepsOnlyTheNewestOfThreeLargeJobs)
{
    makeJob("260120100000", plainDb(), 3 * kGiB, 0);
    makeJob("260119100000", plainDb(), 2 * kGiB, kGiB);
    makeJob("260118100000", plainDb(), 3 * kGiB, 0);
    clean();
    EXPECT_EQ(folders(), QStringList{QStringLiteral("260120100000")});
    // The cleaning rescanned first.
    EXPECT_EQ(BuffersManager::instance()->entries.size(), 3u);
}

TEST_F(SliceCache, AgeLimitKeepsSevenDaysAndDeletesEight)
{
    // Raised well beyond these tiny jobs, so that age alone decides.
    BufferSettings::instance().storage = 100;
    makeJob("260120100000", plainDb(), 1, 1);
    makeJob("260113100000", plainDb(), 1, 1); // 7 days
    makeJob("260112100000", plainDb(), 1, 1); // 8 days
    clean();
    EXPECT_EQ(folders(), (QStringList{QStringLiteral("260113100000"), QStringLiteral("260120100000")}));
}

// A job counts as empty when it has no data or no parts, and both kinds go although they are the
// two newest. The job with a project's plan stays in the first run and goes in the second, where
// purge is true.
TEST_F(SliceCache, EmptyJobsGoEvenWhenNewestAndProjectJobsOnlyWhenAsked)
{
    makeJob("260120100000", plainDb(), 0, 0);   // parts, no data
    makeJob("260119100000", QString(), 5, 5);   // data, no part table
    makeJob("260118100000", projectDb(), 1, 1);
    makeJob("260117100000", plainDb(), 1, 1);
    clean(false);
    EXPECT_EQ(folders(), (QStringList{QStringLiteral("260117100000"), QStringLiteral("260118100000")}));
    clean(true);
    EXPECT_EQ(folders(), QStringList{QStringLiteral("260117100000")});
}

TEST_F(SliceCache, TheCurrentJobIsNeverDeleted)
{
    // A reopened old job, planned again: still the job the slicer works in.
    makeJob("260120100000", plainDb(), 1, 1);
    // Nineteen days old and without data, so both the age rule and the rule for empty jobs would
    // remove it if it were not the current one.
    const QString old = makeJob("260101100000", plainDb(), 0, 0);
    SliceSettings::instance().jobDir = old;
    clean();
    EXPECT_EQ(folders(), (QStringList{QStringLiteral("260101100000"), QStringLiteral("260120100000")}));
}

TEST_F(SliceCache, NothingOutsideTheBufferFolderAndNothingWithoutOne)
{
    // A job-named link to a folder outside: the outside folder and its files stay.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(slicing_test::writeFile(outside.path() + QStringLiteral("/keep.txt"), "keep"));
    // The link's name dates it nineteen days back, so by age it is due for deletion. What counts
    // is that the file behind it survives.
    ASSERT_TRUE(QFile::link(outside.path(), job("260101000000")));
    makeJob("260120100000", plainDb(), 0, 0);
    // With an empty folder setting or the file system's root the list must come out empty, and the
    // job without data, which the rules would otherwise remove, must stay.
    for (const char* dir : {"", "/"}) {
        SCOPED_TRACE(dir);
        BufferSettings::instance().dir = QString::fromLatin1(dir);
        clean();
        EXPECT_TRUE(BuffersManager::instance()->entries.empty());
        EXPECT_TRUE(QFileInfo::exists(job("260120100000")));
    }
    BufferSettings::instance().dir = bufferDir();
    clean();
    // Once the real folder is set again the same job goes, which shows that the setting alone had
    // kept it.
    EXPECT_FALSE(QFileInfo::exists(job("260120100000")));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + QStringLiteral("/keep.txt")));
}

TEST_F(SliceCache, StartIsRefusedWhileTheThreadRuns)
{
    // Twenty jobs, dated 260101 to 260120, give the thread some work to do before the second start
    // is tried.
    for (int i = 0; i < 20; ++i)
        makeJob(QString::asprintf("2601%02d100000", i + 1).toLatin1().constData(), plainDb(), 1, 1);
    gf_publishSettings();
    BuffersManager* m = BuffersManager::instance();
    ASSERT_TRUE(m->start(false));
    // A fast run may already be over here, and a second start would then be accepted, so the
    // refusal is only asked for while the thread is seen running.
    if (m->isRunning()) {
        EXPECT_FALSE(m->start(false));
    }
    m->waitForRun();
}
