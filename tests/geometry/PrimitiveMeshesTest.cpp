/*
 * Builds primitive shapes as triangle soups and checks them against geometry computed
 * independently here. Closed shapes are welded, tested for open edges and compared by volume with
 * the formulas at the top; other tests look at bounds, triangle counts, facing and the order of
 * triangles. The text-driven entry point is tried with good, short, malformed and random parameter
 * lists. A rule that runs through the tests is that a refused shape returns false and leaves the
 * soup empty, even if it held triangles before.
 */
#include "geometry/PrimitiveMeshes.h"

#include "geometry/Math3D.h"

#include "MeshFixtures.h"
#include "SoupChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

using bvk::TriangleSoup;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Area of the ring polygon of a w x h shape with n sides: the rectangle for 4 sides, else the
// n-gon inscribed in the ellipse.
double ringArea(double w, double h, int n)
{
    // Four sides mean the full w x h rectangle. The general formula would give the diamond inside
    // it, half the area: 30 and not 60 for 10 x 6.
    if (n == 4)
        return w * h;
    // The polygon is n triangles around the centre, each w/2 * h/2 * sin(2 pi / n) / 2, which
    // gathers to the factor n / 8.
    return n / 8.0 * w * h * std::sin(2 * kPi / n);
}

// Solid between two similar rings of n sides: the cross-section area is quadratic in height,
// so Simpson's rule is exact.
double taperedVolume(double bw, double bd, double tw, double td, double h, int n)
{
    // Width and depth shrink linearly, so the middle ring has the mean sizes. A square frustum
    // from 10 to 4 with height 6 gives 6 / 6 * (100 + 4 * 49 + 16) = 312.
    const double mid = ringArea((bw + tw) / 2, (bd + td) / 2, n);
    return h / 6 * (ringArea(bw, bd, n) + 4 * mid + ringArea(tw, td, n));
}

// The polygonal torus: at each height the section is the outer ring minus the inner ring,
// c ((W + s)(D + s) - (W - s)(D - s)) = 2 c s (W + D), linear in s and so in z between rings.
double torusVolume(double w, double d, int ringSides, double dx, double dz, int tubeSides)
{
    // Ring area scales with width times depth, so the area of a 1 x 1 ring serves as the factor c
    // for rings of other sizes.
    const double c = ringArea(1, 1, ringSides);
    const double step = 2 * kPi / tubeSides;
    // Integer division is wanted: an odd count has the same number of slabs per half as the even
    // count below it, and its flat closing strip adds no height. Seven sides give three slabs.
    const int m = tubeSides / 2;
    double v = 0.0;
    for (int i = 1; i <= m; ++i) {
        // s is the amount added to the ring's full width outside and taken off inside, so a 30
        // wide ring with a 6 wide tube spans 36 outside and 24 inside at its widest. The height
        // uses dz / 2 because the tube is centred on z = 0.
        const double s0 = dx * std::sin((i - 1) * step), s1 = dx * std::sin(i * step);
        const double z0 = dz / 2 * std::cos((i - 1) * step), z1 = dz / 2 * std::cos(i * step);
        // The mean of s0 and s1 is exact here, since the section is linear in z within a slab.
        v += (z0 - z1) * 2 * c * (w + d) * (s0 + s1) / 2;
    }
    return v;
}

// Star of n tips on a circle of diameter outer and notches on one of diameter inner.
double starArea(double outer, double inner, int n)
{
    // Centre, tip and notch form 2n equal triangles with an angle of pi / n at the centre, each
    // half of R * r * sin(pi / n). For 20, 8 and 5 tips that is 5 * 10 * 4 * sin(36 deg) = 117.6.
    return n * (outer / 2) * (inner / 2) * std::sin(kPi / n);
}

// One shape to build into an empty soup, with the volume it should enclose.
struct ClosedCase
{
    const char* name;
    std::function<void(TriangleSoup&)> build;
    double volume;
    double tolerance; // relative
};

// Shortens the calls in the table: comma-separated text with both cap flags on.
bool primitive(TriangleSoup& soup, int kind, const char* text)
{
    return bvk::makePrimitiveMesh(soup, kind, text, ',', true, true);
}

// Relative slack for volumes with an exact formula. It only has to absorb the rounding of float
// corners: 0.024 on a volume of 240.
const double kExact = 1e-4;

} // namespace

