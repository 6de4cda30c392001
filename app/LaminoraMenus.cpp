// The main window's command surface: the tool-menu strip, the text passes and the wiring of the
// actions and buttons.
#include "app/LaminoraUI.h"

#include "foundation/DateUnitColor.h"
#include "operations/Function3D.h"
#include "params/Parameter.h"
#include "scene/WidgetGL_Interface.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/AboutDialogUI.h"
#include "ui/kit/ContactDialogUI.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/LicenseDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/DockedToolUI.h"
#include "ui/views/Layout3dWidgetGL.h"
#include "ui/views/MenuToolButtonUI.h"
#include "ui/views/SettingDockUI.h"
#include "ui/views/ToolUI_Interface.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Shared by the plain buttons and by the main action of every split button, so both kinds of face
// draw their icons at one size.
const QSize kStripIconSize(24, 24);
// Between the strip's buttons, and in its narrower forms.
constexpr int kStripSpacing = 5;
constexpr int kTightStripSpacing = 2;

// The name is read as Latin-1, so the icon names in the tables below must stay within that set.
QIcon iconNamed(const char* name)
{
    return QIcon(gf_iconResource(QLatin1String(name)));
}

// One command of the strip: its code and icon; its text comes from gf_stripCommandText.
struct StripCommand {
    // Written in decimal into the whatsThis of the button or action, which is where
    // retranslateToolButtons reads it back to find the text again.
    int code;
    const char* icon;
};

// Gives 0 when there is no primary screen, so gf_menuButtonFaceWidth has to be ready for that
// value.
int primaryScreenWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

} // namespace

// Pairs each parameter action with the number that initTexts hands to gf_dressParamAction. The
// pairs don't run in numeric order and 15 is absent, so look an action up by its number, not by
// its position. Numbers 0 and 16 also go to gf_paramTypeName in initTexts, for the bench label and
// the time button's tooltip.
std::vector<std::pair<QAction*, int>> gf_paramActions(const LaminoraForm& form)
{
    return {
        {form.actn_param_bench, 0},   {form.actn_param_device, 10}, {form.actn_param_hollow, 11},
        {form.actn_param_shoes, 12},  {form.actn_param_material, 8}, {form.actn_param_pkflat, 1},
        {form.actn_param_pknest, 2},  {form.actn_param_stick, 4},   {form.actn_param_rebar, 3},
        {form.actn_param_slice, 9},   {form.actn_param_timing, 16}, {form.actn_param_truss, 5},
        {form.actn_param_treed, 6},   {form.actn_param_netty, 7},   {form.actn_param_scaffold, 13},
        {form.actn_param_dlp_goo, 14},
    };
}

// Looks the text up at the moment of the call, so calling again after a language change gives the
// new wording. A code without a case goes to Function3D::shortTitle: 3, for example, matches
// nothing here and takes its title from there. A new strip command therefore needs either a case
// here or a title there.
QString gf_stripCommandText(int code)
{
    // These helpers receive the literal as a variable, which the translation extractor can't
    // follow. That is why each literal below is also wrapped in QT_TRANSLATE_NOOP; the context
    // named there must equal the one used here, or the lookup finds no entry and returns the
    // source text.
    const auto function = [](const char* text) { return QCoreApplication::translate("Function3dToolUI", text); };
    const auto support = [](const char* text) { return QCoreApplication::translate("Support3dToolUI", text); };
    switch (code) {
    case 71: return gf_buttonText(BtnMove);
    case 72: return gf_buttonText(BtnRotate);
    case 73: return gf_buttonText(BtnScale);
    case 81: return support(QT_TRANSLATE_NOOP("Support3dToolUI", "立柱"));
    case 82: return support(QT_TRANSLATE_NOOP("Support3dToolUI", "桁架"));
    case 83: return support(QT_TRANSLATE_NOOP("Support3dToolUI", "树形"));
    case 84: return support(QT_TRANSLATE_NOOP("Support3dToolUI", "网络"));
    case 85: return support(QT_TRANSLATE_NOOP("Support3dToolUI", "外部"));
    case 31: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "翻转"));
    case 32: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "散列"));
    case 33: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "镜像"));
    case 34: return gf_paramTypeName(kParameterName);
    case 35: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "创建"));
    case 36: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "合并"));
    case 37: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "镂空"));
    case 38: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "透视"));
    case 39: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "计数"));
    case 40: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "属性"));
    case 41: return function(QT_TRANSLATE_NOOP("Function3dToolUI", "碰撞"));
    case 16: return SettingDockUI::domainName(3);
    default: return bvk::Function3D::shortTitle(code);
    }
}

