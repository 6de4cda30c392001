// Overhang analysis: which faces need support, how they group into batches, and the outline,
// grid and scan-line helpers the families place pivots with.

#include "SupportDoubles.h"

#include "foundation/TaskRunners.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "supports/OverhangBatches.h"
#include "scene/PartSlicing.h"
#include "slicing/PartSlicer.h"
#include "tests/geometry/SliceFixtures.h"
#include "tests/scene/PlacedPart.h"
#include "tests/supports/OverhangFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace supports_test;
using bvk::Point;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float tanDeg(float d)
{
    return std::tan(d * 3.14159265f / 180.0f);
}

// A quad over x0..x1, y0..y1 whose height runs linearly from z0 (at x0) to z1 (at x1).
void addQuad(bvk::TriangleSoup& soup, float x0, float x1, float y0, float y1, float z0, float z1, bool up)
{
    const Point<3, float> p00(x0, y0, z0), p10(x1, y0, z1), p11(x1, y1, z1), p01(x0, y1, z0);
    if (up) {
        soup.push_back({{p00, p10, p11}});
        soup.push_back({{p00, p11, p01}});
    } else {
        soup.push_back({{p00, p11, p10}});
        soup.push_back({{p00, p01, p11}});
    }
}

// A closed box; its bottom is an overhang unless it rests at z 0 (it is still one then).
void addBox(bvk::TriangleSoup& soup, float x0, float y0, float z0, float x1, float y1, float z1)
{
    const Point<3, float> c[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                  {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& q : quads) {
        soup.push_back({{c[q[0]], c[q[1]], c[q[2]]}});
        soup.push_back({{c[q[0]], c[q[2]], c[q[3]]}});
    }
}

void meshOf(bvk::Mesh3D& mesh, const bvk::TriangleSoup& soup)
{
    mesh.fromTriangleSoup(soup);
    mesh.rebuildTopology(nullptr);
}

class OverhangDesignTest : public SupportTest
{
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        SprtSettings::instance().edgeSupports = true;
        SprtSettings::instance().gridSupports = false;
    }
    void TearDown() override
    {
        part.clear();
        SprtSettings::instance().edgeSupports = false;
        SprtSettings::instance().gridSupports = false;
        SupportTest::TearDown();
    }

    void design(const bvk::TriangleSoup& soup)
    {
        bvk::Mesh3D mesh;
        meshOf(mesh, soup);
        part.clear();
        overhang.clear();
        part.designFromMesh(overhang, mesh, kIdentity);
    }

    // A 10 mm plate hanging at z 5: its bottom is one batch.
    void designPlate()
    {
        bvk::TriangleSoup soup;
        addBox(soup, 0, 0, 5, 10, 10, 7);
        design(soup);
    }

    TestPart part;
    std::vector<bvk::Primitive<3, 3, float>> overhang;
};

} // namespace

TEST_F(OverhangDesignTest, NullPartClearsAndFails)
{
    designPlate();
    ASSERT_EQ(part.batches.size(), 1u);
    EXPECT_FALSE(part.designOnMesh(overhang, nullptr));
    EXPECT_TRUE(part.batches.empty());
    EXPECT_TRUE(part.faces.empty());
}

