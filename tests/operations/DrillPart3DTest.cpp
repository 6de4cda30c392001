// Hole bodies, their placement on a picked face and the drilling of a part.

#include "operations/DrillPart3D.h"
#include "geometry/Math3D.h"
#include "tests/operations/ResultChecks.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

using bvk::DrillPart3D;
using bvk::OperationState;

namespace {

// A part that exists only through its box, for the depth rule.
Part3D partWithBox(float dx, float dy, float dz)
{
    Part3D part;
    part.box.x0 = 0;
    part.box.y0 = 0;
    part.box.z0 = 0;
    part.box.x1 = dx;
    part.box.y1 = dy;
    part.box.z1 = dz;
    return part;
}

} // namespace

class DrillPart3DTest : public OperationTest
{
protected:
    DrillPart3D* op = nullptr;
    Part3D* plate = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = DrillPart3D::instance();
        op->resetData();
        op->isMid = false;
        bvk::Mesh3D box = boxMesh({0, 0, 0}, {30, 30, 20});
        plate = doc->addPart(box, QStringLiteral("plate.stl"), false);
        ASSERT_NE(plate, nullptr);
        plate->meshEntry(true)->mesh.rebuildTopology(nullptr);
    }
    void TearDown() override
    {
        op->clear();
        OperationTest::TearDown();
    }
    // The top face region of the plate, picked at point with the outward normal.
    void pickTop(const P3& point)
    {
        op->pick.reset();
        op->pick.mesh = &plate->meshEntry(false)->mesh;
        op->pick.faces = {2, 3};
        op->pick.normal = {0, 0, 1};
        op->pick.point = point;
        OperationState::instance().pickedPart = plate;
    }
    const bvk::Primitive<3, 2, float>& bodyBox()
    {
        op->holeMesh.updateBox();
        return op->holeMesh.box;
    }
};

TEST_F(DrillPart3DTest, DepthRule)
{
    Part3D diag50 = partWithBox(30, 40, 0);
    struct Row {
        Part3D* part;
        float diameter, depth, angle, expected;
    };
    const Row rows[] = {
        {nullptr, 4, 10, 0, 10},
        {&diag50, 4, 0, 0, 50},
        {&diag50, 4, 0, 20, float(2.0 / std::tan(10.0 * 0.01745329252))},
        {&diag50, 4, 5, 20, 5},
        {&diag50, 4, 0.0009f, 0, 50},
        {nullptr, 4, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "depth " << r.depth << " angle " << r.angle);
        EXPECT_NEAR(DrillPart3D::holeDepth(r.part, r.diameter, r.depth, r.angle), r.expected, 1e-4f);
    }
    EXPECT_NEAR(DrillPart3D::holeDepth(&diag50, 4, 0, 20), 11.34f, 0.01f);
}

TEST_F(DrillPart3DTest, PlainBodySpansFromOutsideToTheDepth)
{
    OperationState::instance().pickedPart = nullptr;
    ASSERT_TRUE(op->makePlainHole(32, 4, 10, 0));
    const bvk::Primitive<3, 2, float>& box = bodyBox();
    EXPECT_NEAR(box.z0, -2.0f, 1e-5f);
    EXPECT_NEAR(box.z1, 10.0f, 1e-5f);
    EXPECT_NEAR(box.x1, 2.0f, 1e-5f);
    EXPECT_TRUE(isClosedOutward(op->holeMesh));
    // A 32-sided prism: its cross-section is the polygon's area over 12 mm.
    const double area = 0.5 * 32 * 4.0 * std::sin(2 * M_PI / 32);
    EXPECT_NEAR(volumeOf(op->holeMesh), area * 12, area * 12 * 1e-4);
    // Without a part and without a depth nothing is built, and the body stays.
    EXPECT_FALSE(op->makePlainHole(32, 4, 0, 0));
    EXPECT_NEAR(bodyBox().z1, 10.0f, 1e-5f);
}

TEST_F(DrillPart3DTest, ConeLimitedDepthStillGivesABody)
{
    // The depth stops at the point of a 20 degree cone, while the taper narrows by tan(20)
    // per mm: the far end would have a negative width (about -0.85) and keeps a tip instead.
    Part3D diag50 = partWithBox(30, 40, 0);
    OperationState::instance().pickedPart = &diag50;
    ASSERT_TRUE(op->makePlainHole(32, 4, 0, 20));
    OperationState::instance().pickedPart = nullptr;
    const bvk::Primitive<3, 2, float>& box = bodyBox();
    EXPECT_NEAR(box.z0, -2.0f, 1e-5f);
    EXPECT_NEAR(box.z1, 11.34f, 0.01f);
    EXPECT_TRUE(isClosedOutward(op->holeMesh));
    EXPECT_TRUE(isSelfIntersectionFree(op->holeMesh));
}

