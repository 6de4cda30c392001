/*
 * Checks the parallel runner, the background job and the shared SynchMP counters by recording
 * which items ran, on which threads and in what order. A run is a MultiTaskMP filled through
 * setItems and passed to gf_runParallel; a background job is a callable passed to
 * gf_startBackgroundJob, which often starts runs of its own. The fixture tests share one SynchMP
 * instance, so the fixture resets it around each test, after waiting for a job that still runs.
 * Jobs record their results in atomics or under resultMutex, and the test reads them once the run
 * or the job is over.
 */
#include "foundation/TaskRunners.h"
#include "foundation/BusyWait.h"
#include "foundation/TsanHints.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using bvk::DetachMP;
using bvk::MultiTaskMP;
using bvk::SynchMP;

namespace
{
// Queued signals from worker threads need an application object on the main thread.
class QtAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all
        // of these must outlive SetUp.
        static int argc = 1;
        static char name[] = "TaskRunnersTest";
        static char* argv[] = {name, nullptr};
        m_app = new QCoreApplication(argc, argv);
    }
    void TearDown() override
    {
        // Objects waiting on deleteLater are destroyed here, while the application object still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_app;
        m_app = nullptr;
    }

private:
    QCoreApplication* m_app = nullptr;
};
::testing::Environment* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Holds every arriving thread until `expected` threads wait together, so each thread of a
// run is seen holding one item. The long guard turns a missing thread into a failure, not a hang.
class Rendezvous
{
public:
    explicit Rendezvous(int expected) : m_expected(expected) {}

