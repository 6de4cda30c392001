// The main window's view commands in the real window (offscreen): the page switch with the dental
// question, the lower-left places, undo and redo without a snapshot, the status line, path dots,
// the ruler label, the display switches, cameras, layer play, the numbered tool buttons and the
// steps after construction.

#include "MainWindowHarness.h"

#include "formats/MeshFileData.h"
#include "foundation/ViewSettings.h"
#include "operations/Function3D.h"
#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "scene/WidgetGL_Interface.h"
#include "slicing/Slicer2D.h"
#include "tests/geometry/MeshFixtures.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"
#include "ui/views/Function3dToolUI.h"
#include "ui/views/Slice2dCtrlUI.h"
#include "ui/views/Support3dToolUI.h"
#include "ui/views/Transform3dToolUI.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace app_test;

namespace {

// Runs a slot of the window with from as its sender. The menus wire the real signals (clicked,
// triggered); a signal they leave alone keeps this call the only one.
template <typename Slot>
void callFrom(QAbstractButton* from, LaminoraUI* window, Slot slot)
{
    // Both objects live in the same thread, so the slot runs inside the emit and has finished when
    // callFrom returns. Dropping the connection afterwards keeps a later call on the same button
    // from running this slot a second time.
    const QMetaObject::Connection c = QObject::connect(from, &QAbstractButton::pressed, window, slot);
    emit from->pressed();
    QObject::disconnect(c);
}

// The overload for menu actions borrows hovered, because an action has no pressed signal.
template <typename Slot>
void callFrom(QAction* from, LaminoraUI* window, Slot slot)
{
    // The signal carries no argument, so a slot can learn the action and its checked state only
    // through its sender. Callers therefore set the state before they call.
    const QMetaObject::Connection c = QObject::connect(from, &QAction::hovered, window, slot);
    emit from->hovered();
    QObject::disconnect(c);
}

// The view mode, display flags and settings are process-wide and outlive the window, so they are
// put back on both sides of a test. Otherwise one test's page or scenario would decide how the
// next one starts.
class MainCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The view mode is held in two places, this global and GlSettings. They are reset together
        // so that a test never starts with one saying layout and the other slice.
        g_viewMode = 0;
        GlSettings::instance().viewMode = 0;
        gf_displayFlags() = DisplayFlags();
        UiSettings::instance().dest_appl = 0;
    }

    void TearDown() override
    {
        // The base goes first, so anything its teardown still writes to these globals is
        // overwritten by the lines below.
        MainWindowTest::TearDown();
        g_viewMode = 0;
        GlSettings::instance().viewMode = 0;
        gf_displayFlags() = DisplayFlags();
        gf_resetSettings();
    }

    const LaminoraForm& ui() const { return m_window->form(); }

    // Takes the route of a click on a top button, with that button as sender. This is the route on
    // which the dental question comes up; tests that only need a page call showControlPage.
    void showPage(QAbstractButton* top) { callFrom(top, m_window.get(), &LaminoraUI::ctrlMenuButtonClicked_); }

    // The status-message timer once a message was shown: the window's running single-shot
    // timer of 15 s.
    QTimer* messageTimer() const
    {
        // The timer has no name to look for, so it is known by its properties. It must be active,
        // which means a message has to be shown first; before that the result is null.
        for (QTimer* t : m_window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (t->isSingleShot() && t->isActive() && t->interval() == 15000)
                return t;
        return nullptr;
    }
};

