// The align panel: activation, the reference radios and what the operation reports back, and
// Okay with a subject picked without a view.

#include "operations/AlignPart3D.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Align3dFuncUI.h"

#include <QDoubleSpinBox>
#include <QRadioButton>

// Checks how the align panel and the shared align operation keep in step. Radios and the distance
// box write into the operation, and its syncData signal comes back to show or empty the two status
// pictures. A view pick is imitated by filling the operation's subject directly and emitting that
// signal. The panel has to be activated before such a pick, because activation empties the
// statuses. TearDown clears the operation, which outlives each test.
class Align3dFuncUITest : public PanelTest
{
protected:
    Align3dFuncUI* panel = nullptr;
    bvk::AlignPart3D* op = nullptr;
    QLabel* subjStatus = nullptr;
    QLabel* referStatus = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::AlignPart3D::instance();
        panel = addPanel<Align3dFuncUI>(QStringLiteral("对齐"));
        subjStatus = child<QLabel>(panel, "lbl_subj");
        referStatus = child<QLabel>(panel, "lbl_refer");
    }
    void TearDown() override
    {
        // The operation is a single shared instance, so a leftover subject or offset would reach
        // the next test.
        op->clear();
        op->setOffset(0, false);
        PanelTest::TearDown();
    }
    // The cube's bottom as the subject, as a face pick in the view would leave it.
    void pickBottom(Part3D* part)
    {
        // The subject points into the part's own mesh and does not copy it, so the part must stay
        // alive until the operation is cleared or has finished.
        op->subject.mesh = &part->meshEntry(false)->mesh;
        op->subject.faces = {0, 1};
        op->subject.normal = {0, 0, -1};
        // The centre of the bottom face of a 10 mm cube that starts at the origin; the expected
        // boxes after the move follow from this point.
        op->subject.point = {5, 5, 0};
        bvk::OperationState::instance().pickedPart = part;
        // The first flag concerns the subject and the second says whether the reference is
        // complete. The picked part is set before this, so the panel's handler already finds it.
        emit op->syncData(true, true);
    }
};

TEST_F(Align3dFuncUITest, ConstructionChoosesTheZPlane)
{
    EXPECT_TRUE(child<QRadioButton>(panel, "rdb_xoy")->isChecked());
    EXPECT_EQ(op->mode, 4);
    EXPECT_TRUE(child<QRadioButton>(panel, "rdb_opps")->isChecked());
    EXPECT_EQ(child<QLabel>(panel, "lbl_mm")->text(), QStringLiteral("距离|mm"));
    EXPECT_EQ(child<QRadioButton>(panel, "rdb_refer")->text(), child<QRadioButton>(panel, "rdb_subj")->text());
}

TEST_F(Align3dFuncUITest, ActivationChecksTheSubjectRadioAndEmptiesBothStatuses)
{
    // Both pictures are switched on first, so finding them empty later proves that activation
    // removed them.
    FuncUI_Interface::setPickStatus(subjStatus, true);
    FuncUI_Interface::setPickStatus(referStatus, true);
    // Distance and facing are changed before activation and checked after it, so activation must
    // carry the panel's values to the operation and not reset them to the defaults.
    child<QDoubleSpinBox>(panel, "spb_dist")->setValue(2.5);
    child<QRadioButton>(panel, "rdb_same")->click();
    host->choose(panel);
    EXPECT_TRUE(child<QRadioButton>(panel, "rdb_subj")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(panel, "rdb_xoy")->isChecked());
    EXPECT_FALSE(hasPicture(subjStatus));
    EXPECT_FALSE(hasPicture(referStatus));
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_ALIGN);
    EXPECT_FLOAT_EQ(op->offset, 2.5f);
    EXPECT_FALSE(op->flip);
}

