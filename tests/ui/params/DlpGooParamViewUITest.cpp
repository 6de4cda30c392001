// The masked-light export view: two layer profiles through one set of widgets, browsing that
// never changes a read-only set, the delay mode and the grey levels.

#include "../kit/KitTestApp.h"

#include "params/DlpGooParam.h"
#include "ui/params/DlpGooParamViewUI.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks DlpGooParamViewUI, where one set of widgets shows either the bottom or the common layer
// profile. The fixture keeps a stored set, loadParam() brings it into the view, and work() reads
// the view's working copy, so the tests can compare what is shown with what is stored. While the
// view is editable, leaving a page writes the widgets to that page's profile, and saveParam()
// writes the open page too; while it is read-only, a page switch writes nothing. A test must
// change m_stored before edit(), which loads it.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

class DlpGooView : public ::testing::Test {
protected:
    // The two profiles get different values, so a mix-up between the pages shows. Nothing is
    // loaded here, because the first test looks at the view as it is before any load.
    void SetUp() override
    {
        m_stored.printer_name = QStringLiteral("R1");
        m_stored.bottom.exposure_time = 2.5f;
        m_stored.bottom.lift.speed = 30.f;
        m_stored.common.exposure_time = 0.75f;
        m_stored.common.lift.speed = 120.f;
        m_stored.hx_platform = 68.04f;
        m_stored.total_weight = 12.f;
        m_stored.scalar_xy = 0.5f;
    }
    template <class T>
    T* child(const char* name) const
    {
        T* found = m_view.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QDoubleSpinBox* exposure() const { return child<QDoubleSpinBox>("spb_exposure_time"); }
    QPushButton* bottomButton() const { return child<QPushButton>("btn_bottom"); }
    QPushButton* commonButton() const { return child<QPushButton>("btn_common"); }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    const bvk::DlpGooParam* work() const { return static_cast<const bvk::DlpGooParam*>(m_view.workingParam()); }
    // The set shown and editable, as the dialog leaves it while editing.
    void edit()
    {
        m_view.setReadOnly(false);
        m_view.loadParam(&m_stored);
    }

    // Declared before the view, so it is destroyed after it and outlives any use the view makes of
    // the loaded set.
    bvk::DlpGooParam m_stored;
    DlpGooParamViewUI m_view;
};

TEST_F(DlpGooView, StartsReadOnlyOnTheBottomPageAndBrowsingStoresNothing)
{
    EXPECT_TRUE(m_view.showsBottomPage());
    EXPECT_TRUE(bottomButton()->isChecked());
    EXPECT_FALSE(commonButton()->isChecked());
    EXPECT_FALSE(child<QGroupBox>("gpb_basic")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("gpb_tech")->isEnabled());
    EXPECT_EQ(m_view.sizeHint().width(), 900);

    m_view.loadParam(&m_stored);
    EXPECT_DOUBLE_EQ(exposure()->value(), 2.5);
    // A read-only set: the page buttons still work, and nothing reaches the working copy.
    exposure()->setValue(9.0);
    EXPECT_TRUE(commonButton()->isEnabled());
    // Read-only blocks the user but not setValue, so the 9.0 is in the box now. An editable view
    // would store it at this click.
    click(commonButton());
    EXPECT_FALSE(m_view.showsBottomPage());
    EXPECT_TRUE(commonButton()->isChecked());
    EXPECT_FALSE(bottomButton()->isChecked());
    EXPECT_DOUBLE_EQ(exposure()->value(), 0.75);
    EXPECT_FLOAT_EQ(work()->bottom.exposure_time, 2.5f);
    click(bottomButton());
    EXPECT_DOUBLE_EQ(exposure()->value(), 2.5);
    EXPECT_FLOAT_EQ(work()->common.exposure_time, 0.75f);
}

TEST_F(DlpGooView, ALeftPageIsStoredAndSavingStoresBothProfiles)
{
    edit();
    exposure()->setValue(3.25);
    child<QDoubleSpinBox>("spb_lift_speed")->setValue(45.5);
    // The click first stores 3.25 and 45.5 in the bottom profile and then fills the same boxes
    // from the common one; in the other order the bottom values would be lost.
    click(commonButton());
    EXPECT_DOUBLE_EQ(exposure()->value(), 0.75);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("spb_lift_speed")->value(), 120.0);
    exposure()->setValue(1.125);
    click(bottomButton());
    EXPECT_DOUBLE_EQ(exposure()->value(), 3.25);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("spb_lift_speed")->value(), 45.5);
    child<QDoubleSpinBox>("spb_platformY")->setValue(120.5);
    ASSERT_TRUE(m_view.saveParam());
    EXPECT_FLOAT_EQ(work()->vy_platform, 120.5f);
    EXPECT_FLOAT_EQ(work()->bottom.exposure_time, 3.25f);
    EXPECT_FLOAT_EQ(work()->bottom.lift.speed, 45.5f);
    // The common page is not open at the save; its 1.125 was stored when the page was left.
    EXPECT_FLOAT_EQ(work()->common.exposure_time, 1.125f);
    EXPECT_FLOAT_EQ(work()->common.lift.speed, 120.f);
    // The platform is shown and kept as it was; what the view does not edit is kept.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("spb_platformX")->value(), 68.04);
    EXPECT_FLOAT_EQ(work()->hx_platform, 68.04f);
    EXPECT_FLOAT_EQ(work()->total_weight, 12.f);
    EXPECT_FLOAT_EQ(work()->scalar_xy, 0.5f);
    EXPECT_EQ(work()->printer_name, QStringLiteral("R1"));
}