// Only scenario 1 asks, and only a yes there leads to the slice page. A no ends on the layout page
// even when the slice page was showing before the click, as the last row checks.
TEST_F(MainCommands, SliceButtonAsksTheDentalQuestionAndADeclineKeepsTheLayoutPage)
{
    const char* const question = "是否已经严格按照向导执行零件前处理操作？";
    const struct {
        int scenario;
        bool startOnSlicePage; // the slice page shown before the click
        bool reply;
        int asked;
        bool slicePage; // shown afterwards
    } cases[] = {
        {0, false, false, 0, true}, {2, false, false, 0, true}, {1, false, true, 1, true},
        {1, false, false, 1, false}, {1, true, false, 1, false},
    };
    build();
    for (const auto& c : cases) {
        // The scenario changes while the window is already built, so the click has to read it anew
        // and not rely on a value taken at construction.
        UiSettings::instance().dest_appl = c.scenario;
        if (c.startOnSlicePage)
            m_window->showControlPage(2);
        else
            showPage(ui().btn_top_layout);
        // The reply is set before the click because the question is answered while the slot runs.
        // The expected count is per click: the last three rows each want 1, not a running total.
        ScriptedDialogAnswers& asked = answers();
        asked.reply(c.reply);
        showPage(ui().btn_top_slice);
        const std::string label = std::to_string(c.scenario) + " " + std::to_string(c.reply);
        ASSERT_EQ(int(asked.requests().size()), c.asked) << label;
        if (c.asked) {
            EXPECT_EQ(asked.requests().front().text, utf8(question));
            EXPECT_EQ(asked.requests().front().type, 1);
        }
        // Any nonzero view mode means the slice page; whether it is 1 or 2 depends on the view
        // chosen there. The checks after it make sure buttons, view, both control stacks and title
        // moved together.
        EXPECT_EQ(g_viewMode != 0, c.slicePage) << label;
        EXPECT_EQ(ui().btn_top_slice->isChecked(), c.slicePage) << label;
        EXPECT_EQ(ui().btn_top_layout->isChecked(), !c.slicePage) << label;
        EXPECT_EQ(ui().stkw_gl->currentWidget(), c.slicePage ? ui().glw_slic2d : ui().glw_layt3d) << label;
        EXPECT_EQ(ui().stkw_ctrl_top->currentWidget(), c.slicePage ? ui().tab_slic_top : ui().tab_layt_top);
        EXPECT_EQ(ui().stkw_ctrl_btm->currentWidget(), c.slicePage ? ui().tab_slic_btm : ui().tab_layt_btm);
        EXPECT_EQ(ui().lbl_ctrl_title->text(), utf8(c.slicePage ? "切片路径规划" : "零件布局管理")) << label;
    }
}

// Page 3 is the layout and page 2 the slice view. The dental button replaces the function and
// support buttons in scenario 1, while the transform button stays in all three scenarios tried.
TEST_F(MainCommands, EachPageShowsItsOwnLeftButtons)
{
    build();
    for (int scenario : {0, 1, 3}) {
        UiSettings::instance().dest_appl = scenario;
        for (int page : {3, 2}) {
            m_window->showControlPage(page);
            const bool layout = page == 3;
            const bool dental = scenario == 1;
            const std::string label = std::to_string(scenario) + " " + std::to_string(page);
            // isHidden reports the button's own state. isVisible would also be false whenever a
            // parent is not on screen, and so would not tell the two pages apart.
            EXPECT_EQ(!ui().btn_left_dntl3d->isHidden(), layout && dental) << label;
            EXPECT_EQ(!ui().btn_left_func3d->isHidden(), layout && !dental) << label;
            EXPECT_EQ(!ui().btn_left_sprt3d->isHidden(), layout && !dental) << label;
            EXPECT_EQ(!ui().btn_left_trfm3d->isHidden(), layout) << label;
            for (QPushButton* b : {ui().btn_left_dist2d, ui().btn_left_play2d, ui().btn_left_time2d, ui().btn_left_revw2d})
                EXPECT_EQ(!b->isHidden(), !layout) << label << " " << b->objectName().toStdString();
        }
    }
}

TEST_F(MainCommands, SwitchingPagesUnchecksTheSliceButtonsAndReturningEndsTheOperation)
{
    build();
    auto* slice = qobject_cast<Slice2dCtrlUI*>(ui().tab_slic_btm);
    ASSERT_NE(slice, nullptr);
    m_window->showControlPage(2);
    // On the slice page the mode is 2 for the path view and 1 otherwise, so the expected value
    // follows the panel's present choice.
    EXPECT_EQ(g_viewMode, slice->isPathView() ? 2 : 1);
    ui().btn_left_dist2d->setChecked(true);
    // An operation is left running on purpose, and the ASSERT proves it began. Without that,
    // finding 0 after the page switch would show nothing.
    bvk::Function3D::beginFunction(5);
    ASSERT_EQ(bvk::currentOperationType, 5);
    m_window->showControlPage(3);
    EXPECT_EQ(g_viewMode, 0);
    EXPECT_EQ(GlSettings::instance().viewMode, 0);
    EXPECT_EQ(bvk::currentOperationType, 0);
    EXPECT_FALSE(ui().btn_left_dist2d->isChecked());
    EXPECT_FALSE(ui().stkw_help->isHidden());
    EXPECT_TRUE(ui().sld_path_dots->isHidden());
    EXPECT_TRUE(ui().spb_path_dots->isHidden());
}

