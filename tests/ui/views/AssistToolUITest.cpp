// The assist tool over the real layout document and slicer: nudging the selection by buttons and
// keys on the position page only, Delete as a delete request, the colour page's buttons editing
// the slice colours.

#include "foundation/WorkSettings.h"
#include "tests/ui/kit/ModalWaiter.h"
#include "tests/ui/views/ViewFixtures.h"
#include "ui/views/AssistToolUI.h"

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The colour test writes to nrml_outer in the shared SliceSettings, so the fixture saves that
// value before each test and restores it afterwards. The tool is built after the base fixture is
// set up and destroyed before that is torn down.
class AssistTool : public ViewTest
{
protected:
    std::unique_ptr<AssistToolUI> tool;
    uint32_t savedOuter = 0;

    void SetUp() override
    {
        ViewTest::SetUp();
        savedOuter = SliceSettings::instance().nrml_outer;
        tool.reset(new AssistToolUI);
    }
    void TearDown() override
    {
        tool.reset();
        SliceSettings::instance().nrml_outer = savedOuter;
        ViewTest::TearDown();
    }
    // The translation of a part in X and Y, read after the moves have settled.
    static std::pair<float, float> at(const Part3D* part)
    {
        // Moves may still be running as jobs, so reading without this wait could return the old
        // position. Elements 12 and 13 hold the X and Y translation of a column-major 4x4 matrix.
        waitForJobs();
        return {part->trfm[12], part->trfm[13]};
    }
    // A missing label yields a marker text, so the comparison in the caller fails readably instead
    // of dereferencing null.
    static QString text(const QObject* parent, const char* name)
    {
        const auto* label = parent->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<missing>");
    }
};

