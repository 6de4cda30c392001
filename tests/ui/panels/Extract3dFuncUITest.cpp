// The extraction panel on a 10 mm cube, and the pick-kind helpers every face-picking panel
// shares.

#include "foundation/ViewSettings.h"
#include "operations/ExtractPart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PickBench.h"
#include "ui/panels/Extract3dFuncUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>

#include <set>

// Each test clicks cube faces under a pick kind, moves them into the operation's target or
// boundary set with the panel's buttons, and reads the outcome from the status pictures, from
// ExtractPart3D and from the parts the job leaves behind. Data runs from the kind box to the face
// selection, from there into subjectFaces, and on okay into a part named sub_cube. The operation
// is a shared instance that outlives the fixture, so whatever a test leaves in it has to be put
// back in TearDown.
class Extract3dFuncUITest : public PanelTest
{
protected:
    bvk::ExtractPart3D* op = nullptr;
    Extract3dFuncUI* panel = nullptr;
    Part3D* cube = nullptr;
    QComboBox* kinds = nullptr;
    QDoubleSpinBox* angle = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::ExtractPart3D::instance();
        panel = addPanel<Extract3dFuncUI>(QStringLiteral("抽取"));
        cube = add(10, 0, "cube.stl");
        // The child widgets are found by object name, so the panel has to exist before these
        // lookups.
        kinds = child<QComboBox>(panel, "cmb_object");
        angle = child<QDoubleSpinBox>(panel, "spb_angle");
        // Choosing the page activates the panel, and activation clears both face sets, so every
        // test here starts with nothing picked.
        host->choose(panel);
    }
    void TearDown() override
    {
        op->clear();
        // The flip box of the okay test leaves flipSurface true on the shared instance. Without
        // this line a later test would get its surface turned over.
        op->flipSurface = false;
        PanelTest::TearDown();
    }
    // The top face clicked with the plane kind (both top triangles) and added to the targets.
    void addTop()
    {
        // The kind is looked up by its item data rather than by row, so the helper does not depend
        // on the order of the entries.
        kinds->setCurrentIndex(kinds->findData(int(PICK_PLANE)));
        // One click is enough: under the plane kind, face 2 brings in its coplanar neighbour,
        // which gives the set {2, 3}.
        gf_clickFace(cube, 2);
        child<QPushButton>(panel, "btn_add_subj")->click();
    }
};

// The rows run in order on one panel, so each starts from the state the previous one left.
TEST_F(Extract3dFuncUITest, PickKindsSetTheAngleBoxAndTheOperationsAngle)
{
    // Construction leaves the triangle kind in force.
    EXPECT_EQ(kinds->currentData().toInt(), int(PICK_FACE));
    EXPECT_FALSE(angle->isEnabled());
    struct Row {
        int kind;
        bool enabled;
        double shown;    // the box's value afterwards
        float sent;      // the operation's angle afterwards
        uint8_t onPress; // ViewState::facePick
    };
    // The triangle row still shows 15.0 because the box keeps the curve value while disabled, yet
    // the operation gets 0. What the box shows and what is sent therefore agree only while the box
    // is enabled.
    const Row rows[] = {{PICK_PLANE, true, 0.5, 0.5f, 1}, {PICK_CURVE, true, 15.0, 15.0f, 1},
                        {PICK_FACE, false, 15.0, 0.0f, 0}};
    QSignalSpy edits(angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        kinds->setCurrentIndex(kinds->findData(row.kind));
        EXPECT_EQ(angle->isEnabled(), row.enabled);
        EXPECT_DOUBLE_EQ(angle->value(), row.shown);
        EXPECT_FLOAT_EQ(bvk::OperationState::instance().growAngle, row.sent);
        EXPECT_EQ(ViewState::instance().facePick, row.onPress);
    }
    // The box went from 0.5 to 15.0 during the loop without emitting valueChanged. The panel
    // changes it silently when the kind changes, so only a real edit counts as one.
    EXPECT_EQ(edits.count(), 0);
    // Edits of the box reach the operation at once.
    kinds->setCurrentIndex(kinds->findData(int(PICK_CURVE)));
    angle->setValue(33.3);
    EXPECT_FLOAT_EQ(bvk::OperationState::instance().growAngle, 33.3f);
}

