/*
 * Checks float polylines in millimetres and the stack of layers that holds them, from geometry
 * through readers to the binary blob. stackAt() makes layers with heights only and make() builds
 * raw polylines for them. The blob tests write a stack with sliceBlob(), change the bytes where
 * needed and read them back with load(), which gives 2 for layers and 0 for a rejected blob. One
 * test changes the process-wide thread count and has to put it back.
 */
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "geometry/Mesh3D.h"
#include "geometry/SliceLayers2D.h"

#include <QByteArray>

#include <gtest/gtest.h>

using bvk::Mesh3D;
using bvk::SliceLayers2D;
using Line = bvk::Polyline<2, float>;
using P2 = bvk::Point<2, float>;
using Pts = std::vector<P2>;

namespace {

// Does not normalise or refresh anything: point order, closing point, box and area stay as given,
// so a test can see what the method it calls changes.
Line make(uint8_t kind, Pts points, int16_t tag = 0)
{
    Line l;
    l.kind = kind;
    l.tag = tag;
    l.points = std::move(points);
    return l;
}

// The same four corners in opposite order, without a closing point; the signed areas are +100 and
// -100.
const Pts kCcwSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const Pts kCwSquare{{0, 10}, {10, 10}, {10, 0}, {0, 0}};

SliceLayers2D stackAt(const std::vector<float>& heights, float thickness)
{
    SliceLayers2D s;
    s.thickness = thickness;
    int id = 1;
    for (float z : heights)
        s.layers[id++].z = z;
    return s;
}

std::string sliceBlob(const SliceLayers2D& s)
{
    std::string bytes;
    s.toBlob(bytes);
    return bytes;
}

uint8_t load(SliceLayers2D& s, const std::string& bytes)
{
    Mesh3D m;
    return s.loadBlob(m, bytes);
}

} // namespace

TEST(FloatPolyline, CopyResetAndClose)
{
    Line l = make(6, kCcwSquare, 4);
    l.spare = 9;
    l.area = 100.0f;
    // The copy takes tag and points but not spare, which goes from 9 back to 0. reset() empties
    // points and box, yet leaves area and kind as they were.
    const Line copy(l);
    EXPECT_EQ(copy.spare, 0);
    EXPECT_EQ(copy.tag, 4);
    EXPECT_EQ(copy.points.size(), 4u);
    l.reset();
    EXPECT_TRUE(l.points.empty());
    EXPECT_TRUE(l.box.isEmpty());
    EXPECT_EQ(l.area, 100.0f);
    EXPECT_EQ(l.kind, 6);

    struct Case { const char* name; Pts in; size_t count; P2 last; };
    // close() moves a last point within the tolerance onto the first, so the count stays at 4. At
    // 0.006 it appends the first point instead, which makes 5. Two points are no ring and stay
    // unchanged.
    const Case cases[] = {
        {"within 0.005 snaps", {{0, 0}, {1, 0}, {1, 1}, {0.004f, 0}}, 4, {0, 0}},
        {"0.006 appends", {{0, 0}, {1, 0}, {1, 1}, {0.006f, 0}}, 5, {0, 0}},
        {"two points unchanged", {{0, 0}, {1, 0}}, 2, {1, 0}},
    };
    for (const Case& c : cases) {
        Line p = make(6, c.in);
        p.close();
        ASSERT_EQ(p.points.size(), c.count) << c.name;
        EXPECT_EQ(p.points.back().x, c.last.x) << c.name;
        EXPECT_EQ(p.points.back().y, c.last.y) << c.name;
    }
}