    void arrive()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count never goes down, so the meeting happens once: after the last expected thread
        // has come, later arrivals pass straight through. With expected 1 the only caller does not
        // wait at all.
        ++m_arrived;
        if (m_arrived >= m_expected)
            m_all.notify_all();
        else
            m_all.wait_for(lock, std::chrono::seconds(10), [this] { return m_arrived >= m_expected; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_all;
    int m_arrived = 0;
    const int m_expected;
};

// Consecutive ids: idsFrom(100, 3) gives 100, 101, 102. n must not be negative, since the cast
// would turn it into a huge size.
std::vector<int> idsFrom(int first, int n)
{
    std::vector<int> ids(static_cast<size_t>(n));
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// The threads of a run of n items, each item held until n threads hold one.
std::set<std::thread::id> threadsOfMeetingRun(int n)
{
    Rendezvous meet(n);
    std::set<std::thread::id> threads;
    MultiTaskMP task;
    task.job = [&](int) {
        // Meet before locking. A thread that waited here with resultMutex held would keep the
        // others from recording their ids.
        meet.arrive();
        bvk::MutexGuard lock(resultMutex);
        threads.insert(std::this_thread::get_id());
    };
    if (task.setItems(idsFrom(0, n)))
        gf_runParallel(&task);
    return threads;
}

// Runs the event loop until pred holds (or a generous guard expires).
template <typename Pred>
void spinUntil(Pred pred)
{
    // pred is tested between passes on the calling thread, so it may read plain variables that
    // slots of this thread change. After 10 seconds the single-shot guard is no longer active and
    // the loop ends with pred still false, so callers check the result again themselves.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    while (!pred() && guard.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
}

class TaskRunners : public ::testing::Test
{
protected:
    void SetUp() override { resetSync(); }
    void TearDown() override
    {
        // A job's thread may still be winding down after its finished signal: the next test
        // starts with none, or its own job would be refused.
        for (int waited = 0; waited < 30000 && gf_backgroundJobRunning(); ++waited)
            QThread::msleep(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Comes after the wait, since a job still running could change these values once they were
        // reset.
        resetSync();
    }

    static void resetSync()
    {
        SynchMP* sync = SynchMP::instance();
        sync->count = 0;
        sync->total = 0;
        sync->progress = 0;
        sync->progressMax = 0;
        sync->cancelled = false;
        sync->cancellable = false;
        sync->finishNotice = false;
        sync->asking = false;
        // The default for tests that do not care; those that count threads set their own number
        // before the run.
        sync->threadCount = 2;
    }

    SynchMP* sync = SynchMP::instance();
};

TEST_F(TaskRunners, NewObjectsStartEmpty)
{
    MultiTaskMP task;
    EXPECT_EQ(task.nextIndex, 0u);
    EXPECT_TRUE(task.items.empty());
    EXPECT_FALSE(task.job);
    EXPECT_FALSE(task.countsProgress);

    DetachMP thread;
    EXPECT_FALSE(thread.backgroundJob);
    EXPECT_EQ(thread.jobNumber, 0u);

    // The fixture resets the object it fetches itself while the tests use the stored pointer, so
    // both must be the same instance.
    EXPECT_EQ(SynchMP::instance(), sync);
    // A thread that locks a non-recursive mutex twice blocks itself, so a job must not hold
    // resultMutex while it calls code that locks it again.
    EXPECT_FALSE(resultMutex.isRecursive());
}

TEST_F(TaskRunners, SignalsKeepTheirOrder)
{
    const QMetaObject& mo = SynchMP::staticMetaObject;
    // Signal indices follow the order of declaration in the class, so swapping two declarations
    // fails this test even though both signals still exist.
    const int update = mo.indexOfSignal("update(QString,bool)");
    const int message = mo.indexOfSignal("sendMessage(QString,bool)");
    const int begin = mo.indexOfSignal("begin()");
    const int finished = mo.indexOfSignal("finished()");
    // An unknown signature gives -1. With update at 0 or above, the strictly rising chain below
    // also fails if one of the other three is missing.
    ASSERT_GE(update, 0);
    EXPECT_LT(update, message);
    EXPECT_LT(message, begin);
    EXPECT_LT(begin, finished);
}

struct ThreadCase
{
    int items;
    uint8_t threadCount;
    int threadsUsed; // the caller included
};

class ParallelRun : public TaskRunners, public ::testing::WithParamInterface<ThreadCase>
{
};

TEST_P(ParallelRun, EveryItemRunsOnceOnTheExpectedThreads)
{
    const ThreadCase c = GetParam();
    sync->threadCount = c.threadCount;

    // No thread gets past its first item until threadsUsed threads hold one. Without this a quick
    // thread could drain the list alone, and the thread count below would vary from run to run.
    Rendezvous meet(c.threadsUsed);
    std::vector<std::pair<int, std::thread::id>> ran;
    MultiTaskMP task;
    task.job = [&](int id) {
        meet.arrive();
        bvk::MutexGuard lock(resultMutex);
        ran.emplace_back(id, std::this_thread::get_id());
    };
    ASSERT_TRUE(task.setItems(idsFrom(100, c.items)));
    gf_runParallel(&task);

    // Counts runs for each id, so an item handed out twice shows as 2 instead of vanishing in a
    // set.
    std::map<int, int> runs;
    std::set<std::thread::id> threads;
    for (const auto& r : ran) {
        ++runs[r.first];
        threads.insert(r.second);
    }
    // The right number of distinct ids, all inside the range, proves that none is missing: for 3
    // items, three different ids from 100 to 102 must be all of them.
    ASSERT_EQ(int(runs.size()), c.items);
    for (const auto& r : runs) {
        EXPECT_GE(r.first, 100);
        EXPECT_LT(r.first, 100 + c.items);
        EXPECT_EQ(r.second, 1) << "item " << r.first;
    }
    EXPECT_EQ(int(threads.size()), c.threadsUsed);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u) << "the calling thread works too";
    // Several threads ask for a next item when the list is drained, and the index must still stop
    // exactly at the item count.
    EXPECT_EQ(task.nextIndex, size_t(c.items));
}

// The expected thread count is the smaller of items and threadCount, but at least 1: {10, 4} uses
// 4, {3, 8} uses 3, and {5, 0} still runs on the caller alone.
INSTANTIATE_TEST_SUITE_P(TaskRunners, ParallelRun,
                         ::testing::Values(ThreadCase{10, 4, 4}, ThreadCase{3, 8, 3}, ThreadCase{1, 8, 1},
                                           ThreadCase{5, 0, 1}, ThreadCase{5, 1, 1}),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) {
                             // Gives names such as items10_threads4. gtest needs them unique, and
                             // the two cases with 5 items differ only in the thread part.
                             return "items" + std::to_string(info.param.items) + "_threads" +
                                    std::to_string(int(info.param.threadCount));
                         });

// A run started from an item of a run shared by several threads does every one of its items
// before it returns, on that item's thread; a single-item run still lends its inner run every
// worker.
TEST_F(TaskRunners, NestedRunsFinishEveryItem)
{
    sync->threadCount = 4;
    constexpr int kOuter = 12, kInner = 40;
    // One slot for each pair of outer and inner item: outer 2 with inner 5 lands in 2 * 40 + 5 =
    // 85, so a lost or repeated item can be traced to its run.
    std::vector<std::atomic<int>> runs(kOuter * kInner);
    std::atomic<int> foreign{0};
    MultiTaskMP outer;
    outer.job = [&](int o) {
        const std::thread::id self = std::this_thread::get_id();
        MultiTaskMP inner;
        inner.job = [&, o, self](int i) {
            ++runs[size_t(o * kInner + i)];
            // Counted instead of asserted here; a total above 0 at the end means an inner item
            // left the thread of its outer item.
            if (std::this_thread::get_id() != self)
                ++foreign;
        };
        // A failing ASSERT returns from this lambda only, so the other outer items still run.
        ASSERT_TRUE(inner.setItems(idsFrom(0, kInner)));
        gf_runParallel(&inner);
        EXPECT_EQ(inner.nextIndex, size_t(kInner)) << o;
    };
    ASSERT_TRUE(outer.setItems(idsFrom(0, kOuter)));
    gf_runParallel(&outer);
    for (size_t k = 0; k < runs.size(); ++k)
        ASSERT_EQ(runs[k].load(), 1) << k;
    EXPECT_EQ(foreign.load(), 0);

    std::set<std::thread::id> threads;
    MultiTaskMP single;
    // Needs no lock: the one item assigns the set, and the test reads it after the run has
    // returned.
    single.job = [&](int) { threads = threadsOfMeetingRun(4); };
    ASSERT_TRUE(single.setItems(idsFrom(0, 1)));
    gf_runParallel(&single);
    EXPECT_EQ(threads.size(), 4u);
}

// Runs started on two threads at once both finish every item once.
TEST_F(TaskRunners, RunsFromTwoThreadsAtOnceFinishEveryItem)
{
    sync->threadCount = 4;
    constexpr int kItems = 400;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> runs(2 * kItems);
        const auto drive = [&runs](int side) {
            MultiTaskMP task;
            // Side 1 with id 7 counts in slot 407, so the two runs never share a slot and a
            // mixed-up item shows as a wrong count.
            task.job = [&runs, side](int id) { ++runs[size_t(side * kItems + id)]; };
            // The result is not checked here: a refused list would leave this side's counts at 0,
            // which the loop below reports.
            task.setItems(idsFrom(0, kItems));
            gf_runParallel(&task);
        };
        std::thread other(drive, 1);
        // Side 0 runs on this thread while the other thread runs side 1. The counts are read only
        // after the join.
        drive(0);
        other.join();
        for (size_t k = 0; k < runs.size(); ++k)
            ASSERT_EQ(runs[k].load(), 1) << "round " << round << ", item " << k;
    }
}

TEST_F(TaskRunners, PresetCancelRunsNoItem)
{
    sync->threadCount = 4;
    // Set before the run and outside any job: the hand-out must stop before it touches nextIndex
    // or count, not just skip the call of the job.
    sync->cancelled = true;
    std::atomic<int> runs{0};
    MultiTaskMP task;
    task.job = [&](int) { ++runs; };
    ASSERT_TRUE(task.setItems(idsFrom(0, 10)));
    gf_runParallel(&task);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(task.nextIndex, 0u);
    EXPECT_EQ(int(sync->count), 0);
}

TEST_F(TaskRunners, CancelDuringRunStopsHandOut)
{
    // With one thread the order is fixed and seen needs no lock. Item 3 raises the flag and still
    // ends normally, and item 4 is then not handed out.
    sync->threadCount = 1;
    std::vector<int> seen;
    MultiTaskMP task;
    task.job = [&](int id) {
        seen.push_back(id);
        if (id == 3)
            sync->cancelled = true;
    };
    ASSERT_TRUE(task.setItems(idsFrom(1, 10)));
    gf_runParallel(&task);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

// A cancel stops the job it was sent to; runs after that job, outside any job, do every item.
TEST_F(TaskRunners, CancelEndsWithItsJob)
{
    sync->threadCount = 3;
    std::atomic<int> inJob{0};
    ASSERT_TRUE(gf_startBackgroundJob([&] {
        MultiTaskMP task;
        task.job = [&](int id) {
            inJob.fetch_add(1);
            if (id == 2)
                sync->cancelled = true;
        };
        if (task.setItems(idsFrom(0, 1000)))
            gf_runParallel(&task);
    }));
    // The job refers to locals of this test, so it has to be over before they are read or go out
    // of scope.
    while (gf_backgroundJobRunning())
        QThread::msleep(1);
    // Only an upper bound can be checked, as other threads may hold or take items while item 2
    // raises the flag.
    EXPECT_LT(inJob.load(), 1000);
    // Nothing in the test lowers the flag, so it must have gone down with the end of the job.
    // Otherwise the run below would do no item.
    EXPECT_FALSE(sync->cancelled);

    std::atomic<int> after{0};
    MultiTaskMP task;
    task.job = [&](int) { after.fetch_add(1); };
    ASSERT_TRUE(task.setItems(idsFrom(0, 40)));
    gf_runParallel(&task);
    EXPECT_EQ(after.load(), 40);
}

// While the cancel question is open the background job's runs (its own thread and their
// workers, nested runs included) hand out no item, and runs of other threads go on. A cancel
// ends the wait, and the job is then known as cancelled.
TEST_F(TaskRunners, TheJobsRunsWaitWhileTheCancelQuestionIsOpen)
{
    sync->threadCount = 3;
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "answered no");
        std::atomic<int> outer{0}, nested{0};
        // Opened before the job starts, so that the job cannot take an item first.
        sync->asking = true;
        ASSERT_TRUE(gf_startBackgroundJob([&] {
            MultiTaskMP task;
            task.job = [&](int) {
                outer.fetch_add(1);
                MultiTaskMP inner;
                inner.job = [&](int) { nested.fetch_add(1); };
                if (inner.setItems(idsFrom(0, 3)))
                    gf_runParallel(&inner);
            };
            if (task.setItems(idsFrom(0, 30)))
                gf_runParallel(&task);
        }));
        // Read right after the accepted start, so that it is the number of this job; it is
        // compared with gf_lastCancelledJob below.
        const uint64_t job = gf_backgroundJobsStarted();

        std::atomic<int> beside{0};
        MultiTaskMP other;
        other.job = [&](int) { beside.fetch_add(1); };
        ASSERT_TRUE(other.setItems(idsFrom(0, 20)));
        gf_runParallel(&other);
        EXPECT_EQ(beside.load(), 20) << "a run outside the job waited";

        // Gives the job time to take an item wrongly. Without the pause a count of 0 could just
        // mean that its thread had not begun yet.
        QThread::msleep(200);
        EXPECT_EQ(outer.load(), 0);
        EXPECT_TRUE(gf_backgroundJobRunning());
        if (cancel)
            sync->cancelled = true;
        else
            sync->asking = false;
        while (gf_backgroundJobRunning())
            QThread::msleep(1);
        // The cancel path leaves the question open, so it is closed here for the next turn of the
        // loop.
        sync->asking = false;
        EXPECT_EQ(outer.load(), cancel ? 0 : 30);
        // Each of the 30 outer items runs 3 inner ones, which makes 90.
        EXPECT_EQ(nested.load(), cancel ? 0 : 90);
        EXPECT_EQ(gf_lastCancelledJob() == job, cancel);
        EXPECT_FALSE(sync->cancelled);
    }
}

