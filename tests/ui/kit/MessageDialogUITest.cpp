/*
 * Checks messages and questions at two levels. The page tests call setMessage() directly and read
 * the labels, while the dialog tests make the blocking calls and let a HostDriver answer them and
 * record what was shown. Requests that cannot open a dialog, because one is already open or
 * because they are plain notices, are followed through the sendMessage signal of bvk::SynchMP. A
 * driver has to exist before the call it answers, since that call returns only after the dialog
 * has closed.
 */
#include "ui/kit/MessageDialogUI.h"

#include "HostDriver.h"
#include "KitTestApp.h"
#include "foundation/TaskRunners.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/Pickers.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace kit_test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QLabel* messageLabel()
{
    return MessageDialogUI::instance(nullptr)->findChild<QLabel*>(QStringLiteral("lbl_mesg"));
}

QLabel* iconLabel()
{
    return MessageDialogUI::instance(nullptr)->findChild<QLabel*>(QStringLiteral("lbl_icon"));
}

// Only the returned style sheet text is wanted here, so no label is passed.
QString colourSheet(int red, int green, int blue)
{
    return gf_setLabelColor(nullptr, red, green, blue);
}

TEST(MessagePage, LongTextIsCutAfter768UnitsWithTheWholeTextAsTooltip)
{
    MessageDialogUI* page = MessageDialogUI::instance(nullptr);
    // 767 Chinese characters and one z make exactly 768 UTF-16 units, the longest text shown
    // whole. The different last character would reveal a cut one unit too early.
    const QString exact = QString(767, QChar(0x4e2d)) + QLatin1Char('z');
    MessageDialogUI::setMessage(page, exact, 0);
    EXPECT_EQ(messageLabel()->text(), exact);
    EXPECT_EQ(messageLabel()->toolTip(), exact);

    // At 769 units the label shows the first 768 and the continuation mark, and only the tooltip
    // still has the final exclamation mark.
    const QString longer = exact + QLatin1Char('!');
    MessageDialogUI::setMessage(page, longer, 0);
    EXPECT_EQ(messageLabel()->text(), exact + QStringLiteral(" ... ...\n"));
    EXPECT_EQ(messageLabel()->toolTip(), longer);
}

TEST(MessagePage, ColourIconAndTitleFollowTheType)
{
    struct TypeCase {
        int type;
        const char* icon;
        QString sheet;
        const char* title;
    };
    const TypeCase cases[] = {
        {0, "msg_info", colourSheet(0, 0, 255), "提示"},
        {1, "msg_warn", colourSheet(240, 96, 0), "警告"},
        {2, "msg_err", colourSheet(255, 0, 0), "错误"},
        // Other types keep the colour of the message before (here the error's) and show no icon.
        {5, "", colourSheet(255, 0, 0), ""},
        {-1, "", colourSheet(255, 0, 0), ""},
    };
    MessageDialogUI* page = MessageDialogUI::instance(nullptr);
    // The cases share one page, so their order is part of the test: the unknown types expect red
    // only because the error case comes right before them.
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        MessageDialogUI::setMessage(page, QStringLiteral("text"), c.type);
        EXPECT_STREQ(MessageDialogUI::iconName(c.type), c.icon);
        EXPECT_EQ(messageLabel()->styleSheet(), c.sheet);
        EXPECT_EQ(page->windowTitle(), utf8(c.title));
        const QPixmap shown = iconLabel()->pixmap(Qt::ReturnByValue);
        if (*c.icon) {
            const QImage expected = QPixmap(gf_iconResource(QLatin1String(c.icon))).toImage();
            // Two null images compare equal, so a missing resource would otherwise pass unnoticed.
            ASSERT_FALSE(expected.isNull());
            EXPECT_EQ(shown.toImage(), expected);
        } else {
            EXPECT_TRUE(shown.isNull());
        }
    }
    // The last case had no icon, so these sizes hold for an empty icon label as well.
    EXPECT_EQ(iconLabel()->size(), QSize(60, 60));
    EXPECT_EQ(messageLabel()->width(), 475);
    EXPECT_EQ(page->sizeHint().width(), 560);
}

