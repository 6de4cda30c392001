/*
 * Drives the progress window with real background jobs. A test starts a job that waits at a Gate,
 * sets up a Poller and calls the hub's startTask, which keeps the event loop running while the
 * window is open. The poller then looks at the window or acts on it and opens the gate, and the
 * job's end lets startTask return. Jobs use the test's locals by reference, so a job has to end
 * before those locals go. The hub, the automatic run and the answer hooks are shared by all tests,
 * so each test sets or clears what it depends on.
 */
#include "ui/kit/ProgressDialogUI.h"

#include "KitTestApp.h"
#include "foundation/DateUnitColor.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/DialogAnswers.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <functional>
#include <numeric>
#include <vector>

using namespace kit_test;

namespace {

// Decodes the Chinese literals as UTF-8; QLatin1String would make one character of each byte.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

bvk::SynchMP* hub()
{
    return bvk::SynchMP::instance();
}

// A door a job waits at until the GUI thread opens it; never longer than a minute, so that a
// failing test still ends.
class Gate {
public:
    // The release store pairs with the acquire load in wait(), so what the opener wrote before is
    // visible to the job that passes. A gate never closes again, which lets tests open it a second
    // time as a fallback.
    void open() { m_open.store(true, std::memory_order_release); }
    // Returns true at once when the gate is already open, and false after 60000 looks in vain. The
    // jobs ignore the result: after a timeout they simply run on and end, and the checks of the
    // test report the trouble.
    bool wait() const
    {
        for (int i = 0; i < 60000; ++i) {
            if (m_open.load(std::memory_order_acquire))
                return true;
            QThread::msleep(1);
        }
        return false;
    }

private:
    std::atomic<bool> m_open{false};
};

// Without an event loop: no job may outlive the variables it uses.
void waitForJobEnd()
{
    // This blocks the calling thread, so signals queued to the GUI thread stay undelivered
    // meanwhile. The "finished still queued" case below depends on that.
    for (int i = 0; i < 60000 && gf_backgroundJobRunning(); ++i)
        QThread::msleep(1);
    // A failed ASSERT leaves only this helper; the caller goes on with its next statement.
    ASSERT_FALSE(gf_backgroundJobRunning()) << "background job never ended";
}

// Calls step every 20 ms from the running event loop until it returns true; stops with its
// scope, so that it never outlives the variables it uses.
class Poller {
public:
    explicit Poller(std::function<bool()> step) : m_step(std::move(step))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_step())
                m_timer.stop();
        });
        // The ticks need a running event loop on this thread. Between construction and startTask
        // nothing happens, so a poller can be set up before the window opens.
        m_timer.start(20);
    }
    // Only a step that returned true stops the timer, so this tells whether the step got through
    // to its end.
    bool done() const { return !m_timer.isActive(); }

private:
    // Members are destroyed in reverse order: the timer goes first, and no tick can find the step
    // already gone.
    std::function<bool()> m_step;
    QTimer m_timer;
};

// Seconds of a finish notice, or -1 when the text is not one.
int noticeSeconds(const QString& text)
{
    // Minutes and seconds need exactly two digits, while hours may have any number, since they do
    // not wrap after a day.
    static const QRegularExpression notice(
        QString::fromUtf8("^操作完成，总计耗时 \\[ (\\d+):(\\d\\d):(\\d\\d) \\] h:mm:ss$"));
    const QRegularExpressionMatch m = notice.match(text);
    if (!m.hasMatch())
        return -1;
    // For "1:02:05" this gives 3600 + 120 + 5 = 3725. A notice of "0:00:00" gives 0, so callers
    // test for >= 0 and not for a nonzero value.
    return m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
}

