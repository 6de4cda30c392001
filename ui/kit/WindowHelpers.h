#pragma once

// The main window as the kit sees it, centring over it, menu and message titles; the wait
// while a background job runs (gf_waitWhileBusy) comes from the foundation with this header.

#include "foundation/BusyWait.h"

#include <QRect>
#include <QString>

class QWidget;

// The main window registers itself here as soon as it exists (the kit sits below it and
// cannot name its class). Null before that and after the window is destroyed.
void gf_setMainWindow(QWidget* window);
QWidget* gf_mainWindow();

// Centres widget over `over`, or over the main window when over is null; nothing moves when
// there is neither.
void gf_centerOnWindow(QWidget* widget, QWidget* over = nullptr);
// Fixes the size (width 0: size hint + 10; height 0: size hint) and centres over the main window.
void gf_fixSizeAndCenter(QWidget* widget, int width, int height);

// The screen area a window's own part may take: the available area of the screen it is on (the
// main window's, before it is shown) less its frame, as the window system drew it on the main
// window or at least a title bar.
QRect gf_windowRoom(const QWidget* window);
// Moves a window (shown, or where it will show) so that it lies in its screen's available area,
// as far as it fits.
void gf_keepOnScreen(QWidget* window);

// The scroll area that holds widget (its nearest) shows its top left corner: a page or tab that
// opens shows its first rows, not where the last one was scrolled to.
void gf_scrollToTop(QWidget* widget);

// Escape pressed to close a popup (a combo box list) also reaches the window shortcuts once the
// popup has closed on it. The watch (installed once on the application) notes such a key press;
// gf_escapeClosedPopup is true while that key press is being handled.
void gf_watchPopupEscape();
bool gf_escapeClosedPopup();

// Qt's focus window can end up a hidden window: a dialog hidden before the activation asked for
// when it was shown arrives, or hidden while focused with no activation following. Its window
// shortcuts then match nothing in the window the keyboard is really in. The watch (installed
// once on the application) hands such a focus back, after a short wait for a real activation, to
// the shown modal window, else the nearest shown window the hidden one was opened over, else the
// main window; when the window manager takes no such request (it counts that window focused
// already), that window is made the application's active window directly. A focus-in the X
// server reports for a window hidden already (keys typed go where the X platform's last focus-in
// was, whatever window is active) is handed to the shown window the X input focus is in, or
// dropped. Qt can also count no window active while the keyboard is in a window of the program
// (a focus-in it handed on to a modal window the window manager had not mapped yet): a key the X
// server reports to a shown, unblocked window then makes that window active before Qt handles
// the key.
void gf_watchHiddenActivation();

// The X server repeats a held key as a release and a press of one time. Qt's xcb platform marks
// that press a repeat only when the press has already arrived as it handles the release; when it
// comes later, an action that takes no repeats (QAction::autoRepeat false: a command that opens a
// dialog) fires again on the held key. The watch (installed once on the application) reads the X
// key events itself and holds back such an action's shortcut on a press whose time and key are
// those of the release just before it.
void gf_watchKeyRepeats();

// Translated menu title with its mnemonic, kinds 0-4 ("文件(&F)" ...); empty for others.
QString gf_menuTitle(int kind);
// Translated title of a message type 0 "提示", 1 "警告", 2 "错误"; empty for others.
QString gf_messageTitle(int type);