TEST_F(Align3dFuncUITest, ReferenceRadiosSendTheirIndexAndTheStatusFollows)
{
    host->choose(panel);
    struct Case {
        const char* radio;
        int mode;
        bool complete;
    };
    // The three coordinate planes need no pick and are complete at once, while "rdb_refer" still
    // waits for a face. It comes last so that the picture left by the plane before it has to
    // disappear.
    const Case cases[] = {{"rdb_yoz", 2, true}, {"rdb_xoz", 3, true}, {"rdb_xoy", 4, true}, {"rdb_refer", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        // A new spy for each row keeps the count at one signal per click; the assertion on it
        // protects the at(0) calls below.
        QSignalSpy stages(op, &bvk::AlignPart3D::syncData);
        child<QRadioButton>(panel, c.radio)->click();
        ASSERT_EQ(stages.count(), 1);
        EXPECT_FALSE(stages.at(0).at(0).toBool());
        EXPECT_EQ(stages.at(0).at(1).toBool(), c.complete);
        EXPECT_EQ(op->mode, c.mode);
        EXPECT_EQ(hasPicture(referStatus), c.complete);
    }
    // Picking the subject again forgets both picks.
    QSignalSpy stages(op, &bvk::AlignPart3D::syncData);
    child<QRadioButton>(panel, "rdb_subj")->click();
    ASSERT_EQ(stages.count(), 1);
    EXPECT_TRUE(stages.at(0).at(0).toBool());
    EXPECT_FALSE(stages.at(0).at(1).toBool());
    EXPECT_EQ(op->mode, 0);
}

TEST_F(Align3dFuncUITest, OptionsReachTheOperation)
{
    host->choose(panel);
    child<QDoubleSpinBox>(panel, "spb_dist")->setValue(-3.25);
    EXPECT_FLOAT_EQ(op->offset, -3.25f);
    // Opposite facing is the starting choice, and changing the distance must not alter it.
    EXPECT_TRUE(op->flip);
    child<QRadioButton>(panel, "rdb_same")->click();
    EXPECT_FALSE(op->flip);
    child<QRadioButton>(panel, "rdb_opps")->click();
    EXPECT_TRUE(op->flip);
}

TEST_F(Align3dFuncUITest, OkayWithAPickedSubjectMovesThePartAndClearsTheStatuses)
{
    Part3D* part = add(10, 0, "a.stl");
    selectOnly({part});
    host->choose(panel);
    pickBottom(part);
    EXPECT_TRUE(hasPicture(subjStatus));
    // Clicked after the subject is picked, because going back to the subject radio would forget
    // the pick.
    child<QRadioButton>(panel, "rdb_xoy")->click();
    EXPECT_TRUE(hasPicture(referStatus));
    host->btn_okay->click();
    // The part's box is read only after this pass, when the move has reached it.
    doc->waitForPass();
    // Opposite facing: the bottom already faces against +Z, so its centre only moves onto the
    // origin.
    const Part3D* moved = PartsManager::findPart(part->id);
    // The bottom centre goes from (5, 5, 0) to the origin, a shift of -5 in X and Y, so the cube
    // ends at -5..5 in both and still spans 0..10 in Z.
    EXPECT_NEAR(moved->box.z0, 0, 1e-4f);
    EXPECT_NEAR(moved->box.x0, -5, 1e-4f);
    EXPECT_NEAR(moved->box.y0, -5, 1e-4f);
    EXPECT_NEAR(moved->box.z1, 10, 1e-4f);
    EXPECT_FALSE(hasPicture(subjStatus));
    EXPECT_FALSE(hasPicture(referStatus));
    EXPECT_EQ(bvk::OperationState::instance().pickedPart, nullptr);
}

TEST_F(Align3dFuncUITest, OkayWithoutASubjectDoesNothing)
{
    Part3D* part = add(10, 0, "a.stl");
    selectOnly({part});
    host->choose(panel);
    child<QRadioButton>(panel, "rdb_xoy")->click();
    // Taken by value before Okay, so the later comparison does not depend on the part pointer.
    const float z0 = part->box.z0;
    host->btn_okay->click();
    doc->waitForPass();
    EXPECT_FLOAT_EQ(PartsManager::findPart(part->id)->box.z0, z0);
    // A missing subject is ignored silently: no message is raised either.
    EXPECT_EQ(messages->count(), 0);
}
