#include "ui/kit/WindowHelpers.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

QPointer<QWidget>& mainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}

int centredOffset(int outer, int inner)
{
    return int(float(outer - inner) * 0.5f);
}

// Frame allowance of a window not framed yet: a title bar and thin borders.
const QMargins kLeastFrame(4, 32, 4, 4);

QMargins frameOf(const QWidget* window)
{
    if (!window || !window->isVisible())
        return QMargins();
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QMargins largest(const QMargins& a, const QMargins& b)
{
    return QMargins(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
                    std::max(a.bottom(), b.bottom()));
}

QScreen* screenOf(const QWidget* window)
{
    if (window && window->isVisible() && window->screen())
        return window->screen();
    if (const QWidget* main = gf_mainWindow(); main && main->screen())
        return main->screen();
    return QGuiApplication::primaryScreen();
}

class PopupEscapeWatch : public QObject {
public:
    static bool& noted()
    {
        static bool flag = false;
        return flag;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The popup sees the key first (as a shortcut override or a key press) and closes on it;
        // the window shortcuts are matched later in the same turn of the event loop.
        if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && QApplication::activePopupWidget() &&
            !noted()) {
            noted() = true;
            QTimer::singleShot(0, this, [] { noted() = false; });
        }
        return QObject::eventFilter(watched, event);
    }
};

class KeyRepeatWatch : public QObject, public QAbstractNativeEventFilter {
public:
    KeyRepeatWatch() { qGuiApp->installNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (kind == XCB_KEY_RELEASE) {
            m_release = {key->detail, key->time, true};
        } else {
            const bool repeat = m_release.valid && m_release.code == key->detail && m_release.time == key->time;
            m_release.valid = false;
            // Qt hands the key on later, after the X events that came with it were read.
            m_presses[m_next] = {key->detail, key->time, repeat};
            m_next = (m_next + 1) % kPresses;
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt asks the focus object whether it takes the key itself before it matches a shortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            m_repeat = false;
            for (const Press& press : m_presses)
                if (press.code == key->nativeScanCode() && press.time == key->timestamp())
                    m_repeat = press.repeat;
        } else if (event->type() == QEvent::Shortcut && m_repeat && !takesRepeats(watched)) {
            m_repeat = false;
            return true;
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            // The key went to a widget: no shortcut took it.
            m_repeat = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool takesRepeats(const QObject* owner)
    {
        if (const auto* action = qobject_cast<const QAction*>(owner))
            return action->autoRepeat();
        if (const auto* shortcut = qobject_cast<const QShortcut*>(owner))
            return shortcut->autoRepeat();
        return true;
    }

    struct Press {
        quint32 code = 0;
        quint32 time = 0;
        bool repeat = false;
    };
    struct Release {
        quint32 code = 0;
        quint32 time = 0;
        bool valid = false;
    };
    // Presses read but perhaps not yet handed on: a repeating key adds one per repeat interval.
    static constexpr int kPresses = 32;
    Press m_presses[kPresses];
    int m_next = 0;
    Release m_release;
    bool m_repeat = false;
};

// The shown window a stale activation goes back to: a shown modal window (the others are
// blocked), else the nearest shown window the hidden one was opened over, else the main window.
QWindow* shownWindowFor(const QWindow* hidden)
{
    const auto shown = [](const QWindow* w) { return w->isVisible() && w->visibility() != QWindow::Minimized; };
    QWindow* modal = QGuiApplication::modalWindow();
    if (modal && modal != hidden && shown(modal))
        return modal;
    for (QWindow* w = hidden->transientParent(); w; w = w->transientParent())
        if (shown(w))
            return w;
    const QWidget* main = gf_mainWindow();
    if (main && main->isVisible() && !main->isMinimized() && main->windowHandle() != hidden)
        return main->windowHandle();
    return nullptr;
}

// The window that has the X input focus, asked on a connection of its own; none without an X
// display.
WId xInputFocus()
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    WId focus = 0;
    if (!xcb_connection_has_error(x)) {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr);
        if (reply)
            focus = reply->focus;
        std::free(reply);
    }
    xcb_disconnect(x);
    return focus;
}

