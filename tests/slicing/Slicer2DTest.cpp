// The slicer: a whole run from the layout to a job folder, the stage frame's memory decision and
// size.dat, the layer requests of the view, refused starts, slice plans of parts, failed writes,
// the lattice of a whole run.

#include "foundation/KeyValueConfig.h"
#include "foundation/SqliteTable.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "foundation/ViewSettings.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "params/ProcessParam.h"
#include "scene/Bench3D.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/BuffersManager.h"
#include "slicing/SliceBufferEntry.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/ScanExportChecks.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <vector>

using namespace slicing_test;
using bvk::Slicer2D;

namespace {

// Polls, so that no test sleeps a fixed time.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 300000)
{
    // The condition is tested before the first sleep, so one that already holds returns at once.
    // After timeoutMs, five minutes by default, the answer is false and the caller decides how to
    // fail. The loop runs no Qt events, so a signal queued for this thread is not delivered while
    // it waits.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Returns true at once when no job runs, so it shows that a run has ended only after a start that
// was accepted.
bool waitForJob()
{
    return waitUntil([] { return !gf_backgroundJobRunning(); });
}

// The number of free bytes that fixedMemory reports. A test sets it before the call whose decision
// it checks, and takes the source away with nullptr afterwards.
std::atomic<quint64> g_available{0};
quint64 fixedMemory()
{
    return g_available.load();
}

// Messages the hub sent as errors, and the starts of its progress window.
struct HubWatch {
    // Guards errors: the message slot runs on whichever thread sends, while the test thread reads
    // the list through taken().
    std::mutex lock;
    QStringList errors;
    std::atomic<int> begins{0};
    std::atomic<int> updatesOfAll{0};

    // The slots are direct, so a message or count is recorded inside the emit, on the emitting
    // thread. Queued ones would wait for an event loop that waitUntil does not run, and the counts
    // would still be zero when a test looks at them.
    HubWatch()
    {
        bvk::SynchMP* hub = bvk::SynchMP::instance();
        QObject::connect(hub, &bvk::SynchMP::sendMessage, hub, [this](QString text, bool isErr) {
            std::lock_guard<std::mutex> g(lock);
            if (isErr)
                errors << text;
        }, Qt::DirectConnection);
        QObject::connect(hub, &bvk::SynchMP::begin, hub, [this] { ++begins; }, Qt::DirectConnection);
        // Counts only updates with id 0. Updates with other ids pass by unseen, so a test can ask
        // for exactly one of these per run.
        QObject::connect(Slicer2D::instance(), &Slicer2D::dataUpdated, hub, [this](int id) {
            if (id == 0)
                ++updatesOfAll;
        }, Qt::DirectConnection);
    }
    // The slots capture this, so they must be gone before the members are. The call removes every
    // connection from these two senders to the hub, not only those made here, so two watches must
    // not live at the same time: the first to go would silence the other.
    ~HubWatch()
    {
        QObject::disconnect(bvk::SynchMP::instance(), nullptr, bvk::SynchMP::instance(), nullptr);
        QObject::disconnect(Slicer2D::instance(), nullptr, bvk::SynchMP::instance(), nullptr);
    }
    // Swapping empties the list, so each call returns only the messages since the call before, and
    // a test can check several steps in a row with one watch.
    QStringList taken()
    {
        std::lock_guard<std::mutex> g(lock);
        QStringList out;
        out.swap(errors);
        return out;
    }
};

// Fixture for runs that go through the real background job and the slicer singleton. Both outlive
// a test, so the set-up puts the shared settings into a known state and the tear-down brings all
// threads to rest before it frees what they use.
class SlicerRun : public Document
{
protected:
    void SetUp() override
    {
        Document::SetUp();
        useSlicerRunSettings(bufferDir());
        // A global flag: a test that ended early could have left it set, and the checks on
        // sceneBusy in the next one would then fail for no reason of their own.
        GlSettings::instance().sceneBusy = false;
    }
    void TearDown() override
    {
        // The order matters. The job, the slicer's thread and the cache cleaning must all have
        // ended before the reset, since each may still use the layers, the plans or the buffer
        // folder. An EXPECT rather than an ASSERT, so that a timeout does not skip the rest of the
        // clean-up.
        EXPECT_TRUE(waitForJob());
        Slicer2D::instance()->waitForThread();
        // A run ends by starting the cache cleaning over this test's buffer folder.
        bvk::BuffersManager::instance()->waitForRun();
        Slicer2D::instance()->reset();
        // The map is keyed by part pointers, so it is emptied before the document's own tear-down.
        g_partParams.clear();
        gf_setAvailableMemorySource(nullptr);
        // Dropped so that a plan added by one test is not found by the lookups of the next.
        delete bvk::ParamLibManager::instance();
        Document::TearDown();
    }
    static QStringList files(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    // Reads the database with the sqlite3 command line program, which has to be on the path, and
    // not with the code under test. A shell that does not start or finish gives an empty string,
    // so the checks on the text fail. Output rows end in a newline, hence the trimmed() at the
    // callers.
    static QString sqlite(const QString& db, const char* sql)
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {db, QString::fromLatin1(sql)});
        if (!shell.waitForFinished(60000))
            return QString();
        return QString::fromUtf8(shell.readAllStandardOutput());
    }
};

} // namespace

