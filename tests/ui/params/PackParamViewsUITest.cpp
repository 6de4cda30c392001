// The flat-packing and nesting views: the rotation step under optimal orientation, the
// spacing that follows the fitting precision, and the refused save of a step that is neither
// 0 nor 90.

#include "../kit/KitTestApp.h"

#include "params/PackParams.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/PkflatParamViewUI.h"
#include "ui/params/PknestParamViewUI.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The expected captions hold Chinese characters and unit signs. QLatin1String would turn every
// byte of them into a character of its own, so they are decoded as UTF-8.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Child lookup by class and object name. A wrong name fails the test with that name in the
// message, and the caller gets null.
template <class T>
T* childOf(const QWidget& view, const char* name)
{
    T* found = view.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(PkflatParamView, OrientationFixesTheStepAt90)
{
    PkflatParamViewUI view;
    QSpinBox* angle = childOf<QSpinBox>(view, "spb_angle");
    QCheckBox* orient = childOf<QCheckBox>(view, "ckb_orient");
    EXPECT_FALSE(angle->isReadOnly());
    // A value other than 90 is needed first, or the jump caused by the click could not be seen.
    angle->setValue(30);
    QTest::mouseClick(orient, Qt::LeftButton);
    EXPECT_TRUE(angle->isReadOnly());
    EXPECT_EQ(angle->value(), 90);
    QTest::mouseClick(orient, Qt::LeftButton);
    EXPECT_FALSE(angle->isReadOnly());
    // Unticking frees the box but does not bring back the 30.
    EXPECT_EQ(angle->value(), 90);

    // With orientation a stored 30 is saved as 90; without it the 30 is kept. The same view runs
    // through the cases in turn, so the second one also shows that the fixed 90 of the first does
    // not linger.
    const struct {
        bool orient;
        int angle, saved;
    } cases[] = {{true, 30, 90}, {false, 30, 30}, {true, 90, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        bvk::PkflatParam stored;
        stored.orient = c.orient;
        stored.angle = c.angle;
        // The numbers differ from field to field, so two boxes wired to each other's fields would
        // be caught. They are also exact in binary, so the trip through float loses nothing.
        stored.dist = 1.25f;
        stored.tiny = 3.5f;
        stored.cover = 2.f;
        stored.height = 40.f;
        stored.margin = 2.5f;
        stored.hole = true;
        view.loadParam(&stored);
        ASSERT_TRUE(view.saveParam());
        // Read after the save, because the values typed or loaded reach the working parameter
        // there.
        const auto* out = static_cast<const bvk::PkflatParam*>(view.workingParam());
        EXPECT_EQ(out->angle, c.saved);
        EXPECT_EQ(out->orient, c.orient);
        EXPECT_FLOAT_EQ(out->dist, 1.25f);
        EXPECT_FLOAT_EQ(out->tiny, 3.5f);
        EXPECT_FLOAT_EQ(out->cover, 2.f);
        EXPECT_FLOAT_EQ(out->height, 40.f);
        EXPECT_FLOAT_EQ(out->margin, 2.5f);
        EXPECT_TRUE(out->hole);
    }
}

TEST(PkflatParamView, CaptionsUnitsAndRanges)
{
    PkflatParamViewUI view;
    EXPECT_EQ(childOf<QLabel>(view, "lbl_dist")->text(), utf8("排样间距|mm"));
    EXPECT_EQ(childOf<QLabel>(view, "lbl_angle")->text(), utf8("旋转步距|°"));
    EXPECT_EQ(childOf<QLabel>(view, "lbl_tiny")->text(), utf8("微区面积|mm²"));
    EXPECT_EQ(childOf<QCheckBox>(view, "ckb_orient")->text(), utf8("最优取向"));
    EXPECT_EQ(childOf<QCheckBox>(view, "ckb_hole")->text(), utf8("保留内孔"));
    EXPECT_EQ(childOf<QDoubleSpinBox>(view, "spb_dist")->decimals(), 2);
    EXPECT_EQ(childOf<QDoubleSpinBox>(view, "spb_cover")->decimals(), 1);
    EXPECT_DOUBLE_EQ(childOf<QDoubleSpinBox>(view, "spb_tiny")->maximum(), 999.9);
    // The lowest step is 5, so 0 can't be entered here, unlike in the nesting view, which accepts
    // a step of 0.
    EXPECT_EQ(childOf<QSpinBox>(view, "spb_angle")->minimum(), 5);
}

// Gives short access to the boxes of one nesting view. GoogleTest builds a new fixture for each
// test, so every test starts with an untouched view.
class PknestView : public ::testing::Test {
protected:
    QDoubleSpinBox* real(const char* name) const { return childOf<QDoubleSpinBox>(m_view, name); }
    QSpinBox* angle(const char* name) const { return childOf<QSpinBox>(m_view, name); }
    QCheckBox* orient() const { return childOf<QCheckBox>(m_view, "ckb_orient"); }
    // The view's own working parameter, not a copy of the loaded one. The tests read it after a
    // save, accepted or refused, to see what was written. The cast holds because this view edits
    // nesting sets.
    const bvk::PknestParam* work() const { return static_cast<const bvk::PknestParam*>(m_view.workingParam()); }

    PknestParamViewUI m_view;
};

TEST_F(PknestView, SpacingIsNeverFinerThanThePrecision)
{
    // The lowest spacing is the larger of 0.5 and the precision, and the spacing shown is the
    // stored one raised to that. Precision 0.3 with spacing 0.6 gives a minimum of 0.5 and leaves
    // 0.6; precision 0.8 lifts 0.6 to 0.8.
    const struct {
        double precs, dist, minimum, shown;
    } cases[] = {{0.8, 0.6, 0.8, 0.8}, {0.3, 0.6, 0.5, 0.6}, {1.0, 3.0, 1.0, 3.0}, {0.05, 0.5, 0.5, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.precs);
        bvk::PknestParam stored;
        stored.precs = float(c.precs);
        stored.dist = float(c.dist);
        m_view.loadParam(&stored);
        // Exact comparison works although the values went through float, because a QDoubleSpinBox
        // rounds to its number of decimals.
        EXPECT_DOUBLE_EQ(real("spb_dist")->minimum(), c.minimum);
        EXPECT_DOUBLE_EQ(real("spb_dist")->value(), c.shown);
    }
    // Typing a precision raises the spacing shown.
    real("spb_dist")->setValue(0.6);
    // The last case left the minimum at 0.5, so the 0.6 was accepted as it is; this line must then
    // push it up.
    real("spb_precs")->setValue(0.8);
    EXPECT_DOUBLE_EQ(real("spb_dist")->value(), 0.8);
}

TEST_F(PknestView, OrientationPresetsThenStoredAnglesWin)
{
    QTest::mouseClick(orient(), Qt::LeftButton);
    for (const char* axis : {"X", "Y", "Z"}) {
        SCOPED_TRACE(axis);
        // The name is put together per axis, for example spb_nega_X. The temporary behind
        // qPrintable lasts until the end of the statement, after the lookup is done.
        EXPECT_EQ(angle(qPrintable(QStringLiteral("spb_nega_") + QLatin1String(axis)))->value(), -90);
        EXPECT_EQ(angle(qPrintable(QStringLiteral("spb_posi_") + QLatin1String(axis)))->value(), 180);
        EXPECT_EQ(angle(qPrintable(QStringLiteral("spb_step_") + QLatin1String(axis)))->value(), 90);
    }
    // Unchecking changes no angle.
    QTest::mouseClick(orient(), Qt::LeftButton);
    EXPECT_EQ(angle("spb_posi_Y")->value(), 180);

    // Loading a set with orientation ticked must not apply the presets over its stored angles: X
    // has to show -45 to 45, not -90 to 180.
    bvk::PknestParam stored;
    stored.orient = true;
    stored.axisX = {-45, 45, 0};
    stored.axisY = {-180, 180, 90};
    stored.axisZ = {0, 0, 0};
    m_view.loadParam(&stored);
    EXPECT_EQ(angle("spb_nega_X")->value(), -45);
    EXPECT_EQ(angle("spb_posi_X")->value(), 45);
    EXPECT_EQ(angle("spb_nega_Y")->value(), -180);
    ScriptedDialogAnswers answers;
    ASSERT_TRUE(m_view.saveParam());
    // The steps are 0, 90 and 0, which orientation permits, so the save asks nothing.
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_EQ(work()->axisX.nega, -45);
    EXPECT_EQ(work()->axisY.step, 90);
    EXPECT_EQ(work()->axisZ.step, 0);
}

TEST_F(PknestView, OrientationRefusesStepsOtherThan0Or90)
{
    // Three steps, one per axis: 0 and 90 are allowed, and only the 45 of Y breaks the rule.
    bvk::PknestParam stored;
    stored.orient = true;
    stored.axisX = {-90, 90, 0};
    stored.axisY = {-90, 90, 45};
    stored.axisZ = {-90, 90, 90};
    stored.dist = 2.f;
    m_view.loadParam(&stored);
    // A pending edit, there to show that a refused save writes none of the boxes: the working
    // spacing must still be 2 afterwards.
    real("spb_dist")->setValue(3.0);
    {
        ScriptedDialogAnswers answers;
        EXPECT_FALSE(m_view.saveParam());
        // Asserted, because the lines below read the first request.
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Message);
        EXPECT_EQ(answers.requests()[0].type, 2);
        EXPECT_EQ(answers.requests()[0].text, utf8(" [ 最优取向 ] 模式下 [ 旋转步距|° ] 只能为 0 或 90"));
    }
    // Nothing written; the step corrected in its box.
    EXPECT_EQ(work()->axisY.step, 45);
    EXPECT_FLOAT_EQ(work()->dist, 2.f);
    // Only the wrong step is corrected; the 0 of X stays as it was and is not turned into 90.
    EXPECT_EQ(angle("spb_step_X")->value(), 0);
    EXPECT_EQ(angle("spb_step_Y")->value(), 90);
    // The scope above has ended, so this object starts with no requests and sees the second save
    // alone.
    ScriptedDialogAnswers answers;
    EXPECT_TRUE(m_view.saveParam());
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_EQ(work()->axisY.step, 90);
    // The 3.0 typed before the refusal was kept in its box and is stored now together with the
    // corrected step.
    EXPECT_FLOAT_EQ(work()->dist, 3.f);
}

TEST_F(PknestView, WithoutOrientationStepsAreStoredAsTyped)
{
    bvk::PknestParam stored;
    stored.orient = false;
    // Steps of 45 and 5 would both be refused with orientation on, so a save without a message
    // shows that the rule depends on the tick box.
    stored.axisX = {-30, 60, 45};
    stored.axisY = {-180, 0, 5};
    stored.axisZ = {0, 180, 0};
    stored.precs = 0.25f;
    stored.height = 12.5f;
    stored.margin = 3.f;
    stored.hole = true;
    stored.moveZ = true;
    stored.lazyXY = true;
    m_view.loadParam(&stored);
    ScriptedDialogAnswers answers;
    ASSERT_TRUE(m_view.saveParam());
    EXPECT_TRUE(answers.requests().empty());
    const bvk::PknestAxis expected[] = {{-30, 60, 45}, {-180, 0, 5}, {0, 180, 0}};
    // Same order as the expected array, X, Y, Z, and taken after the save.
    const bvk::PknestAxis* axes[] = {&work()->axisX, &work()->axisY, &work()->axisZ};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(axes[i]->nega, expected[i].nega);
        EXPECT_EQ(axes[i]->posi, expected[i].posi);
        EXPECT_EQ(axes[i]->step, expected[i].step);
    }
    EXPECT_FALSE(work()->orient);
    EXPECT_FLOAT_EQ(work()->precs, 0.25f);
    EXPECT_FLOAT_EQ(work()->height, 12.5f);
    EXPECT_FLOAT_EQ(work()->margin, 3.f);
    EXPECT_TRUE(work()->hole && work()->moveZ && work()->lazyXY);
}

} // namespace