TEST(PrimitiveMeshes, ClosedShapesWeldClosedOutwardWithTheirVolume)
{
    using P2 = bvk::Point<2, float>;
    // Ellipsoids and spheres are compared with the smooth solid, which their facets only
    // approximate, hence the 1 percent. Some volumes are plain arithmetic: the pyramid is 10 * 6 *
    // 9 / 3 = 180, the square disk (400 - 100) * 2 = 600. The 99 in the text for kind 7 has no
    // effect on the expected volume, and a star with both flags off rises to an apex, hence the
    // division by 3.
    const ClosedCase cases[] = {
        {"cube", [](TriangleSoup& s) { bvk::makeCubeMesh(s, {10, 6, 4}, true, true); }, 240, kExact},
        {"prism 4 sides", [](TriangleSoup& s) { bvk::makeCylinderMesh(s, {10, 6, 4}, 4, true, true); }, 240, kExact},
        {"prism 3 sides", [](TriangleSoup& s) { bvk::makeCylinderMesh(s, {10, 6, 4}, 3, true, true); },
         ringArea(10, 6, 3) * 4, kExact},
        {"cylinder", [](TriangleSoup& s) { bvk::makeCylinderMesh(s, {12, 7, 3}, 17, true, true); },
         ringArea(12, 7, 17) * 3, kExact},
        {"cone", [](TriangleSoup& s) { bvk::makeConeMesh(s, {10, 8, 6}, 24, true); }, ringArea(10, 8, 24) * 2, kExact},
        {"pyramid", [](TriangleSoup& s) { bvk::makeConeMesh(s, {10, 6, 9}, 4, true); }, 180, kExact},
        {"ellipsoid", [](TriangleSoup& s) { bvk::makeEllipsoidMesh(s, {10, 6, 4}, 16); }, 4.0 / 3 * kPi * 5 * 3 * 2,
         0.01},
        {"octahedron", [](TriangleSoup& s) { bvk::makeEllipsoidMesh(s, {2, 2, 2}, 1); }, 4.0 / 3, kExact},
        {"sphere", [](TriangleSoup& s) { bvk::makeSphereMesh(s, 10, 12); }, 4.0 / 3 * kPi * 125, 0.01},
        // Overlapping bars: each is closed on its own, so the soup's volume is their sum.
        {"cross of 2", [](TriangleSoup& s) { bvk::makeCrossMesh(s, {10, 2, 3}, 2); }, 120, kExact},
        {"cross of 3", [](TriangleSoup& s) { bvk::makeCrossMesh(s, {10, 2, 3}, 3); }, 180, kExact},
        {"disk", [](TriangleSoup& s) { bvk::makeDiskMesh(s, {20, 16}, 24, {8, 6, 3}, 12, true, true); },
         (ringArea(20, 16, 24) - ringArea(8, 6, 12)) * 3, kExact},
        {"square disk", [](TriangleSoup& s) { bvk::makeDiskMesh(s, {20, 20}, 4, {10, 10, 2}, 4, true, true); }, 600,
         kExact},
        {"torus even", [](TriangleSoup& s) { bvk::makeTorusMesh(s, {30, 30}, 24, {6, 6}, 12); },
         torusVolume(30, 30, 24, 6, 6, 12), kExact},
        {"torus odd", [](TriangleSoup& s) { bvk::makeTorusMesh(s, {30, 30}, 24, {6, 6}, 9); },
         torusVolume(30, 30, 24, 6, 6, 9), kExact},
        {"torus of 3", [](TriangleSoup& s) { bvk::makeTorusMesh(s, {30, 20}, 5, {4, 8}, 3); },
         torusVolume(30, 20, 5, 4, 8, 3), 0.01},
        {"elliptic torus", [](TriangleSoup& s) { bvk::makeTorusMesh(s, {40, 30}, 20, {6, 4}, 8); },
         torusVolume(40, 30, 20, 6, 4, 8), 0.01},
        {"tube", [](TriangleSoup& s) { bvk::makeTubeMesh(s, 20, 20, 4, 32, 16); }, torusVolume(20, 20, 32, 4, 4, 16),
         kExact},
        {"star prism", [](TriangleSoup& s) { bvk::makeStarMesh(s, P2(20, 20), {8, 8, 3}, 5, true, true); },
         starArea(20, 8, 5) * 3, kExact},
        {"faceted star", [](TriangleSoup& s) { bvk::makeStarMesh(s, P2(20, 20), {8, 8, 6}, 6, false, false); },
         starArea(20, 8, 6) * 6 / 3, kExact},
        {"tapered prism", [](TriangleSoup& s) { bvk::makeTaperedPrism(s, P2(20, 12), {10, 6, 8}, 6, true, true); },
         taperedVolume(20, 12, 10, 6, 8, 6), kExact},
        {"frustum", [](TriangleSoup& s) { bvk::makeFrustumMesh(s, 10, 10, 4, 4, 6, 4, true, true); }, 312, kExact},
        {"kind 0", [](TriangleSoup& s) { primitive(s, 0, "10,6,4,0"); }, 240, kExact},
        {"kind 1", [](TriangleSoup& s) { primitive(s, 1, "10, 8, 5, 16"); }, ringArea(10, 8, 16) * 5, kExact},
        {"kind 2", [](TriangleSoup& s) { primitive(s, 2, "10,8,6,12"); }, ringArea(10, 8, 12) * 2, kExact},
        {"kind 3", [](TriangleSoup& s) { primitive(s, 3, "12,12,12,16"); }, 4.0 / 3 * kPi * 216, 0.01},
        {"kind 4", [](TriangleSoup& s) { primitive(s, 4, "10,2,3,2"); }, 120, kExact},
        {"kind 6", [](TriangleSoup& s) { primitive(s, 6, "20,16,8,6,3,24,12"); },
         (ringArea(20, 16, 24) - ringArea(8, 6, 12)) * 3, kExact},
        {"kind 7", [](TriangleSoup& s) { primitive(s, 7, "30,30,6,6,99,24,12"); }, torusVolume(30, 30, 24, 6, 6, 12),
         kExact},
        {"kind 8", [](TriangleSoup& s) { primitive(s, 8, "20,20,8,8,3,5,0"); }, starArea(20, 8, 5) * 3, kExact},
        {"kind 9", [](TriangleSoup& s) { primitive(s, 9, "20,12,10,6,8,6,0"); }, taperedVolume(20, 12, 10, 6, 8, 6),
         kExact},
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleSoup soup;
        c.build(soup);
        ASSERT_FALSE(soup.empty());
        EXPECT_TRUE(allFinite(soup));
        // A soup stores corners per triangle, so neighbours share an edge only once equal corners
        // are merged. Corners that differ by rounding along a seam would show up as border edges.
        const WeldedSoup w = weldSoup(soup);
        EXPECT_TRUE(w.closed()) << w.borderEdges << " border, " << w.repeatedEdges << " repeated edges";
        // The volume is signed: a closed mesh with its triangles facing inward would come out
        // negative.
        EXPECT_GT(w.volume, 0.0);
        EXPECT_NEAR(w.volume, c.volume, c.volume * c.tolerance);
    }
}