TEST_F(SlicerRun, TenMillimetreCubeBecomesAJobFolder)
{
    // A plan without beam offsets, so that each layer is the cube's exact section.
    bvk::ProcessParam exact;
    // The part names only "Exact". The material M and the layer thickness 30 of the settings
    // supply the rest of the key, so a run with other settings would miss this plan and use the
    // default one.
    exact.name = QStringLiteral("Exact@M&30");
    exact.slic.outin = 0;
    exact.slic.inout = 0;
    ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&exact, false));
    Part3D* cube = add(10, 0, "cube");
    ASSERT_NE(cube, nullptr);
    cube->param = QStringLiteral("Exact");
    HubWatch watch;
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->startSlicing(1));
    EXPECT_EQ(int(bvk::SynchMP::instance()->threadCount), 3); // cpu_core 4
    EXPECT_EQ(watch.begins.load(), 1);
    ASSERT_TRUE(waitForJob());
    // One update for the whole run, not one per layer.
    EXPECT_EQ(watch.updatesOfAll.load(), 1);
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
    EXPECT_TRUE(watch.taken().isEmpty());

    const QString job = SliceSettings::instance().jobDir;
    ASSERT_FALSE(job.isEmpty());
    EXPECT_TRUE(job.startsWith(bufferDir()));
    const QStringList names = files(job + QStringLiteral("/cntr"));
    // 10 mm in layers of 0.03 mm is 333.3, so there are 333 full layers and the last 0.01 mm gets
    // none.
    ASSERT_EQ(names.size(), 333);
    EXPECT_EQ(names.first(), QStringLiteral("00001.2d"));
    EXPECT_EQ(names.last(), QStringLiteral("00333.2d"));
    // Summed from the files themselves, to be compared with the first value of size.dat. The
    // second value stays 0 because mode 1 writes contours and no scan data.
    uint64_t total = 0;
    for (int layer = 1; layer <= 333; ++layer) {
        SCOPED_TRACE(layer);
        total += uint64_t(gf_fileSize(gf_contourLayerFile(layer)));
        bvk::Contour<2, int> c;
        ASSERT_TRUE(gf_readPartContour(c, cube->id, layer));
        ASSERT_EQ(c.polygons.size(), 1u);
        EXPECT_NEAR(c.area(4), 100.0, 1e-6);
        EXPECT_EQ(c.flag, 1);
    }
    std::pair<uint64_t, uint64_t> sizes;
    ASSERT_TRUE(gf_readSizeDat(sizes, job));
    EXPECT_EQ(sizes.first, total);
    EXPECT_EQ(sizes.second, 0u);
    // Two values of eight bytes each.
    EXPECT_EQ(gf_fileSize(job + QStringLiteral("/size.dat")), 16);

    const QString db = gf_sliceInfoPath(job);
    EXPECT_EQ(db, job + QStringLiteral("/info.db"));
    const QString info = sqlite(db, "SELECT config FROM EntryIndex;");
    EXPECT_TRUE(info.contains(QStringLiteral("layer=333"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("thick=30"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("minZ=0"))) << info.toStdString();
    EXPECT_EQ(sqlite(db, "SELECT count(*) FROM EntryIndex;").trimmed(), QStringLiteral("1"));
    EXPECT_EQ(sqlite(db, "SELECT id FROM PartV220224;").trimmed(), QString::number(cube->id));

    // The contours fitted in memory: every layer holds its part.
    EXPECT_FALSE(slicer->contoursOnDisk);
    EXPECT_EQ(bvk::LayersManager::lastLayerIndex(), 333);
    ASSERT_NE(bvk::LayersManager::findLayer(200), nullptr);
    EXPECT_EQ(bvk::LayersManager::findLayer(200)->contours.count(cube->id), 1u);
}

TEST_F(SlicerRun, RunCancelledAtOnceStillWritesTheInfoTable)
{
    add(10, 0, "cube");
    add(10, 20, "second");
    HubWatch watch;
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->startSlicing(1));
    // Set once the start was accepted, so the worker may see it at any point of the run. For that
    // reason the test asserts only what holds wherever the run stopped: one update, free views and
    // the info table.
    bvk::SynchMP::instance()->cancelled = true;
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(watch.updatesOfAll.load(), 1);
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
    const QString db = gf_sliceInfoPath(SliceSettings::instance().jobDir);
    EXPECT_TRUE(sqlite(db, "SELECT config FROM EntryIndex;").contains(QStringLiteral("thick=30")));
    // The hub is shared by the tests, so a flag left set would cancel the next run.
    bvk::SynchMP::instance()->cancelled = false;
}

TEST_F(SlicerRun, NoPartStartsNothing)
{
    HubWatch watch;
    // An empty layout is refused quietly: no message, no progress window and no job folder.
    EXPECT_FALSE(Slicer2D::instance()->startSlicing(1));
    EXPECT_EQ(watch.begins.load(), 0);
    EXPECT_TRUE(watch.taken().isEmpty());
    EXPECT_TRUE(SliceSettings::instance().jobDir.isEmpty());
}

TEST_F(SlicerRun, RefusedStartLeavesTheViewsPaintingAndOpensNoWindow)
{
    add(10, 0, "cube");
    HubWatch watch;
    std::atomic<bool> release{false};
    ASSERT_TRUE(gf_startBackgroundJob([&release] { waitUntil([&release] { return release.load(); }); }));
    EXPECT_FALSE(Slicer2D::instance()->startSlicing(1));
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
    EXPECT_EQ(watch.begins.load(), 0);
    EXPECT_EQ(watch.taken(), QStringList{QStringLiteral("上一次的任务仍在运行，请稍后重试！")});
    EXPECT_TRUE(SliceSettings::instance().jobDir.isEmpty()); // no job folder was made for it
    release = true;
    ASSERT_TRUE(waitForJob());
}

TEST_F(SlicerRun, ThreadCountIsOneLessThanTheCoresSetting)
{
    // Each row is the setting and the threads expected from it. One core stays free, as in 8 to 7,
    // but there is never less than one worker: 0 and 1 both give 1.
    const int cases[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 7}};
    for (const auto& k : cases) {
        SliceSettings::instance().cpu_core = k[0];
        SliceRunSettings run;
        // Reads the settings as they are at this moment, so the setting has to be changed before
        // the call.
        run.capture();
        EXPECT_EQ(run.threads, k[1]) << "cpu_core " << k[0];
    }
}

TEST_F(SlicerRun, NewEntryStartsAtTheMultiThicknessStart)
{
    SliceSettings& s = SliceSettings::instance();
    // The start height counts only while multiSlice is on: with it off, a multiFrom of 600 still
    // gives a minZ of 0.
    struct Case { bool multi; int from; int minZ; };
    for (const Case& k : {Case{false, 600, 0}, Case{true, 600, 600}, Case{true, 0, 0}}) {
        s.multiSlice = k.multi;
        s.multiFrom = k.from;
        SliceRunSettings run;
        run.capture();
        SliceBufferEntry entry(12);
        run.fillEntry(entry);
        EXPECT_EQ(entry.minZ, k.minZ);
        EXPECT_EQ(entry.thickness, 30);
        EXPECT_EQ(entry.material, QStringLiteral("M"));
    }
}