// One blocking call with the answer given to it and what the host must have shown. The okText is
// compared only when okVisible is true, so messages leave it empty.
struct AskCase {
    const char* what;
    std::function<bool()> ask;
    HostStep answer;
    bool expected;
    const char* text;
    const char* title;
    bool okVisible;
    const char* okText;
    const char* cancelText;
};

// Runs the call against the real host, answered by the case's step, and checks what it showed.
void checkAsk(const AskCase& c)
{
    SCOPED_TRACE(c.what);
    QString shownText;
    // The step runs while the dialog is open. It copies the text before answering, so the check
    // does not depend on what the page holds after closing.
    HostDriver driver({[&shownText, &c](GlobalDialogUI* host) {
        shownText = messageLabel()->text();
        c.answer(host);
    }});
    EXPECT_EQ(c.ask(), c.expected);
    EXPECT_EQ(shownText, utf8(c.text));
    // Exactly one dialog per call; fatal because the first entry is read next.
    ASSERT_EQ(driver.showings().size(), 1u);
    const HostShowing& shown = driver.showings()[0];
    EXPECT_EQ(shown.page, MessageDialogUI::instance(nullptr));
    EXPECT_EQ(shown.title, utf8(c.title));
    EXPECT_EQ(shown.okVisible, c.okVisible);
    if (c.okVisible) {
        EXPECT_EQ(shown.okText, utf8(c.okText));
    }
    EXPECT_EQ(shown.cancelText, utf8(c.cancelText));
}

TEST(MessageDialogs, ButtonsAndAnswersOfMessagesAndQuestions)
{
    // A message shows only the cancel button, labelled as confirmation, and returns false however
    // it is closed. For questions the third argument picks the labels: 2 gives yes and no, 0 gives
    // ok and cancel. The second argument sets the title, as the message type does. Escape counts
    // as a refusal.
    const AskCase cases[] = {
        {"message", [] { return MessageDialogUI::showMessage(QStringLiteral("m"), 0, 0); }, pressCancel, false, "m",
         "提示", false, "", "确定"},
        {"message closed by the window system",
         [] { return MessageDialogUI::showMessage(QStringLiteral("m"), 2, 0); }, closeByWindowSystem, false, "m",
         "错误", false, "", "确定"},
        {"yes/no confirmed", [] { return MessageDialogUI::askConfirm(QStringLiteral("q"), 1, 2, 0); }, pressOk, true,
         "q", "警告", true, "是", "否"},
        {"yes/no escaped", [] { return MessageDialogUI::askConfirm(QStringLiteral("q"), 1, 2, 0); },
         [](GlobalDialogUI* h) { pressKey(h, Qt::Key_Escape); }, false, "q", "警告", true, "是", "否"},
        {"yes/no refused", [] { return MessageDialogUI::askConfirm(QStringLiteral("q"), 1, 2, 0); }, pressCancel,
         false, "q", "警告", true, "是", "否"},
        {"ok/cancel confirmed", [] { return MessageDialogUI::askConfirm(QStringLiteral("q"), 1, 0, 0); }, pressOk,
         true, "q", "警告", true, "确定", "取消"},
    };
    for (const AskCase& c : cases)
        checkAsk(c);
}

TEST(MessageDialogs, CountdownsCloseMessagesAndRefuseQuestions)
{
    // Null steps give no answer, so both calls can return only through their countdown of 1.
    HostDriver driver({nullptr, nullptr});
    EXPECT_FALSE(MessageDialogUI::showMessage(QStringLiteral("soon gone"), 0, 1));
    EXPECT_FALSE(MessageDialogUI::askConfirm(QStringLiteral("no answer?"), 1, 2, 1));
    ASSERT_EQ(driver.showings().size(), 2u);
    // The remaining count stands on the cancel button, whose answer the countdown gives; the ok
    // button keeps its plain label.
    EXPECT_EQ(driver.showings()[0].cancelText, utf8("确定(1)"));
    EXPECT_EQ(driver.showings()[1].cancelText, utf8("否(1)"));
    EXPECT_EQ(driver.showings()[1].okText, utf8("是"));
}

