// The main window's command surface: the tool-menu strip, the text passes and the wiring of the
// actions and buttons.
#include "app/LaminoraUI.h"

#include "operations/Function3D.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/Layout3dWidgetGL.h"
#include "ui/views/ToolUI_Interface.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QPushButton>

void LaminoraUI::initToolButtons()
{
}

void LaminoraUI::initTexts()
{
    // Action texts and icons come with the menu commands; the form's own texts are set here.
    retranslateUi();
}

void LaminoraUI::connectActions()
{
}

void LaminoraUI::toolMenuButtonClicked_(bool checked)
{
    bvk::Function3D::endFunction();
    auto* button = qobject_cast<QAbstractButton*>(sender());
    if (button != ui->btn_tool_close) {
        execChangeToolMenu_(button, checked);
        return;
    }
    for (const StackWidgetUI::Binding& binding : ui->stkw_tool->bindings()) {
        binding.first->setChecked(false);
        if (auto* tool = qobject_cast<ToolUI_Interface*>(binding.second))
            binding.first->setIcon(tool->currentIcon());
        if (binding.first->whatsThis().toInt() != 0)
            binding.first->hide();
    }
    ui->gpb_tool->hide();
    if (auto* view = qobject_cast<Layout3dWidgetGL*>(ui->glw_layt3d))
        view->updateBoxSize();
}