TEST_F(MainCommands, VariableThicknessHidesTheSingleThicknessAndPlanOnTheSlicePage)
{
    build();
    // True comes first, so the second round also proves that the hidden widgets come back.
    for (bool variable : {true, false}) {
        // The setting alone changes nothing on screen; it takes effect when the page is shown. The
        // second round shows page 2 again while it is already there, so that call must refresh the
        // widgets even without a page change.
        SliceSettings::instance().variableThickness = variable ? 1 : 0;
        m_window->showControlPage(2);
        // The casts give the list one element type; with labels, boxes and buttons mixed, the loop
        // could not deduce it.
        for (QWidget* w : {static_cast<QWidget*>(ui().lbl_slc_thick), static_cast<QWidget*>(ui().spb_slic_thick),
                           static_cast<QWidget*>(ui().lbl_mm_2), static_cast<QWidget*>(ui().lbl_slc_param),
                           static_cast<QWidget*>(ui().cmb_slic_param), static_cast<QWidget*>(ui().btn_slic_param_view)})
            EXPECT_EQ(w->isHidden(), variable) << w->objectName().toStdString();
    }
}

TEST_F(MainCommands, LowerLeftPanelsArePlacedByPreviewPageAndAssistTool)
{
    build();
    auto* slice = qobject_cast<Slice2dCtrlUI*>(ui().tab_slic_btm);
    ASSERT_NE(slice, nullptr);
    // A fixed preview size makes the expected places below plain numbers: 200 for the preview
    // itself, 205 and 210 with one and two gaps of 5.
    GlSettings::instance().prvw_size = 200;
    const struct {
        int page;
        bool preview;
        bool pathView;
    } cases[] = {
        {3, false, false}, {3, true, false}, {2, true, false}, {2, false, true},
    };
    for (const auto& c : cases) {
        gf_displayFlags().preview = c.preview;
        // The path view decides whether the help panel shows on the slice page, so it is set
        // before the page is shown and the panels are placed.
        slice->form().rdb_plan_path->setChecked(c.pathView);
        slice->form().rdb_slic_cntr->setChecked(!c.pathView);
        m_window->showControlPage(c.page);
        const std::string label = std::to_string(c.page) + " " + std::to_string(c.preview);
        const int H = m_window->height();
        // The preview flag may be on while the slice page shows, as in the third row, and the
        // preview must still stay hidden.
        const bool shown = c.preview && c.page == 3;
        EXPECT_EQ(!ui().glw_pick3d->isHidden(), shown) << label;
        // Left edge of the status line: 200 of preview plus a gap of 5, or just the gap.
        const int a = shown ? 205 : 5;
        if (shown) {
            EXPECT_EQ(ui().glw_pick3d->geometry(), QRect(0, H - 200, 200, 200));
        }
        // The left bar starts at y = 5. With the preview it ends at H - 205, 5 above the preview's
        // top at H - 200. Without it the bar ends at H - 43, 10 above the status line's top at H -
        // 33.
        EXPECT_EQ(ui().wgt_left->geometry(), QRect(5, 5, ui().lbl_logo->width() + 5, shown ? H - 210 : H - 48)) << label;

        QWidget* help = ui().stkw_help;
        const bool helpShown = c.page == 3 || c.pathView;
        ASSERT_EQ(!help->isHidden(), helpShown) << label;
        int width = ui().gpb_right->x() - a - 5;
        if (helpShown) {
            // On the slice page the help panel moves up over the status line: 28 + 5 = 33, so its
            // lower edge is at H - 38, 5 above the line. On the layout page it stays down and the
            // status line is shortened by the panel's width plus 5.
            const int lift = c.page == 2 ? ui().wgt_btm_status->height() + 5 : 0;
            EXPECT_EQ(help->pos(), QPoint(m_window->width() - ui().gpb_right->width() - help->width() - 5,
                                          H - help->height() - 5 - lift))
                << label;
            if (c.page == 3)
                width -= help->width() + 5;
        }
        EXPECT_EQ(ui().wgt_btm_status->geometry(), QRect(a, H - 33, width, 28)) << label;
    }
}

