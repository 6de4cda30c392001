// The move, rotate and scale tool over the real transform operation: the slider and spin box in
// tenths, uniform scaling over the checked axes, the user axis and its refusal, the gizmo's
// values coming back with the fields' signals blocked, a typed move applied with OK, and the
// operation ending on hide (only once a running background job has finished).

#include "tests/ui/views/ViewFixtures.h"

#include "foundation/TaskRunners.h"
#include "operations/Transform3D.h"
#include "scene/OperationScene.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/views/Transform3dToolUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <atomic>
#include <memory>

using bvk::Transform3D;

namespace {

// Shows the tool over a single selected cube and checks what its fields do to the shared transform
// operation. Tests change a field or click a button, then read flags, angle and values from op, or
// set op and read the fields. The cube is selected before the tool is shown, because showing is
// what makes the transform the current operation. TearDown destroys the tool before the base
// fixture is torn down; left to the member's destructor, that would happen afterwards.
class TransformTool : public ViewTest
{
protected:
    std::unique_ptr<Transform3dToolUI> tool;
    Transform3D* op = nullptr;
    Part3D* box = nullptr;
    ScriptedDialogAnswers unasked;

    void SetUp() override
    {
        ViewTest::SetUp();
        op = Transform3D::instance();
        box = addMesh(makeCube(10.0f), "box.stl");
        selectOnly({box});
        doc->updateSelectionBox(false);
        tool = std::make_unique<Transform3dToolUI>();
        tool->show();
    }
    void TearDown() override
    {
        tool.reset();
        ViewTest::TearDown();
    }
    const Transform3dToolUI::Form& ui() const { return tool->form(); }
    // The three values mean different things per mode: the axis when rotating, the offsets when
    // moving, the factors when scaling.
    void expectValues(float x, float y, float z) const
    {
        EXPECT_FLOAT_EQ(op->values.x, x);
        EXPECT_FLOAT_EQ(op->values.y, y);
        EXPECT_FLOAT_EQ(op->values.z, z);
    }
};

// Pixels of the X axis icon's red.
int redPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The condition adds 0 or 1. Limits rather than an exact colour let slightly blended
            // pixels count too.
            count += c.red() > 150 && c.green() < 110 && c.blue() < 110;
        }
    return count;
}

} // namespace

// The mode row is hidden: its buttons keep whatever its layout gave them in the row's default
// frame, about 30 px each. Showing the tool must not cut the first column to that width: the X
// axis button draws its whole icon, as a free button with that icon does.
TEST_F(TransformTool, TheXAxisButtonShowsItsWholeIconBesideAHiddenModeRow)
{
    QRadioButton reference;
    reference.setIcon(ui().rdb_rotX->icon());
    reference.resize(reference.sizeHint());
    const int whole = redPixels(reference.grab().toImage());
    // Without a real count here, the comparison below would pass even if nothing were drawn.
    ASSERT_GT(whole, 20);
    tool->hide();
    // Forces the narrow frame while the tool is hidden, so that the following show has to lay out
    // the column despite it.
    ui().rdb_rotate->setGeometry(0, 0, 30, 30);
    tool->show();
    // Lets pending layout and resize events run before widths are measured.
    QApplication::processEvents();
    QRadioButton* x = ui().rdb_rotX;
    EXPECT_GE(x->width(), x->sizeHint().width());
    // Nine tenths tolerates small drawing differences but not a cut icon: of 100 red pixels, at
    // least 90 must appear.
    EXPECT_GE(redPixels(x->grab().toImage()), whole * 9 / 10) << "of " << whole;
    for (QWidget* column : std::initializer_list<QWidget*>{ui().ckb_trsX, ui().ckb_trsY, ui().ckb_trsZ, ui().ckb_sclX,
                                                           ui().ckb_sclY, ui().ckb_sclZ})
        EXPECT_EQ(column->width(), x->width()) << column->objectName().toStdString();
}

TEST_F(TransformTool, ShowingMakesTheTransformCurrentOnTheRotatePageAboutZ)
{
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_TRANSFORM);
    EXPECT_TRUE(ui().gpb_menu->isHidden());
    EXPECT_TRUE(ui().rdb_rotate->isChecked());
    EXPECT_TRUE(ui().rdb_rotZ->isChecked());
    EXPECT_FALSE(ui().txt_rot_vdir->isEnabled());
    // Tenths of a degree, so -179.9 to 180.0. -180 is left out because it is the same rotation as
    // 180.
    EXPECT_EQ(ui().sld_rot_angle->minimum(), -1799);
    EXPECT_EQ(ui().sld_rot_angle->maximum(), 1800);
    EXPECT_EQ(tool->fixedWidth(), 420);
    EXPECT_EQ(ui().rdb_rotate->toolTip(), QString::fromUtf8("三维旋转变换"));
}

