#include "ui/kit/ProgressDialogUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/WindowHelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

ProgressDialogUI* g_window = nullptr;
bvk::SynchMP* g_hub = nullptr;
// The background job (its number in gf_backgroundJobsStarted) during which the latest error line
// was sent; 0 before any. A job that reported an error must leave that line on the message line.
std::atomic<uint64_t> g_errorJob{0};

const int kRefreshMs = 50;
const int kWideWidth = 1080;
const int kAlertMs = 10000;

} // namespace

ProgressDialogUI::ProgressDialogUI(QWidget* parent) : QDialog(parent)
{
    g_window = this;
    g_hub = bvk::SynchMP::instance();
    // A job already under way when the window appears will still send its finished.
    m_finishesSeen = gf_backgroundJobsStarted() - (gf_backgroundJobRunning() ? 1 : 0);

    m_refresh = new QTimer(this);
    m_refresh->setObjectName(QStringLiteral("refresh"));

    setObjectName(QStringLiteral("ProgressDialogUI"));
    resize(630, 66);
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(5);
    gridLayout->setVerticalSpacing(3);
    gridLayout->setContentsMargins(5, 5, 5, 5);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    pgb_total = new QProgressBar(this);
    pgb_total->setObjectName(QStringLiteral("pgb_total"));
    pgb_total->setAlignment(Qt::AlignCenter);
    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(pgb_total, 0, 1);

    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(5);
    lcd_time = new QLCDNumber(this);
    lcd_time->setObjectName(QStringLiteral("lcd_time"));
    lcd_time->setSegmentStyle(QLCDNumber::Flat);
    pgb_child = new QProgressBar(this);
    pgb_child->setObjectName(QStringLiteral("pgb_child"));
    pgb_child->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pgb_child->setAlignment(Qt::AlignCenter);
    lbl_space = new QLabel(this);
    lbl_space->setObjectName(QStringLiteral("lbl_space"));
    lbl_space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    horizontalLayout->addWidget(lcd_time);
    horizontalLayout->addWidget(pgb_child);
    horizontalLayout->addWidget(lbl_space);
    horizontalLayout->addWidget(btn_cancel);
    gridLayout->addWidget(label_2, 1, 0);
    gridLayout->addLayout(horizontalLayout, 1, 1);
    retranslateForm();

    gf_setupButton(btn_cancel, BtnCancel, 0, true);
    gf_setChildTooltips(this);
    gf_setChildHeights(this, 30);

    for (QProgressBar* bar : {pgb_total, pgb_child}) {
        bar->setStyleSheet(gf_progressBarStyleSheet());
        bar->setFormat(QStringLiteral("%v/%m"));
    }
    lcd_time->setFixedWidth(135);
    lcd_time->setDigitCount(9);

    connect(g_hub, &bvk::SynchMP::update, this, &ProgressDialogUI::execSetTitle_);
    connect(g_hub, &bvk::SynchMP::begin, this, &ProgressDialogUI::start);
    connect(g_hub, &bvk::SynchMP::finished, this, &ProgressDialogUI::execFinish_);
    // Direct: the line is counted on the sending thread, before the job's finished is queued.
    connect(
        g_hub, &bvk::SynchMP::sendMessage, this,
        [](const QString&, bool isErr) {
            if (isErr)
                g_errorJob.store(gf_backgroundJobsStarted());
        },
        Qt::DirectConnection);
    connect(m_refresh, &QTimer::timeout, this, &ProgressDialogUI::execUpdate_);
    connect(btn_cancel, &QPushButton::clicked, this, &QWidget::close);
    hide();
}

ProgressDialogUI::~ProgressDialogUI()
{
    if (g_window == this) {
        g_window = nullptr;
        g_hub = nullptr;
    }
}

ProgressDialogUI* ProgressDialogUI::instance(QWidget* parent)
{
    if (!g_window)
        new ProgressDialogUI(parent);
    return g_window;
}

void ProgressDialogUI::retranslateForm()
{
    label->setText(tr("完成进度"));
    label_2->setText(tr("运行时间"));
}

QString ProgressDialogUI::elapsedText(int64_t seconds)
{
    seconds = std::max<int64_t>(seconds, 0);
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(seconds / 3600), int(seconds / 60 % 60),
                             int(seconds % 60));
}

QString ProgressDialogUI::elapsedText()
{
    const QDateTime& from = bvk::SynchMP::instance()->startTime;
    if (!from.isValid())
        return elapsedText(0);
    return elapsedText((gf_currentMSecs() - from.toMSecsSinceEpoch()) / 1000);
}

void ProgressDialogUI::execSetTitle_(QString msg, bool adjSz)
{
    m_mayClose = false;
    setWindowTitle(tr("%1，请耐心等待...").arg(msg));
    const int32_t items = g_hub->total;
    pgb_child->setVisible(items > 0);
    lbl_space->setVisible(items <= 0);
    pgb_child->setMaximum(items);
    pgb_total->setMaximum(g_hub->progressMax);
    btn_cancel->setVisible(g_hub->cancellable);
    if (adjSz)
        gf_fixSizeAndCenter(this, kWideWidth, 0);
}