TEST_F(MainCommands, UndoAndRedoWithoutASnapshotSayWhichStepFailed)
{
    build();
    // The failure message quotes the sender's tooltip between its brackets, so the tooltips are
    // fixed here to make the expected text certain.
    ui().btn_left_undo->setToolTip(utf8("撤销"));
    ui().btn_left_redo->setToolTip(utf8("重做"));
    // One snapshot: the present layout, nothing before or after it.
    bvk::PartsManager::forgetHistory();
    ASSERT_TRUE(bvk::PartsManager::recordHistory(false));
    callFrom(ui().btn_left_undo, m_window.get(), &LaminoraUI::execClickUnReDo_);
    EXPECT_EQ(ui().lbl_btm_mesg->text(), utf8("无法执行 [ 撤销 ] 操作"));
    EXPECT_TRUE(ui().lbl_btm_mesg->styleSheet().contains(QLatin1String("#ff0000")));
    callFrom(ui().btn_left_redo, m_window.get(), &LaminoraUI::execClickUnReDo_);
    EXPECT_EQ(ui().lbl_btm_mesg->text(), utf8("无法执行 [ 重做 ] 操作"));

    // A second snapshot can be undone, and then redone.
    ASSERT_TRUE(bvk::PartsManager::recordHistory(false));
    // The old failure text must go first, or the check below would find it again after an undo
    // that worked.
    ui().lbl_btm_mesg->clear();
    callFrom(ui().btn_left_undo, m_window.get(), &LaminoraUI::execClickUnReDo_);
    // The macro keeps the event loop running until the value arrives, so the step need not be
    // finished when the slot returns. With two snapshots the index goes from 1 to 0, and the redo
    // brings it back to 1.
    QTRY_COMPARE(bvk::PartsManager::historyIndex(), 0);
    EXPECT_FALSE(ui().lbl_btm_mesg->text().startsWith(utf8("无法执行")));
    callFrom(ui().btn_left_redo, m_window.get(), &LaminoraUI::execClickUnReDo_);
    QTRY_COMPARE(bvk::PartsManager::historyIndex(), 1);
    // The snapshots belong to the process and not to the window, so they are dropped before they
    // can reach another test.
    bvk::PartsManager::forgetHistory();

    // Only a push button counts.
    ui().lbl_btm_mesg->clear();
    callFrom(ui().btn_top_layout, m_window.get(), &LaminoraUI::execClickUnReDo_);
    EXPECT_TRUE(ui().lbl_btm_mesg->text().isEmpty());
}

TEST_F(MainCommands, StatusLineTakesItsColourAndHidesFifteenSecondsAfterTheLastMessage)
{
    build();
    QLabel* label = ui().lbl_btm_mesg;
    // A first message is needed only to get the timer running, so that messageTimer can find it.
    m_window->execShowMessage_(QStringLiteral("first"));
    QTimer* timer = messageTimer();
    ASSERT_NE(timer, nullptr);
    const struct {
        bool error;
        const char* sheet;
    } cases[] = {{true, "QLabel{color:#ff0000;}"}, {false, "QLabel{color:#00d000;}"}};
    for (const auto& c : cases) {
        m_window->execShowMessage_(QStringLiteral("m"), c.error);
        EXPECT_EQ(label->styleSheet(), QLatin1String(c.sheet));
        EXPECT_FALSE(label->isHidden());
        EXPECT_TRUE(timer->isActive());
        // A new message must start the full 15 s again. The limit of 14000 leaves a second for a
        // slow machine.
        EXPECT_GT(timer->remainingTime(), 14000);
        // Raises the signal by name, since QTimer does not let other code emit it. The hiding is
        // checked at once instead of after 15 s.
        QMetaObject::invokeMethod(timer, "timeout");
        EXPECT_TRUE(label->isHidden());
    }
}

