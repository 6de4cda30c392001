/*
 * Follows a line of seeds on its way to becoming support pivots. Resampling fills wide gaps and
 * records in a corner list where the original seeds ended up; making pivots turns that list into a
 * flag bit, which thinning later reads to decide what it may drop. The base check finds where each
 * pivot stands and drops or marks those that do not reach the platform. Several steps delete
 * pivots, so the tests compare livePivots with the list size and release the rest themselves.
 */
#include "SupportDoubles.h"

#include "supports/PivotLines.h"

#include <cmath>

using namespace supports_test;
using bvk::OutlinePoint;
using bvk::Point;
using bvk::SprtPivot_;

namespace {

class PivotLines : public SupportTest
{
};

// The two ends have different normals, so a test can tell which one an inserted seed copied. The
// height difference dz makes interpolation along z visible.
std::vector<OutlinePoint> twoSeeds(float length, float dz)
{
    return {{{0, 0, 1}, {0, 0, -1}}, {{length, 0, 1 + dz}, {0, 1, 0}}};
}

TEST_F(PivotLines, ResampleOneSegment)
{
    struct Case {
        float length;
        bool equal;
        std::vector<float> inserted; // x of the inserted seeds
    };
    // Equal mode divides the gap into the fewest equal parts no longer than the spacing, with a
    // little slack: 4.6 / 1.5 needs four parts of 1.15, but 1.52 stays whole. Fixed mode steps by
    // 1.5 from the start and leaves the remainder at the end, so 3.2 gives 1.5 and 3.0. A step
    // landing on the end seed adds nothing, as 3.0 shows.
    const Case cases[] = {
        {2.5f, true, {1.25f}},         {1.52f, true, {}},  {3.0f, true, {1.5f}},     {4.6f, true, {1.15f, 2.3f, 3.45f}},
        {3.2f, false, {1.5f, 3.0f}},   {3.0f, false, {1.5f}}, {1.5f, false, {}},     {1.5f, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<OutlinePoint> line = twoSeeds(c.length, 2.0f);
        // The stale entries must vanish: resampling rewrites the list with the new positions of
        // the original seeds.
        std::vector<int> corners = {7, 7};
        ASSERT_TRUE(gf_resampleSeeds(line, corners, 1.5f, c.equal));
        ASSERT_EQ(line.size(), c.inserted.size() + 2) << c.length << (c.equal ? " equal" : " fixed");
        for (size_t k = 0; k < c.inserted.size(); ++k) {
            const OutlinePoint& p = line[k + 1];
            EXPECT_NEAR(p.position.x, c.inserted[k], 1e-5) << c.length;
            EXPECT_NEAR(p.position.z, 1.0f + 2.0f * c.inserted[k] / c.length, 1e-5) << "z interpolated";
            EXPECT_EQ(p.normal.y, 1.0f) << "normal of the segment's end";
        }
        ASSERT_EQ(corners.size(), 2u);
        EXPECT_EQ(corners[0], 0);
        EXPECT_EQ(corners[1], int(line.size()) - 1);
    }
}

TEST_F(PivotLines, ResampleKeepsShortAndSteepSegments)
{
    // Only the horizontal gap counts: a tall drop over 1 mm gets nothing.
    std::vector<OutlinePoint> line = {{{0, 0, 0}, {}}, {{1, 0, 10}, {}}, {{1, 0, 0}, {}}, {{4, 0, 0}, {}}};
    std::vector<int> corners;
    // The horizontal gaps are 1, 0 and 3, so only the last is split, by one seed at index 3. That
    // pushes the final original seed to index 4, hence corners 0, 1, 2, 4.
    ASSERT_TRUE(gf_resampleSeeds(line, corners, 1.5f, true));
    EXPECT_EQ(line.size(), 5u);
    EXPECT_EQ(corners, (std::vector<int>{0, 1, 2, 4}));
}

TEST_F(PivotLines, ResampleRefusesOneSeedAndNoSpacing)
{
    std::vector<OutlinePoint> one = {{{1, 2, 3}, {}}};
    // The list is cleared even when the line is refused, so no index from an earlier line survives
    // a failure.
    std::vector<int> corners = {5};
    EXPECT_FALSE(gf_resampleSeeds(one, corners, 1.5f, true));
    EXPECT_EQ(one.size(), 1u);
    EXPECT_TRUE(corners.empty());
    // A spacing of 0 or less from a foreign set never loops.
    for (float spacing : {0.0f, -1.0f, std::nanf("")}) {
        std::vector<OutlinePoint> line = twoSeeds(3.0f, 0.0f);
        // NaN fails every ordered comparison, so a guard written as spacing <= 0 would let it
        // through. Both modes have to refuse it and leave the line as it was.
        EXPECT_FALSE(gf_resampleSeeds(line, corners, spacing, true));
        EXPECT_FALSE(gf_resampleSeeds(line, corners, spacing, false));
        EXPECT_EQ(line.size(), 2u);
    }
}

TEST_F(PivotLines, MakeLinePivotsMarksCornersAndEmptiesTheLine)
{
    // The list starts with one old pivot to show that gf_makeLinePivots replaces the contents and
    // deletes what was there.
    std::vector<SprtPivot_*> pivots = {TestPivot::at({}, {}, 4)};
    std::vector<OutlinePoint> line = twoSeeds(3.2f, 0.0f);
    std::vector<int> corners;
    ASSERT_TRUE(gf_resampleSeeds(line, corners, 1.5f, false));
    gf_makeLinePivots(pivots, line, corners, &TestPivot::make);
    EXPECT_TRUE(line.empty());
    ASSERT_EQ(pivots.size(), 4u);
    EXPECT_EQ(livePivots(), 4) << "the old pivot was deleted";
    // Fixed spacing over 3.2 puts seeds at 0, 1.5, 3.0 and 3.2. The original ends carry 0x08 on
    // top of 0x04; the two inserted ones have 0x04 alone.
    const uint8_t flags[4] = {0x0c, 0x04, 0x04, 0x0c};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(pivots[i]->flags, flags[i]) << i;
    EXPECT_NEAR(pivots[2]->top.x, 3.0f, 1e-5);
    bvk::gf_disposeAllSprt(pivots);
}

TEST_F(PivotLines, CheckBasesDropsOrMarksHangingPivots)
{
    // A ledge at 0.05 (on the platform) under x = 0, one at 0.5 under x = 2.
    std::vector<bvk::SprtFace> faces;
    addSquare(faces, 0, 0, 0.5f, 0.05f, true);
    addSquare(faces, 2, 0, 0.5f, 0.5f, true);
    const std::vector<int> ids = allIds(faces);
    struct Case {
        bool allow, drop;
        size_t kept;
        uint8_t secondFlags;
    };
    // With drop set, the pivot on the 0.5 ledge is deleted, or kept with 0x02 added (0x20 | 0x02 =
    // 0x22) if hanging is allowed. Without drop it stays unmarked whatever the setting says, and
    // its base is still filled in.
    const Case cases[] = {{false, true, 1, 0}, {true, true, 2, 0x22}, {false, false, 2, 0x20}, {true, false, 2, 0x20}};
    for (const Case& c : cases) {
        SprtSettings::instance().allowHanging = c.allow;
        std::vector<SprtPivot_*> pivots = {TestPivot::at({0.1f, -0.2f, 3}, {}, 0x0c),
                                           TestPivot::at({2.1f, -0.2f, 3}, {}, 0x0c)};
        // The given flags replace the old 0x0c completely, corner bit included. Thinning depends
        // on that bit, so it has to run before a check that passes flags without it.
        gf_checkPivotBases(pivots, 0x20, faces.data(), ids, c.drop);
        ASSERT_EQ(pivots.size(), c.kept) << c.allow << c.drop;
        EXPECT_EQ(pivots[0]->flags, 0x20) << "a base 0.05 up stands on the platform";
        EXPECT_FLOAT_EQ(pivots[0]->base.z, 0.05f);
        if (c.kept == 2) {
            EXPECT_EQ(pivots[1]->flags, c.secondFlags);
            EXPECT_FLOAT_EQ(pivots[1]->base.z, 0.5f);
        }
        bvk::gf_disposeAllSprt(pivots);
    }
}

// Each base is put on the platform straight below its top. The caller owns the returned pivots.
std::vector<SprtPivot_*> chain(const std::vector<Point<3, float>>& tops, uint8_t flags)
{
    std::vector<SprtPivot_*> pivots;
    for (const Point<3, float>& p : tops)
        pivots.push_back(TestPivot::at(p, {p.x, p.y, 0}, flags));
    return pivots;
}

TEST_F(PivotLines, ThinningHalvesAStraightDenseChainUntilMdist)
{
    std::vector<Point<3, float>> tops;
    // Seventeen pivots stand 0.25 apart. Each pass removes every second one and keeps both ends:
    // 17, 9, then 5, with spacing 0.25, 0.5 and 1.0. A spacing of 0.5 is still too dense, 1.0 is
    // not.
    for (int i = 0; i <= 16; ++i)
        tops.push_back({0.25f * i, 1.0f, 2.0f});
    std::vector<SprtPivot_*> pivots = chain(tops, 0x0c);
    gf_thinPivotLine(pivots);
    ASSERT_EQ(pivots.size(), 5u);
    for (size_t i = 0; i < pivots.size(); ++i)
        EXPECT_NEAR(pivots[i]->top.x, 1.0f * i, 1e-5);
    EXPECT_EQ(livePivots(), 5);
    bvk::gf_disposeAllSprt(pivots);
}

TEST_F(PivotLines, ThinningKeepsTurnsEndsAndPlainPivots)
{
    // A right-angle turn at (0.5, 0): that pivot stays; its neighbours may go.
    std::vector<SprtPivot_*> turn =
        chain({{0, 0, 2}, {0.25f, 0, 2}, {0.5f, 0, 2}, {0.5f, 0.25f, 2}, {0.5f, 0.5f, 2}}, 0x0c);
    gf_thinPivotLine(turn);
    // The turn is looked up by position, since its index depends on how many neighbours before it
    // were removed.
    bool cornerKept = false;
    for (const SprtPivot_* p : turn)
        cornerKept = cornerKept || (p->top.x == 0.5f && p->top.y == 0.0f);
    EXPECT_TRUE(cornerKept);
    EXPECT_EQ(turn.front()->top.x, 0.0f);
    EXPECT_EQ(turn.back()->top.y, 0.5f);
    bvk::gf_disposeAllSprt(turn);

    // Pivots inserted between seeds (no corner bit) are never thinned.
    std::vector<SprtPivot_*> plain = chain({{0, 0, 2}, {0.25f, 0, 2}, {0.5f, 0, 2}}, 0x04);
    gf_thinPivotLine(plain);
    EXPECT_EQ(plain.size(), 3u);
    bvk::gf_disposeAllSprt(plain);

    // Two pivots: nothing to thin.
    std::vector<SprtPivot_*> two = chain({{0, 0, 2}, {0.1f, 0, 2}}, 0x0c);
    // Both ends of a chain stay, so a pair has no candidate to drop even at a spacing of 0.1.
    gf_thinPivotLine(two);
    EXPECT_EQ(two.size(), 2u);
    bvk::gf_disposeAllSprt(two);
}

TEST_F(PivotLines, ThinningWithZeroDistancesDoesNothing)
{
    for (int which = 0; which < 2; ++which) {
        // One distance is zeroed at a time while the other stays usable, so each must stop the
        // thinning by itself. The chain is straight, dense and all corners, so nothing else
        // protects its inner pivots.
        param.mdist = which == 0 ? 0.0f : 0.6f;
        param.space = which == 0 ? 1.5f : 0.0f;
        std::vector<SprtPivot_*> pivots = chain({{0, 0, 2}, {0.25f, 0, 2}, {0.5f, 0, 2}, {0.75f, 0, 2}}, 0x0c);
        gf_thinPivotLine(pivots);
        EXPECT_EQ(pivots.size(), 4u) << which;
        bvk::gf_disposeAllSprt(pivots);
    }
}

} // namespace
