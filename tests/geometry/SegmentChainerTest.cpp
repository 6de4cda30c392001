/*
 * Cuts small meshes at a height and checks the contour that the chainer builds from the segments.
 * Most tests follow one path: float mesh to integer vertices, vertices to cut segments stored in
 * the chainer, then build(), which fills the contour and leaves the traced chains behind for
 * inspection. Heights and chain points are in tenths of a micrometre unless a test passes another
 * scale, contour points in micrometres and areas in mm^2. The segments and simplify have to be set
 * before build() runs.
 */
#include "SliceFixtures.h"

#include "geometry/PointClusterer2D.h"
#include "geometry/PointHelpers.h"
#include "geometry/SegmentChainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using bvk::SegmentChainer;
using Contour = bvk::Contour<2, int>;

namespace {

// Keeps the chainer next to the contour, so that a test can still look at the traced chains after
// the build.
struct Slice
{
    Contour contour;
    SegmentChainer chainer;
    bool built = false;
};

// Cuts the mesh at z (tenths of a micrometre, simplify set) and builds the contour.
void slice(Slice& out, const bvk::Mesh3D& mesh, int32_t z, int32_t flags, int8_t contourFlag,
           const bvk::SliceCutOptions& options, float scale = 10000.f)
{
    const std::vector<IntVertex> v = intVertices(mesh, scale);
    cutFaces(out.chainer.segments, mesh, v, z);
    out.chainer.simplify = scale > 5000.f;
    out.contour.flag = contourFlag;
    out.built = out.chainer.build(out.contour, mesh, flags, options, z);
}

// Exact area in mm^2 of every outer loop.
double outerArea(const Contour& c)
{
    double sum = 0;
    // Points are in micrometres, so 1e-6 turns um^2 into mm^2: a square of 10000 by 10000 gives
    // 1e8 * 1e-6 = 100. Holes are not subtracted, so an unwanted hole would not show in this sum.
    for (const auto& p : c.polygons)
        sum += gf_signedArea2i(p.outer.points) * 1e-6;
    return sum;
}

// Works on its own copy, so a fixture call can be wrapped directly and the result kept const. The
// meshes here get their topology before they are cut, through this or in editedSphere().
bvk::Mesh3D topology(bvk::Mesh3D mesh)
{
    mesh.rebuildTopology(nullptr);
    return mesh;
}

TEST(SegmentChainer, CubeAtMidHeightGivesOnePolygonOfTheExactArea)
{
    const bvk::Mesh3D cube = topology(makeCube(10.f));
    struct Case { int32_t flags; int8_t contourFlag; };
    // Flags 0 gives a polygon with contour flag 0; paired with contour flag 1 it leaves an open
    // line, as ClosedLoopLeavesTracingAsOneChain shows.
    for (const Case k : {Case{2, 1}, Case{3, 0}, Case{0, 0}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "flags " << k.flags << " contour flag " << int(k.contourFlag));
        Slice s;
        slice(s, cube, 50000, k.flags, k.contourFlag, exactOptions());
        ASSERT_TRUE(s.built);
        ASSERT_EQ(s.contour.polygons.size(), 1u);
        EXPECT_TRUE(s.contour.lines.empty());
        EXPECT_DOUBLE_EQ(outerArea(s.contour), 100.0);
        EXPECT_TRUE(s.chainer.segments.empty());
    }
}

TEST(SegmentChainer, SphereEquatorIsTheRegularPolygonOfTheMesh)
{
    const int segs = 96;
    const float r = 10.f;
    const bvk::Mesh3D sphere = topology(makeUvSphere(r, 48, segs));
    Slice s;
    // The equator is a ring of vertices: every segment ends on a vertex.
    slice(s, sphere, 0, 2, 1, exactOptions());
    ASSERT_EQ(s.contour.polygons.size(), 1u);
    EXPECT_TRUE(s.contour.lines.empty());
    // A regular polygon is segs triangles of area r^2 / 2 * sin(2 pi / segs): 48 * 100 * sin(3.75
    // degrees) is about 313.9 mm^2, a little under the circle's 314.2.
    const double expected = 0.5 * segs * r * r * std::sin(2 * M_PI / segs);
    EXPECT_NEAR(outerArea(s.contour), expected, expected * 1e-3);
}

TEST(SegmentChainer, ClosedLoopLeavesTracingAsOneChain)
{
    const bvk::Mesh3D sphere = topology(makeUvSphere(10.f, 24, 48));
    Slice s;
    // Flags 0 with a part contour: no clustering, so the traced chain stays open.
    slice(s, sphere, 12345, 0, 1, exactOptions());
    ASSERT_EQ(s.chainer.openChains.size(), 1u);
    const auto& chain = s.chainer.openChains.front();
    EXPECT_LT(std::abs(chain.front().x - chain.back().x), 5);
    EXPECT_LT(std::abs(chain.front().y - chain.back().y), 5);
    EXPECT_TRUE(s.chainer.closedChains.empty());
    EXPECT_TRUE(s.contour.polygons.empty());
    EXPECT_EQ(s.contour.lines.size(), 1u);
    s.chainer.reset();
    EXPECT_TRUE(s.chainer.openChains.empty());
    EXPECT_TRUE(s.chainer.endpoints.empty());
}

// A layer's segments and tracing tables are large; the paths and unions after the tracing
// should find their memory free, while the traced chains stay readable.
TEST(SegmentChainer, BuildHandsBackTheSegmentsAndTablesButKeepsTheChains)
{
    const bvk::Mesh3D cube = topology(makeCube(10.f));
    const bvk::Mesh3D sphere = topology(makeUvSphere(10.f, 24, 48));
    struct Case { const bvk::Mesh3D* mesh; int32_t z; int32_t flags; int8_t contourFlag; };
    for (const Case k : {Case{&cube, 50000, 3, 1}, Case{&sphere, 12345, 0, 1}, Case{&sphere, 12345, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "flags " << k.flags << " at " << k.z);
        Slice s;
        const std::vector<IntVertex> v = intVertices(*k.mesh, 10000.f);
        cutFaces(s.chainer.segments, *k.mesh, v, k.z);
        ASSERT_FALSE(s.chainer.segments.empty());
        s.chainer.simplify = 1;
        s.contour.flag = k.contourFlag;
        ASSERT_TRUE(s.chainer.build(s.contour, *k.mesh, k.flags, exactOptions(), k.z));
        // Capacity is checked rather than size, because a cleared vector is empty but still holds
        // its memory.
        EXPECT_EQ(s.chainer.segments.capacity(), 0u);
        EXPECT_EQ(s.chainer.endpoints.capacity(), 0u);
        EXPECT_EQ(s.chainer.freeWords.capacity(), 0u);
        EXPECT_EQ(s.chainer.freeCount, 0u);
        // Flags 0 with a part contour leaves open chains, while the other cases may close theirs,
        // so either list will do.
        EXPECT_FALSE(s.chainer.openChains.empty() && s.chainer.closedChains.empty());
    }
}

TEST(SegmentChainer, NoSegmentsGivesAnEmptyContourAndFalse)
{
    const bvk::Mesh3D cube = topology(makeCube(10.f));
    Slice s;
    // 200000 is 20 mm, above the 10 mm cube, so no face is cut and build() gets an empty segment
    // list.
    slice(s, cube, 200000, 3, 1, exactOptions());
    EXPECT_FALSE(s.built);
    EXPECT_FALSE(s.contour.hasContent());
}

TEST(SegmentChainer, TenthsRoundHalfAwayFromZero)
{
    bvk::RingList2D chains;
    // Far apart, so that the simplification keeps every point.
    chains.push_back({{15, -15}, {1000015, 25}, {5, 2000005}, {-4, 4000004}});
    bvk::Paths64 out;
    SegmentChainer::chainsToPaths(out, chains, true, false);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 4u);
    // 15 is 1.5 um and becomes 2, while -15 becomes -2, where rounding halves upwards would give
    // -1. In the last point -4 is -0.4 and becomes 0.
    EXPECT_EQ(out[0][0], bvk::Point64(2, -2));
    EXPECT_EQ(out[0][1], bvk::Point64(100002, 3));
    EXPECT_EQ(out[0][2], bvk::Point64(1, 200001));
    EXPECT_EQ(out[0][3], bvk::Point64(0, 400000));
}

// Removes the faces in order from a mesh, or appends copies of them.
bvk::Mesh3D editedSphere(const std::vector<uint32_t>& faces, bool duplicate)
{
    // Must have the same parameters as the clean sphere of the test, because the face numbers were
    // taken from that mesh.
    bvk::Mesh3D m = makeUvSphere(10.f, 48, 96);
    std::vector<bvk::Mesh3D::Face> kept;
    for (size_t f = 0; f < m.faces.size(); ++f)
        if (duplicate || std::find(faces.begin(), faces.end(), f) == faces.end())
            kept.push_back(m.faces[f]);
    if (duplicate)
        for (uint32_t f : faces)
            kept.push_back(m.faces[f]);
    m.faces = kept;
    m.rebuildTopology(nullptr);
    return m;
}

// Faces that the height crosses.
std::vector<uint32_t> crossedFaces(const bvk::Mesh3D& mesh, int32_t z)
{
    std::vector<bvk::CutSegment> segs;
    cutFaces(segs, mesh, intVertices(mesh, 10000.f), z);
    std::vector<uint32_t> out;
    for (const auto& s : segs)
        out.push_back(uint32_t(s.face));
    return out;
}

TEST(SegmentChainer, HoleOrDuplicatedFaceStillGivesAClosedContour)
{
    const int32_t z = 4321;
    const bvk::Mesh3D clean = topology(makeUvSphere(10.f, 48, 96));
    Slice reference;
    slice(reference, clean, z, 2, 1, exactOptions());
    ASSERT_EQ(reference.contour.polygons.size(), 1u);
    const double area = outerArea(reference.contour);

    // The cut at 0.43 mm runs between the equator ring and the next ring at about 0.65 mm, through
    // 96 quads of two triangles. That makes 192 crossed faces, so index 60 is in range.
    const std::vector<uint32_t> crossed = crossedFaces(clean, z);
    ASSERT_GT(crossed.size(), 20u);
    struct Case { const char* name; std::vector<uint32_t> faces; bool duplicate; };
    const Case cases[] = {
        {"one hole", {crossed[7]}, false},
        {"two holes", {crossed[3], crossed[40]}, false},
        {"duplicated face", {crossed[5]}, true},
        {"duplicated faces", {crossed[5], crossed[6], crossed[60]}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bvk::Mesh3D mesh = editedSphere(k.faces, k.duplicate);
        Slice traced;
        slice(traced, mesh, z, 0, 1, exactOptions());
        // Each removed face breaks the loop: one gap leaves one open chain, two separate gaps
        // leave two. Copies leave no gap, so this count is not asked of them.
        if (!k.duplicate) {
            // Tracing alone leaves one chain per gap, its ends a face apart.
            ASSERT_EQ(traced.chainer.openChains.size(), k.faces.size());
            const auto& chain = traced.chainer.openChains.front();
            EXPECT_GT(gf_distance2i(chain.front(), chain.back()), 25);
        }
        for (int32_t flags : {2, 3}) {
            bvk::SliceCutOptions o = exactOptions();
            Slice s;
            slice(s, mesh, z, flags, 1, o);
            ASSERT_EQ(s.contour.polygons.size(), 1u) << "flags " << flags;
            EXPECT_TRUE(s.contour.lines.empty());
            EXPECT_TRUE(s.contour.polygons.front().holes.empty());
            // A hole is bridged by a chord across one face.
            EXPECT_NEAR(outerArea(s.contour), area, area * 2e-3);
        }
    }
}

TEST(SegmentChainer, FilletLimitComparesTheHeightInMicrometres)
{
    // Cube from z = 0: the layer at 50 um lies below a 100 um fillet, the one at 200 um above.
    const bvk::Mesh3D cube = topology(makeCube(10.f));
    bvk::SliceCutOptions o = exactOptions();
    o.outin = 50;
    o.fillet = 100;
    Slice low, high;
    slice(low, cube, 500, 1, 1, o);
    slice(high, cube, 2000, 1, 1, o);
    ASSERT_EQ(low.contour.polygons.size(), 1u);
    ASSERT_EQ(high.contour.polygons.size(), 1u);
    // Low: outer offset 50 + (50 - 100) = 0, the full square; high: inset by 50 um.
    EXPECT_NEAR(outerArea(low.contour), 100.0, 1e-9);
    // 50 um comes off each side: 10 - 2 * 0.05 = 9.9 mm.
    EXPECT_NEAR(outerArea(high.contour), 9.9 * 9.9, 0.01);
    // Plane-clip units: micrometre vertices and heights, no conversion.
    Slice clip;
    // Here 50 already means 50 um. Divided by ten it would be 5 um, and 50 + (5 - 100) = -45 would
    // no longer leave the full square.
    slice(clip, cube, 50, 1, 1, o, 1000.f);
    ASSERT_EQ(clip.contour.polygons.size(), 1u);
    EXPECT_NEAR(outerArea(clip.contour), 100.0, 1e-9);
}

TEST(SegmentChainer, OffsetKeepsTheCallersContourFlag)
{
    const bvk::Mesh3D cube = topology(makeCube(10.f));
    bvk::SliceCutOptions o = exactOptions();
    o.outin = 50;
    o.inout = 50;
    o.dest_appl = 3; // the offset stage also runs for flag-0 contours
    Slice s;
    slice(s, cube, 50000, 1, 0, o);
    ASSERT_EQ(s.contour.polygons.size(), 1u);
    // The inset square has 9.9 * 9.9 = 98.01 mm^2, so an area under 99 shows that the offset ran
    // although the contour flag is 0.
    EXPECT_LT(outerArea(s.contour), 99.0);
    EXPECT_EQ(s.contour.flag, 0);
}

TEST(FinishLayerContour, LargeOpenPathsBecomeClosedUnderFlagTwo)
{
    // The first open path encloses 100 * 100 = 10000 um^2, or 0.01 mm^2, and becomes the polygon.
    // The triangle of 50 um^2 ends up neither as a polygon nor as a line.
    bvk::Paths64 closed, open = {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{0, 0}, {10, 0}, {10, 10}}};
    Contour c;
    c.flag = 1;
    gf_finishLayerContour(c, 2, exactOptions(), closed, open, 0);
    ASSERT_EQ(c.polygons.size(), 1u);
    EXPECT_TRUE(c.lines.empty());
    EXPECT_NEAR(c.area(4), 0.01, 1e-6);

    // This triangle encloses 5000 um^2, but with contour flag 0 it stays a line even under flags
    // 2.
    bvk::Paths64 closed2, open2 = {{{0, 0}, {100, 0}, {100, 100}}};
    Contour lines;
    lines.flag = 0;
    gf_finishLayerContour(lines, 2, exactOptions(), closed2, open2, 0);
    EXPECT_TRUE(lines.polygons.empty());
    EXPECT_EQ(lines.lines.size(), 1u);
}

TEST(SegmentChainer, LayersOnSeveralThreadsMatchOneThread)
{
    // One chainer per layer task over one shared, read-only mesh.
    const bvk::Mesh3D sphere = topology(makeUvSphere(10.f, 24, 48));
    const std::vector<IntVertex> v = intVertices(sphere, 10000.f);
    const bvk::SliceCutOptions o = exactOptions();
    constexpr int kLayers = 32;
    auto run = [&](int layer, std::vector<double>& areas) {
        // Heights run from -9.5 mm to -95000 + 31 * 6000 = 91000, or 9.1 mm, so each layer cuts
        // the sphere of radius 10.
        const int32_t z = -95000 + layer * 6000;
        SegmentChainer chainer;
        cutFaces(chainer.segments, sphere, v, z);
        chainer.simplify = 1;
        Contour c;
        chainer.build(c, sphere, 3, o, z);
        // The area is read after reset(), so the contour may not depend on the chainer's storage.
        chainer.reset();
        areas[size_t(layer)] = outerArea(c);
    };
    std::vector<double> serial(kLayers), parallel(kLayers);
    for (int k = 0; k < kLayers; ++k)
        run(k, serial);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run. Thread 1 takes
    // layers 1, 5, 9 and so on, and each layer writes its own element, so no lock is needed.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = t; k < kLayers; k += 4)
                run(k, parallel);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(parallel, serial);
}

} // namespace