TEST_F(MainCommands, PathDotControlsFollowTheCountAndEachOther)
{
    build();
    QSpinBox* spin = ui().spb_path_dots;
    QSlider* slider = ui().sld_path_dots;
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    const struct {
        int count;
        int max; // both controls' range is 1..max, value max
    } counts[] = {{1, 1}, {250, 250}, {0, 1}};
    for (const auto& c : counts) {
        // A marker that neither control can produce, as their values start at 1. If setting the
        // range passed a value on, shownDots would hold 1 or more afterwards.
        slicer->shownDots = -7;
        // A count of 0 still gives the range 1..1 with value 1, so the controls never have an
        // empty range.
        emit slicer->dotsChanged(c.count);
        EXPECT_EQ(spin->minimum(), 1);
        EXPECT_EQ(spin->maximum(), c.max) << c.count;
        EXPECT_EQ(spin->value(), c.max);
        EXPECT_EQ(slider->minimum(), 1);
        EXPECT_EQ(slider->maximum(), c.max) << c.count;
        EXPECT_EQ(slider->value(), c.max);
        // Setting the range shows nothing by itself.
        EXPECT_EQ(slicer->shownDots, -7);
    }

    // The last count, 0, left the range at 1..1, where 40 would be cut to 1. A count of 300 makes
    // room for 40 and 12.
    emit slicer->dotsChanged(300);
    // Each control moves the other and sets shownDots. The echo ends by itself, because Qt emits
    // no change signal when a control is set to the value it already has.
    spin->setValue(40);
    EXPECT_EQ(slider->value(), 40);
    EXPECT_EQ(slicer->shownDots, 40);
    slider->setValue(12);
    EXPECT_EQ(spin->value(), 12);
    EXPECT_EQ(slicer->shownDots, 12);

    auto* control = qobject_cast<Slice2dCtrlUI*>(ui().tab_slic_btm);
    ASSERT_NE(control, nullptr);
    for (bool on : {true, false}) {
        emit control->viewPathDots(on);
        EXPECT_EQ(!spin->isHidden(), on);
        EXPECT_EQ(!slider->isHidden(), on);
        EXPECT_EQ(!ui().stkw_help->isHidden(), on);
    }
}