TEST_F(TransformTool, SliderAndSpinBoxMirrorEachOtherInTenthsOfADegree)
{
    // 455 tenths are 45.5 degrees; the operation gets degrees, and its values hold the Z axis.
    ui().sld_rot_angle->setValue(455);
    EXPECT_DOUBLE_EQ(ui().spb_rot_angle->value(), 45.5);
    EXPECT_FLOAT_EQ(op->angle, 45.5f);
    EXPECT_EQ(op->flags, Transform3D::ModeRotate | Transform3D::HandleZ);
    expectValues(0, 0, 1);

    ui().spb_rot_angle->setValue(12.3);
    EXPECT_EQ(ui().sld_rot_angle->value(), 123);
    EXPECT_FLOAT_EQ(op->angle, 12.3f);
    // The field rounds to its single decimal, so 12.34 stays at 12.3.
    ui().spb_rot_angle->setValue(12.34);
    EXPECT_DOUBLE_EQ(ui().spb_rot_angle->value(), 12.3) << "one decimal";
}

TEST_F(TransformTool, ClickingAnotherAxisRestartsTheRotationAtZero)
{
    ui().spb_rot_angle->setValue(30.0);
    EXPECT_FLOAT_EQ(op->angle, 30.0f);
    // The 30 degrees entered about Z are not carried over to Y: both fields and the operation
    // return to zero along with the new axis.
    ui().rdb_rotY->click();
    EXPECT_DOUBLE_EQ(ui().spb_rot_angle->value(), 0.0);
    EXPECT_EQ(ui().sld_rot_angle->value(), 0);
    EXPECT_FLOAT_EQ(op->angle, 0.0f);
    EXPECT_EQ(op->flags, Transform3D::ModeRotate | Transform3D::HandleY);
    expectValues(0, 1, 0);
}

TEST_F(TransformTool, ScalingSetsEveryCheckedAxisAndLeavesTheOthersAtOne)
{
    ui().rdb_scale->click();
    // Y is unchecked before X changes, so that only Z follows X to 2.0 while Y keeps its factor of
    // 1.
    ui().ckb_sclY->setChecked(false);
    EXPECT_FALSE(ui().spb_sclY->isEnabled());
    ui().spb_sclX->setValue(2.0);
    EXPECT_DOUBLE_EQ(ui().spb_sclZ->value(), 2.0);
    EXPECT_DOUBLE_EQ(ui().spb_sclY->value(), 1.0);
    EXPECT_EQ(op->flags, Transform3D::ModeScale);
    expectValues(2, 1, 2);
}

// Neutral depends on the page: 0 for a move, 1 for a scale. Coming back to the move page does not
// bring back the 5 and -2 typed earlier.
TEST_F(TransformTool, SwitchingPagesReturnsTheFieldsToNeutral)
{
    ui().rdb_translate->click();
    ui().spb_disX->setValue(5.0);
    ui().spb_disZ->setValue(-2.0);
    expectValues(5, 0, -2);
    ui().rdb_scale->click();
    expectValues(1, 1, 1);
    ui().rdb_translate->click();
    EXPECT_DOUBLE_EQ(ui().spb_disX->value(), 0.0);
    EXPECT_DOUBLE_EQ(ui().spb_disZ->value(), 0.0);
    expectValues(0, 0, 0);
}

TEST_F(TransformTool, UserAxisIsNormalisedOrRefused)
{
    ui().rdb_rotV->click();
    EXPECT_TRUE(ui().txt_rot_vdir->isEnabled());
    // A missing component counts as zero: "3 4" has length 5 and becomes 0.6, 0.8, 0. Text without
    // numbers, empty text and a zero vector have no direction and are refused.
    const struct {
        const char* text;
        bool valid;
        float x, y, z;
    } cases[] = {
        {"0 0 2", true, 0, 0, 1},
        {"3 4", true, 0.6f, 0.8f, 0},
        {"abc def ghi", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"0 0 0", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A known rotation to see whether the refusal leaves it.
        ui().txt_rot_vdir->setText(QStringLiteral("1 0 0"));
        // Setting the text from code does not commit it; the Return key does.
        QTest::keyClick(ui().txt_rot_vdir, Qt::Key_Return);
        // Set after the axis is entered, since accepting an axis puts the angle back to 0.
        ui().spb_rot_angle->setValue(20.0);
        // Drops anything reported during the preparation, so that the count below belongs to this
        // case alone.
        messages.clear();

        ui().txt_rot_vdir->setText(QString::fromUtf8(c.text));
        QTest::keyClick(ui().txt_rot_vdir, Qt::Key_Return);
        if (c.valid) {
            EXPECT_TRUE(messages.isEmpty());
            // A typed axis sets no handle flag, unlike X, Y and Z.
            EXPECT_EQ(op->flags, Transform3D::ModeRotate);
            EXPECT_NEAR(op->values.x, c.x, 1e-6);
            EXPECT_NEAR(op->values.y, c.y, 1e-6);
            EXPECT_NEAR(op->values.z, c.z, 1e-6);
            EXPECT_DOUBLE_EQ(ui().spb_rot_angle->value(), 0.0) << "a new axis starts at 0 degrees";
            EXPECT_FLOAT_EQ(op->angle, 0.0f);
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages.front(), QString::fromUtf8("旋转轴向量无效"));
            // The earlier axis 1 0 0 and its 20 degrees must survive a refusal.
            expectValues(1, 0, 0);
            EXPECT_FLOAT_EQ(op->angle, 20.0f) << "no applyValues";
        }
    }
}

