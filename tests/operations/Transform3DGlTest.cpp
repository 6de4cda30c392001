// The transform gizmo in a real view: a 10 mm cube centred on the origin seen from above, one
// pixel a millimetre (world (k + 0.5, m + 0.5) is window (300 + k, 200 - m)), the gizmo at the
// cube's centre drawn at scale 1, so the X arrow's head spans x 100 .. 137.5 mm.

#include "geometry/Math3D.h"
#include "operations/OperationDispatch.h"
#include "operations/Transform3D.h"
#include "scene/CameraGL.h"
#include "scene/WidgetGL_Interface.h"
#include "tests/operations/OperationViewGl.h"

#include <QImage>
#include <QTest>

#include <memory>

using bvk::CameraGL;
using bvk::OperationDispatch;
using bvk::Transform3D;

namespace {

class TransformView : public OperationViewTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        AxisSettings::instance().markerScale = 1.0f;
        GlSettings::instance().move = 1.0f;
        cube = add(10, -5.0f, "cube.stl");
        ASSERT_NE(cube, nullptr);
        PartsManager::translatePart(cube->id, {0, -5.0f, 0});
        cube->computeBox(cube->box, cube->trfm);
        selectOnly({cube});
        doc->updateSelectionBox(false);

        ASSERT_NO_FATAL_FAILURE(openView());

        op = Transform3D::instance();
        const float v[4] = {0, 0, 0, 1};
        op->applyValues(Transform3D::ModeMove, v);
        op->activate();
        ASSERT_EQ(op->parts.size(), 1u);
    }
    void TearDown() override
    {
        closeView([this] {
            op->clear();
            op->parts.clear();
        });
        OperationTest::TearDown();
    }
    Part3D* cube = nullptr;
    Transform3D* op = nullptr;
};

} // namespace

TEST_F(TransformView, HoverOnTheXArrowTipGivesTheXHandle)
{
    view->makeCurrent();
    OperationDispatch::hoverMove(camera, QPoint(425, 200));
    EXPECT_EQ(op->flags, Transform3D::ModeMove | Transform3D::HandleX);
    OperationDispatch::hoverMove(camera, QPoint(300, 75));
    EXPECT_EQ(op->flags, Transform3D::ModeMove | Transform3D::HandleY);
    // The XY plate's corner, away from both arrows.
    OperationDispatch::hoverMove(camera, QPoint(352, 148));
    EXPECT_EQ(op->flags, Transform3D::ModeMove | Transform3D::HandleX | Transform3D::HandleY);
    OperationDispatch::hoverMove(camera, QPoint(550, 350));
    EXPECT_EQ(op->flags, Transform3D::ModeMove);
    view->doneCurrent();
}

