// The feature peel panel: the overlap limit, the settings written only by Okay, the same-part
// error, and that the hidden backup box never keeps the inputs.

#include "foundation/WorkSettings.h"
#include "operations/ExfoliatePart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Exfoliate3dFuncUI.h"

#include <QDoubleSpinBox>

// Checks the peel panel's two sizes, its two part picks and what Okay does with them. The sizes
// live in the widgets until Okay writes them to FuncSettings, where the next panel reads them. The
// picks take whatever part is selected when their button is pressed, so a test selects first and
// clicks second. Both the settings and the ExfoliatePart3D operation are shared, so each test
// starts from default settings, then restores the saved copy and clears the operation.
class Exfoliate3dFuncUITest : public PanelTest
{
protected:
    bvk::ExfoliatePart3D* op = nullptr;
    FuncSettings saved;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::ExfoliatePart3D::instance();
        // Copied before the reset, or TearDown would put back the defaults instead of the values
        // found here.
        saved = FuncSettings::instance();
        FuncSettings::instance().resetDefaults();
    }
    void TearDown() override
    {
        op->clear();
        PanelTest::TearDown();
        FuncSettings::instance() = saved;
    }
    Exfoliate3dFuncUI* makePanel()
    {
        Exfoliate3dFuncUI* panel = addPanel<Exfoliate3dFuncUI>(QStringLiteral("特征剥离"));
        host->choose(panel);
        return panel;
    }
    static QDoubleSpinBox* thickness(QWidget* panel) { return child<QDoubleSpinBox>(panel, "spb_thickness"); }
    static QDoubleSpinBox* overlap(QWidget* panel) { return child<QDoubleSpinBox>(panel, "spb_overlap"); }
};

TEST_F(Exfoliate3dFuncUITest, DefaultsAndTheOverlapLimit)
{
    Exfoliate3dFuncUI* panel = makePanel();
    EXPECT_DOUBLE_EQ(thickness(panel)->value(), 1.0);
    EXPECT_DOUBLE_EQ(overlap(panel)->value(), 0.1);
    EXPECT_EQ(child<QLabel>(panel, "lbl_mm")->text(), QStringLiteral("厚度|mm"));
    struct Case {
        double overlapBefore;
        double thickness;
        double max;
        double overlapAfter;
    };
    // The limit is half the thickness: 0.5 allows 0.25. In the third case 0.3 allows 0.15, so the
    // 0.25 already entered is pulled down to it; a smaller overlap stays as it is.
    const Case cases[] = {{0.1, 0.5, 0.25, 0.1}, {0.25, 0.5, 0.25, 0.25}, {0.25, 0.3, 0.15, 0.15}, {0.4, 2.0, 1.0, 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        // Raises the limit to 1.0 first. Otherwise the 0.15 left by the third case would cut the
        // fourth case's 0.4 before it is tested.
        thickness(panel)->setValue(2.0);
        overlap(panel)->setValue(c.overlapBefore);
        thickness(panel)->setValue(c.thickness);
        EXPECT_DOUBLE_EQ(overlap(panel)->maximum(), c.max);
        EXPECT_DOUBLE_EQ(overlap(panel)->value(), c.overlapAfter);
        overlap(panel)->setValue(5.0);
        EXPECT_DOUBLE_EQ(overlap(panel)->value(), c.max);
    }
}

TEST_F(Exfoliate3dFuncUITest, SettingsAreWrittenOnlyByOkayAndReadByTheNextPanel)
{
    Exfoliate3dFuncUI* panel = makePanel();
    thickness(panel)->setValue(0.8);
    overlap(panel)->setValue(0.3);
    EXPECT_FLOAT_EQ(FuncSettings::instance().exfl_thick, 1.0f);
    EXPECT_FLOAT_EQ(FuncSettings::instance().exfl_ovlap, 0.1f);
    // Nothing picked: the operation does nothing, the sizes are stored all the same.
    host->btn_okay->click();
    EXPECT_FLOAT_EQ(FuncSettings::instance().exfl_thick, 0.8f);
    EXPECT_FLOAT_EQ(FuncSettings::instance().exfl_ovlap, 0.3f);
    // The stored sizes alone must not start a job when no part has been picked.
    EXPECT_EQ(jobsStarted(), 0u);
    Exfoliate3dFuncUI* next = makePanel();
    // The setting is a float, and 0.8f is not exactly 0.8. The comparison holds because the spin
    // box rounds to its decimals.
    EXPECT_DOUBLE_EQ(thickness(next)->value(), 0.8);
    EXPECT_DOUBLE_EQ(overlap(next)->value(), 0.3);
}

TEST_F(Exfoliate3dFuncUITest, PicksAndTheSamePartError)
{
    Exfoliate3dFuncUI* panel = makePanel();
    Part3D* plate = addMesh(boxMesh({0, 0, 0}, {40, 40, 4}), "plate.stl");
    selectOnly({plate});
    child<QPushButton>(panel, "btn_subj")->click();
    EXPECT_TRUE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    // The plate is still selected, so the second pick gets the same part and is refused without a
    // picture.
    child<QPushButton>(panel, "btn_face")->click();
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_face")));
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->text(0), QStringLiteral("剥离零件与面片零件不能为同一个零件"));
    EXPECT_TRUE(messages->isError(0));
    // Cancel drops the first pick too, both its picture and the operation's state.
    host->btn_cancel->click();
    EXPECT_FALSE(hasPicture(child<QLabel>(panel, "lbl_subj")));
    EXPECT_TRUE(op->isEmpty());
}

TEST_F(Exfoliate3dFuncUITest, AHiddenCheckedBackupBoxDoesNotKeepTheInputs)
{
    Exfoliate3dFuncUI* panel = makePanel();
    // The rest proves something only while this page hides the box, so the test stops if it is
    // shown.
    ASSERT_FALSE(PanelHost::shown(host->ckb_backup));
    host->ckb_backup->setChecked(true);
    Part3D* plate = addMesh(boxMesh({0, 0, 0}, {40, 40, 4}), "plate.stl");
    // The logo reaches from z = 3 to 5 and so sinks 1 mm into the plate, whose top is at 4.
    Part3D* logo = addMesh(boxMesh({15, 15, 3}, {25, 25, 5}), "logo.stl");
    selectOnly({plate});
    child<QPushButton>(panel, "btn_subj")->click();
    selectOnly({logo});
    child<QPushButton>(panel, "btn_face")->click();
    ASSERT_TRUE(hasPicture(child<QLabel>(panel, "lbl_face")));
    host->btn_okay->click();
    waitForJobs();
    EXPECT_EQ(partsNamed(QStringLiteral("plate_face")).size(), 1u);
    EXPECT_EQ(partsNamed(QStringLiteral("plate_base")).size(), 1u);
    // Both inputs are gone although the hidden box is checked; the two results take their names
    // from the plate, not the logo.
    EXPECT_TRUE(partsNamed(QStringLiteral("plate")).empty());
    EXPECT_TRUE(partsNamed(QStringLiteral("logo")).empty());
}
