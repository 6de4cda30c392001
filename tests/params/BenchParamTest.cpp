/*
 * Checks BenchParam through its public members: what a reset writes, the box and area derived from
 * sizes, gaps and plate counts, the plate decisions, the ordering, and the config text in both
 * directions. The table tests give each row a fresh object, so no row sees another's changes. Many
 * expected numbers build on the reset values (size 140 x 140 x 120, radius 5, one plate), so
 * changing a default moves results well beyond the reset test.
 */
#include "params/BenchParam.h"

#include "ParamTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using bvk::BenchParam;

namespace {

// Reset, then the given grid.
void setGrid(BenchParam& b, int numX, int numY, bool single)
{
    // The reset comes first because it writes numX, numY and single itself; called last it would
    // undo the grid. It leaves the gaps alone, so tests set those separately.
    b.resetDefaults();
    b.numX = numX;
    b.numY = numY;
    b.single = single;
}

} // namespace

TEST(BenchParam, ResetValues)
{
    BenchParam b;
    EXPECT_EQ(b.sizeX, 0.f);
    EXPECT_EQ(b.numX, 0);
    // Values unlike the defaults, so the checks below can tell a field the reset wrote from one it
    // left alone.
    b.gapX = 5.f;
    b.gapY = 6.f;
    b.single = false;
    b.shape = 1;
    b.extrem = 3.f;
    b.bolts = {{1.f, 2.f, 3.f}};
    b.image = "old";
    b.resetDefaults();
    EXPECT_EQ(b.radius, 5.f);
    EXPECT_EQ(b.powder, 0.1f);
    EXPECT_EQ(b.galva, 1);
    EXPECT_TRUE(b.single);
    EXPECT_EQ(b.shape, 0);
    EXPECT_EQ(b.extrem, 0.f);
    EXPECT_EQ(b.sizeZ, 120.f);
    EXPECT_EQ(b.numY, 1);
    EXPECT_TRUE(b.bolts.empty());
    EXPECT_TRUE(b.image.empty());
    // The gaps are not part of the reset.
    EXPECT_EQ(b.gapX, 5.f);
    EXPECT_EQ(b.gapY, 6.f);
}

TEST(BenchParam, BoxAndArea)
{
    BenchParam b;
    b.resetDefaults();
    auto box = b.box();
    EXPECT_EQ(box.x0, -70.f);
    EXPECT_EQ(box.y0, -70.f);
    EXPECT_EQ(box.z0, 0.f);
    EXPECT_EQ(box.x1, 70.f);
    EXPECT_EQ(box.y1, 70.f);
    EXPECT_EQ(box.z1, 120.f);
    EXPECT_EQ(b.area(), 19600.f);
    b.shape = 1;
    // Shape 1 is measured as a circle of diameter 140: pi * 70 * 70 = 15393.804. Floats of this
    // size lie about 0.001 apart, so the tolerance is roughly one step.
    EXPECT_NEAR(b.area(), 15393.804f, 1e-3f);
    b.shape = 2;
    EXPECT_EQ(b.area(), 19600.f);

    BenchParam two;
    setGrid(two, 2, 1, false);
    two.gapX = 5.f;
    two.gapY = 7.f;
    box = two.box();
    // Two plates and one gap along X: 2 * 140 + 5 = 285, half of it on each side of zero. The area
    // below counts the gap too.
    EXPECT_EQ(box.x0, -142.5f);
    EXPECT_EQ(box.x1, 142.5f);
    // One plate along Y: its gap is subtracted once and added once.
    EXPECT_EQ(box.y0, -70.f);
    EXPECT_EQ(box.y1, 70.f);
    EXPECT_EQ(two.area(), 285.f * 140.f);
}

TEST(BenchParam, PlateTests)
{
    struct Case {
        int numX, numY;
        bool single;
        float sizeY, scope;
        bool border, multi, multiForced, singleAfterFix;
    };
    // With the argument true, the rows fit a product of the counts whose magnitude must exceed 1:
    // -2 x 1 passes, 0 x -2 does not. With false, single must be set as well. For sizeY 100 the
    // border turns between scope 130 and 131. INT_MIN times INT_MIN is 2^62, which no 32-bit int
    // holds.
    const Case cases[] = {
        {1, 1, false, 140, 1000, false, false, false, true},
        {2, 1, false, 100, 131, true, false, true, false},
        {2, 1, false, 100, 130, false, false, true, false},
        {-2, 1, false, 100, 131, true, false, true, false},
        {2, 2, false, 140, 0, false, false, true, false},
        {2, 2, true, 140, 0, false, true, true, true},
        {0, -2, false, 140, 200, false, false, false, true},
        {INT_MIN, INT_MIN, false, 140, 200, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numX << " x " << c.numY << " scope " << c.scope);
        BenchParam b;
        setGrid(b, c.numX, c.numY, c.single);
        b.sizeY = c.sizeY;
        b.scope = c.scope;
        b.gapX = 5.f;
        b.gapY = 5.f;
        EXPECT_EQ(b.checkBorder(), c.border);
        EXPECT_EQ(b.isMultiPlate(false), c.multi);
        EXPECT_EQ(b.isMultiPlate(true), c.multiForced);
        // Runs after the queries because it changes single and the gaps. A grid that fails the
        // forced test becomes single, and a single one loses its gaps: 1 x 1 ends with 0, 2 x 1
        // keeps 5.
        b.fixSingle();
        EXPECT_EQ(b.single, c.singleAfterFix);
        EXPECT_EQ(b.gapX, c.singleAfterFix ? 0.f : 5.f);
        EXPECT_EQ(b.gapY, c.singleAfterFix ? 0.f : 5.f);
    }
}

