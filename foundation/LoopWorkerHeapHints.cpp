// Apart from the other hints: oneTBB's headers do not build beside Qt's keywords.
#include "foundation/MemoryHints.h"

#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <tbb/task_scheduler_observer.h>

struct LoopWorkerHeapHints::Observer : tbb::task_scheduler_observer {
    // Stops the callbacks while the derived part still exists; the base destructor would be too
    // late.
    ~Observer() override { observe(false); }
    void on_scheduler_entry(bool worker) override
    {
        // One flag per thread, shared by all observers, so a worker that joins again is not hinted
        // twice.
        thread_local bool hinted = false;
        if (worker && !hinted) {
            hinted = true;
            gf_hintThreadHeap();
        }
    }
};

LoopWorkerHeapHints::LoopWorkerHeapHints() : m_observer(std::make_unique<Observer>())
{
    m_observer->observe(true);
}
#else
struct LoopWorkerHeapHints::Observer {
};

LoopWorkerHeapHints::LoopWorkerHeapHints() = default;
#endif

// Defined here because unique_ptr needs the complete Observer to delete it.
LoopWorkerHeapHints::~LoopWorkerHeapHints() = default;