TEST(SliceInfo, InfoTableHoldsTheKeysInOrder)
{
    QTemporaryDir dir;
    SliceBufferEntry entry(333);
    entry.thickness = 30;
    entry.minZ = 450;
    entry.material = QStringLiteral("钛");
    entry.bench = QStringLiteral("B1");
    KeyValueConfig kv;
    // The prefix goes in front of each key here. The rows in the database, checked below, carry
    // none.
    entry.writeInfo(kv, "x_");
    QByteArray text;
    kv.format(text);
    // Texts are stored as decimal character codes joined by commas, which keeps the file plain
    // ASCII: the one character of the material is U+949B, that is 38043, and "B1" becomes 66,49.
    EXPECT_EQ(text.toStdString(), "x_layer=333\nx_mater=38043\nx_thick=30\nx_minZ=450\nx_bench=66,49\n");

    const QString db = dir.filePath(QStringLiteral("info.db"));
    ASSERT_TRUE(writeSliceInfo(entry, db));
    ASSERT_TRUE(writeSliceInfo(entry, db)); // old rows are replaced
    SqliteTable table;
    ASSERT_TRUE(table.open(db));
    table.setConfigSchema();
    ASSERT_TRUE(table.selectAll());
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0][0], "layer=333\nmater=38043\nthick=30\nminZ=450\nbench=66,49\n");
    table.close();
    EXPECT_FALSE(writeSliceInfo(entry, dir.path())); // a folder is no database
    EXPECT_FALSE(writeSliceInfo(entry, QString()));
}

TEST(SliceInfo, SizeDatReplacesOneValueAndKeepsTheOther)
{
    JobFolder folder;
    // Starts with values other than zero, to show that a failed read overwrites them instead of
    // leaving them as they were.
    std::pair<uint64_t, uint64_t> sizes{9, 9};
    EXPECT_FALSE(gf_readSizeDat(sizes, folder.path()));
    EXPECT_EQ(sizes, (std::pair<uint64_t, uint64_t>{0, 0}));

    // The second argument picks the value to replace: 1 and 3 replace the first, 2 the second, and
    // the other one is read back from the file and kept. Eight different bytes make a wrong byte
    // order or a cut to 32 bits visible.
    ASSERT_TRUE(gf_writeSizeDat(0x0102030405060708ull, 1));
    ASSERT_TRUE(gf_writeSizeDat(77, 2));
    ASSERT_TRUE(gf_readSizeDat(sizes, folder.path()));
    EXPECT_EQ(sizes, (std::pair<uint64_t, uint64_t>{0x0102030405060708ull, 77}));
    EXPECT_EQ(fileBytes(folder.path() + QStringLiteral("/size.dat")),
              Bytes().u64(0x0102030405060708ull).u64(77).s);
    ASSERT_TRUE(gf_writeSizeDat(5, 3));
    ASSERT_TRUE(gf_readSizeDat(sizes, folder.path()));
    EXPECT_EQ(sizes, (std::pair<uint64_t, uint64_t>{5, 77}));

    // A damaged file counts as zeros, and the next write mends it.
    ASSERT_TRUE(writeFile(folder.path() + QStringLiteral("/size.dat"), Bytes().u64(5).s));
    // Eight bytes are only half a file. The 5 in them is not rescued, so the write below of 6 as
    // the second value gives 0 and 6, not 5 and 6.
    EXPECT_FALSE(gf_readSizeDat(sizes, folder.path()));
    EXPECT_EQ(sizes, (std::pair<uint64_t, uint64_t>{0, 0}));
    ASSERT_TRUE(gf_writeSizeDat(6, 2));
    ASSERT_TRUE(gf_readSizeDat(sizes, folder.path()));
    EXPECT_EQ(sizes, (std::pair<uint64_t, uint64_t>{0, 6}));
}