TEST_F(TaskRunners, NullTaskAndDrainedTaskReturnAtOnce)
{
    gf_runParallel(nullptr);

    std::atomic<int> runs{0};
    MultiTaskMP task;
    task.job = [&](int) { ++runs; };
    ASSERT_TRUE(task.setItems(idsFrom(0, 4)));
    gf_runParallel(&task);
    gf_runParallel(&task); // the run does not rewind
    EXPECT_EQ(runs.load(), 4);

    // A new list makes the drained task usable again with the job it already has: 4 + 2 = 6 runs.
    ASSERT_TRUE(task.setItems(idsFrom(0, 2)));
    gf_runParallel(&task);
    EXPECT_EQ(runs.load(), 6);
}

TEST_F(TaskRunners, SetItemsAndReset)
{
    MultiTaskMP task;
    ASSERT_TRUE(task.setItems({7, 8, 9}));
    int id = 0;
    ASSERT_TRUE(task.next(id));
    EXPECT_EQ(id, 7);

    // An empty list is refused and changes nothing: item 7 is already out, so the old list stays
    // with nextIndex at 1.
    EXPECT_FALSE(task.setItems({}));
    EXPECT_EQ(task.items, (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(task.nextIndex, 1u);

    // An accepted list starts again at the front, though the old one was only partly handed out.
    ASSERT_TRUE(task.setItems({4, 5}));
    EXPECT_EQ(task.nextIndex, 0u);
    ASSERT_TRUE(task.next(id));
    EXPECT_EQ(id, 4);

    task.job = [](int) {};
    // The job goes as well as the items, so both have to be set before the task can do work again.
    task.reset();
    EXPECT_FALSE(task.job);
    EXPECT_TRUE(task.items.empty());
    EXPECT_EQ(task.nextIndex, 0u);
    EXPECT_FALSE(task.next(id));
}

TEST_F(TaskRunners, ProgressFollowsTheShareOfHandedOutItems)
{
    sync->total = 100;
    sync->progressMax = 1000;
    MultiTaskMP task;
    task.countsProgress = true;
    ASSERT_TRUE(task.setItems(idsFrom(0, 100)));
    int id = 0;
    // Each next counts one item: 37 of 100 with a progressMax of 1000 gives 37 * 1000 / 100 = 370.
    for (int i = 0; i < 37; ++i)
        ASSERT_TRUE(task.next(id));
    EXPECT_EQ(int(sync->count), 37);
    EXPECT_EQ(int(sync->progress), 370);
}

TEST_F(TaskRunners, ProgressRatioUsesWideProduct)
{
    // The next item raises count to 3 of 3, so progress is 3 * INT_MAX / 3. That product does not
    // fit in 32 bits, and a narrower calculation would miss INT_MAX.
    sync->total = 3;
    sync->count = 2;
    sync->progressMax = INT_MAX;
    MultiTaskMP task;
    task.countsProgress = true;
    ASSERT_TRUE(task.setItems({1}));
    int id = 0;
    ASSERT_TRUE(task.next(id));
    EXPECT_EQ(int(sync->progress), INT_MAX);
}

TEST_F(TaskRunners, CountWrapsWhenItReachesTotal)
{
    // A count already at its total starts over at 1, not 0, because the item being handed out is
    // counted too.
    sync->total = 5;
    sync->count = 5;
    sync->progress = 9;
    MultiTaskMP task;
    ASSERT_TRUE(task.setItems({1}));
    int id = 0;
    ASSERT_TRUE(task.next(id));
    EXPECT_EQ(int(sync->count), 1);
    EXPECT_EQ(int(sync->progress), 9) << "progress is left alone without countsProgress";
}

TEST_F(TaskRunners, ZeroTotalStepsProgressAndWraps)
{
    // With no total there is no share to work out, so progress goes up by one for each item and
    // returns to 1 after progressMax. The count is already at its limit of 0 or above it, so it is
    // set to 1 each time.
    sync->total = 0;
    sync->progressMax = 3;
    MultiTaskMP task;
    task.countsProgress = true;
    ASSERT_TRUE(task.setItems(idsFrom(0, 5)));
    std::vector<int> progress;
    int id = 0;
    while (task.next(id)) {
        progress.push_back(sync->progress);
        EXPECT_EQ(int(sync->count), 1);
    }
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3, 1, 2}));
}

