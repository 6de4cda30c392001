/*
 * Exercises the box type with integer and float coordinates. A reset or default box holds inverted
 * limits, low sides large and high sides small, so the first extend or merge simply takes over the
 * incoming values. The integer cases go from that empty state through growing, overlap and merging
 * to boxes built from 64-bit paths.
 */
#include "geometry/Primitive.h"

#include <gtest/gtest.h>

#include <cstring>

using Box = bvk::Primitive<2, 2, int>;

namespace {

uint32_t bitsOf(float f)
{
    // Copying the bytes gives the exact pattern, so the sentinel checks allow no rounding.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

TEST(Primitive, EmptySentinels)
{
    Box box(1, 2, 3, 4);
    box.reset();
    EXPECT_EQ(box, Box(268435465, 268435465, -268435455, -268435455));
    EXPECT_TRUE(box.isEmpty());
    EXPECT_TRUE(Box().isEmpty());

    bvk::Primitive<2, 2, float> f;
    EXPECT_EQ(bitsOf(f.x0), 0x60BED1D1u);
    EXPECT_EQ(bitsOf(f.y1), 0xE0AD78ECu);
    EXPECT_TRUE(f.isEmpty());
    f.extend({1.5f, -2.0f});
    EXPECT_FALSE(f.isEmpty());
    EXPECT_EQ(f.x0, 1.5f);
    EXPECT_EQ(f.y1, -2.0f);

    bvk::Primitive<3, 2, float> b3;
    EXPECT_EQ(bitsOf(b3.z0), 0x60BED1D1u);
    b3.extend({1, 2, 3});
    b3.extend({-1, 5, 0});
    EXPECT_EQ(b3.x0, -1);
    EXPECT_EQ(b3.y1, 5);
    EXPECT_EQ(b3.z0, 0);
    EXPECT_EQ(b3.z1, 3);
    b3.reset();
    EXPECT_TRUE(b3.isEmpty());
}

TEST(Primitive, ExtendAndEmptiness)
{
    Box box;
    box.extend({5, -7});
    EXPECT_EQ(box, Box(5, -7, 5, -7));
    // Emptiness is a threshold on the low side, not a test for x0 above x1: 0x0FFFFFFF with x1 = 0
    // still counts as filled, and one more makes the box empty.
    EXPECT_FALSE(Box(0x0FFFFFFF, 0, 0, 0).isEmpty());
    EXPECT_TRUE(Box(0x10000000, 0, 0, 0).isEmpty());
}

TEST(Primitive, Overlaps)
{
    struct Case { Box a, b; bool overlap; };
    const Case cases[] = {
        {Box(0, 0, 10, 10), Box(10, 10, 20, 20), true}, // corner touch
        {Box(0, 0, 10, 10), Box(11, 0, 20, 10), false},
        {Box(0, 0, 10, 10), Box(2, 2, 3, 3), true},
        {Box(0, 0, 10, 10), Box(0, 11, 10, 20), false},
        {Box(), Box(0, 0, 10, 10), false},
        {Box(), Box(), false},
    };
    for (const Case& c : cases) {
        // Overlap has to be symmetric, so each pair is asked both ways.
        EXPECT_EQ(c.a.overlaps(c.b), c.overlap) << c.b.x0 << "," << c.b.y0;
        EXPECT_EQ(c.b.overlaps(c.a), c.overlap) << c.b.x0 << "," << c.b.y0;
    }
    Box empty;
    EXPECT_FALSE(empty.overlaps(empty));
}

TEST(Primitive, Merge)
{
    struct Case { Box into, other, expected; };
    const Case cases[] = {
        {Box(0, 0, 10, 10), Box(5, -5, 20, 8), Box(0, -5, 20, 10)},
        {Box(), Box(1, 2, 3, 4), Box(1, 2, 3, 4)},          // empty takes the other box
        {Box(1, 2, 3, 4), Box(), Box(1, 2, 3, 4)},          // merging an empty box changes nothing
        {Box(), Box(), Box()},
    };
    for (const Case& c : cases) {
        Box box = c.into;
        EXPECT_EQ(&box.merge(c.other), &box);
        EXPECT_EQ(box, c.expected) << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1;
    }
}

TEST(Primitive, BoxFromPaths)
{
    Box box(0, 0, 1, 1);
    box.expandByPath({{-3, 4}, {0x100000005LL, -0x100000002LL}}); // low 32 bits: 5, -2
    EXPECT_EQ(box, Box(-3, -2, 5, 4));

    // The limits -3, -2, 5, 4 from before are dropped, and the empty path in the middle adds
    // nothing.
    box.setFromPaths({{{10, 10}}, {}, {{20, -1}, {15, 3}}});
    EXPECT_EQ(box, Box(10, -1, 20, 10));
    box.setFromPaths({});
    EXPECT_TRUE(box.isEmpty());
}
