// The net batch's scan helpers: scan segments over a contour lifted onto the batch's faces.

#include "SupportDoubles.h"

#include "supports/SprtNetsBatch.h"

#include <cmath>
#include <iterator>

using namespace supports_test;
using bvk::Point;

namespace {

class NetsBatch : public bvk::SprtNetsBatch
{
public:
    NetsBatch() { ++liveBatches(); }
    ~NetsBatch() override { --liveBatches(); }
    void buildInner() override {}
    void buildOutline() override {}
};

// A downward 4 mm square at z 5 over (0, 0)-(4, 4) as the batch's faces.
class NetsBatchTest : public SupportTest
{
protected:
    void SetUp() override
    {
        SupportTest::SetUp();
        addSquare(faces, 2.0f, 2.0f, 2.0f, 5.0f, false);
        batch.faces = faces.data();
        batch.faceIds = allIds(faces);
    }
    void TearDown() override
    {
        batch.clear();
        SupportTest::TearDown();
    }

    std::vector<bvk::SprtFace> faces;
    NetsBatch batch;
};

} // namespace

// A 1.8 mm square at 0.5 mm spacing: three rows and three columns through its centre, each end
// lifted onto the faces when over them and left at 0 otherwise; no spacing, no points.
TEST_F(NetsBatchTest, ScanPointsLiftedOntoTheFaces)
{
    struct Case {
        int x0, y0; // the square's lower corner, micrometres
        float space;
        size_t points;
        float z; // of every point
    } cases[] = {{1100, 1100, 0.5f, 12, 5.0f}, {11100, 1100, 0.5f, 12, 0.0f}, {1100, 1100, 0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << " at " << c.space);
        param.space = c.space;
        const bvk::Contour<2, int> contour = squareContour(c.x0, c.y0, c.x0 + 1800, c.y0 + 1800);
        std::vector<bvk::OutlinePoint> out(3);
        batch.scanPoints(out, contour);
        ASSERT_EQ(out.size(), c.points);
        for (const bvk::OutlinePoint& p : out) {
            EXPECT_NEAR(p.position.z, c.z, 1e-5f);
            EXPECT_EQ(p.normal.x, 0.0f);
            EXPECT_EQ(p.normal.y, 0.0f);
            EXPECT_EQ(p.normal.z, 0.0f);
            // Every end lies on the square's border.
            const float x = p.position.x * 1000.0f - float(c.x0), y = p.position.y * 1000.0f - float(c.y0);
            const bool onBorder = std::fabs(x) < 2 || std::fabs(x - 1800) < 2 || std::fabs(y) < 2 ||
                                  std::fabs(y - 1800) < 2;
            EXPECT_TRUE(onBorder) << x << "," << y;
        }
    }
}

// Each scan segment becomes one more two-point outline; the outlines already there stay.
TEST_F(NetsBatchTest, ScanLinesBecomeOutlines)
{
    batch.outlines.push_back({{{0, 0, 5}, {0, 0, -1}}, {{1, 0, 5}, {0, 0, -1}}});
    param.space = 0.5f;
    batch.scanLinesToOutlines(squareContour(1100, 1100, 2900, 2900));
    ASSERT_EQ(batch.outlines.size(), 7u);
    EXPECT_EQ(batch.outlines.front()[0].normal.z, -1.0f);
    size_t rows = 0;
    for (auto it = std::next(batch.outlines.begin()); it != batch.outlines.end(); ++it) {
        ASSERT_EQ(it->size(), 2u);
        for (const bvk::OutlinePoint& p : *it) {
            EXPECT_NEAR(p.position.z, 5.0f, 1e-5f);
            EXPECT_EQ(p.normal.z, 0.0f);
        }
        if ((*it)[0].position.y == (*it)[1].position.y)
            ++rows;
    }
    EXPECT_EQ(rows, 3u);
    param.space = 0.0f;
    batch.scanLinesToOutlines(squareContour(1100, 1100, 2900, 2900));
    EXPECT_EQ(batch.outlines.size(), 7u);
}

TEST_F(NetsBatchTest, FaceAboveAndClear)
{
    struct Case {
        float x, y, z;
    } cases[] = {{1, 1, 5}, {4.02f, 2, 5}, {10, 10, 0}};
    for (const Case& c : cases) {
        const float xy[2] = {c.x, c.y};
        Point<3, float> out(9, 9, 9);
        batch.faceAbove(out, xy);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
        EXPECT_NEAR(out.z, c.z, 1e-5f);
    }
    batch.blockCount = 3;
    batch.blockContour = squareContour(0, 0, 1000, 1000);
    batch.guideLines.push_back({{0, 0}, {1, 1}});
    batch.clear();
    EXPECT_EQ(batch.blockCount, 0);
    EXPECT_FALSE(batch.blockContour.hasContent());
    EXPECT_TRUE(batch.guideLines.empty());
    EXPECT_EQ(batch.faces, nullptr);
    EXPECT_TRUE(batch.faceIds.empty());
}
