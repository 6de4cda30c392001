// The main window's view commands: the page switch, the floating panels' places, undo and redo,
// cameras, the tool panel host, the status line, path dots, the ruler, display switches, layer
// play and the numbered tool buttons.
#include "app/LaminoraUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/WidgetGL_Interface.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"
#include "ui/views/AssistToolUI.h"
#include "ui/views/Function3dToolUI.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"
#include "ui/views/Slice2dCtrlUI.h"
#include "ui/views/Support3dToolUI.h"
#include "ui/views/ToolUI_Interface.h"
#include "ui/views/Transform3dToolUI.h"

#include <QAbstractButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

// Steps below 0.99 are written in the smaller unit, the others with one decimal: 0.5 becomes 500,
// 10 becomes 10.0. The limit lies just under 1 so that a step of 0.9999, short of 1 by rounding,
// still reads 1.0.
QString gf_rulerLabel(double step)
{
    if (step < 0.99)
        return QString::number(gf_mmToUm(step)) + QString::fromUtf8(gf_unitSymbol(12));
    return QString::number(step, 'f', 1) + QString::fromUtf8(gf_unitSymbol(6));
}

// Page 3 is the layout page and page 2 the slice page; other numbers change nothing. The view mode
// is switched before the stacks, because execUpdateHelpPos_ and the controls it calls go by
// g_viewMode.
void LaminoraUI::showControlPage(int page)
{
    if (page != 2 && page != 3)
        return;
    const bool layout = page == 3;
    auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm);
    const bool pathView = slice && slice->isPathView();
    // Unchecking a checked button emits toggled, so whatever is connected can end measuring or
    // playing while the slice page is still the current one.
    ui->btn_left_dist2d->setChecked(false);
    ui->btn_left_play2d->setChecked(false);
    if (!layout) {
        // Mode 0 is the layout view, 1 the slice view and 2 the slice view with paths. Functions
        // are ended just on the way back from a slice mode; choosing the layout page again while
        // it is shown leaves them alone.
        gf_setViewMode(pathView ? 2 : 1);
    } else if (g_viewMode != 0) {
        gf_setViewMode(0);
        bvk::Function3D::endFunction();
    }
    // Raised as if the user had clicked the close button, so a tool opened on the old page goes
    // through the same closing path.
    emit ui->btn_tool_close->clicked(false);

    // The assist stack is hidden first because execUpdateHelpPos_ reads its hidden flag and then
    // leaves no room for it. It is shown again further down.
    if (layout) {
        ui->sld_path_dots->hide();
        ui->spb_path_dots->hide();
        ui->stkw_help->hide();
        execUpdateHelpPos_();
    }
    ui->stkw_ctrl_top->setCurrentWidget(layout ? ui->tab_layt_top : ui->tab_slic_top);
    ui->stkw_ctrl_btm->setCurrentWidget(layout ? ui->tab_layt_btm : ui->tab_slic_btm);
    ui->stkw_gl->setCurrentWidget(layout ? ui->glw_layt3d : ui->glw_slic2d);
    // The shown page's button carries the "2" picture.
    ui->btn_top_layout->setIcon(QIcon(gf_iconResource(QStringLiteral("ctrl_layout%1").arg(layout ? 2 : 1))));
    ui->btn_top_slice->setIcon(QIcon(gf_iconResource(QStringLiteral("ctrl_slice%1").arg(layout ? 1 : 2))));
    const int height = (layout ? ui->tab_layt_btm : ui->tab_slic_btm)->sizeHint().height();
    ui->lbl_ctrl_title->setText(layout ? tr("零件布局管理") : tr("切片路径规划"));
    if (!layout) {
        // Variable thickness takes the layer thickness and plan from its ranges instead.
        const bool single = SliceSettings::instance().variableThickness == 0;
        for (QWidget* w : {static_cast<QWidget*>(ui->lbl_slc_thick), static_cast<QWidget*>(ui->spb_slic_thick),
                           static_cast<QWidget*>(ui->lbl_mm_2), static_cast<QWidget*>(ui->lbl_slc_param),
                           static_cast<QWidget*>(ui->cmb_slic_param), static_cast<QWidget*>(ui->btn_slic_param_view)})
            w->setVisible(single);
    }
    if (auto* tree = qobject_cast<PartTreeCtrlUI*>(ui->trw_ctrl_parts))
        tree->refreshRows();
    // A stacked widget asks for the height of its tallest page, so the stack is fixed to the shown
    // page's own hint and the part tree above gets the rest.
    ui->stkw_ctrl_btm->setFixedHeight(height);

    const bool dental = UiSettings::instance().dest_appl == kScenarioDental;
    ui->btn_top_layout->setChecked(layout);
    // The dental scenario swaps the support and function tools for the dental one. All of them
    // belong to the layout page and disappear on the slice page whatever the scenario.
    ui->btn_left_dntl3d->setVisible(layout && dental);
    ui->btn_left_func3d->setVisible(layout && !dental);
    ui->btn_left_sprt3d->setVisible(layout && !dental);
    ui->btn_left_trfm3d->setVisible(layout);
    ui->btn_top_slice->setChecked(!layout);
    for (QPushButton* b : {ui->btn_left_dist2d, ui->btn_left_play2d, ui->btn_left_time2d, ui->btn_left_revw2d})
        b->setVisible(!layout);
    // The layout page shows the assist stack in any case, the slice page just in path view.
    ui->stkw_help->setVisible(layout || pathView);
    if (auto* assist = qobject_cast<AssistToolUI*>(ui->stkw_help))
        assist->showPage(page);
    // The page's rows may need a wider right panel (a long material name).
    placePanels();
}