TEST_F(TransformTool, GizmoValuesReachTheFieldsWithoutASecondPreview)
{
    ui().rdb_translate->click();
    QSignalSpy moved(ui().spb_disY, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    const float v[4] = {1.5f, -3.0f, 4.0f, 1.0f};
    op->applyValues(Transform3D::ModeMove, v);
    // Emitted by hand in place of a gizmo drag; the fields then take over what applyValues stored.
    emit op->syncData();
    EXPECT_DOUBLE_EQ(ui().spb_disX->value(), 1.5);
    EXPECT_DOUBLE_EQ(ui().spb_disY->value(), -3.0);
    EXPECT_DOUBLE_EQ(ui().spb_disZ->value(), 4.0);
    // A valueChanged here would send the same values back to the operation.
    EXPECT_EQ(moved.count(), 0);

    ui().rdb_rotate->click();
    QSignalSpy turned(ui().spb_rot_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    // When rotating, the first three numbers are the axis and the fourth is the angle in degrees,
    // which reaches the slider as 335 tenths. The HandleX flag selects the X button.
    const float r[4] = {1.0f, 0.0f, 0.0f, 33.5f};
    op->applyValues(Transform3D::ModeRotate | Transform3D::HandleX, r);
    emit op->syncData();
    EXPECT_DOUBLE_EQ(ui().spb_rot_angle->value(), 33.5);
    EXPECT_EQ(ui().sld_rot_angle->value(), 335);
    EXPECT_TRUE(ui().rdb_rotX->isChecked());
    EXPECT_EQ(turned.count(), 0);
}

TEST_F(TransformTool, ATypedMoveOfTenMillimetresMovesThePartsBoxByExactlyTen)
{
    // The box is read only once the document's pass is done, and copied, so that the later
    // comparison is against the position before the move.
    doc->waitForPass();
    const auto before = box->box;
    ui().rdb_translate->click();
    ui().spb_disX->setValue(10.0);
    ui().spb_disZ->setValue(-2.5);
    ui().btn_okay->click();
    // OK applies the move through a job, so the box may be compared only after that job ends.
    waitForJobs();
    EXPECT_FLOAT_EQ(box->box.x0, before.x0 + 10.0f);
    EXPECT_FLOAT_EQ(box->box.x1, before.x1 + 10.0f);
    EXPECT_FLOAT_EQ(box->box.y0, before.y0);
    EXPECT_FLOAT_EQ(box->box.z0, before.z0 - 2.5f);
    // The operation is back at neutral values, and so are the fields.
    expectValues(0, 0, 0);
    EXPECT_DOUBLE_EQ(ui().spb_disX->value(), 0.0);
}

TEST_F(TransformTool, CloseAsksTheFrameToCloseAndHidingEndsTheOperation)
{
    QSignalSpy toggled(tool.get(), &ToolUI_Interface::toggleTool);
    ui().btn_close->click();
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_FALSE(toggled.front().front().toBool());
    // The button only has to emit toggleTool(false); the test then plays the frame and hides the
    // tool, which ends the operation.
    tool->hide();
    EXPECT_EQ(bvk::currentOperationType, 0);
}

TEST_F(TransformTool, HidingWhileABackgroundJobRunsEndsTheOperationOnlyAfterIt)
{
    // Shared between the test and the job, hence atomic; the job is held until it turns true.
    std::atomic<bool> release{false};
    ASSERT_TRUE(startHeldJob(release));
    tool->hide();
    // Runs the event loop for a while, so that an end coming too early would be noticed.
    QTest::qWait(60);
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_TRANSFORM) << "not torn down under the running job";
    release = true;
    waitForJobs();
    // The end arrives through the event loop some time after the job, so this polls for up to 200
    // times 10 ms and stops as soon as it is seen.
    for (int i = 0; i < 200 && bvk::currentOperationType != 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(bvk::currentOperationType, 0);

    // Shown again before the job ends: the waiting end is dropped.
    release = false;
    ASSERT_TRUE(startHeldJob(release));
    // The hide in the middle leaves an end waiting for the job, and the last show must cancel it.
    tool->show();
    tool->hide();
    tool->show();
    release = true;
    waitForJobs();
    // Gives a wrongly kept end time to fire before the check that the transform is still current.
    QTest::qWait(60);
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_TRANSFORM);
}