TEST_F(Extract3dFuncUITest, FillPickKindsGivesTheBitsAndARefillEmitsNothing)
{
    QComboBox combo;
    // The mask 28 is 4 + 8 + 16, so the two lowest kinds, 1 and 2, are left out and the first row
    // carries 4.
    Extract3dFuncUI::fillPickKinds(&combo, 28);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemData(0).toInt(), 4);
    EXPECT_EQ(combo.itemData(1).toInt(), 8);
    EXPECT_EQ(combo.itemData(2).toInt(), 16);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("三角形"));
    EXPECT_FALSE(combo.itemIcon(1).isNull());
    combo.setCurrentIndex(2);
    // The spy is attached after the index is moved to 2, so it sees the refill alone. A bare
    // clear() and refill would emit currentIndexChanged on the way and lose the row.
    QSignalSpy index(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    Extract3dFuncUI::fillPickKinds(&combo, 28);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(index.count(), 0);
    // All five kinds in bit order.
    Extract3dFuncUI::fillPickKinds(&combo, 31);
    const QStringList texts = {QStringLiteral("点"), QStringLiteral("线"), QStringLiteral("三角形"),
                               QStringLiteral("平面"), QStringLiteral("曲面")};
    ASSERT_EQ(combo.count(), 5);
    for (int i = 0; i < 5; ++i) {
        // The data are single bits, 1, 2, 4, 8 and 16, which add up to the mask 31 passed above.
        EXPECT_EQ(combo.itemData(i).toInt(), 1 << i);
        EXPECT_EQ(combo.itemText(i), texts[i]);
    }

    QLabel label;
    QDoubleSpinBox box;
    QSignalSpy edits(&box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    // The value 50 lies above the maximum of 10 set next, so the setup has to pull it down, which
    // would normally emit valueChanged. The spy is emptied first, so that the signal of this
    // setValue is not counted.
    box.setValue(50);
    edits.clear();
    Extract3dFuncUI::setupAngleBox(&label, &box, 10);
    EXPECT_EQ(label.text(), QStringLiteral("角度|°"));
    EXPECT_EQ(box.decimals(), 1);
    EXPECT_DOUBLE_EQ(box.maximum(), 10.0);
    EXPECT_EQ(edits.count(), 0);
}

TEST_F(Extract3dFuncUITest, AddedTopFacesTickAndOkayMakesTheSubPart)
{
    EXPECT_TRUE(PanelHost::shown(host->btn_okay));
    EXPECT_TRUE(PanelHost::shown(host->btn_cancel));
    EXPECT_TRUE(PanelHost::shown(host->btn_update));
    addTop();
    EXPECT_TRUE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_bndr")));
    EXPECT_EQ(op->subjectFaces, (std::set<int>{2, 3}));
    // The boundary row ticks, and removing its last faces empties it.
    gf_clickFace(cube, 0);
    // The target row was ticked by addTop while this one stayed empty, so each button is shown to
    // feed its own set.
    child<QPushButton>(panel, "btn_add_bndr")->click();
    EXPECT_TRUE(hasPicture(child<QLabel>(panel, "lbl_bndr")));
    // The plane kind from addTop is still in force, so this click covers the same faces that were
    // added before.
    gf_clickFace(cube, 0);
    child<QPushButton>(panel, "btn_del_bndr")->click();
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_bndr")));
    saveShot(panel, QStringLiteral("extract"));

    child<QCheckBox>(panel, "ckb_inv")->setChecked(true);
    host->btn_okay->click();
    // The sub part is made by a job, so the part list may be read only after the wait.
    waitForJobs();
    EXPECT_TRUE(op->flipSurface);
    EXPECT_TRUE(op->stitchBoundary);
    const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_cube"));
    // A fatal check, since subs[0] is read next.
    ASSERT_EQ(subs.size(), 1u);
    const bvk::Mesh3D& mesh = subs[0]->meshEntry(false)->mesh;
    ASSERT_EQ(mesh.faces.size(), 2u);
    // The top turned over by the flip box.
    for (const auto& f : mesh.faces)
        EXPECT_NEAR(f.normal.z, -1.0f, 1e-5f);
    // Okay resets the panel and the operation.
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    EXPECT_TRUE(op->isEmpty());
}

TEST_F(Extract3dFuncUITest, LeavingWithTargetsAsksAndYesAddsThePart)
{
    // Any second page will do as a destination. Its different title shows that the question names
    // the page being left, not the one being entered.
    auto* other = addPanel<Extract3dFuncUI>(QStringLiteral("其它"));
    addTop();
    ScriptedDialogAnswers answers;
    // The answer has to be ready before choose(), because the question comes up inside the page
    // change.
    answers.reply(true);
    host->choose(other);
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].text, QStringLiteral("检测到操作 [ 抽取 ] 还未完成，是否立即点击确定？"));
    waitForJobs();
    EXPECT_EQ(partsNamed(QStringLiteral("sub_cube")).size(), 1u);
}

TEST_F(Extract3dFuncUITest, CancelAndActivationClearBothSets)
{
    addTop();
    host->btn_cancel->click();
    EXPECT_TRUE(op->isEmpty());
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    // Update with an empty target set changes nothing.
    host->btn_update->click();
    EXPECT_TRUE(op->subjectFaces.empty());
    addTop();
    // Choosing the page that is already current still activates it, and that alone empties the
    // target set.
    host->choose(panel);
    EXPECT_TRUE(op->subjectFaces.empty());
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
}