// Fills the strip from two tables: plain buttons with one command each, and split buttons with a
// main command plus a menu. Run it once only, because a second run would connect the clicks again
// and each click would then reach execTriggerToolButton_ twice.
void LaminoraUI::initToolButtons()
{
    const int faceWidth = gf_menuButtonFaceWidth(primaryScreenWidth());
    // A non-zero value here is also what lets fitToolStrip start working; until then it returns
    // without touching the strip.
    m_stripFaceWidth = faceWidth;
    const struct {
        QToolButton* button;
        StripCommand command;
    } mains[] = {
        {ui->btn_trfm_move, {71, "3d_move"}},        {ui->btn_trfm_rotate, {72, "3d_rotate"}},
        {ui->btn_trfm_scale, {73, "3d_scale"}},      {ui->btn_sprt_stick, {81, "support"}},
        {ui->btn_place_packing, {3, "part_pack"}},   {ui->btn_bool_fortify, {10, "part_rib"}},
        {ui->btn_copy_array, {5, "part_array"}},     {ui->btn_make_create, {35, "part_create"}},
        {ui->btn_edit_repair, {14, "part_repair"}},  {ui->btn_geom_measure, {12, "part_measure"}},
    };
    for (const auto& m : mains) {
        m.button->setIcon(iconNamed(m.command.icon));
        m.button->setFixedWidth(faceWidth);
        // The button carries its command code as text, in the same form as the menu actions below,
        // and both are connected to the same slot.
        m.button->setWhatsThis(QString::number(m.command.code));
        m.button->setIconSize(kStripIconSize);
        m.button->setText(gf_stripCommandText(m.command.code));
        m.button->setToolTip(m.button->text());
        connect(m.button, &QToolButton::clicked, this, &LaminoraUI::execTriggerToolButton_);
    }

    // Order matters within each list: the first entry becomes the split button's main action and
    // the rest go into its menu. For cmb_sprt_menu that makes 82 the main action, followed by 83,
    // 84 and 85.
    const struct {
        MenuToolButtonUI* menu;
        std::vector<StripCommand> entries;
    } menus[] = {
        {ui->cmb_sprt_menu, {{82, "truss_suprt"}, {83, "tree_suprt"}, {84, "grid_suprt"}, {85, "e_stage"}}},
        {ui->cmb_place_menu, {{31, "part_minz"}, {32, "part_rect"}, {4, "part_place"}, {17, "part_scaffold"}}},
        {ui->cmb_bool_menu, {{11, "part_label"}, {6, "part_bool"}, {8, "part_hole"}, {19, "part_exfoliate"}}},
        {ui->cmb_copy_menu, {{33, "mirror"}, {9, "part_extract"}, {34, "param_array"}}},
        {ui->cmb_make_menu, {{18, "part_spilt"}, {36, "part_merge"}, {7, "part_sect"}}},
        {ui->cmb_edit_menu, {{15, "part_stretch"}, {13, "part_modify"}, {37, "part_simplify"}, {16, "edit_shoe"}}},
        {ui->cmb_geom_menu, {{38, "xray"}, {39, "part_count"}, {40, "part_weight"}, {41, "part_collide"}}},
    };
    // The entries have no parent: the strip keeps them for the window's life and they go with it.
    auto entries = std::make_shared<std::vector<QAction*>>();
    for (const auto& m : menus) {
        bool first = true;
        for (const StripCommand& command : m.entries) {
            auto* action = new QAction(iconNamed(command.icon), gf_stripCommandText(command.code));
            action->setWhatsThis(QString::number(command.code));
            connect(action, &QAction::triggered, this, &LaminoraUI::execTriggerToolButton_);
            if (first)
                m.menu->setMainAction(action, kStripIconSize, faceWidth);
            else
                m.menu->addMenuAction(action);
            first = false;
            entries->push_back(action);
        }
    }
    // The lambda holds its own share of the vector, which keeps the list alive after this method
    // returns. The destroyed signal comes from the QObject destructor, after the QWidget
    // destructor has deleted the child widgets, so the actions outlive the strip's buttons.
    connect(this, &QObject::destroyed, [entries] { qDeleteAll(*entries); });
}

