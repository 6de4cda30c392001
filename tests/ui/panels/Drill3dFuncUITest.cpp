// The drill panel: derived sizes per shape, the size checks, the through-hole message and a
// drilled plate through the real job.

#include "operations/DrillPart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Drill3dFuncUI.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <cmath>

// Follows a hole from the panel's sizes to the drilled part: Update checks the inputs and builds
// the hole body in the DrillPart3D operation, and Okay starts the job that cuts it out of the
// picked part. Bad sizes are reported in a dialog, a missing pick in the message list, and the
// tests watch the two separately. The operation is a shared instance that outlives each test, so
// TearDown clears it.
class Drill3dFuncUITest : public PanelTest
{
protected:
    bvk::DrillPart3D* op = nullptr;
    Drill3dFuncUI* panel = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::DrillPart3D::instance();
        panel = addPanel<Drill3dFuncUI>(QStringLiteral("打孔"));
        host->choose(panel);
    }
    void TearDown() override
    {
        // Cleared before the bench goes down, because the pick can still point into a part's mesh
        // when a test stops early.
        op->clear();
        PanelTest::TearDown();
    }
    void shape(int k) { child<QComboBox>(panel, "cmb_shape")->setCurrentIndex(k); }
    QDoubleSpinBox* box(const char* name) { return child<QDoubleSpinBox>(panel, name); }
    // The error dialogs shown since the count was taken.
    QString lastError(size_t before)
    {
        // Anything but exactly one new dialog gives a text such as "(0 dialogs)", which matches no
        // expected error and shows the number in the failure output.
        if (unasked->requests().size() != before + 1)
            return QStringLiteral("(%1 dialogs)").arg(unasked->requests().size() - before);
        EXPECT_EQ(unasked->requests().back().type, 2);
        return unasked->requests().back().text;
    }
};

TEST_F(Drill3dFuncUITest, FlagsAndDefaults)
{
    EXPECT_TRUE(PanelHost::shown(host->btn_update));
    EXPECT_TRUE(PanelHost::shown(host->ckb_backup));
    EXPECT_TRUE(PanelHost::shown(host->btn_close));
    EXPECT_FALSE(PanelHost::shown(host->btn_cancel));
    EXPECT_EQ(box("spb_size")->value(), 6);
    EXPECT_EQ(box("spb_depth")->value(), 20);
    EXPECT_EQ(child<QSpinBox>(panel, "spb_edges")->value(), 30);
    EXPECT_EQ(box("spb_depth")->minimum(), 0);
    EXPECT_EQ(box("spb_cone")->maximum(), 359.9);
    EXPECT_TRUE(box("spb_sizeW")->isHidden());
    // Unchecking the centre box reaches the operation at once.
    op->isMid = true;
    // click() toggles, so this also relies on the box starting out checked. The flag is set to
    // true first so that the change to false cannot be left over from earlier.
    child<QCheckBox>(panel, "ckb_center")->click();
    EXPECT_FALSE(op->isMid);
    EXPECT_FALSE(saveShot(host.get(), QStringLiteral("drill")).isEmpty());
}

