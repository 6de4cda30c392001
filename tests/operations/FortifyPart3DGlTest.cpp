// Tie rods in a real view seen from above, one pixel a millimetre (world (k + 0.5, m + 0.5) is
// window (300 + k, 200 - m)): a 4 mm rod from x -15 to 15 along y 0 lies above a plate.

#include "operations/FortifyPart3D.h"
#include "params/RebarParam.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationViewGl.h"

#include <QTest>

#include <cmath>
#include <memory>

using bvk::FortifyPart3D;
using bvk::TieRod;

namespace {

// Places one rod through the preview itself, without the pointer, so that the test can aim at a
// rod whose place in the window is known. The rod pointer leads into the operation's own map and
// is valid only until that entry is erased or cleared.
class RodView : public OperationViewTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        plate = addMesh(boxMesh({-20, -20, 0}, {20, 20, 2}), "plate.stl");
        ASSERT_NE(plate, nullptr);
        selectOnly({plate});
        ASSERT_NO_FATAL_FAILURE(openView());

        op = FortifyPart3D::instance();
        // Activation takes the selected part as the picked one, so it has to follow selectOnly.
        op->activate();
        ASSERT_EQ(bvk::OperationState::instance().pickedPart, plate);
        bvk::RebarParam thick;
        thick.rebar.size = 4.0f;
        op->setRodParam(&thick);
        // The first click only arms the preview and returns false; the second returns true, and
        // commitRod then stores the rod.
        ASSERT_FALSE(op->preview.click({-15, 0, 3}, nullptr));
        op->preview.hover({15, 0, 3});
        ASSERT_TRUE(op->preview.click({15, 0, 3}, nullptr));
        ASSERT_TRUE(op->commitRod());
        rod = &op->rods[plate->id].begin()->second;
    }
    void TearDown() override
    {
        op->clear();
        closeView(nullptr);
        OperationTest::TearDown();
    }
    // The test calls in from outside the view's own painting, so the GL context is made current by
    // hand around the call.
    bool press(int x, int y)
    {
        view->makeCurrent();
        const bool taken = op->pressLeft(camera, QPoint(x, y));
        view->doneCurrent();
        return taken;
    }
    bool hover(int x, int y)
    {
        view->makeCurrent();
        const bool taken = op->hoverMove(camera, QPoint(x, y));
        view->doneCurrent();
        return taken;
    }

    Part3D* plate = nullptr;
    FortifyPart3D* op = nullptr;
    TieRod* rod = nullptr;
};

} // namespace

TEST_F(RodView, APressOnARodTogglesItAndStartsAtThePointUnderThePointer)
{
    // Pixel row 150 is world y 50.5, off both the rod and the plate.
    EXPECT_FALSE(press(300, 150)) << "beside the rod the view goes on with its face click";
    EXPECT_FALSE(rod->selected);

    ASSERT_TRUE(press(310, 200));
    EXPECT_TRUE(rod->selected);
    EXPECT_TRUE(op->preview.armed);
    EXPECT_EQ(op->preview.firstTarget, rod);
    EXPECT_NEAR(op->preview.first.x, 10.0f, 1.5f) << "on the axis, where the pointer is";
    // Pixel (310, 200) is world (10.5, 0.5), yet y must be 0: the start is put on the rod's axis,
    // not on its surface.
    EXPECT_NEAR(op->preview.first.y, 0.0f, 1e-4);
    EXPECT_EQ(bvk::FacePick3D::instance().face, -1) << "no face is picked under a rod";

    // A second press on the same rod cancels the preview and toggles the rod back.
    ASSERT_TRUE(press(290, 200));
    EXPECT_FALSE(rod->selected);
    // The two presses lie 20 mm apart, so the shared rod cancels the preview and not a short
    // distance.
    EXPECT_FALSE(op->preview.hasFirst());
    EXPECT_EQ(op->rods[plate->id].size(), 1u);

    EXPECT_TRUE(hover(300, 201));
    EXPECT_TRUE(rod->hovered);
    EXPECT_FALSE(hover(300, 150));
    EXPECT_FALSE(rod->hovered);
}