TEST(MessageDialogs, RequestsDuringAnOpenQuestionAreRefusedAndMessagesKept)
{
    QSignalSpy spy(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    bool lateDone = false;
    // Starts as true so that it fails the final check if the late calls never run. The first call
    // assigns and the others are or-ed in, so a single accepted request would leave it true.
    bool lateResult = true;
    // Lies outside the range 0 to 10 requested below, so even a mere adjustment to that range
    // would show up as a change.
    int lateValue = 50;
    HostDriver driver({[&](GlobalDialogUI* host) {
        // Delivered by queued calls, as signals from a job would deliver them.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                lateResult = MessageDialogUI::showMessage(QStringLiteral("late error"), 2, 1);
                lateResult |= MessageDialogUI::showMessage(QStringLiteral("late note"), 0, 0);
                lateResult |= MessageDialogUI::askConfirm(QStringLiteral("late question"), 1, 0, 0);
                lateResult |= InputDialogUI::getInt(QStringLiteral("late number"), lateValue, 0, 10);
                lateDone = true;
            },
            Qt::QueuedConnection);
        // The late calls run only when the open question's event loop gets to them, so the checks
        // wait for lateDone. The question is confirmed last, since pressing ok closes the host
        // being examined.
        pollUntil([&, host] {
            if (!lateDone)
                return false;
            EXPECT_TRUE(host->isVisible());
            EXPECT_EQ(messageLabel()->text(), QStringLiteral("open question"));
            EXPECT_EQ(host->windowTitle(), utf8("警告"));
            EXPECT_EQ(okButton(host)->text(), utf8("是"));
            EXPECT_EQ(cancelButton(host)->text(), utf8("否"));
            // The first late message asked for a countdown of 1, which must not start on the
            // question already open.
            EXPECT_FALSE(countdownTimer(host)->isActive());
            pressOk(host);
            return true;
        });
    }});
    EXPECT_TRUE(MessageDialogUI::askConfirm(QStringLiteral("open question"), 1, 2, 0));
    EXPECT_TRUE(lateDone);
    EXPECT_FALSE(lateResult);
    EXPECT_EQ(lateValue, 50);
    // The two messages are passed on in order, but the question and the number request are not.
    // The second signal argument is true for the message of type 2 and false for type 0.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toString(), QStringLiteral("late error"));
    EXPECT_EQ(spy[0][1].toBool(), true);
    EXPECT_EQ(spy[1][0].toString(), QStringLiteral("late note"));
    EXPECT_EQ(spy[1][1].toBool(), false);
}

TEST(MessageDialogs, FinishedJobNoticeGoesToTheMessageLineWithoutATray)
{
    // The rest of the test holds only without a tray, so this condition is checked first.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
    QSignalSpy spy(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    MessageDialogUI::notifyDone(QStringLiteral("Slicing"));
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    MessageDialogUI::notifyDone(QStringLiteral("Packing"));
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toString(), utf8(" [ Slicing ] 已经完成"));
    EXPECT_EQ(spy[0][1].toBool(), false);
    // The whole sentence is translated, the bracketed name in its place.
    EXPECT_EQ(spy[1][0].toString(), utf8("T: [ Packing ] 已经完成"));
}

TEST(MessageDialogs, ExitQuestionAndExportReportTexts)
{
    // With a name, the exit question puts it in brackets; an empty name selects a general sentence
    // instead of showing empty brackets.
    const AskCase cases[] = {
        {"exit with a name", [] { return gf_confirmExit(QStringLiteral("Laminora")); }, pressOk, true,
         "确定要退出 [ Laminora ] 吗？", "警告", true, "确定", "取消"},
        {"exit without a name", [] { return gf_confirmExit(QString()); }, pressCancel, false, "确定要退出操作软件吗？",
         "警告", true, "确定", "取消"},
        {"export done",
         [] {
             // The report has no answer to compare, so the function returns a fixed false to fit
             // the table; the text, title and buttons are what is tested.
             gf_reportExport(utf8("参数"), QStringLiteral("/tmp/out/a.cfg"), true);
             return false;
         },
         pressCancel, false, "参数已经导出到文件 [ /tmp/out/a.cfg ] ", "提示", false, "", "确定"},
        {"export failed",
         [] {
             // On failure the message names what was being saved but leaves out the path.
             gf_reportExport(utf8("参数"), QStringLiteral("/tmp/out/a.cfg"), false);
             return false;
         },
         pressCancel, false, "参数保存失败，请稍后重试", "错误", false, "", "确定"},
    };
    for (const AskCase& c : cases)
        checkAsk(c);
}

} // namespace