TEST(BenchParam, Precedes)
{
    struct Case {
        int order, a, b;
        bool result;
    };
    // Order 0 puts the smaller value first, order 1 the larger, and equal values do not precede
    // each other. Orders 7 and -1 give true whatever the pair. INT_MIN has no positive counterpart
    // in an int, so that row covers the widest pair.
    const Case cases[] = {
        {0, 1, 2, true},   {0, 2, 1, false},  {0, 3, 3, false},       {1, 2, 1, true},
        {1, 1, 2, false},  {2, -5, 3, true},  {2, 3, -5, false},      {2, 4, -4, false},
        {2, INT_MIN, INT_MAX, true},          {7, -5, 3, true},       {7, 3, -5, true},
        {-1, 3, 3, true},
    };
    for (const Case& c : cases) {
        BenchParam b;
        b.resetDefaults();
        b.order = int8_t(c.order);
        EXPECT_EQ(b.precedes(c.a, c.b), c.result) << c.order << ": " << c.a << ", " << c.b;
    }
}

TEST(BenchParam, Reads)
{
    struct Case {
        const char* text;
        std::function<bool(const BenchParam&)> holds;
    };
    const Case cases[] = {
        {"size=200", [](const BenchParam& b) { return b.sizeX == 200 && b.sizeY == 140 && b.sizeZ == 120; }},
        {"size=200,210,90,5", [](const BenchParam& b) { return b.sizeX == 200 && b.sizeY == 210 && b.sizeZ == 90; }},
        {"size=", [](const BenchParam& b) { return b.sizeX == 140 && b.sizeZ == 120; }},
        {"size=,,50", [](const BenchParam& b) { return b.sizeX == 50 && b.sizeY == 140; }},
        {"size=x,2", [](const BenchParam& b) { return b.sizeX == 0 && b.sizeY == 2; }},
        {"num=3", [](const BenchParam& b) { return b.numX == 3 && b.numY == 1; }},
        {"num=2.9,-4", [](const BenchParam& b) { return b.numX == 2 && b.numY == -4; }},
        {"gap=1.5,2.5", [](const BenchParam& b) { return b.gapX == 1.5f && b.gapY == 2.5f; }},
        {"bolts=1,2,3", [](const BenchParam& b) {
             // Numbers are taken in pairs, so the odd 3 is dropped; z comes from the radius, 5
             // after the reset.
             return b.bolts.size() == 1 && b.bolts[0].x == 1 && b.bolts[0].y == 2 && b.bolts[0].z == 5;
         }},
        {"radius=7.5;bolts=1,2,-3,4", [](const BenchParam& b) {
             return b.bolts.size() == 2 && b.bolts[1].x == -3 && b.bolts[1].y == 4 && b.bolts[1].z == 7.5f;
         }},
        {"bolts=", [](const BenchParam& b) { return b.bolts.empty(); }},
        {"single=abc", [](const BenchParam& b) { return !b.single; }},
        {"single=2", [](const BenchParam& b) { return b.single; }},
        {"exclip= 1", [](const BenchParam& b) { return b.exclip; }},
        {"powder=abc", [](const BenchParam& b) { return b.powder == 0.1f; }},
        {"powder=0.25mm", [](const BenchParam& b) { return b.powder == 0.25f; }},
        {"galva=", [](const BenchParam& b) { return b.galva == 1; }},
        {"galva=300", [](const BenchParam& b) { return b.galva == 44; }},
        {"shape=1", [](const BenchParam& b) { return b.shape == 1; }},
        {"image=plate 1.png", [](const BenchParam& b) { return b.image == "plate 1.png"; }},
    };
    for (const Case& c : cases) {
        BenchParam b;
        b.resetDefaults();
        // A bolt the text has to replace or, for an empty list, remove.
        b.bolts = {{9.f, 9.f, 9.f}};
        readText(b, c.text);
        EXPECT_TRUE(c.holds(b)) << c.text;
    }
}

TEST(BenchParam, ListsAreWrittenWithTheirCommas)
{
    BenchParam b;
    b.resetDefaults();
    b.bolts = {{-60.f, -60.f, 5.f}, {60.f, 60.f, 5.f}};
    KeyValueConfig config;
    b.writeConfig(config, std::string());
    // The stored value ends in a comma, while the text form checked last does not. Only x and y of
    // a bolt are written, since reading fills z from the radius.
    EXPECT_EQ(config.valueOf("size").toStdString(), "140,140,120,");
    EXPECT_EQ(config.valueOf("num").toStdString(), "1,1,");
    EXPECT_EQ(config.valueOf("bolts").toStdString(), "-60,-60,60,60,");
    EXPECT_TRUE(textOf(b).contains("\nbolts=-60,-60,60,60\n"));
}