// The label depends on the step alone, so no window is built. The rows 0.98 and 0.99 sit on either
// side of the change of unit: 0.98 gives 980μm, while 0.99 is rounded to one decimal and gives
// 1.0mm.
TEST(RulerLabel, MicrometresBelowNinetyNineHundredthsOfAMillimetre)
{
    const struct {
        double step;
        const char* text;
    } cases[] = {
        {0.05, "50μm"}, {0.1, "100μm"}, {0.5, "500μm"}, {0.98, "980μm"},
        {0.99, "1.0mm"}, {1.0, "1.0mm"}, {2.5, "2.5mm"}, {40.0, "40.0mm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gf_rulerLabel(c.step), QString::fromUtf8(c.text)) << c.step;
}

TEST_F(MainCommands, RulerLabelFollowsTheViewsRulerStep)
{
    build();
    // A camera 2.2 mm away on the layout page gives a step of 0.5 mm, 4 mm one of 1 mm.
    const std::pair<double, const char*> cases[] = {{2.2, "500μm"}, {4.0, "1.0mm"}};
    for (const auto& c : cases) {
        // The returned step is not used here; the call matters because the view keeps the step,
        // which the label reads when rulerChanged arrives. It must therefore come before the emit.
        bvk::Bench3D::instance()->rulerStep(c.first, true);
        emit ui().glw_layt3d->rulerChanged();
        EXPECT_EQ(ui().lbl_left_ruler->text(), QString::fromUtf8(c.second));
    }
}

TEST_F(MainCommands, DisplaySwitchesSetTheFlagsTheDrawingReads)
{
    build();
    DisplayFlags& flags = gf_displayFlags();
    // setChecked does not emit triggered, so the window's slot runs only through the callFrom that
    // follows, and it finds the new state already set.
    ui().actn_show_axis->setChecked(false);
    callFrom(ui().actn_show_axis, m_window.get(), &LaminoraUI::execTriggerShowMenu_);
    EXPECT_FALSE(flags.axes);
    // Axes, ruler and jump lines are written to the settings as well as to the flags, and both
    // copies must agree.
    EXPECT_FALSE(AxisSettings::instance().showAxes);
    ui().actn_show_ruler->setChecked(false);
    callFrom(ui().actn_show_ruler, m_window.get(), &LaminoraUI::execTriggerShowMenu_);
    EXPECT_FALSE(flags.ruler);
    EXPECT_FALSE(GridSettings::instance().showRuler);
    ui().actn_show_jump->setChecked(true);
    callFrom(ui().actn_show_jump, m_window.get(), &LaminoraUI::execTriggerShowMenu_);
    EXPECT_TRUE(flags.jumpLines);
    EXPECT_EQ(SliceSettings::instance().showJumps, 1);
    ui().actn_show_mark->setChecked(true);
    callFrom(ui().actn_show_mark, m_window.get(), &LaminoraUI::execTriggerShowMenu_);
    EXPECT_TRUE(flags.marks);

    // The preview is shown on the layout page only.
    m_window->showControlPage(3);
    ui().actn_show_viewGL->setChecked(true);
    callFrom(ui().actn_show_viewGL, m_window.get(), &LaminoraUI::execTriggerShowMenu_);
    EXPECT_TRUE(flags.preview);
    EXPECT_FALSE(ui().glw_pick3d->isHidden());
    ui().actn_show_viewGL->setChecked(false);
    callFrom(ui().actn_show_viewGL, m_window.get(), &LaminoraUI::execTriggerShowMenu_);
    EXPECT_TRUE(ui().glw_pick3d->isHidden());
}

TEST_F(MainCommands, CameraButtonsTurnTheCameraOfTheShownPage)
{
    build();
    bvk::CameraGL* layout = bvk::CameraGL::cameraFor(0);
    bvk::CameraGL* slice = bvk::CameraGL::cameraFor(1);
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(slice, nullptr);
    // The slot learns the wanted view from the number tagged on the button. The test sets its own
    // tags, so it can compare with setView of the same number.
    gf_setGlCamTag(ui().btn_cam_front, 2);
    gf_setGlCamTag(ui().btn_cam_iso, 6);

    m_window->showControlPage(3);
    // The two cameras start from different views, and neither start is the view its button asks
    // for, so a button that did nothing would be noticed.
    layout->setView(6);
    slice->setView(0);
    const bvk::Point<3, float> sliceBefore = slice->direction;
    callFrom(ui().btn_cam_front, m_window.get(), &LaminoraUI::execChangeCamView_);
    // A copy, because the next line turns the same camera to view 2 to obtain the expected
    // direction.
    const bvk::Point<3, float> turned = layout->direction;
    layout->setView(2);
    EXPECT_NEAR(turned.x, layout->direction.x, 1e-5);
    EXPECT_NEAR(turned.y, layout->direction.y, 1e-5);
    EXPECT_NEAR(turned.z, layout->direction.z, 1e-5);
    EXPECT_EQ(slice->direction.z, sliceBefore.z);

    // With the slice page shown, the button has to act on the other camera, which the first click
    // left alone.
    m_window->showControlPage(2);
    callFrom(ui().btn_cam_iso, m_window.get(), &LaminoraUI::execChangeCamView_);
    EXPECT_NE(slice->direction.z, sliceBefore.z);

    // Fit brings a camera moved away back over the platform.
    m_window->showControlPage(3);
    layout->setView(0);
    layout->pan(400, 300);
    const bvk::Point<3, float> moved = layout->centre;
    callFrom(ui().btn_cam_fit, m_window.get(), &LaminoraUI::execChangeCamView_);
    EXPECT_TRUE(layout->centre.x != moved.x || layout->centre.y != moved.y);
}

TEST_F(MainCommands, LayerPlayDisablesTheSliceViewAndStatusWhilePlaying)
{
    build();
    QPushButton* play = ui().btn_left_play2d;
    const struct {
        bool start;
        bool reply; // the interval question
        bool playing;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    // The rows build on each other: the first starts playing, the second stops it, and the third
    // begins from that stopped state.
    for (const auto& c : cases) {
        answers().reply(c.reply, 200);
        m_window->execTogglePlayLayer_(c.start);
        // When the interval question is declined, the button must come back unchecked, or it would
        // show a play that never began.
        EXPECT_EQ(play->isChecked(), c.playing) << c.start << c.reply;
        EXPECT_EQ(ui().wgt_btm_status->isEnabled(), !c.playing);
        EXPECT_EQ(ui().glw_slic2d->isEnabled(), !c.playing);
    }
}

TEST_F(MainCommands, NumberedToolButtonsOpenTheirToolAndHandTheCodeOn)
{
    build();
    auto* transform = qobject_cast<Transform3dToolUI*>(ui().tab_tool_trfm3d);
    auto* support = qobject_cast<Support3dToolUI*>(ui().tab_tool_sprt3d);
    auto* function = qobject_cast<Function3dToolUI*>(ui().tab_tool_func3d);
    // These checks must precede the table, which reads the tools' forms while it is being built.
    ASSERT_NE(transform, nullptr);
    ASSERT_NE(support, nullptr);
    ASSERT_NE(function, nullptr);
    QToolButton button;
    // Real signals are used here, unlike in callFrom, since this button and action belong to the
    // test and have no other connection.
    QObject::connect(&button, &QToolButton::clicked, m_window.get(), &LaminoraUI::execTriggerToolButton_);
    QAction action(nullptr);
    QObject::connect(&action, &QAction::triggered, m_window.get(), &LaminoraUI::execTriggerToolButton_);

    // The order of the rows matters. 73 selects scale, 75 must then find scale still checked, and
    // 72 moves on to rotate. Placed first, 75 could not show that it leaves the mode alone.
    const struct {
        const char* code;
        bool byAction;
        QWidget* page;          // null: no tool opened
        QRadioButton* checked;  // the mode button checked afterwards
    } cases[] = {
        {"71", false, transform, transform->form().rdb_translate},
        {"73", true, transform, transform->form().rdb_scale},
        // 75 opens the transform tool and leaves its mode as it was.
        {"75", false, transform, transform->form().rdb_scale},
        {"72", false, transform, transform->form().rdb_rotate},
        {"85", true, support, support->form().rdb_stage},
        {"3", false, function, function->findChild<QRadioButton*>(QStringLiteral("rdb_place_pack"))},
        {"0", false, nullptr, nullptr},
        {"x", true, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // Closing the tool box before each row makes sure that an open box afterwards comes from
        // this row's code. It also lets the last two rows prove that nothing opened.
        emit ui().btn_tool_close->clicked(false);
        ASSERT_TRUE(ui().gpb_tool->isHidden());
        if (c.byAction) {
            action.setWhatsThis(QLatin1String(c.code));
            action.trigger();
        } else {
            button.setWhatsThis(QLatin1String(c.code));
            button.click();
        }
        EXPECT_EQ(ui().gpb_tool->isHidden(), c.page == nullptr) << c.code;
        if (!c.page)
            continue;
        EXPECT_EQ(ui().stkw_tool->currentWidget(), c.page) << c.code;
        // The function tool's button is looked up by name, so it may be null if that name changes.
        ASSERT_NE(c.checked, nullptr);
        EXPECT_TRUE(c.checked->isChecked()) << c.code;
    }
    emit ui().btn_tool_close->clicked(false);
    // The operation may end a little after the close, so it is waited for. This also leaves no
    // running operation in the global for the next test.
    QTRY_COMPARE(bvk::currentOperationType, 0);
}

TEST_F(MainCommands, TransformModesByCodeIgnoreOtherCodes)
{
    build();
    auto* transform = qobject_cast<Transform3dToolUI*>(ui().tab_tool_trfm3d);
    ASSERT_NE(transform, nullptr);
    transform->clickModeByCode(73);
    // 70 and 74 lie just outside the mode codes 71 to 73. After them the scale mode chosen by 73
    // must still be checked.
    for (int code : {0, 70, 74, 81})
        transform->clickModeByCode(code);
    EXPECT_TRUE(transform->form().rdb_scale->isChecked());
}

TEST_F(MainCommands, SelectionChangesAndTheStartShowTheLayoutSize)
{
    // Without an undo index the start clears what the layout held.
    MeshFileData left;
    left.mesh = makeCube(10, 0);
    // The part is added before the window exists. The layout is a process-wide object, so the part
    // would still be there after the start if the start did not clear it.
    ASSERT_NE(bvk::Layout3D::instance()->addPart(left.mesh, QStringLiteral("left.stl"), false), nullptr);
    QFile::remove(gf_historyIndexPath());
    build();
    EXPECT_TRUE(bvk::PartsManager::parts().empty());
    EXPECT_EQ(ui().txt_layt_sizeX->text(), QStringLiteral("0.0"));
    EXPECT_FALSE(ui().btn_left_play2d->isChecked());
    EXPECT_TRUE(ui().glw_slic2d->isEnabled());

    bvk::Layout3D* doc = bvk::Layout3D::instance();
    MeshFileData cube;
    cube.mesh = makeCube(20, 0);
    ASSERT_NE(doc->addPart(cube.mesh, QStringLiteral("cube.stl"), false), nullptr);
    // The size shown comes from the selection box, so the box is brought up to date before the
    // signal makes the window read it. The cube of 20 then shows as 20.0.
    doc->updateSelectionBox(false);
    emit doc->selectChanged();
    EXPECT_EQ(ui().txt_layt_sizeX->text(), QStringLiteral("20.0"));
    EXPECT_EQ(ui().txt_layt_sizeZ->text(), QStringLiteral("20.0"));
}

} // namespace
