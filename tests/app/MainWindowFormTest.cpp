// The main window's form: every object under its name, class and parent, the stacking order,
// the first pages, the logo and the panel geometry.

#include "MainWindowHarness.h"

#include "app/SplashUI.h"
#include "ui/params/StackWidgetUI.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

using namespace app_test;

namespace {

// One row of the form's inventory. Two tests walk the table: one checks all three fields, the
// other only that each name can still be found when the window was built with a splash.
struct Expected {
    const char* name;
    const char* className; // inherited: a stand-in may be derived from it
    // The nearest ancestor with a name of its own, not always the direct parent. Qt makes a nested
    // layout the child of its outer layout, but a widget the child of the widget that owns the
    // layout. So horizontalLayout_2 lists verticalLayout_3, while btn_left_undo lists wgt_left.
    const char* parent;
};

// Pages created without a parent belong to the stack that holds them (inside it, to the
// stack's own page container).
const Expected kInventory[] = {
    {"actn_about", "QAction", "LaminoraUI"},
    {"actn_param_bench", "QAction", "LaminoraUI"},
    {"actn_param_dlp_goo", "QAction", "LaminoraUI"},
    {"wgt_main", "QWidget", "LaminoraUI"},
    {"stkw_gl", "QStackedWidget", "wgt_main"},
    {"glw_layt3d", "WidgetGL_Interface", "stkw_gl"},
    {"verticalLayout_2", "QVBoxLayout", "glw_layt3d"},
    {"glw_slic2d", "WidgetGL_Interface", "stkw_gl"},
    {"verticalLayout", "QVBoxLayout", "glw_slic2d"},
    {"wgt_top_btns", "QWidget", "wgt_main"},
    {"horizontalLayout", "QHBoxLayout", "wgt_top_btns"},
    {"btn_top_layout", "QToolButton", "wgt_top_btns"},
    {"btn_top_slice", "QToolButton", "wgt_top_btns"},
    {"glw_pick3d", "WidgetGL_Interface", "wgt_main"},
    {"wgt_left", "QWidget", "wgt_main"},
    {"verticalLayout_3", "QVBoxLayout", "wgt_left"},
    {"lbl_logo", "QLabel", "wgt_left"},
    {"horizontalLayout_2", "QHBoxLayout", "verticalLayout_3"},
    {"btn_left_undo", "QPushButton", "wgt_left"},
    {"btn_left_redo", "QPushButton", "wgt_left"},
    {"btn_left_open", "QPushButton", "wgt_left"},
    {"btn_left_trfm3d", "QPushButton", "wgt_left"},
    {"btn_left_dntl3d", "QPushButton", "wgt_left"},
    {"btn_left_sprt3d", "QPushButton", "wgt_left"},
    {"btn_left_func3d", "QPushButton", "wgt_left"},
    {"btn_left_dist2d", "QPushButton", "wgt_left"},
    {"btn_left_play2d", "QPushButton", "wgt_left"},
    {"btn_left_time2d", "QPushButton", "wgt_left"},
    {"btn_left_revw2d", "QPushButton", "wgt_left"},
    {"btn_left_dock", "QPushButton", "wgt_left"},
    {"gridLayout", "QGridLayout", "verticalLayout_3"},
    {"btn_cam_front", "QPushButton", "wgt_left"},
    {"btn_cam_ccw90", "QPushButton", "wgt_left"},
    {"verticalLayout_5", "QVBoxLayout", "verticalLayout_3"},
    {"lbl_left_ruler", "QLabel", "wgt_left"},
    {"line_left", "QFrame", "wgt_left"},
    {"wgt_head", "QWidget", "wgt_main"},
    {"horizontalLayout_3", "QHBoxLayout", "wgt_head"},
    {"bar_head_menu", "QMenuBar", "wgt_head"},
    {"menu_file", "QMenu", "bar_head_menu"},
    {"menu_parts", "QMenu", "menu_file"},
    {"menu_layts", "QMenu", "menu_file"},
    {"menu_projs", "QMenu", "menu_file"},
    {"menu_edit", "QMenu", "bar_head_menu"},
    {"menu_param", "QMenu", "bar_head_menu"},
    {"menu_show", "QMenu", "bar_head_menu"},
    {"menu_help", "QMenu", "bar_head_menu"},
    {"lbl_head_title", "QLabel", "wgt_head"},
    {"gpb_right", "QGroupBox", "wgt_main"},
    {"verticalLayout_4", "QVBoxLayout", "gpb_right"},
    {"lbl_ctrl_title", "QLabel", "gpb_right"},
    {"line_right", "QFrame", "gpb_right"},
    {"stkw_ctrl_top", "QStackedWidget", "gpb_right"},
    {"tab_layt_top", "QWidget", "stkw_ctrl_top"},
    {"gridLayout_2", "QGridLayout", "tab_layt_top"},
    {"lbl_ctrl_bench", "QLabel", "tab_layt_top"},
    {"cmb_layt_bench", "ParamComboxUI", "tab_layt_top"},
    {"btn_layt_bench_view", "QPushButton", "tab_layt_top"},
    {"label_2", "QLabel", "tab_layt_top"},
    {"horizontalLayout_5", "QHBoxLayout", "gridLayout_2"},
    {"txt_layt_sizeX", "QLineEdit", "tab_layt_top"},
    {"txt_layt_sizeZ", "QLineEdit", "tab_layt_top"},
    {"lbl_mm_1", "QLabel", "tab_layt_top"},
    {"tab_slic_top", "QWidget", "stkw_ctrl_top"},
    {"gridLayout_3", "QGridLayout", "tab_slic_top"},
    {"lbl_slc_thick", "QLabel", "tab_slic_top"},
    {"horizontalLayout_6", "QHBoxLayout", "gridLayout_3"},
    {"spb_slic_thick", "QDoubleSpinBox", "tab_slic_top"},
    {"lbl_mm_2", "QLabel", "tab_slic_top"},
    {"label_4", "QLabel", "tab_slic_top"},
    {"cmb_slic_mater", "ParamComboxUI", "tab_slic_top"},
    {"btn_slic_mater_view", "QPushButton", "tab_slic_top"},
    {"lbl_slc_param", "QLabel", "tab_slic_top"},
    {"cmb_slic_param", "ParamComboxUI", "tab_slic_top"},
    {"btn_slic_param_view", "QPushButton", "tab_slic_top"},
    {"trw_ctrl_parts", "QTreeWidget", "gpb_right"},
    {"stkw_ctrl_btm", "QStackedWidget", "gpb_right"},
    {"tab_layt_btm", "QWidget", "stkw_ctrl_btm"},
    {"tab_slic_btm", "QWidget", "stkw_ctrl_btm"},
    {"stkw_help", "QStackedWidget", "wgt_main"},
    {"gpb_tool", "QGroupBox", "wgt_main"},
    {"verticalLayout_6", "QVBoxLayout", "gpb_tool"},
    {"horizontalLayout_4", "QHBoxLayout", "verticalLayout_6"},
    {"lbl_tool_title", "QLabel", "gpb_tool"},
    {"btn_tool_close", "QPushButton", "gpb_tool"},
    {"stkw_tool", "StackWidgetUI", "gpb_tool"},
    {"tab_tool_trfm3d", "ToolUI_Interface", "stkw_tool"},
    {"tab_tool_dntl3d", "ToolUI_Interface", "stkw_tool"},
    {"tab_tool_revw2d", "ToolUI_Interface", "stkw_tool"},
    {"tab_tool_sprt3d", "ToolUI_Interface", "stkw_tool"},
    {"tab_tool_func3d", "ToolUI_Interface", "stkw_tool"},
    {"tab_tool_dock", "ToolUI_Interface", "stkw_tool"},
    {"wgt_btm_status", "QWidget", "wgt_main"},
    {"horizontalLayout_7", "QHBoxLayout", "wgt_btm_status"},
    {"lbl_btm_mesg", "QLabel", "wgt_btm_status"},
    {"sld_path_dots", "QSlider", "wgt_btm_status"},
    {"spb_path_dots", "QSpinBox", "wgt_btm_status"},
    {"wgt_tool_menu", "QWidget", "wgt_main"},
    {"horizontalLayout_8", "QHBoxLayout", "wgt_tool_menu"},
    {"btn_trfm_move", "QToolButton", "wgt_tool_menu"},
    {"btn_trfm_scale", "QToolButton", "wgt_tool_menu"},
    {"line_tool_6", "QFrame", "wgt_tool_menu"},
    {"btn_sprt_stick", "QToolButton", "wgt_tool_menu"},
    {"cmb_sprt_menu", "MenuToolButtonUI", "wgt_tool_menu"},
    {"line_tool", "QFrame", "wgt_tool_menu"},
    {"cmb_place_menu", "MenuToolButtonUI", "wgt_tool_menu"},
    {"cmb_bool_menu", "MenuToolButtonUI", "wgt_tool_menu"},
    {"cmb_copy_menu", "MenuToolButtonUI", "wgt_tool_menu"},
    {"cmb_make_menu", "MenuToolButtonUI", "wgt_tool_menu"},
    {"cmb_edit_menu", "MenuToolButtonUI", "wgt_tool_menu"},
    {"line_tool_5", "QFrame", "wgt_tool_menu"},
    {"btn_geom_measure", "QToolButton", "wgt_tool_menu"},
    {"cmb_geom_menu", "MenuToolButtonUI", "wgt_tool_menu"},
    {"lbl_menu_spacing", "QLabel", "wgt_tool_menu"},
};

// The named ancestor: stacked pages sit in the stack's unnamed page container.
QString namedParent(const QObject* object)
{
    // Climbs until a usable name turns up, passing over empty names and the "qt_" names Qt gives
    // its internal containers. With no named ancestor the result is an empty string, which matches
    // no row of the table.
    for (QObject* p = object->parent(); p; p = p->parent()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName();
    }
    return QString();
}

// In findChild's order (the children first, then each child's subtree), but not inside the tool
// pages: their forms are built by the tools and reuse the window's layout names.
QObject* findOutsideTools(QObject* parent, const QString& name)
{
    // All direct children are compared before any subtree is entered, so a name at this level wins
    // over the same name deeper down.
    for (QObject* c : parent->children())
        if (c->objectName() == name)
            return c;
    for (QObject* c : parent->children()) {
        // A tool page can itself be found, since the loop above has already compared it by name.
        // Only the descent into it is skipped; without that, a layout name reused inside a tool
        // could be returned in place of the window's own.
        if (c->inherits("ToolUI_Interface"))
            continue;
        if (QObject* found = findOutsideTools(c, name))
            return found;
    }
    return nullptr;
}

// The child search never looks at the object it starts from, so the root is compared here first.
QObject* findAnywhere(QObject* root, const char* name)
{
    if (root->objectName() == QLatin1String(name))
        return root;
    return findOutsideTools(root, QLatin1String(name));
}

} // namespace

