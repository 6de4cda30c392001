/*
 * Checks how layout items are built from triangle soups, set out in a grid or on an arc, and
 * applied to the soups again. An item pairs a box with a column-major 4x4 matrix: the layouts read
 * the box and write the matrix, and gf_appendLaidOut then moves soup i by the matrix of item i.
 * Results that must be exact are compared bit for bit, the others with a tolerance. The last tests
 * cover the point grid and the z rotation on their own.
 */
#include "geometry/LayoutItem.h"

#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

using bvk::LayoutItem;
using bvk::TriangleSoup;
using P3 = bvk::Point<3, float>;

namespace {

LayoutItem itemOfBox(float halfWidth, float halfHeight)
{
    LayoutItem item;
    item.box.extend({-halfWidth, -halfHeight, 0});
    item.box.extend({halfWidth, halfHeight, 1});
    return item;
}

// The item's box moved by its matrix (the layouts only translate here).
bvk::Primitive<3, 2, float> placed(const LayoutItem& item)
{
    // Two opposite corners are enough only while the matrix keeps the axes: under a rotation they
    // would no longer span the turned box, so the arc tests transform single points instead.
    bvk::Primitive<3, 2, float> b;
    b.extend(gf_transformPoint4(item.matrix, {item.box.x0, item.box.y0, item.box.z0}));
    b.extend(gf_transformPoint4(item.matrix, {item.box.x1, item.box.y1, item.box.z1}));
    return b;
}

// The expected numbers below count on a box centred at (x, y) that stands on z = 0 and reaches up
// to z = d.
TriangleSoup boxSoup(float w, float h, float d, float x, float y)
{
    TriangleSoup soup;
    bvk::makeCubeMesh(soup, {w, h, d}, true, true);
    soup.translate({x, y, 0});
    return soup;
}

} // namespace

TEST(LayoutItem, NewItemIsEmptyAndUnmoved)
{
    const LayoutItem item;
    EXPECT_TRUE(item.box.isEmpty());
    EXPECT_TRUE(gf_isIdentity4(item.matrix));
}

TEST(LayoutItem, ItemsFromSoupsScaleToTheTallest)
{
    std::vector<LayoutItem> items(3);
    // A mark that shows whether the call with no soups rewrites the items.
    items[0].matrix[12] = 7;
    gf_layoutItemsFromSoups({}, items, 10);
    ASSERT_EQ(items.size(), 3u); // no soup: untouched
    EXPECT_EQ(items[0].matrix[12], 7.0f);

    // The heights in y are 5 and 2.5, so the target 10 gives the factor 10 / 5 = 2 for both; the
    // lower box does not get a factor 4 of its own.
    const std::vector<TriangleSoup> soups{boxSoup(3, 5, 2, 1, 0), boxSoup(2, 2.5f, 4, 0, 1)};
    gf_layoutItemsFromSoups(soups, items, 10);
    ASSERT_EQ(items.size(), 2u);
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const LayoutItem& item : items)
        EXPECT_EQ(0, std::memcmp(item.matrix, scale, sizeof(scale)));
    // The box is stored already scaled: width 3 centred at x = 1 starts at -0.5, which becomes -1.
    EXPECT_EQ(items[0].box.x0, (1 - 1.5f) * 2);
    EXPECT_EQ(items[0].box.y1, 2.5f * 2);
    EXPECT_EQ(items[0].box.z1, 2.0f); // depth is not scaled
    EXPECT_EQ(items[1].box.y0, (1 - 1.25f) * 2);
    EXPECT_EQ(items[1].box.y1, (1 + 1.25f) * 2);
    EXPECT_EQ(items[1].box.z1, 4.0f);

    // A target height this small switches scaling off. The items still hold the factor 2 from the
    // call before, so this also shows that matrix and box are written anew: 1 + 1.25 = 2.25.
    gf_layoutItemsFromSoups(soups, items, 0.0009f);
    EXPECT_TRUE(gf_isIdentity4(items[1].matrix));
    EXPECT_EQ(items[1].box.y1, 2.25f);

    // An empty soup gets an empty box and counts as no height.
    gf_layoutItemsFromSoups({TriangleSoup(), boxSoup(1, 4, 1, 0, 0)}, items, 2);
    EXPECT_TRUE(items[0].box.isEmpty());
    // Only the second soup has a height, so the factor is 2 / 4.
    EXPECT_EQ(items[1].matrix[5], 0.5f);
}