TEST_F(TaskRunners, AdvanceRules)
{
    struct Case
    {
        int32_t value, limit, expected;
    };
    // A value below its limit goes up by one and any other becomes 1: 4 of 5 gives 5, 5 of 5 gives
    // 1, and -3 of 5 gives -2. A limit of 0 or less follows the same rule, as 2 of -1 gives 1.
    const Case cases[] = {{0, 5, 1}, {4, 5, 5}, {5, 5, 1}, {7, 5, 1}, {0, 0, 1}, {-3, 5, -2}, {2, -1, 1}};
    for (const Case& c : cases) {
        sync->count = c.value;
        sync->total = c.limit;
        sync->advanceCount();
        EXPECT_EQ(int(sync->count), c.expected) << c.value << " of " << c.limit;

        sync->progress = c.value;
        sync->progressMax = c.limit;
        sync->advanceProgress();
        EXPECT_EQ(int(sync->progress), c.expected) << c.value << " of " << c.limit;
    }
}

TEST_F(TaskRunners, ConcurrentAdvancesLoseNoStep)
{
    // Limits far above the 4 * 20000 = 80000 steps keep both counters from wrapping, so a smaller
    // end value can only come from a lost step.
    sync->progressMax = INT_MAX;
    sync->total = INT_MAX;
    constexpr int kThreads = 4;
    constexpr int kSteps = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < kSteps; ++i) {
                sync->advanceProgress();
                sync->advanceCount();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(int(sync->progress), kThreads * kSteps);
    EXPECT_EQ(int(sync->count), kThreads * kSteps);
}

