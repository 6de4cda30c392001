#include "ui/kit/WindowHelpers.h"

#include "KitTestApp.h"
#include "SaveShortcutWindow.h"
#include "foundation/UiSettings.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

class WindowHelpers : public ::testing::Test {
protected:
    void SetUp() override { gf_setMainWindow(nullptr); }
    void TearDown() override
    {
        gf_setMainWindow(nullptr);
        UiSettings::instance().jobRunning = false;
    }
};

struct CentreCase {
    QRect over;
    QSize widget;
    QPoint expected;
};

TEST_F(WindowHelpers, CentresOverTheRegisteredMainWindow)
{
    const CentreCase cases[] = {
        {QRect(100, 50, 801, 601), QSize(200, 101), QPoint(100 + 300, 50 + 250)},
        {QRect(0, 0, 640, 480), QSize(640, 480), QPoint(0, 0)},
        // Wider than the window: truncated toward zero (-52.5 -> -52), not floored.
        {QRect(10, 20, 100, 100), QSize(205, 101), QPoint(10 - 52, 20 + 0)},
        {QRect(-300, -7, 51, 50), QSize(10, 57), QPoint(-300 + 20, -7 - 3)},
    };
    QWidget main;
    gf_setMainWindow(&main);
    for (const CentreCase& c : cases) {
        main.setGeometry(c.over);
        QWidget widget;
        widget.resize(c.widget);
        gf_centerOnWindow(&widget);
        EXPECT_EQ(widget.pos(), c.expected) << c.over.x() << "," << c.over.width() << " / " << c.widget.width();
    }
}

TEST_F(WindowHelpers, NothingMovesWithoutAWindowToCentreOn)
{
    QWidget widget;
    widget.move(33, 44);
    gf_centerOnWindow(&widget);
    EXPECT_EQ(widget.pos(), QPoint(33, 44));
    gf_fixSizeAndCenter(&widget, 120, 90);
    EXPECT_EQ(widget.pos(), QPoint(33, 44));
    EXPECT_EQ(widget.minimumSize(), QSize(120, 90));
    EXPECT_EQ(widget.maximumSize(), QSize(120, 90));
    gf_centerOnWindow(nullptr);

    // A destroyed main window is forgotten.
    auto main = std::make_unique<QWidget>();
    gf_setMainWindow(main.get());
    EXPECT_EQ(gf_mainWindow(), main.get());
    main.reset();
    EXPECT_EQ(gf_mainWindow(), nullptr);
    gf_centerOnWindow(&widget);
    EXPECT_EQ(widget.pos(), QPoint(33, 44));
}

TEST_F(WindowHelpers, AnExplicitWindowWinsOverTheMainWindow)
{
    QWidget main;
    main.setGeometry(0, 0, 1000, 1000);
    gf_setMainWindow(&main);
    QWidget other;
    other.setGeometry(200, 300, 101, 51);
    QWidget widget;
    widget.resize(50, 20);
    gf_centerOnWindow(&widget, &other);
    EXPECT_EQ(widget.pos(), QPoint(200 + 25, 300 + 15));
}

TEST_F(WindowHelpers, FixedSizeFromTheHintThenCentred)
{
    QWidget main;
    main.setGeometry(100, 100, 801, 601);
    gf_setMainWindow(&main);
    QLabel widget(QStringLiteral("some text to give a size hint"));
    const QSize hint = widget.sizeHint();
    gf_fixSizeAndCenter(&widget, 0, 0);
    EXPECT_EQ(widget.size(), QSize(hint.width() + 10, hint.height()));
    EXPECT_EQ(widget.minimumSize(), widget.maximumSize());
    EXPECT_EQ(widget.pos(), QPoint(100 + int((801 - widget.width()) * 0.5f), 100 + int((601 - widget.height()) * 0.5f)));
    gf_fixSizeAndCenter(&widget, 301, 0);
    EXPECT_EQ(widget.size(), QSize(301, hint.height()));
    EXPECT_EQ(widget.x(), 100 + 250);
}