TEST_F(MainWindowTest, EveryFormObjectHasItsNameClassAndParent)
{
    LaminoraUI* window = build();
    EXPECT_EQ(window->objectName(), QStringLiteral("LaminoraUI"));
    for (const Expected& e : kInventory) {
        SCOPED_TRACE(e.name);
        QObject* object = findAnywhere(window, e.name);
        // A missing object ends the test, because the checks below dereference it. A wrong class
        // or parent is only recorded, and the loop goes on to the next row. The trace above adds
        // the row's name to each failure.
        ASSERT_NE(object, nullptr);
        // The page stack has no meta-object of its own.
        const bool isClass = qstrcmp(e.className, "StackWidgetUI") == 0 ? dynamic_cast<StackWidgetUI*>(object) != nullptr
                                                                        : object->inherits(e.className);
        EXPECT_TRUE(isClass) << object->metaObject()->className();
        EXPECT_EQ(namedParent(object), QLatin1String(e.parent));
    }
    EXPECT_EQ(window->centralWidget(), child<QWidget>("wgt_main"));
    // Every parameter action carries its type, in the table's order.
    const std::pair<const char*, int> tags[] = {
        {"actn_param_bench", 0},  {"actn_param_device", 10}, {"actn_param_hollow", 11}, {"actn_param_shoes", 12},
        {"actn_param_material", 8}, {"actn_param_pkflat", 1}, {"actn_param_pknest", 2},  {"actn_param_stick", 4},
        {"actn_param_rebar", 3},  {"actn_param_slice", 9},   {"actn_param_timing", 16}, {"actn_param_truss", 5},
        {"actn_param_treed", 6},  {"actn_param_netty", 7},   {"actn_param_scaffold", 13}, {"actn_param_dlp_goo", 14},
    };
    // The tags run from 0 to 14 plus 16, with no value used twice. Each action is looked up by
    // name, so a failure prints the action whose number differs.
    for (const auto& tag : tags)
        EXPECT_EQ(child<QAction>(tag.first)->property("param_tag").toInt(), tag.second) << tag.first;
}

