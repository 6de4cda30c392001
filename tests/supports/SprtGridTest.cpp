// Column tops of a support grid sampled from the batch boxes, and the unsampled columns filled
// from their nearest sampled neighbour.

#include "TreeTestSupport.h"

#include "foundation/TaskRunners.h"
#include "scene/Bench3D.h"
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

namespace {

// The default single 140 x 140 plate centred on the origin.
void defaultPlatform()
{
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bench->param.resetDefaults();
    bench->param.bolts.clear();
    bench->rebuild();
}

} // namespace

// Cells of a footprint 3.9 x 1 mm next to the plate's edge at x 70: shifted to start at 0, the
// extent and the centred origin follow. Cell centres sit at x 66.45 ... 69.45; with a platform
// step of 1 the last column's neighbourhood reaches past 70 and is dropped, unless the frame
// moves the grid 10 mm inward. Kept cells keep their order and get a column at level 0.
TEST_F(SprtGridTest, FittedCellsAreCentredAndKeptOnThePlatform)
{
    defaultPlatform();
    part.footprint = squareContour(66000, 0, 69900, 1000);
    part.footprint.refreshBox(true);
    struct Case {
        const char* name;
        float shiftX;
        bool lastColumnKept;
    } cases[] = {{"at the edge", 0.0f, false}, {"moved inward by the frame", -10.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gf_supportContext().frame[12] = c.shiftX;
        TestGrid grid;
        grid.columns[12345] = 7; // emptied first
        std::vector<SprtGrid_::Cell> cells;
        part.fitGrid(grid, cells, 1000, 1.0f);
        EXPECT_EQ(grid.extent[0], 3);
        EXPECT_GE(grid.extent[1], 0);
        EXPECT_NEAR(grid.origin[0], 66.45f, 1e-4f);
        ASSERT_FALSE(cells.empty());
        EXPECT_EQ(grid.columns.size(), cells.size());
        bool sawLast = false;
        for (size_t k = 0; k < cells.size(); ++k) {
            EXPECT_GE(cells[k].i, 0);
            EXPECT_GE(cells[k].j, 0);
            sawLast = sawLast || cells[k].i == 3;
            EXPECT_EQ(grid.columns.count(SprtGrid_::cellKey(cells[k])), 1u);
            if (k > 0) // rasterised in key order, filtered in place
                EXPECT_TRUE(cells[k - 1].i < cells[k].i || (cells[k - 1].i == cells[k].i && cells[k - 1].j < cells[k].j));
        }
        EXPECT_EQ(sawLast, c.lastColumnKept);
        for (const auto& column : grid.columns)
            EXPECT_EQ(column.second, 0);
    }
    gf_supportContext().frame[12] = 0.0f;

    // No footprint: no cells, no columns.
    part.footprint.reset();
    TestGrid grid;
    grid.columns[1] = 1;
    std::vector<SprtGrid_::Cell> cells{{1, 1}};
    part.initGrid(grid, 1.0f, 1.0f);
    part.fitGrid(grid, cells, 1000, 1.0f);
    EXPECT_TRUE(cells.empty());
    EXPECT_TRUE(grid.columns.empty());
}

// A slanted or vertical member against one layer at 2 mm: a vertical one is tested only below
// zLimit (above it the member lies in its own tip); a slanted one once its axis has left the
// upper end's width, with the half-width interpolated between the ends. A member inside one
// layer gap tests nothing.
TEST_F(SprtGridTest, MembersAreTestedLayerByLayer)
{
    struct Case {
        const char* name;
        bvk::Point<3, float> upper, lower;
        int zLimit;
        int layerX0, layerX1;
        bool blocked;
    } cases[] = {
        {"vertical below the limit", {0, 0, 3}, {0, 0, 1}, 2500, -300, 300, true},
        {"vertical above the limit", {0, 0, 3}, {0, 0, 1}, 0, -300, 300, false},
        {"slanted, layer left behind", {0, 0, 3}, {4, 0, 1}, 0, -300, 300, false},
        {"slanted, layer on the axis", {0, 0, 3}, {4, 0, 1}, 0, 1900, 2100, true},
        {"slanted, within the half-width", {0, 0, 3}, {4, 0, 1}, 0, 2140, 2400, true},
        {"slanted, just beside it", {0, 0, 3}, {4, 0, 1}, 0, 2160, 2400, false},
        {"both ends in one layer gap", {0, 0, 2.08f}, {0, 0, 2.01f}, 5000, -300, 300, false},
        {"upper end on the layer", {0, 0, 2.0f}, {0, 0, 1.5f}, 5000, -300, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid grid;
        grid.layerBoxes[2000] = squareLayer(c.layerX0, -300, c.layerX1, 300);
        grid.layerBoxes[2100] = squareLayer(-50000, -50000, -40000, -40000);
        // Half-widths 100 at the top and 200 at the foot: 150 at the middle layer.
        EXPECT_EQ(grid.blockedBetween(c.upper, c.lower, c.zLimit, 100, 200), c.blocked);
    }
}

// The grid's clear empties what rebuilding refills.
TEST_F(SprtGridTest, ClearEmptiesLayersColumnsAndMesh)
{
    TestGrid grid;
    grid.layerBoxes[0] = squareLayer(0, 0, 1000, 1000);
    grid.columns[3] = 4;
    bvk::TriangleSoup soup;
    bvk::Primitive<3, 3, float> t;
    t.v[0] = {0, 0, 0};
    t.v[1] = {1, 0, 0};
    t.v[2] = {0, 1, 0};
    soup.push_back(t);
    grid.mesh.fromTriangleSoup(soup);
    grid.clear();
    EXPECT_TRUE(grid.layerBoxes.empty());
    EXPECT_TRUE(grid.columns.empty());
    EXPECT_TRUE(grid.mesh.vertices.empty());
    EXPECT_TRUE(grid.mesh.faces.empty());
}
