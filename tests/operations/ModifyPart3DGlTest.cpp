// Boundary loops in a real view: two open-topped boxes seen from above at one pixel a
// millimetre (world (x, y) is window (300 + x, 200 - y)); hovering a loop highlights it white and
// a click toggles its selection, both through the colour-id pick.

#include "operations/ModifyPart3D.h"
#include "operations/OperationDispatch.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationViewGl.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using bvk::ModifyPart3D;
using bvk::OperationDispatch;

namespace {

// The box lo..hi without its top face pair.
bvk::Mesh3D openTop(const P3& lo, const P3& hi)
{
    bvk::Mesh3D m = boxMesh(lo, hi);
    m.faces.erase(m.faces.begin() + 2, m.faces.begin() + 4);
    return m;
}

class LoopView : public OperationViewTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        bvk::Mesh3D mesh = openTop({-120, -40, 0}, {-20, 40, 20});
        mesh.append(openTop({20, -40, 0}, {120, 40, 20}));
        part = addMesh(mesh, "boxes.stl");
        ASSERT_NE(part, nullptr);
        selectOnly({part});

        ASSERT_NO_FATAL_FAILURE(openView());

        op = ModifyPart3D::instance();
        op->activate();
        op->setMode(1);
        ASSERT_EQ(op->loops.size(), 2u);
        // The loop of the right-hand box.
        right = op->loops[0].points[0].position.x > 0 ? 0 : 1;
        shown(0, 0);
    }
    void TearDown() override
    {
        closeView([this] {
            op->clear();
            op->mode = 0;
        });
        OperationTest::TearDown();
    }

    Part3D* part = nullptr;
    ModifyPart3D* op = nullptr;
    size_t right = 0;
};

} // namespace

TEST_F(LoopView, HoverHighlightsTheLoopUnderTheCursor)
{
    // On the right box's front edge (y = -40), and on the left box's, clear of the platform
    // drawn round the origin.
    const QPoint onRight(400, 240);
    const QPoint onLeft(200, 240);
    const QPoint away(300, 380);
    view->makeCurrent();
    EXPECT_TRUE(op->pickLoop(camera, onRight, false));
    view->doneCurrent();
    EXPECT_TRUE(op->loops[right].hover);
    EXPECT_FALSE(op->loops[1 - right].hover);
    EXPECT_FALSE(op->loops[right].selected);
    EXPECT_EQ(shown(onRight.x(), onRight.y()), qRgb(255, 255, 255));
    EXPECT_EQ(shown(onLeft.x(), onLeft.y()), qRgb(128, 128, 128));

    // Through the view's routing; off the loops the hover goes at the next pick.
    view->makeCurrent();
    OperationDispatch::hoverMove(camera, onLeft);
    view->doneCurrent();
    EXPECT_TRUE(op->loops[1 - right].hover);
    EXPECT_FALSE(op->loops[right].hover);
    view->makeCurrent();
    EXPECT_TRUE(op->pickLoop(camera, away, false));
    view->doneCurrent();
    EXPECT_FALSE(op->loops[0].hover || op->loops[1].hover);
    EXPECT_EQ(shown(onLeft.x(), onLeft.y()), qRgb(128, 128, 128));
}

TEST_F(LoopView, ClicksToggleTheSelection)
{
    QSignalSpy sync(op, &ModifyPart3D::syncEdge);
    const QPoint onRight(400, 160); // the right box's back edge (y = 40)
    view->makeCurrent();
    EXPECT_EQ(OperationDispatch::pressLeft(camera, onRight, false), OperationDispatch::PressHandled);
    view->doneCurrent();
    EXPECT_TRUE(op->loops[right].selected);
    EXPECT_FALSE(op->loops[1 - right].selected);
    ASSERT_EQ(sync.count(), 1);
    EXPECT_FALSE(sync.first().at(0).toBool());
    // A press on nothing is still the operation's; a second press on the loop takes it back.
    view->makeCurrent();
    EXPECT_EQ(OperationDispatch::pressLeft(camera, QPoint(300, 380), false), OperationDispatch::PressHandled);
    EXPECT_EQ(OperationDispatch::pressLeft(camera, onRight, false), OperationDispatch::PressHandled);
    view->doneCurrent();
    EXPECT_FALSE(op->loops[right].selected);
    EXPECT_EQ(sync.count(), 2);

    // Picking points, or marking faces, leaves the press to the view.
    op->setPickEnabled(true);
    view->makeCurrent();
    EXPECT_FALSE(op->pickLoop(camera, onRight, true));
    view->doneCurrent();
    op->setMode(0);
    view->makeCurrent();
    EXPECT_FALSE(op->pickLoop(camera, onRight, true));
    view->doneCurrent();
}
