// Part statistics and stepping over the layout's selection.

#include "operations/CountPart3D.h"
#include "tests/operations/OperationFixtures.h"

#include <QSignalSpy>

using bvk::CountPart3D;
using bvk::OperationState;

// Checks part statistics on cubes whose values can be worked out by hand, and the switching of the
// selection to a single part. The queries work on the layout's current selection and hand back
// both the figures and the parts they cover, so each test sets the selection first. The operation
// is a shared instance whose mode outlives a test, hence the reset to 0 on both sides.
class CountPart3DTest : public OperationTest
{
protected:
    CountPart3D* count = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        count = CountPart3D::instance();
        count->mode = 0;
    }
    void TearDown() override
    {
        count->mode = 0;
        OperationTest::TearDown();
    }
};

TEST_F(CountPart3DTest, CentroidOfAMovedCubeAndNoneForTwoParts)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(20, 30, "b.stl");
    PartsManager::translatePart(a->id, {5, -3, 2});
    count->mode = 2;
    selectOnly({a});
    count->activate();
    EXPECT_EQ(bvk::currentOperationType, 0);
    EXPECT_EQ(OperationState::instance().pickedPart, a);

    std::vector<Part3D*> parts;
    bvk::Point<3, float> c;
    count->pickedCentroid(c, parts);
    ASSERT_EQ(parts.size(), 1u);
    // Unmoved, the centre is (5, 5, 5); the shift by (5, -3, 2) gives (10, 2, 7), so a centroid
    // that ignored the move would fail.
    EXPECT_NEAR(c.x, 10.0f, 1e-4f);
    EXPECT_NEAR(c.y, 2.0f, 1e-4f);
    EXPECT_NEAR(c.z, 7.0f, 1e-4f);

    selectOnly({a, b});
    parts.clear();
    count->pickedCentroid(c, parts);
    EXPECT_EQ(parts.size(), 2u);
    // c still held the first centroid, so these zeros must have been written by the call for two
    // parts.
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
}

TEST_F(CountPart3DTest, SumsOverTheSelection)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(20, 30, "b.stl");
    std::vector<Part3D*> parts;
    // Starting values no sum can give here, so the zeros below prove that an empty selection still
    // writes its outputs.
    float va[2] = {-1, -1};
    unsigned fv[2] = {9, 9};
    PartsManager::setSelected(0, false);
    count->sumVolumeArea(va, parts);
    count->sumFacesVertices(fv, parts);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(va[0], 0.0f);
    EXPECT_EQ(va[1], 0.0f);
    EXPECT_EQ(fv[0], 0u);
    EXPECT_EQ(fv[1], 0u);

    selectOnly({a, b});
    parts.clear();
    count->sumVolumeArea(va, parts);
    // Edges 10 and 20: volumes 1000 and 8000, areas 6 * 100 and 6 * 400.
    EXPECT_NEAR(va[0], 1000.0f + 8000.0f, 0.1f);
    EXPECT_NEAR(va[1], 600.0f + 2400.0f, 0.1f);
    count->sumFacesVertices(fv, parts);
    // Each cube has 12 triangles and 8 shared vertices.
    EXPECT_EQ(fv[0], 24u);
    EXPECT_EQ(fv[1], 16u);

    // A group without a mesh adds nothing to the counts.
    Part3D* group = PartsManager::createGroup(QStringLiteral("g"));
    ASSERT_NE(group, nullptr);
    // Adds to the selection of a and b, so the group is listed as the third part.
    PartsManager::setSelected(group->id, true);
    parts.clear();
    count->sumFacesVertices(fv, parts);
    EXPECT_EQ(parts.size(), 3u);
    EXPECT_EQ(fv[0], 24u);
}

TEST_F(CountPart3DTest, SelectPartShowsOnePartAndZeroNone)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    count->mode = 1;
    count->activate();
    QSignalSpy part(count, &CountPart3D::syncPart);
    QSignalSpy selection(doc, &Layout3D::selectChanged);

    count->selectPart(b->id);
    EXPECT_FALSE(a->slct);
    EXPECT_TRUE(b->slct);
    ASSERT_EQ(part.count(), 1);
    EXPECT_EQ(part.last().at(0).value<Part3D*>(), b);

    // The low 16 bits of 0x10000 are zero, so cut to 16 bits it reads as 0; it must deselect
    // everything and send a null part.
    count->selectPart(0x10000);
    EXPECT_FALSE(a->slct);
    EXPECT_FALSE(b->slct);
    EXPECT_EQ(selection.count(), 2);
    ASSERT_EQ(part.count(), 2);
    EXPECT_EQ(part.last().at(0).value<Part3D*>(), nullptr);
    EXPECT_FALSE(count->isMultiSelect());
    count->mode = 2;
    EXPECT_TRUE(count->isMultiSelect());
}