TEST_F(DrillPart3DTest, HeadedBodiesAndTheirRefusals)
{
    OperationState::instance().pickedPart = nullptr;
    struct Row {
        bool cone;
        float diameter, depth, angle, head, headDepth;
        bool built;
    };
    const Row rows[] = {
        {false, 4, 10, 0, 8, 3, true}, {true, 4, 10, 0, 8, 2, true},   {false, 4, 10, 10, 8, 3, true},
        {true, 6, 10, 0, 5, 2, false}, {false, 6, 10, 0, 5, 2, false}, {false, 4, 10, 0, 8, 9.95f, false},
        {true, 4, 0, 0, 8, 2, false},  {false, 5.05f, 10, 0, 5, 3, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.cone ? "countersink" : "counterbore") << " d " << r.diameter << " D "
                                        << r.head << " g " << r.headDepth);
        op->holeMesh.clear();
        const bool built = r.cone ? op->makeConeHole(32, r.diameter, r.depth, r.angle, r.head, r.headDepth)
                                  : op->makeSunkHole(32, r.diameter, r.depth, r.angle, r.head, r.headDepth);
        EXPECT_EQ(built, r.built);
        if (!built) {
            EXPECT_FALSE(op->holeMesh.isPresent());
            continue;
        }
        const bvk::Primitive<3, 2, float>& box = bodyBox();
        EXPECT_NEAR(box.z0, -2.0f, 1e-5f);
        EXPECT_NEAR(box.z1, 10.0f, 1e-4f);
        // A head within 0.1 of the hole has no step and takes the hole's width.
        EXPECT_NEAR(box.x1, std::max(r.head, r.diameter) * 0.5f, 1e-4f);
        EXPECT_TRUE(isClosedOutward(op->holeMesh));
        EXPECT_TRUE(isSelfIntersectionFree(op->holeMesh));
    }
}

TEST_F(DrillPart3DTest, SlotOutline)
{
    OperationState::instance().pickedPart = nullptr;
    // A diamond 1 mm from the centre and a 1 mm wide rectangle reaching 3 mm towards -y.
    ASSERT_TRUE(op->makeSlotHole(4, 2, 10, 0, 1, 3));
    const bvk::Primitive<3, 2, float>& box = bodyBox();
    EXPECT_NEAR(box.x0, -1.0f, 1e-3f);
    EXPECT_NEAR(box.x1, 1.0f, 1e-3f);
    EXPECT_NEAR(box.y0, -3.0f, 1e-3f);
    EXPECT_NEAR(box.y1, 1.0f, 1e-3f);
    EXPECT_NEAR(box.z0, -2.0f, 1e-5f);
    EXPECT_NEAR(box.z1, 10.0f, 1e-5f);
    EXPECT_TRUE(isClosedOutward(op->holeMesh));
    // Diamond 2 plus rectangle 3 less their overlap 0.75, over 12 mm.
    EXPECT_NEAR(volumeOf(op->holeMesh), 4.25 * 12, 0.01);
    // At 90 degrees the slot turns towards +x.
    ASSERT_TRUE(op->makeSlotHole(4, 2, 10, 90, 1, 3));
    EXPECT_NEAR(bodyBox().x1, 3.0f, 1e-3f);
    EXPECT_NEAR(bodyBox().y0, -1.0f, 1e-3f);
}

TEST_F(DrillPart3DTest, PlacementFollowsThePick)
{
    pickTop({5, 6, 20});
    ASSERT_TRUE(op->makePlainHole(16, 4, 10, 0));
    // Local +z runs against the face normal, the origin sits on the picked point.
    const float* m = op->placement;
    EXPECT_NEAR(m[8], 0.0f, 1e-6f);
    EXPECT_NEAR(m[9], 0.0f, 1e-6f);
    EXPECT_NEAR(m[10], -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m[12], 5.0f);
    EXPECT_FLOAT_EQ(m[13], 6.0f);
    EXPECT_FLOAT_EQ(m[14], 20.0f);
    // A point at the origin places no translation.
    pickTop({0.0009f, 0, 0});
    op->placeTool(false);
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[13], 0.0f);
    EXPECT_EQ(m[14], 0.0f);
    EXPECT_NEAR(m[10], -1.0f, 1e-6f);
    // Without a body the placement is the identity.
    op->holeMesh.clear();
    op->placeTool(false);
    EXPECT_TRUE(gf_isIdentity4(m));
}