TEST(LayoutItem, FlatSoupsAreNotScaledToInfinity)
{
    TriangleSoup flat;
    bvk::makeFaceMesh(flat, {4, 0, 3}); // upright sheet in y = 0: no height in y
    std::vector<LayoutItem> items;
    // Neither soup has a height in y, so there is nothing to divide the target 10 by.
    gf_layoutItemsFromSoups({flat, TriangleSoup()}, items, 10);
    ASSERT_EQ(items.size(), 2u);
    for (const LayoutItem& item : items) {
        EXPECT_TRUE(gf_isIdentity4(item.matrix));
        // Checked apart from the identity, because NaN makes comparisons false and could slip
        // through a test against a tolerance.
        for (float v : item.matrix)
            EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(items[0].box.x1, 2.0f);
}

TEST(LayoutItem, AppendLaidOutTransformsEachSoupByItsItem)
{
    const std::vector<TriangleSoup> soups{boxSoup(1, 1, 1, 0, 0), boxSoup(2, 2, 2, 0, 0)};
    std::vector<LayoutItem> items(2);
    // gf_rotationZ writes all 16 elements, so the translation in elements 12 to 14 has to be set
    // after it.
    gf_rotationZ(items[1].matrix, 3.1415926536 / 2);
    items[1].matrix[12] = 10;
    items[1].matrix[14] = -1;
    // One triangle is already in the output; it must survive, which is why the offsets below start
    // at 1.
    TriangleSoup out{soups[0].front()};
    gf_appendLaidOut(out, soups, items);
    ASSERT_EQ(out.size(), 1 + soups[0].size() + soups[1].size());
    // The first item still has the identity, so its triangles must arrive unchanged to the last
    // bit.
    EXPECT_EQ(0, std::memcmp(&out[1], soups[0].data(), soups[0].size() * sizeof(out[0])));
    for (size_t i = 0; i < soups[1].size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const P3& src = soups[1][i].v[k];
            const P3& p = out[1 + soups[0].size() + i].v[k];
            // The quarter turn takes (x, y) to (-y, x) before the move by (10, 0, -1): the corner
            // (1, -1, 2) lands on (11, 1, 1).
            EXPECT_NEAR(p.x, 10 - src.y, 1e-6);
            EXPECT_NEAR(p.y, src.x, 1e-6);
            EXPECT_EQ(p.z, src.z - 1);
        }

    TriangleSoup none;
    gf_appendLaidOut(none, soups, std::vector<LayoutItem>(1));
    EXPECT_TRUE(none.empty()); // fewer items than soups
}

TEST(LayoutItem, GridWithTheWrongCountChangesNothing)
{
    std::vector<LayoutItem> items{itemOfBox(1, 1), itemOfBox(2, 2), itemOfBox(3, 3)};
    // Three items need columns * rows == 3. The pair -1, -3 does multiply to 3, so it is refused
    // for its signs and not for its product.
    for (const auto& cr : {std::pair<int, int>{2, 2}, {1, 2}, {-1, -3}, {0, 3}}) {
        gf_layoutInGrid(items, cr.first, 1, cr.second, 1);
        for (const LayoutItem& item : items)
            EXPECT_TRUE(gf_isIdentity4(item.matrix));
    }
}

// Random boxes centred on the origin: the first column stays centred, later columns share
// their left edge columnGap right of the previous column, rows run down rowGap apart.
TEST(LayoutItem, GridPlacesColumnsAndRows)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> half(0.5f, 6.0f);
    for (int round = 0; round < 20; ++round) {
        // Rounds 0 to 15 go through all 16 pairs of 1 to 4 columns and 1 to 4 rows; the last four
        // repeat the single row with other boxes.
        const int columns = 1 + round % 4, rows = 1 + round / 4 % 4;
        const float gc = 1.5f, gr = 0.75f;
        std::vector<LayoutItem> items;
        for (int k = 0; k < columns * rows; ++k)
            items.push_back(itemOfBox(half(rng), half(rng)));
        const std::vector<LayoutItem> before = items;
        gf_layoutInGrid(items, columns, gc, rows, gr);
        float previousRight = 0;
        for (int i = 0; i < columns; ++i) {
            float right = -1e30f;
            for (int j = 0; j < rows; ++j) {
                // Items fill the grid column by column: with 3 rows, item 4 is column 1, row 1.
                // Hence k - 1 is the item above whenever j > 0.
                const size_t k = size_t(i * rows + j);
                EXPECT_EQ(std::memcmp(&items[k].box, &before[k].box, sizeof(items[k].box)), 0);
                const auto b = placed(items[k]);
                if (i == 0)
                    EXPECT_NEAR(b.x0 + b.x1, 0.0f, 1e-5);
                else
                    EXPECT_NEAR(b.x0, previousRight + gc, 1e-4) << i << "," << j;
                if (j == 0) {
                    EXPECT_NEAR(b.y0 + b.y1, 0.0f, 1e-5);
                } else {
                    const auto above = placed(items[k - 1]);
                    EXPECT_NEAR(b.y1, above.y0 - gr, 1e-4) << i << "," << j;
                }
                // The widest item of a column decides where the next column starts.
                right = std::max(right, b.x1);
            }
            previousRight = right;
        }
    }
}

