// The scan-order dialog: the combos read from and written back to the sort bits, the region-type
// order moved in place with the move buttons disabled at the ends, the forced field order.

#include "tests/scene/WidgetApp.h"

#include "foundation/DateUnitColor.h"
#include "foundation/WorkSettings.h"
#include "ui/views/ScanSortCtrlUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Drives the singleton scan-order dialog against SliceSettings. Building the dialog loads the sort
// bits into two combos and the field flag into a check box, and closing writes them back; moves in
// the region-type list change SliceSettings::order at once. The dialog lives as long as m_parent,
// so a test that needs freshly loaded widgets replaces the parent and sets the settings before
// calling dialog(). The previous settings are saved in SetUp and put back in TearDown.
class ScanSort : public ::testing::Test {
protected:
    void SetUp() override
    {
        gf_ensureWidgetApplication();
        SliceSettings& s = SliceSettings::instance();
        m_saved = s;
        s.order = {0, 1, 4, 2, 3, 5};
        s.scan_sort = 5;
        s.wind_sort = false;
        m_parent = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The dialog goes with its parent; the next instance() builds a new one.
        m_parent.reset();
        // Restored after the dialog is gone, so nothing it stores can outlast the test.
        SliceSettings::instance() = m_saved;
    }
    ScanSortCtrlUI* dialog() { return ScanSortCtrlUI::instance(m_parent.get()); }

    SliceSettings m_saved;
    std::unique_ptr<QWidget> m_parent;
};

} // namespace

TEST_F(ScanSort, CombosShowTheSortBitsAndClosingWritesTheirOr)
{
    struct Case { int sort; int prior; int order; };
    // Each value is one bit from each combo: 5 = 1 | 4, 10 = 2 | 8, 6 = 2 | 4 and 9 = 1 | 8, which
    // covers the four combinations.
    for (const Case& c : {Case{5, 1, 4}, Case{10, 2, 8}, Case{6, 2, 4}, Case{9, 1, 8}}) {
        m_parent = std::make_unique<QWidget>();
        SliceSettings::instance().scan_sort = int8_t(c.sort);
        ScanSortCtrlUI* d = dialog();
        EXPECT_EQ(d->form().cmb_prior->currentData().toInt(), c.prior) << c.sort;
        EXPECT_EQ(d->form().cmb_sort->currentData().toInt(), c.order) << c.sort;
        // Zeroed while the combos still hold the loaded choice, so a matching value afterwards
        // shows that the dialog wrote it back.
        SliceSettings::instance().scan_sort = 0;
        d->show();
        d->close();
        EXPECT_EQ(SliceSettings::instance().scan_sort, c.sort);
    }

    ScanSortCtrlUI* d = dialog();
    EXPECT_EQ(d->form().cmb_prior->itemText(0), QString::fromUtf8("类型 -> 零件"));
    EXPECT_EQ(d->form().cmb_sort->itemText(1), QString::fromUtf8("距离 -> 风场"));
    d->show();
    d->form().cmb_prior->setCurrentIndex(1);
    d->form().cmb_sort->setCurrentIndex(0);
    d->form().ckb_wind->setChecked(true);
    d->close();
    EXPECT_EQ(SliceSettings::instance().scan_sort, 2 | 4);
    EXPECT_TRUE(SliceSettings::instance().wind_sort);
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("更改排序"));
}

// A QDialog takes Escape as reject(), a route that does not begin with close(), so the choices
// have to be stored on both.
TEST_F(ScanSort, EveryWayOfClosingKeepsWhatTheUserChose)
{
    const struct {
        const char* what;
        std::function<void(ScanSortCtrlUI*)> close;
    } paths[] = {
        {"title bar", [](ScanSortCtrlUI* d) { d->close(); }},
        {"Escape on the dialog", [](ScanSortCtrlUI* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        // Escape where the user clicked last: the check box passes it on to the dialog.
        {"Escape in the check box", [](ScanSortCtrlUI* d) { QTest::keyClick(d->form().ckb_wind, Qt::Key_Escape); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        m_parent = std::make_unique<QWidget>();
        // The start values matter on each pass, because the pass before stored 10 and true. From 5
        // both combos stand on their first item, so Key_Down moves them to the second, and the
        // click turns the box on instead of off.
        SliceSettings::instance().scan_sort = 5;
        SliceSettings::instance().wind_sort = false;
        ScanSortCtrlUI* d = dialog();
        d->show();
        // Type then part (data 2), field then distance (data 8), field order forced.
        QTest::keyClick(d->form().cmb_prior, Qt::Key_Down);
        QTest::keyClick(d->form().cmb_sort, Qt::Key_Down);
        QTest::mouseClick(d->form().ckb_wind, Qt::LeftButton);
        ASSERT_EQ(d->form().cmb_prior->currentData().toInt(), 2);
        ASSERT_EQ(d->form().cmb_sort->currentData().toInt(), 8);
        path.close(d);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(SliceSettings::instance().scan_sort, 2 | 8);
        EXPECT_TRUE(SliceSettings::instance().wind_sort);
    }
}

TEST_F(ScanSort, MovesRegionTypesInPlaceAndDisablesTheButtonsAtTheEnds)
{
    SliceSettings::instance().wind_sort = true;
    ScanSortCtrlUI* d = dialog();
    const ScanSortCtrlUI::Form& f = d->form();
    d->show();
    EXPECT_TRUE(f.ckb_wind->isChecked());
    ASSERT_EQ(f.lsw_order->count(), 6);
    EXPECT_EQ(f.lsw_order->item(2)->text(), gf_regionTypeText(4));
    EXPECT_EQ(f.lsw_order->currentRow(), 0);
    EXPECT_FALSE(f.btn_up->isEnabled());
    EXPECT_TRUE(f.btn_down->isEnabled());

    // The move swaps rows 0 and 1 in the settings straight away, without waiting for the dialog to
    // close, and the selection travels with the moved type.
    f.btn_down->click();
    EXPECT_EQ(SliceSettings::instance().order, (std::vector<int8_t>{1, 0, 4, 2, 3, 5}));
    EXPECT_EQ(f.lsw_order->currentRow(), 1);
    EXPECT_TRUE(f.btn_up->isEnabled());

    d->execClickItem_(f.lsw_order->item(5));
    EXPECT_TRUE(f.btn_up->isEnabled());
    EXPECT_FALSE(f.btn_down->isEnabled());

    // Row 5 becomes the current one, so Up swaps positions 5 and 4: the ending 3, 5 turns into 5,
    // 3.
    d->fillOrderList(5);
    f.btn_up->click();
    EXPECT_EQ(SliceSettings::instance().order, (std::vector<int8_t>{1, 0, 4, 2, 5, 3}));
    EXPECT_EQ(f.lsw_order->currentItem()->text(), gf_regionTypeText(5));
    d->close();

    // An empty order offers nothing to move.
    SliceSettings::instance().order.clear();
    d->show();
    EXPECT_EQ(f.lsw_order->count(), 0);
    EXPECT_FALSE(f.btn_up->isEnabled());
    EXPECT_FALSE(f.btn_down->isEnabled());
    // Called directly, since click() on a disabled button does nothing; the slot has to cope with
    // having no current row.
    d->execClickUpDown_();
    EXPECT_TRUE(SliceSettings::instance().order.empty());
    d->close();
}