// Qt keeps sibling widgets in the parent's child list from bottom to top, and raise() moves a
// widget to the end. The order of that list is therefore the stacking order, with the last entry
// on top.
TEST_F(MainWindowTest, PanelsStackWithTheToolMenuOnTopAndTheFirstPagesShown)
{
    build();
    QWidget* main = child<QWidget>("wgt_main");
    QStringList order;
    for (QObject* c : main->children()) {
        // Layouts and other objects that are not widgets share the child list but have no place in
        // the stacking.
        if (c->isWidgetType())
            order << c->objectName();
    }
    const QStringList raised = {"stkw_gl", "wgt_btm_status", "wgt_top_btns", "glw_pick3d", "wgt_left",
                                "wgt_head", "gpb_right", "gpb_tool", "stkw_help", "wgt_tool_menu"};
    // Only the last ten widgets are compared. Others may lie below them, but a widget raised above
    // wgt_tool_menu, or two panels swapped, fails here.
    EXPECT_EQ(order.mid(order.size() - raised.size()), raised);
    EXPECT_EQ(child<QStackedWidget>("stkw_gl")->currentWidget(), child<QWidget>("glw_layt3d"));
    EXPECT_EQ(child<QStackedWidget>("stkw_ctrl_top")->currentWidget(), child<QWidget>("tab_layt_top"));
    EXPECT_EQ(child<QStackedWidget>("stkw_ctrl_btm")->currentWidget(), child<QWidget>("tab_layt_btm"));
    EXPECT_EQ(child<QStackedWidget>("stkw_tool")->currentWidget(), child<QWidget>("tab_tool_trfm3d"));
    EXPECT_EQ(LaminoraUI::instance(), m_window.get());
    EXPECT_TRUE(m_window->isMaximized());
}

