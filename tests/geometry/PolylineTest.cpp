/*
 * Checks how a polyline's kind steers its clean-up: normalize() fixes the winding, drops a
 * near-duplicate closing point and refreshes area and box, while reducePoints() touches only the
 * points. Stale values are planted in some fields beforehand, so that an overwritten field can be
 * told from an untouched one. The rest covers copying, swapping and filtering of whole polylines.
 */
#include "geometry/Polyline.h"

#include <gtest/gtest.h>

using Line = bvk::Polyline<2, int>;
using Pts = std::vector<bvk::Point<2, int>>;
using Box = bvk::Primitive<2, 2, int>;

namespace {

// Sets only kind and points; box and area keep their defaults until a test updates them.
Line make(uint8_t kind, Pts points)
{
    Line l;
    l.kind = kind;
    l.points = std::move(points);
    return l;
}

// The second square is the first one read backwards, so a plain comparison of points proves a
// reversal.
const Pts kCcwSquare{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
const Pts kCwSquare{{0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}};

} // namespace

TEST(Polyline, NewState)
{
    Line l;
    EXPECT_EQ(l.kind, 1);
    EXPECT_EQ(l.tag, 0);
    EXPECT_EQ(l.area, 0.0f);
    EXPECT_EQ(l.spare, 0);
    EXPECT_TRUE(l.box.isEmpty());
    EXPECT_TRUE(l.points.empty());
}

TEST(Polyline, Normalize)
{
    struct Case { const char* name; uint8_t kind; Pts in; Pts out; float area; Box box; };
    // Closeness is judged per axis: (3, 4) goes because 3 and 4 are both below 5, though it lies
    // as far from the start as (0, 5), which stays. Area is in units of 1000 x 1000, so 502500
    // reads 0.5025.
    const Case cases[] = {
        {"closing point within 5", 6, {{0, 0}, {1000, 0}, {1000, 1000}, {3, 4}},
         {{0, 0}, {1000, 0}, {1000, 1000}}, 0.5f, Box(0, 0, 1000, 1000)},
        {"5 is not below 5", 6, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 5}},
         {{0, 0}, {1000, 0}, {1000, 1000}, {0, 5}}, 0.5025f, Box(0, 0, 1000, 1000)},
        {"triangle keeps its repeat", 6, {{0, 0}, {1000, 0}, {0, 0}},
         {{0, 0}, {1000, 0}, {0, 0}}, 0.0f, Box(0, 0, 1000, 0)},
        {"hole from ccw", 10, kCcwSquare, kCwSquare, -1.0f, Box(0, 0, 1000, 1000)},
        {"outer from cw", 6, kCwSquare, kCcwSquare, 1.0f, Box(0, 0, 1000, 1000)},
        {"hole stays cw", 10, kCwSquare, kCwSquare, -1.0f, Box(0, 0, 1000, 1000)},
        {"open keeps order", 5, kCwSquare, kCwSquare, 0.0f, Box(0, 0, 1000, 1000)},
        {"hatch keeps order", 0, kCwSquare, kCwSquare, 0.0f, Box(0, 0, 1000, 1000)},
    };
    for (const Case& c : cases) {
        Line l = make(c.kind, c.in);
        l.area = 42.0f;
        l.normalize();
        EXPECT_EQ(l.points, c.out) << c.name;
        EXPECT_FLOAT_EQ(l.area, c.area) << c.name;
        EXPECT_EQ(l.box, c.box) << c.name;
        EXPECT_EQ(l.kind, c.kind) << c.name;
    }
    // A closed kind without orientation bit keeps its area.
    Line l = make(2, kCwSquare);
    l.area = 7.0f;
    l.normalize();
    EXPECT_EQ(l.area, 7.0f);
    EXPECT_EQ(l.points, kCwSquare);
}

TEST(Polyline, Usable)
{
    // Kind 6 needs three points, kinds 5 and 0 only two.
    EXPECT_FALSE(make(6, {{0, 0}, {1, 1}}).isUsable());
    EXPECT_TRUE(make(6, {{0, 0}, {1, 1}, {2, 0}}).isUsable());
    EXPECT_FALSE(make(5, {{0, 0}}).isUsable());
    EXPECT_TRUE(make(5, {{0, 0}, {1, 1}}).isUsable());
    EXPECT_TRUE(make(0, {{0, 0}, {1, 1}}).isUsable());
}

TEST(Polyline, ReducePoints)
{
    struct Case { Pts in; Pts out; };
    const Case cases[] = {
        {{{0, 0}, {100, 0}, {200, 0}, {300, 0}}, {{0, 0}, {300, 0}}},
        {{{0, 0}, {100, 0}, {50, 1}}, {{0, 0}, {100, 0}}},        // turns back
        {{{0, 0}, {10, 0}, {200, 0}}, {{0, 0}, {200, 0}}},        // too close to the first
        {{{0, 0}, {100, 0}, {100, 100}}, {{0, 0}, {100, 0}, {100, 100}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Line l = make(5, c.in);
        // This box and area do not match the points, which shows that reducePoints() leaves both
        // alone.
        l.box = Box(1, 2, 3, 4);
        l.area = 3.0f;
        l.reducePoints(10, 400);
        EXPECT_EQ(l.points, c.out);
        EXPECT_EQ(l.box, Box(1, 2, 3, 4));
        EXPECT_EQ(l.area, 3.0f);
    }
}

TEST(Polyline, CopyAndSwapLeaveSpare)
{
    Line a = make(10, kCwSquare);
    a.tag = 3;
    a.area = -1.0f;
    a.spare = 9;
    a.updateBox();
    // The copy takes the other fields but not spare, so b has the default 0 and not 9.
    Line b(a);
    EXPECT_EQ(b.points, a.points);
    EXPECT_EQ(b.box, a.box);
    EXPECT_EQ(b.tag, 3);
    EXPECT_EQ(b.kind, 10);
    EXPECT_EQ(b.area, -1.0f);
    EXPECT_EQ(b.spare, 0);

    Line c;
    c.spare = 4;
    // Swapping leaves each spare where it was: 4 stays with c, 9 with a.
    c.swap(a);
    EXPECT_EQ(c.points, kCwSquare);
    EXPECT_EQ(c.tag, 3);
    EXPECT_EQ(c.spare, 4);
    EXPECT_EQ(a.spare, 9);
    EXPECT_EQ(a.kind, 1);
    EXPECT_TRUE(a.points.empty());
}

TEST(Polyline, KeepUsablePolylines)
{
    std::vector<Line> dst(1);
    // The first entry has kind 6 but only two points, so it is dropped and the other two land
    // behind the existing one.
    std::vector<Line> src{make(6, {{0, 0}, {1, 0}}), make(5, {{0, 0}, {1, 0}}), make(6, kCcwSquare)};
    gf_keepUsablePolylines(dst, src);
    ASSERT_EQ(dst.size(), 3u);
    EXPECT_EQ(dst[1].kind, 5);
    EXPECT_EQ(dst[2].points, kCcwSquare);
    EXPECT_TRUE(src.empty());
}