// Face counts, soup size and batch count per mesh and setting.
TEST_F(OverhangDesignTest, OverhangFacesAndBatches)
{
    struct Case {
        const char* name;
        std::function<void(bvk::TriangleSoup&)> build;
        float angle;
        float area;
        bool edge;
        bool grid;
        size_t soup;
        size_t batches;
        size_t up;
    };
    const float t32 = tanDeg(32.0f) * 5.0f;
    const float t28 = tanDeg(28.0f) * 5.0f;
    const float z8 = tanDeg(8.0f) * 5.0f;
    const float z12 = z8 + tanDeg(12.0f) * 5.0f;
    const float tiny = std::sqrt(0.05f);
    const std::vector<Case> cases = {
        // Nothing steep: faces and up faces, no soup, no batch.
        {"flat roof", [](bvk::TriangleSoup& s) { addQuad(s, 0, 10, 0, 10, 3, 3, true); }, 55, 0.1f, true, true, 0, 0, 2},
        // A hanging plate: its bottom is one batch; with both switches off only the soup.
        {"plate", [](bvk::TriangleSoup& s) { addBox(s, 0, 0, 5, 10, 10, 7); }, 55, 0.1f, true, false, 2, 1, 2},
        {"plate grid", [](bvk::TriangleSoup& s) { addBox(s, 0, 0, 5, 10, 10, 7); }, 55, 0.1f, false, true, 2, 1, 2},
        {"plate no switch", [](bvk::TriangleSoup& s) { addBox(s, 0, 0, 5, 10, 10, 7); }, 55, 0.1f, false, false, 2, 0,
         2},
        // A V of two overhang strips: split beyond 60 degrees between normals, joined below.
        {"V 64 degrees",
         [=](bvk::TriangleSoup& s) {
             addQuad(s, -5, 0, 0, 5, 5 + t32, 5, false);
             addQuad(s, 0, 5, 0, 5, 5, 5 + t32, false);
         },
         55, 0.1f, true, false, 4, 2, 0},
        {"V 56 degrees",
         [=](bvk::TriangleSoup& s) {
             addQuad(s, -5, 0, 0, 5, 5 + t28, 5, false);
             addQuad(s, 0, 5, 0, 5, 5, 5 + t28, false);
         },
         55, 0.1f, true, false, 4, 1, 0},
        // 0.05 mm2 is below the smallest area; 9 mm2 is not.
        {"tiny", [=](bvk::TriangleSoup& s) { addQuad(s, 0, tiny, 0, tiny, 5, 5, false); }, 55, 0.1f, true, true, 2, 0,
         0},
        {"small", [](bvk::TriangleSoup& s) { addQuad(s, 0, 3, 0, 3, 5, 5, false); }, 55, 0.1f, true, true, 2, 1, 0},
        // Tilt 8 degrees is an overhang at 80, its neighbour at 12 is not but is within 5
        // degrees of it: the neighbour's triangle on the shared edge joins the soup and the
        // box, not the area (25 mm2 of the steep strip against the smallest area).
        {"flat neighbour joins",
         [=](bvk::TriangleSoup& s) {
             addQuad(s, 0, 5, 0, 5, 10 + 0, 10 + z8, false);
             addQuad(s, 5, 10, 0, 5, 10 + z8, 10 + z12, false);
         },
         80, 20.0f, true, false, 3, 1, 0},
        {"flat neighbour has no area",
         [=](bvk::TriangleSoup& s) {
             addQuad(s, 0, 5, 0, 5, 10 + 0, 10 + z8, false);
             addQuad(s, 5, 10, 0, 5, 10 + z8, 10 + z12, false);
         },
         80, 30.0f, true, false, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param.angle = c.angle;
        param.area = c.area;
        SprtSettings::instance().edgeSupports = c.edge;
        SprtSettings::instance().gridSupports = c.grid;
        bvk::TriangleSoup soup;
        c.build(soup);
        design(soup);
        EXPECT_EQ(part.faces.size(), soup.size());
        EXPECT_EQ(overhang.size(), c.soup);
        EXPECT_EQ(part.batches.size(), c.batches);
        EXPECT_EQ(part.upFaces.size(), c.up);
        for (const bvk::SprtBatch_* b : part.batches) {
            EXPECT_EQ(b->faces, part.faces.data());
            EXPECT_FALSE(b->outlines.empty());
        }
    }
}

// The plate's bottom, the post's foot and the cone are three batches, in face order; at 40 degrees the 45
// degree chamfer joins the plate's bottom.
TEST_F(OverhangDesignTest, PlateOnPostFixture)
{
    struct Case {
        float angle;
        size_t soup;
        std::vector<double> areas;
        std::vector<int> halfWidths; // micrometres, of each batch contour's box
    } cases[] = {{55, 2 + 2 + 4, {324, 16, 64}, {9000, 2000, 4000}},
                 {40, 2 + 8 + 2 + 4, {400, 16, 64}, {10000, 2000, 4000}}};
    bvk::TriangleSoup soup;
    overhangFixture(soup);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        param.angle = c.angle;
        design(soup);
        EXPECT_EQ(overhang.size(), c.soup);
        ASSERT_EQ(part.batches.size(), c.areas.size());
        for (size_t i = 0; i < c.areas.size(); ++i) {
            SCOPED_TRACE(i);
            bvk::Contour<2, int> contour;
            part.batches[i]->outlineContour(contour);
            ASSERT_EQ(contour.polygons.size(), 1u);
            EXPECT_NEAR(contour.polygons.front().outer.area, c.areas[i], 0.01);
            EXPECT_NEAR(contour.box.x1 - contour.box.x0, 2 * c.halfWidths[i], 2);
            EXPECT_NEAR(contour.box.y1 - contour.box.y0, 2 * c.halfWidths[i], 2);
        }
    }
}

// Ground faces are the up faces under each batch's box, whatever the thread count.
TEST_F(OverhangDesignTest, PrepareBatchesOnAnyThreadCount)
{
    bvk::TriangleSoup soup;
    overhangFixture(soup);
    std::vector<std::vector<int>> first;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        design(soup);
        ASSERT_EQ(part.batches.size(), 3u);
        for (bvk::SprtBatch_* b : part.batches)
            b->faces = nullptr;
        const uint8_t saved = bvk::SynchMP::instance()->threadCount;
        bvk::SynchMP::instance()->threadCount = threads;
        part.prepareBatches();
        bvk::SynchMP::instance()->threadCount = saved;
        std::vector<std::vector<int>> ground;
        for (const bvk::SprtBatch_* b : part.batches) {
            EXPECT_EQ(b->faces, part.faces.data());
            for (int id : b->groundFaces) {
                EXPECT_TRUE(part.faces[size_t(id)].isUp());
                EXPECT_LE(part.faces[size_t(id)].box().x0, b->box.x1);
                EXPECT_GE(part.faces[size_t(id)].box().x1, b->box.x0);
            }
            ground.push_back(b->groundFaces);
        }
        // The plate's top and the post's top lie under the plate; only the cone's top under it.
        EXPECT_EQ(ground[0].size(), 4u);
        EXPECT_EQ(ground[2].size(), 2u);
        if (first.empty())
            first = ground;
        else
            EXPECT_EQ(ground, first);
    }
}