// The program's window with the native window id, or null.
QWindow* windowOf(WId id)
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && window->winId() == id)
            return window;
    return nullptr;
}

// Time a real activation (the window manager's, of another window) gets to arrive after the
// focus window was hidden before the watch asks for one itself, and again after its request
// before it makes the window active itself.
constexpr int kStaleActivationWaitMs = 100;

class HiddenActivationWatch : public QObject, public QAbstractNativeEventFilter {
public:
    HiddenActivationWatch()
    {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &HiddenActivationWatch::follow);
        follow(QGuiApplication::focusWindow());
        qGuiApp->installNativeEventFilter(this);
    }

    // A key the X server delivers to a shown window proves that the keyboard is there, though Qt
    // may count no window active: a focus-in of a window that a modal window blocked is handed on
    // to the modal window, and none comes when the window manager has not mapped that one yet;
    // once it is hidden no focus event follows. The window is made active before Qt handles the
    // key, so that the key's window shortcuts match.
    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_FOCUS_IN)
            return staleFocusIn(reinterpret_cast<xcb_focus_in_event_t*>(event));
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const QWidget* active = QApplication::activeWindow();
        if ((active && active->isVisible()) || QApplication::activePopupWidget())
            return false;
        // The window the key is reported to, a native child window's top-level window included.
        const WId target = reinterpret_cast<const xcb_key_press_event_t*>(event)->event;
        const QWindow* top = windowOf(target);
        while (top && top->parent())
            top = top->parent();
        const QWindow* modal = QGuiApplication::modalWindow();
        if (!top || (modal && modal != top))
            return false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == top && w->isVisible() && !w->isMinimized()) {
                QApplication::setActiveWindow(w);
                break;
            }
        return false;
    }

private:
    // Qt's xcb platform sends typed keys to the window of the last focus-in it handled, whatever
    // window is active, and no later event moves them on when that window is hidden already (a
    // progress window shown for a moment, its activation arriving after it went). Such a focus-in
    // is handed to the shown window of the program the X input focus is in, or dropped.
    static bool staleFocusIn(xcb_focus_in_event_t* in)
    {
        if (in->detail == XCB_NOTIFY_DETAIL_POINTER)
            return false;
        const QWindow* window = windowOf(in->event);
        if (!window || window->isVisible())
            return false;
        const QWindow* focus = windowOf(xInputFocus());
        if (!focus || !focus->isVisible())
            return true;
        in->event = xcb_window_t(focus->winId());
        return false;
    }

    // The focus window is hidden either before its activation arrives or while it has the focus
    // (when the window manager never moves the focus on).
    void follow(QWindow* focus)
    {
        disconnect(m_hidden);
        if (!focus)
            return;
        if (!focus->isVisible()) {
            check(focus);
            return;
        }
        m_hidden = connect(focus, &QWindow::visibleChanged, this, [this, focus](bool visible) {
            if (!visible)
                check(focus);
        });
    }

    static bool stillStale(const QPointer<QWindow>& stale)
    {
        return stale && !stale->isVisible() && QGuiApplication::focusWindow() == stale;
    }

    void check(QWindow* focus)
    {
        QPointer<QWindow> stale(focus);
        QTimer::singleShot(kStaleActivationWaitMs, this, [this, stale] {
            if (!stillStale(stale))
                return;
            QPointer<QWindow> target(shownWindowFor(stale));
            if (!target)
                return;
            target->requestActivate();
            // A window manager that counts the window below as focused already (it moved the
            // focus there when the dialog went) takes no request and sends no activation: the
            // application's active window, which the window shortcuts follow, is set directly.
            QTimer::singleShot(kStaleActivationWaitMs, this, [stale, target] {
                if (!stillStale(stale) || !target || !target->isVisible())
                    return;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->windowHandle() == target && QApplication::activeWindow() != w) {
                        QApplication::setActiveWindow(w);
                        return;
                    }
            });
        });
    }

    QMetaObject::Connection m_hidden;
};

