/*
 * Drives the shared modal dialog host through real showings and checks the registry that hands out
 * its pages. A test first builds a HostDriver with one step per expected showing, then calls
 * execPage, which blocks in the host's event loop while the driver plays the steps. Once it
 * returns, the test compares the result, the page's hook counts and the snapshot taken as the host
 * opened. The driver has to exist before the request, since its event filter must see the show
 * event. Host and registered pages outlive a single request, so the tests also check what one
 * showing leaves for the next.
 */
#include "ui/kit/GlobalDialogUI.h"

#include "HostDriver.h"
#include "KitTestApp.h"
#include "ui/kit/DilgUI_Interface.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/WindowHelpers.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStackedWidget>

#include <memory>

using namespace kit_test;

namespace {

// Counts the host's calls of its hooks.
class RecordingPage : public DilgUI_Interface {
public:
    // The name doubles as window title, which lets a test tell from the host's title which page is
    // shown. The page has no parent, so the test that declares it owns it.
    explicit RecordingPage(const char* name) : DilgUI_Interface(name, nullptr)
    {
        setWindowTitle(QString::fromUtf8(name));
        finishSetup();
    }
    void onOkay() override { ++okays; }
    void onCancel() override { ++cancels; }
    int okays = 0;
    int cancels = 0;
};

// Looks the stack up by object name. findChild gives null when nothing matches, and callers use
// the result unchecked, so renaming the widget would crash these tests rather than fail them.
QStackedWidget* pageStack(GlobalDialogUI* host)
{
    return host->findChild<QStackedWidget*>(QStringLiteral("stkw_dilg"));
}

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// One row holds the request (both button kinds and closeOnOk), the step that answers it, and what
// must follow. okText is compared only when okVisible is true, so a row with a hidden OK button
// can leave it empty.
struct CloseCase {
    const char* what;
    int cancelKind;
    int okKind;
    bool closeOnOk;
    HostStep answer;
    bool expected;
    int okays;
    int cancels;
    bool okVisible;
    const char* okText;
    const char* cancelText;
};

// The result and the hooks are checked apart: Escape and a window system close return false
// without running either hook, while the cancel button returns false and runs onCancel once.
TEST(DialogHost, EachClosePathGivesItsResultAndHooks)
{
    const CloseCase cases[] = {
        {"one button, pressed", 0, 31, true, pressCancel, false, 0, 1, false, "", "确定"},
        {"yes pressed", 3, 2, true, pressOk, true, 1, 0, true, "是", "否"},
        {"no pressed", 3, 2, true, pressCancel, false, 0, 1, true, "是", "否"},
        {"escape", 3, 2, true, [](GlobalDialogUI* h) { pressKey(h, Qt::Key_Escape); }, false, 0, 0, true, "是", "否"},
        {"window system close", 1, 0, true, closeByWindowSystem, false, 0, 0, true, "确定", "取消"},
        {"enter presses nothing", 1, 0, true,
         [](GlobalDialogUI* h) {
             // Neither key may reach a button. The host has to be still open afterwards, and
             // Escape then ends the showing, since a step that left it open would block execPage
             // until the watchdog rejects the host.
             pressKey(h, Qt::Key_Return);
             pressKey(h, Qt::Key_Enter);
             EXPECT_TRUE(h->isVisible());
             pressKey(h, Qt::Key_Escape);
         },
         false, 0, 0, true, "确定", "取消"},
        {"OK on a host that stays open, then escape", 1, 0, false,
         [](GlobalDialogUI* h) {
             // With closeOnOk false, OK runs onOkay but leaves the host open. The later Escape
             // closes it, yet the row expects true with okays 1 and cancels 0: the accepted result
             // survives the way the host is closed.
             pressOk(h);
             EXPECT_TRUE(h->isVisible());
             pressKey(h, Qt::Key_Escape);
         },
         true, 1, 0, true, "确定", "取消"},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingPage page("RecordingPage");
        HostDriver driver({c.answer});
        EXPECT_EQ(GlobalDialogUI::execPage(&page, c.cancelKind, c.okKind, 0, c.closeOnOk), c.expected);
        EXPECT_EQ(page.okays, c.okays);
        EXPECT_EQ(page.cancels, c.cancels);
        // An assertion that ends the test, because the next line indexes the first showing.
        ASSERT_EQ(driver.showings().size(), 1u);
        const HostShowing& shown = driver.showings()[0];
        EXPECT_EQ(shown.okVisible, c.okVisible);
        if (c.okVisible) {
            EXPECT_EQ(shown.okText, utf8(c.okText));
        }
        EXPECT_TRUE(shown.cancelVisible);
        EXPECT_EQ(shown.cancelText, utf8(c.cancelText));
        EXPECT_EQ(shown.title, QStringLiteral("RecordingPage"));
        EXPECT_FALSE(shown.countdownActive);
        // The rows share one host, and a request made while a page runs is refused, so each row
        // must leave it hidden and not running.
        EXPECT_FALSE(GlobalDialogUI::instance()->isVisible());
        EXPECT_FALSE(GlobalDialogUI::isRunning());
    }
}

TEST(DialogHost, CountdownShowsTheFullCountAtOnceAndCancelsByItself)
{
    RecordingPage page("RecordingPage");
    QStringList captions;
    // This step presses nothing. It samples the caption every 20 ms until the host hides itself.
    // The step holds captions by reference, so the list is declared before the driver and outlives
    // the driver's polling timer.
    HostDriver driver({[&captions](GlobalDialogUI* host) {
        pollUntil([host, &captions] {
            if (!host->isVisible())
                return true;
            captions.append(cancelButton(host)->text());
            return false;
        });
    }});
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(GlobalDialogUI::execPage(&page, 0, 31, 2, true));
    // The count runs in whole seconds: it cannot end before two have passed.
    EXPECT_GE(clock.elapsed(), 1990);
    // Running out counts as pressing the cancel button, so onCancel runs once, unlike closing with
    // Escape.
    EXPECT_EQ(page.cancels, 1);
    EXPECT_EQ(page.okays, 0);
    ASSERT_EQ(driver.showings().size(), 1u);
    // The snapshot dates from the show event, so the full count must be in the caption, and the
    // timer running, before the window appears.
    EXPECT_EQ(driver.showings()[0].cancelText, utf8("确定(2)"));
    EXPECT_TRUE(driver.showings()[0].countdownActive);
    EXPECT_FALSE(countdownTimer(GlobalDialogUI::instance())->isActive());
    // Whatever the load, the caption only ever counts down.
    QString previous = utf8("确定(2)");
    for (const QString& caption : captions) {
        EXPECT_TRUE(caption == utf8("确定(2)") || caption == utf8("确定(1)")) << caption.toStdString();
        // The captions differ in one digit, so comparing strings orders them like the numbers.
        // Repeats are fine, as sampling is faster than the count: 2, 2, 1 passes, while 2, 1, 2
        // fails.
        EXPECT_LE(caption, previous);
        previous = caption;
    }
}

// Zero and negative seconds both mean no countdown: the caption carries no number and the host
// waits for a button.
TEST(DialogHost, NoCountdownForZeroOrNegativeSeconds)
{
    for (int seconds : {0, -3}) {
        RecordingPage page("RecordingPage");
        HostDriver driver({[](GlobalDialogUI* host) {
            EXPECT_FALSE(countdownTimer(host)->isActive());
            pressCancel(host);
        }});
        EXPECT_FALSE(GlobalDialogUI::execPage(&page, 1, 0, seconds, true));
        ASSERT_EQ(driver.showings().size(), 1u);
        EXPECT_EQ(driver.showings()[0].cancelText, utf8("取消")) << seconds;
        EXPECT_FALSE(driver.showings()[0].countdownActive);
        EXPECT_EQ(page.cancels, 1);
    }
}

TEST(DialogHost, CountdownClosedEarlyNeverFiresOnTheNextPage)
{
    // Two ways to leave before the count ends, one that skips the hooks and one that runs
    // onCancel. Both have to stop the timer.
    const std::pair<const char*, HostStep> earlyCloses[] = {
        {"escape", [](GlobalDialogUI* h) { pressKey(h, Qt::Key_Escape); }},
        {"button", pressCancel},
    };
    for (const auto& early : earlyCloses) {
        SCOPED_TRACE(early.first);
        RecordingPage counted("CountedPage");
        RecordingPage next("NextPage");
        QElapsedTimer clock;
        // The next page waits well past the end the first countdown would have had, then
        // answers OK: a stray countdown would have closed it as cancelled before.
        HostDriver driver({early.second, [&clock](GlobalDialogUI* host) {
                               pollUntil([host, &clock] {
                                   // The first page counts from 2 seconds, so 2700 ms leaves 700
                                   // ms for a leftover tick to show itself. The clock starts
                                   // before the first request and is read during the second.
                                   if (clock.elapsed() < 2700)
                                       return false;
                                   EXPECT_TRUE(host->isVisible());
                                   EXPECT_FALSE(countdownTimer(host)->isActive());
                                   // The previous page's numbered caption must be gone too, not
                                   // just its timer.
                                   EXPECT_EQ(cancelButton(host)->text(), utf8("取消"));
                                   pressOk(host);
                                   return true;
                               });
                           }});
        clock.start();
        EXPECT_FALSE(GlobalDialogUI::execPage(&counted, 0, 31, 2, true));
        EXPECT_FALSE(countdownTimer(GlobalDialogUI::instance())->isActive());
        EXPECT_TRUE(GlobalDialogUI::execPage(&next, 1, 0, 0, true));
        EXPECT_EQ(next.cancels, 0);
        EXPECT_EQ(next.okays, 1);
    }
}

TEST(DialogHost, RequestWhileAPageRunsIsRefusedAndChangesNothing)
{
    RecordingPage open("OpenPage");
    RecordingPage late("LatePage");
    late.setWindowTitle(QStringLiteral("late"));
    // Both flags start at the values the test must not end with, so a request that never ran, or
    // one that was accepted, fails the checks at the end.
    bool lateDone = false;
    bool lateResult = true;
    HostDriver driver({[&](GlobalDialogUI* host) {
        const QSize size = host->size();
        // A queued request, as a signal from a job delivers it while the page is open.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                // The late request differs from the open one in page, title, captions, countdown
                // and closeOnOk, so any setting applied before the refusal would show up in the
                // checks below.
                lateResult = GlobalDialogUI::execPage(&late, 1, 0, 1, false);
                lateDone = true;
            },
            Qt::QueuedConnection);
        // host and size are copied because they belong to the step, which has returned by the time
        // the polling runs. The variables taken by reference belong to the test itself.
        pollUntil([&, host, size] {
            if (!lateDone)
                return false;
            EXPECT_TRUE(host->isVisible());
            EXPECT_EQ(pageStack(host)->currentWidget(), &open);
            EXPECT_EQ(pageStack(host)->count(), 1);
            EXPECT_EQ(host->windowTitle(), QStringLiteral("OpenPage"));
            EXPECT_EQ(host->size(), size);
            EXPECT_EQ(okButton(host)->text(), utf8("是"));
            EXPECT_EQ(cancelButton(host)->text(), utf8("否"));
            EXPECT_FALSE(countdownTimer(host)->isActive());
            // Refusing the second request must not clear the running state of the first.
            EXPECT_TRUE(GlobalDialogUI::isRunning());
            // This also proves that the open page's closeOnOk still holds: had the late request's
            // false replaced it, OK would leave the host open.
            pressOk(host);
            return true;
        });
    }});
    EXPECT_TRUE(GlobalDialogUI::execPage(&open, 3, 2, 0, true));
    EXPECT_TRUE(lateDone);
    EXPECT_FALSE(lateResult);
    EXPECT_EQ(late.okays + late.cancels, 0);
    EXPECT_EQ(open.okays, 1);
    EXPECT_FALSE(GlobalDialogUI::isRunning());
}