// Rewritten whole: a reader that opened the file before keeps the bytes it opened (a rewrite in
// place would hand it the new ones), and a write that cannot be put in place leaves no temporary
// file behind.
TEST(SliceInfo, SizeDatIsReplacedWhole)
{
    JobFolder folder;
    const QString path = folder.path() + QStringLiteral("/size.dat");
    ASSERT_TRUE(gf_writeSizeDat(1, 1));
    // Opened before the second write and read only after it. The handle must still give the values
    // 1 and 0, while a fresh open of the same path gives 1 and 2.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_TRUE(gf_writeSizeDat(2, 2));
    EXPECT_EQ(reader.readAll().toStdString(), Bytes().u64(1).u64(0).s);
    EXPECT_EQ(fileBytes(path), Bytes().u64(1).u64(2).s);
    // Matches names with something before or after size.dat, and the listing includes hidden
    // files, so a leftover temporary file is caught whichever way its name is built from the
    // target's.
    const QStringList pattern{QStringLiteral("*size.dat*")};
    EXPECT_EQ(QDir(folder.path()).entryList(pattern, QDir::Files | QDir::Hidden), QStringList{QStringLiteral("size.dat")});

    // A folder in its place: nothing is written, and nothing stays beside it.
    ASSERT_TRUE(QFile::remove(path));
    // The inner folder makes it non-empty, so the write can neither remove it as a file nor drop
    // it as an empty folder to get its way.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner")));
    EXPECT_FALSE(gf_writeSizeDat(3, 1));
    EXPECT_TRUE(QDir(folder.path()).entryList(pattern, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(SliceInfo, MemoryOfExactlyThreeTimesTheDataKeepsItInMemory)
{
    gf_setAvailableMemorySource(&fixedMemory);
    struct Case { uint64_t size; quint64 available; bool onDisk; };
    // 1000 bytes need 3000, so 3000 is enough and 2999 is not. The last row guards the
    // multiplication: three times UINT64_MAX / 2 wraps in 64 bits to about half of UINT64_MAX,
    // which would wrongly seem to fit.
    const Case cases[] = {
        {1000, 3000, false}, {1000, 2999, true}, {0, 0, false}, {UINT64_MAX / 2, UINT64_MAX, true},
    };
    for (const Case& k : cases) {
        g_available = k.available;
        EXPECT_EQ(gf_keepOnDisk(k.size), k.onDisk) << k.size << " of " << k.available;
    }
    gf_setAvailableMemorySource(nullptr);
    EXPECT_FALSE(gf_keepOnDisk(1));
}

TEST(SliceInfo, StageFrameDecidesOnTheBytesItQueued)
{
    JobFolder folder;
    Slicer2D* slicer = Slicer2D::instance();
    gf_setAvailableMemorySource(&fixedMemory);
    // One encoded record is queued for three layers, so the stage has to count exactly three times
    // its size.
    std::string record;
    gf_encodeContourRecord(record, squareContour(0, 1000), 5);
    const uint64_t bytes = 3 * record.size();
    for (const bool tight : {false, true}) {
        SCOPED_TRACE(tight);
        // Puts the free memory right at the limit: three times the queued bytes keeps the contours
        // in memory, one byte less sends them to disk. A stage that counted even one byte more or
        // less would fail one of the two rounds.
        g_available = 3 * bytes - (tight ? 1 : 0);
        const bool onDisk = slicer->runStage(1, [&] {
            for (int layer = 1; layer <= 3; ++layer) {
                // A fresh copy for each layer keeps record whole, whatever the queue does with the
                // string it is handed.
                std::string copy = record;
                bvk::LayersManager::queueContourRecord(layer, copy);
            }
        });
        EXPECT_EQ(onDisk, tight);
        EXPECT_EQ(slicer->contoursOnDisk, tight);
        // The stage returned with every file on disk.
        EXPECT_EQ(bvk::LayersManager::queuedItems(), 0u);
        std::pair<uint64_t, uint64_t> sizes;
        ASSERT_TRUE(gf_readSizeDat(sizes, folder.path()));
        EXPECT_EQ(sizes.first, bytes);
        // The stored layers and their files go before the next round, so that its sizes cover only
        // its own bytes.
        slicer->reset();
        for (int layer = 1; layer <= 3; ++layer)
            QFile::remove(gf_contourLayerFile(layer));
    }
    gf_setAvailableMemorySource(nullptr);
}

TEST(SliceInfo, FailedWritesAreSaidOncePerRun)
{
    JobFolder folder;
    HubWatch watch;
    Slicer2D* slicer = Slicer2D::instance();
    // Without the cntr folder no layer file can be created, so each write of the stage fails.
    ASSERT_TRUE(QDir(folder.path() + QStringLiteral("/cntr")).removeRecursively());
    const auto stage = [&] {
        slicer->runStage(1, [] {
            for (int layer = 1; layer <= 4; ++layer) {
                std::string bytes = "abc";
                bvk::LayersManager::queueContourRecord(layer, bytes);
            }
        });
    };
    // Marks the start of a run. The two stages after it fail on eight layer files together and
    // still give one message; the next reset arms the message again, so the third stage gives one
    // more.
    slicer->resetWriteFailure();
    stage();
    stage();
    EXPECT_EQ(watch.taken().size(), 1);
    slicer->resetWriteFailure();
    stage();
    EXPECT_EQ(watch.taken().size(), 1);
    // size.dat beside layer files that were written.
    QDir().mkpath(folder.path() + QStringLiteral("/cntr"));
    slicer->resetWriteFailure();
    stage();
    // With the folder back the same stage is silent, so the messages above came from the failed
    // writes and not from the odd content "abc".
    EXPECT_TRUE(watch.taken().isEmpty());
    slicer->reset();
}

namespace {

// The slicer's thread held inside the load of one layer until released.
struct LoadGate {
    // The layer the thread is held at, or -1 while it is not held. A test waits for this value
    // before it goes on, so that it acts in the middle of a load.
    std::atomic<int> held{-1};
    std::atomic<bool> release{false};
    std::mutex lock;
    std::vector<int> loaded;

    explicit LoadGate(int holdAt)
    {
        // The hook runs on the slicer's thread before each load. It notes the layer first and only
        // then blocks, so by the time held is set, loaded already contains that layer.
        Slicer2D::instance()->beforeLayerLoad = [this, holdAt](int layer) {
            {
                std::lock_guard<std::mutex> g(lock);
                loaded.push_back(layer);
            }
            if (layer == holdAt) {
                held = layer;
                waitUntil([this] { return release.load(); });
            }
        };
    }
    // The hook uses members of this gate, so a test must set release and wait for the slicer's
    // thread before the gate goes out of scope.
    ~LoadGate() { Slicer2D::instance()->beforeLayerLoad = nullptr; }
};

} // namespace

TEST(SlicerLoads, OnlyTheLastRequestWhileALayerLoadsIsLoaded)
{
    JobFolder folder;
    // Made first: the slicer starts with an empty layer store.
    Slicer2D* slicer = Slicer2D::instance();
    for (int layer = 1; layer <= 6; ++layer) {
        bvk::LayersManager::addLayer(layer);
        std::string record;
        // Each layer's square starts at layer * 100, so the position of a loaded contour tells
        // which file it came from.
        gf_encodeContourRecord(record, squareContour(layer * 100, 50), 9);
        ASSERT_TRUE(writeFile(gf_contourLayerFile(layer), record));
    }
    {
        LoadGate gate(2);
        slicer->requestLayer(1, 2);
        // Needed before the next requests: if layer 2 were still waiting, they could replace it
        // and it would never be loaded.
        ASSERT_TRUE(waitUntil([&gate] { return gate.held.load() == 2; }));
        EXPECT_TRUE(GlSettings::instance().sceneBusy.load());
        // Layers 3, 4 and 5 are asked for while the thread is held. Each request takes the place
        // of the one waiting, so after the release only 5 is loaded.
        slicer->requestLayer(1, 3);
        slicer->requestLayer(1, 4);
        slicer->requestLayer(1, 5);
        gate.release = true;
        // The slicer's thread works on loadQueue as well, so it is looked at under resultMutex.
        ASSERT_TRUE(waitUntil([slicer] {
            bvk::MutexGuard g(resultMutex);
            return slicer->loadQueue.empty();
        }));
        // An empty queue does not yet say that the thread is at rest. After this wait, loaded,
        // currentLayer and the layer map can be read without a lock.
        slicer->waitForThread();
        EXPECT_EQ(gate.loaded, (std::vector<int>{2, 5}));
    }
    EXPECT_EQ(slicer->currentLayer, bvk::LayersManager::findLayer(5));
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
    // Only the shown layer keeps the data read from disk.
    for (const auto& l : bvk::LayersManager::layers())
        EXPECT_EQ(l.second.contours.size(), l.first == 5 ? 1u : 0u) << l.first;
    // 5 * 100: the contour shown is the one from the file of layer 5.
    EXPECT_EQ(slicer->currentLayer->contours.at(9).box.x0, 500);

    // A layer the map lacks: nothing current.
    slicer->requestLayer(1, 40);
    ASSERT_TRUE(waitUntil([slicer] {
        bvk::MutexGuard g(resultMutex);
        return slicer->loadQueue.empty();
    }));
    slicer->waitForThread();
    EXPECT_EQ(slicer->currentLayer, nullptr);
    slicer->reset();
}

TEST_F(SlicerRun, StartWhileTheSlicerThreadLoadsIsRefused)
{
    add(10, 0, "cube");
    HubWatch watch;
    Slicer2D* slicer = Slicer2D::instance();
    // The request below needs a layer in the map. No contour file is needed, since the gate holds
    // the thread before the load.
    bvk::LayersManager::addLayer(1);
    {
        LoadGate gate(1);
        slicer->requestLayer(1, 1);
        ASSERT_TRUE(waitUntil([&gate] { return gate.held.load() == 1; }));
        // No background job runs here; it is the busy loading thread that refuses the start, with
        // a message of its own.
        EXPECT_FALSE(slicer->startSlicing(1));
        EXPECT_EQ(watch.taken(), QStringList{QStringLiteral("正在加载缓存，请稍后重试")});
        EXPECT_EQ(watch.begins.load(), 0);
        gate.release = true;
        // Still inside the gate's scope, because the thread may be in the hook until release is
        // seen.
        slicer->waitForThread();
    }
    // The refused start must not leave the background slot taken.
    EXPECT_FALSE(gf_backgroundJobRunning());
}

TEST(SlicerScanFolder, OnlyAJobFolderInsideTheBufferIsCleared)
{
    QTemporaryDir dir;
    const QString buffer = dir.filePath(QStringLiteral("buffer"));
    const QString job = buffer + QStringLiteral("/261214010203");
    const QString other = buffer + QStringLiteral("/261214010204");
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    for (const QString& f : {job, other, outside}) {
        ASSERT_TRUE(QDir().mkpath(f + QStringLiteral("/scan")));
        ASSERT_TRUE(writeFile(f + QStringLiteral("/scan/00001.2d"), "x"));
    }
    // By its text this path lies inside the buffer, but it leads outside, so a check of the text
    // alone would accept it.
    QFile::link(outside, buffer + QStringLiteral("/link"));
    struct Case { QString job; bool cleared; };
    // Paths that are no job folder of this buffer: empty or blank, the root, the buffer itself
    // with and without a closing slash, a folder elsewhere, and two ways to get there from inside,
    // by ".." and by the link.
    const Case refused[] = {
        {QString(), false}, {QStringLiteral("  "), false}, {QStringLiteral("/"), false}, {buffer, false},
        {buffer + QStringLiteral("/"), false}, {outside, false}, {buffer + QStringLiteral("/../elsewhere"), false},
        {buffer + QStringLiteral("/link"), false},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.job.toStdString());
        EXPECT_FALSE(gf_clearJobScanDir(k.job, buffer));
    }
    // An empty buffer path or the root would make any folder count as lying inside, so both are
    // refused even for a real job.
    EXPECT_FALSE(gf_clearJobScanDir(job, QString()));
    EXPECT_FALSE(gf_clearJobScanDir(job, QStringLiteral("/")));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/scan/00001.2d")));

    // The files in scan go while the folder stays, and the neighbouring job keeps its own.
    EXPECT_TRUE(gf_clearJobScanDir(job, buffer));
    EXPECT_TRUE(QDir(job + QStringLiteral("/scan")).isEmpty());
    EXPECT_TRUE(QFile::exists(other + QStringLiteral("/scan/00001.2d")));
}

TEST_F(SlicerRun, ScanOnlyRunOnAReopenedJobClearsItsScanFolder)
{
    add(10, 0, "cube");
    HubWatch watch;
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->startSlicing(1));
    ASSERT_TRUE(waitForJob());
    const QString job = SliceSettings::instance().jobDir;
    // A leftover for layer 1, under the name that the new run uses for its first scan file.
    ASSERT_TRUE(writeFile(job + QStringLiteral("/scan/00001.2d"), "old"));
    // Mode 2 plans scan paths from the contours that the first run left in cntr, so the job folder
    // stays the same and the contour files are still there afterwards.
    ASSERT_TRUE(slicer->startSlicing(2));
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(SliceSettings::instance().jobDir, job); // no new job folder
    // Planned again from scratch: the old bytes are gone, not appended to.
    EXPECT_EQ(files(job + QStringLiteral("/scan")).size(), 333);
    SliceLayer first;
    // The file of layer 1 reads as scan data, so the planted text is no longer in it.
    EXPECT_TRUE(first.load(2, 1));
    EXPECT_EQ(files(job + QStringLiteral("/cntr")).size(), 333);
    EXPECT_EQ(watch.updatesOfAll.load(), 2);
    EXPECT_TRUE(watch.taken().isEmpty());
}

namespace {

class PartPlans : public SlicerRun
{
protected:
    // A slice plan in the library under name@M&30, told apart by its reference layer.
    void addPlan(const char* name, uint16_t refer)
    {
        bvk::ProcessParam plan;
        // Builds the same text that the lookup uses, so "Plan" becomes "Plan@M&30".
        plan.name = gf_joinParamName(QString::fromUtf8(name), gf_joinQualifier(QStringLiteral("M"), 30));
        plan.slic.refer = refer;
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&plan, false));
    }
    static int referOf(Part3D* part)
    {
        // -1 means that the part was not collected at all, which differs from the 1 of a part that
        // fell back to the default plan.
        const auto it = g_partParams.find(part);
        return it == g_partParams.end() ? -1 : int(it->second->slic.refer);
    }
};

} // namespace

