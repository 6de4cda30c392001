// The stitching item and the hidden multi-value item in a host form.

#include "SliceItemHarness.h"

#include "ui/params/AISliceItemUI.h"
#include "ui/params/ScrapSliceItemUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace slice_test;

namespace {

// Picks the combo's item as the user does: the list's choice sends activated.
void pick(QComboBox* combo, int index)
{
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex. It is
    // emitted by hand, after the index is set, so that slots reading the combo see the new choice.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The section stores thousandths of the unit in the boxes. Widths of 5000 and 8000 give a limit of
// 0.4 x 5 = 2.0, so the stored extension of 3000 is shown as 2.00 and saved as 2000, while the
// widths are saved unchanged.
TEST_F(SliceItemTest, StitchingExtensionIsHeldToFourTenthsOfTheSmallerWidth)
{
    auto* item = add<ScrapSliceItemUI>();
    showHost();
    ScrapSection s;
    s.size[0] = 5000;
    s.size[1] = 8000;
    s.pylap = 3000;
    item->showScrap(s);
    auto* pylap = child<QDoubleSpinBox>(item, "spb_scrp_pylap");
    EXPECT_DOUBLE_EQ(pylap->maximum(), 2.0);
    EXPECT_EQ(pylap->text(), QStringLiteral("2.00"));
    ScrapSection saved;
    item->saveScrap(saved);
    EXPECT_EQ(saved.pylap, 2000);
    EXPECT_EQ(saved.size[0], 5000);
    EXPECT_EQ(saved.size[1], 8000);

    // A narrower width typed by the user lowers the limit and the value with it.
    typeInto(child<QDoubleSpinBox>(item, "spb_scrp_sizeY"), QStringLiteral("4"));
    // The typed 4 is now the smaller width, so the limit is 0.4 x 4 = 1.6.
    EXPECT_DOUBLE_EQ(pylap->maximum(), 1.6);
    EXPECT_DOUBLE_EQ(pylap->value(), 1.6);
    // A width below 0.1 mm is not taken; the factors stop at their ranges.
    typeInto(child<QDoubleSpinBox>(item, "spb_scrp_sizeX"), QStringLiteral("0.0"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(item, "spb_scrp_sizeX")->value(), 5.);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(item, "spb_scrp_sizeX")->minimum(), 0.1);
    s.coeff = 20.f;
    s.varb = 0.9f;
    item->showScrap(s);
    item->saveScrap(saved);
    EXPECT_FLOAT_EQ(saved.coeff, 9.9f);
    EXPECT_FLOAT_EQ(saved.varb, 0.5f);
    EXPECT_TRUE(child<QLabel>(item, "lbl_mm_1")->text().startsWith(utf8("整体拼接宽度")));
    // The host gets the caption through widthLabel, so it must stay equal to the text on the
    // label.
    EXPECT_EQ(item->widthLabel(), child<QLabel>(item, "lbl_mm_1")->text());
}

// Picking native mode sets the overlap to twice the extension, 2 x 0.6 = 1.2, in place of the
// stored 0.3. It also ticks the vertical box and locks the controls listed in curveOnly.
TEST_F(SliceItemTest, NativeDesignDoublesTheExtensionIntoTheOverlapOnlyWhenPicked)
{
    auto* item = add<ScrapSliceItemUI>();
    showHost();
    ScrapSection s;
    s.mode = 2;
    s.size[0] = s.size[1] = 5000;
    s.pylap = 600;
    s.ovlap = 300;
    item->showScrap(s);
    auto* mode = child<QComboBox>(item, "cmb_scrp_mode");
    EXPECT_EQ(mode->itemText(0), utf8("自动"));
    EXPECT_EQ(mode->itemText(2), utf8("原生"));
    const char* const curveOnly[] = {"cmb_scrp_wave", "spb_scrp_sizeX", "spb_scrp_sizeY", "spb_scrp_coeff", "spb_scrp_varb"};
    // Showing a native section runs no design rule.
    for (const char* name : curveOnly)
        EXPECT_TRUE(child<QWidget>(item, name)->isEnabled()) << name;
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(item, "spb_scrp_ovlap")->value(), 0.3);

    pick(mode, 2);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(item, "spb_scrp_ovlap")->value(), 1.2);
    EXPECT_TRUE(child<QCheckBox>(item, "ckb_scrp_verty")->isChecked());
    for (const char* name : curveOnly)
        EXPECT_FALSE(child<QWidget>(item, name)->isEnabled()) << name;

    // Leaving native mode unlocks the controls but does not undo the rule: the overlap of 1.2 and
    // the tick stay, and are saved as 1200 and true under mode 1.
    pick(mode, 1);
    for (const char* name : curveOnly)
        EXPECT_TRUE(child<QWidget>(item, name)->isEnabled()) << name;
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(item, "spb_scrp_ovlap")->value(), 1.2);
    EXPECT_TRUE(child<QCheckBox>(item, "ckb_scrp_verty")->isChecked());
    ScrapSection saved;
    item->saveScrap(saved);
    EXPECT_EQ(saved.mode, 1);
    EXPECT_EQ(saved.ovlap, 1200);
    EXPECT_TRUE(saved.verty);
}

// The section comes in with the switch on in every row. Where the check box is hidden, saving must
// clear it, so a setting the user cannot see does not stay active.
TEST_F(SliceItemTest, SixLaserSwitchBelongsToTheShoeMouldScenarioOnly)
{
    const struct {
        int scenario;
        bool visible;
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The scenario is set before the item is built and shown, so the item meets it from the
        // start.
        UiSettings::instance().dest_appl = int8_t(c.scenario);
        auto* item = add<ScrapSliceItemUI>();
        showHost();
        ScrapSection s;
        s.sixsm = true;
        item->showScrap(s);
        // isHidden reports the check box's own state, whereas isVisible would also be false if a
        // parent were not shown.
        EXPECT_EQ(!child<QCheckBox>(item, "ckb_scrp_sixsm")->isHidden(), c.visible);
        ScrapSection saved;
        item->saveScrap(saved);
        EXPECT_EQ(saved.sixsm, c.visible);
        // Deleting a widget also takes it out of its parent, so no old item is left beside that of
        // the next row.
        delete item;
    }
}

// Size, distance, power and speed are plain text fields because each can hold several values, and
// the hint asks for half-width commas between them. The step is a single number from 5 to 99.
TEST_F(SliceItemTest, MultiValueItemOffersCommaListsAndAStepOnly)
{
    auto* item = add<AISliceItemUI>();
    showHost();
    EXPECT_EQ(item->title(), QStringLiteral("AI"));
    for (const char* name : {"txt_size", "txt_dist", "txt_power", "txt_speed"})
        EXPECT_EQ(child<QLineEdit>(item, name)->placeholderText(), utf8("多个参数使用【半角逗号】隔开")) << name;
    EXPECT_EQ(child<QSpinBox>(item, "spb_step")->minimum(), 5);
    EXPECT_EQ(child<QSpinBox>(item, "spb_step")->maximum(), 99);
    // Only the unit at the end is compared, so the caption in front of it can change without
    // breaking the test.
    EXPECT_TRUE(child<QLabel>(item, "lbl_power")->text().endsWith(QStringLiteral("|W")));
    EXPECT_TRUE(child<QLabel>(item, "lbl_speed")->text().endsWith(QStringLiteral("|mm/s")));
    shot(QStringLiteral("multi_value_item"));
}

} // namespace