// A sphere of many chunks of faces, hanging at z 10: the faces, up faces, overhang triangles and
// batches are the same on any thread count; the up faces are those facing up, in face order, and
// every face steeper than the threshold is in the overhang.
TEST_F(OverhangDesignTest, LargeMeshDesignsTheSameOnAnyThreadCount)
{
    bvk::Mesh3D sphere = makeUvSphere(6.0f, 80, 120);
    sphere.rebuildTopology(nullptr);
    ASSERT_GT(sphere.faces.size(), 4u * 4096u);
    float lift[16];
    std::copy(kIdentity, kIdentity + 16, lift);
    lift[14] = 10.0f;
    const float threshold = param.negSinAngle();
    std::vector<float> firstSoup;
    std::vector<int> firstUp;
    std::vector<std::vector<int>> firstBatches;
    std::vector<float> firstOutlines;
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        part.clear();
        overhang.clear();
        bvk::SynchMP::instance()->threadCount = threads;
        part.designFromMesh(overhang, sphere, lift);
        bvk::SynchMP::instance()->threadCount = saved;
        ASSERT_EQ(part.faces.size(), sphere.faces.size());
        std::vector<int> up;
        size_t steep = 0;
        for (size_t i = 0; i < part.faces.size(); ++i) {
            if (part.faces[i].normal().z > 0.0f)
                up.push_back(int(i));
            if (part.faces[i].normal().z < threshold)
                ++steep;
            EXPECT_NEAR(part.faces[i].a.z - sphere.vertices[sphere.faces[i].corners[0]].position.z, 10.0f, 1e-4f);
        }
        EXPECT_EQ(part.upFaces, up);
        ASSERT_GT(steep, 100u);
        EXPECT_GE(overhang.size(), steep);
        std::vector<float> soup;
        for (const auto& t : overhang)
            for (const auto& p : t.v) {
                EXPECT_LE(p.z, 10.0f);
                soup.insert(soup.end(), {p.x, p.y, p.z});
            }
        std::vector<std::vector<int>> batches;
        std::vector<float> outlines;
        for (const bvk::SprtBatch_* b : part.batches) {
            batches.push_back(b->faceIds);
            for (const auto& outline : b->outlines) {
                outlines.push_back(float(outline.size()));
                for (const auto& p : outline)
                    outlines.insert(outlines.end(), {p.position.x, p.position.y, p.position.z, p.normal.z});
            }
        }
        EXPECT_FALSE(batches.empty());
        EXPECT_FALSE(outlines.empty());
        if (firstUp.empty()) {
            firstSoup = soup;
            firstUp = up;
            firstBatches = batches;
            firstOutlines = outlines;
        } else {
            EXPECT_EQ(soup, firstSoup);
            EXPECT_EQ(part.upFaces, firstUp);
            EXPECT_EQ(batches, firstBatches);
            EXPECT_EQ(outlines, firstOutlines);
        }
    }
}

// A plate of 7,200 small faces hanging at z 5 over a block: with no pivot, its whole bottom is
// left uncovered over the part (400 mm², every face's samples adding up to its area), and the
// sum is the same bits on 1 and 8 threads. The block's own bottom rests on the platform.
TEST_F(OverhangDesignTest, UncoveredAreaOfManyFacesIsTheSameOnAnyThreadCount)
{
    bvk::TriangleSoup soup;
    constexpr int kCells = 60;
    const float step = 20.0f / kCells;
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
            addQuad(soup, float(i) * step, float(i + 1) * step, float(j) * step, float(j + 1) * step, 5, 5, false);
    addBox(soup, -1, -1, 0, 21, 21, 2);
    std::vector<float> areas;
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        bvk::SynchMP::instance()->threadCount = threads;
        design(soup);
        areas.push_back(part.uncoveredOverPart());
        bvk::SynchMP::instance()->threadCount = saved;
    }
    EXPECT_NEAR(areas[0], 400.0f, 0.01f);
    EXPECT_EQ(std::memcmp(&areas[0], &areas[1], sizeof(float)), 0) << areas[0] << " vs " << areas[1];
}

// A shelf (x 0 to 10, its underside at z 4, its top at 6) under a plate whose underside lies at
// z 10 over x 0 to 20: pivots carry only the overhang within one spacing above or below their
// tops with none of the part between, whatever lies within a spacing in x and y.
TEST_F(OverhangDesignTest, UncoveredAreaCountsOnlyPivotsThatReachTheOverhang)
{
    bvk::TriangleSoup soup;
    addBox(soup, 0, 0, 4, 10, 20, 6);
    addBox(soup, 0, 0, 10, 20, 20, 12);
    struct Case {
        std::vector<float> tops; // heights of a pivot grid 1 mm apart under the whole plate
        float bare;              // mm²
    };
    // Tops under the shelf leave the plate bare (over the shelf: material between; beside it:
    // 6 mm below), tops under the plate leave the shelf's underside bare.
    const Case cases[] = {{{4.0f}, 400.0f}, {{10.0f}, 200.0f}, {{4.0f, 10.0f}, 0.0f}, {{}, 600.0f}};
    for (const Case& c : cases) {
        design(soup);
        auto* region = new TestRegion;
        for (float z : c.tops)
            for (int i = 0; i < 20; ++i)
                for (int j = 0; j < 20; ++j)
                    region->pivots.push_back(TestPivot::at({0.5f + float(i), 0.5f + float(j), z},
                                                           {0.5f + float(i), 0.5f + float(j), 0.0f}, 0x20));
        part.freeRegions.push_back(region);
        SCOPED_TRACE(c.tops.size());
        EXPECT_NEAR(part.uncoveredOverPart(), c.bare, 1.0f);
    }
}