// The two switch buttons are checkable, so the click has already changed the pressed one. Going
// through showControlPage even after a refusal sets both back to match the page shown.
void LaminoraUI::ctrlMenuButtonClicked_()
{
    const QObject* from = sender();
    if (from == ui->btn_top_layout) {
        showControlPage(3);
    } else if (from == ui->btn_top_slice) {
        // The question is put in the dental scenario alone: for the others the first condition is
        // already true and askConfirm is not called.
        const bool ready = UiSettings::instance().dest_appl != kScenarioDental ||
                           MessageDialogUI::askConfirm(tr("是否已经严格按照向导执行零件前处理操作？"), 1, BtnOk, 0);
        showControlPage(ready ? 2 : 3);
    }
}

// Places the preview, left column, assist stack and status strip from the window's present size.
// It reads the view mode, the preview flag and the assist stack's hidden flag, so callers change
// those first.
void LaminoraUI::execUpdateHelpPos_()
{
    const int H = height();
    const bool show = gf_displayFlags().preview && g_viewMode == 0;
    ui->glw_pick3d->setVisible(show);
    QWidget* page = ui->tab_layt_btm;
    if (g_viewMode == 0) {
        if (auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm))
            layout->applyDentalMode(false);
    } else {
        if (auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm))
            slice->applySettings();
        if (auto* tree = qobject_cast<PartTreeCtrlUI*>(ui->trw_ctrl_parts))
            tree->refreshRows();
        page = ui->tab_slic_btm;
    }
    ui->stkw_ctrl_btm->setFixedHeight(page->sizeHint().height());

    // a is the strip's left edge and b the left column's height. With H = 900 and no preview they
    // are 5 and 852; a preview of 200 takes the bottom left corner and makes them 205 and 690.
    int a = 5;
    int b = H - 48;
    if (show) {
        const int c = GlSettings::instance().prvw_size;
        ui->glw_pick3d->setFixedSize(c, c);
        ui->glw_pick3d->move(0, H - c);
        a = c + 5;
        b = H - 10 - c;
    }
    ui->wgt_left->setGeometry(5, 5, ui->lbl_logo->width() + 5, b);
    // The strip runs from a to 5 pixels before the right panel: with the panel at x = 1000 and a =
    // 205 it is 790 wide.
    int s = ui->gpb_right->x() - a - 5;
    QWidget* help = ui->stkw_help;
    // Its own flag, not the window's: the places are set before the window is first shown.
    if (!help->isHidden()) {
        int y = H - help->height() - 5;
        // On the slice page the assist stack sits above the strip, which keeps its full width. In
        // the layout view it stands beside the strip, so the strip gives up the stack's width plus
        // the gap.
        if (ui->btn_top_slice->isChecked())
            y -= ui->wgt_btm_status->height() + 5;
        help->move(width() - ui->gpb_right->width() - help->width() - 5, y);
        if (g_viewMode == 0)
            s -= help->width() + 5;
    }
    ui->wgt_btm_status->setGeometry(a, H - 33, s, 28);
}

// The button's tooltip is the name of the step handed to undoRedo, and the failure message quotes
// it too. Code that changes these tooltips therefore changes what is requested here.
void LaminoraUI::execClickUnReDo_()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const QString step = button->toolTip();
    if (!bvk::Layout3D::instance()->undoRedo(step, button == ui->btn_left_undo))
        execShowMessage_(tr("无法执行%1操作").arg(gf_bracketed(step)), true);
}

// The sender itself is passed on, and the view tells from the button which camera is meant.
// Fitting is handled apart because it needs the bench's box and the panel positions.
void LaminoraUI::execChangeCamView_()
{
    QObject* from = sender();
    if (!from)
        return;
    WidgetGL_Interface* view = ui->btn_top_layout->isChecked() ? ui->glw_layt3d : ui->glw_slic2d;
    if (from == ui->btn_cam_fit)
        view->fitView(bvk::Bench3D::instance()->param.box(), ui->gpb_right->x() + ui->wgt_left->width());
    else
        view->changeCamView(from);
}