// Every button of the left strip shows an icon only: each says by its tooltip what it does, on
// both pages, and again after a language change.
TEST_F(MainWindowTest, EveryIconOfTheLeftStripHasATooltip)
{
    build();
    // Until the window is shown, isVisible() is false for every button inside it and the check
    // would find nothing to look at.
    m_window->show();
    const auto check = [this](const char* where) {
        int shown = 0;
        for (QPushButton* button : child<QWidget>("wgt_left")->findChildren<QPushButton*>()) {
            // Buttons that are hidden on the current page are passed over, which is why the check
            // runs again after the switch to the slice page.
            if (!button->isVisible())
                continue;
            ++shown;
            EXPECT_FALSE(button->toolTip().trimmed().isEmpty()) << where << ": " << button->objectName().toStdString();
        }
        // The lower bound keeps the check from passing with nothing tested, as it would if the
        // whole strip were hidden.
        EXPECT_GE(shown, 4) << where;
    };
    check("layout page");
    child<QAbstractButton>("btn_top_slice")->click();
    QApplication::processEvents();
    check("slice page");
    // No translator is installed here, so the texts need not change. The event makes the window
    // handle a language change, and the tooltips must still be there afterwards.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_window.get(), &change);
    check("after a language change");
}

TEST_F(MainWindowTest, LogoIsSeventyTwoWideInProportion)
{
    // The height is 72 * height / width, rounded down: 100 by 33 gives 23.76 and so 23, while 144
    // by 48 gives exactly 24. A picture of zero width has no proportion, and the expected label is
    // a default QSize, which is invalid rather than 0 by 0.
    const struct {
        QSize picture, label;
    } cases[] = {
        {{144, 48}, {72, 24}},
        {{100, 33}, {72, 23}},
        {{72, 72}, {72, 72}},
        {{0, 40}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_logoLabelSize(c.picture), c.label) << c.picture.width() << "x" << c.picture.height();
    build();
    // The logo the window really loads must come out at the same size as the first row.
    EXPECT_EQ(child<QLabel>("lbl_logo")->size(), QSize(72, 24));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("Laminora by Brenvik"));
}