TEST_F(TaskRunners, StartTaskClearsCountersAndAnnounces)
{
    struct Case
    {
        int steps;
        bool cancellable;
    };
    for (const Case c : {Case{1, false}, Case{3, true}}) {
        // Each field starts with a value other than the expected one, so a field that startTask
        // leaves alone fails its check. For cancellable that means the opposite of the case.
        sync->count = 4;
        sync->total = 9;
        sync->progress = 6;
        sync->cancelled = true;
        sync->cancellable = !c.cancellable;
        sync->finishNotice = false;

        QStringList order;
        // Declared after order, so it is destroyed first and its connections end before the list
        // goes. This also keeps the slots of the first case out of the second.
        QObject receiver;
        QObject::connect(sync, &SynchMP::update, &receiver, [&] { order << "update"; });
        QObject::connect(sync, &SynchMP::begin, &receiver, [&] { order << "begin"; });
        QSignalSpy updates(sync, &SynchMP::update);

        sync->startTask("切片", c.steps);

        EXPECT_EQ(int(sync->progressMax), c.steps);
        EXPECT_EQ(int(sync->count), 0);
        EXPECT_EQ(int(sync->total), 0);
        EXPECT_EQ(int(sync->progress), 0);
        EXPECT_FALSE(sync->cancelled);
        EXPECT_EQ(bool(sync->cancellable), c.cancellable) << "steps " << c.steps;
        EXPECT_TRUE(sync->finishNotice);
        // Sender and receiver share a thread, so the slots run inside startTask and the list is
        // complete when it returns.
        EXPECT_EQ(order, (QStringList{"update", "begin"}));
        ASSERT_EQ(updates.count(), 1);
        EXPECT_EQ(updates.at(0).at(0).toString(), QString("切片"));
        EXPECT_FALSE(updates.at(0).at(1).toBool());
    }
}