// Gives each test a window and takes it down again once the job has ended. runHeldJob is the usual
// path for a job that must still be running when the window shows; tests with several stages build
// their own gates and poller.
class ProgressWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = ProgressDialogUI::instance(nullptr);
        // Ends a run that an earlier test may have left active, because an active run changes both
        // the clock and the notice.
        AutoProcessRun::end();
        // A window that nothing closes fails the test instead of hanging it.
        QObject::connect(&m_watchdog, &QTimer::timeout, window, [this] {
            // Only one unbroken stretch of visibility is timed. Hiding the window invalidates the
            // clock, so a test that runs many jobs in a row gets the full limit for each.
            if (!window->isVisible()) {
                m_shown.invalidate();
                return;
            }
            if (!m_shown.isValid())
                m_shown.start();
            // The 90 seconds are longer than the roughly one minute a gate holds, so a job stuck
            // at a gate gets the chance to end by itself first.
            if (m_shown.elapsed() > 90000) {
                ADD_FAILURE() << "progress window left open";
                // The method is found by its name at run time, so renaming it would not fail to
                // compile here; the window would just stay open and the test would hang.
                QMetaObject::invokeMethod(window, "execFinish_");
            }
        });
        m_watchdog.start(100);
    }
    void TearDown() override
    {
        // The watchdog stops first because its ticks use the window. The window is deleted last,
        // after the wait, so that no job is still running when it goes.
        m_watchdog.stop();
        waitForJobEnd();
        AutoProcessRun::end();
        delete window;
    }

    template <typename T>
    T* child(const char* name) const
    {
        // Finds a widget by its object name and gives null when the name or the type does not
        // match. The tests use the result unchecked, so a renamed widget has to be renamed here
        // too.
        return window->findChild<T*>(QLatin1String(name));
    }

    // Runs a job that holds until whileOpen has run in the open window; true when startTask
    // returned only after the job had ended.
    bool runHeldJob(const QString& title, int steps, const std::function<void()>& whileOpen)
    {
        Gate release;
        std::atomic<bool> ended{false};
        // The job starts before the window opens, and the gate keeps it from ending early. Without
        // the gate a short job could be over before the poller saw the window.
        if (!gf_startBackgroundJob([&] {
                release.wait();
                ended = true;
            })) {
            // ADD_FAILURE with a return, since the ASSERT macros can be used only in functions
            // that return void.
            ADD_FAILURE() << "job refused";
            return false;
        }
        Poller poller([&] {
            if (!window->isVisible())
                return false;
            whileOpen();
            release.open();
            return true;
        });
        hub()->startTask(title, steps);
        // Read before waitForJobEnd below, after which it would be true however early startTask
        // had returned.
        const bool waited = ended;
        EXPECT_TRUE(poller.done()) << "the window never showed";
        // If the window never showed, the poller has not opened the gate; opening it here spares
        // the wait below the gate's full timeout.
        release.open();
        waitForJobEnd();
        return waited;
    }

    ProgressDialogUI* window = nullptr;

private:
    QTimer m_watchdog;
    QElapsedTimer m_shown;
};

