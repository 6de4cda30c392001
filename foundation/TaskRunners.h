#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Merged results of parallel item bodies are written under this lock; the runners never take it.
extern QMutex resultMutex;

namespace bvk
{
// An atomic value read and written with relaxed ordering; it converts to and from T
// so callers can use it like the plain field.
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic(T v = T()) noexcept : m_value(v) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

    RelaxedAtomic& operator=(T v) noexcept
    {
        m_value.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator T() const noexcept { return m_value.load(std::memory_order_relaxed); }

    // Replaces the value by f(value) in one read-modify-write and returns the new value.
    template <typename F>
    T update(F f) noexcept
    {
        T old = m_value.load(std::memory_order_relaxed);
        T next = f(old);
        while (!m_value.compare_exchange_weak(old, next, std::memory_order_relaxed))
            next = f(old);
        return next;
    }

private:
    std::atomic<T> m_value;
};

// Progress counters, cancel request and thread count of the running operation.
class SynchMP : public QObject
{
    Q_OBJECT
public:
    static SynchMP* instance(QObject* parent = nullptr);
    ~SynchMP() override;

    void startTask(const QString& title, int steps);
    void advanceCount();
    void advanceProgress();
    // While the user is asked whether to cancel, the background job's parallel runs hand out no
    // item: the job stops at the question instead of running on (into its next stage) while
    // the user decides. Other threads' runs go on.
    void waitWhileAsked();

    QDateTime startTime;
    RelaxedAtomic<int32_t> count;
    RelaxedAtomic<int32_t> total;
    RelaxedAtomic<int32_t> progress;
    RelaxedAtomic<int32_t> progressMax;
    RelaxedAtomic<bool> cancelled;
    RelaxedAtomic<bool> cancellable;
    RelaxedAtomic<bool> finishNotice;
    // The cancel question is open (see waitWhileAsked).
    RelaxedAtomic<bool> asking;
    RelaxedAtomic<uint8_t> threadCount{2};

signals:
    void update(QString msg, bool adjSz = false);
    void sendMessage(QString msg, bool isErr);
    void begin();
    void finished();

private:
    explicit SynchMP(QObject* parent);
};

// Item ids with one job per item; threads take the items one at a time.
class MultiTaskMP
{
public:
    using Job = std::function<void(int32_t)>;

    MultiTaskMP();
    virtual ~MultiTaskMP();
    virtual bool next(int& out);
    // Call only while no run drains the task.
    virtual bool setItems(const std::vector<int>& ids);
    void reset();

    size_t nextIndex;
    QMutex mutex;
    std::vector<int32_t> items;
    Job job;
    bool countsProgress;
    // Drained for the background job (by its thread or by workers of its runs): its hand-out
    // waits while the cancel question is open. Set by gf_runParallel.
    bool ofBackgroundJob = false;

private:
    Q_DISABLE_COPY(MultiTaskMP)
};

// Items that neither count on the progress nor stop on a cancel: every item runs, so that no
// caller gets half a result unasked (work of a step, not of the operation).
class PlainTaskMP : public MultiTaskMP
{
public:
    bool next(int& out) override;
};

// The thread of the one background job.
class DetachMP : public QThread
{
    Q_OBJECT
public:
    explicit DetachMP(QObject* parent = nullptr);
    ~DetachMP() override;

    std::function<void()> backgroundJob;
    // The background job's number (gf_backgroundJobsStarted when it was accepted).
    uint64_t jobNumber = 0;

protected:
    void run() override;
};

// Drains a MultiTaskMP with the calling thread and threadCount - 1 workers. The workers are
// started on the first run that wants them and then wait for the next run, so a short run pays
// no thread start. One thread at a time may call run.
class ParallelMP
{
public:
    ParallelMP();
    ~ParallelMP();
    ParallelMP(const ParallelMP&) = delete;
    ParallelMP& operator=(const ParallelMP&) = delete;

    void run(MultiTaskMP* task);

private:
    struct Pool;
    std::unique_ptr<Pool> m_pool;
};
} // namespace bvk

// Runs job on the single background thread; false (with a message) while a job still runs.
bool gf_startBackgroundJob(const std::function<void()>& job);
// The same; prepare runs on the calling thread once the job is accepted, before it starts, so a
// refused start touches nothing the running job uses.
bool gf_startBackgroundJob(const std::function<void()>& job, const std::function<void()>& prepare);
bool gf_backgroundJobRunning();
// Jobs accepted by gf_startBackgroundJob so far; each emits finished once.
uint64_t gf_backgroundJobsStarted();
// body(begin, end) over [0, n) in pieces of at most chunk indices, on the threads of the core
// setting; every piece runs (no progress, no cancel) and writes only what its indices own.
void gf_runRanges(size_t n, size_t chunk, const std::function<void(size_t, size_t)>& body);
// The number (as counted by gf_backgroundJobsStarted) of the latest job that ended with its
// cancel set; 0 before any. Known before the job's finished is emitted.
uint64_t gf_lastCancelledJob();
// Returns when every item is done or the operation was cancelled and no worker runs. Called from
// an item of a run that shares its items among several threads, or while another thread's run
// is going, it drains the task on the calling thread alone.
void gf_runParallel(bvk::MultiTaskMP* task);
// The same on the shared workers only: false, with nothing run, where gf_runParallel would drain
// the task alone.
bool gf_runParallelShared(bvk::MultiTaskMP* task);