// The same shelf and plate with no pivots, one bar along y: a member carries the overhang within
// a spacing and its half width in x and y, where it passes no higher than the overhang, within a
// spacing below it and above the part's surface under it.
TEST_F(OverhangDesignTest, UncoveredAreaCountsTheMembersThatPassUnderTheOverhang)
{
    bvk::TriangleSoup soup;
    addBox(soup, 0, 0, 4, 10, 20, 6);
    addBox(soup, 0, 0, 10, 20, 20, 12);
    const float space = param.space;
    ASSERT_GT(space, 0.5f);
    ASSERT_LT(space, 3.0f);
    const struct {
        float x, z, half;
        bool carries;
    } cases[] = {
        {15.0f, 9.5f, 0.5f, true},                  // under the plate beside the shelf
        {15.0f, 9.5f, 1.5f, true},                  // wider
        {15.0f, 10.5f, 0.5f, false},                // in the plate
        {15.0f, 10.0f - space - 0.3f, 0.5f, false}, // too far below
        {5.0f, 9.5f, 0.5f, true},                   // over the shelf: carries the plate only
        {5.0f, 3.5f, 0.5f, true},                   // under the shelf: carries its underside only
        {5.0f, 5.0f, 0.5f, false},                  // in the shelf: carries nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z) + ", half " + std::to_string(c.half));
        design(soup);
        part.members = {{{c.x, -1.0f, c.z}, {c.x, 21.0f, c.z}, c.half, c.half}};
        const float strip = c.carries ? 2.0f * (space + c.half) * 20.0f : 0.0f;
        EXPECT_NEAR(part.uncoveredOverPart(), 600.0f - strip, 0.03f * 600.0f);
    }
    part.members.clear();
}

TEST_F(OverhangDesignTest, FlatNeighbourWidensTheBox)
{
    param.angle = 80;
    param.area = 20;
    const float z8 = tanDeg(8.0f) * 5.0f;
    bvk::TriangleSoup soup;
    addQuad(soup, 0, 5, 0, 5, 10, 10 + z8, false);
    addQuad(soup, 5, 10, 0, 5, 10 + z8, 10 + z8 + tanDeg(12.0f) * 5.0f, false);
    design(soup);
    ASSERT_EQ(part.batches.size(), 1u);
    EXPECT_NEAR(part.batches[0]->box.x1, 10.55f, 1e-4f);
    EXPECT_NEAR(part.batches[0]->box.x0, -0.55f, 1e-4f);
}

// The plate's bottom: box grown by 0.5, outline around the square, contour of its area.
TEST_F(OverhangDesignTest, PlateBatchOutline)
{
    designPlate();
    ASSERT_EQ(part.batches.size(), 1u);
    bvk::SprtBatch_& b = *part.batches[0];
    EXPECT_EQ(b.faceIds.size(), 2u);
    EXPECT_NEAR(b.box.x0, -0.55f, 1e-4f);
    EXPECT_NEAR(b.box.y1, 10.55f, 1e-4f);
    ASSERT_EQ(b.outlines.size(), 1u);
    for (const bvk::OutlinePoint& p : b.outlines.front()) {
        EXPECT_FLOAT_EQ(p.position.z, 5.0f);
        EXPECT_FLOAT_EQ(p.normal.z, -1.0f);
    }
    bvk::Contour<2, int> contour;
    b.outlineContour(contour);
    ASSERT_EQ(contour.polygons.size(), 1u);
    EXPECT_NEAR(contour.box.x0, 0, 1);
    EXPECT_NEAR(contour.box.x1, 10000, 1);
    EXPECT_NEAR(contour.box.y1, 10000, 1);

    // Back from the contour: closed outlines on the bottom at z 5.
    std::list<std::vector<bvk::OutlinePoint>> lifted;
    b.setOutlinesFromContour(lifted, contour);
    ASSERT_EQ(lifted.size(), 1u);
    const std::vector<bvk::OutlinePoint>& o = lifted.front();
    ASSERT_GE(o.size(), 4u);
    EXPECT_EQ(o.front().position.x, o.back().position.x);
    EXPECT_EQ(o.front().position.y, o.back().position.y);
    for (const bvk::OutlinePoint& p : o)
        EXPECT_NEAR(p.position.z, 5.0f, 1e-5f);
}