TEST(FloatPolyline, SignedAreaAndLength)
{
    struct Case { const char* name; Pts in; double area; bool closed; size_t count; };
    // signedArea() also edits the points: a last point 0.001 from the first is removed and
    // reported through closed. The three-point ring keeps its closing point, as dropping it would
    // leave just two, and closed stays false.
    const Case cases[] = {
        {"ccw square", kCcwSquare, 100.0, false, 4},
        {"cw square", kCwSquare, -100.0, false, 4},
        {"closing point dropped", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0.001f, 0}}, 100.0, true, 4},
        {"closed triangle keeps its points", {{0, 0}, {10, 0}, {0, 0}}, 0.0, false, 3},
        {"two points", {{0, 0}, {10, 0}}, 0.0, false, 2},
    };
    for (const Case& c : cases) {
        Line l = make(6, c.in);
        bool closed = false;
        EXPECT_NEAR(l.signedArea(&closed), c.area, 1e-3) << c.name;
        EXPECT_EQ(closed, c.closed) << c.name;
        EXPECT_EQ(l.points.size(), c.count) << c.name;
    }
    EXPECT_DOUBLE_EQ(gf_polylineLength2f(kCcwSquare.data(), 4, true), 40.0);
    EXPECT_DOUBLE_EQ(gf_polylineLength2f(kCcwSquare.data(), 4, false), 30.0);
    EXPECT_EQ(gf_polylineLength2f(kCcwSquare.data(), 1, true), 0.0);

    std::vector<bvk::Point<2, int>> um;
    gf_pointsMmToUm(um, {{1.5f, -0.0019f}, {1e30f, -1e30f}});
    ASSERT_EQ(um.size(), 2u);
    // Conversion cuts towards zero: -0.0019 mm is -1.9 um and gives -1, not -2. Values beyond the
    // int range, such as 1e30, stop at the limits instead of overflowing.
    EXPECT_EQ(um[0], (bvk::Point<2, int>(1500, -1)));
    EXPECT_EQ(um[1], (bvk::Point<2, int>(INT32_MAX, INT32_MIN)));
}