TEST_F(AssistTool, FormStartsOnTheColourPageWithTheStepBox)
{
    const AssistToolUI::Form& f = tool->form();
    EXPECT_EQ(tool->currentWidget(), f.tab_scan2d);
    EXPECT_EQ(f.spb_3d_disXY->decimals(), 1);
    EXPECT_DOUBLE_EQ(f.spb_3d_disXY->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(f.spb_3d_disXY->maximum(), 9.9);
    EXPECT_DOUBLE_EQ(f.spb_3d_disXY->value(), 1.0);
    // A value above the range is clamped, not refused: 12.0 becomes 9.9.
    f.spb_3d_disXY->setValue(12.0);
    EXPECT_DOUBLE_EQ(f.spb_3d_disXY->value(), 9.9);
    EXPECT_EQ(f.btn_3d_posiY->size(), QSize(55, 35));
    EXPECT_EQ(f.btn_3d_negaX->size(), QSize(50, 35));
    EXPECT_EQ(f.btn_3d_posiY->iconSize(), QSize(30, 30));

    // Kind 2 selects the colour page, and 0, 1 and 3 the position page. Minimum and maximum size
    // both follow the current page's size hint, so the tool has to be resized on every switch or
    // it would keep the other page's limits.
    tool->showPage(2);
    EXPECT_EQ(tool->currentWidget(), f.tab_scan2d);
    EXPECT_EQ(tool->minimumSize(), f.tab_scan2d->sizeHint());
    EXPECT_EQ(tool->maximumSize(), f.tab_scan2d->sizeHint());
    for (int kind : {0, 1, 3}) {
        tool->showPage(kind);
        EXPECT_EQ(tool->currentWidget(), f.tab_move3d) << kind;
        EXPECT_EQ(tool->maximumSize(), f.tab_move3d->sizeHint()) << kind;
    }
}

TEST_F(AssistTool, EveryColourButtonEditsItsSettingAndNamesItsRegionAndLine)
{
    const AssistToolUI::Form& f = tool->form();
    SliceSettings& s = SliceSettings::instance();
    // The numbers in the label names don't follow the order of the rows (lbl_tab_13 is in the
    // third), so each glyph is looked up by name and never derived from the row index.
    const struct {
        QPushButton* button;
        uint32_t* setting;
        const char* glyphName;
        const char* glyph;
        const char* tip;
    } rows[] = {
        {f.btn_2d_init, &s.init_hatch, "lbl_tab_1", "--", "初始颜色"},
        {f.btn_2d_sprt_outer, &s.sprt_outer, "lbl_tab_2", "┬", "支撑轮廓线颜色"},
        {f.btn_2d_sprt_hatch, &s.sprt_hatch, "lbl_tab_13", "└", "支撑填充线颜色"},
        {f.btn_2d_part_outer, &s.nrml_outer, "lbl_tab_3", "┌", "零件外轮廓颜色"},
        {f.btn_2d_part_inner, &s.nrml_inner, "lbl_tab_4", "┼", "零件内轮廓颜色"},
        {f.btn_2d_part_hatch, &s.nrml_hatch, "lbl_tab_5", "└", "零件填充线颜色"},
        {f.btn_2d_part_heart, &s.nrml_heart, "lbl_tab_10", "--", "内填充颜色"},
        {f.btn_2d_up_outer, &s.upsk_outer, "lbl_tab_11", "┌", "上表面外轮廓颜色"},
        {f.btn_2d_up_inner, &s.upsk_inner, "lbl_tab_6", "┼", "上表面内轮廓颜色"},
        {f.btn_2d_up_hatch, &s.upsk_hatch, "lbl_tab_7", "└", "上表面填充线颜色"},
        {f.btn_2d_down_outer, &s.dwsk_outer, "lbl_tab_12", "┌", "下表面外轮廓颜色"},
        {f.btn_2d_down_inner, &s.dwsk_inner, "lbl_tab_8", "┼", "下表面内轮廓颜色"},
        {f.btn_2d_down_hatch, &s.dwsk_hatch, "lbl_tab_9", "└", "下表面填充线颜色"},
    };
    for (const auto& r : rows) {
        // Compares addresses, not colours, so two buttons with swapped settings are caught even
        // while both settings hold the same colour.
        EXPECT_EQ(tool->colorSetting(r.button), r.setting) << r.tip;
        EXPECT_EQ(r.button->toolTip(), QString::fromUtf8(r.tip));
        EXPECT_EQ(r.button->width(), 30) << r.tip;
        EXPECT_EQ(text(f.tab_scan2d, r.glyphName), QString::fromUtf8(r.glyph));
    }
    // A button of the position page has no colour setting, and the lookup must answer null for it.
    EXPECT_EQ(tool->colorSetting(f.btn_3d_posiX), nullptr);
    EXPECT_EQ(text(f.tab_scan2d, "lbl_heart"), QString::fromUtf8("内填充"));
    EXPECT_TRUE(f.lbl_dwskn->styleSheet().contains(QStringLiteral("#dcdcdc")));

    // A language change writes the texts again; the colour re-dressing leaves its own tooltip.
    tool->updateColors();
    // Confirms that the tooltip really was replaced, so that the original text found after the
    // event can only have come from the language change.
    EXPECT_EQ(f.btn_2d_init->toolTip(), QString::fromUtf8("点击更改颜色"));
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(tool.get(), &change);
    EXPECT_EQ(f.btn_2d_init->toolTip(), QString::fromUtf8("初始颜色"));
}

TEST_F(AssistTool, ArrowKeysMoveTheSelectionByTheStepOnlyOnThePositionPage)
{
    // Only the first part is selected. The second stands by to show that a nudge leaves unselected
    // parts where they are.
    Part3D* picked = add(10, 0, "a");
    Part3D* other = add(10, 30, "b");
    selectOnly({picked});
    tool->form().spb_3d_disXY->setValue(2.5);
    // Up is +Y and Down is -Y. Key_A stands for a key without a function and must move nothing on
    // either page.
    const struct {
        int key;
        float dx, dy;
    } keys[] = {
        {Qt::Key_Left, -2.5f, 0}, {Qt::Key_Up, 0, 2.5f}, {Qt::Key_Right, 2.5f, 0}, {Qt::Key_Down, 0, -2.5f},
        {Qt::Key_A, 0, 0},
    };
    QSignalSpy deletes(tool.get(), QOverload<bool>::of(&AssistToolUI::delParts));

    // The colour page ignores every key.
    const auto otherStart = at(other);
    for (const auto& k : keys) {
        // Exact equality is right here because nothing may move at all. The moves on the position
        // page are compared within 1e-5, since adding 2.5 to a float coordinate may round.
        const auto before = at(picked);
        tool->pressKey(k.key);
        EXPECT_EQ(at(picked), before) << k.key;
    }
    tool->pressKey(Qt::Key_Delete);
    EXPECT_EQ(deletes.size(), 0);

    tool->showPage(3);
    for (const auto& k : keys) {
        // The start position is read anew for each key, so every step is judged alone and an error
        // in one doesn't spread to the next.
        const auto before = at(picked);
        tool->pressKey(k.key);
        const auto after = at(picked);
        EXPECT_NEAR(after.first - before.first, k.dx, 1e-5) << k.key;
        EXPECT_NEAR(after.second - before.second, k.dy, 1e-5) << k.key;
    }
    EXPECT_EQ(at(other), otherStart);
    EXPECT_EQ(deletes.size(), 0);
    tool->pressKey(Qt::Key_Delete);
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_FALSE(deletes.front().front().toBool());
    // Still there: the tool only asks for the delete.
    EXPECT_EQ(PartsManager::findPart(picked->id), picked);

    // The buttons do the same as the keys.
    const auto before = at(picked);
    // The step box still holds 2.5, so the button must give the same shift as the Right key did.
    tool->form().btn_3d_posiX->click();
    EXPECT_NEAR(at(picked).first - before.first, 2.5f, 1e-5);
}

TEST_F(AssistTool, ColourButtonWritesAChosenColourAndRefreshesTheSliceViewEvenOnCancel)
{
    QPushButton* button = tool->form().btn_2d_part_outer;
    uint32_t& setting = SliceSettings::instance().nrml_outer;
    // The starting value has an alpha of 7f, so the check after accepting also shows that a chosen
    // colour is stored as opaque.
    setting = 0x7f030201u;
    QSignalSpy repaints(bvk::Slicer2D::instance(), &bvk::Slicer2D::updateGL);

    // The handler is installed before the click because the dialog is modal: click() comes back
    // only once the dialog has been closed.
    kit_test::whenModal<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(QColor(20, 128, 255));
        dialog->accept();
    });
    button->click();
    // The setting holds alpha, blue, green, red from the top byte down: 255, 128, 20 gives ff, 80,
    // 14 below an alpha of ff. The style sheet writes the same colour in red, green, blue order as
    // #1480ff.
    EXPECT_EQ(setting, 0xffff8014u);
    EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#1480ff")));
    EXPECT_EQ(repaints.size(), 1);

    kit_test::whenModal<QColorDialog>([](QColorDialog* dialog) {
        // Green is made current before the cancel, so code that read the dialog's colour without
        // looking at its result would change the setting and fail.
        dialog->setCurrentColor(Qt::green);
        dialog->reject();
    });
    button->click();
    EXPECT_EQ(setting, 0xffff8014u);
    EXPECT_EQ(repaints.size(), 2);
}

} // namespace