// Every boundary loop becomes one outline, in the loops' order: its points, each with the
// normal of its face (none for a face outside the list), on one thread and on several.
TEST_F(OverhangDesignTest, SetOutlinesKeepsEveryLoopInOrder)
{
    std::vector<bvk::SprtFace> faces;
    for (int k = 0; k < 5; ++k)
        faces.emplace_back(Point<3, float>{0, 0, 0}, Point<3, float>{0, 1, float(k)}, Point<3, float>{1, 0, 0});
    bvk::LoopList boundary;
    for (int loop = 0; loop < 40; ++loop) {
        boundary.emplace_back();
        for (int k = 0; k < 1 + (loop * 7) % 13; ++k)
            boundary.back().push_back({{float(loop), float(k), 0.5f}, (loop + k) % 7 - 1});
    }
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 4}) {
        SCOPED_TRACE(int(threads));
        TestBatch b;
        bvk::SynchMP::instance()->threadCount = threads;
        ASSERT_TRUE(b.setOutlines(boundary, faces.data(), faces.size()));
        bvk::SynchMP::instance()->threadCount = saved;
        ASSERT_EQ(b.outlines.size(), boundary.size());
        auto loop = boundary.begin();
        for (const std::vector<bvk::OutlinePoint>& outline : b.outlines) {
            ASSERT_EQ(outline.size(), loop->size());
            for (size_t k = 0; k < outline.size(); ++k) {
                const bvk::LoopEntry& e = (*loop)[k];
                const bool known = e.face >= 0 && size_t(e.face) < faces.size();
                const Point<3, float> normal = known ? faces[size_t(e.face)].normal() : Point<3, float>{};
                EXPECT_EQ(outline[k].position.x, e.position.x);
                EXPECT_EQ(outline[k].position.y, e.position.y);
                EXPECT_EQ(outline[k].normal.y, normal.y);
                EXPECT_EQ(outline[k].normal.z, normal.z);
            }
            ++loop;
        }
    }
    EXPECT_FALSE(TestBatch().setOutlines(bvk::LoopList(), faces.data(), faces.size()));
}

// Outline rings below the set's area are dropped before the union.
TEST_F(OverhangDesignTest, OutlineContourDropsSmallRings)
{
    TestBatch b;
    b.outlines.push_back({{{0, 0, 5}, {}}, {{1, 0, 5}, {}}, {{1, 1, 5}, {}}, {{0, 1, 5}, {}}});
    b.outlines.push_back({{{5, 5, 5}, {}}, {{5.2f, 5, 5}, {}}, {{5.2f, 5.2f, 5}, {}}, {{5, 5.2f, 5}, {}}});
    param.area = 0.1f;
    bvk::Contour<2, int> contour;
    b.outlineContour(contour);
    ASSERT_EQ(contour.polygons.size(), 1u);
    EXPECT_NEAR(contour.box.x1, 1000, 1);
    param.area = 2.0f;
    b.outlineContour(contour);
    EXPECT_FALSE(contour.hasContent());
    b.clear();
}

TEST_F(OverhangDesignTest, PolylineOffTheFacesTakesTheNearestOutlineHeight)
{
    designPlate();
    ASSERT_EQ(part.batches.size(), 1u);
    bvk::SprtBatch_& b = *part.batches[0];
    bvk::Polyline<2, int> line;
    line.points = {{5000, 5000}, {30000, 5000}};
    std::vector<bvk::OutlinePoint> out;
    ASSERT_TRUE(b.polylineToOutline(out, line));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0].position.z, 5.0f);
    EXPECT_FLOAT_EQ(out[0].normal.z, -1.0f);
    EXPECT_FLOAT_EQ(out[1].position.x, 30.0f);
    EXPECT_FLOAT_EQ(out[1].position.z, 5.0f);  // nearest outline vertex
    EXPECT_FLOAT_EQ(out[1].normal.z, -1.0f);   // the previous point's
    line.points.resize(1);
    EXPECT_FALSE(b.polylineToOutline(out, line));
}

TEST_F(OverhangDesignTest, NeighbourPointsNearestFirstInsideTheBox)
{
    TestBatch b;
    b.box.extend({-10, -10, 0});
    b.box.extend({10, 10, 0});
    std::vector<Point<3, float>> out;
    b.neighbourPoints(out, {0, 0, 7}, 1, 1.0f);
    const float expect[8][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    ASSERT_EQ(out.size(), 8u);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(out[k].x, expect[k][0]);
        EXPECT_EQ(out[k].y, expect[k][1]);
        EXPECT_EQ(out[k].z, 0.0f);
    }
    // At the box corner only the three neighbours inside remain.
    b.neighbourPoints(out, {10, 10, 0}, 1, 1.0f);
    EXPECT_EQ(out.size(), 3u);
    b.neighbourPoints(out, {0, 0, 0}, 2, 1.0f);
    EXPECT_EQ(out.size(), 24u);
    EXPECT_EQ(out.back().x * out.back().x + out.back().y * out.back().y, 8.0f);
    b.clear();
}

// A 2.8 mm square overhang sampled at 1 mm over (0, 0)-(2, 2): with a contour offset set, only
// candidates whose tip footprint (radius size x cone x 0.5) stays on the faces are kept.
TEST_F(OverhangDesignTest, SampleGridFootprintAndSpacing)
{
    param.rebar.size = 1.0f;
    param.rebar.cone = 1.0f;
    param.area = 0.1f;
    std::vector<bvk::SprtFace> faces;
    addSquare(faces, 1.0f, 1.0f, 1.4f, 5.0f, false);
    TestBatch b;
    b.faces = faces.data();
    ASSERT_TRUE(b.assignFaces(allIds(faces), faces.data()));
    const float rect[4] = {0, 0, 2, 2};
    struct Case {
        int outin;
        float space;
        size_t samples;
    } cases[] = {{0, 1.0f, 9}, {20, 1.0f, 1}, {0, 0.0f, 0}, {20, 0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outin);
        SCOPED_TRACE(c.space);
        param.outin = c.outin;
        param.space = c.space;
        std::vector<bvk::OutlinePoint> out;
        EXPECT_EQ(b.sampleGrid(out, rect), c.samples > 0);
        ASSERT_EQ(out.size(), c.samples);
        for (const bvk::OutlinePoint& p : out) {
            EXPECT_NEAR(p.position.z, 5.0f, 1e-5f);
            EXPECT_FLOAT_EQ(p.normal.z, -1.0f);
        }
        if (c.samples == 1) {
            EXPECT_FLOAT_EQ(out[0].position.x, 1.0f);
            EXPECT_FLOAT_EQ(out[0].position.y, 1.0f);
        }
    }
    b.clear();
}