// Tries the forms from roomiest to tightest and returns the one it leaves in place. Needed again
// whenever the strip's width or its texts change, as retranslateToolButtons does at its end.
LaminoraUI::StripForm LaminoraUI::fitToolStrip()
{
    // Before the strip's buttons are set up, or while the window is hidden (it fits again when
    // shown), there is nothing to fit.
    if (m_stripFaceWidth == 0 || isHidden())
        return StripForm::Wide;
    QWidget* strip = ui->wgt_tool_menu;
    // Direct children only, so a tool button nested deeper, such as one inside a split button,
    // isn't sized in this pass; the split buttons' faces are reached through faceButton() instead.
    const auto faces = strip->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    const auto menus = strip->findChildren<MenuToolButtonUI*>(QString(), Qt::FindDirectChildrenOnly);
    // A face asks for its icon or text (with two spaces of slack), padding and frame. In the wide
    // form it is that wide, at least the screen's face width; in the narrow one just wide enough
    // for its icon and text, without the slack.
    const auto apply = [&](StripForm form) {
        // Sets the whole strip to one form and reports whether it fits. It really changes the
        // widgets, so the last form tried is the one that stays. Repeated calls don't build on
        // each other, since a size hint doesn't depend on the fixed width set before.
        const bool iconOnly = form == StripForm::Icons;
        const auto widthFor = [&](QToolButton* face) {
            // Style sheet fonts and padding take effect on polishing; without this, a face not yet
            // shown could be measured with the wrong font.
            face->ensurePolished();
            const int asked = face->sizeHint().width();
            // With a face width of 60, a face asking for 50 gets 60 and one asking for 72 keeps
            // 72, so long texts aren't cut.
            if (form == StripForm::Wide)
                return std::max(m_stripFaceWidth, asked);
            if (form == StripForm::Icons)
                return asked;
            // The face's padding and frame around the wider of its icon and its text.
            const QFontMetrics metrics = face->fontMetrics();
            // Measured with the mnemonic flag so that an ampersand marking a shortcut key adds no
            // width.
            const int text = metrics.size(Qt::TextShowMnemonic, face->text()).width();
            const int slack = 2 * metrics.horizontalAdvance(QLatin1Char(' '));
            const int icon = face->iconSize().width();
            // Example: icon 24, text 40, a space 4 wide and 10 of padding and frame. The face asks
            // for 58; taking away max(24, 48) and adding max(24, 40) gives 50. When the icon is
            // wider than the text with its slack, both terms are 24 and the width stays as asked.
            return asked - std::max(icon, text + slack) + std::max(icon, text);
        };
        for (QToolButton* button : faces) {
            // The style has to be set before the width is taken, because the size hint depends on
            // whether the text is shown. The split buttons below follow the same order.
            button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
            button->setFixedWidth(widthFor(button));
        }
        for (MenuToolButtonUI* menu : menus) {
            menu->setIconOnly(iconOnly);
            menu->faceButton()->setFixedWidth(widthFor(menu->faceButton()));
            // The strip's layout keeps the split button's sizes until told they changed.
            menu->updateGeometry();
        }
        ui->horizontalLayout_8->setSpacing(form == StripForm::Wide ? kStripSpacing : kTightStripSpacing);
        // Drops the cached item sizes, so the minimum read next reflects the widths just set.
        ui->horizontalLayout_8->invalidate();
        // Every item but the spacing label has a fixed width: the layout's minimum is the width
        // the strip needs.
        return ui->horizontalLayout_8->minimumSize().width() <= strip->width();
    };
    for (StripForm form : {StripForm::Wide, StripForm::Narrow})
        if (apply(form))
            return form;
    // The last resort, applied without looking at the result: Icons is returned even if the strip
    // is still too narrow for it.
    apply(StripForm::Icons);
    return StripForm::Icons;
}