TEST_F(TransformView, DraggingTheXArrowMovesThePartAlongX)
{
    const int before = snapshots();
    view->makeCurrent();
    ASSERT_EQ(OperationDispatch::pressLeft(camera, QPoint(425, 200), false), OperationDispatch::PressHandled);
    EXPECT_NEAR(op->pivotPos.x(), 300, 1);
    EXPECT_NEAR(op->pivotPos.y(), 200, 1);
    ASSERT_TRUE(OperationDispatch::dragLeft(camera, QPoint(445, 230)));
    // Only the part along the X direction counts.
    EXPECT_NEAR(op->values.x, 20.0f, 1.0f);
    EXPECT_EQ(op->values.y, 0.0f);
    ASSERT_TRUE(OperationDispatch::dragLeft(camera, QPoint(465, 200)));
    EXPECT_NEAR(op->values.x, 40.0f, 1.0f);
    EXPECT_TRUE(OperationDispatch::releaseButton(camera, QPoint(465, 200), nullptr, false));
    view->doneCurrent();
    waitForJobs();
    EXPECT_NEAR(cube->trfm[12], 40.0f, 1.0f);
    EXPECT_FLOAT_EQ(cube->trfm[13], -5.0f);
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(TransformView, PressOnEmptySpaceIsLeftToTheView)
{
    view->makeCurrent();
    EXPECT_EQ(OperationDispatch::pressLeft(camera, QPoint(560, 30), false), OperationDispatch::PressSelect);
    view->doneCurrent();
    EXPECT_TRUE(gf_isIdentity4(op->matrix));
}

TEST_F(TransformView, PaintSkipsWhileTheBusyFlagIsSet)
{
    const QRgb background = shown(590, 10);
    const QRgb arrow = shown(425, 200);
    EXPECT_NE(arrow, background);
    GlSettings::instance().sceneBusy = true;
    view->update();
    const QRgb busy = shown(425, 200);
    GlSettings::instance().sceneBusy = false;
    EXPECT_EQ(busy, shown(590, 10));
    EXPECT_NE(busy, arrow);
}

TEST_F(TransformView, RubberBandTakesTheFacesOfThePickedPart)
{
    bvk::OperationState& state = bvk::OperationState::instance();
    state.pickedPart = cube;
    // Around the centre of the top, where its two triangles meet.
    state.pickRect = QRect(296, 196, 8, 8);
    view->makeCurrent();
    bvk::PickRecord record;
    ASSERT_TRUE(record.pickFacesInRect(camera));
    EXPECT_EQ(record.faces, (std::vector<uint32_t>{2, 3}));
    EXPECT_NEAR(record.point.z, 10.0f, 1e-3f);
    EXPECT_NEAR(record.point.x, 0.0f, 1.5f);
    EXPECT_NEAR(record.area(), 100.0f, 1e-3f);

    // Reaching past the cube: background inside, the ids as drawn.
    state.pickRect = QRect(290, 190, 40, 20);
    camera->beginPick();
    int counter = 0;
    cube->pickColorFaces(counter);
    std::vector<uint32_t> ids;
    bvk::Point<3, float> hit;
    EXPECT_TRUE(gf_facesInRect(ids, hit, camera));
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 4}));

    // Off the part: nothing, and no hit point.
    state.pickRect = QRect(500, 300, 10, 10);
    EXPECT_FALSE(record.pickFacesInRect(camera));
    EXPECT_GT(record.point.x, 1e20f);
    view->doneCurrent();
}

TEST_F(TransformView, RotateRingAndBall)
{
    const float v[4] = {0, 0, 1, 0};
    op->applyValues(Transform3D::ModeRotate, v);
    view->makeCurrent();
    // The Z ring (radius 75 mm) at 45 degrees, clear of the X and Y rings seen edge-on.
    OperationDispatch::hoverMove(camera, QPoint(353, 147));
    EXPECT_EQ(op->flags, Transform3D::ModeRotate | Transform3D::HandleZ);
    EXPECT_FALSE(op->ballActive);
    OperationDispatch::hoverMove(camera, QPoint(310, 190));
    EXPECT_EQ(op->flags, Transform3D::ModeRotate);
    EXPECT_TRUE(op->ballActive);

    ASSERT_EQ(OperationDispatch::pressLeft(camera, QPoint(353, 147), false), OperationDispatch::PressHandled);
    // Ring points lie half a degree (0.65 pixels here) apart from (75, 0); the first one within
    // 3 pixels of the press is taken, up to five points before the nearest.
    EXPECT_GE(op->ringIndex, 84);
    EXPECT_LE(op->ringIndex, 90);
    ASSERT_TRUE(OperationDispatch::dragLeft(camera, QPoint(300, 125)));
    EXPECT_NEAR(op->angle, 45.0f, 1.0f);
    EXPECT_TRUE(OperationDispatch::releaseButton(camera, QPoint(300, 125), nullptr, false));
    view->doneCurrent();
    waitForJobs();
    EXPECT_NEAR(cube->trfm[0], 0.7071f, 0.02f);
    EXPECT_NEAR(cube->trfm[1], 0.7071f, 0.02f);
}