// A fine overhang of 0.1 mm squares, each at its own height, and a face wider than the whole
// rectangle: every sample lands on the first face under it in the batch's order, whichever
// cells the faces and samples fall in.
TEST_F(OverhangDesignTest, SampleGridTakesTheFirstFaceUnderEverySample)
{
    param.rebar.size = 1.0f;
    param.rebar.cone = 1.0f;
    param.area = 0.1f;
    param.outin = 0;
    param.space = 0.7f;
    const auto height = [](int i, int j) { return 5.0f + 0.01f * float(i + 40 * j); };
    for (bool wideFirst : {false, true}) {
        SCOPED_TRACE(wideFirst ? "wide face first" : "wide face last");
        std::vector<bvk::SprtFace> faces;
        if (wideFirst)
            addSquare(faces, 2.0f, 2.0f, 30.0f, 4.0f, false);
        for (int j = 0; j < 40; ++j)
            for (int i = 0; i < 40; ++i)
                addSquare(faces, 0.05f + 0.1f * float(i), 0.05f + 0.1f * float(j), 0.05f, height(i, j), false);
        if (!wideFirst)
            addSquare(faces, 2.0f, 2.0f, 30.0f, 4.0f, false);
        TestBatch b;
        b.faces = faces.data();
        ASSERT_TRUE(b.assignFaces(allIds(faces), faces.data()));
        // Samples at 0.63, 1.33, ... 3.43: inside the squares, off their edges.
        const float rect[4] = {0.03f, 0.03f, 4.03f, 4.03f};
        std::vector<bvk::OutlinePoint> out;
        ASSERT_TRUE(b.sampleGrid(out, rect));
        size_t onSquares = 0;
        for (const bvk::OutlinePoint& p : out) {
            const int i = int(std::floor(p.position.x / 0.1f)), j = int(std::floor(p.position.y / 0.1f));
            const bool square = !wideFirst && i >= 0 && j >= 0 && i < 40 && j < 40;
            onSquares += square ? 1 : 0;
            EXPECT_NEAR(p.position.z, square ? height(i, j) : 4.0f, 1e-4f) << p.position.x << " " << p.position.y;
        }
        EXPECT_EQ(onSquares, wideFirst ? 0u : 25u);
        b.clear();
    }
}

TEST_F(OverhangDesignTest, AssignFacesAreaTest)
{
    std::vector<bvk::SprtFace> faces;
    addSquare(faces, 0, 0, 0.1f, 5.0f, false); // 0.04 mm2
    TestBatch b;
    EXPECT_FALSE(b.assignFaces({}, faces.data()));
    EXPECT_FALSE(b.assignFaces(allIds(faces), faces.data()));
    EXPECT_TRUE(b.faceIds.empty());
    param.area = 0.03f;
    param.rebar.size = 0.1f;
    EXPECT_TRUE(b.assignFaces(allIds(faces), faces.data()));
    EXPECT_NEAR(b.box.x0, -0.65f, 1e-5f);
    b.clear();
}

// Ten thousand small down squares (4 mm2 in all) in many hand-outs and one wide up square that
// adds to the box but not to the area: the same decision and box on any thread count.
TEST_F(OverhangDesignTest, AssignFacesLargeSetOnAnyThreadCount)
{
    std::vector<bvk::SprtFace> faces;
    for (int j = 0; j < 100; ++j)
        for (int i = 0; i < 100; ++i)
            addSquare(faces, 0.05f * float(i), 0.05f * float(j), 0.01f, 5.0f + 0.001f * float(i), false);
    addSquare(faces, 30.0f, 2.0f, 10.0f, 1.0f, true);
    param.rebar.size = 0.1f;
    param.rebar.cone = 1.0f;
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (const float area : {3.9f, 4.1f}) {
        param.area = area;
        bvk::Primitive<3, 2, float> first;
        for (uint8_t threads : {1, 2, 8}) {
            SCOPED_TRACE(int(threads));
            bvk::SynchMP::instance()->threadCount = threads;
            TestBatch b;
            const bool kept = b.assignFaces(allIds(faces), faces.data());
            bvk::SynchMP::instance()->threadCount = saved;
            EXPECT_EQ(kept, area < 4.0f);
            if (!kept)
                continue;
            EXPECT_LE(b.box.x0, -0.01f);
            EXPECT_GE(b.box.x1, 40.0f);
            EXPECT_LE(b.box.z0, 1.0f);
            EXPECT_GE(b.box.z1, 5.09f);
            if (threads == 1)
                first = b.box;
            EXPECT_EQ(std::memcmp(&b.box, &first, sizeof first), 0);
            b.clear();
        }
    }
}

