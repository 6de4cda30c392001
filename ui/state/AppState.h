#pragma once

// Process-wide interface state that no settings file keeps, shared by the parameter editors,
// panels, tools, views and the main window. GUI thread only.
//
// Kept elsewhere: the quitting flag and the current operation title are
// ProcessState::exitRequested and ProcessState::currentOperationTitle (foundation), the project
// flag is gf_projectOpening (ui/params/ParamLock.h), the fold-button marker gf_markFoldButton
// (ui/kit/StandardButtons.h).

#include <QString>
#include <QStringList>

#include <functional>

class ComboItemMap;
class QComboBox;
class QKeyEvent;

// 0 layout page, 1 slice page with contours, 2 slice page with planned scan paths.
extern int g_viewMode;
// Mirrors the slc setting param: the current slice plan's name.
extern QString g_slicePlanName;
// The main window's slice-plan combo (null before the window exists).
extern QComboBox* g_slicePlanCombo;

// Switched by the display actions, read by the views and the platform and layer drawing.
struct DisplayFlags {
    bool preview = false;
    bool axes = true;
    bool ruler = true;
    bool jumpLines = false;
    bool marks = false;
};
DisplayFlags& gf_displayFlags();

// Repaint the layout view (optionally refreshing its selection-size labels) and the part
// preview (optionally rebuilding it from the selection). Each view registers its hook when it
// is created and removes it (empty function) when destroyed; without one these do nothing.
void updateLayoutView(bool withBoxSize = false);
void updatePreviewView(bool reload = false);
void gf_setLayoutViewHook(std::function<void(bool)> hook);
void gf_setPreviewViewHook(std::function<void(bool)> hook);

// The key handler of the current part operation; the operations layer installs it. Without one
// a key meant for the operation goes nowhere.
void gf_setOperationKeyHook(std::function<void(QKeyEvent*)> hook);
// True when a hook took the event.
bool gf_sendOperationKey(QKeyEvent* event);

// Empties map and fills the two support-scope choices: 0 supports only, 1 parts and supports.
void gf_supportScopeOptions(ComboItemMap& map);