// Each thread of a run calls its own copy of the job: the calls one copy sees are counted
// 1, 2, 3, ... on one thread, whatever the other threads do meanwhile.
TEST_F(TaskRunners, EveryThreadDrainsWithItsOwnCopyOfTheJob)
{
    sync->threadCount = 4;
    Rendezvous meet(4);
    std::map<std::thread::id, std::vector<int>> seenBy;
    MultiTaskMP task;
    // The counter is part of the closure and is copied with the job, so it needs no lock; only
    // seenBy is shared. Each copy meets the others at its first call alone.
    task.job = [&, seen = 0](int) mutable {
        if (++seen == 1)
            meet.arrive();
        bvk::MutexGuard lock(resultMutex);
        seenBy[std::this_thread::get_id()].push_back(seen);
    };
    ASSERT_TRUE(task.setItems(idsFrom(0, 400)));
    gf_runParallel(&task);

    ASSERT_EQ(seenBy.size(), 4u);
    size_t calls = 0;
    for (const auto& thread : seenBy) {
        // A thread that served 90 items must have seen exactly 1 to 90. If threads shared one
        // copy, the numbers would be split between them and leave gaps.
        std::vector<int> expected(thread.second.size());
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(thread.second, expected);
        calls += thread.second.size();
    }
    EXPECT_EQ(calls, 400u);
}

// Items run by this thread so far, in any test.
thread_local int t_itemsServed = 0;

// Later runs are served by the threads of the first instead of new ones (a new thread starts
// with no item served), also after a run that wanted fewer of them.
TEST_F(TaskRunners, RunsReuseTheirWorkers)
{
    sync->threadCount = 4;
    const std::thread::id caller = std::this_thread::get_id();
    // Each thread takes one item in a round, so workers made anew every time would never get past
    // 1.
    int most = 0; // items served by the busiest worker
    for (int round = 0; round < 50; ++round) {
        // Rounds 2, 5, 8 and so on want one worker beside the caller, the others three: 34 * 3 +
        // 16 = 118 worker items. Spread over 7 workers, at least one of them serves 17.
        const int items = round % 3 == 2 ? 2 : 4;
        Rendezvous meet(items);
        MultiTaskMP task;
        task.job = [&](int) {
            meet.arrive();
            ++t_itemsServed;
            bvk::MutexGuard lock(resultMutex);
            if (std::this_thread::get_id() != caller)
                most = std::max(most, t_itemsServed);
        };
        ASSERT_TRUE(task.setItems(idsFrom(0, items)));
        gf_runParallel(&task);
    }
    // About 115 worker items over at most 7 workers.
    EXPECT_GE(most, 16);
}

