// Drilling a picked face in a real view: the view paints behind the job's progress and after
// it, while the drilled part's old mesh, which the pick pointed into, has been freed.

#include "operations/DrillPart3D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationViewGl.h"

using bvk::DrillPart3D;
using bvk::OperationState;

namespace {

class DrillView : public OperationViewTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        plate = addMesh(boxMesh({0, 0, 0}, {30, 30, 20}), "plate.stl");
        ASSERT_NE(plate, nullptr);
        plate->meshEntry(true)->mesh.rebuildTopology(nullptr);
        selectOnly({plate});
        ASSERT_NO_FATAL_FAILURE(openView());
        op = DrillPart3D::instance();
        op->activate();
        op->resetData();
    }
    void TearDown() override
    {
        closeView([this] { op->clear(); });
        OperationTest::TearDown();
    }

    Part3D* plate = nullptr;
    DrillPart3D* op = nullptr;
};

} // namespace

TEST_F(DrillView, TheViewPaintsWhileAndAfterThePickedPartIsDrilled)
{
    // The top face pair, picked at the plate's centre.
    op->pick.mesh = &plate->meshEntry(false)->mesh;
    op->pick.faces = {2, 3};
    op->pick.normal = {0, 0, 1};
    op->pick.point = {15, 15, 20};
    OperationState::instance().pickedPart = plate;
    ASSERT_TRUE(op->makePlainHole(32, 6, 0, 0));
    const size_t facesBefore = plate->meshEntry(false)->mesh.faces.size();

    // Every redraw the job asks for is painted at once, as the progress window's loop does.
    int paints = 0;
    QObject receiver;
    QObject::connect(bvk::Layout3D::instance(), &bvk::Layout3D::updateGL, &receiver, [&] {
        view->repaint();
        ++paints;
    });
    op->execute(false);
    waitForJobs();
    view->repaint();
    EXPECT_GE(paints, 1);

    // The part was drilled in place and the operation holds nothing of its old mesh.
    EXPECT_GT(plate->meshEntry(false)->mesh.faces.size(), facesBefore);
    EXPECT_FALSE(op->holeMesh.isPresent());
    EXPECT_TRUE(op->isEmpty());
    // Seen from above, the hole at (15, 15) shows what lies under the plate.
    EXPECT_NE(shown(315, 185), shown(305, 195));
}
