/*
 * Holds interface state shared across the program and the hooks through which lower code reaches
 * the views and the current operation. Callers use plain functions such as updateLayoutView, which
 * forward to whichever hook is installed. Setting a new hook replaces the previous one, so there
 * is one receiver per kind.
 */
#include "ui/state/AppState.h"

#include "foundation/DateUnitColor.h"
#include "ui/kit/ComboFills.h"

#include <QCoreApplication>

#include <utility>

int g_viewMode = 0;
QString g_slicePlanName;
QComboBox* g_slicePlanCombo = nullptr;

namespace {

// A static inside the function is built on first use, so a hook can be installed even while other
// globals are still being initialised.
std::function<void(bool)>& layoutHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

std::function<void(bool)>& previewHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

std::function<void(QKeyEvent*)>& operationKeyHook()
{
    static std::function<void(QKeyEvent*)> hook;
    return hook;
}

} // namespace

DisplayFlags& gf_displayFlags()
{
    static DisplayFlags flags;
    return flags;
}

void updateLayoutView(bool withBoxSize)
{
    // Calling an empty std::function throws, hence the test first.
    if (layoutHook())
        layoutHook()(withBoxSize);
}

void updatePreviewView(bool reload)
{
    if (previewHook())
        previewHook()(reload);
}

void gf_setLayoutViewHook(std::function<void(bool)> hook)
{
    layoutHook() = std::move(hook);
}

void gf_setPreviewViewHook(std::function<void(bool)> hook)
{
    previewHook() = std::move(hook);
}

void gf_setOperationKeyHook(std::function<void(QKeyEvent*)> hook)
{
    operationKeyHook() = std::move(hook);
}

bool gf_sendOperationKey(QKeyEvent* event)
{
    if (!operationKeyHook())
        return false;
    operationKeyHook()(event);
    // True means a hook was called, even if it ignored the key.
    return true;
}

void gf_supportScopeOptions(ComboItemMap& map)
{
    map.clear();
    map.insert(1, gf_regionTypeText(2) + QStringLiteral("+") + gf_regionTypeText(1));
    map.insert(0, QCoreApplication::translate("Function3dToolUI", "仅限支撑"));
}
