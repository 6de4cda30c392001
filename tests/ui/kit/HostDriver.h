#pragma once

// Drives the real modal dialog host: one step per showing, played from the host's own event
// loop, with what the host showed at that moment recorded.

#include "KitTestApp.h"
#include "ui/kit/GlobalDialogUI.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

namespace kit_test {

using HostStep = std::function<void(GlobalDialogUI*)>;

// What the host showed when it opened.
struct HostShowing {
    QString title;
    QString okText;
    bool okVisible = false;
    QString cancelText;
    bool cancelVisible = false;
    bool countdownActive = false;
    QWidget* page = nullptr;
};

inline QPushButton* okButton(GlobalDialogUI* host)
{
    return host->findChild<QPushButton*>(QStringLiteral("btn_okay"));
}
inline QPushButton* cancelButton(GlobalDialogUI* host)
{
    return host->findChild<QPushButton*>(QStringLiteral("btn_cancel"));
}
inline QTimer* countdownTimer(GlobalDialogUI* host)
{
    return host->findChild<QTimer*>(QStringLiteral("countdown"));
}
inline void pressOk(GlobalDialogUI* host)
{
    QTest::mouseClick(okButton(host), Qt::LeftButton);
}
inline void pressCancel(GlobalDialogUI* host)
{
    QTest::mouseClick(cancelButton(host), Qt::LeftButton);
}
// The key goes where the user's key would: the focused widget inside the host, else the host.
inline void pressKey(GlobalDialogUI* host, Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != host)
        target = host;
    QTest::keyClick(target, key);
}
// A close request from the window system (the title bar's close), not a call of close().
inline void closeByWindowSystem(GlobalDialogUI* host)
{
    host->windowHandle()->close();
}

class HostDriver : public QObject {
public:
    // A step may be empty: the host is then left to close by itself (countdown).
    explicit HostDriver(std::vector<HostStep> steps, int patienceMs = 30000)
        : m_steps(std::move(steps)), m_patienceMs(patienceMs)
    {
        current() = this;
        qApp->installEventFilter(this);
        // A host nobody answers is rejected, so that a failing test ends instead of hanging.
        connect(&m_watchdog, &QTimer::timeout, this, [this] {
            GlobalDialogUI* host = GlobalDialogUI::instance();
            if (host && host->isVisible() && m_sinceShow.isValid() && m_sinceShow.elapsed() > m_patienceMs) {
                ADD_FAILURE() << "dialog host left open, showing " << m_showings.size();
                host->reject();
            }
        });
        m_watchdog.start(100);
    }
    ~HostDriver() override
    {
        if (current() == this)
            current() = nullptr;
        qApp->removeEventFilter(this);
        EXPECT_EQ(m_showings.size(), m_steps.size()) << "showings of the dialog host";
    }

    const std::vector<HostShowing>& showings() const { return m_showings; }

    // The driver alive now; what its steps start ends with it.
    static HostDriver*& current()
    {
        static HostDriver* driver = nullptr;
        return driver;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || event->spontaneous())
            return false;
        auto* host = qobject_cast<GlobalDialogUI*>(watched);
        if (!host)
            return false;
        HostShowing shown;
        shown.title = host->windowTitle();
        shown.okText = okButton(host)->text();
        shown.okVisible = okButton(host)->isVisibleTo(host);
        shown.cancelText = cancelButton(host)->text();
        shown.cancelVisible = cancelButton(host)->isVisibleTo(host);
        shown.countdownActive = countdownTimer(host)->isActive();
        if (auto* stack = host->findChild<QStackedWidget*>(QStringLiteral("stkw_dilg")))
            shown.page = stack->currentWidget();
        const size_t index = m_showings.size();
        m_showings.push_back(shown);
        m_sinceShow.start();
        // Played once the modal loop runs: acting inside the show would close the host before
        // its loop starts.
        QTimer::singleShot(0, this, [this, index, host] {
            if (index >= m_steps.size()) {
                ADD_FAILURE() << "unexpected showing " << index << " titled " << host->windowTitle().toStdString();
                host->reject();
            } else if (m_steps[index]) {
                m_steps[index](host);
            }
        });
        return false;
    }

private:
    std::vector<HostStep> m_steps;
    std::vector<HostShowing> m_showings;
    int m_patienceMs;
    QTimer m_watchdog;
    QElapsedTimer m_sinceShow;
};

// Calls check every 20 ms until it returns true; gives up (and fails) after patienceMs. The
// polling ends with the current driver, so that it never outlives the test's variables.
inline void pollUntil(std::function<bool()> check, int patienceMs = 30000)
{
    auto* timer = new QTimer(HostDriver::current());
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, check, patienceMs] {
        const bool done = check();
        if (!done && clock->elapsed() <= patienceMs)
            return;
        if (!done)
            ADD_FAILURE() << "condition never met";
        timer->stop();
        timer->deleteLater();
    });
    timer->start(20);
}

} // namespace kit_test
