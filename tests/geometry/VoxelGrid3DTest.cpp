/*
 * Checks the voxel grid that turns stacks of 2D rings into a closed triangle surface, and its
 * second use as an occupancy map for placing parts. For a remesh the grid is sized from a box,
 * each layer is rasterized into cells, the cells are marked, and fillLayers extracts the surface
 * and frees the grid. Early tests take these steps one at a time; later ones run
 * gf_voxelRemeshLayers, which works on the shared instance, and judge the result by closed edges,
 * volume, position and independence from the thread count.
 */
#include "geometry/VoxelGrid3D.h"

#include "foundation/TaskRunners.h"
#include "geometry/Contour.h"
#include "ShapeFixtures.h"
#include "SoupChecks.h"
#include "tests/foundation/ThreadCount.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <random>

using bvk::Point;
using bvk::TriangleSoup;
using bvk::VoxelGrid3D;
using Layers = std::map<int, bvk::SliceLayers2D::Layer>;
using Ring = std::vector<Point<2, float>>;
using P3i = Point<3, int>;
using Box3i = bvk::Primitive<3, 2, int>;

namespace {

constexpr double kPi = 3.14159265358979;

Ring circle(float cx, float cy, float r, int n, bool ccw)
{
    Ring out;
    for (int i = 0; i < n; ++i) {
        // Negative angles walk the circle clockwise, which gives a negative signed area and so
        // marks a hole.
        const double a = 2.0 * kPi * (ccw ? i : -i) / n;
        out.emplace_back(cx + float(r * std::cos(a)), cy + float(r * std::sin(a)));
    }
    return out;
}

Ring square(float x, float y, float side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

bvk::Polyline<2, float> closedLine(Ring points)
{
    bvk::Polyline<2, float> l;
    l.points = std::move(points);
    l.kind = bvk::kPolylineOuter;
    // The points were assigned directly, so the box has to be computed from them here.
    l.refreshBox();
    return l;
}

// count layers of the rings at heights thickness, 2 thickness, ...
Layers stackOf(const std::vector<Ring>& rings, int count, float thickness)
{
    Layers layers;
    for (int i = 1; i <= count; ++i) {
        bvk::SliceLayers2D::Layer& layer = layers[i];
        // The first layer lies at one thickness, not at 0. Each layer stands for the slab beneath
        // it, so a stack is count * thickness high.
        layer.z = float(i) * thickness;
        for (const Ring& r : rings)
            layer.polylines.push_back(closedLine(r));
    }
    return layers;
}

// Clockwise holes subtract themselves: the annulus with radii 12 and 6 gives about 144 pi - 36 pi
// = 108 pi.
double ringsArea(const std::vector<Ring>& rings)
{
    double sum = 0.0;
    for (const Ring& r : rings)
        sum += gf_signedArea2f(r);
    return sum;
}

// Sorting makes two soups comparable when their triangles come in a different order. The corner
// order inside a triangle still counts.
std::vector<std::array<float, 9>> sortedTriangles(const TriangleSoup& soup)
{
    std::vector<std::array<float, 9>> out;
    for (const auto& t : soup)
        out.push_back({t.v[0].x, t.v[0].y, t.v[0].z, t.v[1].x, t.v[1].y, t.v[1].z, t.v[2].x, t.v[2].y, t.v[2].z});
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(VoxelGrid3D, IndexRanges)
{
    struct Case { int a, b; std::vector<int> list; };
    // The range includes a and excludes b, and it is empty when b is not greater than a.
    const Case cases[] = {{0, 0, {}}, {2, 5, {2, 3, 4}}, {5, 2, {}}, {-2, 1, {-2, -1, 0}}};
    for (const Case& c : cases) {
        // The old entries must disappear, also when the new range is empty.
        std::vector<int> list{9, 9};
        gf_fillIndexRange(list, c.a, c.b);
        EXPECT_EQ(list, c.list) << c.a << ".." << c.b;
        EXPECT_EQ(gf_makeIndexRange(c.a, c.b), c.list);
    }
}

TEST(VoxelGrid3D, AllocationAndRelease)
{
    VoxelGrid3D g;
    // The arguments are the highest indices, not the counts, so 2, 0, 1 gives 3 x 1 x 2 cells.
    // Cells are addressed as [z][y][x].
    ASSERT_TRUE(g.allocate(2, 0, 1));
    EXPECT_EQ(g.sizeX, 3);
    EXPECT_EQ(g.sizeY, 1);
    EXPECT_EQ(g.sizeZ, 2);
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(g.cells[z][0][x], 0);

    struct Case { int nx, ny, nz; };
    // INT_MAX has no room for the extra cell that turns an index into a count, and negative
    // indices are refused as well.
    const Case refused[] = {{1, 1, INT_MAX}, {INT_MAX, 1, 1}, {-1, 2, 2}, {2, -3, 2}};
    for (const Case& c : refused) {
        // A valid grid is set up before each refusal to show that a failed allocation also drops
        // the previous cells and sizes.
        ASSERT_TRUE(g.allocate(1, 1, 1));
        EXPECT_FALSE(g.allocate(c.nx, c.ny, c.nz));
        EXPECT_EQ(g.cells, nullptr);
        EXPECT_EQ(g.sizeX + g.sizeY + g.sizeZ, 0);
    }
    g.release();
    g.release();
    EXPECT_EQ(g.cells, nullptr);
}

TEST(VoxelGrid3D, ResizeToBox)
{
    VoxelGrid3D g;
    g.voxel = 0.5f;
    // An empty box is not an error: the margin of 1 alone yields two cells along each axis.
    ASSERT_TRUE(g.resizeToBox(bvk::Primitive<3, 2, float>(), 1));
    EXPECT_EQ(g.sizeX, 2);
    EXPECT_EQ(g.sizeY, 2);
    EXPECT_EQ(g.sizeZ, 2);

    bvk::Primitive<3, 2, float> box;
    box.extend({-1.0f, 2.0f, 0.0f});
    box.extend({2.0f, 3.2f, 0.9f});
    ASSERT_TRUE(g.resizeToBox(box, 1));
    EXPECT_EQ(g.origin.x, -1.0f);
    EXPECT_EQ(g.origin.y, 2.0f);
    EXPECT_EQ(g.sizeX, 8);  // trunc(3 / 0.5 + 1) + 1
    EXPECT_EQ(g.sizeY, 4);  // trunc(1.2 / 0.5 + 1) + 1
    EXPECT_EQ(g.sizeZ, 3);

    // None of these voxels gives a usable cell count: zero and NaN make the division meaningless,
    // a negative one turns the size around, and 1e-30 asks for more cells than an int can hold.
    for (float voxel : {0.0f, -1.0f, std::nanf(""), 1e-30f}) {
        g.voxel = voxel;
        EXPECT_FALSE(g.resizeToBox(box, 1)) << voxel;
        EXPECT_EQ(g.cells, nullptr);
    }
}

TEST(VoxelGrid3D, FromPointsOverlapAndStamp)
{
    VoxelGrid3D g;
    Box3i box;
    g.fromPoints(box, {}, 2);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(g.cells, nullptr);

    // The grid is shifted to the lowest point, so a single point fills cell 0 wherever it lies,
    // negative coordinates included.
    g.fromPoints(box, {{5, -3, 7}}, 2);
    EXPECT_EQ(g.sizeX * g.sizeY * g.sizeZ, 1);
    // The OR is zero only if all six bounds are zero.
    EXPECT_EQ(box.x0 | box.y0 | box.z0 | box.x1 | box.y1 | box.z1, 0);
    EXPECT_EQ(g.cells[0][0][0], 2);

    // A 2 x 2 x 2 part with one empty corner, into a 4 x 3 x 3 pool with one occupied cell.
    VoxelGrid3D part;
    part.fromPoints(box, {{10, 10, 10}, {11, 10, 10}, {10, 11, 10}, {11, 11, 10}, {10, 10, 11}, {11, 10, 11}, {10, 11, 11}}, 2);
    EXPECT_EQ(box.x1, 1);
    EXPECT_EQ(box.z1, 1);
    VoxelGrid3D pool;
    ASSERT_TRUE(pool.allocate(3, 2, 2));
    // The occupied cell is x = 2, y = 1, z = 1, as the indices run z, y, x.
    pool.cells[1][1][2] = 2;
    // The expected count is the number of cells within the part's extent that are occupied by the
    // part or the pool. It is -1 when both occupy the same cell or when the part reaches outside
    // the pool.
    struct Case { int32_t x, y, z; int32_t count; };
    const Case cases[] = {
        {0, 0, 0, 7}, {0, 1, 1, 7},
        {1, 0, 0, 8},   // the part's empty corner takes the occupied cell
        {2, 0, 0, -1}, {1, 1, 0, -1}, {1, 0, 1, -1},
        {3, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 2, -1}, {-1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        const int32_t offset[3] = {c.x, c.y, c.z};
        EXPECT_EQ(pool.overlapCount(part, offset), c.count) << c.x << "," << c.y << "," << c.z;
    }
    VoxelGrid3D flat;
    // The refused allocation leaves a grid without cells. It overlaps nothing, so its count is 0
    // and not -1, yet it cannot be stamped.
    EXPECT_FALSE(flat.allocate(1, 1, -1));
    const int32_t inside[3] = {1, 0, 0};
    EXPECT_EQ(pool.overlapCount(flat, inside), 0);

    const int32_t at[3] = {0, 1, 1};
    EXPECT_TRUE(pool.stampAt(part, at, 3));
    int stamped = 0;
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                stamped += pool.cells[z][y][x] == 3 ? 1 : 0;
    EXPECT_EQ(stamped, 7);
    EXPECT_EQ(pool.cells[1][1][2], 2);
    // This is where the part's empty corner lands with offset (0, 1, 1). Stamping writes occupied
    // cells only, so it stays 0.
    EXPECT_EQ(pool.cells[2][2][1], 0);
    // The part is two cells deep in y, so from offset 2 it would need row 3 of a pool that ends at
    // row 2.
    const int32_t past[3] = {0, 2, 1};
    EXPECT_FALSE(pool.stampAt(part, past, 3));
    EXPECT_FALSE(pool.stampAt(flat, at, 3));

    // Swapping hands over cells and sizes only.
    pool.voxel = 0.25f;
    part.voxel = 1.0f;
    // Comparing the pointer shows that the swap hands over the storage itself instead of copying
    // cells.
    uint8_t*** poolCells = pool.cells;
    pool.swap(part);
    EXPECT_EQ(part.cells, poolCells);
    EXPECT_EQ(part.sizeX, 4);
    EXPECT_EQ(pool.sizeX, 2);
    EXPECT_EQ(pool.voxel, 0.25f);
}

TEST(VoxelGrid3D, LayerCellsAndMarks)
{
    VoxelGrid3D g;
    g.voxel = 0.1f;
    bvk::Primitive<3, 2, float> box;
    box.extend({-0.15f, 0.85f, 0.05f});
    box.extend({1.15f, 2.15f, 0.45f});
    ASSERT_TRUE(g.resizeToBox(box, 1));

    std::vector<Point<2, int>> cells{{1, 1}};
    // A contour without geometry reports row -1 and leaves the caller's list as it was, here with
    // its one old cell.
    EXPECT_EQ(g.rasterizeLayer(cells, Contour(), 200, 100.0f), -1);
    EXPECT_EQ(cells.size(), 1u);

    // A 1 mm square from (0, 1): cells 0 .. 10 and 10 .. 20 before the shift by the origin.
    const Contour square = contourOf({polygon(rect(0, 1000, 1000, 2000))});
    const int32_t row = g.rasterizeLayer(cells, square, 200, 100.0f);
    EXPECT_EQ(row, 2);  // 200 / 100 + trunc(-50 / 100)
    // Cells at both borders are included, so 0 to 10 makes 11 per axis and 11 * 11 = 121. The old
    // entry (1, 1) has been replaced.
    ASSERT_EQ(cells.size(), 121u);
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (const Point<2, int>& c : cells) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    EXPECT_EQ(minX, 1);   // 0 - trunc(-150 / 100)
    EXPECT_EQ(maxX, 11);
    EXPECT_EQ(minY, 2);   // 10 - trunc(850 / 100)
    EXPECT_EQ(maxY, 12);
    EXPECT_LT(maxX, g.sizeX);
    EXPECT_LT(maxY, g.sizeY);

    g.markCells(cells, row);
    // Rows and cells outside the grid are ignored, including the row of a contour without geometry.
    for (int32_t bad : {-1, g.sizeZ, INT_MAX})
        g.markCells(cells, bad);
    // Only (5, 5) lies inside the grid. It goes to row 1, apart from the 121 cells in row 2, which
    // explains the total of 122.
    g.markCells({{-1, 3}, {3, -1}, {g.sizeX, 0}, {0, g.sizeY}, {5, 5}}, 1);
    int marked = 0;
    for (int z = 0; z < g.sizeZ; ++z)
        for (int y = 0; y < g.sizeY; ++y)
            for (int x = 0; x < g.sizeX; ++x)
                marked += g.cells[z][y][x];
    EXPECT_EQ(marked, 122);

    VoxelGrid3D empty;
    empty.markCells(cells, 0);
    EXPECT_EQ(empty.cells, nullptr);
}

TEST(VoxelGrid3D, MarchingCubesClosesEveryConfiguration)
{
    // Random occupancy exercises all cube cases and their neighbours: the surface must close
    // with consistent orientation.
    std::mt19937 rng(115);
    for (int round = 0; round < 6; ++round) {
        VoxelGrid3D g;
        g.voxel = 0.5f;
        g.origin = Point<3, float>(1.0f, -2.0f, 3.0f);
        const int n = 9 + round;
        ASSERT_TRUE(g.allocate(n, n, n));
        const unsigned density = 30 + 8 * unsigned(round);
        // Each axis has indices 0 to n, and only 1 to n - 1 are filled. The empty shell around
        // them lets the surface close; occupied cells at the rim would leave it open.
        for (int z = 1; z < n; ++z)
            for (int y = 1; y < n; ++y)
                for (int x = 1; x < n; ++x)
                    g.cells[z][y][x] = rng() % 100 < density ? 1 : 0;
        TriangleSoup soup(3);
        g.fillLayers(soup);
        // fillLayers hands its triangles to the soup and frees the grid, so the cells cannot be
        // used afterwards.
        EXPECT_EQ(g.cells, nullptr);
        EXPECT_TRUE(g.triangles.empty());
        const WeldedSoup w = weldSoup(soup);
        EXPECT_TRUE(w.closed()) << "round " << round << ": " << w.borderEdges << " border, " << w.repeatedEdges
                                << " repeated of " << w.faces;
        // A positive volume means that the triangles face outward.
        EXPECT_GT(w.volume, 0.0);
    }

    // One occupied cell: the octahedron through the midpoints of its six cube edges.
    VoxelGrid3D one;
    one.voxel = 2.0f;
    ASSERT_TRUE(one.allocate(2, 2, 2));
    // Occupancy is any value other than 0, so 5 works like the 1 used above.
    one.cells[1][1][1] = 5;
    TriangleSoup soup;
    one.fillLayers(soup);
    EXPECT_EQ(soup.size(), 8u);
    const WeldedSoup w = weldSoup(soup);
    EXPECT_TRUE(w.closed());
    // The corners lie half a voxel, here 1, from the centre. An octahedron with that radius has
    // the volume 4 / 3.
    EXPECT_NEAR(w.volume, 8.0 / 6.0, 1e-5);
}

TEST(VoxelGrid3D, RemeshedStacksAreClosedWithTheirVolume)
{
    struct Case { const char* name; std::vector<Ring> rings; int layers; float thickness, voxel; };
    const Case cases[] = {
        {"square", {square(2.0f, 3.0f, 10.0f)}, 20, 0.1f, 0.1f},
        {"centred square", {square(-5.0f, -5.0f, 10.0f)}, 20, 0.1f, 0.1f},
        {"disc", {circle(0.0f, 0.0f, 10.0f, 200, true)}, 10, 0.2f, 0.2f},
        {"annulus", {circle(1.0f, 2.0f, 12.0f, 240, true), circle(1.0f, 2.0f, 6.0f, 120, false)}, 10, 0.1f, 0.1f},
        {"two squares", {square(0.0f, 0.0f, 8.0f), square(12.0f, 0.0f, 8.0f)}, 15, 0.1f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleSoup soup;
        gf_voxelRemeshLayers(stackOf(c.rings, c.layers, c.thickness), soup, c.voxel);
        ASSERT_FALSE(soup.empty());
        ASSERT_TRUE(allFinite(soup));
        const WeldedSoup w = weldSoup(soup);
        EXPECT_TRUE(w.closed()) << w.borderEdges << " border, " << w.repeatedEdges << " repeated";
        // For the first square this is 100 * 20 * 0.1 = 200, so the 3 percent allowance is 6. It
        // covers the voxel steps along the outline.
        const double expected = ringsArea(c.rings) * c.layers * c.thickness;
        EXPECT_GT(w.volume, 0.0);
        EXPECT_NEAR(w.volume, expected, 0.03 * expected);
    }
    // The remesh works on the shared instance, which must not hold on to its cells afterwards.
    EXPECT_EQ(VoxelGrid3D::instance().cells, nullptr);
}

TEST(VoxelGrid3D, RemeshedSquaresKeepTheirPlace)
{
    // The surface passes half a voxel outside the outermost marked cells: every side within
    // half a voxel of the square, wherever the square lies against the grid origin.
    struct Case { float x, y, side, voxel; };
    const Case cases[] = {
        {0.0f, 0.0f, 10.0f, 0.2f}, {0.0f, 0.0f, 10.0f, 0.5f}, {-5.0f, -5.0f, 10.0f, 0.1f},
        {2.0f, 3.0f, 6.0f, 0.25f}, {-3.0f, 1.0f, 4.0f, 1.0f},  {-12.0f, -8.0f, 6.0f, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "square at (" << c.x << ", " << c.y << "), voxel " << c.voxel);
        TriangleSoup soup;
        gf_voxelRemeshLayers(stackOf({square(c.x, c.y, c.side)}, 4, c.voxel), soup, c.voxel);
        ASSERT_FALSE(soup.empty());
        // Infinite start values let the first vertex set all four bounds.
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (const auto& t : soup)
            for (const Point<3, float>& v : t.v) {
                lo[0] = std::min(lo[0], v.x);
                lo[1] = std::min(lo[1], v.y);
                hi[0] = std::max(hi[0], v.x);
                hi[1] = std::max(hi[1], v.y);
            }
        // The extra 0.001 absorbs float rounding on top of the half voxel.
        const double tolerance = 0.5 * c.voxel + 1e-3;
        EXPECT_NEAR(lo[0], c.x, tolerance);
        EXPECT_NEAR(lo[1], c.y, tolerance);
        EXPECT_NEAR(hi[0], c.x + c.side, tolerance);
        EXPECT_NEAR(hi[1], c.y + c.side, tolerance);
    }
}

TEST(VoxelGrid3D, ThreadCountDoesNotChangeTheSurface)
{
    const Layers layers = stackOf({circle(0.0f, 0.0f, 4.0f, 90, true), circle(0.5f, 0.0f, 1.5f, 40, false)}, 12, 0.1f);
    TriangleSoup one, eight;
    {
        // The object lives in a block of its own so that its thread count covers just this one
        // remesh.
        const ThreadCount threads(1);
        gf_voxelRemeshLayers(layers, one, 0.1f);
    }
    {
        const ThreadCount threads(8);
        gf_voxelRemeshLayers(layers, eight, 0.1f);
    }
    ASSERT_FALSE(one.empty());
    // Threads may deliver triangles in another order, hence the sorting, but the coordinates must
    // match exactly.
    EXPECT_EQ(sortedTriangles(eight), sortedTriangles(one));
}

TEST(VoxelGrid3D, LayersSharingASliceAreUnited)
{
    // Two layers at each height, overlapping squares: their slice holds the union, whichever
    // layer marks it first, on any thread count.
    Layers layers;
    for (int i = 1; i <= 10; ++i) {
        for (int k = 0; k < 2; ++k) {
            // Keys 2 * i and 2 * i + 1 are separate layers that share one height, so both mark the
            // same slice of the grid.
            bvk::SliceLayers2D::Layer& layer = layers[2 * i + k];
            layer.z = float(i) * 0.1f;
            layer.polylines.push_back(closedLine(square(5.0f * float(k), 0.0f, 10.0f)));
        }
    }
    for (uint8_t n : {uint8_t(1), uint8_t(8)}) {
        const ThreadCount threads(n);
        TriangleSoup soup;
        gf_voxelRemeshLayers(layers, soup, 0.1f);
        const WeldedSoup w = weldSoup(soup);
        EXPECT_TRUE(w.closed()) << int(n) << " threads";
        // The squares start at x = 0 and x = 5, so their union is 15 x 10. Over a height of 10 *
        // 0.1 that makes 150; counting the overlap twice would give 200.
        EXPECT_NEAR(w.volume, 150.0, 0.03 * 150.0) << int(n) << " threads";
    }
}

TEST(VoxelGrid3D, RemeshWithoutGeometryOrGridIsEmpty)
{
    // The soup starts with four triangles to show that a remesh without a result clears the
    // output.
    TriangleSoup soup(4);
    gf_voxelRemeshLayers({}, soup, 0.1f);
    EXPECT_TRUE(soup.empty());

    Layers bare = stackOf({}, 3, 0.1f);
    // A line of two points encloses no area, so it counts as no geometry, like the layers without
    // any polyline.
    bare[2].polylines.push_back(closedLine({{0.0f, 0.0f}, {1.0f, 0.0f}}));
    soup.resize(4);
    gf_voxelRemeshLayers(bare, soup, 0.1f);
    EXPECT_TRUE(soup.empty());

    // A voxel that cannot size the grid stops the remesh before any layer is marked.
    const Layers layers = stackOf({square(0.0f, 0.0f, 2.0f)}, 3, 0.1f);
    for (float voxel : {0.0f, -0.1f, std::nanf("")}) {
        soup.resize(4);
        gf_voxelRemeshLayers(layers, soup, voxel);
        EXPECT_TRUE(soup.empty()) << voxel;
        EXPECT_EQ(VoxelGrid3D::instance().cells, nullptr);
    }
}