// Renews the strip's texts from the codes kept in whatsThis; icons and connections stay as they
// are.
void LaminoraUI::retranslateToolButtons()
{
    // This search is recursive, unlike the one in fitToolStrip, so it also reaches tool buttons
    // inside the split buttons. A whatsThis that is empty or not a number converts to 0, and that
    // button keeps its text.
    for (QToolButton* button : ui->wgt_tool_menu->findChildren<QToolButton*>()) {
        const int code = button->whatsThis().toInt();
        if (code > 0) {
            button->setText(gf_stripCommandText(code));
            button->setToolTip(button->text());
        }
    }
    for (MenuToolButtonUI* menu : ui->wgt_tool_menu->findChildren<MenuToolButtonUI*>())
        for (QAction* action : menu->menu()->actions())
            action->setText(gf_stripCommandText(action->whatsThis().toInt()));
    // New texts have new widths, so the form chosen for the old language may no longer fit, or a
    // roomier one may now do.
    fitToolStrip();
}

// Sets the window's texts that come from shared tables or need composing. Strings are looked up on
// each call, so it has to run again for a new language to show.
void LaminoraUI::initTexts()
{
    ui->actn_close->setText(gf_buttonText(BtnClose));
    ui->lbl_mm_1->setText(QString::fromUtf8(gf_unitSymbol(6)));
    ui->lbl_ctrl_bench->setText(gf_paramTypeName(0));
    ui->lbl_mm_2->setText(QString());
    ui->lbl_slc_thick->setText(QCoreApplication::translate("QWidget", "层厚"));
    ui->lbl_slc_param->setText(gf_paramTypeName(kParameterName));
    gf_setupThicknessBox(ui->lbl_mm_2, ui->spb_slic_thick);
    ui->actn_file_open->setText(gf_buttonText(BtnOpen));
    ui->actn_file_save->setText(gf_buttonText(BtnSave));
    for (const auto& p : gf_paramActions(*ui))
        gf_dressParamAction(p.first, p.second);
    // These copy the texts of the undo and redo actions as they stand now, so the actions must
    // already be in the current language.
    ui->btn_left_redo->setToolTip(ui->actn_redo->text());
    ui->btn_left_undo->setToolTip(ui->actn_undo->text());
    // The strip's icons change with the tool last used: the tooltip names what the button opens.
    ui->btn_left_open->setToolTip(gf_buttonText(BtnOpen));
    ui->btn_left_time2d->setToolTip(gf_paramTypeName(16));
    // QT_TR_NOOP only marks the literals for extraction; the translation happens in the loop below
    // through tr(), in this class's context.
    const std::pair<QPushButton*, const char*> strip[] = {
        {ui->btn_left_trfm3d, QT_TR_NOOP("移动、旋转与缩放")}, {ui->btn_left_dntl3d, QT_TR_NOOP("齿科处理向导")},
        {ui->btn_left_sprt3d, QT_TR_NOOP("支撑设计")},         {ui->btn_left_func3d, QT_TR_NOOP("零件操作")},
        {ui->btn_left_dist2d, QT_TR_NOOP("测量距离")},         {ui->btn_left_play2d, QT_TR_NOOP("逐层播放")},
        {ui->btn_left_revw2d, QT_TR_NOOP("切片审查")},         {ui->btn_left_dock, QT_TR_NOOP("缓存、导出与设置")},
        {ui->btn_cam_top, QT_TR_NOOP("俯视图")},               {ui->btn_cam_bottom, QT_TR_NOOP("仰视图")},
        {ui->btn_cam_front, QT_TR_NOOP("前视图")},             {ui->btn_cam_back, QT_TR_NOOP("后视图")},
        {ui->btn_cam_left, QT_TR_NOOP("左视图")},              {ui->btn_cam_right, QT_TR_NOOP("右视图")},
        {ui->btn_cam_iso, QT_TR_NOOP("轴测图")},               {ui->btn_cam_fit, QT_TR_NOOP("显示整个平台")},
        {ui->btn_cam_cw90, QT_TR_NOOP("视图顺时针旋转90°")},   {ui->btn_cam_ccw90, QT_TR_NOOP("视图逆时针旋转90°")},
    };
    for (const auto& button : strip)
        button.first->setToolTip(tr(button.second));
    // The index selects the title and doesn't follow the order of these lines: 0 is file, 1 edit,
    // 2 help, 3 parameters and 4 show.
    ui->menu_edit->setTitle(gf_menuTitle(1));
    ui->menu_file->setTitle(gf_menuTitle(0));
    ui->menu_help->setTitle(gf_menuTitle(2));
    ui->menu_param->setTitle(gf_menuTitle(3));
    ui->menu_show->setTitle(gf_menuTitle(4));
    gf_setChildTooltips(ui->wgt_top_btns);
}

