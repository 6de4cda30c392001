/*
 * Guards changes to the parameter library with a warning for project sets and a password prompt
 * that applies in the dental scenario.
 */
#include "ui/params/ParamLock.h"

#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"

#include <QCoreApplication>

namespace {

// A plain flag, not a counter: the first reset to false ends the quiet period even if openings
// were nested.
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

QString gf_paramLockHint()
{
    return QCoreApplication::translate(
        "ParamLock", "齿科场景下修改参数库需要管理员密码。打印只需选用已有的参数（例如 Starter 开头的示例参数）；"
                     "如需自行修改参数，请在 首选项 > 交互 > 应用场景 中切换到其他场景。");
}

// Scenarios other than dental pass without a prompt.
bool gf_unlockParamLibrary()
{
    if (UiSettings::instance().dest_appl != kScenarioDental)
        return true;
    return askPassword(BufferSettings::instance().param_lock, gf_paramLockHint());
}
