// Typed transforms of the gizmo operation: the pending matrix, its thresholds, the refusals for
// slice parts and what execute leaves in the layout and its undo history.

#include "geometry/Math3D.h"
#include "operations/Transform3D.h"
#include "scene/CameraGL.h"
#include "tests/operations/OperationFixtures.h"

#include <QSignalSpy>

using bvk::Transform3D;

class Transform3DTest : public OperationTest
{
protected:
    Transform3D* op = nullptr;
    Part3D* box = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = Transform3D::instance();
        box = add(10, 0, "box.stl");
        ASSERT_NE(box, nullptr);
        selectOnly({box});
        doc->updateSelectionBox(false);
        // The layout before the edit, so that undo has a step to go back to.
        doc->commitChange(false, true);
        op->activate();
        ASSERT_EQ(op->parts.size(), 1u);
    }
    void TearDown() override
    {
        op->clear();
        op->parts.clear();
        OperationTest::TearDown();
    }
    void apply(int mode, float a, float b, float c, float d)
    {
        const float v[4] = {a, b, c, d};
        op->applyValues(mode, v);
    }
};

TEST_F(Transform3DTest, TypedMoveIsOneSnapshotAndUndoRestoresIt)
{
    EXPECT_TRUE(op->isMultiSelect());
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_TRANSFORM);
    EXPECT_EQ(box->colorMode, 3);
    EXPECT_FLOAT_EQ(op->pivot.x, 5.0f);
    const uint16_t id = box->id;
    const int before = snapshots();

    apply(Transform3D::ModeMove, 10, 0, 0, 1);
    EXPECT_TRUE(op->changed);
    EXPECT_FLOAT_EQ(op->matrix[12], 10.0f);
    EXPECT_FLOAT_EQ(op->pivot.x, 15.0f);
    // Pending only: the part has not moved yet.
    EXPECT_FLOAT_EQ(box->trfm[12], 0.0f);

    op->execute(false);
    waitForJobs();
    EXPECT_FLOAT_EQ(PartsManager::findPart(id)->trfm[12], 10.0f);
    EXPECT_FLOAT_EQ(PartsManager::findPart(id)->box.x0, 10.0f);
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(gf_isIdentity4(op->matrix));
    EXPECT_FALSE(op->changed);

    ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
    waitForJobs();
    ASSERT_NE(PartsManager::findPart(id), nullptr);
    EXPECT_FLOAT_EQ(PartsManager::findPart(id)->trfm[12], 0.0f);
}

TEST_F(Transform3DTest, ChangesBelowTheThresholdsLeaveNoSnapshot)
{
    struct Row {
        int mode;
        float v[4];
        bool changed;
    };
    const Row rows[] = {
        {Transform3D::ModeMove, {0.0005f, 0, 0, 1}, false},
        {Transform3D::ModeScale, {1.0005f, 1, 1, 1}, false},
        {Transform3D::ModeRotate | Transform3D::HandleX, {1, 0, 0, 0.0005f}, false},
        // 0.05 degrees is above 0.001 degrees but below 0.001 radians.
        {Transform3D::ModeRotate | Transform3D::HandleZ, {0, 0, 1, 0.05f}, true},
    };
    const int before = snapshots();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        op->applyValues(row.mode, row.v);
        EXPECT_EQ(op->changed, row.changed);
        EXPECT_TRUE(gf_isIdentity4(op->matrix));
        op->execute(false);
        waitForJobs();
        EXPECT_FLOAT_EQ(box->trfm[12], 0.0f);
    }
    EXPECT_EQ(snapshots(), before);
}

TEST_F(Transform3DTest, ScaleAndRotateTurnAboutThePivot)
{
    apply(Transform3D::ModeScale, 2, 2, 2, 1);
    // The pivot (5, 5, 5) stays where it is.
    bvk::Point<3, float> p = gf_transformPoint4(op->matrix, op->pivot);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.z, 5.0f);
    op->execute(false);
    waitForJobs();
    EXPECT_NEAR(box->volume(), 8000.0, 0.5);

    apply(Transform3D::ModeRotate | Transform3D::HandleZ, 0, 0, 1, 90);
    EXPECT_TRUE(op->changed);
    p = gf_transformPoint4(op->matrix, {op->pivot.x + 1, op->pivot.y, op->pivot.z});
    EXPECT_NEAR(p.x, op->pivot.x, 1e-4f);
    EXPECT_NEAR(p.y, op->pivot.y + 1, 1e-4f);
}

