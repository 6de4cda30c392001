// Quick stretch of a cube's top: the three ways of pushing a face region, the dead band of the
// distance, and what each execute leaves in the layout and its history.

#include "operations/StretchPart3D.h"

#include "geometry/Math3D.h"
#include "tests/operations/ResultChecks.h"

#include <algorithm>

using bvk::OperationState;
using bvk::StretchPart3D;

namespace {

// Moved by (30, 20, 4): world results must come back without a transform.
const float kMoved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 30, 20, 4, 1};

struct Extent {
    P3 lo{1e9f, 1e9f, 1e9f};
    P3 hi{-1e9f, -1e9f, -1e9f};
};

Extent extentOf(const bvk::Mesh3D& mesh)
{
    Extent e;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices) {
        const P3& p = v.position;
        e.lo = {std::min(e.lo.x, p.x), std::min(e.lo.y, p.y), std::min(e.lo.z, p.z)};
        e.hi = {std::max(e.hi.x, p.x), std::max(e.hi.y, p.y), std::max(e.hi.z, p.z)};
    }
    return e;
}

} // namespace

class StretchPart3DTest : public OperationTest
{
protected:
    StretchPart3D* op = nullptr;
    Part3D* cube = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = StretchPart3D::instance();
        op->clear();
        op->type = 0;
        cube = add(10, 0, "cube.stl");
        ASSERT_NE(cube, nullptr);
        cube->applyMatrix(kMoved);
        cube->computeBox(cube->box, cube->trfm);
        selectOnly({cube});
        op->activate();
    }
    void TearDown() override
    {
        op->clear();
        OperationTest::TearDown();
    }
    // A click on the cube's top face 2, as the layout view's face pick leaves it.
    void clickTop()
    {
        bvk::FacePick3D& record = bvk::FacePick3D::instance();
        record.part = cube->id;
        record.face = 2;
        record.hit = {35, 25, 14};
        record.edgeA = 255;
        op->updateFaces(true);
    }
};

TEST_F(StretchPart3DTest, ThreeWaysOfPushingTheTopUp)
{
    struct Case {
        int type;
        float zLo;
        float zHi;
        double volume;
        size_t faces;    // 0: not checked
        size_t vertices; // 0: not checked
    };
    // Type 0: 10 kept faces, 2 moved, 2 (5 - 1) walls along the closed ring of 5 points.
    const Case cases[] = {
        {0, 4, 19, 1500, 10 + 2 + 8, 0},
        {1, 4, 19, 1500, 12, 8},
        {2, 14, 19, 500, 2 + 2 + 8, 8},
    };
    commitBaseline();
    const uint16_t id = cube->id;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        op->type = uint8_t(c.type);
        clickTop();
        ASSERT_EQ(OperationState::instance().pickedPart, cube);
        ASSERT_EQ(op->region.faces.size(), 2u);
        ASSERT_EQ(op->outline.size(), 1u);
        ASSERT_EQ(op->outline.front().size(), 5u);
        EXPECT_NEAR(op->region.normal.z, 1.0f, 1e-6f);
        op->setDistance(5.0f);
        op->execute(false);
        waitForJobs();

        // The baseline and this execute's one snapshot (the commit after an undo replaces the
        // undone one).
        EXPECT_EQ(snapshots(), 2);
        EXPECT_TRUE(gf_isIdentity4(cube->trfm));
        const bvk::Mesh3D& mesh = meshOf(cube);
        EXPECT_TRUE(isSolid(mesh));
        EXPECT_NEAR(volumeOf(mesh), c.volume, 1e-3);
        const Extent e = extentOf(mesh);
        EXPECT_NEAR(e.lo.x, 30, 1e-4f);
        EXPECT_NEAR(e.hi.x, 40, 1e-4f);
        EXPECT_NEAR(e.lo.y, 20, 1e-4f);
        EXPECT_NEAR(e.hi.y, 30, 1e-4f);
        EXPECT_NEAR(e.lo.z, c.zLo, 1e-4f);
        EXPECT_NEAR(e.hi.z, c.zHi, 1e-4f);
        EXPECT_NEAR(cube->box.z1, c.zHi, 1e-4f);
        EXPECT_EQ(mesh.faces.size(), c.faces);
        if (c.vertices)
            EXPECT_EQ(mesh.vertices.size(), c.vertices);
        // The completed stretch clears the region and the distance.
        EXPECT_TRUE(op->isEmpty());
        EXPECT_EQ(op->distance, 0.0f);

        ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
        waitForJobs();
        // Undo reloads the part map: only ids survive it.
        cube = PartsManager::findPart(id);
        ASSERT_NE(cube, nullptr);
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(cube->trfm[i], kMoved[i]) << i;
        EXPECT_NEAR(volumeOf(meshOf(cube)), 1000.0, 1e-3);
        EXPECT_EQ(meshOf(cube).faces.size(), 12u);
        selectOnly({cube});
        op->activate();
    }
}

TEST_F(StretchPart3DTest, ATinyDistanceIsNoStretch)
{
    clickTop();
    op->setDistance(0.0005f);
    EXPECT_TRUE(op->isEmpty());
    const int before = snapshots();
    const uint64_t jobs = jobsStarted();
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(jobsStarted(), jobs);
    EXPECT_EQ(snapshots(), before);
    EXPECT_FLOAT_EQ(cube->trfm[12], 30.0f);
    op->setDistance(-0.001f);
    EXPECT_FALSE(op->isEmpty());
}

TEST_F(StretchPart3DTest, AMissedClickLeavesNothingToStretch)
{
    clickTop();
    bvk::FacePick3D::instance().face = 99;
    op->updateFaces(true);
    op->setDistance(5.0f);
    EXPECT_TRUE(op->region.faces.empty());
    EXPECT_TRUE(op->outline.empty());
    EXPECT_TRUE(op->isEmpty());
    bvk::StretchJob job;
    op->prepareJob(job);
    bvk::Mesh3D out;
    EXPECT_FALSE(StretchPart3D::stretchMesh(job, out));
    EXPECT_FALSE(out.isPresent());
}

TEST_F(StretchPart3DTest, TheJobGoesOnWithTheValuesExecuteFound)
{
    // The panel may write the way and the distance while the job runs, and the clear queued
    // behind it resets the pick: the job must stretch what execute saw.
    commitBaseline();
    clickTop();
    op->setDistance(5.0f);
    op->execute(false);
    op->type = 2;
    op->resetData();
    waitForJobs();
    EXPECT_EQ(snapshots(), 2);
    const bvk::Mesh3D& mesh = meshOf(cube);
    EXPECT_TRUE(isSolid(mesh));
    EXPECT_NEAR(volumeOf(mesh), 1500.0, 1e-3);
    const Extent e = extentOf(mesh);
    EXPECT_NEAR(e.lo.z, 4, 1e-4f);
    EXPECT_NEAR(e.hi.z, 19, 1e-4f);
    EXPECT_EQ(mesh.faces.size(), 20u);
}