// The application's one watch of type T, owned by the application; null when it was made before
// or there is no GUI application.
template <typename T>
T* makeWatchOnce()
{
    static QPointer<T> watch;
    if (watch || !qGuiApp)
        return nullptr;
    watch = new T();
    watch->setParent(qGuiApp);
    return watch;
}

} // namespace

void gf_watchHiddenActivation()
{
    makeWatchOnce<HiddenActivationWatch>();
}

QRect gf_windowRoom(const QWidget* window)
{
    QScreen* screen = screenOf(window);
    if (!screen)
        return QRect();
    const QMargins frame = largest(largest(frameOf(window), frameOf(gf_mainWindow())), kLeastFrame);
    return screen->availableGeometry().marginsRemoved(frame);
}

void gf_keepOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QRect room = gf_windowRoom(window);
    if (room.isEmpty())
        return;
    // A hidden window shows again where it was last: it is placed before it shows, its position
    // then being the frame's, as large as the main window's or a title bar.
    const QMargins margins = window->isVisible() ? frameOf(window) : largest(frameOf(gf_mainWindow()), kLeastFrame);
    const QPoint frame(margins.left(), margins.top());
    QPoint at = window->pos() + frame;
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - window->width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - window->height())));
    if (at - frame != window->pos())
        window->move(at - frame);
}

void gf_watchPopupEscape()
{
    static QPointer<PopupEscapeWatch> watch;
    if (watch || !QCoreApplication::instance())
        return;
    watch = new PopupEscapeWatch();
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

void gf_watchKeyRepeats()
{
    if (KeyRepeatWatch* watch = makeWatchOnce<KeyRepeatWatch>())
        qGuiApp->installEventFilter(watch);
}

bool gf_escapeClosedPopup()
{
    return PopupEscapeWatch::noted();
}

void gf_setMainWindow(QWidget* window)
{
    mainWindowSlot() = window;
}

QWidget* gf_mainWindow()
{
    return mainWindowSlot().data();
}

void gf_centerOnWindow(QWidget* widget, QWidget* over)
{
    if (!over)
        over = gf_mainWindow();
    if (!widget || !over)
        return;
    widget->move(over->x() + centredOffset(over->width(), widget->width()),
                 over->y() + centredOffset(over->height(), widget->height()));
}

void gf_fixSizeAndCenter(QWidget* widget, int width, int height)
{
    if (!widget)
        return;
    const QSize hint = widget->sizeHint();
    widget->setFixedSize(width == 0 ? hint.width() + 10 : width, height == 0 ? hint.height() : height);
    gf_centerOnWindow(widget, nullptr);
}

QString gf_menuTitle(int kind)
{
    static const char* const titles[] = {
        QT_TRANSLATE_NOOP("QObject", "文件"), QT_TRANSLATE_NOOP("QObject", "编辑"),
        QT_TRANSLATE_NOOP("QObject", "帮助"), QT_TRANSLATE_NOOP("QObject", "参数"),
        QT_TRANSLATE_NOOP("QObject", "显示"),
    };
    static const char mnemonics[] = "FEHPS";
    if (kind < 0 || kind > 4)
        return QString();
    return QCoreApplication::translate("QObject", titles[kind]) + QStringLiteral("(&") + QLatin1Char(mnemonics[kind])
           + QLatin1Char(')');
}

QString gf_messageTitle(int type)
{
    static const char* const titles[] = {
        QT_TRANSLATE_NOOP("QObject", "提示"),
        QT_TRANSLATE_NOOP("QObject", "警告"),
        QT_TRANSLATE_NOOP("QObject", "错误"),
    };
    if (type < 0 || type > 2)
        return QString();
    return QCoreApplication::translate("QObject", titles[type]);
}

void gf_scrollToTop(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
            return;
        }
    }
}
