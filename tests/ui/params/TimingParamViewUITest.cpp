// The print-time view: ranges that keep the 16-bit times from wrapping, a show and save that
// give the set back, the page of the parameter dialog on a temporary library, and the estimate
// message with and without scan data prepared for export.

#include "ParamDialogHarness.h"

#include "params/TimingParam.h"
#include "slicing/PrintEstimate.h"
#include "ui/params/TimingParamViewUI.h"

#include <QComboBox>
#include <QLabel>

#include <cmath>

using namespace params_test;

namespace {

// EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A misspelt name is
// therefore reported first, and the null pointer still goes back to the caller.
template <class T>
T* childOf(QWidget& view, const char* name)
{
    T* found = view.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Replaces the box's text by keystrokes.
void typeText(QAbstractSpinBox* box, const QString& text)
{
    // The old text is selected and deleted first, so the typed digits replace it instead of
    // joining it. Going through key events tests the box's own input checks, which setValue()
    // would bypass.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

class TimingView : public ::testing::Test {
protected:
    QSpinBox* box(const char* name) { return childOf<QSpinBox>(m_view, name); }
    QDoubleSpinBox* dbox(const char* name) { return childOf<QDoubleSpinBox>(m_view, name); }
    // The cast is unchecked and relies on this view's working set being a TimingParam. The tests
    // read it after saveParam(), when the boxes' contents have been taken over.
    const bvk::TimingParam* work() const { return static_cast<const bvk::TimingParam*>(m_view.workingParam()); }
    // Read-only is lifted before loading, so that the boxes accept the tests' input. The view gets
    // a pointer to the caller's set, and each test keeps that set alive past its saveParam().
    void edit(const bvk::TimingParam& stored)
    {
        m_view.setReadOnly(false);
        m_view.loadParam(&stored);
    }

    // Googletest builds a new fixture for each test, so no value typed in one test is left in the
    // view for the next.
    TimingParamViewUI m_view;
};

TEST_F(TimingView, CaptionsCarryTheirUnits)
{
    const struct {
        const char* label;
        const char* text;
    } cases[] = {
        {"lbl_delay", "每层额外延时|ms"},      {"lbl_err_coeff", "误差校正系数"},
        {"lbl_pave_1st", "第一阶段铺粉|ms"},   {"lbl_scan_coeff", "平均扫描系数|ms/s"},
        {"lbl_pave_2nd", "第二阶段铺粉|ms"},   {"lbl_jump_speed", "平均跳转速度|mm/s"},
        {"lbl_jump_delay", "单次跳转延时|ms"}, {"lbl_pave", "铺粉方式"},
    };
    const QStringList modes = {utf8("常规避让"), utf8("高效单铺"), utf8("稳定双铺"), utf8("前置避让"),
                               utf8("前置双铺")};
    // The first round checks the texts as the constructor left them. The event at the end of that
    // round makes the second round check the texts after a language change.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const auto& c : cases)
            EXPECT_EQ(childOf<QLabel>(m_view, c.label)->text(), utf8(c.text)) << c.label;
        QComboBox* combo = childOf<QComboBox>(m_view, "cmb_pave_mode");
        // This must stop the test on a mismatch, because the loop below runs to the combo's count
        // and would index past the end of modes if the combo had more items.
        ASSERT_EQ(combo->count(), modes.size());
        for (int i = 0; i < combo->count(); ++i) {
            EXPECT_EQ(combo->itemText(i), modes[i]);
            // Ties row i to mode number i. The dialog test at the end depends on the same match:
            // it picks row 2 and expects "2" in the saved row.
            EXPECT_EQ(combo->itemData(i).toInt(), i);
        }
        // A language change sets every text again, without doubling a unit or an item.
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers at once and takes no ownership, so the event can live on the stack
        // and the texts are already rewritten when the next round starts.
        QApplication::sendEvent(&m_view, &change);
    }
    EXPECT_EQ(m_view.sizeHint().width(), 650);
}

TEST_F(TimingView, SpinBoxesStopAtTheirBoundsAndNeverWrapSixteenBits)
{
    // 65535 is the largest value 16 bits hold; without the bound, 70000 would be stored as 70000 -
    // 65536 = 4464. The delay goes up to 999999, which needs a wider field.
    const struct {
        const char* name;
        int min;
        int max;
    } cases[] = {
        {"spb_scan_delay", 0, 999999},
        {"spb_pave_1st", 100, 65535},
        {"spb_pave_2nd", 100, 65535},
        {"spb_jump_speed", 100, 65535},
    };
    for (const auto& c : cases) {
        QSpinBox* b = box(c.name);
        EXPECT_EQ(b->minimum(), c.min) << c.name;
        EXPECT_EQ(b->maximum(), c.max) << c.name;
        EXPECT_EQ(b->singleStep(), 1) << c.name;
    }

    // Starts at the lower bounds, so the Down key below has no room to move and any step past the
    // minimum would show.
    bvk::TimingParam stored;
    stored.scan_delay = 0;
    stored.first_pave = 100;
    edit(stored);
    EXPECT_EQ(box("spb_scan_delay")->value(), 0);
    // The arrow keys stop at the bounds.
    QSpinBox* first = box("spb_pave_1st");
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(first->value(), 100);
    // Up at the maximum must leave 65535 in place. A box with wrapping switched on would jump to
    // its minimum, 100.
    typeText(first, QStringLiteral("65535"));
    QTest::keyClick(first, Qt::Key_Up);
    EXPECT_EQ(first->value(), 65535);
    // A fifth digit beyond the top is refused as it is typed; nothing above 65535 gets in.
    for (const char* name : {"spb_pave_2nd", "spb_jump_speed"}) {
        // After typing, only the upper limit is checked, since the remaining value depends on
        // which keystrokes were taken, for example 7000 once the last 0 is refused. setValue()
        // clamps instead, so there the exact maximum is expected.
        typeText(box(name), QStringLiteral("70000"));
        EXPECT_LE(box(name)->value(), 65535) << name;
        box(name)->setValue(70000);
        EXPECT_EQ(box(name)->value(), 65535) << name;
    }
    // Saving shows that the largest values also survive the trip into the 16-bit fields, not just
    // the display in the boxes.
    ASSERT_TRUE(m_view.saveParam());
    EXPECT_EQ(work()->scan_delay, 0);
    EXPECT_EQ(work()->first_pave, 65535);
    EXPECT_EQ(work()->second_pave, 65535);
    EXPECT_EQ(work()->jump_speed, 65535);
}

TEST_F(TimingView, ShowThenSaveGivesTheSetBackWithinTheDecimals)
{
    // The second row has more decimals than the tolerances below allow for, so it exercises
    // rounding: 1234.567 may come back as 1234.57, which is 0.003 off. The rows also put the
    // bounds 100 and 65535 into different fields.
    const struct {
        int8_t mode;
        uint16_t first, second, speed;
        int32_t delay;
        float scanCoeff, precision, jumpDelay;
    } cases[] = {
        {0, 2000, 1500, 2000, 0, 2000.f, 1.f, 0.f},
        {3, 100, 65535, 12345, 999999, 1234.567f, 0.98765f, 1.23456f},
        {4, 777, 100, 100, 42, 0.1f, 9.9f, 9.999f},
    };
    // One view is reused for all rows, so a field that loadParam() failed to refresh would still
    // hold the previous row's value and fail here.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        bvk::TimingParam stored;
        stored.pave_mode = c.mode;
        stored.first_pave = c.first;
        stored.second_pave = c.second;
        stored.jump_speed = c.speed;
        stored.scan_delay = c.delay;
        stored.scan_coeff = c.scanCoeff;
        stored.precision = c.precision;
        stored.jump_delay = c.jumpDelay;
        edit(stored);
        ASSERT_TRUE(m_view.saveParam());
        EXPECT_EQ(work()->pave_mode, c.mode);
        EXPECT_EQ(work()->first_pave, c.first);
        EXPECT_EQ(work()->second_pave, c.second);
        EXPECT_EQ(work()->jump_speed, c.speed);
        EXPECT_EQ(work()->scan_delay, c.delay);
        // The tolerance is half a unit of the last decimal, 0.005 for two decimals and 0.00005 for
        // four, plus a small margin for the float representation.
        EXPECT_NEAR(work()->scan_coeff, c.scanCoeff, 0.005 + 1e-4);
        EXPECT_NEAR(work()->precision, c.precision, 0.00005 + 1e-6);
        EXPECT_NEAR(work()->jump_delay, c.jumpDelay, 0.00005 + 1e-6);
    }
}

// The estimate message, with the slicing layer's estimate installed as the program does.
class TimingEstimate : public ::testing::Test {
protected:
    // The exporter and the estimator are shared by the whole process, so both are set here and put
    // back in TearDown(). Otherwise the result would depend on which tests ran before.
    void SetUp() override
    {
        ScanDataExporter::instance().reset(true);
        TimingParamViewUI::setEstimator(estimatePrintTime);
    }
    void TearDown() override
    {
        TimingParamViewUI::setEstimator(nullptr);
        ScanDataExporter::instance().reset(true);
    }
    // The scripted answers must exist before showEstimate() runs, so that the message lands in
    // their request list. The text is returned by value, because the list goes away with answers
    // at the end of the function.
    static QString shown(const bvk::TimingParam& timing)
    {
        ScriptedDialogAnswers answers;
        TimingParamViewUI::showEstimate(timing);
        EXPECT_EQ(answers.requests().size(), 1u);
        if (answers.requests().empty())
            return QString();
        const DialogRequest& r = answers.requests().front();
        EXPECT_EQ(r.ask, DialogAsk::Message);
        EXPECT_EQ(r.type, 0);
        EXPECT_EQ(r.seconds, 0);
        return r.text;
    }
};

TEST_F(TimingEstimate, WithoutScanDataTheTotalIsZero)
{
    const QString zero = utf8("预估打印总时间为【天-时:分:秒】： [ 0-00:00:00 ] ");
    EXPECT_EQ(shown(bvk::TimingParam()), zero);
    // Having no estimator at all must give the same zero text as an estimator that finds no
    // layers.
    TimingParamViewUI::setEstimator(nullptr);
    EXPECT_EQ(shown(bvk::TimingParam()), zero);
}

TEST_F(TimingEstimate, TheExportModelsLayersAreSummedAsWorkedOutByHand)
{
    // Three layers; spreading mode 1 adds the second stage on layers 1 and 3 only.
    ScanDataExporter& e = ScanDataExporter::instance();
    // The layer count is set before resetLayers() and the layer values are written after it.
    // Entries used in e.layers start at 1 while the local table starts at 0, hence the n - 1.
    e.partRecord(1).id = 1;
    e.header.total_layers = 3;
    e.resetLayers();
    // A length of 0.001 at coefficient 100000 scans in 100 ms, far below the 3000 ms second stage.
    // Layer 1 thus shows the scan deciding the maximum and layer 3 the spreading.
    const struct {
        float length; // m
        int32_t jumps;
    } layers[] = {{300.f, 10}, {0.001f, 0}, {0.001f, 0}};
    for (int n = 1; n <= 3; ++n) {
        e.layers[n].length = layers[n - 1].length;
        e.layers[n].jumps = layers[n - 1].jumps;
    }
    bvk::TimingParam t;
    t.pave_mode = 1;
    t.first_pave = 2000;
    t.second_pave = 3000;
    t.scan_delay = 100;
    t.scan_coeff = 100000.f;
    t.jump_delay = 0.5f;
    t.precision = 1.5f;
    t.jump_speed = 100; // not part of the sum
    // Layer 1: 2000 + max(100000 * 300 + 10 * 0.5, 3000) + 100 = 30002105 ms;
    // layer 2: 2000 + max(100, 0) + 100 = 2200; layer 3: 2000 + max(100, 3000) + 100 = 5100.
    // 1.5 * 30009405 ms = 45014 s = 12 h 30 min 14 s.
    EXPECT_EQ(shown(t), utf8("预估打印总时间为【天-时:分:秒】： [ 0-12:30:14 ] "));
    // Doubling the factor carries the total past 24 hours, so the day field gets a value of its
    // own. The remainders, 0.1 s before and 0.2 s here, are too small to tell rounding from
    // cutting off.
    t.precision = 3.f; // 90028 s: one day, 01:00:28
    EXPECT_EQ(shown(t), utf8("预估打印总时间为【天-时:分:秒】： [ 1-01:00:28 ] "));
}

class TimingDialog : public ParamDialogTest {};

TEST_F(TimingDialog, TimingSetIsSavedAndShownAgain)
{
    const QString name = QStringLiteral("T1");
    // The row as first added is kept as the baseline for changedKeys() further down.
    const std::string added = addSetRow(TimeEstimate, name);
    typeInto(viewChild<QSpinBox>(m_timing, "spb_pave_1st"), QStringLiteral("3000"));
    typeInto(viewChild<QDoubleSpinBox>(m_timing, "spb_scan_coeff"), QStringLiteral("1500.5"));
    QComboBox* modes = viewChild<QComboBox>(m_timing, "cmb_pave_mode");
    // Two presses of Down must end on row 2, so this also relies on a new set starting with row 0
    // selected.
    modes->setFocus();
    QTest::keyClick(modes, Qt::Key_Down);
    QTest::keyClick(modes, Qt::Key_Down);
    EXPECT_EQ(modes->currentIndex(), 2);
    {
        // The scope limits the scripted answers to the save itself; an empty text list means that
        // saving raised no message.
        ScriptedDialogAnswers answers;
        EXPECT_TRUE(saveTexts(answers, name).isEmpty());
    }
    const std::string row = rowOf(TimeEstimate, name);
    std::printf("T1 config:\n%s", row.c_str());
    // The whole set of changed keys is compared, so a field that nobody touched but that was
    // altered on its way through the boxes would fail as well.
    EXPECT_EQ(changedKeys(added, row), (std::set<std::string>{"first_pave", "pave_mode", "scan_coeff"}));
    const auto values = keyValues(row);
    EXPECT_EQ(values.at("first_pave"), "3000");
    EXPECT_EQ(values.at("pave_mode"), "2");
    EXPECT_EQ(values.at("scan_coeff"), "1500.5");

    // Nothing is selected by hand after reopening, so the saved set must come up as the current
    // one by itself. 1500.5 is exact in binary, which allows the strict comparison below.
    reopen();
    showType(TimeEstimate);
    EXPECT_EQ(list()->currentText(), name);
    EXPECT_EQ(viewChild<QSpinBox>(m_timing, "spb_pave_1st")->value(), 3000);
    EXPECT_DOUBLE_EQ(viewChild<QDoubleSpinBox>(m_timing, "spb_scan_coeff")->value(), 1500.5);
    EXPECT_EQ(viewChild<QComboBox>(m_timing, "cmb_pave_mode")->currentIndex(), 2);
    shot(QStringLiteral("timing"));
}

} // namespace
