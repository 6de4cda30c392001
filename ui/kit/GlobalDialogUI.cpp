/*
 * Runs dialog pages one at a time inside a single modal host window and reports whether OK was
 * pressed. execPage puts the page into the stack, dresses the two buttons, starts the optional
 * countdown and then blocks in exec() until the window closes. The click and timeout slots tell
 * the page through onOkay or onCancel, and only OK sets m_okPressed, which execPage reads once the
 * loop has ended. The static functions find the window through g_host, while g_running marks the
 * time a page is open.
 */
#include "ui/kit/GlobalDialogUI.h"

#include "foundation/DateUnitColor.h"
#include "ui/kit/DilgUI_Interface.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/WindowHelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Set by the constructor and cleared by the destructor, so after a parent has deleted the host the
// next execPage builds a new one.
GlobalDialogUI* g_host = nullptr;
bool g_running = false;

// The button shows whole seconds; ticking five times a second keeps the shown number close to the
// real one.
const int kCountdownTickMs = 200;

} // namespace

GlobalDialogUI::GlobalDialogUI(QWidget* parent)
    // Title bar only: no close, minimize, maximize or help button.
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint)
{
    g_host = this;
    setObjectName(QStringLiteral("GlobalDialogUI"));
    resize(456, 267);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    stkw_dilg = new QStackedWidget(this);
    stkw_dilg->setObjectName(QStringLiteral("stkw_dilg"));
    column->addWidget(stkw_dilg);

    hlyt_btns = new QHBoxLayout();
    hlyt_btns->setObjectName(QStringLiteral("hlyt_btns"));
    hlyt_btns->setSpacing(5);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    btn_okay = new QPushButton(this);
    btn_okay->setObjectName(QStringLiteral("btn_okay"));
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    hlyt_btns->addWidget(label, 1);
    hlyt_btns->addWidget(btn_okay);
    hlyt_btns->addWidget(btn_cancel);
    column->addLayout(hlyt_btns);

    gf_setChildTooltips(this);
    // Also turns auto-default off, so that Enter presses neither button.
    gf_setChildHeights(this, 30);

    m_countdown = new QTimer(this);
    m_countdown->setObjectName(QStringLiteral("countdown"));
    connect(btn_okay, &QPushButton::clicked, this, &GlobalDialogUI::execClickOkay_);
    connect(btn_cancel, &QPushButton::clicked, this, &GlobalDialogUI::execClickCancel_);
    connect(m_countdown, &QTimer::timeout, this, &GlobalDialogUI::execTimeout_);
    close();
}

GlobalDialogUI::~GlobalDialogUI()
{
    if (g_host == this)
        g_host = nullptr;
}

void GlobalDialogUI::ensureInstance(QWidget* parent)
{
    // The result of new is not kept here because the constructor stores the object in g_host
    // itself.
    if (!g_host)
        new GlobalDialogUI(parent);
}

GlobalDialogUI* GlobalDialogUI::instance()
{
    return g_host;
}

bool GlobalDialogUI::isRunning()
{
    return g_running;
}

