// The main window's view commands: the page switch, the floating panels' places, undo and redo,
// cameras, the tool panel host, the status line, path dots, the ruler, display switches, layer
// play and the numbered tool buttons.
#include "app/LaminoraUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/UiSettings.h"
#include "scene/Bench3D.h"
#include "ui/kit/UnitText.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/ToolUI_Interface.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QVariant>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

void LaminoraUI::showControlPage(int page)
{
    Q_UNUSED(page);
}

void LaminoraUI::ctrlMenuButtonClicked_()
{
}

void LaminoraUI::execUpdateHelpPos_()
{
    // The left bar, preview, assist tool and status line are placed by the view commands.
}

void LaminoraUI::execClickUnReDo_()
{
}

void LaminoraUI::execChangeCamView_()
{
}

void LaminoraUI::execChangeToolMenu_(const QAbstractButton* pButn, bool checked)
{
    for (const StackWidgetUI::Binding& binding : ui->stkw_tool->bindings()) {
        QAbstractButton* button = binding.first;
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
    ui->gpb_tool->move(ui->wgt_left->x() + ui->wgt_left->width() + 5, ui->wgt_left->y() + pButn->y() + 1);
    ui->gpb_tool->setVisible(checked);
}

void LaminoraUI::execChangeToolSize_(int wth, int hgt)
{
    ui->gpb_tool->setFixedSize(static_cast<int>(wth * UiSettings::instance().wgt_wscl), hgt);
}

void LaminoraUI::execShowMessage_(QString sMsg, bool isErr)
{
    ui->lbl_btm_mesg->setText(sMsg);
    ui->lbl_btm_mesg->setProperty("error", isErr);
    ui->lbl_btm_mesg->show();
    m_messageTimer->start(15000);
}

void LaminoraUI::execShowPathDots_(bool checked)
{
    Q_UNUSED(checked);
}

void LaminoraUI::execChangePathDotsNum_(int value)
{
    Q_UNUSED(value);
}

void LaminoraUI::execViewPathDots_(int value)
{
    Q_UNUSED(value);
}

void LaminoraUI::execUpdateRulerGL_()
{
    const double step = bvk::Bench3D::currentRulerStep();
    if (step < 0.99)
        ui->lbl_left_ruler->setText(QString::number(gf_mmToUm(step)) + QString::fromUtf8(gf_unitSymbol(12)));
    else
        ui->lbl_left_ruler->setText(QString::number(step, 'f', 1) + QString::fromUtf8(gf_unitSymbol(6)));
}

void LaminoraUI::execUpdateLayoutBox_()
{
}

void LaminoraUI::execTriggerShowMenu_()
{
}

void LaminoraUI::execTogglePlayLayer_(bool checked)
{
    Q_UNUSED(checked);
}

void LaminoraUI::execTriggerToolButton_()
{
}