TEST_F(PartPlans, KeyIsNameAtMaterialAndThickness)
{
    addPlan("Plan", 4);
    // The exact text of the lookup.
    EXPECT_NE(bvk::ParamLibManager::instance()->find(9, gf_paramRowKey(QStringLiteral("Plan@M&30"), 0)), nullptr);
    Part3D* a = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    a->param = QStringLiteral("Plan");
    b->param = QStringLiteral("Unknown");
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->collectPartParams(false));
    EXPECT_EQ(referOf(a), 4);
    EXPECT_EQ(referOf(b), 1); // the default plan
    // Another material: no library plan.
    SliceSettings::instance().mater = QStringLiteral("N");
    ASSERT_TRUE(slicer->collectPartParams(false));
    EXPECT_EQ(referOf(a), 1);
}

TEST_F(PartPlans, SupportUsesItsRootsPlanOrItsOwnWhenTheRootIsGone)
{
    addPlan("Root", 4);
    addPlan("Own", 6);
    Part3D* root = add(10, 0, "root");
    Part3D* support = add(2, 0, "support");
    root->param = QStringLiteral("Root");
    support->param = QStringLiteral("Own");
    // A support names its root by id, so the link can outlast the root. The second half of the
    // test relies on this.
    support->root = {root->id, bvk::DimMesh, bvk::MeshData3D::TypeSolid};
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->collectPartParams(false));
    EXPECT_EQ(referOf(support), 4);
    EXPECT_EQ(referOf(root), 4);
    {
        // The parts map belongs to the scene and is changed only under the scene lock.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::parts().erase(root->id);
    }
    ASSERT_TRUE(slicer->collectPartParams(false));
    // With the root gone the support's own name counts. The size of 1 shows that the map is built
    // anew by each call: the entry of the removed root did not stay.
    EXPECT_EQ(referOf(support), 6);
    EXPECT_EQ(g_partParams.size(), 1u);
}