TEST_F(DrillPart3DTest, ClickWithMidPlacesAtTheRegionCentre)
{
    selectOnly({plate});
    op->activate();
    ASSERT_NE(OperationState::instance().growCos, 0.0f);
    bvk::FacePick3D& face = bvk::FacePick3D::instance();
    face.part = plate->id;
    face.face = 2;
    face.triangle.v[0] = {0, 0, 20};
    face.triangle.v[1] = {30, 0, 20};
    face.triangle.v[2] = {30, 30, 20};
    face.normal = {0, 0, 1};
    face.hit = {20, 10, 20};
    face.edgeA = 255;
    face.edgeB = 1;
    // The first click asks the panel for a body; later clicks only move it.
    QSignalSpy sync(op, &DrillPart3D::syncData);
    op->updateFaces(true);
    EXPECT_EQ(sync.count(), 1);
    EXPECT_EQ(OperationState::instance().pickedPart, plate);
    ASSERT_TRUE(op->makePlainHole(16, 4, 5, 0));
    EXPECT_FLOAT_EQ(op->placement[12], 20.0f);
    op->setOption(true);
    op->updateFaces(true);
    EXPECT_EQ(sync.count(), 1);
    EXPECT_FLOAT_EQ(op->placement[12], 15.0f);
    EXPECT_FLOAT_EQ(op->placement[13], 15.0f);
    EXPECT_FLOAT_EQ(op->placement[14], 20.0f);
    EXPECT_NEAR(op->placement[10], -1.0f, 1e-6f);
}

TEST_F(DrillPart3DTest, ThroughHoleInAPlate)
{
    const double before = volumeOf(meshOf(plate));
    pickTop({15, 15, 20});
    // Depth 0: through the whole part.
    ASSERT_TRUE(op->makePlainHole(64, 4, 0, 0));
    const int snaps = snapshots();
    op->execute(true);
    waitForJobs();
    EXPECT_EQ(snapshots(), snaps + 1);
    const std::vector<Part3D*> results = partsNamed(QStringLiteral("hole_plate"));
    ASSERT_EQ(results.size(), 1u);
    const bvk::Mesh3D& mesh = meshOf(results[0]);
    const double removed = M_PI * 4.0 * 20.0;
    EXPECT_NEAR(before - volumeOf(mesh), removed, removed * 0.01);
    EXPECT_TRUE(isSolid(mesh));
    EXPECT_TRUE(isSelfIntersectionFree(mesh));
    // The job used the body up.
    EXPECT_FALSE(op->holeMesh.isPresent());
}

// A refused drill changes nothing and records nothing: the message names the true reason, the
// part keeps its mesh, and the placed body stays for another try.
TEST_F(DrillPart3DTest, RefusedDrillChangesNothingAndSaysWhy)
{
    struct Case {
        const char* what;
        bool openPart;
        float depth; // 0: through the whole part
        float diameter;
        const char* reason;
    };
    // In this order: the second case leaves the plate open.
    const Case cases[] = {
        // A body wider than the plate and deeper than it takes everything.
        {"nothing left", false, 25, 100, "结果为空"},
        // Bottom faces gone: the part is no solid.
        {"open part", true, 0, 4, "零件 [ plate.stl ] 不是封闭的实体"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.openPart) {
            bvk::Mesh3D open = boxMesh({0, 0, 0}, {30, 30, 20});
            open.faces.erase(open.faces.begin(), open.faces.begin() + 2);
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            doc->replaceMesh(plate->id, open, false);
        }
        const size_t facesBefore = meshOf(plate).faces.size();
        const size_t partsBefore = PartsManager::parts().size();
        pickTop({15, 15, 20});
        ASSERT_TRUE(op->makePlainHole(64, c.diameter, c.depth, 0));
        float placed[16];
        std::copy(op->placement, op->placement + 16, placed);
        const size_t bodyFaces = op->holeMesh.faces.size();
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        const int snaps = snapshots();
        for (const bool backup : {true, false}) {
            op->execute(backup);
            waitForJobs();
        }
        EXPECT_EQ(snapshots(), snaps);
        EXPECT_EQ(PartsManager::parts().size(), partsBefore);
        EXPECT_EQ(meshOf(plate).faces.size(), facesBefore);
        ASSERT_EQ(messages.count(), 2);
        const QString text = messages.at(0).at(0).toString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        EXPECT_TRUE(messages.at(0).at(1).toBool());
        EXPECT_EQ(op->holeMesh.faces.size(), bodyFaces);
        EXPECT_TRUE(std::equal(placed, placed + 16, op->placement));
    }
}