TEST_F(Transform3DTest, SlicePartsRefuseScaleAndRotationOffZ)
{
    box->dim = bvk::DimSlice;
    op->updateParts();
    ASSERT_TRUE(op->hasSlice);
    QSignalSpy sync(op, &Transform3D::syncData);
    QSignalSpy repaint(doc, &Layout3D::updateGL);

    apply(Transform3D::ModeScale, 2, 2, 2, 1);
    EXPECT_TRUE(gf_isIdentity4(op->matrix));
    apply(Transform3D::ModeRotate | Transform3D::HandleX, 1, 0, 0, 30);
    EXPECT_TRUE(gf_isIdentity4(op->matrix));
    EXPECT_EQ(sync.count(), 0);
    EXPECT_EQ(repaint.count(), 0);

    apply(Transform3D::ModeRotate | Transform3D::HandleZ, 0, 0, 1, 30);
    EXPECT_FALSE(gf_isIdentity4(op->matrix));
    EXPECT_EQ(repaint.count(), 1);
    apply(Transform3D::ModeMove, 3, 0, 0, 1);
    EXPECT_FLOAT_EQ(op->matrix[12], 3.0f);
    box->dim = bvk::DimMesh;
}

TEST_F(Transform3DTest, DeletedPartsLeaveThePartList)
{
    Part3D* other = add(10, 30, "other.stl");
    selectOnly({box, other});
    op->updateParts();
    ASSERT_EQ(op->parts.size(), 2u);
    doc->removeParts({int(other->id)});
    waitForJobs();
    ASSERT_EQ(op->parts.size(), 1u);
    EXPECT_EQ(op->parts[0], box);
    EXPECT_FALSE(op->isEmpty());
}

TEST_F(Transform3DTest, DragMathsOfTheThreeModes)
{
    // Seen from above, one pixel a millimetre; window y grows downwards.
    bvk::CameraGL camera(1);
    ASSERT_LT(camera.direction.z, -0.99f);
    GlSettings::instance().move = 1.0f;
    op->pivotPos = QPoint(300, 200);
    op->pressPos = QPoint(400, 200);

    // Rotate about Z: from the right to the top of the screen is a quarter turn counter-clockwise.
    op->flags = Transform3D::ModeRotate | Transform3D::HandleZ;
    op->values = {0, 0, 1};
    ASSERT_TRUE(op->dragLeft(&camera, QPoint(300, 100)));
    EXPECT_NEAR(op->angle, 90.0f, 1e-3f);
    bvk::Point<3, float> p = gf_transformPoint4(op->matrix, {op->pivot.x + 1, op->pivot.y, op->pivot.z});
    EXPECT_NEAR(p.y - op->pivot.y, 1.0f, 1e-5f);
    ASSERT_TRUE(op->dragLeft(&camera, QPoint(300, 300)));
    EXPECT_NEAR(op->angle, -90.0f, 1e-3f);
    // Back on the press: no turn.
    ASSERT_TRUE(op->dragLeft(&camera, QPoint(400, 200)));
    EXPECT_EQ(op->angle, 0.0f);
    EXPECT_TRUE(gf_isIdentity4(op->matrix));

    // Scale: uniform whatever the arrow, by the distance ratio from the pivot.
    op->flags = Transform3D::ModeScale | Transform3D::HandleX;
    ASSERT_TRUE(op->dragLeft(&camera, QPoint(300, 400)));
    EXPECT_FLOAT_EQ(op->values.x, 2.0f);
    EXPECT_FLOAT_EQ(op->values.y, 2.0f);
    EXPECT_FLOAT_EQ(op->values.z, 2.0f);

    // Move on the XY plate: Cramer's rule on the screen directions of X and Y.
    op->flags = Transform3D::ModeMove | Transform3D::HandleX | Transform3D::HandleY;
    op->axisDirs[0][0] = 1;
    op->axisDirs[0][1] = 0;
    op->axisDirs[1][0] = 0;
    op->axisDirs[1][1] = -1;
    ASSERT_TRUE(op->dragLeft(&camera, QPoint(410, 180)));
    EXPECT_NEAR(op->values.x, 10.0f, 1e-4f);
    EXPECT_NEAR(op->values.y, 20.0f, 1e-4f);
    EXPECT_EQ(op->values.z, 0.0f);
    // Seen edge-on (parallel screen directions) the plate gives nothing.
    op->axisDirs[1][0] = 1;
    op->axisDirs[1][1] = 0;
    ASSERT_TRUE(op->dragLeft(&camera, QPoint(410, 180)));
    EXPECT_EQ(op->values.x, 0.0f);
    EXPECT_EQ(op->values.y, 0.0f);
}