// Rows only when the contour is taller than the spacing, columns only when wider.
TEST(OverhangScanLines, RowsAndColumnsBySize)
{
    struct Case {
        int w, h, spacing;
        bool rows, columns;
    } cases[] = {{3000, 1000, 1000, false, true}, {1000, 3000, 1000, true, false}, {3000, 3000, 1000, true, true},
                 {3000, 3000, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.spacing);
        bvk::Paths64 paths = {{{0, 0}, {c.w, 0}, {c.w, c.h}, {0, c.h}}};
        bvk::Contour<2, int> contour;
        contour.fromPaths64(paths);
        ASSERT_EQ(contour.polygons.size(), 1u);
        std::list<std::vector<Point<2, float>>> lines;
        gf_scanLines(lines, contour, c.spacing);
        std::vector<Point<2, float>> points;
        gf_scanLines(points, contour, c.spacing);
        EXPECT_EQ(points.size(), lines.size() * 2);
        bool rows = false, columns = false;
        for (const std::vector<Point<2, float>>& l : lines) {
            ASSERT_EQ(l.size(), 2u);
            if (l[0].y == l[1].y)
                rows = true;
            if (l[0].x == l[1].x)
                columns = true;
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
    }
}

TEST(OverhangUniteRings, OverlapsMergeAndNothingFails)
{
    bvk::Contour<2, int> out;
    EXPECT_FALSE(gf_uniteRings(out, {}));
    bvk::RingList2D::FloatRings rings = {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}};
    ASSERT_TRUE(gf_uniteRings(out, rings));
    ASSERT_EQ(out.polygons.size(), 1u);
    EXPECT_EQ(out.box.x1, 3000);
    EXPECT_GT(out.polygons.front().outer.area, 0);
}

// The fixture placed as a real part, designed through its placement and the support frame:
// the same three batches (areas, widths) land where the part and the frame put them.
TEST_F(OverhangDesignTest, DesignOnPlacedPart)
{
    struct Case {
        float dx, dy, dz;
        float frameDeg;
        float cx, cy; // the plate's centre in the support frame
    } cases[] = {{0, 0, 0, 0, 10, 10}, {100, -40, 3, 0, 110, -30}, {100, -40, 3, 90, -30, -110}};
    bvk::TriangleSoup soup;
    overhangFixture(soup);
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " frame " << c.frameDeg);
        float m[16];
        translationMatrix(m, c.dx, c.dy, c.dz);
        PlacedPart placed(mesh, m);
        gf_supportContext().frameAngle = c.frameDeg * 3.14159265f / 180.0f;
        setSupportFrame({0.0f, 0.0f});
        overhang.clear();
        ASSERT_TRUE(part.designOnMesh(overhang, &placed.part));
        EXPECT_EQ(part.faces.size(), soup.size());
        EXPECT_EQ(overhang.size(), 8u);
        ASSERT_EQ(part.batches.size(), 3u);
        const double areas[3] = {324, 16, 64};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            bvk::Contour<2, int> contour;
            part.batches[i]->outlineContour(contour);
            ASSERT_EQ(contour.polygons.size(), 1u);
            EXPECT_NEAR(contour.polygons.front().outer.area, areas[i], 0.05);
        }
        const bvk::Primitive<3, 2, float>& plate = part.batches[0]->box;
        EXPECT_NEAR((plate.x0 + plate.x1) * 0.5f, c.cx, 1e-3f);
        EXPECT_NEAR((plate.y0 + plate.y1) * 0.5f, c.cy, 1e-3f);
        EXPECT_NEAR(plate.z1, 10.0f + c.dz + 0.55f, 1e-3f);
        for (const bvk::Primitive<3, 3, float>& t : overhang)
            for (const Point<3, float>& v : t.v) {
                EXPECT_GE(v.z, c.dz - 1e-4f);
                EXPECT_LE(v.z, 10.0f + c.dz + 1e-4f);
            }
    }
    gf_supportContext().frameAngle = 0.0f;
    setSupportFrame({0.0f, 0.0f});

    // A part without a mesh entry has nothing to support.
    bvk::Part3D group;
    EXPECT_TRUE(part.designOnMesh(overhang, &group));
    EXPECT_TRUE(part.faces.empty());
    EXPECT_TRUE(part.batches.empty());
}