TEST(PrimitiveMeshes, ShapesStandWhereTheyShould)
{
    // A builder with the exact bounds it should fill, which catches a shape that has the right
    // volume but sits in the wrong place.
    struct Case {
        const char* name;
        std::function<void(TriangleSoup&)> build;
        bvk::Primitive<3, 2, float> box;
    };
    // Fills the corners by name, so the table can list the minimum corner first and then the
    // maximum.
    auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        bvk::Primitive<3, 2, float> b;
        b.x0 = x0, b.y0 = y0, b.z0 = z0, b.x1 = x1, b.y1 = y1, b.z1 = z1;
        return b;
    };
    // Prisms, arrow and star stand on z = 0, while ellipsoid and torus are centred on it. The
    // triangle prism has corners at 0, 120 and 240 degrees, so it reaches 5 to the right but only
    // 2.5 to the left. The arrow's head is 2.5 shaft widths across and 7.5 long: 2 * 2.5 / 2 = 2.5
    // to each side, and 10 + 15 = 25 high.
    const Case cases[] = {
        {"cube", [](TriangleSoup& s) { bvk::makeCubeMesh(s, {10, 6, 4}, true, true); }, box(-5, -3, 0, 5, 3, 4)},
        {"triangle prism", [](TriangleSoup& s) { bvk::makeCylinderMesh(s, {10, 6, 4}, 3, true, true); },
         box(-5 * 0.5f, -3 * std::sin(2 * float(kPi) / 3), 0, 5, 3 * std::sin(2 * float(kPi) / 3), 4)},
        {"ellipsoid centred", [](TriangleSoup& s) { bvk::makeEllipsoidMesh(s, {10, 6, 4}, 4); }, box(-5, -3, -2, 5, 3, 2)},
        {"torus centred on z = 0", [](TriangleSoup& s) { bvk::makeTorusMesh(s, {30, 20}, 4, {4, 6}, 4); },
         box(-17, -12, -3, 17, 12, 3)},
        {"arrow", [](TriangleSoup& s) { bvk::makeArrowMesh(s, 2, 10, 4); }, box(-2.5f, -2.5f, 0, 2.5f, 2.5f, 25)},
        {"faceted star", [](TriangleSoup& s) { bvk::makeStarMesh(s, {20, 10}, {8, 4, 6}, 4, false, false); },
         box(-10, -5, 0, 10, 5, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleSoup soup;
        c.build(soup);
        bvk::Primitive<3, 2, float> b;
        b.addSoup(soup);
        EXPECT_NEAR(b.x0, c.box.x0, 1e-4);
        EXPECT_NEAR(b.y0, c.box.y0, 1e-4);
        EXPECT_NEAR(b.z0, c.box.z0, 1e-4);
        EXPECT_NEAR(b.x1, c.box.x1, 1e-4);
        EXPECT_NEAR(b.y1, c.box.y1, 1e-4);
        EXPECT_NEAR(b.z1, c.box.z1, 1e-4);
    }
}

TEST(PrimitiveMeshes, FourSidedPrismAndPyramidAreAxisAligned)
{
    TriangleSoup prism, box;
    ASSERT_TRUE(bvk::makePrismMesh(prism, 10, 6, 4, 4, true, true));
    bvk::makeCubeMesh(box, {10, 6, 4}, true, true);
    ASSERT_EQ(prism.size(), box.size());
    // Comparing bytes demands the same triangles in the same order with identical float bits, so
    // the four-sided prism must follow the cube's own construction.
    EXPECT_EQ(0, std::memcmp(prism.data(), box.data(), prism.size() * sizeof(prism[0])));

    TriangleSoup pyramid;
    bvk::makeConeMesh(pyramid, {10, 6, 9}, 4, false);
    ASSERT_EQ(pyramid.size(), 4u); // no cap at the apex, none at the base either
    bvk::Primitive<3, 2, float> b;
    b.addSoup(pyramid);
    // Half of 10 and half of 6: the base corners are those of the rectangle, not points on the
    // inscribed ellipse.
    EXPECT_EQ(b.x1, 5.0f);
    EXPECT_EQ(b.y1, 3.0f);
}

// A height of 0.0005 is too thin for walls, so the builders must emit nothing but the caps asked
// for, the top one still at 0.0005 and the bottom one at 0.
TEST(PrimitiveMeshes, FlatShapesGetOnlyTheirCaps)
{
    const std::function<void(TriangleSoup&, bool, bool)> builders[] = {
        [](TriangleSoup& s, bool t, bool b) { bvk::makeCubeMesh(s, {10, 6, 0.0005f}, t, b); },
        [](TriangleSoup& s, bool t, bool b) { bvk::makeCylinderMesh(s, {10, 6, 0.0005f}, 12, t, b); },
        [](TriangleSoup& s, bool t, bool b) { bvk::makeStarMesh(s, {10, 10}, {4, 4, 0.0005f}, 5, t, b); },
    };
    for (const auto& build : builders) {
        // Bit 1 asks for the top and bit 2 for the bottom. Zero is left out because a flat shape
        // without caps would have no triangles, and the test insists on some.
        for (const int flags : {1, 2, 3}) {
            const bool top = flags & 1, bottom = flags & 2;
            TriangleSoup soup;
            build(soup, top, bottom);
            ASSERT_FALSE(soup.empty());
            size_t up = 0, down = 0;
            for (const auto& t : soup) {
                const float z = t.v[0].z;
                // Equal heights at all three corners rule out a wall triangle, however low.
                EXPECT_TRUE(t.v[1].z == z && t.v[2].z == z);
                // With walls excluded, the direction of the normal alone tells which cap a
                // triangle belongs to.
                if (normalZ(t) > 0) {
                    EXPECT_EQ(z, 0.0005f);
                    ++up;
                } else {
                    EXPECT_EQ(z, 0.0f);
                    ++down;
                }
            }
            // A cap must be present exactly when its flag is set, so an unrequested one fails as
            // well.
            EXPECT_EQ(up > 0, top);
            EXPECT_EQ(down > 0, bottom);
            if (top && bottom)
                EXPECT_EQ(up, down);
        }
    }
}

TEST(PrimitiveMeshes, EllipsoidTriangleCounts)
{
    // The count depends on n alone: 1 gives the 8 faces of an octahedron, 2 gives 8 * 2 * 3 = 48,
    // and 5 gives 8 * 5 * 9 = 360, which the uneven ellipsoid below must match.
    for (const int n : {1, 2, 5, 9}) {
        TriangleSoup soup;
        ASSERT_TRUE(bvk::makeSphereMesh(soup, 4, n));
        EXPECT_EQ(soup.size(), size_t(8 * n * (2 * n - 1))) << n;
    }
    TriangleSoup soup;
    bvk::makeEllipsoidMesh(soup, {3, 4, 5}, 5);
    EXPECT_EQ(soup.size(), 360u);
}

TEST(PrimitiveMeshes, CrossReplicateMakesFiveShiftedCopies)
{
    TriangleSoup base;
    bvk::makeCubeMesh(base, {1, 1, 1}, true, true);
    // Shifts below the threshold in either direction, and NaN, leave the soup as it was instead of
    // stacking copies on top of each other.
    for (const float d : {0.0f, 0.0009f, -0.0009f, NAN}) {
        TriangleSoup soup = base;
        soup.crossReplicate(d);
        ASSERT_EQ(soup.size(), base.size()) << d;
    }
    TriangleSoup soup = base;
    soup.crossReplicate(-2.0f);
    ASSERT_EQ(soup.size(), 5 * base.size());
    // The unshifted original comes first, then the x pair and the y pair. For a distance of -2 the
    // positive shift leads in both pairs.
    const float shifts[5][2] = {{0, 0}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    // Copies lie one after another and keep the triangle order of the base, so triangle i of a
    // copy is found at copy * base.size() + i.
    for (size_t copy = 0; copy < 5; ++copy)
        for (size_t i = 0; i < base.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const auto& p = soup[copy * base.size() + i].v[k];
                // Exact comparison works because the cube's corners and the shift of 2 are sums
                // that float holds without rounding.
                EXPECT_EQ(p.x, base[i].v[k].x + shifts[copy][0]);
                EXPECT_EQ(p.y, base[i].v[k].y + shifts[copy][1]);
                EXPECT_EQ(p.z, base[i].v[k].z);
            }
}

TEST(PrimitiveMeshes, PrimitiveTextNeedsItsTokens)
{
    struct Case {
        int kind;
        const char* text;
        char sep;
        bool built;
    };
    // A missing token refuses the shape, but an unreadable one such as x still counts as present
    // and reads as 0. Kinds 10, 11, 13, 14 and -1 build nothing, however many numbers they get.
    const Case cases[] = {
        {0, "10,6,4,0", ',', true},
        {0, "10,6,4", ',', false},
        {0, ",,10,,6,,4,,0,,", ',', true}, // empty pieces are dropped
        {0, "10;6;4;0", ';', true},
        {0, "10;6;4;0", ',', false},
        {5, "10,6,4", ',', false},          // N is ignored, but still needed
        {5, "10,6,4,x", ',', true},
        {5, "0,0,0,0", ',', true},          // a degenerate sheet is still two triangles
        {12, "4,4,10,10,3,2,2", ',', false},
        {12, "4,4,10,10,3,2,2,0", ',', true},
        {6, "20,16,8,6,3,24", ',', false},
        {6, "20,16,19.95,6,3,24,12", ',', false}, // inner within 0.1 of outer
        {6, "20,16,8,15.95,3,24,12", ',', false},
        {6, "20,16,8,6,3,24,12", ',', true},
        {9, "  20xyz, 12, 10, 6, 8, 6, 0", ',', true}, // longest number prefix counts
        {10, "10,6,4,0,1,1,1,1", ',', false},
        {11, "10,6,4,0,1,1,1,1", ',', false},
        {13, "10,6,4,0,1,1,1,1", ',', false},
        {14, "10,6,4,0", ',', false},
        {-1, "10,6,4,0", ',', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " '" + c.text + "'");
        TriangleSoup soup;
        bvk::makeCubeMesh(soup, {1, 1, 1}, true, true); // emptied first
        EXPECT_EQ(bvk::makePrimitiveMesh(soup, c.kind, c.text, c.sep, true, true), c.built);
        // The soup has to agree with the return value in both directions: filled on success,
        // emptied on refusal despite the cube put in above.
        EXPECT_EQ(soup.empty(), !c.built);
    }
}

TEST(PrimitiveMeshes, CalibrationGridCounts)
{
    TriangleSoup soup;
    // Cells of 4 x 6 stand 10 and 20 apart in 3 columns and 2 rows, 4 triangles each. The first
    // cell is centred on the origin, so x runs from -2 to 2 * 10 + 2 = 22 and y from -3 to 20 + 3
    // = 23.
    ASSERT_TRUE(bvk::makePrimitiveMesh(soup, 12, "4,6,10,20,3,3,2,0", ',', true, true));
    ASSERT_EQ(soup.size(), 3u * 2u * 4u);
    bvk::Primitive<3, 2, float> box;
    box.addSoup(soup);
    EXPECT_EQ(box.x0, -2.0f);
    EXPECT_EQ(box.x1, 22.0f);
    EXPECT_EQ(box.y0, -3.0f);
    EXPECT_EQ(box.y1, 23.0f);
    EXPECT_EQ(box.z1, 3.0f);

    // A last number that is not zero multiplies the grid by five, the same factor as
    // crossReplicate(): 5 * 24 = 120 triangles. The call also has to discard the grid from before,
    // or the count would be too high.
    ASSERT_TRUE(bvk::makePrimitiveMesh(soup, 12, "4,6,10,20,3,3,2,1.5", ',', true, true));
    EXPECT_EQ(soup.size(), 5u * 3u * 2u * 4u);
}

TEST(PrimitiveMeshes, SheetOrientations)
{
    struct Case {
        bvk::Point<3, float> size;
        bvk::Point<3, float> normal;
    };
    // A footprint side below the threshold turns the sheet upright, and x is considered before y,
    // as the row with both at zero shows.
    const Case cases[] = {
        {{4, 6, 9}, {0, 0, 1}},      // flat, Z ignored
        {{0.0019f, 6, 9}, {1, 0, 0}}, // upright in x = 0
        {{0, 0, 9}, {1, 0, 0}},
        {{4, 0.0019f, 9}, {0, -1, 0}}, // upright in y = 0
    };
    for (const Case& c : cases) {
        TriangleSoup soup;
        ASSERT_TRUE(bvk::makePlaneMesh(soup, c.size));
        ASSERT_EQ(soup.size(), 2u);
        for (const auto& t : soup) {
            // The winding decides which way the sheet faces, so the normal is taken from the
            // corner order.
            bvk::Point<3, float> n = gf_cross3f(t.v[1] - t.v[0], t.v[2] - t.v[0]);
            // Both triangles have no area here, and a zero vector has no direction to normalize.
            if (c.size.x == 0 && c.size.y == 0)
                continue; // degenerate, only the count matters
            n.normalize(1.0f);
            // Two unit vectors have a dot product of 1 only when they point the same way; a sheet
            // facing backwards would give -1.
            EXPECT_NEAR(gf_dot3f(n, c.normal), 1.0f, 1e-5);
        }
    }
}

TEST(PrimitiveMeshes, ArrowHeadSurvivesAThinShaft)
{
    TriangleSoup soup;
    // A shaft of zero width also means a head of zero size, so nothing is left to build.
    EXPECT_FALSE(bvk::makeArrowMesh(soup, 0, 10, 8));
    EXPECT_TRUE(soup.empty());

    // At 0.0005 the shaft is too thin to be built, yet the head, 2.5 times as wide and 7.5 times
    // as long, is still there at its place above z = 10.
    ASSERT_TRUE(bvk::makeArrowMesh(soup, 0.0005f, 10, 8));
    TriangleSoup head;
    bvk::makeConeMesh(head, {0.00125f, 0.00125f, 0.00375f}, 8, true);
    ASSERT_EQ(soup.size(), head.size());
    for (const auto& t : soup)
        for (const auto& p : t.v)
            EXPECT_GE(p.z, 10.0f);

    // The soup still holds the previous arrow, so the exact count also shows that the builder
    // starts afresh.
    ASSERT_TRUE(bvk::makeArrowMesh(soup, 1, 10, 4));
    // Shaft: 4 walls of 2 triangles and a 2-triangle bottom; head: 4 sides and a 2-triangle base.
    EXPECT_EQ(soup.size(), 8u + 2u + 4u + 2u);
}

TEST(PrimitiveMeshes, BoxOfMeshFillsItsBounds)
{
    TriangleSoup soup;
    bvk::Mesh3D empty;
    EXPECT_FALSE(bvk::makeBoxOfMesh(soup, empty));
    EXPECT_TRUE(soup.empty());

    // The cube has an edge of 3 and starts at x = 7, so its bounds differ from a box placed at the
    // origin.
    bvk::Mesh3D cube = makeCube(3.0f, 7.0f);
    // The bounds must be up to date before the mesh is handed over to be boxed.
    cube.updateBox();
    ASSERT_TRUE(bvk::makeBoxOfMesh(soup, cube));
    bvk::Primitive<3, 2, float> b;
    b.addSoup(soup);
    EXPECT_EQ(b.x0, 7.0f);
    EXPECT_EQ(b.x1, 10.0f);
    EXPECT_EQ(b.y0, 0.0f);
    EXPECT_EQ(b.z1, 3.0f);
    const WeldedSoup w = weldSoup(soup);
    EXPECT_TRUE(w.closed());
    EXPECT_NEAR(w.volume, 27.0, 1e-4);
}

TEST(PrimitiveMeshes, TorusOddCountIsClosedByAFlatStripUnderneath)
{
    // Both tori have 8 ring sides, so one slab is 8 outer and 8 inner triangles, 16 in all.
    TriangleSoup odd, even;
    bvk::makeTorusMesh(odd, {30, 30}, 8, {6, 6}, 7);
    bvk::makeTorusMesh(even, {30, 30}, 8, {6, 6}, 6);
    // Two halves of 3 slabs each, plus one strip joining their ends: 7 slabs of 16 triangles.
    EXPECT_EQ(odd.size(), 7u * 16u);
    EXPECT_EQ(even.size(), 6u * 16u);
    // The strip is the last 16 triangles: flat at the halves' lowest ring, facing down.
    const float z = float(3 * std::cos(3 * (6.2831853072 / 7)));
    // Three steps of 360 / 7 degrees end at 154.3 degrees, where the height is 3 * cos(154.3 deg)
    // = -2.70 and not the full -3. The check relies on the strip being appended last.
    for (size_t i = odd.size() - 16; i < odd.size(); ++i) {
        for (const auto& p : odd[i].v)
            EXPECT_EQ(p.z, z);
        EXPECT_LT(normalZ(odd[i]), 0.0f);
    }
}

TEST(PrimitiveMeshes, TorusWithARefusedRingIsRefused)
{
    struct Case {
        float ring;
        int sides;
        bool built;
    };
    // The ring size minus the tube size of 10 is what remains for the inner ring at its narrowest.
    // If that ring is refused the whole torus must be, since leaving it out would open the
    // surface.
    const Case cases[] = {
        {10.0f, 16, false},  // the inner ring at the tube's widest is 10 - 10 = 0 wide
        {10.01f, 16, false}, // 0.01 wide: its corners lie within 0.005 and closing drops one
        {10.01f, 4, true},   // a 0.01 rectangle keeps its corners
        {10.5f, 16, true},
    };
    for (const Case& c : cases) {
        TriangleSoup soup;
        EXPECT_EQ(bvk::makeTubeMesh(soup, c.ring, c.ring, 10, c.sides, 8), c.built) << c.ring << " " << c.sides;
        if (c.built)
            EXPECT_TRUE(weldSoup(soup).closed()) << c.ring << " " << c.sides;
        else
            EXPECT_TRUE(soup.empty());
    }
}

// Counts and sizes from a parameter text reach divisions (2 pi / n, pi / bars, the octant
// step): zero, NaN and infinite values must refuse, not give NaN corners.
TEST(PrimitiveMeshes, BadCountsAndSizesRefuse)
{
    // Most rows spoil one argument of an otherwise valid call. In the text rows 1e40 exceeds the
    // float range and so cannot give a finite size. A sheet with x = 0 stands upright and needs
    // its Z, so NaN there is refused, although a flat sheet ignores Z.
    const std::function<bool(TriangleSoup&)> builders[] = {
        [](TriangleSoup& s) { return bvk::makeSphereMesh(s, 10, 0); },
        [](TriangleSoup& s) { return bvk::makeSphereMesh(s, 0, 8); },
        [](TriangleSoup& s) { return bvk::makeSphereMesh(s, NAN, 8); },
        [](TriangleSoup& s) { return bvk::makeSphereMesh(s, INFINITY, 8); },
        [](TriangleSoup& s) { return bvk::makeTubeMesh(s, 20, 20, 4, 16, 0); },
        [](TriangleSoup& s) { return bvk::makeTubeMesh(s, 20, 20, 4, 16, 2); },
        [](TriangleSoup& s) { return bvk::makeTubeMesh(s, 20, 20, 4, 0, 8); },
        [](TriangleSoup& s) { return bvk::makeTubeMesh(s, 20, 20, 0, 16, 8); },
        [](TriangleSoup& s) { return bvk::makeTubeMesh(s, NAN, 20, 4, 16, 8); },
        [](TriangleSoup& s) { return bvk::makeTubeMesh(s, 20, 20, NAN, 16, 8); },
        [](TriangleSoup& s) { return bvk::makePrismMesh(s, 10, 10, 5, 0, true, true); },
        [](TriangleSoup& s) { return bvk::makePrismMesh(s, 0, 10, 5, 12, true, true); },
        [](TriangleSoup& s) { return bvk::makePrismMesh(s, NAN, 10, 5, 12, true, true); },
        [](TriangleSoup& s) { return bvk::makePrismMesh(s, 10, INFINITY, 5, 12, true, true); },
        [](TriangleSoup& s) { return bvk::makePrismMesh(s, 10, 10, NAN, 12, true, true); },
        [](TriangleSoup& s) { return bvk::makeFrustumMesh(s, 10, 10, 5, 5, NAN, 6, true, true); },
        [](TriangleSoup& s) { return bvk::makeFrustumMesh(s, 10, 10, 0, 5, 4, 6, true, true); },
        // A 0.01 top of 16 sides loses its last corner when closed: no wall would join it.
        [](TriangleSoup& s) { return bvk::makeFrustumMesh(s, 10, 10, 0.01f, 0.01f, 4, 16, true, true); },
        [](TriangleSoup& s) { return bvk::makeArrowMesh(s, 1, NAN, 6); },
        [](TriangleSoup& s) { return bvk::makeArrowMesh(s, 1, 10, 0); },
        [](TriangleSoup& s) { return bvk::makePlaneMesh(s, {NAN, 4, 4}); },
        [](TriangleSoup& s) { return bvk::makePlaneMesh(s, {0, 4, NAN}); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 2, "10,10,nan,12", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 3, "10,10,10,0", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 3, "1e40,10,10,8", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 4, "10,2,3,0", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 4, "10,2,3,-2", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 6, "20,20,8,8,nan,24,12", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 7, "30,30,6,6,0,24,0", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 7, "30,30,6,0,0,24,12", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 8, "20,20,8,8,3,0,0", ',', false, false); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 8, "20,20,8,8,inf,5,0", ',', false, false); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 9, "20,20,8,8,3,0,0", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 12, "4,4,nan,10,3,2,2,0", ',', true, true); },
        [](TriangleSoup& s) { return bvk::makePrimitiveMesh(s, 12, "4,4,10,10,3,-2,2,0", ',', true, true); },
    };
    // The lambdas carry no name, so their position in the list identifies a failure.
    int i = 0;
    for (const auto& build : builders) {
        TriangleSoup soup;
        EXPECT_FALSE(build(soup)) << "case " << i;
        // Returning false is not enough: triangles added before the bad value was noticed must be
        // gone too.
        EXPECT_TRUE(soup.empty()) << "case " << i;
        ++i;
    }
}