TEST_F(PartPlans, HiddenPartsAndMultiSliceNames)
{
    addPlan("Multi", 5);
    Part3D* shown = add(10, 0, "shown");
    Part3D* hidden = add(10, 20, "hidden");
    hidden->hide = 1;
    Slicer2D* slicer = Slicer2D::instance();
    SliceSettings& s = SliceSettings::instance();
    // With ignore_hide on, a hidden part gets no plan. With it off, hidden parts are collected
    // like the others.
    s.ignore_hide = true;
    ASSERT_TRUE(slicer->collectPartParams(false));
    EXPECT_EQ(g_partParams.count(hidden), 0u);
    EXPECT_EQ(g_partParams.count(shown), 1u);
    s.ignore_hide = false;
    ASSERT_TRUE(slicer->collectPartParams(false));
    EXPECT_EQ(g_partParams.size(), 2u);

    // With multiSlice on, the plan named in the settings replaces the name stored in each
    // collected part, here the hidden one too, so the call changes the parts themselves.
    s.multiSlice = true;
    s.param = QStringLiteral("Multi");
    shown->param = QStringLiteral("Before");
    ASSERT_TRUE(slicer->collectPartParams(true)); // loading a cache renames nothing
    EXPECT_EQ(shown->param, QStringLiteral("Before"));
    // The library has no plan "Before", so the part falls back to the default plan, whose
    // reference layer is 1.
    EXPECT_EQ(referOf(shown), 1);
    ASSERT_TRUE(slicer->collectPartParams(false));
    EXPECT_EQ(shown->param, QStringLiteral("Multi"));
    EXPECT_EQ(hidden->param, QStringLiteral("Multi"));
    EXPECT_EQ(referOf(shown), 5);
}

namespace {

// Gives for each layer number its path tags in the order of the file. A file that does not parse
// fails the test but the function still returns, so callers check the size before they look up a
// layer.
std::map<int32_t, std::vector<uint64_t>> readSortIndex(const QString& job)
{
    std::map<int32_t, std::vector<uint64_t>> out;
    const std::string bytes = fileBytes(job + QStringLiteral("/sort.idx"));
    EXPECT_TRUE(gf_parseSortIndex(out, bytes.data(), bytes.size()));
    return out;
}

} // namespace

TEST_F(SlicerRun, ScanRunOfTwoCubesAndASupportIsShownInSortIndexOrder)
{
    SliceSettings::instance().cpu_core = 9; // 8 workers
    Part3D* a = add(10, 0, "a");
    Part3D* b = add(10, 20, "b");
    Part3D* support = add(10, 40, "support");
    support->root = {a->id, bvk::DimMesh, bvk::MeshData3D::TypeSolid};
    HubWatch watch;
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->startSlicing(3));
    EXPECT_EQ(int(bvk::SynchMP::instance()->threadCount), 8);
    ASSERT_TRUE(waitForJob());
    EXPECT_EQ(watch.taken(), QStringList());
    const QString job = SliceSettings::instance().jobDir;
    EXPECT_EQ(files(job + QStringLiteral("/scan")).size(), 333);

    // Supports rank negative, the parts by their corners.
    EXPECT_EQ(bvk::gf_partRanks()[a->id], 1);
    EXPECT_EQ(bvk::gf_partRanks()[b->id], 2);
    EXPECT_EQ(bvk::gf_partRanks()[support->id], -1);

    // A middle layer: outers and hatches of both cubes in region 2, the support in region 1 (the
    // default support plan scans odd layers).
    SliceLayer middle;
    ASSERT_TRUE(middle.load(3, 101));
    // Part id together with region * 100 + kind, so 206 is region 2 with kind 6 and 200 is region
    // 2 with kind 0. The set drops repeats, since a layer has many paths of one kind.
    std::set<std::pair<uint16_t, int>> kinds;
    for (const LayerScanPath& p : middle.paths) {
        EXPECT_FALSE(p.points.empty());
        kinds.insert({ScanTag::part(p.tag), ScanTag::region(p.tag) * 100 + ScanTag::kind(p.tag)});
    }
    for (Part3D* cube : {a, b}) {
        EXPECT_EQ(kinds.count({cube->id, 206}), 1u) << cube->id; // outer
        EXPECT_EQ(kinds.count({cube->id, 200}), 1u) << cube->id; // hatch
    }
    bool supportPath = false;
    // Any kind will do for the support; dividing by 100 leaves the region, which has to be 1.
    for (const auto& k : kinds)
        if (k.first == support->id)
            supportPath = supportPath || k.second / 100 == 1;
    EXPECT_TRUE(supportPath);

    // The shown order is the order of sort.idx, and it walks every path of the layer.
    const std::map<int32_t, std::vector<uint64_t>> index = readSortIndex(job);
    ASSERT_EQ(index.size(), 333u);
    // The first layer, one in the middle and the last.
    for (int layer : {1, 101, 333}) {
        SCOPED_TRACE(layer);
        SliceLayer* shown = bvk::LayersManager::findLayer(layer);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->order, index.at(layer));
        // Reads the layer's paths from its scan file, because the display order is made of
        // pointers to them. Equal sizes then mean that the order leaves out no path.
        shown->load(2, layer);
        std::vector<LayerScanPath*> display;
        shown->buildDisplayOrder(display);
        EXPECT_EQ(display.size(), shown->paths.size());
    }
    // The cubes' hatches come in part rank order in every slot group.
    const std::vector<uint64_t>& order = index.at(101);
    // The cubes rank 1 and 2, so 0 lies below both. A cube may have several entries, hence the
    // test for not falling instead of rising. The support with its rank of -1 never gets here, as
    // its paths are in region 1.
    int lastRank = 0;
    for (uint64_t t : order)
        if (ScanTag::region(t) == 2 && ScanTag::kind(t) == 0) {
            const int rank = bvk::gf_partRanks()[ScanTag::part(t)];
            EXPECT_GE(rank, lastRank);
            lastRank = rank;
        }
}

