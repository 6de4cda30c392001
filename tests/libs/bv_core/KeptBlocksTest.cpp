// Lists of whole huge pages freed while a Kept_blocks lives go to the next list of their block's
// size on that thread: live lists must never share storage, and every block is given back when
// the outermost scope ends.

#include "MeshFixtures.h"
#include "libs/internal/bv_parallel/UnfilledVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using bv::details::Kept_blocks;
using List = bv::details::unfilled_vector<uint64_t>;

constexpr size_t kHugeEntries = Kept_blocks::huge_page / sizeof(uint64_t);

// Sizes on both sides of the block boundaries and below the smallest block.
const size_t kSizes[] = {kHugeEntries - 1, kHugeEntries, kHugeEntries + 1, 2 * kHugeEntries - 7,
                         2 * kHugeEntries, 3 * kHugeEntries + 5, 1000};

uint64_t valueOf(size_t list, size_t i)
{
    return (uint64_t(list) << 40) ^ (uint64_t(i) * 0x9e3779b97f4a7c15ull);
}

TEST(KeptBlocks, LiveListsKeepTheirValuesWhileOthersComeAndGo)
{
    const Kept_blocks kept;
    std::mt19937 random(5);
    struct Live
    {
        size_t id;
        List list;
    };
    std::vector<std::unique_ptr<Live>> live;
    size_t made = 0;
    std::vector<const void*> freed;
    bool reused = false;
    for (int op = 0; op < 120; ++op) {
        if (!live.empty() && (random() % 3 == 0 || live.size() > 6)) {
            const size_t at = random() % live.size();
            const Live& gone = *live[at];
            for (size_t i = 0; i < gone.list.size(); i += 4093)
                ASSERT_EQ(gone.list[i], valueOf(gone.id, i)) << "list " << gone.id << " entry " << i;
            ASSERT_EQ(gone.list.back(), valueOf(gone.id, gone.list.size() - 1));
            freed.push_back(gone.list.data());
            live.erase(live.begin() + std::ptrdiff_t(at));
            continue;
        }
        auto fresh = std::make_unique<Live>();
        fresh->id = made++;
        const size_t n = kSizes[random() % (sizeof kSizes / sizeof kSizes[0])];
        bv::details::size_unfilled(fresh->list, n);
        reused = reused || std::find(freed.begin(), freed.end(), fresh->list.data()) != freed.end();
        for (const auto& other : live)
            if (!other->list.empty() && !fresh->list.empty()) {
                const uint64_t* a = fresh->list.data();
                const uint64_t* b = other->list.data();
                ASSERT_TRUE(a + fresh->list.size() <= b || b + other->list.size() <= a)
                    << "lists " << fresh->id << " and " << other->id << " share storage";
            }
        for (size_t i = 0; i < n; ++i)
            fresh->list[i] = valueOf(fresh->id, i);
        live.push_back(std::move(fresh));
    }
    for (const auto& l : live)
        for (size_t i = 0; i < l->list.size(); i += 4093)
            ASSERT_EQ(l->list[i], valueOf(l->id, i));
    EXPECT_TRUE(reused);
}

TEST(KeptBlocks, ABlockGoesToTheNextListOfItsSizeUntilTheOutermostScopeEnds)
{
    const size_t n = 2 * kHugeEntries + 3;
    const size_t bytes = 3 * Kept_blocks::huge_page;
    {
        const Kept_blocks outer;
        const uint64_t* first = nullptr;
        {
            const Kept_blocks inner;
            List a;
            bv::details::size_unfilled(a, n);
            first = a.data();
        }
        // The inner scope's end gives nothing back; a list of the same block size takes it.
        List b;
        bv::details::size_unfilled(b, n - 2);
        EXPECT_EQ(b.data(), first);
        // A list of another block size does not.
        List c;
        bv::details::size_unfilled(c, n + kHugeEntries);
        EXPECT_NE(c.data(), first);
        List().swap(b);
    }
    EXPECT_EQ(Kept_blocks::take(bytes), nullptr);
}

TEST(KeptBlocks, NothingIsKeptWithoutAScopeOnTheFreeingThreadOrPastTheLimit)
{
    const size_t bytes = 2 * Kept_blocks::huge_page;
    {
        List a;
        bv::details::size_unfilled(a, 2 * kHugeEntries);
    }
    EXPECT_EQ(Kept_blocks::take(bytes), nullptr);

    const Kept_blocks kept;
    // Freed on a thread without a scope: not kept on this one.
    auto moved = std::make_unique<List>();
    bv::details::size_unfilled(*moved, 2 * kHugeEntries);
    std::thread([&] { moved.reset(); }).join();
    EXPECT_EQ(Kept_blocks::take(bytes), nullptr);

    // More than the limit: the blocks past it go back to the heap at once.
    const size_t lists = Kept_blocks::most_bytes / bytes + 2;
    {
        std::vector<List> many(lists);
        for (List& l : many)
            bv::details::size_unfilled(l, 2 * kHugeEntries);
    }
    std::vector<void*> taken;
    while (void* p = Kept_blocks::take(bytes))
        taken.push_back(p);
    EXPECT_EQ(taken.size() * bytes, Kept_blocks::most_bytes);
    for (void* p : taken)
        ::operator delete(p, std::align_val_t(Kept_blocks::huge_page));
}

// The libraries share each thread's blocks: the lists bv_core's clustering frees within the
// caller's scope are kept for the caller's next lists.
TEST(KeptBlocks, ListsALibraryFreesAreKeptInTheCallersScope)
{
    bv::xMesh m = fixtures::sphere(1.f, 200, 250);
    // The clustering's list of every corner's cell, in whole huge pages.
    const size_t bytes = (3 * m.num_f() * sizeof(size_t) + Kept_blocks::huge_page - 1) / Kept_blocks::huge_page *
                         Kept_blocks::huge_page;
    ASSERT_GT(bytes, Kept_blocks::huge_page);
    Eigen::AlignedBox3f box;
    for (const Eigen::Vector3f& p : m.points)
        box.extend(p);
    const Kept_blocks kept;
    ASSERT_TRUE(bv::clustering(m, box, 0.05f, true));
    void* block = Kept_blocks::take(bytes);
    EXPECT_NE(block, nullptr);
    if (block != nullptr)
        ::operator delete(block, std::align_val_t(Kept_blocks::huge_page));
}

} // namespace