void ProgressDialogUI::start()
{
    // A second begin while the window opens or runs belongs to the same wait.
    if (m_running || m_opening)
        return;
    if (AutoProcessRun::isActive())
        g_hub->finishNotice = AutoProcessRun::currentStep() == AutoProcessRun::kLastStep;
    else
        g_hub->startTime = QDateTime::fromMSecsSinceEpoch(gf_currentMSecs());

    // A finished that is already queued is counted before the window decides to wait for it.
    m_opening = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_opening = false;
    if (m_finishesSeen >= gf_backgroundJobsStarted()) {
        // The job ended before the window opened (its finished was handled in some earlier
        // event loop), or there is none: a modal window that nothing would ever close.
        m_mayClose = true;
        reportFinish(true);
        return;
    }

    // Also when the job sent no title: the last job's finish must not let this one close.
    m_mayClose = false;
    m_refresh->start(kRefreshMs);
    m_running = true;
    QPointer<ProgressDialogUI> guard(this);
    exec();
    if (guard)
        m_running = false;
}

void ProgressDialogUI::execUpdate_()
{
    lcd_time->display(elapsedText());
    pgb_child->setValue(g_hub->count);
    pgb_total->setValue(g_hub->progress);
}

void ProgressDialogUI::execFinish_()
{
    m_finishesSeen = std::min(m_finishesSeen + 1, gf_backgroundJobsStarted());
    m_refresh->stop();
    m_mayClose = true;
    // Outside a run start() reports this finish itself, when the job's begin comes.
    if (!m_running)
        return;
    close();
    // The cancel question is open: its answer decides how the job's end is told.
    if (m_asking) {
        m_finishWhileAsked = true;
        return;
    }
    reportFinish(true);
}

void ProgressDialogUI::reportFinish(bool mayNotice)
{
    // m_finishesSeen is the number of the job that just ended. Its own error stays the last
    // line: a completion notice after it would show a refusal as a success.
    const uint64_t error = g_errorJob.load();
    const bool ownError = m_finishesSeen != 0 && error == m_finishesSeen;
    if (m_finishesSeen != 0 && gf_lastCancelledJob() == m_finishesSeen) {
        // A cancelled job did not do its work: it ends on a line that says so, never on the
        // completion notice.
        if (!ownError)
            emit g_hub->sendMessage(tr("操作已取消，总计耗时%1h:mm:ss").arg(gf_bracketed(elapsedText())), true);
    } else if (g_hub->finishNotice && mayNotice) {
        // At the end of an automatic run, an error of any of its steps.
        const bool inRun = AutoProcessRun::holdsJob(m_finishesSeen) && AutoProcessRun::holdsJob(error);
        const bool failed = ownError || (m_finishesSeen != 0 && inRun);
        if (!failed) {
            const QString message = tr("操作完成，总计耗时%1h:mm:ss").arg(gf_bracketed(elapsedText()));
            emit g_hub->sendMessage(message, false);
        }
        if (QWidget* mainWindow = gf_mainWindow())
            QApplication::alert(mainWindow, kAlertMs);
    }
    emit hasDone();
}

void ProgressDialogUI::done(int r)
{
    if (m_running && !m_mayClose) {
        close();
        return;
    }
    QDialog::done(r);
}

void ProgressDialogUI::closeEvent(QCloseEvent* event)
{
    if (m_mayClose || !m_running) {
        event->accept();
        return;
    }
    event->ignore();
    if (btn_cancel->isHidden())
        return;
    if (g_hub->cancelled) {
        MessageDialogUI::showMessage(tr("取消指令已经发送，请耐心等待..."), 0, 0);
    } else {
        const uint64_t job = gf_backgroundJobsStarted();
        // The job stops at its next item while the user decides, and goes on only when told to.
        m_asking = true;
        g_hub->asking = true;
        const bool confirmed = MessageDialogUI::askConfirm(tr("确定要取消当前处理进程吗？"), 1, BtnOk, 0);
        if (confirmed) {
            // The job may have ended while the question was open: its cancel would stay set.
            if (m_finishesSeen < job)
                g_hub->cancelled = true;
            AutoProcessRun::end();
        }
        g_hub->asking = false;
        m_asking = false;
        if (m_finishWhileAsked) {
            // A job that ended while the user chose to cancel it is not announced as a success.
            m_finishWhileAsked = false;
            reportFinish(!confirmed);
        }
    }
    // A finish handled while the question was open could not close the window from inside
    // this close: the window closes now.
    if (m_mayClose)
        event->accept();
}

void ProgressDialogUI::showEvent(QShowEvent* event)
{
    event->accept();
    gf_fixSizeAndCenter(this, kWideWidth, 0);
}

void ProgressDialogUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
        gf_setupButton(btn_cancel, BtnCancel, 0, true);
        gf_setChildTooltips(this);
    }
    QDialog::changeEvent(event);
}

void gf_sendMessage(const QString& msg, bool isErr)
{
    if (g_hub)
        emit g_hub->sendMessage(msg, isErr);
}
