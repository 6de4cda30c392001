#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"

#include "MappingFlags.h"
#include "ThreadCount.h"

#include <QThread>

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace bvk;

TEST(MemoryHints, WorkersHeapsAskForHugePages)
{
    if (!kGlibcHeaps)
        GTEST_SKIP() << "the allocator's heaps are not glibc's";
    const ThreadCount threads(4);
    // Blocks of 64 KB come from the running thread's own heap; the calling thread's heap is the
    // program's, which is left alone.
    std::mutex mutex;
    std::vector<void*> workerBlocks;
    QThread* const caller = QThread::currentThread();
    MultiTaskMP task;
    task.reset();
    task.job = [&](int32_t) {
        void* block = std::malloc(64 << 10);
        QThread::msleep(5);
        const std::lock_guard<std::mutex> lock(mutex);
        if (QThread::currentThread() != caller)
            workerBlocks.push_back(block);
        else
            std::free(block);
    };
    std::vector<int> items(16);
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = int(i);
    ASSERT_TRUE(task.setItems(items));
    gf_runParallel(&task);
    ASSERT_FALSE(workerBlocks.empty());
    for (void* block : workerBlocks) {
        EXPECT_TRUE(hugePagesAsked(block)) << mappingFlags(block);
        std::free(block);
    }
}

TEST(MemoryHints, LargeUnfilledListsAskForHugePages)
{
    if (!kGlibcHeaps)
        GTEST_SKIP() << "the allocator's heaps are not glibc's";
    UnfilledVector<int> large(size_t(4) << 20); // 16 MB
    EXPECT_TRUE(hugePagesAsked(large.data() + large.size() / 2)) << mappingFlags(large.data() + large.size() / 2);
}

namespace {

struct Triple {
    float x, y, z;
};

// The first and the last entry of a list of n entries lie in huge pages, the list starting on a
// 2 MB boundary; then the list grows, shrinks below 2 MB and is copied (every block goes back
// the way it came, which the address sanitizer checks).
template <class T>
void checkWholeHugePages(size_t n)
{
    SCOPED_TRACE(testing::Message() << n << " entries of " << sizeof(T) << " bytes");
    UnfilledVector<T> list(n);
    std::memset(static_cast<void*>(list.data()), 1, n * sizeof(T));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.data()) % kHugePageBlock, 0u);
    if (kGlibcHeaps) {
        EXPECT_TRUE(hugePagesAsked(list.data())) << mappingFlags(list.data());
        EXPECT_TRUE(hugePagesAsked(&list.back())) << mappingFlags(&list.back());
    }
    list.resize(n + n / 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(list.data()) % kHugePageBlock, 0u);
    const UnfilledVector<T> copy(list.begin(), list.begin() + ptrdiff_t(n));
    EXPECT_EQ(std::memcmp(copy.data(), list.data(), n * sizeof(T)), 0);
    list.resize(16);
    list.shrink_to_fit();
    EXPECT_EQ(list.size(), 16u);
}

} // namespace

TEST(MemoryHints, LargeUnfilledListsAreHugePagesToTheirEnds)
{
    // A binary STL's content (1M facets, not a multiple of a page), 2 MB exactly, index triples.
    checkWholeHugePages<char>(50000084);
    checkWholeHugePages<char>(kHugePageBlock);
    checkWholeHugePages<Triple>(1000003);
}

TEST(MemoryHints, PrefaultPagesMakesEveryWholePageResident)
{
    {
        void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const bool populates = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
        munmap(probe, 4096);
        if (!populates)
            GTEST_SKIP() << "the kernel cannot fault pages in ahead";
    }
    const ThreadCount threads(4);
    // A fresh mapping in small pages, so that every page a piece leaves out stays out; the range
    // starts and ends inside pages.
    const size_t mapped = size_t(24) << 20;
    void* map = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    char* const base = static_cast<char*>(map);
    madvise(base, mapped, MADV_NOHUGEPAGE);
    char* const data = base + 3 * 4096 + 100;
    const size_t bytes = mapped - 5 * 4096 - 300;
    gf_prefaultPages(data, bytes, 0);
    std::vector<unsigned char> resident(mapped / 4096);
    ASSERT_EQ(mincore(base, mapped, resident.data()), 0);
    // The whole pages of the range are 4 to 6140; the partial ones around them stay out.
    for (size_t page = 0; page < resident.size(); ++page)
        ASSERT_EQ(resident[page] & 1, page >= 4 && page + 3 < resident.size() ? 1 : 0) << "page " << page;
    munmap(map, mapped);
}
