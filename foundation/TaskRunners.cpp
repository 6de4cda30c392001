#include "foundation/TaskRunners.h"

#include "foundation/BusyWait.h"
#include "foundation/MemoryHints.h"
#include "foundation/TsanHints.h"

#include <QCoreApplication>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

QMutex resultMutex;

namespace
{
// value + 1 while below limit, else 1, as one read-modify-write; returns the new value.
int32_t stepWrapped(bvk::RelaxedAtomic<int32_t>& value, int32_t limit)
{
    return value.update([limit](int32_t v) { return v < limit ? v + 1 : 1; });
}

// Set on the threads of a run that shares its items among several: a run started from one of
// them drains its items on that thread alone, since the shared runner is busy.
thread_local bool t_sharingRun = false;
// Set on the background job's thread and on the workers of the runs it drives.
thread_local bool t_ofBackgroundJob = false;

struct OfBackgroundJob {
    bool saved;
    explicit OfBackgroundJob(bool on) : saved(t_ofBackgroundJob) { t_ofBackgroundJob = t_ofBackgroundJob || on; }
    ~OfBackgroundJob() { t_ofBackgroundJob = saved; }
};

std::atomic<uint64_t> g_lastCancelledJob{0};

// Poll period of a job held at the cancel question: a user's answer needs no faster reply.
const unsigned long kAskedPollMs = 10;

struct SharingRun {
    bool saved;
    explicit SharingRun(bool on) : saved(t_sharingRun) { t_sharingRun = t_sharingRun || on; }
    ~SharingRun() { t_sharingRun = saved; }
};

// The thread's end as seen by the caller also orders what the thread wrote before it.
bool stillRunning(const bvk::DetachMP* thread)
{
    if (thread->isRunning())
        return true;
    gf_tsanAcquire(thread);
    return false;
}

std::atomic<uint64_t> g_jobsEnded{0};
} // namespace

namespace bvk
{
SynchMP::SynchMP(QObject* parent) : QObject(parent) {}

SynchMP::~SynchMP() = default;

SynchMP* SynchMP::instance(QObject* parent)
{
    static SynchMP* const sync = new SynchMP(parent);
    return sync;
}

void SynchMP::startTask(const QString& title, int steps)
{
    progressMax = steps;
    count = 0;
    total = 0;
    progress = 0;
    cancelled = false;
    cancellable = steps > 1;
    finishNotice = true;
    emit update(title, false);
    emit begin();
}

void SynchMP::waitWhileAsked()
{
    while (asking && !cancelled)
        QThread::msleep(kAskedPollMs);
}

void SynchMP::advanceCount()
{
    stepWrapped(count, total);
}

void SynchMP::advanceProgress()
{
    stepWrapped(progress, progressMax);
}

MultiTaskMP::MultiTaskMP() : nextIndex(0), countsProgress(false) {}

MultiTaskMP::~MultiTaskMP()
{
    reset();
    std::vector<int32_t>().swap(items);
}

bool MultiTaskMP::next(int& out)
{
    SynchMP* sync = SynchMP::instance();
    if (ofBackgroundJob)
        sync->waitWhileAsked();
    if (sync->cancelled)
        return false;

    MutexGuard lock(mutex);
    if (nextIndex >= items.size())
        return false;

    out = items[nextIndex];
    ++nextIndex;
    // total is read once so the wrap and the ratio agree even if a caller changes it meanwhile.
    const int32_t stageTotal = sync->total;
    const int32_t handedOut = stepWrapped(sync->count, stageTotal);
    if (countsProgress) {
        if (stageTotal != 0)
            sync->progress = int32_t(int64_t(handedOut) * int64_t(sync->progressMax) / stageTotal);
        else
            sync->advanceProgress();
    }
    return true;
}

bool MultiTaskMP::setItems(const std::vector<int>& ids)
{
    if (ids.empty())
        return false;
    items.assign(ids.begin(), ids.end());
    nextIndex = 0;
    return true;
}

void MultiTaskMP::reset()
{
    job = nullptr;
    items.clear();
    nextIndex = 0;
}

bool PlainTaskMP::next(int& out)
{
    MutexGuard lock(mutex);
    if (nextIndex >= items.size())
        return false;
    out = items[nextIndex++];
    return true;
}

DetachMP::DetachMP(QObject* parent) : QThread(parent) {}

DetachMP::~DetachMP() = default;

void DetachMP::run()
{
    if (backgroundJob) {
        {
            const OfBackgroundJob job(true);
            // Ends with the job, before the thread tells that it finished.
            const LoopWorkerHeapHints loopHints;
            backgroundJob();
        }
        SynchMP* sync = SynchMP::instance();
        if (sync->cancelled)
            g_lastCancelledJob.store(jobNumber, std::memory_order_release);
        // A cancel is sent to one job: left set, it would stop every later parallel run.
        sync->cancelled = false;
        emit sync->finished();
    }
    gf_tsanRelease(this);
}

// Workers wait on `wake` for a run that still wants helpers; the caller waits on `done` for the
// helpers that joined its run. A helper slot nobody took once the caller ran out of items is
// given back, so a short run never waits for a sleeping worker to wake.
struct ParallelMP::Pool {
    class Worker : public QThread
    {
    public:
        explicit Worker(Pool* pool) : m_pool(pool) {}

