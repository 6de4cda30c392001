// Pick ids, selection toggles and deletion of pivots, regions and batches, offscreen.

#include "foundation/ViewSettings.h"
#include "tests/supports/SupportDoubles.h"

using namespace bvk;
using namespace supports_test;

namespace {

// The flags go to the region and to each of its pivots. Pivot i stands at x = i and runs from z 5
// to z 0. The region comes from new, so the caller has to put it in a part or batch.
TestRegion* regionOf(uint8_t flags, int pivots)
{
    TestRegion* region = new TestRegion;
    region->setFlags(flags);
    for (int i = 0; i < pivots; ++i)
        region->pivots.push_back(TestPivot::at({float(i), 0, 5}, {float(i), 0, 0}, flags));
    return region;
}

// One free hand region of two pivots, one batch with one outline region of three pivots.
class SupportPicking : public SupportTest
{
protected:
    TestPart part;
    TestBatch* batch = nullptr;

    void SetUp() override
    {
        SupportTest::SetUp();
        SprtSettings::instance().showEdgePivots = true;
        SprtSettings::instance().showGridPivots = false;
        // The mode decides what an id means to pickById: 1 a single pivot, 2 a whole region, 3 a
        // batch.
        ViewState::instance().supportMode = 1;
        part.freeRegions.push_back(regionOf(SprtPivot_::kHand, 2));
        batch = new TestBatch;
        batch->regions.push_back(regionOf(SprtPivot_::kOutline, 3));
        part.batches.push_back(batch);
        // The counters are static and outlive a part. Without the reset, ids would run on from the
        // test before and the literal ids below would miss.
        SprtPart_::resetPickIds();
        part.renumberPickIds();
    }
    void TearDown() override
    {
        part.clear();
        SprtSettings::instance().showEdgePivots = false;
        ViewState::instance().reset();
        SupportTest::TearDown();
    }
    SprtRegion_* freeRegion() { return part.freeRegions[0]; }
    SprtRegion_* batchRegion() { return batch->regions[0]; }
    // Flags in pivot order, so one comparison checks the whole region.
    static std::vector<int> selection(const SprtRegion_* r)
    {
        std::vector<int> s;
        for (const SprtPivot_* p : r->pivots)
            s.push_back(p->selected);
        return s;
    }
};

TEST_F(SupportPicking, NumberingSharesRunningCounters)
{
    // Free regions are numbered before those in batches, and regions and pivots each have one
    // counter across both. Batches count separately, so batch 1 holds region 2.
    EXPECT_EQ(freeRegion()->id, 1u);
    EXPECT_EQ(freeRegion()->pivots[0]->id, 1u);
    EXPECT_EQ(freeRegion()->pivots[1]->id, 2u);
    EXPECT_EQ(batch->id, 1u);
    EXPECT_EQ(batchRegion()->id, 2u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(batchRegion()->pivots[i]->id, 3 + i);

    // A second object continues the counters until they are reset.
    TestPart other;
    other.freeRegions.push_back(regionOf(SprtPivot_::kHand, 1));
    other.renumberPickIds();
    // The fixture's part has used regions 1 and 2 and pivots 1 to 5.
    EXPECT_EQ(other.freeRegions[0]->id, 3u);
    EXPECT_EQ(other.freeRegions[0]->pivots[0]->id, 6u);
    // TearDown clears only the fixture's part.
    other.clear();
}

TEST_F(SupportPicking, PivotPickTogglesOnePivot)
{
    // The batch region's pivots have ids 3, 4 and 5, so 4 is the middle one.
    EXPECT_TRUE(part.pickById(4));
    EXPECT_EQ(selection(batchRegion()), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(part.pickById(4));
    EXPECT_EQ(selection(batchRegion()), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(part.pickById(99));
}

TEST_F(SupportPicking, RegionPickTogglesTheWholeRegion)
{
    ViewState::instance().supportMode = 2;
    // A mixed start tells the two possible toggles apart: flipping each pivot would give 1, 0, 1.
    batchRegion()->pivots[1]->selected = 1;
    EXPECT_TRUE(part.pickById(2)); // region 2: not all selected -> all selected
    EXPECT_EQ(selection(batchRegion()), (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(part.pickById(2));
    EXPECT_EQ(selection(batchRegion()), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(part.pickById(1)); // the free region 1
    EXPECT_EQ(selection(freeRegion()), (std::vector<int>{1, 1}));
}

TEST_F(SupportPicking, BatchPickLooksAtBatchesOnly)
{
    // Id 1 names a pivot, a region and a batch at once; only the mode tells them apart.
    ViewState::instance().supportMode = 3;
    // Region ids are not tried, only batch ids.
    EXPECT_FALSE(part.pickById(2));
    EXPECT_TRUE(part.pickById(1)); // batch 1, not the free region 1
    EXPECT_EQ(selection(freeRegion()), (std::vector<int>{0, 0}));
    EXPECT_EQ(selection(batchRegion()), (std::vector<int>{1, 1, 1}));
}

TEST_F(SupportPicking, HiddenGridPivotsAreNotPickedOrDeleted)
{
    TestRegion* grid = regionOf(SprtPivot_::kGrid, 2);
    batch->regions.push_back(grid);
    // The new region has to be numbered too. Starting again from 1 keeps the first free pivot at
    // id 1, which the rectangle pick below relies on, and gives the grid pivots 6 and 7.
    SprtPart_::resetPickIds();
    part.renumberPickIds();
    const uint32_t gridPivot = grid->pivots[0]->id;

    EXPECT_FALSE(part.pickById(gridPivot));
    // A hidden id in the list is skipped without stopping the others: pivot 1 is still selected.
    part.pickInRect({gridPivot, 1});
    EXPECT_EQ(selection(grid), (std::vector<int>{0, 0}));
    EXPECT_EQ(selection(freeRegion()), (std::vector<int>{1, 0}));

    // Selection changes reach hidden regions; deletion does not.
    part.invertSelection();
    EXPECT_EQ(selection(grid), (std::vector<int>{1, 1}));
    // The inversion also selected visible pivots, which deleteSelected would remove and so return
    // true.
    part.clearSelection();
    grid->pivots[0]->selected = 1;
    EXPECT_FALSE(part.deleteSelected());
    EXPECT_EQ(grid->pivots.size(), 2u);

    SprtSettings::instance().showGridPivots = true;
    EXPECT_TRUE(part.pickById(gridPivot)); // visible now: toggles it off
    EXPECT_EQ(grid->pivots[0]->selected, 0);
}

TEST_F(SupportPicking, DeletingTheLastPivotsRemovesRegionThenBatch)
{
    batchRegion()->pivots[0]->selected = 1;
    // The flag is static, so it is lowered first to show that this deletion raises it.
    SprtPart_::pivotsDeleted = false;
    EXPECT_TRUE(part.deleteSelected());
    EXPECT_TRUE(SprtPart_::pivotsDeleted);
    ASSERT_EQ(batchRegion()->pivots.size(), 2u);

    for (SprtPivot_* p : batchRegion()->pivots)
        p->selected = 1;
    // Emptying the region takes the batch with it, so the checks from here on go through the part
    // and no longer through batchRegion().
    EXPECT_TRUE(part.deleteSelected());
    EXPECT_TRUE(part.batches.empty());
    EXPECT_EQ(part.freeRegions.size(), 1u);

    freeRegion()->pivots[0]->selected = 1;
    freeRegion()->pivots[1]->selected = 1;
    EXPECT_TRUE(part.deleteSelected());
    EXPECT_TRUE(part.freeRegions.empty());
}

TEST_F(SupportPicking, NothingSelectedDeletesNothing)
{
    SprtPart_::pivotsDeleted = false;
    EXPECT_FALSE(part.deleteSelected());
    EXPECT_FALSE(SprtPart_::pivotsDeleted);
    // A deletion that finds nothing leaves the ids as they were.
    EXPECT_EQ(batchRegion()->pivots[2]->id, 5u);
    EXPECT_EQ(batchRegion()->pivots.size(), 3u);
}

} // namespace