// Meant to run once per window: plain connects add up, so a second run would make every handler
// fire twice.
void LaminoraUI::connectActions()
{
    connect(ui->btn_left_open, &QPushButton::clicked, this, &LaminoraUI::execClickOpen_);
    connect(ui->btn_left_undo, &QPushButton::clicked, this, &LaminoraUI::execClickUnReDo_);
    connect(ui->btn_left_redo, &QPushButton::clicked, this, &LaminoraUI::execClickUnReDo_);
    connect(ui->btn_top_layout, &QToolButton::clicked, this, &LaminoraUI::ctrlMenuButtonClicked_);
    connect(ui->btn_top_slice, &QToolButton::clicked, this, &LaminoraUI::ctrlMenuButtonClicked_);
    // Each button is tagged with its view number and all share one slot. The fit button joins the
    // same slot below but gets no tag here.
    const std::pair<QPushButton*, int> cameras[] = {
        {ui->btn_cam_top, 0},  {ui->btn_cam_bottom, 1}, {ui->btn_cam_front, 2}, {ui->btn_cam_back, 3},
        {ui->btn_cam_left, 4}, {ui->btn_cam_right, 5},  {ui->btn_cam_iso, 6},   {ui->btn_cam_cw90, 7},
        {ui->btn_cam_ccw90, 8},
    };
    for (const auto& camera : cameras) {
        gf_setGlCamTag(camera.first, camera.second);
        connect(camera.first, &QPushButton::clicked, this, &LaminoraUI::execChangeCamView_);
    }
    connect(ui->btn_cam_fit, &QPushButton::clicked, this, &LaminoraUI::execChangeCamView_);
    // Uses toggled rather than clicked, so the new state is passed along and a change made from
    // code with setChecked counts too. The layer playback button works the same way.
    connect(ui->btn_left_dist2d, &QPushButton::toggled, bvk::Slicer2D::instance(), &bvk::Slicer2D::enableDist);
    connect(ui->btn_left_time2d, &QPushButton::clicked, this, &LaminoraUI::execTriggerEstimate_);
    connect(ui->btn_left_play2d, &QPushButton::toggled, this, &LaminoraUI::execTogglePlayLayer_);

    // Undo, redo and open act exactly as their buttons.
    ui->actn_undo->setIcon(ui->btn_left_undo->icon());
    ui->actn_redo->setIcon(ui->btn_left_redo->icon());
    // Signal to signal: the action emits the button's clicked, and the slots connected to the
    // button above run with the button as sender(). Nothing is actually pressed, so the button's
    // checked state doesn't change.
    connect(ui->actn_undo, &QAction::triggered, ui->btn_left_undo, &QPushButton::clicked);
    connect(ui->actn_redo, &QAction::triggered, ui->btn_left_redo, &QPushButton::clicked);
    connect(ui->actn_file_open, &QAction::triggered, ui->btn_left_open, &QPushButton::clicked);
    connect(ui->actn_file_save, &QAction::triggered, this, &LaminoraUI::execClickSave_);
    // If the dock widget is of another type the cast gives null, and these four actions stay
    // unconnected.
    if (auto* dock = qobject_cast<DockedToolUI*>(ui->tab_tool_dock)) {
        connect(ui->actn_save_part, &QAction::triggered, dock, &DockedToolUI::toSavePart);
        connect(ui->actn_save_slice, &QAction::triggered, dock, &DockedToolUI::toSaveSlice);
        connect(ui->actn_preference, &QAction::triggered, dock, &DockedToolUI::toSetting);
        connect(ui->actn_load_buff, &QAction::triggered, dock, &DockedToolUI::toBuffer);
    }
    gf_watchPopupEscape();
    gf_watchHiddenActivation();
    gf_watchKeyRepeats();
    connect(ui->actn_close, &QAction::triggered, this, &LaminoraUI::execTriggerClose_);
    // Passing this as the context ends the connection together with the window, although the
    // lambda captures nothing.
    connect(ui->actn_about, &QAction::triggered, this, [] { AboutDialogUI::showModal(); });
    connect(ui->actn_contact, &QAction::triggered, this, [] { ContactDialogUI::showModal(); });
    connect(ui->actn_license, &QAction::triggered, this, [] { LicenseDialogUI::showModal(); });
    connect(ui->actn_clean_buff, &QAction::triggered, this, &LaminoraUI::execCleanSliceBuffers_);
    for (QAction* show : {ui->actn_show_axis, ui->actn_show_ruler, ui->actn_show_jump, ui->actn_show_mark,
                          ui->actn_show_viewGL})
        connect(show, &QAction::triggered, this, &LaminoraUI::execTriggerShowMenu_);
}