    protected:
        void run() override { m_pool->serve(); }

    private:
        Pool* m_pool;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::unique_ptr<Worker>> threads;
    MultiTaskMP* task = nullptr;
    // The task's job as it was before the caller's first item: each worker copies it.
    const MultiTaskMP::Job* job = nullptr;
    // Helper slots of the current run not yet taken, and helpers that took one and still work.
    int32_t wanted = 0;
    int32_t busy = 0;
    // Workers whose thread has started serving.
    size_t started = 0;
    bool stopping = false;

    void serve()
    {
        // Set up on the first run the worker joins, while that run's caller waits for it: a
        // worker born after the run that made it was drained, even after the program returned
        // and its libraries began to shut down, calls nothing of theirs.
        std::optional<LoopWorkerHeapHints> loopHints;
        std::unique_lock<std::mutex> lock(mutex);
        ++started;
        done.notify_all();
        for (;;) {
            wake.wait(lock, [this] { return stopping || wanted > 0; });
            if (stopping)
                return;
            --wanted;
            MultiTaskMP* const current = task;
            // Each worker calls its own copy, as a job may keep state between its items.
            const MultiTaskMP::Job itemJob = *job;
            lock.unlock();
            if (!loopHints) {
                gf_hintThreadHeap();
                loopHints.emplace();
            }
            {
                const SharingRun sharing(true);
                const OfBackgroundJob background(current->ofBackgroundJob);
                int id = 0;
                while (current->next(id))
                    itemJob(id);
            }
            lock.lock();
            if (--busy == 0)
                done.notify_one();
        }
    }
};

ParallelMP::ParallelMP() : m_pool(new Pool) {}

ParallelMP::~ParallelMP()
{
    {
        const std::lock_guard<std::mutex> lock(m_pool->mutex);
        m_pool->stopping = true;
    }
    m_pool->wake.notify_all();
    for (const auto& worker : m_pool->threads)
        worker->wait();
}

void ParallelMP::run(MultiTaskMP* task)
{
    if (!task)
        return;

    const int32_t threads = SynchMP::instance()->threadCount;
    const int32_t helpers = std::min(int32_t(task->items.size()), threads) - 1;
    Pool& pool = *m_pool;
    const MultiTaskMP::Job pristine = helpers > 0 ? task->job : MultiTaskMP::Job();
    // Workers still missing are made before the run is set out: made while the first ones work
    // (a large read faulting in fresh pages), each birth waited behind that work for a core, and
    // the last workers of a first run joined it tens of milliseconds late under load.
    while (int32_t(pool.threads.size()) < helpers) {
        std::unique_ptr<Pool::Worker> worker(new Pool::Worker(&pool));
        worker->start();
        // A thread the system would not make is not waited for: the run has fewer helpers.
        if (!worker->isRunning())
            break;
        pool.threads.push_back(std::move(worker));
    }
    if (helpers > 0) {
        {
            const std::lock_guard<std::mutex> lock(pool.mutex);
            pool.task = task;
            pool.job = &pristine;
            pool.wanted = helpers;
            pool.busy = helpers;
        }
        pool.wake.notify_all();
    }

    // Returns once no helper works on the task and every worker made has started, also when an
    // item throws on this thread: a worker still starting when the program returns would start
    // while the exit takes down what a thread start uses.
    struct Joined {
        Pool& pool;
        bool any;
        ~Joined()
        {
            if (!any)
                return;
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.busy -= pool.wanted;
            pool.wanted = 0;
            pool.done.wait(lock, [this] { return pool.busy == 0 && pool.started == pool.threads.size(); });
            pool.task = nullptr;
            pool.job = nullptr;
        }
    } const joined{pool, helpers > 0};

    const SharingRun sharing(helpers > 0);
    int id = 0;
    while (task->next(id))
        task->job(id);
}
} // namespace bvk

namespace
{
bvk::DetachMP* backgroundThread()
{
    static bvk::DetachMP* const thread = new bvk::DetachMP();
    return thread;
}

std::atomic<uint64_t> g_jobsStarted{0};
} // namespace

bool gf_startBackgroundJob(const std::function<void()>& job)
{
    return gf_startBackgroundJob(job, nullptr);
}

bool gf_startBackgroundJob(const std::function<void()>& job, const std::function<void()>& prepare)
{
    bvk::DetachMP* const thread = backgroundThread();
    if (stillRunning(thread)) {
        emit bvk::SynchMP::instance()->sendMessage(QObject::tr("上一次的任务仍在运行，请稍后重试！"), true);
        return false;
    }
    if (prepare)
        prepare();
    // Counted when the work returns, before finished, so that a thread that sees the job ended by
    // the count also gets its finished later.
    thread->backgroundJob = [job] {
        job();
        g_jobsEnded.fetch_add(1, std::memory_order_release);
    };
    // Counted before the thread runs, so that whoever sees the job's finished also sees the count.
    thread->jobNumber = g_jobsStarted.fetch_add(1, std::memory_order_release) + 1;
    thread->start();
    return true;
}

bool gf_backgroundJobRunning()
{
    return stillRunning(backgroundThread());
}

uint64_t gf_backgroundJobsStarted()
{
    return g_jobsStarted.load(std::memory_order_acquire);
}

bool gf_backgroundJobActive()
{
    return g_jobsEnded.load(std::memory_order_acquire) != g_jobsStarted.load(std::memory_order_acquire);
}

uint64_t gf_lastCancelledJob()
{
    return g_lastCancelledJob.load(std::memory_order_acquire);
}

bool gf_runParallelShared(bvk::MultiTaskMP* task)
{
    static bvk::ParallelMP* const runner = new bvk::ParallelMP();
    // One thread at a time drives the shared runner (again from inside its own single-item
    // run).
    static std::recursive_mutex driving;
    if (task == nullptr)
        return true;
    task->ofBackgroundJob = t_ofBackgroundJob;
    std::unique_lock<std::recursive_mutex> lock(driving, std::defer_lock);
    if (t_sharingRun || !lock.try_lock())
        return false;
    runner->run(task);
    return true;
}

void gf_runParallel(bvk::MultiTaskMP* task)
{
    // Any other caller drains its task alone.
    if (gf_runParallelShared(task))
        return;
    int id = 0;
    while (task->next(id))
        task->job(id);
}

void gf_runRanges(size_t n, size_t chunk, const std::function<void(size_t, size_t)>& body)
{
    const size_t step = std::max<size_t>(chunk, 1);
    const size_t pieces = (n + step - 1) / step;
    if (pieces <= 1) {
        if (n > 0)
            body(0, n);
        return;
    }
    bvk::PlainTaskMP task;
    task.job = [&](int32_t k) { body(size_t(k) * step, std::min(n, (size_t(k) + 1) * step)); };
    std::vector<int> items(pieces);
    for (size_t k = 0; k < pieces; ++k)
        items[k] = int(k);
    if (task.setItems(items))
        gf_runParallel(&task);
}
