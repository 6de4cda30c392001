// Column tops of a support grid sampled from the batch boxes, and the unsampled columns filled
// from their nearest sampled neighbour.

#include "SupportDoubles.h"

#include "foundation/TaskRunners.h"
#include "supports/SprtGrid_.h"

#include <map>

using namespace supports_test;
using bvk::SprtGrid_;

namespace {

// Cells 1 mm apart from the origin; a column level is a 0.5 mm step.
class TestGrid : public SprtGrid_
{
public:
    bvk::Point<3, float> nodePoint(int i, int j, int level) const override
    {
        const bvk::Point<2, float> p = cellPoint(i, j);
        return {p.x, p.y, float(level) * 0.5f};
    }
    bvk::Point<2, float> cellPoint(int i, int j) const override
    {
        return {float(int16_t(i)) + origin[0], float(int16_t(j)) + origin[1]};
    }
    void setColumnTop(const Cell& c, float z) override { columns[cellKey(c)] = int(z / 0.5f); }
    void buildNodes() override {}
};

TestBatch* batchWithBox(float x0, float y0, float x1, float y1, float top)
{
    TestBatch* b = new TestBatch;
    b->box.extend({x0, y0, 0.0f});
    b->box.extend({x1, y1, top});
    return b;
}

class SprtGridTest : public SupportTest
{
protected:
    void TearDown() override
    {
        part.clear();
        SupportTest::TearDown();
    }

    // Cells i 0..6, j 0..1, each column at level 0; (6, 1) marked negative.
    void freshGrid(TestGrid& grid, std::vector<SprtGrid_::Cell>& cells)
    {
        cells.clear();
        grid.columns.clear();
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 1; ++j) {
                cells.push_back({i, j});
                grid.columns[SprtGrid_::cellKey({i, j})] = 0;
            }
        grid.columns[SprtGrid_::cellKey({6, 1})] = -1;
    }

    TestPart part;
};

} // namespace

// Batch A (top 3, level 6) covers i 0..1, batch B (top 5, level 10) covers i 1..3 on row 0,
// batch C has a top of 0.0005 and samples nothing. The rest take their nearest sampled column;
// (2, 1) is as near to (1, 1) as to (2, 0) and takes the first in key order. The negative
// column stays. Same on one thread and on eight.
TEST_F(SprtGridTest, SampledTopsAndNearestFill)
{
    part.batches.push_back(batchWithBox(-0.5f, -0.5f, 1.5f, 1.5f, 3.0f));
    part.batches.push_back(batchWithBox(1.0f, -0.5f, 3.2f, 0.5f, 5.0f));
    part.batches.push_back(batchWithBox(5.5f, -0.5f, 6.5f, 1.5f, 0.0005f));
    const int expected[7][2] = {{6, 6}, {10, 6}, {10, 6}, {10, 10}, {10, 10}, {10, 10}, {10, -1}};
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        TestGrid grid;
        std::vector<SprtGrid_::Cell> cells;
        freshGrid(grid, cells);
        const uint8_t saved = bvk::SynchMP::instance()->threadCount;
        bvk::SynchMP::instance()->threadCount = threads;
        part.sampleGridHeights(&grid, cells);
        bvk::SynchMP::instance()->threadCount = saved;
        ASSERT_EQ(grid.columns.size(), 14u);
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 1; ++j)
                EXPECT_EQ(grid.columns[SprtGrid_::cellKey({i, j})], expected[i][j]) << i << "," << j;
    }
}

// Without a batch over any cell (or with only a top of 0.0005) every column stays at level 0;
// a null grid is ignored.
TEST_F(SprtGridTest, NothingSampledLeavesLevelZero)
{
    for (bool lowBatch : {false, true}) {
        SCOPED_TRACE(lowBatch);
        part.clear();
        if (lowBatch)
            part.batches.push_back(batchWithBox(-1, -1, 10, 10, 0.0005f));
        TestGrid grid;
        std::vector<SprtGrid_::Cell> cells;
        freshGrid(grid, cells);
        part.sampleGridHeights(&grid, cells);
        for (const auto& column : grid.columns)
            EXPECT_EQ(column.second, column.first == SprtGrid_::cellKey({6, 1}) ? -1 : 0);
    }
    std::vector<SprtGrid_::Cell> cells;
    part.sampleGridHeights(nullptr, cells);
}