// Goes through all button and page pairs, so at most the pressed button stays checked. A null
// button, or checked = false, unchecks them all and hides the frame.
void LaminoraUI::execChangeToolMenu_(const QAbstractButton* pButn, bool checked)
{
    for (const StackWidgetUI::Binding& binding : ui->stkw_tool->bindings()) {
        QAbstractButton* button = binding.first;
        // A non-zero number in whatsThis marks a button that is visible just while its tool is
        // open. Empty or non-numeric text converts to 0 and leaves the visibility alone.
        const bool marked = button->whatsThis().toInt() != 0;
        if (checked && button == pButn) {
            button->setChecked(true);
            if (marked)
                button->show();
            ui->stkw_tool->setCurrentWidget(binding.second);
        } else {
            button->setChecked(false);
            if (auto* tool = qobject_cast<ToolUI_Interface*>(binding.second))
                button->setIcon(tool->currentIcon());
            if (marked)
                button->hide();
        }
    }
    if (!pButn) {
        ui->gpb_tool->hide();
        return;
    }
    // The button's y counts from the left column, so the column's own y is added. With the column
    // at 5, 5 and 77 wide, a button at y = 200 puts the frame at 87, 206.
    ui->gpb_tool->move(ui->wgt_left->x() + ui->wgt_left->width() + 5, ui->wgt_left->y() + pButn->y() + 1);
    ui->gpb_tool->setVisible(checked);
}

namespace {

// The width the widget's rows need with the pages its stacks show: the pages they hide count for
// nothing meanwhile (a stack otherwise asks for its widest page).
int shownMinimumWidth(QWidget* widget)
{
    // Remembers the original policies so that they can be put back. The search also finds stacks
    // nested deeper, but not the widget itself if that is a stack.
    std::vector<std::pair<QWidget*, QSizePolicy>> hidden;
    for (QStackedWidget* stack : widget->findChildren<QStackedWidget*>()) {
        for (int i = 0; i < stack->count(); ++i) {
            QWidget* page = stack->widget(i);
            if (page == stack->currentWidget())
                continue;
            hidden.emplace_back(page, page->sizePolicy());
            QSizePolicy ignored = page->sizePolicy();
            ignored.setHorizontalPolicy(QSizePolicy::Ignored);
            page->setSizePolicy(ignored);
        }
    }
    // Has to be measured between the two loops: earlier the hidden pages still count, later their
    // policies are back. Without the restoring loop a page would keep the ignored width once it is
    // shown.
    const int need = widget->minimumSizeHint().width();
    for (const auto& h : hidden)
        h.first->setSizePolicy(h.second);
    return need;
}

} // namespace

void LaminoraUI::execChangeToolSize_(int wth, int hgt)
{
    int width = static_cast<int>(wth * UiSettings::instance().wgt_wscl);
    // Never narrower than the tool's rows need: a longer translation widens the frame instead of
    // cutting its texts.
    if (auto* tool = qobject_cast<QWidget*>(sender()))
        width = std::max(width, shownMinimumWidth(tool) + 2 * ui->gpb_tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    ui->gpb_tool->setFixedSize(width, hgt);
}

// Errors are red, other messages green. The colour is set through the style sheet, which replaces
// a sheet the label had before.
void LaminoraUI::execShowMessage_(QString sMsg, bool isErr)
{
    ui->lbl_btm_mesg->setStyleSheet(
        QStringLiteral("QLabel{color:%1;}").arg(isErr ? QLatin1String("#ff0000") : QLatin1String("#00d000")));
    ui->lbl_btm_mesg->setText(sMsg);
    ui->lbl_btm_mesg->show();
    // Restarted: the line stays for the full time after the latest message.
    m_messageTimer->stop();
    m_messageTimer->start(15000);
}

// Esc is the shortcut of the close action. When gf_escapeClosedPopup returns true, the same key
// press must not close the window as well.
void LaminoraUI::execTriggerClose_()
{
    if (!gf_escapeClosedPopup())
        close();
}

// The visibility is set first because execUpdateHelpPos_ works out the strip's width and the
// assist stack's place from it.
void LaminoraUI::execShowPathDots_(bool checked)
{
    ui->sld_path_dots->setVisible(checked);
    ui->spb_path_dots->setVisible(checked);
    ui->stkw_help->setVisible(checked);
    execUpdateHelpPos_();
}

// Sets a new number of dots and shows them all: 250 gives the range 1 to 250 with the value at
// 250. Signals are blocked so that the new range is not taken for a user's choice.
void LaminoraUI::execChangePathDotsNum_(int value)
{
    {
        // A count below 1 leaves the single legal value 1.
        const QSignalBlocker blocker(ui->spb_path_dots);
        ui->spb_path_dots->setRange(1, value);
        ui->spb_path_dots->setValue(value);
    }
    const QSignalBlocker blocker(ui->sld_path_dots);
    // Copies what the spin box accepted, not the raw value, so both agree after clamping: 0 gives
    // 1 to 1 in both.
    ui->sld_path_dots->setRange(ui->spb_path_dots->minimum(), ui->spb_path_dots->maximum());
    ui->sld_path_dots->setValue(ui->spb_path_dots->value());
}

// Either control may have brought the value. Both are set with their signals blocked, so they do
// not set each other off and the slicer is told once per change.
void LaminoraUI::execViewPathDots_(int value)
{
    {
        const QSignalBlocker blocker(ui->spb_path_dots);
        ui->spb_path_dots->setValue(value);
    }
    {
        const QSignalBlocker blocker(ui->sld_path_dots);
        ui->sld_path_dots->setValue(value);
    }
    bvk::Slicer2D::instance()->setShownDots(value);
}

void LaminoraUI::execUpdateRulerGL_()
{
    ui->lbl_left_ruler->setText(gf_rulerLabel(bvk::Bench3D::currentRulerStep()));
}

void LaminoraUI::execUpdateLayoutBox_()
{
    if (auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm))
        layout->showLayoutSize(ui->txt_layt_sizeX, ui->txt_layt_sizeY, ui->txt_layt_sizeZ);
}

