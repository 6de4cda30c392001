// The net wall builders, triangle by triangle: corners in order, so that a changed order or
// winding shows.

#include "SupportDoubles.h"

#include "geometry/Math3D.h"
#include "params/NettyParam.h"
#include "supports/NetWalls.h"
#include "supports/NetsSprt3D.h"
#include "supports/StickSprt3D.h"

#include <cmath>
#include <set>
#include <vector>

using namespace supports_test;
using bvk::NetWallFrame;
using bvk::Point;
using bvk::SprtNetsPivot;
using bvk::SprtPivot_;
using bvk::TriangleSoup;

namespace {

using P3 = Point<3, float>;

struct Tri {
    P3 a, b, c;
};

void expectSoup(const TriangleSoup& got, const std::vector<Tri>& want, size_t from = 0)
{
    ASSERT_GE(got.size(), from + want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const P3 w[3] = {want[i].a, want[i].b, want[i].c};
        for (int k = 0; k < 3; ++k) {
            const P3& g = got[from + i].v[k];
            EXPECT_NEAR(g.x, w[k].x, 1e-5f) << "triangle " << from + i << " corner " << k;
            EXPECT_NEAR(g.y, w[k].y, 1e-5f) << "triangle " << from + i << " corner " << k;
            EXPECT_NEAR(g.z, w[k].z, 1e-5f) << "triangle " << from + i << " corner " << k;
        }
    }
}

std::vector<Tri> trianglesOf(const TriangleSoup& soup)
{
    std::vector<Tri> out;
    for (const auto& t : soup)
        out.push_back({t.v[0], t.v[1], t.v[2]});
    return out;
}

// A net set with round numbers made current: rib angle 45, rib width 0.3, post width 0.5 and
// spacing 2 give h 0.25, K 0.3 / cos 45 / 2, B 0.3 / sin 45 and a level pitch of
// (1.5 + B) / 2; rod size 0.4, cone 0.5, cone height 1, extension 0.2.
class NetWallsTest : public SupportTest
{
protected:
    bvk::NettyParam set;

    void SetUp() override
    {
        SupportTest::SetUp();
        set.space = 2.0f;
        set.rebar.size = 0.4f;
        set.rebar.cone = 0.5f;
        set.rebar.height = 1.0f;
        set.rebar.extend = 0.2f;
        set.grid.angle = 45.0f;
        set.grid.width = 0.3f;
        set.grid.size = 0.5f;
        set.grid.base = 1.0f;
        set.rot_angle = 0.0f;
        apply();
    }
    void TearDown() override
    {
        bvk::NetsSprt3D::instance()->clearAll();
        SupportTest::TearDown();
    }
    void apply() { ASSERT_TRUE(bvk::NetsSprt3D::instance()->setSupportParam(&set)); }
    const bvk::NettyParam& current() const { return bvk::NetsSprt3D::netsParam(); }