TEST(DialogHost, StackHoldsOnlyTheShownPageAndTheHostTakesItsSize)
{
    RecordingPage first("FirstPage");
    RecordingPage second("SecondPage");
    first.setMinimumHeight(120);
    // Builds a step bound to one page. The inner lambda copies the pointer, since the parameter is
    // gone when the step plays.
    const auto checkStack = [](QWidget* expected) {
        return [expected](GlobalDialogUI* host) {
            EXPECT_EQ(pageStack(host)->count(), 1);
            EXPECT_EQ(pageStack(host)->currentWidget(), expected);
            // The host adds 50 to the page's size hint in each direction, so a page with a hint
            // 480 wide gives a host 530 wide.
            EXPECT_EQ(host->size(), expected->sizeHint() + QSize(50, 50));
            EXPECT_EQ(host->windowTitle(), expected->windowTitle());
            pressOk(host);
        };
    };
    // The first page is shown twice in a row to check that adding it again does not leave a second
    // entry in the stack.
    HostDriver driver({checkStack(&first), checkStack(&first), checkStack(&second)});
    EXPECT_TRUE(GlobalDialogUI::execPage(&first, 1, 0, 0, true));
    EXPECT_TRUE(GlobalDialogUI::execPage(&first, 1, 0, 0, true));
    EXPECT_TRUE(GlobalDialogUI::execPage(&second, 1, 0, 0, true));
    // Taken out, not deleted: the page is used again later.
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(pageStack(GlobalDialogUI::instance())->indexOf(&first), -1);
    EXPECT_EQ(first.okays, 2);
    EXPECT_EQ(first.sizeHint().width(), 480);
}