// The fixture seen from above is the plate and the cone's top; delta insets (positive) or
// grows (negative) it with mitred corners. Areas in square millimetres.
TEST_F(OverhangDesignTest, FootprintOfPlacedPart)
{
    bvk::TriangleSoup soup;
    overhangFixture(soup);
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    float m[16];
    translationMatrix(m, 5, 7, 2);
    PlacedPart placed(mesh, m);
    struct Case {
        int delta;
        double plate, cone;
        int plateX0; // micrometres
    } cases[] = {{0, 400, 64, 5000}, {500, 361, 49, 5500}, {-500, 441, 81, 4500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        part.buildFootprint(&placed.part, c.delta);
        ASSERT_EQ(part.footprint.polygons.size(), 2u);
        std::vector<double> areas;
        for (const bvk::Polygon<2, int>& p : part.footprint.polygons) {
            EXPECT_TRUE(p.holes.empty());
            areas.push_back(p.outer.area);
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_NEAR(areas[0], c.cone, 0.05);
        EXPECT_NEAR(areas[1], c.plate, 0.05);
        EXPECT_NEAR(part.footprint.box.x0, c.plateX0, 2);
    }
    part.buildFootprint(nullptr, 0);
    EXPECT_FALSE(part.footprint.hasContent());
}

namespace {

struct SlicerCall {
    int calls = 0;
    float thickness = 0.0f;
    bool parallel = false;
    float m[16] = {};
};

SlicerCall& slicerCall()
{
    static SlicerCall call;
    return call;
}

// The scene's default part slicer over a copy of the mesh placed by m, standing in for the
// slicing layer's.
void testSlicer(std::map<int, bvk::Contour<2, int>>& out, const bvk::Mesh3D& mesh, const float m[16],
                float thickness, bool parallel)
{
    SlicerCall& call = slicerCall();
    ++call.calls;
    call.thickness = thickness;
    call.parallel = parallel;
    std::copy(m, m + 16, call.m);
    PlacedPart placed(mesh, m);
    gf_sliceLayersOfPartDefault(out, &placed.part, thickness);
}

} // namespace

// The slicing layer's mesh slicer, as the program registers it, cuts the support frame's mesh
// into the same layers as the scene's part slicer: the hook's matrix, thickness and keys agree.
TEST_F(OverhangDesignTest, SlicingLayerMeshSlicerGivesThePartSlicersLayers)
{
    bvk::TriangleSoup soup;
    overhangFixture(soup);
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    float m[16];
    translationMatrix(m, 5, -2, 1);
    PlacedPart placed(mesh, m);
    ASSERT_TRUE(part.designOnMesh(overhang, &placed.part));
    bvk::gf_setMeshLayerSlicer(testSlicer);
    part.sliceLayers(&placed.part, 0.03f);
    const std::map<int, bvk::Contour<2, int>> expected = part.layers;
    bvk::gf_setMeshLayerSlicer(sliceMeshLayers);
    part.sliceLayers(&placed.part, 0.03f);
    bvk::gf_setMeshLayerSlicer(nullptr);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(part.layers.size(), expected.size());
    auto b = expected.begin();
    for (auto a = part.layers.cbegin(); a != part.layers.cend(); ++a, ++b) {
        ASSERT_EQ(a->first, b->first);
        EXPECT_EQ(a->second.polygons.size(), b->second.polygons.size()) << a->first;
        EXPECT_NEAR(a->second.area(4), b->second.area(4), 1e-3 * b->second.area(4) + 1e-3) << a->first;
        EXPECT_NEAR(a->second.area(8), b->second.area(8), 1e-3 * b->second.area(8) + 1e-3) << a->first;
        EXPECT_NEAR(a->second.box.x0, b->second.box.x0, 2) << a->first;
        EXPECT_NEAR(a->second.box.y1, b->second.box.y1, 2) << a->first;
    }
}

// The finishing steps on the placed fixture with a registered slicer: 30 um layers in the support
// frame, one lowest point under the cone's tip (narrower than 2 mdist in its first layer; the
// post's wide foot gets none), and the post blocking a column through it, not one beside it.
TEST_F(OverhangDesignTest, FinishingStepsOnPlacedFixture)
{
    param.mdist = 0.6f;
    bvk::TriangleSoup soup;
    overhangFixture(soup);
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    float m[16];
    translationMatrix(m, 5, -2, 1);
    PlacedPart placed(mesh, m);
    slicerCall() = SlicerCall();
    bvk::gf_setMeshLayerSlicer(testSlicer);
    ASSERT_TRUE(part.designOnMesh(overhang, &placed.part));
    part.sliceLayers(&placed.part, 0.03f);
    bvk::gf_setMeshLayerSlicer(nullptr);
    EXPECT_EQ(slicerCall().calls, 1);
    EXPECT_FLOAT_EQ(slicerCall().thickness, 0.03f);
    EXPECT_TRUE(slicerCall().parallel);
    ASSERT_FALSE(part.layers.empty());
    // Mid-heights from the part's foot at z 1 to its top at z 13.
    EXPECT_NEAR(part.layers.begin()->first, 1015, 1);
    EXPECT_NEAR(part.layers.rbegin()->first, 12985, 1);
    EXPECT_NEAR(part.layers.begin()->second.box.x0, 13000, 2);

    part.addLowestPoints();
    ASSERT_EQ(part.handPoints.size(), 1u);
    const Point<3, float> tip = part.handPoints[0];
    EXPECT_NEAR(tip.x, 35.0f, 0.01f);
    EXPECT_NEAR(tip.y, 8.0f, 0.01f);
    EXPECT_GT(tip.z, 8.05f);
    EXPECT_LT(tip.z, 8.05f + 0.061f);

    std::map<int, bvk::LayerBoxes> boxes;
    const int origin[2] = {5000, -2000};
    buildLayerBoxes(boxes, part.layers, origin, false);
    EXPECT_EQ(boxes.size(), part.layers.size());
    TestRegion* region = new TestRegion;
    region->pivots.push_back(TestPivot::at({15, 8, 11}, {15, 8, 1}, bvk::SprtPivot_::kGrid));
    region->pivots.push_back(TestPivot::at({9, 8, 11}, {9, 8, 1}, bvk::SprtPivot_::kGrid));
    part.batches[0]->regions.push_back(region);
    part.checkPivots(boxes);
    ASSERT_EQ(region->pivots.size(), 1u);
    EXPECT_EQ(region->pivots[0]->top.x, 9.0f);
}