TEST_F(SlicerRun, PlannedTwoFieldJobExportsInEveryVersionAndReadsBack)
{
    // Two plates: one scan field each side of x = 0.
    struct TwoPlates {
        bvk::Bench3D* bench = bvk::Bench3D::instance();
        const int32_t plates = bench->param.numX;
        TwoPlates()
        {
            bench->param.numX = 2;
            bench->rebuild();
        }
        ~TwoPlates()
        {
            bench->param.numX = plates;
            bench->rebuild();
        }
    } twoPlates;
    // One cube left and one right of x = 0, with the support on the side of its root, so each of
    // the two fields gets work.
    Part3D* a = add(2, -30, "a");
    Part3D* b = add(2, 20, "b");
    Part3D* support = add(2, -40, "support");
    support->root = {a->id, bvk::DimMesh, bvk::MeshData3D::TypeSolid};
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->startSlicing(3));
    ASSERT_TRUE(waitForJob());
    slicer->waitForThread();
    const QString scanDir = bufferDir() + QStringLiteral("/scan");

    std::set<int> fields;
    std::set<int> regions;
    // The same planned job is written again for each version. The paths are not planned anew, so a
    // difference can only come from the export.
    for (const int32_t version : {20180516, 20200902, 20210702, 20220610, 20250227}) {
        SCOPED_TRACE(version);
        SliceSettings::instance().scan_vers = version;
        ASSERT_TRUE(slicer->writeScanData(true));
        const ScanDataExporter& e = ScanDataExporter::instance();
        // Three parts were sliced but two are exported: the support goes out under the id of its
        // root, which is also the mapping handed to expectReadsBack below.
        ASSERT_EQ(e.parts.size(), 2u);
        QStringList rest;
        // Sorts the folder into layer files by height and the names of all others, so a file that
        // the version should not write is noticed as well.
        const std::map<int32_t, std::string> files = scan_check::layerFiles(scanDir, rest);
        EXPECT_EQ(rest, scan_check::jobFiles(version));
        ASSERT_EQ(files.size(), e.layers.size());
        for (const auto& entry : e.layers) {
            SCOPED_TRACE(entry.first);
            SliceLayer* stored = bvk::LayersManager::findLayer(entry.first);
            ASSERT_NE(stored, nullptr);
            // The paths are loaded from disk into a layer of its own, so that the stored one is
            // not touched. Only the order is taken over from the stored layer, because
            // buildDisplayOrder walks the paths by it.
            SliceLayer layer;
            layer.scratch = true;
            layer.load(2, entry.first);
            layer.order = stored->order;
            std::vector<LayerScanPath*> scan;
            layer.buildDisplayOrder(scan);
            for (const LayerScanPath* p : scan) {
                fields.insert(ScanTag::field(p->tag));
                regions.insert(ScanTag::region(p->tag));
            }
            ASSERT_EQ(files.count(entry.second.z), 1u);
            scan_check::expectReadsBack(version, files.at(entry.second.z), scan, {{support->id, a->id}},
                                        entry.second.z, entry.second.powder);
        }
    }
    // Guards the test itself: had all parts fallen into one field, the export checks above would
    // have passed without covering a job of two fields.
    EXPECT_EQ(fields.size(), 2u);
    EXPECT_EQ(regions.count(1), 1u); // the support
    EXPECT_EQ(regions.count(2), 1u);
}

TEST(SlicerScanStages, NoLayersGiveAnEmptySortIndex)
{
    JobFolder folder;
    Slicer2D* slicer = Slicer2D::instance();
    // The slicer and its layers are shared, so what an earlier test left there must go before the
    // store counts as empty.
    slicer->reset();
    slicer->planScanPaths(); // nothing to plan
    slicer->sortScanIndex();
    // The index is written even without layers: four zero bytes and no entry.
    EXPECT_EQ(fileBytes(folder.path() + QStringLiteral("/sort.idx")), std::string(4, '\0'));
    EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/scan")).isEmpty());
}

TEST(SlicerScanStages, RefusedPartsStillGiveAnEmptyScanRecord)
{
    JobFolder folder;
    Slicer2D* slicer = Slicer2D::instance();
    slicer->reset();
    // No part has a plan now, so part 77 in the record below is refused by the planner.
    g_partParams.clear();
    // Layer 1 holds a part without plan; layer 2 has no contour file.
    std::string record;
    gf_encodeContourRecord(record, squareContour(0, 1000), 77);
    ASSERT_TRUE(gf_writeBinaryFile(record, gf_contourLayerFile(1)));
    bvk::LayersManager::addLayer(1);
    bvk::LayersManager::addLayer(2);
    // The stage is called directly and not through startSlicing, so its options are set by hand.
    slicer->runSettings.scan = bvk::ScanPlanOptions();
    slicer->planScanPaths();
    EXPECT_EQ(fileBytes(gf_scanLayerFile(1)), std::string(4, '\0'));
    // The two layers differ: a contour file whose parts are all refused still gives a scan file,
    // while a layer without a contour file gives none.
    EXPECT_FALSE(QFile::exists(gf_scanLayerFile(2)));
    EXPECT_TRUE(slicer->contoursOnDisk);
    std::pair<uint64_t, uint64_t> sizes;
    ASSERT_TRUE(gf_readSizeDat(sizes, folder.path()));
    // The four bytes of layer 1's empty record are all the scan data there is.
    EXPECT_EQ(sizes.second, 4u);
    // A scan record without paths reads as nothing, like a missing file: no entries.
    slicer->sortScanIndex();
    EXPECT_TRUE(readSortIndex(folder.path()).empty());
    slicer->reset();
}

TEST_F(SlicerRun, RefusedSortIndexUpdateLeavesTheViewsPainting)
{
    add(10, 0, "cube");
    Slicer2D* slicer = Slicer2D::instance();
    ASSERT_TRUE(slicer->startSlicing(3));
    // While the run is busy the update is refused and takes nothing over.
    const bool accepted = slicer->updateSortIndex();
    ASSERT_TRUE(waitForJob());
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
    // Afterwards it runs as its own job and leaves the same index.
    const QString job = SliceSettings::instance().jobDir;
    const std::string before = fileBytes(job + QStringLiteral("/sort.idx"));
    // Makes sure that the comparison at the end is not one of two empty strings.
    ASSERT_FALSE(before.empty());
    // Removed so that equal bytes later prove a fresh write and not a file that was merely left
    // alone.
    QFile::remove(job + QStringLiteral("/sort.idx"));
    ASSERT_TRUE(slicer->updateSortIndex());
    ASSERT_TRUE(waitForJob());
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
    EXPECT_EQ(fileBytes(job + QStringLiteral("/sort.idx")), before);
}