TEST_F(DlpGooView, TheOpenPageButtonChangesNothing)
{
    edit();
    exposure()->setValue(4.0);
    // The cache key of an icon changes when another icon is set, so equal keys show that the click
    // left both icons alone.
    const qint64 bottomIcon = bottomButton()->icon().cacheKey();
    const qint64 commonIcon = commonButton()->icon().cacheKey();
    click(bottomButton());
    EXPECT_TRUE(m_view.showsBottomPage());
    EXPECT_TRUE(bottomButton()->isChecked());
    EXPECT_FALSE(commonButton()->isChecked());
    EXPECT_EQ(bottomButton()->icon().cacheKey(), bottomIcon);
    EXPECT_EQ(commonButton()->icon().cacheKey(), commonIcon);
    // A reload of the open page would have brought back 2.5.
    EXPECT_DOUBLE_EQ(exposure()->value(), 4.0);
    // Not stored either: that happens only when the page is left.
    EXPECT_FLOAT_EQ(work()->bottom.exposure_time, 2.5f);
}

TEST_F(DlpGooView, ReadOnlyKeepsThePageButtonsAndASwitchStoresNothing)
{
    edit();
    // This edit is still unsaved when the view turns read-only. The next page switch drops it, and
    // the return to the bottom page shows 2.5 again.
    exposure()->setValue(6.5);
    m_view.setReadOnly(true);
    EXPECT_FALSE(child<QGroupBox>("gpb_basic")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("gpb_tech")->isEnabled());
    EXPECT_TRUE(bottomButton()->isEnabled());
    EXPECT_TRUE(commonButton()->isEnabled());
    click(commonButton());
    click(bottomButton());
    EXPECT_FLOAT_EQ(work()->bottom.exposure_time, 2.5f);
    EXPECT_FLOAT_EQ(work()->common.exposure_time, 0.75f);
    EXPECT_DOUBLE_EQ(exposure()->value(), 2.5);
}

TEST_F(DlpGooView, StaticTimeHidesTheSwitchOffTimeAndKeepsIt)
{
    m_stored.turn_off_time = 1.25f;
    edit();
    QDoubleSpinBox* off = child<QDoubleSpinBox>("spb_turn_off_time");
    QComboBox* mode = child<QComboBox>("cmb_delay_mode");
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), utf8("关闭时间"));
    EXPECT_EQ(mode->itemText(1), utf8("静态时间"));
    // isVisibleTo asks whether the box would show if the view did. The view itself is not shown in
    // this test, so isVisible would be false either way.
    EXPECT_TRUE(off->isVisibleTo(&m_view));
    mode->setCurrentIndex(1);
    EXPECT_FALSE(off->isVisibleTo(&m_view));
    EXPECT_FALSE(child<QLabel>("lbl_s_5")->isVisibleTo(&m_view));
    ASSERT_TRUE(m_view.saveParam());
    EXPECT_TRUE(work()->exposure_dely_mode);
    // The hidden box keeps its value and is still saved, so going back to index 0 finds 1.25
    // again.
    EXPECT_FLOAT_EQ(work()->turn_off_time, 1.25f);
    mode->setCurrentIndex(0);
    EXPECT_TRUE(off->isVisibleTo(&m_view));
    EXPECT_DOUBLE_EQ(off->value(), 1.25);
}

TEST_F(DlpGooView, GreyLevelIsTheChosenText)
{
    // The choice sets two fields at once: index 1, the text "256", gives grey_scale true and level
    // 256, index 0 gives false and 16.
    const struct {
        int index;
        bool scale;
        int level;
    } cases[] = {{1, true, 256}, {0, false, 16}};
    edit();
    QComboBox* grey = child<QComboBox>("cmb_gray_scale");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        grey->setCurrentIndex(c.index);
        ASSERT_TRUE(m_view.saveParam());
        EXPECT_EQ(work()->grey_scale, c.scale);
        EXPECT_EQ(work()->grey_level, c.level);
        // The view is given its own working copy to load, so loadParam must cope with source and
        // target being the same object.
        m_view.loadParam(work());
        EXPECT_EQ(grey->currentIndex(), c.index);
    }
}

