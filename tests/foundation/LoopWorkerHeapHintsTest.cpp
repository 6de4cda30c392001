// Without Qt: oneTBB's headers do not build beside Qt's keywords (not in the unity build).
#include "foundation/MemoryHints.h"

#include "MappingFlags.h"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

TEST(MemoryHints, LoopWorkersHeapsAskForHugePages)
{
    if (!kGlibcHeaps)
        GTEST_SKIP() << "the allocator's heaps are not glibc's";
    // A thread of its own: oneTBB tells only of the workers joining the loops of the thread
    // whose hints are alive.
    std::vector<void*> workerBlocks;
    std::thread caller([&] {
        const LoopWorkerHeapHints hints;
        const std::thread::id self = std::this_thread::get_id();
        std::mutex mutex;
        tbb::parallel_for(0, 32, [&](int) {
            void* block = std::malloc(64 << 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const std::lock_guard<std::mutex> lock(mutex);
            if (std::this_thread::get_id() != self)
                workerBlocks.push_back(block);
            else
                std::free(block);
        });
    });
    caller.join();
    ASSERT_FALSE(workerBlocks.empty());
    for (void* block : workerBlocks) {
        EXPECT_TRUE(hugePagesAsked(block)) << mappingFlags(block);
        std::free(block);
    }
}
