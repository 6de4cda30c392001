// Keys held on the real main window under Xvfb. The X server repeats a held key, after its delay,
// as a release and a press of one time each; the test's own X connection sends them as the
// server does. The keys that open a dialog act once: the dialog may be gone (a quick user, a
// dialog that refused at once) while the key is still held, and the repeats then reached the main
// window again: a second file dialog, or the exit question after Escape closed a dialog.

#include "MainWindowHarness.h"

#include <QFileDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace app_test;

namespace {

Display* xDisplay()
{
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

void sendKey(QWidget* window, KeySym key, unsigned state, int type, Time time)
{
    XKeyEvent event{};
    event.display = xDisplay();
    event.window = Window(window->winId());
    event.root = DefaultRootWindow(xDisplay());
    event.time = time;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(xDisplay(), key);
    event.state = state;
    event.type = type;
    XSendEvent(xDisplay(), event.window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
    XSync(xDisplay(), False);
}

// Gives the window the keyboard, as a window manager does, and waits until Qt counts it active.
bool focus(QWidget* window)
{
    XSetInputFocus(xDisplay(), Window(window->winId()), RevertToParent, CurrentTime);
    XSync(xDisplay(), False);
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 5000);
}

// Counts the file dialogs shown and closes each 300 ms after it shows, as a user who cancels it.
class FileDialogCloser : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (dialog && event->type() == QEvent::Show) {
            ++shown;
            QTimer::singleShot(300, dialog, [dialog = QPointer<QFileDialog>(dialog)] {
                if (dialog)
                    dialog->reject();
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

struct HeldKeyCase {
    const char* what;
    KeySym key;
    unsigned state;
};

} // namespace

TEST_F(MainWindowGlTest, AHeldKeyOpensItsDialogOnce)
{
    ASSERT_NE(xDisplay(), nullptr);
    LaminoraUI* window = build();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const HeldKeyCase cases[] = {
        {"Ctrl+O", XK_o, ControlMask},
        {"Escape", XK_Escape, 0},
    };
    for (const HeldKeyCase& c : cases) {
        ScriptedDialogAnswers& asked = answers();
        FileDialogCloser closer;
        qApp->installEventFilter(&closer);
        ASSERT_TRUE(focus(window)) << c.what;
        sendKey(window, c.key, c.state, KeyPress, 1000);
        const auto opened = [&] { return closer.shown + int(asked.requests().size()); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened() >= 1 && !QApplication::activeModalWidget(); }, 30000))
            << c.what;
        // The dialog has gone while the key is still held.
        ASSERT_TRUE(focus(window)) << c.what;
        // The first repeats come apart (Qt handles the release before the press comes), the
        // others together.
        for (Time t = 1660; t <= 1900; t += 40) {
            sendKey(window, c.key, c.state, KeyRelease, t);
            if (t < 1740)
                QTest::qWait(100);
            sendKey(window, c.key, c.state, KeyPress, t);
        }
        sendKey(window, c.key, c.state, KeyRelease, 1920);
        QTest::qWait(1000);
        QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 10000);
        qApp->removeEventFilter(&closer);
        EXPECT_EQ(opened(), 1) << c.what << ": " << closer.shown << " file dialogs, " << asked.requests().size()
                               << " questions";
        EXPECT_TRUE(window->isVisible()) << c.what;
    }
}
