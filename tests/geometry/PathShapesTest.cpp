// The plane helpers of the cell layout: smallest turned box, path area and centroid, float box
// area and the removal of empty boxes.

#include "geometry/PathShapes.h"

#include <gtest/gtest.h>

#include <cmath>

using bvk::Path64;
using bvk::Point64;
using FloatBox = bvk::Primitive<2, 2, float>;
using P2 = bvk::Point<2, float>;

TEST(PathShapes, CentroidAndSignedArea)
{
    struct Case {
        const char* name;
        Path64 path;
        double area;
        Point64 centroid;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100.0, {5, 5}},
        {"clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, -100.0, {5, 5}},
        {"two points", {{0, 0}, {10, 0}}, 0.0, {0, 0}},
        {"empty", {}, 0.0, {0, 0}},
        {"triangle", {{0, 0}, {3, 0}, {0, 3}}, 4.5, {1, 1}},
        // Halves round away from zero on both sides of the origin.
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1.0, {1, 1}},
        {"unit square below zero", {{-1, -1}, {0, -1}, {0, 0}, {-1, 0}}, 1.0, {-1, -1}},
        {"far rectangle", {{3000000, -2000000}, {4250000, -2000000}, {4250000, 2000000}, {3000000, 2000000}},
         1.25e6 * 4.0e6, {3625000, 0}},
        {"collinear", {{0, 0}, {5, 0}, {10, 0}}, 0.0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(gf_pathSignedArea(c.path), c.area);
        const Point64 got = gf_pathCentroid(c.path);
        EXPECT_EQ(got.x, c.centroid.x);
        EXPECT_EQ(got.y, c.centroid.y);
    }
}

TEST(PathShapes, MinAreaBoxAngle)
{
    // An axis-aligned square: no turn gives a strictly smaller box, so nothing turns.
    FloatBox box;
    const std::vector<P2> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_EQ(gf_minAreaBoxAngle(box, square, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(box.x0, 0.0f);
    EXPECT_FLOAT_EQ(box.y1, 4.0f);
    EXPECT_FLOAT_EQ(box.area(), 16.0f);

    // A 10 x 2 rectangle turned by -30 degrees comes back aligned at +30 degrees.
    std::vector<P2> turned;
    const double a = -30.0 * M_PI / 180.0;
    for (const P2& p : std::vector<P2>{{-5, -1}, {5, -1}, {5, 1}, {-5, 1}})
        turned.emplace_back(float(std::cos(a) * p.x - std::sin(a) * p.y), float(std::sin(a) * p.x + std::cos(a) * p.y));
    const float angle = gf_minAreaBoxAngle(box, turned, 2.0f);
    EXPECT_NEAR(angle, 15 * 2 * 0.01745329252, 1e-6);
    EXPECT_NEAR(box.area(), 20.0f, 1e-3f);
    EXPECT_NEAR(box.x1 - box.x0, 10.0f, 1e-4f);

    // Nothing to turn: the empty box and no angle.
    EXPECT_EQ(gf_minAreaBoxAngle(box, {}, 2.0f), 0.0f);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_EQ(box.area(), 0.0f);
}

TEST(PathShapes, FloatBoxAreaAndEmptyBoxesDropped)
{
    FloatBox box;
    EXPECT_EQ(box.area(), 0.0f);
    box.extend(P2(1, 2));
    box.extend(P2(3, 5));
    EXPECT_FLOAT_EQ(box.area(), 6.0f);

    using Box = bvk::Primitive<2, 2, int>;
    std::vector<Box> boxes = {Box(0, 0, 1, 1), Box(), Box(5, 5, 6, 7), Box(), Box()};
    gf_dropEmptyBoxes(boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], Box(0, 0, 1, 1));
    EXPECT_EQ(boxes[1], Box(5, 5, 6, 7));
    std::vector<Box> none = {Box()};
    gf_dropEmptyBoxes(none);
    EXPECT_TRUE(none.empty());
}
