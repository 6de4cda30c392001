// Keyboard focus on Qt's xcb platform under a real X server. The test's own X connection plays a
// window manager that is slow to act: it moves the input focus itself (XSetInputFocus) where the
// case says, takes no activation request (_NET_SUPPORTED names _NET_ACTIVE_WINDOW, so Qt asks
// for activations instead of setting the focus, and nobody answers), and in one case holds the
// map request of the modal window without serving it.

#include "foundation/TaskRunners.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/WindowHelpers.h"

#include "KitTestApp.h"
#include "SaveShortcutWindow.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Qt reads the window manager's atoms once, when its connection opens: they are on the root
// window before the application object is made.
Display* openManager()
{
    if (!std::getenv("DISPLAY"))
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
    XSync(display, False);
    return display;
}

Display* const slowManager = openManager();

void setInputFocus(Window window)
{
    XSetInputFocus(slowManager, window, RevertToParent, CurrentTime);
    XSync(slowManager, False);
}

Window xFocus()
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(slowManager, &focus, &revert);
    return focus;
}

// Shows main and gives it the X input focus; true once Qt counts it the active window.
bool showWithKeyboard(QWidget& main)
{
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        return false;
    setInputFocus(Window(main.winId()));
    return QTest::qWaitFor([&main] { return QApplication::activeWindow() == &main; }, 5000);
}

// While held, the top-level windows the program shows stay unmapped: their map requests come to
// this connection, which serves none.
void holdMapRequests(bool hold)
{
    XSelectInput(slowManager, DefaultRootWindow(slowManager), hold ? SubstructureRedirectMask : NoEventMask);
    XSync(slowManager, False);
}

// Sends event from the manager's connection and waits until the server has it.
void sendEvent(Window target, Bool propagate, long mask, XEvent& event)
{
    event.xany.display = slowManager;
    XSendEvent(slowManager, target, propagate, mask, &event);
    XSync(slowManager, False);
}

// One key event with the modifiers of state held, sent where the server sends typed keys: to the
// focus window, or with the focus on the root window to the top-level window under the pointer.
void sendKey(KeySym key, int type, unsigned state, Time time = CurrentTime)
{
    const Window root = DefaultRootWindow(slowManager);
    Window target = None;
    int revert = 0;
    XGetInputFocus(slowManager, &target, &revert);
    if (target == PointerRoot || target == root) {
        Window pointerRoot = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned buttons = 0;
        XQueryPointer(slowManager, root, &pointerRoot, &target, &rootX, &rootY, &x, &y, &buttons);
    }
    XEvent event{};
    event.xkey.type = type;
    event.xkey.window = target;
    event.xkey.root = root;
    event.xkey.time = time;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(slowManager, key);
    event.xkey.state = state;
    sendEvent(target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, event);
}

void sendCtrl(KeySym key, int type, Time time = CurrentTime)
{
    sendKey(key, type, ControlMask, time);
}

// A focus-in the manager reports late: the window had the keyboard for a moment.
void sendLateFocusIn(Window window)
{
    XEvent event{};
    event.xfocus.type = FocusIn;
    event.xfocus.window = window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    sendEvent(window, False, FocusChangeMask, event);
}

// A key press and release with Ctrl held.
void typeCtrl(KeySym key)
{
    sendCtrl(key, KeyPress);
    sendCtrl(key, KeyRelease);
}

struct HiddenModalCase {
    const char* what;
    bool neverMapped;  // the manager holds the modal window's map request until it is hidden
    bool focusedModal; // the manager gives the modal window the keyboard
};

// The main window has the keyboard and a modal window is shown over it, then hidden again by the
// program. Either the keyboard leaves the program while the modal window shows and comes back to
// the blocked main window (Qt hands it on to the modal window), or the modal window has the
// keyboard and the server gives it back to the root window when the modal window goes, with the
// pointer over the main window. No further focus event comes: the keys go to the main window,
// and its window shortcut must work there. Before the key watch the first case lost the key:
// Qt's hand-on asks nothing of a window not mapped yet, so Qt counted no window active.
TEST(WindowFocus, AWindowShortcutWorksOnceAModalWindowIsHidden)
{
    ASSERT_NE(slowManager, nullptr) << "no X display";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    gf_watchHiddenActivation();
    const HiddenModalCase cases[] = {
        {"a modal window never mapped", true, false},
        {"a modal window never focused", false, false},
        {"a focused modal window", false, true},
    };
    for (const HiddenModalCase& c : cases) {
        SaveShortcutWindow window;
        QWidget& main = window.main;
        const int& saves = window.saves;
        ASSERT_TRUE(showWithKeyboard(main)) << c.what;
        XWarpPointer(slowManager, None, DefaultRootWindow(slowManager), 0, 0, 0, 0, 300, 250);

        QDialog modal(&main);
        modal.setModal(true);
        modal.setGeometry(150, 150, 200, 150);
        holdMapRequests(c.neverMapped);
        modal.show();
        if (c.neverMapped) {
            QTest::qWait(200);
            ASSERT_FALSE(modal.windowHandle()->isExposed()) << c.what;
        } else {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal)) << c.what;
        }
        if (c.focusedModal) {
            setInputFocus(Window(modal.winId()));
            ASSERT_TRUE(QTest::qWaitFor([&modal] { return QApplication::activeWindow() == &modal; }, 5000)) << c.what;
        } else {
            // Once Qt has waited for a focus-in that does not come it counts no window active.
            setInputFocus(None);
            ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, 5000)) << c.what;
            setInputFocus(Window(main.winId()));
            QTest::qWait(200);
        }
        modal.hide();
        holdMapRequests(false);
        QTest::qWait(500);
        typeCtrl(XK_s);
        EXPECT_TRUE(QTest::qWaitFor([&saves] { return saves == 1; }, 3000))
            << c.what << ": active " << QApplication::activeWindow() << ", focus window "
            << QGuiApplication::focusWindow() << " (the modal window's " << modal.windowHandle() << ")";
        EXPECT_EQ(QApplication::activeWindow(), &main) << c.what;
        main.hide();
        QCoreApplication::processEvents();
        gf_setMainWindow(nullptr);
    }
}

} // namespace