// Finds the pressed button through sender(), so it has to be reached by a signal and not by a
// direct call. The running 3D function is ended first in either case; then the close button folds
// the tool panel away, while any other button is passed on to execChangeToolMenu_.
void LaminoraUI::toolMenuButtonClicked_(bool checked)
{
    bvk::Function3D::endFunction();
    auto* button = qobject_cast<QAbstractButton*>(sender());
    if (button != ui->btn_tool_close) {
        execChangeToolMenu_(button, checked);
        return;
    }
    // Each binding pairs a strip button with its tool page. Closing resets all of them, not just
    // the one that was open.
    for (const StackWidgetUI::Binding& binding : ui->stkw_tool->bindings()) {
        // Unchecking from code can emit toggled but not clicked, so handlers tied to clicks don't
        // run again from here.
        binding.first->setChecked(false);
        // A page that doesn't implement the tool interface leaves its button's icon unchanged.
        if (auto* tool = qobject_cast<ToolUI_Interface*>(binding.second))
            binding.first->setIcon(tool->currentIcon());
        // Only buttons with a non-zero number in whatsThis disappear; an empty or non-numeric one
        // converts to 0 and the button stays visible.
        if (binding.first->whatsThis().toInt() != 0)
            binding.first->hide();
    }
    ui->gpb_tool->hide();
    // Comes after the panel is hidden, so the view is updated for the closed state; skipped when
    // the widget isn't a Layout3dWidgetGL.
    if (auto* view = qobject_cast<Layout3dWidgetGL*>(ui->glw_layt3d))
        view->updateBoxSize();
}