TEST_F(SlicerRun, LatticedCubeVolumeIsWallsSkinsAndBarsLessTheChannel)
{
    // Layers of 0.1 mm: the 20 mm cube has 200 of them, and the plan's name has to end in 100 for
    // the lookup to find it.
    SliceSettings::instance().thickness = 100;
    SliceSettings::instance().cpu_core = 9; // eight workers
    gf_publishSettings();
    bvk::ProcessParam plan;
    plan.name = QStringLiteral("Lat@M&100");
    plan.slic.outin = 0;
    plan.slic.inout = 0;
    LightweightGrid& s = plan.slic.liwgt;
    // Lengths in micrometres: walls and pillars of 1 mm, set 8 mm apart. Between the walls remain
    // 20 - 2 = 18 mm, where three rows of three pillars fit.
    s.thick = 1000;
    s.width = 1000;
    s.dist = 8000;
    s.shape = 0;
    s.upskn = true;
    s.dwskn = true;
    // The radius of the channel, 2 mm. Its section is a half circle standing on the bottom skin.
    s.hole[2] = 2000;
    ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&plan, false));
    Part3D* cube = add(20, 0, "cube");
    ASSERT_NE(cube, nullptr);
    cube->param = QStringLiteral("Lat");
    cube->tag = 7;
    ASSERT_TRUE(Slicer2D::instance()->startSlicing(1));
    ASSERT_TRUE(waitForJob());

    // Skins of thick / layer = 10 layers at the bottom and the top are solid.
    double volume = 0, expected = 0;
    for (int layer = 1; layer <= 200; ++layer) {
        SCOPED_TRACE(layer);
        bvk::Contour<2, int> c;
        ASSERT_TRUE(gf_readPartContour(c, cube->id, layer));
        const double area = c.area(12);
        // Area in square millimetres times the layer height of 0.1 mm.
        volume += area * 0.1;
        // Layers 1 to 10 and 191 to 200, each the full 20 by 20 mm.
        if (layer <= 10 || layer > 190) {
            EXPECT_NEAR(area, 400.0, 1e-6);
            expected += 400.0 * 0.1;
            continue;
        }
        // 1 mm walls around an 18 mm region holding nine 1 mm pillars.
        double solid = 400.0 - 324.0 + 9.0;
        // The channel: 2f wide through both side walls and the middle row of pillars, up to
        // 2 mm above the bottom skin.
        const int height = (layer * 100 - 50) - 1000;
        if (height >= 0 && height < 2000) {
            // Half the channel's width at this height, cut to whole micrometres and then turned
            // into millimetres. In layer 11 the root is 1999.4, so f is 1.999.
            const double f = std::floor(std::sqrt(2000.0 * 2000.0 - double(height) * height)) * 1e-3;
            // Two walls lose 2f by 1 mm each, and three pillars lose at most their own width of 1
            // mm. In layer 11 that is 7.996 + 3, which leaves 74.004; in layer 30 f is 0.444, so
            // the pillars lose only 0.888 each.
            solid -= 2 * (2 * f) * 1.0 + 3 * std::min(1.0, 2 * f) * 1.0;
        }
        expected += solid * 0.1;
    }
    // Only the skins are compared layer by layer. The open layers are compared as a sum, within
    // one percent.
    EXPECT_NEAR(volume, expected, expected * 0.01);
    // The run leaves nothing in the job's temporary folder.
    EXPECT_TRUE(QDir(gf_jobTempDir(SliceSettings::instance().jobDir)).isEmpty());
}

TEST_F(SlicerRun, ToolPartsShapeTheirRootAndAreNotPrinted)
{
    bvk::ProcessParam exact;
    exact.name = QStringLiteral("Exact@M&30");
    exact.slic.outin = 0;
    exact.slic.inout = 0;
    ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&exact, false));
    // Two 10 mm cubes set 5 mm apart overlap by half, so the root keeps 5 by 10 = 50 square
    // millimetres in each layer.
    Part3D* root = add(10, 0, "root");
    Part3D* cut = add(10, 5, "cut");
    ASSERT_TRUE(root && cut);
    root->param = QStringLiteral("Exact");
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        cut->root.id = root->id;
        cut->root.dim = bvk::DimMesh;
        // Together with the link to the root, this makes the cube a tool that is cut away from the
        // root and not a part that is printed.
        cut->tool = 1;
    }
    ASSERT_TRUE(Slicer2D::instance()->startSlicing(1));
    ASSERT_TRUE(waitForJob());
    for (const int layer : {1, 150, 333}) {
        SCOPED_TRACE(layer);
        bvk::Contour<2, int> c;
        ASSERT_TRUE(gf_readPartContour(c, root->id, layer));
        EXPECT_NEAR(c.area(12), 50.0, 1e-6);
        // The tool has no contour of its own in the layer file.
        EXPECT_FALSE(gf_readPartContour(c, cut->id, layer));
    }
}

// The slice page shows the result of the parts that were sliced: removing one of them, or
// clearing the layout, drops the result; removing a part that was not sliced keeps it.
TEST_F(SlicerRun, RemovingASlicedPartDropsTheShownResult)
{
    struct Case {
        const char* what;
        bool clearAll; // else only the sliced part is removed
    };
    // Each round ends with an empty layout, so the second one starts from the same state as the
    // first.
    for (const Case& c : {Case{"the part removed", false}, Case{"the layout cleared", true}}) {
        SCOPED_TRACE(c.what);
        Part3D* cube = add(2, 0, "cube");
        ASSERT_NE(cube, nullptr);
        Slicer2D* slicer = Slicer2D::instance();
        ASSERT_TRUE(slicer->startSlicing(1));
        ASSERT_TRUE(waitForJob());
        // Delivers what the run queued for this thread, so that nothing left over from it arrives
        // later and is taken for an effect of the removal.
        QCoreApplication::processEvents();
        // As the slice page does with a new result.
        ASSERT_TRUE(slicer->refreshParts());
        ASSERT_GT(bvk::LayersManager::lastLayerIndex(), 0);

        // Added after refreshParts(), so it is not among the parts of the shown result and
        // removing it must leave the layers alone.
        Part3D* other = add(2, 20, "other");
        ASSERT_NE(other, nullptr);
        doc->removeParts({other->id});
        QCoreApplication::processEvents();
        EXPECT_GT(bvk::LayersManager::lastLayerIndex(), 0);

        // Counted only from here on, so the update of the run itself is not included.
        int updates = 0;
        const QMetaObject::Connection counted =
            QObject::connect(slicer, &Slicer2D::dataUpdated, [&updates](int id) { updates += id == 0; });
        if (c.clearAll)
            doc->clear(false);
        else
            doc->removeParts({cube->id});
        QCoreApplication::processEvents();
        // The slot refers to the local counter, so it must be gone before this round ends.
        QObject::disconnect(counted);
        EXPECT_EQ(bvk::LayersManager::lastLayerIndex(), 0);
        EXPECT_TRUE(bvk::LayersManager::layers().empty());
        // The result is dropped with a single update, however many parts go.
        EXPECT_EQ(updates, 1);
        EXPECT_TRUE(slicer->partIds.empty());
    }
}