TEST_F(DlpGooView, TheExportDockFillsKeepOrClampTheirIndex)
{
    QLabel label;
    QComboBox combo;
    DlpGooParamViewUI::fillAntiAliasCombo(&label, &combo, -1);
    EXPECT_EQ(label.text(), utf8("抗锯齿"));
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(0), utf8("关闭"));
    EXPECT_EQ(combo.itemText(3), utf8("3 ×"));
    EXPECT_EQ(combo.currentIndex(), 0);
    // -1 keeps the current index, an index from 0 to 3 is taken, and one past the end falls back
    // to 0: from 2, asking for 3 gives 3 and asking for 4 gives 0.
    const struct {
        int start, index, expected;
    } antiAlias[] = {{2, -1, 2}, {2, 3, 3}, {2, 4, 0}, {3, 9, 0}};
    for (const auto& c : antiAlias) {
        SCOPED_TRACE(c.index);
        combo.setCurrentIndex(c.start);
        QSignalSpy activated(&combo, QOverload<int>::of(&QComboBox::activated));
        DlpGooParamViewUI::fillAntiAliasCombo(&label, &combo, c.index);
        EXPECT_EQ(combo.currentIndex(), c.expected);
        EXPECT_EQ(activated.count(), 0);
    }

    QLabel greyLabel;
    QComboBox grey;
    DlpGooParamViewUI::fillGreyLevelCombo(&greyLabel, &grey, 1);
    EXPECT_EQ(greyLabel.text(), utf8("灰度等级"));
    ASSERT_EQ(grey.count(), 2);
    EXPECT_EQ(grey.itemText(1), QStringLiteral("256"));
    // The item data is the highest grey value, one less than the number of levels: 15 for 16 and
    // 255 for 256.
    EXPECT_EQ(grey.itemData(0).toInt(), 15);
    EXPECT_EQ(grey.itemData(1).toInt(), 255);
    EXPECT_EQ(grey.currentIndex(), 1);
    DlpGooParamViewUI::fillGreyLevelCombo(&greyLabel, &grey, -1);
    EXPECT_EQ(grey.currentIndex(), 1);
    DlpGooParamViewUI::fillGreyLevelCombo(&greyLabel, &grey, 2);
    EXPECT_EQ(grey.currentIndex(), 0);
}

TEST_F(DlpGooView, PrinterFieldsRoundTripWithinTheirBoxes)
{
    m_stored.anti_aliasing = 3;
    m_stored.hx_resolution = 3840;
    m_stored.vy_resolution = 2400;
    m_stored.blur_level = 4;
    m_stored.bottom_layers = 6;
    m_stored.transition_layers = 3;
    m_stored.hx_mirror = true;
    // The price passes through its box even without an edit, so 1234 is cut to the maximum and
    // comes back as 999.999. The retract distance of 12 ends at 9.999 in the same way.
    m_stored.cost_price = 1234.f;
    m_stored.price_unit = utf8("元");
    m_stored.advance_mode = true;
    m_stored.bottom.light_PWM = 200;
    m_stored.bottom.second_retract.distance = 12.f;
    edit();
    ASSERT_TRUE(m_view.saveParam());
    EXPECT_EQ(work()->anti_aliasing, 3);
    EXPECT_EQ(work()->hx_resolution, 3840);
    EXPECT_EQ(work()->vy_resolution, 2400);
    EXPECT_EQ(work()->blur_level, 4);
    EXPECT_EQ(work()->bottom_layers, 6);
    EXPECT_EQ(work()->transition_layers, 3);
    EXPECT_TRUE(work()->hx_mirror);
    EXPECT_FALSE(work()->vy_mirror);
    EXPECT_FLOAT_EQ(work()->cost_price, 999.999f);
    EXPECT_EQ(work()->price_unit, utf8("元"));
    EXPECT_TRUE(work()->advance_mode);
    EXPECT_EQ(work()->bottom.light_PWM, 200);
    EXPECT_FLOAT_EQ(work()->bottom.second_retract.distance, 9.999f);
    EXPECT_EQ(child<QLabel>("lbl_dist")->text(), utf8("距离|mm"));
    EXPECT_EQ(child<QLabel>("lbl_speed_4")->text(), utf8("速度|mm/min"));
    EXPECT_EQ(child<QLabel>("lbl_s")->text(), utf8("时间|s"));
}

} // namespace