    static void place(SprtNetsPivot& p, float x, float y, float top, float base)
    {
        p.top = {x, y, top};
        p.base = {x, y, base};
        p.flags = SprtPivot_::kGrid;
    }
    static NetWallFrame frameAlongX(float length)
    {
        return NetWallFrame::between({0, 0, 0}, {length, 0, 0});
    }
};

TEST_F(NetWallsTest, RibSizesFollowTheSet)
{
    const bvk::NetRibSizes& s = gf_netRibSizes();
    const float r = std::sqrt(0.5f);
    EXPECT_NEAR(s.postHalf, 0.25f, 1e-6f);
    EXPECT_NEAR(s.ribHalfWidth, 0.3f / r * 0.5f, 1e-5f);
    EXPECT_NEAR(s.ribThickness, 0.3f / r, 1e-5f);
    EXPECT_NEAR(s.levelPitch, (1.5f + 0.3f / r) * 0.5f, 1e-5f);

    // A flat rib angle: no finite pitch, no ladder.
    set.grid.angle = 0.0f;
    apply();
    EXPECT_FALSE(std::isfinite(gf_netRibSizes().levelPitch));
    EXPECT_FALSE(frameAlongX(2.0f).hasLadder());
}

TEST_F(NetWallsTest, QuadIsTwoTrianglesOverItsCorners)
{
    TriangleSoup soup;
    const P3 a{0, 0, 0}, b{1, 0, 0}, c{1, 0, 1}, d{0, 0, 1};
    gf_appendQuad(soup, a, b, c, d);
    expectSoup(soup, {{a, b, d}, {b, c, d}});
    EXPECT_EQ(soup.size(), 2u);
}

// Pivots closer than the rod size: one quad between their end points.
TEST_F(NetWallsTest, ClosePivotsGiveOneQuad)
{
    set.rebar.size = 1.0f;
    apply();
    SprtNetsPivot P, Q;
    place(P, 0, 0, 5, 0);
    place(Q, 0.8f, 0, 5, 0);
    TriangleSoup soup;
    ASSERT_TRUE(gf_appendNetWall(soup, &P, &Q, current()));
    const P3 Pb{0, 0, 0}, Qb{0.8f, 0, 0}, Pt{0, 0, 5.2f}, Qt{0.8f, 0, 5.2f};
    expectSoup(soup, {{Pb, Qb, Pt}, {Qb, Qt, Pt}});
    EXPECT_EQ(soup.size(), 2u);
}

// One level of each kind in each form, wall along x from 0 to L at z 1.
TEST_F(NetWallsTest, LevelShapes)
{
    const bvk::NetRibSizes& s = gf_netRibSizes();
    const float h = s.postHalf, K = s.ribHalfWidth, B = s.ribThickness, w = s.levelPitch;
    const float z = 1.0f, t = z + w;
    auto at = [](float x, float zz) { return P3{x, 0, zz}; };
    struct Case {
        const char* name;
        bool up;
        float length;
        bool last;
        std::vector<Tri> want;
    };
    const float L = 2.0f, m = 1.0f;
    const float n = 0.8f, mn = 0.4f; // too short for the rib's feet, posts still apart
    const float c = 0.4f;            // the posts meet
    const std::vector<Case> cases = {
        {"V", false, L, false,
         {{at(0, t), at(0, z), at(h, t - B)},
          {at(0, z), at(h, z), at(h, t - B)},
          {at(L - h, t - B), at(L - h, z), at(L, t)},
          {at(L - h, z), at(L, z), at(L, t)},
          {at(0, t), at(h, t - B), at(h, t)},
          {at(L - h, t - B), at(L, t), at(L - h, t)},
          {at(h, t - B), at(m - K, z), at(h, t)},
          {at(m - K, z), at(m, z + B / 2), at(h, t)},
          {at(m + K, z), at(L - h, t - B), at(m, z + B / 2)},
          {at(L - h, t - B), at(L - h, t), at(m, z + B / 2)},
          {at(m - K, z), at(m + K, z), at(m, z + B / 2)}}},
        {"last V", false, L, true,
         {{at(0, t), at(0, z), at(h, t - B)},
          {at(0, z), at(h, z), at(h, t - B)},
          {at(L - h, t - B), at(L - h, z), at(L, t)},
          {at(L - h, z), at(L, z), at(L, t)},
          {at(0, t), at(h, t - B), at(L, t)},
          {at(h, t - B), at(L - h, t - B), at(L, t)},
          {at(h, t - B), at(m - K, z), at(L - h, t - B)},
          {at(m - K, z), at(m + K, z), at(L - h, t - B)}}},
        {"notched V", false, n, false,
         {{at(0, z), at(n, z), at(mn, z + B / 2)},
          {at(0, t), at(0, z), at(h, t)},
          {at(0, z), at(mn, z + B / 2), at(h, t)},
          {at(n, z), at(n, t), at(mn, z + B / 2)},
          {at(n, t), at(n - h, t), at(mn, z + B / 2)}}},
        {"last notched V", false, n, true, {{at(0, t), at(0, z), at(n, t)}, {at(0, z), at(n, z), at(n, t)}}},
        {"inverted V", true, L, false,
         {{at(0, t), at(0, z), at(h, t)},
          {at(0, z), at(h, z + B), at(h, t)},
          {at(0, z), at(h, z), at(h, z + B)},
          {at(h, z), at(m, t - B / 2), at(h, z + B)},
          {at(m, t - B / 2), at(m - K, t), at(h, z + B)},
          {at(m, t - B / 2), at(m + K, t), at(m - K, t)},
          {at(m, t - B / 2), at(L - h, z), at(m + K, t)},
          {at(L - h, z), at(L - h, z + B), at(m + K, t)},
          {at(L - h, z), at(L, z), at(L - h, z + B)},
          {at(L, z), at(L, t), at(L - h, z + B)},
          {at(L, t), at(L - h, t), at(L - h, z + B)}}},
        {"last inverted V", true, L, true,
         {{at(0, t), at(m, t - B / 2), at(L, t)},
          {at(0, t), at(0, z), at(m, t - B / 2)},
          {at(0, z), at(h, z), at(m, t - B / 2)},
          {at(m, t - B / 2), at(L - h, z), at(L, t)},
          {at(L - h, z), at(L, z), at(L, t)}}},
        {"posts meet, down", false, c, false, {{at(0, t), at(0, z), at(c, t)}, {at(0, z), at(c, z), at(c, t)}}},
        {"posts meet, up", true, c, false, {{at(0, t), at(0, z), at(c, t)}, {at(0, z), at(c, z), at(c, t)}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TriangleSoup soup;
        if (k.up)
            gf_appendRibUp(soup, frameAlongX(k.length), z, k.last);
        else
            gf_appendRibDown(soup, frameAlongX(k.length), z, k.last);
        EXPECT_EQ(soup.size(), k.want.size());
        expectSoup(soup, k.want);
    }
}

// A wall on the platform: the base plate from 0 to grid_base, then levels from there, V first,
// alternating, the last one closed; filler and teeth above.
TEST_F(NetWallsTest, PlatformWallStartsWithPlateThenAV)
{
    SprtNetsPivot P, Q;
    place(P, 0, 0, 6, 0);
    place(Q, 2, 0, 6, 0);
    TriangleSoup soup;
    ASSERT_TRUE(gf_appendNetWall(soup, &P, &Q, current()));
    const float w = gf_netRibSizes().levelPitch;
    const NetWallFrame f = frameAlongX(2.0f);
    expectSoup(soup, {{{0, 0, 0}, {2, 0, 0}, {0, 0, 1}}, {{2, 0, 0}, {2, 0, 1}, {0, 0, 1}}});
    // Tops at 6.2, cone height 1: levels while their top stays below 5.201, that is four.
    TriangleSoup want;
    gf_appendRibDown(want, f, 1.0f, false);
    gf_appendRibUp(want, f, 1.0f + w, false);
    gf_appendRibDown(want, f, 1.0f + 2 * w, false);
    gf_appendRibUp(want, f, 1.0f + 3 * w, true);
    gf_appendWallTop(want, f, 1.0f + 4 * w, {0, 0, 6.2f}, {2, 0, 6.2f}, current());
    expectSoup(soup, trianglesOf(want), 2);
    EXPECT_EQ(soup.size(), 2 + want.size());

    // Without a base plate the ladder starts on the platform.
    set.grid.base = 0.0f;
    apply();
    soup.clear();
    ASSERT_TRUE(gf_appendNetWall(soup, &P, &Q, current()));
    want.clear();
    gf_appendRibDown(want, f, 0.0f, false);
    expectSoup(soup, trianglesOf(want));
}

// Two pivots on the part whose lower base lies below grid_base: no wall, and the pivot joins
// its neighbour by the stick family's web instead.
TEST_F(NetWallsTest, BaseAboveTheLowerFootGivesAWeb)
{
    SprtNetsPivot P, Q;
    place(P, 0, 0, 8, 0.6f);
    place(Q, 2, 0, 8, 2.0f);
    TriangleSoup soup;
    EXPECT_FALSE(gf_appendNetWall(soup, &P, &Q, current()));
    EXPECT_TRUE(soup.empty());

    P.neighbours[1] = &Q;
    Q.neighbours[0] = &P;
    P.makeColumnSoup(soup);
    TriangleSoup web;
    gf_appendStickWeb(web, P, Q);
    ASSERT_FALSE(web.empty());
    expectSoup(soup, trianglesOf(web));
    EXPECT_EQ(soup.size(), web.size());
    EXPECT_FALSE(Q.ownColumn);
    EXPECT_TRUE(P.ownColumn);
}

// Tops less than the cone height plus a level above the bottom: no level, filler and comb
// start at the bottom.
TEST_F(NetWallsTest, LowWallHasNoLevel)
{
    set.grid.base = 0.0f;
    apply();
    SprtNetsPivot P, Q;
    place(P, 0, 0, 1.5f, 0);
    place(Q, 2, 0, 1.5f, 0);
    TriangleSoup soup;
    ASSERT_TRUE(gf_appendNetWall(soup, &P, &Q, current()));
    TriangleSoup want;
    gf_appendWallTop(want, frameAlongX(2.0f), 0.0f, {0, 0, 1.7f}, {2, 0, 1.7f}, current());
    expectSoup(soup, trianglesOf(want));
    EXPECT_EQ(soup.size(), want.size());
    // The filler: from z 0 to the cone start 0.7 on both sides.
    expectSoup(soup, {{{0, 0, 0}, {2, 0, 0}, {0, 0, 0.7f}}, {{2, 0, 0}, {2, 0, 0.7f}, {0, 0, 0.7f}}});
}

// A flat rib angle leaves the level pitch infinite, a vanishing rib width next to a post as
// wide as the spacing leaves it below a micrometre: walls get no level, and every corner stays
// finite, on the platform and on the part.
TEST_F(NetWallsTest, UnusableLevelPitchBuildsNoLevels)
{
    struct Pitch {
        float angle, width, postWidth;
    } pitches[] = {{0.0f, 0.3f, 0.5f}, {45.0f, 1e-7f, 2.0f}};
    struct Case {
        float baseP, baseQ;
        size_t plate; // triangles before the top
        float z;      // where the filler starts
    } cases[] = {{0, 0, 2, 1.0f}, {1.5f, 2.5f, 0, 1.0f}};
    for (const Pitch& pitch : pitches) {
        set.grid.angle = pitch.angle;
        set.grid.width = pitch.width;
        set.grid.size = pitch.postWidth;
        apply();
        ASSERT_FALSE(frameAlongX(2.0f).hasLadder());
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "angle " << pitch.angle << ", bases " << c.baseP);
            SprtNetsPivot P, Q;
            place(P, 0, 0, 8, c.baseP);
            place(Q, 2, 0, 8, c.baseQ);
            TriangleSoup soup;
            ASSERT_TRUE(gf_appendNetWall(soup, &P, &Q, current()));
            for (const auto& t : soup)
                for (const P3& p : t.v)
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            TriangleSoup want;
            gf_appendWallTop(want, frameAlongX(2.0f), c.z, {0, 0, 8.2f}, {2, 0, 8.2f}, current());
            EXPECT_EQ(soup.size(), c.plate + want.size());
            expectSoup(soup, trianglesOf(want), c.plate);
        }
    }
}

TEST_F(NetWallsTest, TeethDivideTheTopsBySize)
{
    struct Case {
        float distance, size, cone;
        int divisions;
    } cases[] = {{3.0f, 1.0f, 0.5f, 3}, {0.4f, 1.0f, 0.5f, 1}, {3.0f, 0.0f, 0.5f, 1}, {3.0f, -1.0f, 0.5f, 1},
                 {3.0f, 1e-9f, 0.5f, 1}, {2.996f, 1.0f, 0.5f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.distance << " by " << c.size);
        set.rebar.size = c.size;
        set.rebar.cone = c.cone;
        const P3 T1{0, 0, 5}, T2{c.distance, 0, 5}, C1{0, 0, 4}, C2{c.distance, 0, 4};
        TriangleSoup soup;
        gf_appendTeeth(soup, T1, T2, C1, C2, set);
        ASSERT_EQ(soup.size(), size_t(2 * (c.divisions + 1)));
        // Both end teeth are halves resting on the end points.
        const float s = c.distance / float(c.divisions), half = c.cone * 0.5f;
        expectSoup(soup, {{{0.5f * s, 0, 4}, {half * s, 0, 5}, C1}, {{half * s, 0, 5}, T1, C1}});
        const float n = float(c.divisions);
        expectSoup(soup, {{C2, T2, {(n - 0.5f) * s, 0, 4}}, {T2, {(n - half) * s, 0, 5}, {(n - 0.5f) * s, 0, 4}}},
                   soup.size() - 2);
    }

    // Three divisions, cone 0.5: the middle teeth in full.
    set.rebar.size = 1.0f;
    set.rebar.cone = 0.5f;
    TriangleSoup soup;
    gf_appendTeeth(soup, {0, 0, 5}, {3, 0, 5}, {0, 0, 4}, {3, 0, 4}, set);
    expectSoup(soup, {{{1.5f, 0, 4}, {1.25f, 0, 5}, {0.5f, 0, 4}},
                      {{1.25f, 0, 5}, {0.75f, 0, 5}, {0.5f, 0, 4}},
                      {{2.5f, 0, 4}, {2.25f, 0, 5}, {1.5f, 0, 4}},
                      {{2.25f, 0, 5}, {1.75f, 0, 5}, {1.5f, 0, 4}}},
               2);
}

// From cone 0.49 on neighbouring teeth meet on the lower line (V notches); below it a flat
// bottom of (1 - cone) / 3 steps stays between them.
TEST_F(NetWallsTest, NotchesTurnFlatBelowCone049)
{
    struct Case {
        float cone;
        float gap; // steps between one tooth's lower right and the next one's lower left
    } cases[] = {{0.49f, 0.0f}, {0.8f, 0.0f}, {0.48f, 0.52f / 3.0f}, {0.2f, 0.8f / 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cone);
        set.rebar.size = 1.0f;
        set.rebar.cone = c.cone;
        TriangleSoup soup;
        gf_appendTeeth(soup, {0, 0, 5}, {4, 0, 5}, {0, 0, 4}, {4, 0, 4}, set);
        ASSERT_EQ(soup.size(), 10u);
        for (size_t i = 0; i + 2 < soup.size(); i += 2) {
            const float right = soup[i].v[0].x;       // g of tooth i
            const float left = soup[i + 2].v[2].x;    // a of tooth i + 1
            EXPECT_NEAR(left - right, c.gap, 1e-5f) << i / 2;
            EXPECT_EQ(soup[i].v[0].z, 4.0f);
        }
    }
}

// Walls on the part enter the common ladder at the first rung at or above their higher base,
// so the walls of one row meet their shared post at equal heights.
TEST_F(NetWallsTest, WallsOfOneRowShareTheRungs)
{
    SprtNetsPivot P, Q, R;
    place(P, 0, 0, 9, 1.3f);
    place(Q, 2, 0, 9, 1.3f);
    place(R, 4, 0, 9, 2.4f);
    TriangleSoup left, right;
    ASSERT_TRUE(gf_appendNetWall(left, &P, &Q, current()));
    ASSERT_TRUE(gf_appendNetWall(right, &Q, &R, current()));
    const float w = gf_netRibSizes().levelPitch;
    const float from = 1.0f + 2.0f * w - 1e-4f; // the right wall's first rung
    auto heightsAtQ = [from](const TriangleSoup& soup) {
        std::set<float> out;
        for (const auto& t : soup)
            for (const P3& p : t.v)
                if (p.x == 2.0f && p.z >= from && p.z < 8.0f)
                    out.insert(p.z);
        return out;
    };
    const std::set<float> a = heightsAtQ(left), b = heightsAtQ(right);
    EXPECT_GE(b.size(), 4u);
    EXPECT_EQ(a, b);
    for (float z : b) {
        const float k = (z - 1.0f) / w;
        EXPECT_NEAR(k, std::round(k), 1e-4f) << z;
    }
}

// Connectors join the feet on the part to the first rung; the middle piece only where the
// first level's rib needs a foot there.
TEST_F(NetWallsTest, ConnectorsFromFeetOnThePart)
{
    const float w = gf_netRibSizes().levelPitch, h = gf_netRibSizes().postHalf;
    SprtNetsPivot P, Q;
    place(P, 0, 0, 9, 1.3f);
    place(Q, 2, 0, 9, 1.3f);
    TriangleSoup soup;
    ASSERT_TRUE(gf_appendNetWall(soup, &P, &Q, current()));
    // Ladder index 0 (rung 1.0 below the feet at 1.3): the rung above, parity 1, no middle piece.
    const float b = 1.0f + w;
    const P3 Pb{0, 0, 1.1f}, Qb{2, 0, 1.1f};
    expectSoup(soup, {{Pb, {h, 0, 1.1f}, {0, 0, b}},
                      {{h, 0, 1.1f}, {h, 0, b}, {0, 0, b}},
                      {{2 - h, 0, 1.1f}, Qb, {2 - h, 0, b}},
                      {Qb, {2, 0, b}, {2 - h, 0, b}}});
    TriangleSoup next;
    gf_appendRibUp(next, frameAlongX(2.0f), b, false);
    expectSoup(soup, trianglesOf(next), 4);
}

TEST_F(NetWallsTest, BladeTapersFromTipToRod)
{
    const float rebar[3] = {0.4f, 0.5f, 1.0f};
    const P3 across{0, 1, 0};
    TriangleSoup soup;
    gf_appendBlade(soup, {0, 0, 5}, {0, 0, 0}, across, rebar);
    const P3 Ap{0, 0.1f, 5}, Am{0, -0.1f, 5}, Mp{0, 0.2f, 4}, Mm{0, -0.2f, 4}, Zp{0, 0.2f, 0}, Zm{0, -0.2f, 0};
    expectSoup(soup, {{Ap, Mp, Am}, {Mp, Mm, Am}, {Mp, Zp, Mm}, {Zp, Zm, Mm}});
    EXPECT_EQ(soup.size(), 4u);

    soup.clear();
    gf_appendBlade(soup, {0, 0, 5}, {0, 0, 4.2f}, across, rebar);
    expectSoup(soup, {{Ap, {0, 0.2f, 4.2f}, Am}, {{0, 0.2f, 4.2f}, {0, -0.2f, 4.2f}, Am}});
    EXPECT_EQ(soup.size(), 2u);
}

// The sheet walls of a whole row carry no degenerate triangle.
TEST_F(NetWallsTest, WallSheetsHaveNoDegenerateTriangles)
{
    struct Case {
        float baseP, baseQ, length, grid;
    } cases[] = {{0, 0, 2.0f, 1.0f}, {0, 0, 2.0f, 0.0f}, {1.3f, 2.4f, 2.0f, 1.0f}, {0, 0, 0.8f, 1.0f},
                 {1.5f, 1.5f, 1.9f, 1.0f}, {0, 0, 1.1f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.baseP << " " << c.baseQ << " " << c.length);
        set.grid.base = c.grid;
        apply();
        SprtNetsPivot P, Q;
        place(P, 0, 0, 7, c.baseP);
        place(Q, c.length, 0, 7.5f, c.baseQ);
        TriangleSoup soup;
        ASSERT_TRUE(gf_appendNetWall(soup, &P, &Q, current()));
        ASSERT_FALSE(soup.empty());
        for (size_t i = 0; i < soup.size(); ++i)
            EXPECT_GT(gf_triangleArea3f(soup[i].v[0], soup[i].v[1], soup[i].v[2]), 1e-7f) << i;
    }
}

} // namespace
