// The main window's style and size pass, run once after the texts.
#include "app/LaminoraUI.h"

#include "foundation/DateUnitColor.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheetBuilder.h"
#include "ui/kit/StyleSheets.h"
#include "ui/params/ParamComboxUI.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

// The sheets set on single widgets come on top of the window's own sheet and win over it where
// both name the same property. One builder is reused throughout, and its text grows until it is
// cleared.
void LaminoraUI::initStyles()
{
    setStyleSheet(applicationStyleSheet());
    for (int i = 0; i < ui->stkw_ctrl_top->count(); ++i)
        gf_setChildHeights(ui->stkw_ctrl_top->widget(i), 30);

    StyleSheetBuilder b;
    b.addColor(gf_colorHexText(255, 255, 255));
    ui->line_left->setStyleSheet(b.sheet);
    // Added to the sheet that already holds the white text colour, so the ruler label gets both
    // colour and font, while the line above it got the colour alone.
    b.addFont(gf_styleWord(0), 18);
    ui->lbl_left_ruler->setStyleSheet(b.sheet);

    // Starts afresh; otherwise the ruler label's colour and font would stand in front of the menu
    // bar's rules.
    b.sheet.clear();
    b.selector = QStringLiteral("QMenuBar");
    b.beginRule();
    b.addBackground(gf_colorHexText(204, 204, 204));
    b.addProperty(QStringLiteral("spacing"), QStringLiteral("2px"));
    b.addProperty(QStringLiteral("padding"), QStringLiteral("2px 2px"));
    b.addBorder(3, 0, QStringLiteral("transparent"), QString());
    b.endRule();
    // A second rule in the same sheet, for a part of the menu bar in a certain state: white
    // background and blue text in place of the light grey bar.
    b.beginSubStateRule(gf_styleWord(3), gf_styleWord(5));
    b.addBackground(gf_colorHexText(255, 255, 255));
    b.addColor(gf_colorHexText(20, 128, 255));
    b.addBorder(3, 0, QStringLiteral("transparent"), QString());
    b.endRule();
    ui->bar_head_menu->setStyleSheet(b.sheet);

    for (QMenu* menu : {ui->menu_edit, ui->menu_file, ui->menu_parts, ui->menu_layts, ui->menu_projs, ui->menu_help,
                        ui->menu_param, ui->menu_show})
        menu->setStyleSheet(gf_menuStyleSheet());
    ui->gpb_right->setStyleSheet(gf_groupBoxStyleSheet(0));
    ui->gpb_tool->setStyleSheet(gf_groupBoxStyleSheet(0));
    // These two are tool buttons, so the class name is passed to make the menu button sheet's
    // selector match them.
    ui->btn_top_layout->setStyleSheet(gf_menuButtonStyleSheet(QStringLiteral("QToolButton")));
    ui->btn_top_slice->setStyleSheet(gf_menuButtonStyleSheet(QStringLiteral("QToolButton")));
    ui->line_right->setStyleSheet(gf_lineStyleSheet());

    // Cleared again so that the menu bar's rules do not end up on the titles. No rule is opened
    // this time: the bare border properties apply to the label they are set on.
    b.sheet.clear();
    b.addBorder(1, 3, gf_colorHexText(176, 176, 176), QString());
    ui->lbl_tool_title->setStyleSheet(b.sheet);
    ui->lbl_head_title->setStyleSheet(b.sheet);

    // The tool panel keeps this width whatever the window's size; its child controls get the same
    // height of 28 as those of the right panel.
    ui->gpb_tool->setFixedWidth(600);
    gf_setChildHeights(ui->gpb_tool, 28);
    gf_setChildHeights(ui->gpb_right, 28);
    gf_setChildHeights(ui->wgt_left, 30);
    gf_setupButton(ui->btn_tool_close, BtnClose, -22, false);
    for (QPushButton* button : {ui->btn_layt_bench_view, ui->btn_slic_mater_view, ui->btn_slic_param_view})
        gf_setupButton(button, BtnSet, 24, false);
    // A 40 pixel icon in a button 50 high leaves 10 pixels, 5 above and 5 below.
    for (QPushButton* button : {ui->btn_left_open, ui->btn_left_dock, ui->btn_left_trfm3d, ui->btn_left_dntl3d,
                                ui->btn_left_sprt3d, ui->btn_left_func3d, ui->btn_left_dist2d, ui->btn_left_play2d,
                                ui->btn_left_time2d, ui->btn_left_revw2d}) {
        button->setIconSize(QSize(40, 40));
        button->setFixedHeight(50);
    }
    // Only the icon size is set for these buttons; their height comes from the pass over wgt_left
    // or from their own layout.
    for (QPushButton* button : {ui->btn_left_undo, ui->btn_left_redo, ui->btn_cam_top, ui->btn_cam_bottom,
                                ui->btn_cam_front, ui->btn_cam_back, ui->btn_cam_left, ui->btn_cam_right, ui->btn_cam_iso,
                                ui->btn_cam_fit, ui->btn_cam_cw90, ui->btn_cam_ccw90})
        button->setIconSize(QSize(26, 26));
    ui->btn_top_layout->setIconSize(QSize(32, 32));
    ui->btn_top_slice->setIconSize(QSize(32, 32));
    ui->spb_slic_thick->setFixedWidth(95);
    // The material's name is shown whole: the right panel widens for it (resizeEvent).
    ui->cmb_slic_mater->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The tools whose strip buttons show only while their tool is open.
    for (QPushButton* button : {ui->btn_left_trfm3d, ui->btn_left_dock, ui->btn_left_sprt3d, ui->btn_left_func3d})
        button->setWhatsThis(QStringLiteral("1"));
}