// Whatever numbers the panel passes, the result is finite and the return value says whether
// the soup holds triangles.
TEST(PrimitiveMeshes, RandomParameterTextsNeverGiveNonFiniteCorners)
{
    // Zeros, negatives, values under the thin-shape threshold, non-finite and out-of-range
    // numbers, plain text, and small integers that work as side counts.
    const char* pieces[] = {"0", "-1", "0.0005", "nan", "inf", "-inf", "1e40", "x", "", "3", "4", "7", "12", "2.5", "-7"};
    // The fixed seed repeats the same texts on each run with the same standard library. The
    // distributions are free to differ between libraries, so a failing text is worth keeping.
    std::mt19937 rng(20240617);
    std::uniform_int_distribution<int> pick(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> count(0, 9);
    std::uniform_real_distribution<float> size(-30.0f, 30.0f);
    for (int round = 0; round < 600; ++round) {
        // Cycles through kinds 0 to 13, which gives each of them at least 42 texts in 600 rounds.
        const int kind = round % 14;
        std::string text;
        // Up to 9 pieces, so that even kind 12 with its 8 numbers is sometimes satisfied, while
        // short lists are common too.
        const int n = count(rng);
        for (int k = 0; k < n; ++k) {
            // About one piece in three is a special value; more of them would refuse nearly every
            // shape before its geometry is reached.
            if (rng() % 3 == 0)
                text += pieces[pick(rng)];
            else
                text += std::to_string(size(rng));
            // The trailing comma adds no token, because empty pieces are dropped. The empty string
            // in the list likewise shortens the text by one token.
            text += ',';
        }
        TriangleSoup soup;
        const bool built = bvk::makePrimitiveMesh(soup, kind, text, ',', rng() % 2, rng() % 2);
        // The kind and the text are printed because they are the input needed to repeat the
        // failure on its own.
        ASSERT_EQ(built, !soup.empty()) << kind << " " << text;
        ASSERT_TRUE(allFinite(soup)) << kind << " " << text;
    }
}

TEST(PrimitiveMeshes, ReadFloatsAdvanceTheIndex)
{
    // Covers a leading blank, an exponent, a token without a number and one with trailing letters.
    QByteArrayList tokens{" 1.5", "2e1", "-x", "7abc"};
    int index = 0;
    float pair[2];
    gf_readFloatPair(pair, tokens, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(pair[0], 1.5f);
    EXPECT_EQ(pair[1], 20.0f);
    float triple[3];
    gf_readFloatTriple(triple, tokens, index);
    // The index moves by the full three although only two tokens were left, so it ends one past
    // the list of four. Callers must not use it as a position without checking.
    EXPECT_EQ(index, 5);
    EXPECT_EQ(triple[0], 0.0f);
    EXPECT_EQ(triple[1], 7.0f);
    EXPECT_EQ(triple[2], 0.0f); // past the end
}

TEST(PrimitiveMeshes, AnnulusTopIsOnlyTheFlatRing)
{
    TriangleSoup soup;
    gf_appendAnnulusTop(soup, {10, 10}, 16, {4, 4, 2.5f}, 8);
    ASSERT_FALSE(soup.empty());
    double area = 0;
    for (const auto& t : soup) {
        for (const auto& p : t.v)
            EXPECT_EQ(p.z, 2.5f);
        EXPECT_GT(normalZ(t), 0.0f);
        // normalZ() is not of unit length here: it is twice the triangle's area seen from above,
        // hence the half.
        area += normalZ(t) / 2;
    }
    // The two rings have different side counts, so the flat area is the 16-sided polygon minus the
    // 8-sided one. A triangle reaching across the hole would make the sum too large.
    EXPECT_NEAR(area, ringArea(10, 10, 16) - ringArea(4, 4, 8), 1e-3);

    // One dummy point in each ring makes it visible whether a call has rewritten them.
    std::vector<bvk::Point<2, float>> outer{{1, 1}}, inner{{2, 2}};
    // 10 - 9.95 leaves a rim of 0.05 in x, under the 0.1 that is required, even though y has
    // plenty of room.
    EXPECT_FALSE(gf_annulusCap(soup, outer, inner, {10, 10}, 16, {9.95f, 4, 1}, 8, true, true));
    EXPECT_EQ(outer.size(), 1u); // refused: rings untouched
    // With both caps off the rings are still produced for the walls. They repeat their first
    // corner at the end, so 16 sides give 17 points and 8 sides give 9.
    EXPECT_TRUE(gf_annulusCap(soup, outer, inner, {10, 10}, 16, {4, 4, 1}, 8, false, false));
    EXPECT_EQ(outer.size(), 17u);
    ASSERT_EQ(inner.size(), 9u);
    // Points 1 and 7 are the neighbours of the first corner on either side, so they mirror each
    // other across the x axis. A negative y at point 1 means that the inner ring runs clockwise.
    EXPECT_EQ(inner[1].y, -inner[7].y); // reversed: clockwise
    EXPECT_LT(inner[1].y, 0.0f);
}