TEST(DialogHost, HostIsMadeOnceCentredOverTheMainWindowAndForgottenWhenDestroyed)
{
    // Earlier tests may have left a host behind, and the creation checks need to start without
    // one. Deleting null is harmless if there was none.
    delete GlobalDialogUI::instance();
    ASSERT_EQ(GlobalDialogUI::instance(), nullptr);
    {
        auto main = std::make_unique<QWidget>();
        main->setGeometry(100, 100, 1001, 801);
        gf_setMainWindow(main.get());
        GlobalDialogUI::ensureInstance(main.get());
        GlobalDialogUI* host = GlobalDialogUI::instance();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->parentWidget(), main.get());
        // A host that exists is kept, whatever parent is passed later.
        GlobalDialogUI::ensureInstance(nullptr);
        EXPECT_EQ(GlobalDialogUI::instance(), host);

        // Title bar only: no close, minimize, maximize or help button.
        const Qt::WindowFlags buttons = Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint
                                        | Qt::WindowContextHelpButtonHint;
        EXPECT_EQ(host->windowType(), Qt::Window);
        EXPECT_TRUE(host->windowFlags() & Qt::WindowTitleHint);
        EXPECT_FALSE(host->windowFlags() & buttons);
        EXPECT_FALSE(host->isVisible());

        {
            RecordingPage page("RecordingPage");
            QPoint framePos;
            QPoint clientPos;
            HostDriver driver({[&](GlobalDialogUI* h) {
                framePos = h->pos();
                clientPos = h->geometry().topLeft();
                pressOk(h);
            }});
            EXPECT_TRUE(GlobalDialogUI::execPage(&page, 1, 0, 0, true));
            // Before its first showing a window has no frame yet, so the move places the client
            // area; later moves place the frame.
            const QPoint centred(100 + int((1001 - host->width()) * 0.5f), 100 + int((801 - host->height()) * 0.5f));
            EXPECT_TRUE(framePos == centred || clientPos == centred)
                << framePos.x() << "," << framePos.y() << " / " << clientPos.x() << "," << clientPos.y();
        }
        // The host is a child of the main window and dies with it, so the instance pointer has to
        // be reset or the next request would use a deleted host. The page and driver above are
        // already gone by then.
        main.reset();
    }
    EXPECT_EQ(GlobalDialogUI::instance(), nullptr);
    gf_setMainWindow(nullptr);

    // Without a main window the first request makes a host of its own.
    RecordingPage page("RecordingPage");
    HostDriver driver({pressOk});
    EXPECT_TRUE(GlobalDialogUI::execPage(&page, 1, 0, 0, true));
    ASSERT_NE(GlobalDialogUI::instance(), nullptr);
    EXPECT_EQ(GlobalDialogUI::instance()->parent(), nullptr);
    // A null page is refused without a showing. The driver has one step, already used above, so a
    // second showing would fail the test.
    EXPECT_FALSE(GlobalDialogUI::execPage(nullptr, 1, 0, 0, true));
}