TEST(SliceLayers2D, HeightsAndKind)
{
    SliceLayers2D s = stackAt({0.05f, 0.10f, 0.15f}, 0.05f);
    // Id 0 asks for the top layer, here 0.15, while id 2 names a layer and the unknown id 9 gives
    // 0. In a stack without layers, id 0 falls back to the thickness.
    EXPECT_FLOAT_EQ(s.layerZ(0), 0.15f);
    EXPECT_FLOAT_EQ(s.layerZ(2), 0.10f);
    EXPECT_EQ(s.layerZ(9), 0.0f);
    EXPECT_FLOAT_EQ(s.firstZ(), 0.05f);
    EXPECT_EQ(s.dataKind(Mesh3D()), 2);

    SliceLayers2D empty;
    empty.thickness = 0.03f;
    EXPECT_EQ(empty.layerZ(0), 0.03f);
    EXPECT_EQ(empty.firstZ(), 0.0f);
    EXPECT_EQ(empty.dataKind(Mesh3D()), 0);
    Mesh3D m;
    m.fromIndexedLists({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_EQ(empty.dataKind(m), 3);
}

TEST(SliceLayers2D, DetectThickness)
{
    struct Case { const char* name; std::vector<float> z; bool ok; float thickness; };
    // Gaps of 0.03, 0.03 and 0.04 make 0.03 the most frequent. A single layer has no gap, so the
    // call fails and also overwrites the starting thickness of 9 with 0.
    const Case cases[] = {
        {"most frequent gap", {0.03f, 0.06f, 0.09f, 0.13f}, true, 0.03f},
        {"tie: smaller gap", {0.03f, 0.06f, 0.10f}, true, 0.03f},
        {"one layer", {0.5f}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SliceLayers2D s = stackAt(c.z, 9.0f);
        EXPECT_EQ(s.detectThickness(), c.ok) << c.name;
        EXPECT_FLOAT_EQ(s.thickness, c.thickness) << c.name;
    }
}

TEST(SliceLayers2D, PreviewStepOnLoad)
{
    // The step is worked out on loading. These counts fit an integer division by 200: 399 gives 1,
    // 400 gives 2 and 1000 gives 5.
    for (auto c : {std::make_pair(399, 1), std::make_pair(400, 2), std::make_pair(1000, 5)}) {
        SliceLayers2D s = stackAt(std::vector<float>(size_t(c.first), 0.1f), 0.1f);
        SliceLayers2D back;
        ASSERT_EQ(load(back, sliceBlob(s)), 2);
        EXPECT_EQ(back.step, c.second) << c.first;
    }
}

TEST(SliceLayers2D, OrientAndClassify)
{
    SliceLayers2D s = stackAt({0.1f}, 0.1f);
    auto& lines = s.layers[1].polylines;
    lines = {make(6, kCwSquare), make(10, kCcwSquare), make(5, kCcwSquare), make(0, kCcwSquare)};
    lines[2].area = 3.0f;
    // Kind 6 is turned counter-clockwise and gets a positive area, kind 10 clockwise and a
    // negative one. Kind 5 has its stale area of 3 cleared to 0.
    s.orientByKind();
    EXPECT_FLOAT_EQ(lines[0].area, 100.0f);
    EXPECT_EQ(lines[0].points.front().y, 0.0f); // reversed to counter-clockwise
    EXPECT_FLOAT_EQ(lines[1].area, -100.0f);
    EXPECT_EQ(lines[2].area, 0.0f);
    EXPECT_EQ(lines[1].box.x1, 10.0f);

    Pts closedCw = kCwSquare;
    closedCw.push_back(closedCw.front());
    Pts closedCcw = kCcwSquare;
    closedCcw.push_back(closedCcw.front());
    // A polyline that repeats its first point counts as closed: counter-clockwise becomes kind 6,
    // clockwise kind 10. The repeated point is then dropped, so five points become four. Kind 6
    // without it falls back to kind 5.
    lines = {make(1, closedCcw), make(1, closedCw), make(6, kCcwSquare), make(0, kCcwSquare)};
    s.classifyByOrientation();
    EXPECT_EQ(lines[0].kind, 6);
    EXPECT_FLOAT_EQ(lines[0].area, 100.0f);
    EXPECT_EQ(lines[0].points.size(), 4u);
    EXPECT_EQ(lines[1].kind, 10);
    EXPECT_FLOAT_EQ(lines[1].area, -100.0f);
    EXPECT_EQ(lines[2].kind, 5); // no closing point
    EXPECT_EQ(lines[2].area, 0.0f);
    EXPECT_EQ(lines[3].kind, 0);

    lines = {make(6, kCcwSquare), make(5, kCcwSquare)};
    s.closeAll();
    EXPECT_EQ(lines[0].points.size(), 5u);
    EXPECT_EQ(lines[1].points.size(), 4u);
}

TEST(SliceLayers2D, ReadersAddLayersInFileOrder)
{
    SliceLayers2D s;
    int counter = 0;
    // addLayer() raises the counter before using it as the id, so a counter of 0 gives layer 1 and
    // then layer 2.
    s.addLayer(counter, 0.5f).polylines.push_back(make(5, kCcwSquare));
    SliceLayers2D::Layer& second = s.addLayer(counter, 0.25f);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(second.z, 0.25f);
    // A known id keeps its polylines and takes the new height.
    counter = 0;
    EXPECT_EQ(s.addLayer(counter, 0.75f).polylines.size(), 1u);
    EXPECT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.layers.at(1).z, 0.75f);
}

TEST(SliceLayers2D, AddPolylineScalesAndKeepsUsableOnes)
{
    struct Case {
        float factor;
        float x; // of the point read at 2
    };
    // Factors 0 and -0.0009 leave the coordinates at 2, as if they were 1, while 0.001 is applied.
    // With -1 the points are mirrored, so the box has to swap its ends: x runs from -2 to 0 and x1
    // is 0.
    const Case factors[] = {{1.0f, 2.0f}, {1.0000005f, 2.0f}, {0.0f, 2.0f}, {-0.0009f, 2.0f},
                            {0.001f, 0.002f}, {2.5f, 5.0f}, {-1.0f, -2.0f}};
    for (const Case& c : factors) {
        SliceLayers2D::Layer layer;
        Line p = make(5, {{2, 0}, {0, 2}}, 7);
        p.box.extend({2, 0});
        p.box.extend({0, 2});
        layer.addPolyline(p, c.factor);
        ASSERT_EQ(layer.polylines.size(), 1u) << c.factor;
        EXPECT_FLOAT_EQ(layer.polylines[0].points[0].x, c.x) << c.factor;
        EXPECT_FLOAT_EQ(layer.polylines[0].box.x1, std::max(c.x, 0.0f)) << c.factor;
        EXPECT_EQ(layer.polylines[0].tag, 7);
        // The source is left empty for the next record.
        EXPECT_TRUE(p.points.empty());
        EXPECT_TRUE(p.box.isEmpty());
        EXPECT_EQ(p.tag, 0);
        EXPECT_EQ(p.kind, 1);
        EXPECT_EQ(p.area, 0.0f);
    }
    struct Count {
        uint8_t kind;
        size_t points;
        bool kept;
    };
    const Count counts[] = {{6, 2, false}, {6, 3, true}, {10, 2, false}, {10, 3, true}, {5, 1, false},
                            {5, 2, true},  {1, 2, true}, {0, 1, false},  {0, 2, true}};
    for (const Count& c : counts) {
        SliceLayers2D::Layer layer;
        // The points coincide, so the count alone decides: kinds 6 and 10 need three, the other
        // kinds tried here two.
        Line p = make(c.kind, Pts(c.points, P2(1, 1)));
        layer.addPolyline(p, 1.0f);
        EXPECT_EQ(layer.polylines.size(), c.kept ? 1u : 0u) << int(c.kind) << " " << c.points;
    }
}

TEST(SliceLayers2D, AddHatchesMakesOneHatchPolyline)
{
    SliceLayers2D::Layer layer;
    std::vector<bvk::Primitive<2, 2, float>> segments;
    layer.addHatches(segments, 3, 1.0f);
    EXPECT_TRUE(layer.polylines.empty());
    segments = {{0, 0, 1, 0}, {0, 1, 1, 1}};
    layer.addHatches(segments, 0x12345, 2.0f);
    ASSERT_EQ(layer.polylines.size(), 1u);
    const Line& h = layer.polylines[0];
    EXPECT_EQ(h.kind, 0);
    EXPECT_EQ(h.tag, 0x2345);
    EXPECT_EQ(h.area, 0.0f);
    EXPECT_TRUE(h.box.isEmpty());
    const Pts want{{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    ASSERT_EQ(h.points.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(h.points[i].x, want[i].x);
        EXPECT_EQ(h.points[i].y, want[i].y);
    }
    // Tags keep their low 16 bits.
    layer.addHatches(segments, 0xFFFF, 1.0f);
    EXPECT_EQ(layer.polylines[1].tag, -1);
}

TEST(SliceLayers2D, BoxOfManyLayersOnAnyThreadCount)
{
    // More layers than one piece of the parallel box pass: the extremes lie in different pieces.
    std::vector<float> heights(50);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = 0.05f * float(i + 1);
    // The thread count is shared by the whole process. The loop uses EXPECT checks, which do not
    // return on failure, so the restoring line after it is still reached.
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        bvk::SynchMP::instance()->threadCount = threads;
        SliceLayers2D s = stackAt(heights, 0.05f);
        for (auto& entry : s.layers)
            entry.second.polylines.push_back(make(6, {{0, 0}, {1, 0}, {1, 1}}));
        // Just layer 8 reaches x = -3 and just layer 46 reaches y = 9, so a piece lost in the
        // merge would change the box. z runs from 0.05 to 50 * 0.05 = 2.5.
        s.layers[8].polylines.push_back(make(6, {{-3, 0.5f}, {0, 0}, {0, 1}}));
        s.layers[46].polylines.push_back(make(0, {{0.5f, 9}, {0.5f, 0}}));
        s.layers[31].polylines.push_back(Line()); // no points: no box
        bvk::Primitive<3, 2, float> box;
        s.box3d(box);
        EXPECT_EQ(box.x0, -3.0f);
        EXPECT_EQ(box.x1, 1.0f);
        EXPECT_EQ(box.y0, 0.0f);
        EXPECT_EQ(box.y1, 9.0f);
        EXPECT_FLOAT_EQ(box.z0, 0.05f);
        EXPECT_FLOAT_EQ(box.z1, 2.5f);
        EXPECT_EQ(s.layers[46].polylines.back().box.y1, 9.0f);
    }
    bvk::SynchMP::instance()->threadCount = saved;
}

TEST(SliceLayers2D, VolumeSurfaceBoxAndHull)
{
    SliceLayers2D s = stackAt({0.1f, 0.2f}, 0.1f);
    for (auto& entry : s.layers) {
        entry.second.polylines.push_back(make(6, kCcwSquare));
        entry.second.polylines.back().area = 100.0f;
    }
    EXPECT_NEAR(s.volume(false), 20.0, 1e-4);
    // 208 adds up as 2 * 100 for the areas plus two outlines of 40 times the thickness of 0.1,
    // which is 8.
    EXPECT_NEAR(gf_layersAreaAndLength(s), 208.0, 1e-4);
    EXPECT_NEAR(s.volume(true), 41.6, 1e-4);
    EXPECT_EQ(SliceLayers2D().volume(false), 0.0);

    s.layers[2].polylines.push_back(Line()); // no points: no box
    bvk::Primitive<3, 2, float> box;
    s.box3d(box);
    EXPECT_EQ(box.x0, 0.0f);
    EXPECT_EQ(box.y1, 10.0f);
    EXPECT_FLOAT_EQ(box.z0, 0.1f);
    EXPECT_FLOAT_EQ(box.z1, 0.2f);

    s.layers[3].z = 0.3f;
    s.layers[3].polylines = {make(6, kCcwSquare), make(0, {{1, 1}, {2, 2}})};
    std::vector<bvk::Point<3, float>> hull;
    gf_extrudeLayers(s, hull, 2);
    ASSERT_EQ(hull.size(), 12u); // layers 1, 2 and 3; the hatch is left out
    // The first ring is lowered by half the thickness, 0.1 - 0.05, and the last raised by it, 0.3
    // + 0.05, while the middle one stays at its own height.
    EXPECT_FLOAT_EQ(hull.front().z, 0.05f);
    EXPECT_FLOAT_EQ(hull[4].z, 0.2f);
    EXPECT_FLOAT_EQ(hull.back().z, 0.35f);
    gf_extrudeLayers(s, hull, 0);
    // The vector is refilled, not appended to: 12 points give way to two rings of four.
    EXPECT_EQ(hull.size(), 8u);
}

TEST(SliceLayers2D, ScanPathToLayer)
{
    // Lays the points out in two columns 1000 um apart: point 0 is (0, 0), point 1 (1000, 0),
    // point 2 (0, 1000). The third value is 0 for a start and 1 for a continuation.
    auto path = [](std::vector<uint8_t> codes, uint8_t flag) {
        PartScanPath p;
        p.tag = 12;
        p.flag = flag;
        int i = 0;
        for (uint8_t c : codes) {
            p.points.push_back({1000 * (i % 2), 1000 * (i / 2), c});
            ++i;
        }
        return p;
    };
    {
        SliceLayers2D::Layer layer;
        // The codes split into pieces of two and three points. With flag 0 the two-point piece
        // turns into a hatch and goes after the polylines, so the second piece comes first.
        gf_layersToContours(layer, path({0, 1, 0, 1, 1}, 0));
        ASSERT_EQ(layer.polylines.size(), 2u);
        EXPECT_EQ(layer.polylines[0].points.size(), 3u);
        EXPECT_EQ(layer.polylines[0].kind, 5);
        EXPECT_EQ(layer.polylines[0].tag, 12);
        const Line& hatch = layer.polylines[1];
        EXPECT_EQ(hatch.kind, 0);
        EXPECT_EQ(hatch.tag, 12);
        EXPECT_TRUE(hatch.box.isEmpty());
        ASSERT_EQ(hatch.points.size(), 2u);
        EXPECT_EQ(hatch.points[1].x, 1.0f);
    }
    {
        SliceLayers2D::Layer layer;
        // The second 0 does not split here, where the piece before it would have a single point,
        // so the three points stay together.
        gf_layersToContours(layer, path({0, 0, 1}, 0));
        ASSERT_EQ(layer.polylines.size(), 1u);
        EXPECT_EQ(layer.polylines[0].points.size(), 3u);
    }
    {
        // With the flag set a two-point piece stays a polyline.
        SliceLayers2D::Layer layer;
        gf_layersToContours(layer, path({0, 1, 0, 1}, 1));
        ASSERT_EQ(layer.polylines.size(), 2u);
        EXPECT_EQ(layer.polylines[1].kind, 5);
    }
    {
        // A closed counter-clockwise ring: (0,0) (1,0) (1,1)... back to the start.
        PartScanPath p;
        p.tag = 3;
        // The last point repeats the first, so the path becomes a ring of kind 6 instead of an
        // open polyline; 1000 um by 1000 um gives 1 mm^2.
        p.points = {{0, 0, 0}, {1000, 0, 1}, {1000, 1000, 1}, {0, 1000, 1}, {0, 0, 1}};
        SliceLayers2D::Layer layer;
        gf_layersToContours(layer, p);
        ASSERT_EQ(layer.polylines.size(), 1u);
        EXPECT_EQ(layer.polylines[0].kind, 6);
        EXPECT_FLOAT_EQ(layer.polylines[0].area, 1.0f);
        EXPECT_EQ(layer.polylines[0].box.x1, 1.0f);
    }
}

TEST(SliceBlob, ByteExactAndRoundTrip)
{
    SliceLayers2D s;
    s.thickness = 0.05f;
    s.layers[1].z = 0.05f;
    Line l = make(6, {{0, 0}, {1, 0}, {0, 1}}, 7);
    l.area = 0.5f;
    l.refreshBox();
    s.layers[1].polylines.push_back(l);
    const QByteArray expected = QByteArray::fromHex(
        "02cdcc4c3d0100000001000000cdcc4c3d010000000700060000003f00000000000000000000803f0000803f03000000"
        "00000000000000000000803f00000000000000000000803f");
    // 5 bytes of head, 4 for the layer count, 12 for the layer, 27 for the polyline and 3 points
    // of 8 bytes: 72.
    EXPECT_EQ(s.blobSize(), 72u);
    EXPECT_EQ(sliceBlob(s), expected.toStdString());

    // Several layers, kinds and tags survive a round trip; a repeated id keeps the later layer.
    s.layers[-3].z = -0.1f;
    s.layers[-3].polylines = {make(10, kCwSquare, -2), make(0, {{5, 5}, {6, 6}}, 300)};
    s.layers[-3].polylines[0].area = -100.0f;
    s.layers[8].z = 0.4f;
    const std::string blob = sliceBlob(s);
    EXPECT_EQ(blob.size(), 5 + 4 + 3 * 12 + 3 * 27 + 8 * (3 + 4 + 2));
    SliceLayers2D back;
    back.flag = 5;
    ASSERT_EQ(load(back, blob), 2);
    EXPECT_FLOAT_EQ(back.thickness, 0.05f);
    ASSERT_EQ(back.layers.size(), 3u);
    const Line& hole = back.layers.at(-3).polylines[0];
    EXPECT_EQ(hole.kind, 10);
    EXPECT_EQ(hole.tag, -2);
    EXPECT_EQ(hole.area, -100.0f);
    EXPECT_EQ(hole.points.size(), 4u);
    EXPECT_EQ(back.layers.at(-3).polylines[1].tag, 300);
    EXPECT_TRUE(back.layers.at(8).polylines.empty());
    EXPECT_EQ(sliceBlob(back), blob);

    // Layer 1 written twice: the second copy (z 0.75, no polylines) wins.
    std::string twice = blob;
    // The layer count follows the 5 head bytes and goes from 3 to 4. The explicit length is needed
    // because the literal would otherwise end at its first zero byte.
    twice.replace(5, 4, std::string("\x04\0\0\0", 4));
    std::string extra(12, '\0');
    ByteWriter w(&extra[0], extra.size());
    w.write(int32_t(1));
    w.write(0.75f);
    w.write(uint32_t(0));
    twice += extra;
    ASSERT_EQ(load(back, twice), 2);
    EXPECT_EQ(back.layers.size(), 3u);
    EXPECT_EQ(back.layers.at(1).z, 0.75f);
    EXPECT_TRUE(back.layers.at(1).polylines.empty());
}

TEST(SliceBlob, BadBlobsLoadNothing)
{
    SliceLayers2D s = stackAt({0.1f, 0.2f}, 0.1f);
    s.layers[1].polylines = {make(6, kCcwSquare), make(10, kCwSquare)};
    const std::string good = sliceBlob(s);
    std::vector<std::pair<std::string, std::string>> cases;
    for (size_t n = 0; n < good.size(); ++n)
        cases.emplace_back("prefix of " + std::to_string(n), good.substr(0, n));
    auto lying = [&good](size_t at, uint32_t value) {
        std::string bytes = good;
        ByteWriter w(&bytes[0], bytes.size(), at);
        w.write(value);
        return bytes;
    };
    // 0x40000000 layers of 12 bytes and 0x20000000 points of 8 bytes are both multiples of 2^32,
    // so a size check done in 32 bits would see 0 and let them pass.
    cases.emplace_back("layer count", lying(5, 0x40000000u));
    cases.emplace_back("polyline count", lying(17, 0xFFFFFFFFu));
    // Offset 44 is the end of the first polyline head less its point count: 9 + 12 + 27 - 4.
    cases.emplace_back("point count", lying(44, 0x20000000u));
    cases.emplace_back("no layers", lying(5, 0).substr(0, 9));
    cases.emplace_back("trailing byte", good + 'x');
    for (const auto& c : cases) {
        // The target starts with a layer, so finding it empty afterwards shows that a failed load
        // also clears the old content.
        SliceLayers2D back = stackAt({1.0f}, 0.5f);
        EXPECT_EQ(load(back, c.second), 0) << c.first;
        EXPECT_TRUE(back.layers.empty()) << c.first;
        EXPECT_EQ(back.step, 1) << c.first;
    }
}

TEST(SliceLayers2D, Swap)
{
    SliceLayers2D a = stackAt({0.1f}, 0.1f);
    a.flag = 3;
    a.step = 4;
    // b starts out empty, so the values checked in it after the swap come from a.
    SliceLayers2D b;
    a.swap(b);
    EXPECT_TRUE(a.layers.empty());
    EXPECT_EQ(b.layers.size(), 1u);
    EXPECT_EQ(b.flag, 3);
    EXPECT_EQ(b.step, 4);
    EXPECT_FLOAT_EQ(b.thickness, 0.1f);
}
