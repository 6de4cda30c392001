#include "ui/params/ParamLock.h"

#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"

#include <QCoreApplication>

namespace {

bool& projectOpening()
{
    static bool opening = false;
    return opening;
}

} // namespace

void gf_setProjectOpening(bool opening)
{
    projectOpening() = opening;
}

bool gf_projectOpening()
{
    return projectOpening();
}

void gf_warnParamLocked()
{
    if (projectOpening())
        return;
    MessageDialogUI::showMessage(QCoreApplication::translate("PartItemCtrlUI", "无法手动修改工程参数设置！"), 2, 0);
}

bool gf_unlockParamLibrary()
{
    if (UiSettings::instance().dest_appl != 1)
        return true;
    return askPassword(BufferSettings::instance().param_lock);
}