// A page of the test's own for the registry. Its constructor is private, and the friend
// declaration lets registeredPage in the base class create it.
class ProbePageUI : public DilgUI_Interface {
    Q_OBJECT
    friend class DilgUI_Interface;

public:
    // The parent matters only when the call creates the page; a page already registered comes back
    // with the parent it has.
    static ProbePageUI* instance(QWidget* parent) { return registeredPage<ProbePageUI>(parent); }

private:
    explicit ProbePageUI(QWidget* parent) : DilgUI_Interface("ProbePageUI", parent) { finishSetup(); }
};

TEST(DialogPages, RegistryFindsCreatesAndForgetsPages)
{
    // A missing name gets a null entry; the same name gives the same entry.
    DilgUI_Interface*& slot = DilgUI_Interface::pageSlot("NoSuchPage");
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(&DilgUI_Interface::pageSlot("NoSuchPage"), &slot);
    // The two names differ in their last letter alone, so the lookup has to compare the whole
    // name.
    EXPECT_NE(&DilgUI_Interface::pageSlot("NoSuchPagf"), &slot);

    // Made before the main window: no parent, and later getters find that page.
    QPointer<ProbePageUI> probe = ProbePageUI::instance(nullptr);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->parent(), nullptr);
    EXPECT_FALSE(probe->isVisible());
    EXPECT_EQ(DilgUI_Interface::pageSlot("ProbePageUI"), probe.data());
    QWidget main;
    EXPECT_EQ(ProbePageUI::instance(&main), probe.data());
    EXPECT_EQ(probe->parent(), nullptr);

    // Destroyed: the entry goes, and the next getter makes a new page with its parent.
    delete probe.data();
    EXPECT_EQ(DilgUI_Interface::pageSlot("ProbePageUI"), nullptr);
    ProbePageUI* again = ProbePageUI::instance(&main);
    EXPECT_EQ(again->parent(), &main);
    EXPECT_EQ(ProbePageUI::instance(nullptr), again);

    // The kit's pages register under their class names.
    MessageDialogUI* message = MessageDialogUI::instance(nullptr);
    InputDialogUI* input = InputDialogUI::instance(nullptr);
    EXPECT_EQ(DilgUI_Interface::pageSlot("MessageDialogUI"), message);
    EXPECT_EQ(DilgUI_Interface::pageSlot("InputDialogUI"), input);
    EXPECT_EQ(MessageDialogUI::instance(nullptr), message);
    EXPECT_EQ(message->objectName(), QStringLiteral("MessageDialogUI"));
    EXPECT_EQ(input->objectName(), QStringLiteral("InputDialogUI"));

    // Removing one page leaves the others registered.
    delete again;
    EXPECT_EQ(DilgUI_Interface::pageSlot("MessageDialogUI"), message);
    EXPECT_EQ(DilgUI_Interface::pageSlot("ProbePageUI"), nullptr);
}

TEST(DialogPages, LanguageChangeRenewsTooltipsOfPageAndHost)
{
    InputDialogUI* input = InputDialogUI::instance(nullptr);
    InputDialogUI::setPrompt(input, QStringLiteral("renamed"), false);
    QLabel* name = input->findChild<QLabel*>(QStringLiteral("lbl_name"));
    // The text has changed but the tooltip has not yet, which shows that the language event below
    // does the renewing.
    EXPECT_NE(name->toolTip(), QStringLiteral("renamed"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and be sent again to the host.
    QCoreApplication::sendEvent(input, &change);
    EXPECT_EQ(name->toolTip(), QStringLiteral("renamed"));

    // Makes the test independent of the others: run alone, it would find no host here.
    GlobalDialogUI::ensureInstance(nullptr);
    GlobalDialogUI* host = GlobalDialogUI::instance();
    cancelButton(host)->setText(QStringLiteral("later"));
    QCoreApplication::sendEvent(host, &change);
    EXPECT_EQ(cancelButton(host)->toolTip(), QStringLiteral("later"));
}

} // namespace

#include "GlobalDialogUITest.moc"