void LaminoraUI::execTriggerShowMenu_()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const bool on = action->isChecked();
    DisplayFlags& flags = gf_displayFlags();
    // The drawing below the interface layer reads its own copy of each flag.
    if (action == ui->actn_show_viewGL) {
        // The preview is a widget of its own that takes room from the left column and the strip,
        // so the panels are placed anew instead of repainting a view.
        flags.preview = on;
        GlSettings::instance().showPreview = on;
        execUpdateHelpPos_();
        return;
    }
    if (action == ui->actn_show_axis) {
        flags.axes = on;
        AxisSettings::instance().showAxes = on;
    } else if (action == ui->actn_show_jump) {
        flags.jumpLines = on;
        SliceSettings::instance().showJumps = on ? 1 : 0;
    } else if (action == ui->actn_show_mark) {
        flags.marks = on;
    } else if (action == ui->actn_show_ruler) {
        flags.ruler = on;
        GridSettings::instance().showRuler = on;
    } else {
        return;
    }
    (g_viewMode != 0 ? ui->glw_slic2d : ui->glw_layt3d)->update();
}

// The slice control decides whether playing really starts. If togglePlay returns false for a
// checked button, or there is no slice control, the button springs back and shows the play icon.
// While layers play, the strip and the slice view take no input.
void LaminoraUI::execTogglePlayLayer_(bool checked)
{
    auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm);
    const bool playing = slice && slice->togglePlay(checked);
    {
        // The button's own toggle brought us here; its state follows without a second round.
        const QSignalBlocker blocker(ui->btn_left_play2d);
        ui->btn_left_play2d->setChecked(playing);
    }
    ui->btn_left_play2d->setIcon(QIcon(gf_iconResource(playing ? QStringLiteral("pause") : QStringLiteral("play"))));
    ui->wgt_btm_status->setEnabled(!playing);
    ui->glw_slic2d->setEnabled(!playing);
}

// The number in whatsThis chooses the tool: above 80 support, 71 to 80 transform, 1 to 70
// function. So 85 goes to support, 75 to transform and 12 to function; 0, negative or non-numeric
// text does nothing.
void LaminoraUI::execTriggerToolButton_()
{
    const QObject* from = sender();
    QString text;
    if (auto* action = qobject_cast<const QAction*>(from))
        text = action->whatsThis();
    else if (auto* button = qobject_cast<const QAbstractButton*>(from))
        text = button->whatsThis();
    else
        return;
    const int code = text.toInt(nullptr, 10);
    // The ranges are tested from the top down, so their order matters. The click is emitted before
    // the code is passed on, so that the tool's page is opened before it is told what to show.
    if (code > 80) {
        emit ui->btn_left_sprt3d->clicked(true);
        if (auto* support = qobject_cast<Support3dToolUI*>(ui->tab_tool_sprt3d))
            support->openSupportType(code);
    } else if (code > 70) {
        emit ui->btn_left_trfm3d->clicked(true);
        if (auto* transform = qobject_cast<Transform3dToolUI*>(ui->tab_tool_trfm3d))
            transform->clickModeByCode(code);
    } else if (code > 0) {
        emit ui->btn_left_func3d->clicked(true);
        if (auto* function = qobject_cast<Function3dToolUI*>(ui->tab_tool_func3d))
            function->openFunction(code);
    }
}