namespace {

// A held key as the X server repeats it after its delay: a release and a press of one time per
// repeat. Qt's xcb platform marks the press a repeat when it finds it queued as it handles the
// release; a press the server sent, or Qt read, a moment later was taken for a new one, and an
// action that takes no repeats fired again (a second file dialog). Here the first repeats come
// apart (the release handled before the press is sent), the others together.
TEST(WindowFocus, AHeldKeyRepeatsOnlyTheActionsThatTakeRepeats)
{
    ASSERT_NE(slowManager, nullptr) << "no X display";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    gf_watchKeyRepeats();
    QWidget main;
    main.setGeometry(100, 100, 400, 300);
    const struct {
        const char* what;
        KeySym key;
        int qtKey;
        bool takesRepeats;
        int acts; // the first press, four repeats, a new press
    } cases[] = {
        {"an action that opens a dialog", XK_o, Qt::Key_O, false, 2},
        {"an action that repeats", XK_z, Qt::Key_Z, true, 6},
    };
    for (const auto& c : cases) {
        QAction action(&main);
        action.setShortcut(QKeySequence(Qt::CTRL + c.qtKey));
        action.setAutoRepeat(c.takesRepeats);
        main.addAction(&action);
        int acts = 0;
        QObject::connect(&action, &QAction::triggered, [&acts] { ++acts; });
        ASSERT_TRUE(showWithKeyboard(main)) << c.what;

        sendCtrl(c.key, KeyPress, 1000);
        for (Time t = 1660; t <= 1780; t += 40) {
            sendCtrl(c.key, KeyRelease, t);
            if (t < 1740)
                QTest::qWait(100);
            sendCtrl(c.key, KeyPress, t);
        }
        sendCtrl(c.key, KeyRelease, 1790);
        sendCtrl(c.key, KeyPress, 3000);
        sendCtrl(c.key, KeyRelease, 3100);
        EXPECT_TRUE(QTest::qWaitFor([&acts, &c] { return acts >= c.acts; }, 3000)) << c.what << ": " << acts;
        QTest::qWait(200);
        EXPECT_EQ(acts, c.acts) << c.what;
        main.removeAction(&action);
    }
}

// A short job behind the progress window, over before the window manager mapped the window; the
// window's activation comes only after it hid, with the X input focus in the main window, and no
// focus event follows. Digits typed then must reach the main window's field: before, the watch
// made the main window active for its shortcuts while Qt's platform still sent every key to the
// hidden progress window.
TEST(WindowFocus, KeysTypedAfterAShortJobReachTheMainWindowsField)
{
    ASSERT_NE(slowManager, nullptr) << "no X display";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    gf_watchHiddenActivation();
    SaveShortcutWindow window;
    QWidget& main = window.main;
    QLineEdit field(&main);
    field.setGeometry(20, 20, 200, 30);
    ASSERT_TRUE(showWithKeyboard(main));
    field.setFocus();
    XWarpPointer(slowManager, None, DefaultRootWindow(slowManager), 0, 0, 0, 0, 300, 250);

    // The job ends before the window manager has mapped the window.
    ProgressDialogUI* progress = ProgressDialogUI::instance(&main);
    std::atomic<bool> shown{false};
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [progress, &shown] {
        if (progress->isVisible())
            shown = true;
    });
    watch.start(10);
    holdMapRequests(true);
    ASSERT_TRUE(gf_startBackgroundJob([&shown] {
        while (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }));
    bvk::SynchMP::instance()->startTask(QStringLiteral("export"), 1);
    watch.stop();
    ASSERT_TRUE(shown);
    ASSERT_FALSE(progress->isVisible());
    while (gf_backgroundJobRunning())
        QTest::qWait(10);
    holdMapRequests(false);

    sendLateFocusIn(Window(progress->winId()));
    QTest::qWait(500);
    for (KeySym key : {XK_4, XK_2}) {
        sendKey(key, KeyPress, 0);
        sendKey(key, KeyRelease, 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&field] { return field.text() == QStringLiteral("42"); }, 3000))
        << "field " << field.text().toStdString() << ", focus window " << QGuiApplication::focusWindow()
        << " (the progress window's " << progress->windowHandle() << "), X focus " << xFocus() << " (main "
        << main.winId() << ", progress " << progress->winId() << ")";
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_EQ(QGuiApplication::focusWindow(), main.windowHandle());
    typeCtrl(XK_s);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.saves == 1; }, 3000));
    delete progress;
    main.hide();
    QCoreApplication::processEvents();
    gf_setMainWindow(nullptr);
}

} // namespace
