// Under ThreadSanitizer the mesh libraries' parallel loops run on threads kept by the calling
// thread instead of oneTBB's. Reusing them must not hide a race from the checker: two chunks
// on different workers that write the same memory are reported, also when one chunk ends
// before the other writes.

#if defined(__SANITIZE_THREAD__)
#include "libs/internal/bv_parallel/ParallelLoops.h"
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

#if defined(__SANITIZE_THREAD__)
int g_counter = 0;

// Chunk 1 runs on the second worker and writes the counter long after chunk 0 did.
[[noreturn]] void writeFromTwoWorkers()
{
    bv::details::parallel_indices(2, [](size_t i) {
        if (i == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ++g_counter;
    });
    std::fprintf(stderr, "counter %d\n", g_counter);
    std::exit(0);
}
#endif

} // namespace

TEST(PlainLoops, ARaceBetweenTwoWorkersIsReported)
{
#if defined(__SANITIZE_THREAD__)
    // Workers kept from an earlier loop, as in any longer run.
    bv::details::parallel_indices(8, [](size_t) {});
    // The child process re-runs this test alone instead of forking this one with its workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writeFromTwoWorkers(), ::testing::ExitedWithCode(66), "data race");
#else
    GTEST_SKIP() << "the plain loops run under ThreadSanitizer only";
#endif
}
