// Measuring texts: clicks seeded through the face-pick record, and two-pick geometry seeded
// straight into the pick records where a table of angles says more than meshes would.

#include "operations/MeasurePart3D.h"
#include "scene/FacePick3D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationFixtures.h"

#include <QSignalSpy>

#include <cmath>

using bvk::MeasurePart3D;

class MeasurePart3DTest : public OperationTest
{
protected:
    MeasurePart3D* op = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = MeasurePart3D::instance();
    }
    void TearDown() override
    {
        op->resetData();
        OperationTest::TearDown();
    }
    // One face click: the face of the part, its world corners, normal and the hit point.
    void click(const Part3D* part, int face, const P3& hit)
    {
        bvk::FacePick3D& pick = bvk::FacePick3D::instance();
        const bvk::Mesh3D& mesh = const_cast<Part3D*>(part)->meshEntry(false)->mesh;
        pick.part = part->id;
        pick.face = face;
        pick.hit = hit;
        mesh.faceTriangle(pick.triangle, size_t(face));
        pick.triangle.transform(part->trfm);
        pick.normal = mesh.faces[size_t(face)].normal;
        op->updateFaces(true);
    }
};

TEST_F(MeasurePart3DTest, PointInformationIsOneLineAndSettersEmptyTheResult)
{
    Part3D* cube = add(10, 0, "cube.stl");
    op->setInfoMode(1);
    EXPECT_TRUE(op->resultText().isEmpty());
    EXPECT_TRUE(ViewState::instance().pointPick);
    EXPECT_TRUE(ViewState::instance().faceEvents);
    QSignalSpy info(op, &MeasurePart3D::syncInfo);
    click(cube, 0, {1, 2, 3});
    ASSERT_EQ(info.count(), 1);
    EXPECT_TRUE(info.at(0).at(0).toBool());
    EXPECT_EQ(op->resultText(), QStringLiteral("点 : (1.000, 2.000, 3.000)"));

    // Every setter starts from empty picks.
    op->setTwoPickMode(1, 1, true);
    EXPECT_TRUE(op->resultText().isEmpty());
    op->setCircleMode(1);
    EXPECT_TRUE(op->resultText().isEmpty());
    op->setInfoMode(1);
    EXPECT_TRUE(op->resultText().isEmpty());
}

TEST_F(MeasurePart3DTest, ParallelPlanesGiveDistanceAndPerpendicularDistance)
{
    // A plate 5 mm thick: the bottom (faces 0, 1) and the top (faces 2, 3) are picked.
    Part3D* plate = addMesh(boxMesh({0, 0, 0}, {10, 10, 5}), "plate.stl");
    ASSERT_NE(plate, nullptr);
    op->setTwoPickMode(8, 8, true);
    QSignalSpy dist(op, &MeasurePart3D::syncDist);
    click(plate, 0, {2, 2, 0});
    click(plate, 2, {2, 2, 5});
    ASSERT_EQ(dist.count(), 2);
    EXPECT_TRUE(dist.at(1).at(0).toBool() && dist.at(1).at(1).toBool());
    const QString text = op->resultText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("平面: (0.000, 0.000, -1.000, 0.000)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("距离: 5.000\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("垂直距离: 5.000"))) << text.toStdString();

    // A third click starts a new pair.
    click(plate, 2, {2, 2, 5});
    EXPECT_FALSE(dist.at(2).at(1).toBool());
    EXPECT_TRUE(dist.at(2).at(0).toBool());
    EXPECT_TRUE(op->resultText().isEmpty());
}

