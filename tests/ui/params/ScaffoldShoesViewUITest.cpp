// The dental scaffold and shoe-mould views on their own: stored values outside the boxes are
// shown and saved clamped, the shoe view's live limits between gap, cell size and hole widths,
// and the self-support warning whose answer changes nothing.

#include "../kit/KitTestApp.h"

#include "params/ScaffoldParam.h"
#include "params/ShoesParam.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/ScaffoldParamViewUI.h"
#include "ui/params/ShoesParamViewUI.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Test literals hold UTF-8 Chinese text, so they are decoded explicitly before being compared with
// the widgets' strings.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Looks through the whole child tree, and both the object name and the type must match. Renaming a
// widget in the form, or changing its class, therefore fails here with the name that was asked
// for.
template <class T>
T* childOf(QWidget& view, const char* name)
{
    T* found = view.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The first two rows lie outside the boxes on either side: step 2 becomes 3 and 12 becomes 10,
// error 0.015 becomes 0.02 and 1.5 becomes 1.0. The third row is in range and has to pass through
// unchanged.
TEST(ScaffoldView, StoredValuesOutsideTheBoxesAreShownAndSavedClamped)
{
    const struct {
        int step;
        float error;
        int shownStep;
        double shownError;
    } cases[] = {
        {2, 0.015f, 3, 0.02},
        {12, 1.5f, 10, 1.0},
        {7, 0.25f, 7, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // A new view for each row, so a value clamped in one row cannot show up in the next.
        ScaffoldParamViewUI view;
        view.setReadOnly(false);
        bvk::ScaffoldParam stored;
        stored.step = c.step;
        stored.error = c.error;
        stored.height = 12.5f;
        view.loadParam(&stored);
        EXPECT_EQ(childOf<QSpinBox>(view, "spb_step")->value(), c.shownStep);
        EXPECT_DOUBLE_EQ(childOf<QDoubleSpinBox>(view, "spb_error")->value(), c.shownError);

        // The answers object exists before the save so that it records a question if one is asked.
        // Its empty list shows that clamping happens silently.
        ScriptedDialogAnswers answers;
        ASSERT_TRUE(view.saveParam());
        EXPECT_TRUE(answers.requests().empty());
        const auto* work = static_cast<const bvk::ScaffoldParam*>(view.workingParam());
        EXPECT_EQ(work->step, c.shownStep);
        EXPECT_FLOAT_EQ(work->error, float(c.shownError));
        EXPECT_FLOAT_EQ(work->height, 12.5f);
        // The angle is not set above, so this checks that the default of ScaffoldParam survives
        // the load and the save.
        EXPECT_FLOAT_EQ(work->angle, stored.angle);
    }
}

// The expected text is the caption, a bar and the unit in one string. Both passes use the same
// table, so the texts after the language event must equal the first ones exactly.
TEST(ScaffoldView, PackingCaptionsAndUnitsComeFromCode)
{
    ScaffoldParamViewUI view;
    const struct {
        const char* label;
        const char* text;
    } cases[] = {
        {"lbl_space", "排样间距|mm"}, {"lbl_height", "零件高度|mm"}, {"lbl_margin", "贴边余量|mm"},
        {"lbl_mm", "拟合误差|mm"},   {"lbl_deg", "倾斜角度|°"},    {"lbl_deg_2", "调整步距|°"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(childOf<QLabel>(view, c.label)->text(), utf8(c.text)) << c.label;
    // A language change rebuilds them without doubling the unit.
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers the event before it returns, so the labels can be read straight away
    // without running an event loop.
    QApplication::sendEvent(&view, &change);
    for (const auto& c : cases)
        EXPECT_EQ(childOf<QLabel>(view, c.label)->text(), utf8(c.text)) << c.label;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own view. Within
// one test the view is kept, and later rows start from whatever earlier rows left in the boxes.
class ShoesView : public ::testing::Test {
protected:
    QDoubleSpinBox* box(const char* name) { return childOf<QDoubleSpinBox>(m_view, name); }
    const bvk::ShoesParam* work() const { return static_cast<const bvk::ShoesParam*>(m_view.workingParam()); }
    // Brings the view into the editable state with the given values loaded. It can be called
    // repeatedly on the same view, as the self-support test does for each of its rows.
    void edit(const bvk::ShoesParam& stored)
    {
        m_view.setReadOnly(false);
        m_view.loadParam(&stored);
    }

    ShoesParamViewUI m_view;
};

// The largest cell size is the gap minus 0.5, so gaps of 5, 3 and 8 give 4.5, 2.5 and 7.5. The
// current cell size in turn is the upper limit of the hole width and the side width.
TEST_F(ShoesView, TheGapLimitsTheCellSizeWhichLimitsBothWidths)
{
    bvk::ShoesParam stored;
    stored.space = 5.f;
    stored.size = 3.f;
    stored.hole_wxy = 3.f;
    stored.side_wxy = 2.75f;
    edit(stored);
    EXPECT_DOUBLE_EQ(box("spb_size")->maximum(), 4.5);
    EXPECT_DOUBLE_EQ(box("spb_side_wxy")->value(), 2.8); // one decimal

    // One edit runs down the whole chain: the size limit falls to 2.5, the size drops from 3 to
    // 2.5, and that pulls both widths down from 3 and 2.8.
    box("spb_space")->setValue(3.0);
    EXPECT_DOUBLE_EQ(box("spb_size")->maximum(), 2.5);
    EXPECT_DOUBLE_EQ(box("spb_size")->value(), 2.5);
    for (const char* width : {"spb_hole_wxy", "spb_side_wxy"}) {
        EXPECT_DOUBLE_EQ(box(width)->maximum(), 2.5) << width;
        EXPECT_DOUBLE_EQ(box(width)->value(), 2.5) << width;
    }

    // A larger gap raises the limit only.
    box("spb_space")->setValue(8.0);
    // Values that were pushed down do not spring back to what was stored. The size stays at 2.5
    // under its new limit of 7.5, so the widths stay at 2.5 as well.
    EXPECT_DOUBLE_EQ(box("spb_size")->maximum(), 7.5);
    EXPECT_DOUBLE_EQ(box("spb_size")->value(), 2.5);
    EXPECT_DOUBLE_EQ(box("spb_hole_wxy")->value(), 2.5);
    ASSERT_TRUE(m_view.saveParam());
    EXPECT_FLOAT_EQ(work()->space, 8.f);
    EXPECT_FLOAT_EQ(work()->size, 2.5f);
    EXPECT_FLOAT_EQ(work()->hole_wxy, 2.5f);
    EXPECT_FLOAT_EQ(work()->side_wxy, 2.5f);
}

// The same limits apply while loading: a gap of 2 allows a size of 1.5, so the stored 4 becomes
// 1.5 and the hole width follows from 3 to 1.5. The side width of 0.5 is already below the limit
// and is kept.
TEST_F(ShoesView, StoredSizesAboveTheirLimitsAreShownAndSavedClamped)
{
    bvk::ShoesParam stored;
    stored.space = 2.f;
    stored.size = 4.f;
    stored.hole_wxy = 3.f;
    // A height of 9 is far above half the hole width, so the self-support question does not come
    // up in this save.
    stored.hole_hz = 9.f;
    stored.side_wxy = 0.5f;
    edit(stored);
    EXPECT_DOUBLE_EQ(box("spb_size")->value(), 1.5);
    EXPECT_DOUBLE_EQ(box("spb_hole_wxy")->value(), 1.5);
    EXPECT_DOUBLE_EQ(box("spb_side_wxy")->value(), 0.5);
    ASSERT_TRUE(m_view.saveParam());
    EXPECT_FLOAT_EQ(work()->size, 1.5f);
    EXPECT_FLOAT_EQ(work()->hole_wxy, 1.5f);
}

// Gap minus 0.5 would give 0, -0.4 and 0.1 for these rows, so the limit has to be held at 0.1 or
// more.
TEST_F(ShoesView, ASmallGapLeavesEveryLimitAtTheBoxMinimaOrAbove)
{
    for (double gap : {0.5, 0.1, 0.6}) {
        SCOPED_TRACE(gap);
        // The wide gap comes first, because a size of 4 would be cut off under the small gap left
        // by the previous row. Each row then really has a value to shrink.
        box("spb_space")->setValue(9.0);
        box("spb_size")->setValue(4.0);
        box("spb_space")->setValue(gap);
        QDoubleSpinBox* size = box("spb_size");
        EXPECT_GE(size->maximum(), 0.1);
        // Qt lowers a spin box's minimum when the maximum is set below it. A limit passed on
        // without a floor would therefore move this minimum too, not only the maximum.
        EXPECT_DOUBLE_EQ(size->minimum(), 0.1);
        EXPECT_DOUBLE_EQ(size->value(), 0.1);
        for (const char* width : {"spb_hole_wxy", "spb_side_wxy"}) {
            EXPECT_GE(box(width)->maximum(), 0.1) << width;
            // The widths may go down to zero, unlike the cell size, which stops at 0.1.
            EXPECT_DOUBLE_EQ(box(width)->minimum(), 0.0) << width;
        }
    }
}

// The question is due when the hole height is below half the hole width: with a width of 2, a
// height of 0.9 asks and 1.0 does not. Both answers are tried, and the save must succeed with the
// values unchanged.
TEST_F(ShoesView, SelfSupportWarningIsAskedAndItsAnswerIgnored)
{
    const QString question = utf8("粉孔尺寸不满足自支撑条件");
    const struct {
        float height;
        bool answer;
        bool asked;
    } cases[] = {
        {0.9f, false, true}, // Cancel still saves
        {0.9f, true, true},
        {1.0f, false, false}, // 1 is not below half of 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        bvk::ShoesParam stored;
        stored.hole_wxy = 2.f;
        stored.hole_hz = c.height;
        stored.side_dis = 4.5f;
        edit(stored);
        // Chosen after loading, so the shape checked at the end comes from the combo box and not
        // from the stored parameter.
        childOf<QComboBox>(m_view, "cmb_shape")->setCurrentIndex(1);
        ScriptedDialogAnswers answers;
        // The reply is queued before the save, as the question comes up inside saveParam. In the
        // last row it is not used.
        answers.reply(c.answer);
        ASSERT_TRUE(m_view.saveParam());
        if (c.asked) {
            // This has to be an ASSERT, since the lines below read the first request and there
            // would be none in an empty list.
            ASSERT_EQ(answers.requests().size(), 1u);
            EXPECT_EQ(answers.requests()[0].text, question);
            EXPECT_EQ(answers.requests()[0].type, 1);
            EXPECT_EQ(answers.requests()[0].seconds, 0);
        } else {
            EXPECT_TRUE(answers.requests().empty());
        }
        EXPECT_FLOAT_EQ(work()->hole_hz, c.height);
        EXPECT_FLOAT_EQ(work()->hole_wxy, 2.f);
        EXPECT_FLOAT_EQ(work()->side_dis, 4.5f);
        EXPECT_EQ(work()->shape, 1);
    }
}

// The order of the entries matters as well as their text. The combo index is what gets saved as
// the shape, so swapping the two would change the meaning of stored parameters.
TEST(ShoesViewTexts, ShapesAndUnits)
{
    ShoesParamViewUI view;
    auto* shape = childOf<QComboBox>(view, "cmb_shape");
    ASSERT_EQ(shape->count(), 2);
    EXPECT_EQ(shape->itemText(0), utf8("正方形"));
    EXPECT_EQ(shape->itemText(1), utf8("六边形"));
    EXPECT_EQ(childOf<QLabel>(view, "lbl_mm2")->text(), utf8("面积误差|mm²"));
    EXPECT_EQ(childOf<QLabel>(view, "lbl_mm_9")->text(), utf8("顶部偏移|mm"));
    EXPECT_EQ(childOf<QLabel>(view, "lbl_deg")->text(), utf8("锥度倾角|°"));
}

} // namespace