TEST(ProgressClock, ElapsedTextTable)
{
    // 3725 is 1 hour, 2 minutes and 5 seconds. Hours run on past a day, so 90000 gives 25:00:00
    // and not 1:00:00, and a negative time counts as zero.
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"},    {59, "0:00:59"},     {60, "0:01:00"},        {3599, "0:59:59"}, {3725, "1:02:05"},
        {86399, "23:59:59"}, {90000, "25:00:00"}, {360000, "100:00:00"}, {-5, "0:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressDialogUI::elapsedText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(ProgressClock, ElapsedTextCountsFromTheHubsStartTime)
{
    // A null start time means that nothing has been started, and the clock then reads zero.
    hub()->startTime = QDateTime();
    EXPECT_EQ(ProgressDialogUI::elapsedText(), QStringLiteral("0:00:00"));
    // The whole seconds from the start; a slow machine may pass one more second meanwhile.
    hub()->startTime = QDateTime::fromMSecsSinceEpoch(gf_currentMSecs() - 3725 * 1000 - 100);
    // The start lies 3725.1 seconds back, so the text moves on to 1:02:06 only after another 900
    // ms.
    const QString text = ProgressDialogUI::elapsedText();
    EXPECT_TRUE(text == QLatin1String("1:02:05") || text == QLatin1String("1:02:06")) << text.toStdString();
}

TEST(ProgressMessages, SendMessageReachesTheHubOnlyWhileTheWindowExists)
{
    // The spy listens to the hub, which outlives the window. Its count goes 0, 1, 1: only the
    // message sent between creation and deletion gets through. The fixture is not used because the
    // test has to begin with no window.
    QSignalSpy spy(hub(), &bvk::SynchMP::sendMessage);
    gf_sendMessage(QStringLiteral("before"), true);
    EXPECT_EQ(spy.count(), 0);
    ProgressDialogUI* window = ProgressDialogUI::instance(nullptr);
    gf_sendMessage(QStringLiteral("during"), true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("during"));
    EXPECT_TRUE(spy[0][1].toBool());
    delete window;
    gf_sendMessage(QStringLiteral("after"), false);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ProgressWindow, ThreeStageJobKeepsStartTaskWaitingUntilItEnds)
{
    QSignalSpy done(window, &ProgressDialogUI::hasDone);
    QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
    auto* cancel = child<QPushButton>("btn_cancel");
    auto* childBar = child<QProgressBar>("pgb_child");
    auto* totalBar = child<QProgressBar>("pgb_total");
    auto* space = child<QLabel>("lbl_space");

    // Each gate holds the job in a state the poller wants to see: titled the window as it opened,
    // counted the first stage with its item bar, and refreshed the bars after the counters have
    // moved.
    Gate titled, counted, refreshed;
    std::atomic<bool> ended{false};
    ASSERT_TRUE(gf_startBackgroundJob([&] {
        titled.wait();
        // The total has to be set before update is emitted: the sample taken when the new title
        // appears already expects the item bar to be visible with a maximum of 4.
        hub()->total = 4;
        hub()->advanceProgress();
        emit hub()->update(utf8("读取"), false);
        counted.wait();
        for (int i = 0; i < 4; ++i)
            hub()->advanceCount();
        hub()->advanceProgress();
        refreshed.wait();
        hub()->total = 0;
        emit hub()->update(utf8("保存"), false);
        hub()->advanceProgress();
        ended = true;
    }));

    // Plain copies of what the open window showed. By the time startTask returns the window is
    // hidden, and its widgets could no longer be asked.
    struct Sample {
        bool visible, modal, cancelShown, childShown, spaceShown;
        QString title;
        int childMax, totalMax;
    };
    std::vector<Sample> samples;
    auto sample = [&] {
        samples.push_back({window->isVisible(), window->isModal() && QApplication::activeModalWidget() == window,
                           cancel->isVisible(), childBar->isVisible(), space->isVisible(), window->windowTitle(),
                           childBar->maximum(), totalBar->maximum()});
    };
    int phase = 0;
    bool barsFollowed = false;
    Poller poller([&] {
        // One phase per gate. Each tick checks the condition of the current phase and returns
        // false until it holds, so a slow machine only needs more ticks. Phases 0 and 1 take a
        // sample and move on; the last one ends the poller.
        switch (phase) {
        case 0:
            if (!window->isVisible())
                return false;
            sample();
            titled.open();
            break;
        case 1:
            if (window->windowTitle() != utf8("读取，请耐心等待..."))
                return false;
            sample();
            counted.open();
            break;
        default:
            // The refresh timer carries the hub's counters into the bars.
            if (childBar->value() != 4 || totalBar->value() != 2)
                return false;
            // Four advanceCount calls make the item bar 4, and the two advanceProgress calls so
            // far make the total bar 2 of 3. The third step comes only after this gate.
            barsFollowed = true;
            refreshed.open();
            return true;
        }
        ++phase;
        return false;
    });

    QElapsedTimer clock;
    clock.start();
    hub()->startTask(utf8("导入"), 3);
    const int waitedSeconds = int(clock.elapsed() / 1000);

    EXPECT_TRUE(ended) << "startTask returned while the job ran";
    ASSERT_EQ(samples.size(), 2u);
    const Sample& first = samples[0];
    EXPECT_TRUE(first.visible);
    EXPECT_TRUE(first.modal);
    EXPECT_EQ(first.title, utf8("导入，请耐心等待..."));
    EXPECT_TRUE(first.cancelShown);
    EXPECT_FALSE(first.childShown);
    EXPECT_TRUE(first.spaceShown);
    EXPECT_EQ(first.totalMax, 3);
    const Sample& second = samples[1];
    EXPECT_TRUE(second.childShown);
    EXPECT_FALSE(second.spaceShown);
    EXPECT_EQ(second.childMax, 4);
    EXPECT_TRUE(barsFollowed);

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(done.count(), 1);
    ASSERT_EQ(messages.count(), 1);
    const int shown = noticeSeconds(messages[0][0].toString());
    EXPECT_GE(shown, 0) << messages[0][0].toString().toStdString();
    // The notice counts from the hub's start time and this clock from just before startTask; the
    // extra second allows for both being cut to whole seconds.
    EXPECT_LE(shown, waitedSeconds + 1);
    EXPECT_FALSE(messages[0][1].toBool());
}

TEST_F(ProgressWindow, OneStepJobHasNoCancelAndNoCloseGetsPastIt)
{
    ScriptedDialogAnswers answers;
    QSignalSpy done(window, &ProgressDialogUI::hasDone);
    // Each entry asks the window to close by a different route. The last one goes through the
    // native window instead of the widget, as a click on the title bar's close button does.
    const struct {
        const char* what;
        std::function<void()> request;
    } paths[] = {
        {"close()", [this] { window->close(); }},
        {"Escape", [this] { QTest::keyClick(window, Qt::Key_Escape); }},
        {"reject()", [this] { window->reject(); }},
        {"accept()", [this] { window->accept(); }},
        {"title bar", [this] { window->windowHandle()->close(); }},
    };
    bool cancelShown = true;
    std::vector<const char*> closedBy;
    EXPECT_TRUE(runHeldJob(utf8("修复"), 1, [&] {
        cancelShown = child<QPushButton>("btn_cancel")->isVisible();
        for (const auto& path : paths) {
            path.request();
            // Once the window is closed, the later paths find it hidden and are listed as well, so
            // the first entry names the path that closed it.
            if (!window->isVisible())
                closedBy.push_back(path.what);
        }
    }));
    EXPECT_FALSE(cancelShown);
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(closedBy.empty()) << closedBy.front();
    EXPECT_TRUE(answers.requests().empty()) << "a job of one step asks nothing";
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(done.count(), 1);
}

TEST_F(ProgressWindow, CancelAsksOnceThenTellsThatTheOrderWasSent)
{
    const struct {
        const char* what;
        bool confirm;
    } cases[] = {{"confirmed", true}, {"declined", false}};
    const int kItems = 1000;
    // Items 0 to 7 pass freely and show that the run is under way. The others wait at the gate, so
    // the run cannot finish before the cancel button has been clicked.
    const int kFree = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AutoProcessRun::start();
        // An automatic run is active in both cases, to show what the answer does to it: a
        // confirmed cancel ends it, a declined one leaves it active.
        AutoProcessRun::state().step = AutoProcessRun::kLastStep;
        hub()->threadCount = 4;
        ScriptedDialogAnswers answers;
        answers.reply(c.confirm);
        QSignalSpy done(window, &ProgressDialogUI::hasDone);

        std::atomic<int> ran{0};
        std::atomic<bool> drained{false};
        // finishing keeps the job alive after its parallel run has returned. In that gap the
        // poller can see that the window stays open until the job itself is over.
        Gate released, finishing;
        ASSERT_TRUE(gf_startBackgroundJob([&] {
            bvk::MultiTaskMP task;
            std::vector<int> ids(kItems);
            std::iota(ids.begin(), ids.end(), 0);
            task.setItems(ids);
            // The first items run at once; the rest wait until the test has asked to cancel.
            task.job = [&](int32_t id) {
                if (id >= kFree)
                    released.wait();
                QThread::msleep(1);
                ran.fetch_add(1);
            };
            hub()->total = kItems;
            emit hub()->update(utf8("切片"), false);
            gf_runParallel(&task);
            drained = true;
            finishing.wait();
        }));

        auto* cancel = child<QPushButton>("btn_cancel");
        bool openAfterAsking = false, cancelledAfterAsking = false, openWhenDrained = false;
        int phase = 0;
        Poller poller([&] {
            if (phase == 0) {
                if (!window->isVisible() || ran.load() < kFree)
                    return false;
                // The scripted answer is given inside this click, so the cancelled flag can be
                // read on the next line.
                QTest::mouseClick(cancel, Qt::LeftButton);
                cancelledAfterAsking = hub()->cancelled;
                // After a confirmed cancel, neither another click nor Escape asks again; each only
                // brings the message that the order was sent. That makes 1 question + 2 messages =
                // 3 requests, against 1 when the cancel was declined.
                if (c.confirm) {
                    QTest::mouseClick(cancel, Qt::LeftButton);
                    QTest::keyClick(window, Qt::Key_Escape);
                }
                openAfterAsking = window->isVisible();
                released.open();
                phase = 1;
                return false;
            }
            if (!drained)
                return false;
            openWhenDrained = window->isVisible();
            finishing.open();
            return true;
        });
        hub()->startTask(utf8("切片"), 5);
        // Both gates are opened again in case the poller never got through its phases; the job
        // could not end otherwise.
        released.open();
        finishing.open();
        waitForJobEnd();

        EXPECT_EQ(cancelledAfterAsking, c.confirm);
        EXPECT_FALSE(hub()->cancelled) << "a cancel ends with its job";
        EXPECT_TRUE(openAfterAsking);
        EXPECT_TRUE(openWhenDrained) << "the window closes only on finished";
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(done.count(), 1);
        if (c.confirm) {
            // Only items already handed out are finished after the cancel, so the count stays
            // below 1000; how far below depends on timing.
            EXPECT_LT(ran.load(), kItems);
        } else {
            EXPECT_EQ(ran.load(), kItems);
        }
        EXPECT_EQ(AutoProcessRun::isActive(), !c.confirm) << "a confirmed cancel ends the automatic run";

        const std::vector<DialogRequest>& asked = answers.requests();
        ASSERT_EQ(asked.size(), c.confirm ? 3u : 1u);
        EXPECT_EQ(asked[0].ask, DialogAsk::Confirm);
        EXPECT_EQ(asked[0].text, utf8("确定要取消当前处理进程吗？"));
        EXPECT_EQ(asked[0].type, 1);
        EXPECT_EQ(asked[0].buttons, 0);
        EXPECT_EQ(asked[0].seconds, 0);
        for (size_t i = 1; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].ask, DialogAsk::Message);
            EXPECT_EQ(asked[i].text, utf8("取消指令已经发送，请耐心等待..."));
            EXPECT_EQ(asked[i].type, 0);
            EXPECT_EQ(asked[i].seconds, 0);
        }
    }
}