// An item that throws on the calling thread ends the run only after every worker has left the
// task, which lives in the caller's frame; the next run gets every worker again.
TEST_F(TaskRunners, AThrowingItemLeavesNoWorkerInTheTask)
{
    sync->threadCount = 4;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> inside{0};
    std::atomic<int> done{0};
    bool thrown = false;
    {
        MultiTaskMP task;
        task.job = [&](int) {
            // The caller throws at its first item. thrown can be a plain bool because only this
            // thread touches it.
            if (std::this_thread::get_id() == caller) {
                thrown = true;
                throw std::runtime_error("item failed");
            }
            inside.fetch_add(1);
            // At 2 ms an item, three workers need about 130 ms for the list, which leaves the
            // caller time to get an item and makes it likely that workers are inside one when it
            // throws.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            inside.fetch_sub(1);
            done.fetch_add(1);
        };
        ASSERT_TRUE(task.setItems(idsFrom(0, 200)));
        EXPECT_THROW(gf_runParallel(&task), std::runtime_error);
        // Checked inside the block, because task is destroyed at its end and a worker still in the
        // job would then use a dead object.
        EXPECT_EQ(inside.load(), 0);
    }
    EXPECT_TRUE(thrown);
    const int returned = done.load();
    // Ten times the length of an item, so a worker still drawing items would raise done by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(done.load(), returned) << "a worker went on after the run returned";

    EXPECT_EQ(threadsOfMeetingRun(4).size(), 4u);
}

// A program that returns right after a run whose new workers took no item, and so may still be
// starting while its libraries shut down, exits cleanly: those workers call none of them (a
// worker that set up oneTBB at its start aborted such exits now and then).
TEST(ParallelMP, AProgramReturningWhileNewWorkersStartExitsCleanly)
{
    // The outcome depends on timing at exit, so one good run would show little.
    for (int run = 0; run < 40; ++run) {
        QProcess probe;
        probe.start(QStringLiteral(LAM_EXIT_PROBE), QStringList());
        ASSERT_TRUE(probe.waitForFinished(60000)) << "run " << run;
        const QByteArray err = probe.readAllStandardError();
        // Checked before the exit code, which has no meaning after a crash. The error output of
        // the program is added to the failure text.
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit) << "run " << run << ": " << err.constData();
        ASSERT_EQ(probe.exitCode(), 0) << "run " << run << ": " << err.constData();
    }
}

TEST_F(TaskRunners, BackgroundThreadEmitsFinishedOnceAfterTheJob)
{
    int finished = 0;
    QObject receiver;
    // The receiver lives on this thread, so a signal from the job's thread is queued and the slot
    // runs here. That is why finished can be a plain int.
    QObject::connect(sync, &SynchMP::finished, &receiver, [&] { ++finished; });

    std::atomic<int> runs{0};
    DetachMP thread;
    thread.backgroundJob = [&] { ++runs; };
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    // The thread has ended, so its signal is already in the queue; this call delivers it without
    // an event loop.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(finished, 1);
}

TEST_F(TaskRunners, SecondBackgroundJobIsRefusedWhileOneRuns)
{
    int finished = 0;
    QObject receiver;
    QObject::connect(sync, &SynchMP::finished, &receiver, [&] { ++finished; });
    QSignalSpy messages(sync, &SynchMP::sendMessage);

    std::promise<void> release;
    // Holds the first job inside its work until release is set, so the second start is sure to
    // meet a running job.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> firstRuns{0}, secondRuns{0}, thirdRuns{0};

    ASSERT_TRUE(gf_startBackgroundJob([&] {
        ++firstRuns;
        gate.wait();
    }));
    // A refused job is dropped, not kept for later: secondRuns is still 0 after the first job has
    // ended and a third has run.
    EXPECT_FALSE(gf_startBackgroundJob([&] { ++secondRuns; }));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QString::fromUtf8("上一次的任务仍在运行，请稍后重试！"));
    EXPECT_TRUE(messages.at(0).at(1).toBool());

    release.set_value();
    spinUntil([&] { return finished >= 1; });
    EXPECT_EQ(finished, 1);

    // The thread may still be winding down just after it emitted finished.
    while (!gf_startBackgroundJob([&] { ++thirdRuns; }))
        QThread::msleep(1);
    // Signals of one thread arrive in order, so a second finished of the first job would come first.
    spinUntil([&] { return finished >= 2; });
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(firstRuns.load(), 1);
    EXPECT_EQ(secondRuns.load(), 0);
    EXPECT_EQ(thirdRuns.load(), 1);
}