TEST_F(MeasurePart3DTest, AnglesAndPerpendicularDistancesByKinds)
{
    const float r = float(M_PI / 6);
    struct Row {
        int kindA, kindB;
        bool isDist;
        P3 pa, na, pb, nb;
        QString tail; // how the text ends
    };
    const Row rows[] = {
        // Two planes at 30 degrees, and a line at 30 degrees to a plane's normal.
        {8, 8, false, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {std::sin(r), 0, std::cos(r)}, "角度: 30.000"},
        {2, 8, false, {0, 0, 0}, {std::sin(r), 0, std::cos(r)}, {0, 0, 0}, {0, 0, 1}, "角度: 60.000"},
        {2, 2, false, {0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {std::cos(r), std::sin(r), 0}, "角度: 30.000"},
        // Point to line, skew lines, a line parallel to a plane.
        {1, 2, true, {0, 3, 0}, {0, 0, 1}, {5, 0, 0}, {1, 0, 0}, "垂直距离: 3.000"},
        {2, 2, true, {0, 0, 0}, {1, 0, 0}, {0, 0, 4}, {0, 1, 0}, "垂直距离: 4.000"},
        {2, 8, true, {0, 0, 7}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, "垂直距离: 7.000"},
        // A line crossing a plane and two points have no perpendicular distance.
        {2, 8, true, {0, 0, 7}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, "距离: 7.000"},
        {1, 1, true, {0, 0, 0}, {0, 0, 1}, {3, 4, 0}, {0, 0, 1}, "距离: 5.000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tail.toStdString());
        op->setTwoPickMode(row.kindA, row.kindB, row.isDist);
        op->pickA.point = row.pa;
        op->pickA.normal = row.na;
        op->pickB.point = row.pb;
        op->pickB.normal = row.nb;
        const QString text = op->resultText();
        EXPECT_TRUE(text.endsWith(row.tail)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    }
}

TEST_F(MeasurePart3DTest, CircleThroughThreePointsAndCollinearPointsSayNone)
{
    Part3D* cube = add(10, 0, "cube.stl");
    op->setCircleMode(1);
    QSignalSpy circ(op, &MeasurePart3D::syncCirc);
    click(cube, 0, {10, 0, 0});
    click(cube, 0, {0, 10, 0});
    EXPECT_TRUE(op->resultText().isEmpty());
    click(cube, 0, {-10, 0, 0});
    ASSERT_EQ(circ.count(), 3);
    EXPECT_TRUE(circ.at(2).at(2).toBool());
    EXPECT_EQ(op->resultText(), QStringLiteral("圆心: (0.000, 0.000, 0.000)\n半径: 10.000"));
    // The outline's matrix scales the unit circle onto the fitted one.
    EXPECT_EQ(op->circle.outline.size(), 90u);
    EXPECT_NEAR(std::fabs(op->circle.matrix[0]) + std::fabs(op->circle.matrix[1]) + std::fabs(op->circle.matrix[2]),
                10.0f, 1e-3f);

    // A fourth click starts a new round; three collinear points leave no circle.
    click(cube, 0, {0, 0, 0});
    EXPECT_FALSE(circ.at(3).at(1).toBool());
    click(cube, 0, {1, 0, 0});
    click(cube, 0, {2, 0, 0});
    const QString none = op->resultText();
    EXPECT_EQ(none, QStringLiteral("圆心: none\n半径: none"));
}

TEST_F(MeasurePart3DTest, WallThicknessOfAPlateAndOfAFaceWithNothingOpposite)
{
    Part3D* plate = addMesh(boxMesh({0, 0, 0}, {20, 20, 4}), "plate.stl");
    Part3D* open = addMesh(openBox(40), "open.stl");
    ASSERT_TRUE(plate && open);
    op->setThickMode(8);
    EXPECT_TRUE(op->resultText().isEmpty());
    click(plate, 2, {5, 5, 4});
    EXPECT_EQ(op->single.faces.size(), 2u);
    EXPECT_EQ(op->resultText(), QStringLiteral("WT: 4.000"));

    // The open box's floor: its top is missing and the walls stand at 90 degrees.
    click(open, 0, {45, 5, 0});
    EXPECT_EQ(op->resultText(), QStringLiteral("WT: 0.000"));
}