TEST_F(ProgressWindow, JobThatEndedBeforeBeginFinishesAtOnce)
{
    // Three ways in which startTask finds no running job. In none of them may the window wait for
    // a finished signal still to come, for in the first it has been delivered already and in the
    // last there is none.
    const struct {
        const char* what;
        std::function<void()> before;
    } cases[] = {
        {"finished handled in an earlier event loop",
         [] {
             // The receiver limits the connection to this lambda, so the reference to delivered is
             // not used after it has gone.
             QObject receiver;
             bool delivered = false;
             QObject::connect(hub(), &bvk::SynchMP::finished, &receiver, [&] { delivered = true; });
             ASSERT_TRUE(gf_startBackgroundJob([] {}));
             QElapsedTimer clock;
             clock.start();
             while (!delivered && clock.elapsed() < 60000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             ASSERT_TRUE(delivered);
         }},
        {"finished still queued",
         [] {
             ASSERT_TRUE(gf_startBackgroundJob([] {}));
             // Waiting without an event loop leaves the finished signal in the queue, where
             // startTask finds it.
             waitForJobEnd();
         }},
        {"no job at all", [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy done(window, &ProgressDialogUI::hasDone);
        QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
        c.before();
        hub()->startTask(utf8("导出"), 2);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(done.count(), 1);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages[0][0].toString(), utf8("操作完成，总计耗时 [ 0:00:00 ] h:mm:ss"));

        // The early finish is used up: the next job's window waits for that job.
        bool stayed = false;
        EXPECT_TRUE(runHeldJob(utf8("导出"), 2, [&] { stayed = window->isVisible(); }));
        EXPECT_TRUE(stayed);
        // One finish for the early end and one for the held job. A finish left over from the first
        // would close the second window too soon or be counted as a third.
        EXPECT_EQ(done.count(), 2);
    }
}

TEST_F(ProgressWindow, AJobThatReportedAnErrorEndsOnItsErrorLineNotOnASuccessNotice)
{
    const QString refusal = utf8("布尔运算失败");
    const struct {
        const char* what;
        bool fromJob;     // sent on the job's thread, else on the GUI thread while the window shows
        bool beforeBegin; // the job ends before the window opens
    } cases[] = {
        {"job thread, window open", true, false},
        {"job thread, ended before the window opened", true, true},
        {"GUI thread during the job", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy done(window, &ProgressDialogUI::hasDone);
        QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
        if (c.beforeBegin) {
            // The error is sent before the window opens, so it has to be remembered until
            // startTask ends the job.
            ASSERT_TRUE(gf_startBackgroundJob([&] { emit hub()->sendMessage(refusal, true); }));
            waitForJobEnd();
            hub()->startTask(utf8("布尔运算"), 1);
        } else {
            Gate release;
            ASSERT_TRUE(gf_startBackgroundJob([&] {
                release.wait();
                if (c.fromJob)
                    emit hub()->sendMessage(refusal, true);
            }));
            Poller poller([&] {
                if (!window->isVisible())
                    return false;
                // Sent before the gate opens, so the error arrives while the job is surely still
                // running.
                if (!c.fromJob)
                    gf_sendMessage(refusal, true);
                release.open();
                return true;
            });
            hub()->startTask(utf8("布尔运算"), 1);
            release.open();
            waitForJobEnd();
        }
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(done.count(), 1);
        // The error is the only message: a success notice after it would make the count 2.
        ASSERT_EQ(messages.count(), 1) << messages.last()[0].toString().toStdString();
        EXPECT_EQ(messages[0][0].toString(), refusal);
        EXPECT_TRUE(messages[0][1].toBool());

        // The next job that reports nothing ends with the notice again.
        messages.clear();
        EXPECT_TRUE(runHeldJob(utf8("布尔运算"), 1, [] {}));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_GE(noticeSeconds(messages[0][0].toString()), 0) << messages[0][0].toString().toStdString();
        EXPECT_FALSE(messages[0][1].toBool());
    }

    // A status line (not an error) keeps the notice.
    QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
    EXPECT_TRUE(runHeldJob(utf8("布尔运算"), 1, [] { gf_sendMessage(utf8("已更新"), false); }));
    // Message 0 is the status line and message 1 the notice, since only a message sent with the
    // error flag holds the notice back.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_GE(noticeSeconds(messages[1][0].toString()), 0);
}

TEST_F(ProgressWindow, AutomaticRunKeepsItsClockAndPostsTheNoticeAfterItsLastStep)
{
    // A run at step 3 keeps its clock and posts nothing, because more steps follow; at the last
    // step it posts the time of the whole run. Without a run, startTask restarts the clock and
    // each job posts its own notice.
    const struct {
        const char* what;
        bool active;
        uint8_t step;
        bool notice;
        bool clockKept;
    } cases[] = {
        {"run at step 3", true, 3, false, true},
        {"run at its last step", true, AutoProcessRun::kLastStep, true, true},
        {"no run", false, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.active) {
            AutoProcessRun::start();
            AutoProcessRun::state().step = c.step;
        } else {
            AutoProcessRun::end();
        }
        // The run began five seconds ago.
        const QDateTime runStart = QDateTime::fromMSecsSinceEpoch(gf_currentMSecs() - 5000);
        // startTask either leaves this value alone or overwrites it, so comparing it afterwards
        // tells whether the clock was kept. A kept clock shows at least 5 seconds.
        hub()->startTime = runStart;
        QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
        EXPECT_TRUE(runHeldJob(utf8("布局"), 2, [] {}));
        EXPECT_EQ(hub()->startTime == runStart, c.clockKept);
        ASSERT_EQ(messages.count(), c.notice ? 1 : 0);
        if (c.notice) {
            const int shown = noticeSeconds(messages[0][0].toString());
            EXPECT_GE(shown, c.clockKept ? 5 : 0) << "the clock counts the whole run";
        }
        EXPECT_EQ(AutoProcessRun::isActive(), c.active);
    }
}

// An automatic run ends with the completion notice only when none of its steps reported an
// error; its last job starts just before the run is ended, as the export step does. A job after
// the run is judged on its own.
TEST_F(ProgressWindow, AutomaticRunWithAFailedStepEndsWithoutTheNotice)
{
    const QString refusal = utf8("修复失败");
    auto isNotice = [](const QList<QVariant>& m) { return noticeSeconds(m[0].toString()) >= 0; };
    auto lastJob = [&](QSignalSpy& messages) {
        Gate release;
        EXPECT_TRUE(gf_startBackgroundJob([&] { release.wait(); }));
        // The run is no longer active when startTask is called, yet an error from one of its
        // earlier steps still has to hold back the notice of this job.
        AutoProcessRun::end();
        Poller poller([&] {
            if (!window->isVisible())
                return false;
            release.open();
            return true;
        });
        hub()->startTask(utf8("导出"), 2);
        release.open();
        waitForJobEnd();
        // Only notices are counted, since the same spy has also recorded the error of the failed
        // step.
        return int(std::count_if(messages.begin(), messages.end(), isNotice));
    };
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "a step failed" : "every step passed");
        AutoProcessRun::start();
        AutoProcessRun::state().step = 4;
        QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
        EXPECT_TRUE(runHeldJob(utf8("修复"), 2, [&] {
            if (failed)
                gf_sendMessage(refusal, true);
        }));
        AutoProcessRun::state().step = AutoProcessRun::kLastStep;
        EXPECT_EQ(lastJob(messages), failed ? 0 : 1);
        EXPECT_FALSE(AutoProcessRun::isActive());

        // A new spy for a job outside the run: it gets its notice even when the run before it had
        // failed.
        QSignalSpy later(hub(), &bvk::SynchMP::sendMessage);
        EXPECT_TRUE(runHeldJob(utf8("布局"), 2, [] {}));
        EXPECT_EQ(std::count_if(later.begin(), later.end(), isNotice), 1) << "a job after the run";
    }
}

TEST(AutomaticRun, StartingSetsTheFlagTheStepAndTheHubsClock)
{
    DentSettings& dent = DentSettings::instance();
    // The step, the flag and the clock are set to values that start() has to change, so leftovers
    // from an earlier test cannot make the checks pass.
    dent.step = 5;
    dent.auto_job = false;
    hub()->startTime = QDateTime();
    // Taken before start(), so that this time and the one read afterwards enclose the hub's start
    // time.
    const int64_t before = gf_currentMSecs();
    AutoProcessRun::start();
    EXPECT_TRUE(dent.auto_job);
    EXPECT_TRUE(AutoProcessRun::isActive());
    EXPECT_EQ(AutoProcessRun::currentStep(), 0);
    EXPECT_GE(hub()->startTime.toMSecsSinceEpoch(), before);
    EXPECT_LE(hub()->startTime.toMSecsSinceEpoch(), gf_currentMSecs());
    AutoProcessRun::end();
    EXPECT_FALSE(dent.auto_job);
}

// The job ends while the cancel question is open: the confirmed cancel then finds no job, the
// job's end is not announced as a success, and a parallel run after it still does every item.
TEST_F(ProgressWindow, CancelConfirmedAfterTheJobEndedStopsNoLaterRun)
{
    Gate released;
    ASSERT_TRUE(gf_startBackgroundJob([&] { released.wait(); }));
    int asked = 0;
    QSignalSpy done(window, &ProgressDialogUI::hasDone);
    QSignalSpy finished(hub(), &bvk::SynchMP::finished);
    QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
    bool doneWhileAsked = false;
    // The hook stands in for the question and runs inside the click on cancel. It lets the job
    // end, handles events until finished has arrived, and only then answers yes, so the
    // confirmation meets a job that is already over.
    gf_setDialogAnswerHook([&](const DialogRequest& request) {
        if (request.ask == DialogAsk::Confirm) {
            ++asked;
            released.open();
            QElapsedTimer wait;
            wait.start();
            while (finished.isEmpty() && wait.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // 50 ms more of event handling give the window every chance to react to finished; done
            // must stay empty all the same.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            doneWhileAsked = !done.isEmpty();
        }
        return DialogReply{true, QVariant()};
    });
    Poller poller([&] {
        if (!window->isVisible())
            return false;
        QTest::mouseClick(child<QPushButton>("btn_cancel"), Qt::LeftButton);
        return true;
    });
    hub()->startTask(utf8("切片"), 5);
    released.open();
    waitForJobEnd();
    // The hook refers to locals of this test and has to be removed before they go.
    gf_setDialogAnswerHook(DialogAnswerHook());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(doneWhileAsked) << "the job's end waits for the answer";
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(window->isVisible()) << "the finish closes the window once the question is answered";
    EXPECT_FALSE(hub()->cancelled);
    for (const QList<QVariant>& m : messages)
        EXPECT_LT(noticeSeconds(m[0].toString()), 0) << "success announced: " << m[0].toString().toStdString();

    // Runs with no job and no window. A cancel left set would make it skip items, so all 50 have
    // to be counted.
    std::atomic<int> ran{0};
    bvk::MultiTaskMP task;
    std::vector<int> ids(50);
    std::iota(ids.begin(), ids.end(), 0);
    task.setItems(ids);
    task.job = [&](int32_t) { ran.fetch_add(1); };
    gf_runParallel(&task);
    EXPECT_EQ(ran.load(), 50);
}

// While the user is asked whether to cancel, the job's parallel run hands out no item: the job
// stops at the question. Confirmed, it ends on the cancelled line and not on the completion
// notice; declined, it runs on to its end and the notice. A later run does every item.
TEST_F(ProgressWindow, TheJobStopsAtTheCancelQuestionAndACancelledJobEndsOnACancelledLine)
{
    static const QRegularExpression cancelledLine(
        QString::fromUtf8("^操作已取消，总计耗时 \\[ \\d+:\\d\\d:\\d\\d \\] h:mm:ss$"));
    const int kItems = 400;
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "declined");
        hub()->threadCount = 4;
        std::atomic<int> started{0}, ran{0};
        // -1 means that the question was never asked. The click waits for 8 finished items, and an
        // item is counted as started before it is counted as finished, so at the question at least
        // 8 have started.
        int atQuestion = -1, afterWaiting = -1;
        gf_setDialogAnswerHook([&](const DialogRequest& request) {
            if (request.ask == DialogAsk::Confirm) {
                // Items are counted as they start, not as they end: an item handed out before
                // the question may still be running when a loaded machine gets to it. None
                // starts while the question is open.
                QThread::msleep(50);
                atQuestion = started.load();
                QElapsedTimer wait;
                wait.start();
                // Items take 2 ms each, so a run that went on during these 400 ms would start many
                // more and the two counts would differ.
                while (wait.elapsed() < 400)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                afterWaiting = started.load();
            }
            return DialogReply{confirm, QVariant()};
        });
        QSignalSpy messages(hub(), &bvk::SynchMP::sendMessage);
        ASSERT_TRUE(gf_startBackgroundJob([&] {
            bvk::MultiTaskMP task;
            std::vector<int> ids(kItems);
            std::iota(ids.begin(), ids.end(), 0);
            task.setItems(ids);
            task.job = [&](int32_t) {
                started.fetch_add(1);
                QThread::msleep(2);
                ran.fetch_add(1);
            };
            hub()->total = kItems;
            gf_runParallel(&task);
        }));
        Poller poller([&] {
            if (!window->isVisible() || ran.load() < 8)
                return false;
            QTest::mouseClick(child<QPushButton>("btn_cancel"), Qt::LeftButton);
            return true;
        });
        hub()->startTask(utf8("切片"), 5);
        waitForJobEnd();
        gf_setDialogAnswerHook(DialogAnswerHook());

        ASSERT_GE(atQuestion, 8);
        EXPECT_EQ(afterWaiting, atQuestion) << "items started while the question was open";
        EXPECT_FALSE(hub()->cancelled) << "a cancel ends with its job";
        ASSERT_FALSE(messages.isEmpty());
        // The line that closes a job is the last one sent, so it is this one that must be the
        // cancelled line or the notice.
        const QString last = messages.last()[0].toString();
        if (confirm) {
            EXPECT_LT(ran.load(), kItems);
            EXPECT_TRUE(cancelledLine.match(last).hasMatch()) << last.toStdString();
            // The cancelled line carries the error flag, unlike the completion notice.
            EXPECT_TRUE(messages.last()[1].toBool()) << "a cancelled job did not do its work";
        } else {
            EXPECT_EQ(ran.load(), kItems);
            EXPECT_GE(noticeSeconds(last), 0) << last.toStdString();
        }
        if (confirm) {
            for (const QList<QVariant>& m : messages)
                EXPECT_LT(noticeSeconds(m[0].toString()), 0) << "success announced after a cancel";
        }

        // The next job is not touched by the cancel: every item and the notice.
        std::atomic<int> later{0};
        // A separate spy, so that the single notice expected here is not mixed up with the lines
        // of the cancelled job.
        QSignalSpy next(hub(), &bvk::SynchMP::sendMessage);
        EXPECT_TRUE(runHeldJob(utf8("切片"), 5, [] {}));
        bvk::MultiTaskMP task;
        std::vector<int> ids(50);
        std::iota(ids.begin(), ids.end(), 0);
        task.setItems(ids);
        task.job = [&](int32_t) { later.fetch_add(1); };
        gf_runParallel(&task);
        EXPECT_EQ(later.load(), 50);
        ASSERT_EQ(next.count(), 1);
        EXPECT_GE(noticeSeconds(next[0][0].toString()), 0);
    }
}

TEST_F(ProgressWindow, LanguageChangeRetranslatesTheLabelsAndTheCancelButton)
{
    auto* cancel = child<QPushButton>("btn_cancel");
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The language change reaches widgets as a posted event and no event loop runs here, so it is
    // delivered by hand; without this the labels would still show the old text.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(child<QLabel>("label")->text(), utf8("T:完成进度"));
    EXPECT_EQ(child<QLabel>("label_2")->text(), utf8("T:运行时间"));
    EXPECT_EQ(cancel->text(), utf8("T:取消"));
    EXPECT_EQ(cancel->toolTip(), utf8("T:取消"));
    // Removing the translator is a language change too: after delivery the labels must show their
    // source texts again, without the "T:" mark.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(child<QLabel>("label")->text(), utf8("完成进度"));
    EXPECT_EQ(cancel->text(), utf8("取消"));
}

} // namespace