TEST_F(Drill3dFuncUITest, ShapesDeriveTheirSizesAndCheckThem)
{
    box("spb_cone")->setValue(30);
    shape(1);
    // Both sizes follow from the hole size of 6: 0.3 × 6 = 1.8 and 0.6 × 6 = 3.6. The cone angle
    // of 30 entered above goes back to 0 with the same shape change.
    EXPECT_NEAR(box("spb_sizeW")->value(), 1.8, 1e-9);
    EXPECT_NEAR(box("spb_sizeH")->value(), 3.6, 1e-9);
    EXPECT_EQ(box("spb_cone")->value(), 0);
    EXPECT_FALSE(box("spb_sizeW")->isHidden());

    struct Case {
        int shape;
        const char* field;
        double value;
        const char* error;
    };
    // Equal sizes are refused too: 6 is the hole size itself, and a depth of 5 is the
    // counterbore's own default height.
    const Case cases[] = {{1, "spb_sizeW", 6, "槽形宽度设置不合理"},
                          {1, "spb_sizeH", 3, "槽形高度设置不合理"},
                          {2, "spb_sizeW", 6, "沉头直径设置不合理"},
                          {2, "spb_depth", 5, "沉头高度设置不合理"},
                          {3, "spb_sizeW", 6, "锥头直径设置不合理"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        box("spb_depth")->setValue(20);
        // Going through shape 0 makes the next selection a real change even when two cases share a
        // shape, so the sizes are derived afresh. The field under test is set afterwards, or it
        // would be overwritten.
        shape(0);
        shape(c.shape);
        box(c.field)->setValue(c.value);
        const size_t before = unasked->requests().size();
        host->btn_update->click();
        EXPECT_EQ(lastError(before), QString::fromUtf8(c.error));
    }
    // The counterbore's defaults; a through hole skips the height check.
    shape(0);
    shape(2);
    EXPECT_NEAR(box("spb_sizeW")->value(), 9, 1e-9);
    EXPECT_NEAR(box("spb_sizeH")->value(), 5, 1e-9);
    box("spb_depth")->setValue(0);
    // A depth of 0 means a through hole, so it passes although 0 is less than the head height of
    // 5.
    EXPECT_TRUE(panel->checkInputs());
    box("spb_depth")->setValue(5);
    const size_t before = unasked->requests().size();
    EXPECT_FALSE(panel->checkInputs());
    EXPECT_EQ(lastError(before), QStringLiteral("沉头高度设置不合理"));
}

TEST_F(Drill3dFuncUITest, ThroughHoleWithoutAPickIsReported)
{
    box("spb_depth")->setValue(0);
    messages->clear();
    host->btn_update->click();
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->text(0), QStringLiteral("创建完全贯通的孔需要先选取零件作用面"));
    EXPECT_TRUE(messages->isError(0));
    // Without a picked face there is no body to cut with, so the refused Update must leave none
    // behind.
    EXPECT_FALSE(op->holeMesh.isPresent());
    // A set depth makes a body without a pick and says nothing.
    box("spb_depth")->setValue(10);
    messages->clear();
    host->btn_update->click();
    EXPECT_EQ(messages->count(), 0);
    EXPECT_TRUE(op->holeMesh.isPresent());
}

TEST_F(Drill3dFuncUITest, OkayDrillsThePickedFace)
{
    Part3D* plate = addMesh(boxMesh({0, 0, 0}, {30, 30, 20}), "plate.stl");
    ASSERT_NE(plate, nullptr);
    plate->meshEntry(true)->mesh.rebuildTopology(nullptr);
    // The part is looked up again by id after the job, so the old pointer need not stay valid.
    const uint16_t id = plate->id;
    const double before = volumeOf(meshOf(plate));
    // The top face region picked at its middle, as a click would leave it.
    op->pick.reset();
    op->pick.mesh = &plate->meshEntry(false)->mesh;
    // The two triangles of the plate's top side, matching the upward normal and a point at z = 20.
    op->pick.faces = {2, 3};
    op->pick.normal = {0, 0, 1};
    op->pick.point = {15, 15, 20};
    bvk::OperationState::instance().pickedPart = plate;
    box("spb_depth")->setValue(10);
    host->btn_update->click();
    ASSERT_TRUE(op->holeMesh.isPresent());
    host->ckb_backup->setChecked(false);
    host->btn_okay->click();
    // The cut runs as a job, so the result can be read only after the wait.
    waitForJobs();
    Part3D* drilled = PartsManager::findPart(id);
    ASSERT_NE(drilled, nullptr);
    // A 30-gon of diameter 6, 10 deep: about pi r^2 h.
    const double removed = M_PI * 9.0 * 10.0;
    // The circle formula gives about 282.7, while a 30-gon of radius 3 removes about 280.7, some
    // 0.7 % less and within the 2 % allowed.
    EXPECT_NEAR(before - volumeOf(meshOf(drilled)), removed, removed * 0.02);
    // Okay cleared the operation.
    EXPECT_TRUE(op->isEmpty());
}