TEST_F(TaskRunners, PrepareRunsOnlyForAnAcceptedJobAndBeforeIt)
{
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // The gate is captured by value, so the job owns its share of the future and does not depend
    // on this frame.
    ASSERT_TRUE(gf_startBackgroundJob([gate] { gate.wait(); }));

    int prepared = 0; // plain: the job must see it through the thread start alone
    int seenByJob = -1;
    EXPECT_FALSE(gf_startBackgroundJob([&] { seenByJob = prepared; }, [&] { ++prepared; }));
    EXPECT_EQ(prepared, 0);

    release.set_value();
    // Attempts made while the old thread winds down are refused and must not call the prepare step
    // either, so prepared is 1 however often this loop turns.
    while (!gf_startBackgroundJob([&] { seenByJob = prepared; }, [&] { ++prepared; }))
        QThread::msleep(1);
    while (gf_backgroundJobRunning())
        QThread::msleep(1);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(seenByJob, 1);
}

// Active from the acceptance until the work has returned: a slot of finished sees it over, while
// the thread itself may still be running.
TEST_F(TaskRunners, JobIsActiveUntilItsWorkHasReturned)
{
    EXPECT_FALSE(gf_backgroundJobActive());
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // Starts as true, so the false expected below also proves that the prepare step ran. At that
    // point the new job does not count as active yet.
    bool activeInPrepare = true;
    ASSERT_TRUE(gf_startBackgroundJob([gate] { gate.wait(); }, [&] { activeInPrepare = gf_backgroundJobActive(); }));
    EXPECT_FALSE(activeInPrepare);
    EXPECT_TRUE(gf_backgroundJobActive());
    // Stays at -1 if the slot never runs. It is atomic because the direct connection below calls
    // the slot on the emitting thread, at the moment of the signal; a queued slot would ask later,
    // when the answer no longer shows the order.
    std::atomic<int> activeAtFinish{-1};
    QObject receiver;
    QObject::connect(sync, &SynchMP::finished, &receiver, [&] { activeAtFinish = gf_backgroundJobActive(); },
                     Qt::DirectConnection);
    release.set_value();
    while (gf_backgroundJobRunning())
        QThread::msleep(1);
    EXPECT_EQ(activeAtFinish.load(), 0);
    EXPECT_FALSE(gf_backgroundJobActive());
}

TEST_F(TaskRunners, BackgroundJobRunsParallelStages)
{
    int finished = 0;
    QObject receiver;
    QObject::connect(sync, &SynchMP::finished, &receiver, [&] { ++finished; });

    sync->threadCount = 3;
    std::vector<int> merged;
    std::atomic<bool> done{false};
    ASSERT_TRUE(gf_startBackgroundJob([&] {
        for (int stage = 0; stage < 2; ++stage) {
            auto* task = new MultiTaskMP;
            task->job = [&merged](int id) {
                bvk::MutexGuard lock(resultMutex);
                merged.push_back(id);
            };
            // Stage 0 takes ids 0 to 19 and stage 1 takes 20 to 39, so together they give 0 to 39
            // without overlap.
            if (task->setItems(idsFrom(stage * 20, 20)))
                gf_runParallel(task);
            // The task still belongs to the job after the run and can go at once, since the run
            // returns only when no worker uses it any more.
            delete task;
        }
        done = true;
    }));
    spinUntil([&] { return finished >= 1; });
    ASSERT_EQ(finished, 1);
    ASSERT_TRUE(done.load());
    // The threads append in no fixed order, so the list is sorted first. A missing or repeated id
    // still makes it differ from 0 to 39.
    std::sort(merged.begin(), merged.end());
    EXPECT_EQ(merged, idsFrom(0, 40));
}
} // namespace