bool GlobalDialogUI::execPage(DilgUI_Interface* page, int cancelKind, int okKind, int seconds, bool closeOnOk)
{
    // One page at a time: a nested request (a queued message while a question is open) would
    // otherwise replace the open page and its answer.
    if (!page || g_running)
        return false;
    ensureInstance(nullptr);
    GlobalDialogUI* host = g_host;

    // The extra 50 pixels make room around the page: margins of 5 + 5, spacing of 6 and a 30-pixel
    // button row need 46 of them vertically.
    host->setFixedSize(page->sizeHint() + QSize(50, 50));
    host->setWindowTitle(page->windowTitle());
    if (host->stkw_dilg->currentWidget() != page) {
        // removeWidget takes a page out of the stack without deleting it, so the page can be shown
        // again later. Index 0 is used until the stack is empty because the remaining pages move
        // down.
        while (host->stkw_dilg->count() > 0)
            host->stkw_dilg->removeWidget(host->stkw_dilg->widget(0));
        host->stkw_dilg->addWidget(page);
        host->stkw_dilg->setCurrentWidget(page);
    }

    host->m_closeOnOk = closeOnOk;
    host->btn_okay->setVisible(okKind != BtnIconSizeOnly);
    gf_setupButton(host->btn_okay, ButtonKind(okKind), 0, true);
    // Clamped before the narrowing cast: 40000 becomes 32767 instead of wrapping to a negative
    // number, and -5 becomes 0, which means no countdown.
    host->m_countdownSeconds = int16_t(std::clamp(seconds, 0, int(std::numeric_limits<int16_t>::max())));
    gf_setupButton(host->btn_cancel, ButtonKind(cancelKind), 0, true);
    // Read after the button got its new kind, so the countdown extends the current caption:
    // "Cancel" with 5 seconds left shows "Cancel(5)".
    host->m_countdownFormat = host->btn_cancel->text() + QStringLiteral("(%1)");

    host->m_okPressed = false;
    // Must be set before the first execTimeout_ call below, which measures the elapsed time from
    // it.
    host->m_startMs = gf_currentMSecs();
    if (host->m_countdownSeconds > 0) {
        // The full count shows from the first moment, not after the first tick.
        host->execTimeout_();
        host->m_countdown->start(kCountdownTickMs);
    }

    // The host can be destroyed while exec() runs its nested event loop; the guard is then null
    // and the result is false, without touching the deleted object.
    QPointer<GlobalDialogUI> guard(host);
    g_running = true;
    host->exec();
    g_running = false;
    return guard && guard->m_okPressed;
}

bool GlobalDialogUI::confirmPage(const DilgUI_Interface* page)
{
    GlobalDialogUI* host = g_host;
    if (!g_running || !host || !page || host->currentPage() != page || !host->btn_okay->isVisible())
        return false;
    host->execClickOkay_();
    return true;
}

DilgUI_Interface* GlobalDialogUI::currentPage() const
{
    return qobject_cast<DilgUI_Interface*>(stkw_dilg->currentWidget());
}

void GlobalDialogUI::execClickOkay_()
{
    // The page hears of OK before the window closes. Without m_closeOnOk the window stays open and
    // the countdown goes on, but m_okPressed remains set until the next execPage.
    if (DilgUI_Interface* page = currentPage())
        page->onOkay();
    m_okPressed = true;
    if (m_closeOnOk) {
        close();
        m_countdown->stop();
    }
}

// The clicked signal passes its checked state as noSgl; that is false for a button that is not
// checkable, so a click does reach onCancel.
void GlobalDialogUI::execClickCancel_(bool noSgl)
{
    close();
    m_countdown->stop();
    if (!noSgl) {
        if (DilgUI_Interface* page = currentPage())
            page->onCancel();
    }
}

bool GlobalDialogUI::execTimeout_()
{
    // A tick that outlived its countdown must not close a page shown without one.
    if (m_countdownSeconds <= 0) {
        m_countdown->stop();
        return false;
    }
    // With 5 seconds, 1400 ms elapsed gives whole = 1 and shows 4; at 5000 ms whole reaches 5 and
    // the page is cancelled. The absolute value keeps the result non-negative when the clock was
    // set back.
    const int64_t elapsed = std::llabs(m_startMs - gf_currentMSecs());
    const int64_t whole = elapsed / 1000;
    if (whole < m_countdownSeconds) {
        btn_cancel->setText(m_countdownFormat.arg(m_countdownSeconds - whole));
        return false;
    }
    close();
    m_countdown->stop();
    if (DilgUI_Interface* page = currentPage())
        page->onCancel();
    return true;
}

void GlobalDialogUI::done(int r)
{
    m_countdown->stop();
    QDialog::done(r);
}

void GlobalDialogUI::showEvent(QShowEvent* event)
{
    event->accept();
    // Centred at each show, since execPage may have given the window another size for this page.
    gf_centerOnWindow(this);
}

void GlobalDialogUI::hideEvent(QHideEvent* event)
{
    // Covers a hide that does not come through done(); stopping a timer that is already stopped
    // does nothing.
    m_countdown->stop();
    QDialog::hideEvent(event);
}

void GlobalDialogUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        gf_setChildTooltips(this);
    QDialog::changeEvent(event);
}