TEST_F(WindowHelpers, MenuAndMessageTitles)
{
    const char* const menus[] = {"文件(&F)", "编辑(&E)", "帮助(&H)", "参数(&P)", "显示(&S)"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gf_menuTitle(i), QString::fromUtf8(menus[i])) << i;
    EXPECT_TRUE(gf_menuTitle(5).isEmpty());
    EXPECT_EQ(gf_messageTitle(0), QString::fromUtf8("提示"));
    EXPECT_EQ(gf_messageTitle(1), QString::fromUtf8("警告"));
    EXPECT_EQ(gf_messageTitle(2), QString::fromUtf8("错误"));
    EXPECT_TRUE(gf_messageTitle(3).isEmpty());
    EXPECT_TRUE(gf_messageTitle(-1).isEmpty());

    // The title is translated, the mnemonic is not.
    kit_test::MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(gf_menuTitle(0), QString::fromUtf8("T:文件(&F)"));
    EXPECT_EQ(gf_messageTitle(2), QString::fromUtf8("T:错误"));
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(WindowHelpers, WaitReturnsWhenTheJobFlagClearsAndEventsRunMeanwhile)
{
    UiSettings::instance().jobRunning = true;
    bool queuedRan = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    bool queuedRanBeforeClear = false;
    QTimer::singleShot(100, &context, [&] {
        queuedRanBeforeClear = queuedRan;
        UiSettings::instance().jobRunning = false;
    });
    gf_waitWhileBusy();
    EXPECT_FALSE(UiSettings::instance().jobRunning);
    EXPECT_TRUE(queuedRan);
    EXPECT_TRUE(queuedRanBeforeClear);
}

TEST_F(WindowHelpers, WaitWithoutAJobReturnsAtOnce)
{
    bool queuedRan = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    gf_waitWhileBusy();
    // No event was processed: the flag was clear from the start.
    EXPECT_FALSE(queuedRan);
    QCoreApplication::processEvents();
    EXPECT_TRUE(queuedRan);
}

bool focusComesTo(QWidget* window)
{
    return QTest::qWaitFor(
        [window] {
            return QGuiApplication::focusWindow() == window->windowHandle() && QApplication::activeWindow() == window;
        },
        2000);
}

// A window shown and hidden again before its activation is handled: the activation arrives for a
// hidden window (as when the window manager focuses a dialog that the program already closed).
// Or a focused window is hidden and no activation follows (the offscreen platform, like a window
// manager that lost track, moves the focus nowhere). Without the watch the focus window stays the
// hidden one and no window shortcut of the window below matches until the user clicks it.
struct LateActivationCase {
    const char* what;
    bool focusedFirst; // the dialog had the focus before it was hidden
    bool overSecondDialog; // the hidden dialog was opened over another shown dialog
    bool modalShown; // a modal dialog was shown over the main window just before
    bool otherShownAtOnce; // another window is shown (and activated) in the same turn
    // The window manager takes no activation request for the main window (it counts it focused
    // already): the focus window stays the hidden dialog, which the keys then go to.
    bool mainRefusesRequests;
};

TEST_F(WindowHelpers, ALateActivationOfAHiddenWindowGoesBackToTheWindowBelow)
{
    gf_watchHiddenActivation();
    const LateActivationCase cases[] = {
        {"over the main window", false, false, false, false, false},
        {"over a dialog over the main window", false, true, false, false, false},
        {"while a modal dialog is shown", false, false, true, false, false},
        {"followed by a real activation", false, false, false, true, false},
        {"hidden while it has the focus", true, false, false, false, false},
        {"hidden while it has the focus, over a dialog", true, true, false, false, false},
        {"hidden while it has the focus, no request taken", true, false, false, false, true},
        {"over the main window, no request taken", false, false, false, false, true},
    };
    for (const LateActivationCase& c : cases) {
        SaveShortcutWindow window;
        QWidget& main = window.main;
        const int& saves = window.saves;
        main.show();
        ASSERT_TRUE(focusComesTo(&main)) << c.what;
        if (c.mainRefusesRequests)
            main.windowHandle()->setFlags(main.windowHandle()->flags() | Qt::WindowDoesNotAcceptFocus);

        QWidget* expected = &main;
        QDialog second(&main);
        second.setGeometry(150, 150, 200, 150);
        if (c.overSecondDialog) {
            second.show();
            ASSERT_TRUE(focusComesTo(&second)) << c.what;
            expected = &second;
        }
        QDialog modal(&main);
        modal.setModal(true);
        modal.setGeometry(160, 160, 200, 150);
        if (c.modalShown) {
            modal.show();
            expected = &modal;
        }
        QDialog quick(c.overSecondDialog ? static_cast<QWidget*>(&second) : &main);
        quick.setGeometry(200, 200, 100, 80);
        QWidget other;
        other.setGeometry(500, 100, 100, 80);
        quick.show();
        if (c.focusedFirst) {
            ASSERT_TRUE(focusComesTo(&quick)) << c.what;
        }
        quick.hide();
        if (c.otherShownAtOnce) {
            other.show();
            expected = &other;
        }
        // The activations the platform queued are handled here, the hidden dialog's last but one
        // at most; then longer than the watch waits for a real activation.
        QTest::qWait(400);
        if (c.mainRefusesRequests) {
            EXPECT_TRUE(QTest::qWaitFor([&main] { return QApplication::activeWindow() == &main; }, 2000))
                << c.what << ": active " << QApplication::activeWindow();
            QWindow* keys = QGuiApplication::focusWindow();
            ASSERT_TRUE(keys) << c.what;
            QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(saves, 1) << c.what;
            main.windowHandle()->setFlags(main.windowHandle()->flags() & ~Qt::WindowDoesNotAcceptFocus);
        } else {
            EXPECT_TRUE(focusComesTo(expected)) << c.what << ": active " << QApplication::activeWindow()
                                                << (QApplication::activeWindow() == &quick ? " (the hidden dialog)" : "");
            if (expected == &main) {
                QTest::keyClick(main.windowHandle(), Qt::Key_S, Qt::ControlModifier);
                EXPECT_EQ(saves, 1) << c.what;
            }
        }
        other.hide();
        modal.hide();
        second.hide();
        main.hide();
        QCoreApplication::processEvents();
    }
}

} // namespace