TEST(LayoutItem, HalfArcOfTwoReadsFromNineToThree)
{
    std::vector<LayoutItem> items{itemOfBox(1, 2), itemOfBox(1, 2)};
    items[1].box.x0 += 4; // box centres differ: each is moved to the top of the circle first
    items[1].box.x1 += 4;
    const float centre[2] = {100, 50};
    gf_layoutOnArc(items, 20, centre, true);
    const P3 c0 = gf_transformPoint4(items[0].matrix, {0, 0, 0});
    // This item's box runs from x = 3 to 5, so its centre is (4, 0) and not the origin.
    const P3 c1 = gf_transformPoint4(items[1].matrix, {4, 0, 0});
    EXPECT_NEAR(c0.x, 80, 1e-4);
    EXPECT_NEAR(c0.y, 50, 1e-4);
    EXPECT_NEAR(c1.x, 120, 1e-4);
    EXPECT_NEAR(c1.y, 50, 1e-4);
    // +90 degrees: the item's up (+y) points away from the centre (-x); -90 degrees: +x.
    EXPECT_NEAR(items[0].matrix[0], 0, 1e-6);
    // Elements 4 to 6 are the image of +y, here (-1, 0, 0).
    EXPECT_NEAR(items[0].matrix[4], -1, 1e-6);
    EXPECT_NEAR(items[1].matrix[0], 0, 1e-6);
    EXPECT_NEAR(items[1].matrix[4], 1, 1e-6);
}

TEST(LayoutItem, FullArcSpreadsEvenlyClockwise)
{
    std::vector<LayoutItem> items(4, itemOfBox(1, 1));
    const float centre[2] = {0, 0};
    gf_layoutOnArc(items, 10, centre, false);
    // On the closed circle the step is 360 / 4 = 90 degrees; a step of 360 / 3 would put the last
    // item on the first.
    const float expected[4][2] = {{-10, 0}, {0, 10}, {10, 0}, {0, -10}};
    for (size_t k = 0; k < 4; ++k) {
        const P3 c = gf_transformPoint4(items[k].matrix, {0, 0, 0});
        EXPECT_NEAR(c.x, expected[k][0], 1e-4) << k;
        EXPECT_NEAR(c.y, expected[k][1], 1e-4) << k;
        // The item's up points away from the centre.
        const P3 up = gf_transformPoint4(items[k].matrix, {0, 1, 0});
        EXPECT_NEAR(up.x - c.x, expected[k][0] / 10, 1e-5) << k;
        EXPECT_NEAR(up.y - c.y, expected[k][1] / 10, 1e-5) << k;
    }

    std::vector<LayoutItem> single(1, itemOfBox(1, 1));
    // With one item there is no first and last to spread between the ends of the half arc, so it
    // stays where it is.
    gf_layoutOnArc(single, 10, centre, true);
    EXPECT_TRUE(gf_isIdentity4(single[0].matrix));
}

TEST(LayoutItem, ArrayGridRunsXOutermost)
{
    std::vector<P3> points{{9, 9, 9}};
    // z runs fastest: the index is (ix * 3 + iy) * 2 + iz, so point 11 is ix = 1, iy = 2, iz = 1,
    // at (1.5, 4, -1). The point already in the list is replaced.
    gf_arrayGrid3d(points, 2, 1.5f, 3, 2, 2, -1);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points[0].x, 0.0f);
    EXPECT_EQ(points[1].z, -1.0f);
    EXPECT_EQ(points[2].y, 2.0f);
    EXPECT_EQ(points[11].x, 1.5f);
    EXPECT_EQ(points[11].y, 4.0f);
    EXPECT_EQ(points[11].z, -1.0f);
    for (const auto& counts : {std::array<int, 3>{0, 3, 2}, {2, -1, 2}, {2, 3, 0}}) {
        gf_arrayGrid3d(points, counts[0], 1, counts[1], 1, counts[2], 1);
        EXPECT_TRUE(points.empty());
    }
}

TEST(LayoutItem, RotationZTurnsCounterClockwise)
{
    float m[16];
    // Filled with 7 so that an element the function fails to write shows up.
    std::fill(m, m + 16, 7.0f);
    gf_rotationZ(m, 3.1415926536 / 6);
    const float c = float(std::cos(3.1415926536 / 6)), s = float(std::sin(3.1415926536 / 6));
    const float expected[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(m, expected, sizeof(m)));
}