TEST_F(MainWindowTest, RightPanelIsFiveHundredUntilAQuarterAndAHalfOfTheWidth)
{
    // The panel is the larger of 500 and width / 4.5. At 1920 the quotient is about 427, so 500
    // holds; 2250 gives exactly 500, the turning point; 2700 gives 600. The x column is the width
    // less the panel, for example 1920 - 500 = 1420.
    const struct {
        int width, x, panel;
    } cases[] = {{1920, 1420, 500}, {2250, 1750, 500}, {2700, 2100, 600}};
    for (const auto& c : cases) {
        const MainPanelGeometry g = gf_mainPanelGeometry(c.width, 1000, 72, 30);
        EXPECT_EQ(g.right, QRect(c.x, 0, c.panel, 1000)) << c.width;
        // The views reach 72 pixels in under the right panel: at 1920 they are 1492 wide, although
        // the panel starts at 1420.
        EXPECT_EQ(g.views, QRect(0, 0, c.width - c.panel + 72, 1000));
        EXPECT_EQ(g.head, QRect(87, 1, c.width - c.panel - 87, 30));
        // Centred by integer division over the same span as the head. At 1920 that span is 1333,
        // so (1333 - 246) / 2 gives 543 and x becomes 615.
        EXPECT_EQ(g.topBtns, QRect(72 + (c.width - c.panel - 87 - 246) / 2, 105, 246, 60));
        EXPECT_EQ(g.toolMenu, QRect(87, 35, c.width - c.panel - 87, 60));
    }
    build();
    // The window starts maximised, so it goes back to normal before a size is asked for. The
    // events must be processed before the panel's geometry is read.
    m_window->showNormal();
    m_window->resize(1920, 1000);
    QApplication::processEvents();
    // The width matches the first row above, which gives x 1420 and panel 500. The height is read
    // back from the window instead of being assumed to be 1000.
    EXPECT_EQ(child<QGroupBox>("gpb_right")->geometry(), QRect(1420, 0, 500, m_window->height()));
}

TEST_F(MainWindowTest, SplashDotsRunTwoToSixThenOneToFive)
{
    QPointer<SplashUI> splash = new SplashUI();
    ASSERT_FALSE(splash->pixmap().isNull());
    std::vector<int> dots;
    for (int i = 0; i < 10; ++i) {
        splash->nextStep();
        const QString text = splash->statusLabel()->text();
        const QString base = splash->statusLabel()->toolTip();
        // The tooltip holds the status text without its dots. The dot count is a difference of
        // lengths, so it means something only if the text starts with that base: 7 characters of
        // base and 9 of text make 2 dots.
        ASSERT_TRUE(text.startsWith(base));
        dots.push_back(text.size() - base.size());
        EXPECT_FALSE(splash->pictureLabel()->pixmap(Qt::ReturnByValue).isNull()) << i;
        EXPECT_LE(splash->progressBar()->value(), 100);
    }
    // Step n shows n % 6 + 1 dots: the first step gives 2, the fifth 6, the sixth wraps to 1 and
    // the tenth ends at 5.
    EXPECT_EQ(dots, (std::vector<int>{2, 3, 4, 5, 6, 1, 2, 3, 4, 5}));
    delete splash;
}

TEST_F(MainWindowTest, WindowWithASplashStepsItTenTimesAndClosesIt)
{
    QPointer<SplashUI> splash = new SplashUI();
    build(splash);
    // The splash is hidden by now but must still exist, since its step count is read next. Its
    // deletion is only queued at this point.
    ASSERT_FALSE(splash.isNull());
    EXPECT_EQ(splash->step(), 10);
    EXPECT_FALSE(splash->isVisible());
    // Qt holds deferred deletes back until control returns to an event loop, and this test runs
    // none. Sending that event type by hand, with a null receiver for all objects, carries out the
    // deletion, and the QPointer then turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    // The same form as without a splash.
    for (const Expected& e : kInventory)
        EXPECT_NE(findAnywhere(m_window.get(), e.name), nullptr) << e.name;
}
