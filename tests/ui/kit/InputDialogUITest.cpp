/*
 * Plays a user at the input prompts for numbers, text, list and map choices, and at the password
 * check built on them. Each prompt call blocks in the modal host while a HostDriver step works the
 * widgets, then the test compares the returned flag and the value passed by reference. The prompts
 * share one InputDialogUI page, which the steps reach through its instance getter, so settings of
 * one call could leak into the next. Several tests therefore run different prompts in sequence and
 * check which field shows and what it starts with.
 */
#include "ui/kit/InputDialogUI.h"

#include "HostDriver.h"
#include "KitTestApp.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/PasswordVerifier.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>

using namespace kit_test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Finds a widget of the shared page by type and object name, and gives null if either does not
// match. Callers that do not care about the type ask for QWidget.
template <typename T>
T* pageChild(const char* name)
{
    return InputDialogUI::instance(nullptr)->findChild<T*>(QLatin1String(name));
}

// The names of the input widgets visible in the page.
QStringList visibleInputs()
{
    // Visibility is taken relative to the page, so the answer tells which fields the prompt hid
    // and does not depend on the page being on screen. Comparing the whole list with one name also
    // catches a second field left showing.
    QStringList names;
    for (const char* name : {"spb_int", "spb_real", "txt_text", "cmb_items"}) {
        if (pageChild<QWidget>(name)->isVisibleTo(InputDialogUI::instance(nullptr)))
            names.append(QLatin1String(name));
    }
    return names;
}

TEST(InputDialogs, NumbersShowClampedAndComeBackOnOk)
{
    // The column shown serves twice: it is the number in the box at opening and the value the
    // caller gets after OK.
    struct IntCase {
        int start, min, max, shown;
    };
    // Start 50 in 0 to 10 becomes 10, -5 becomes 0, and 7 stays. The last row has a range wholly
    // below zero, where 7 becomes the upper end, -10.
    const IntCase ints[] = {{50, 0, 10, 10}, {-5, 0, 10, 0}, {7, 0, 10, 7}, {7, -20, -10, -10}};
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.start);
        // Lies outside each range in the table, so a step that never ran cannot pass for a correct
        // reading.
        int shown = -1000;
        HostDriver driver({[&shown](GlobalDialogUI* host) {
            shown = pageChild<QSpinBox>("spb_int")->value();
            EXPECT_EQ(visibleInputs(), QStringList{QStringLiteral("spb_int")});
            pressOk(host);
        }});
        int value = c.start;
        EXPECT_TRUE(InputDialogUI::getInt(utf8("宽度"), value, c.min, c.max));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(value, c.shown);
        ASSERT_EQ(driver.showings().size(), 1u);
        // The title is the label with a prefix for input, while the label itself appears unchanged
        // beside the field.
        EXPECT_EQ(driver.showings()[0].title, utf8("输入宽度"));
        EXPECT_EQ(driver.showings()[0].okText, utf8("确定"));
        EXPECT_EQ(driver.showings()[0].cancelText, utf8("取消"));
        EXPECT_EQ(pageChild<QLabel>("lbl_name")->text(), utf8("宽度"));
    }

    struct RealCase {
        double start, min, max, shown;
    };
    // The first row shows that the box keeps three decimals: 1.23456 comes back as 1.235 although
    // nobody edited it. The others are clamped, 50.5 to 10 and -0.5 to 0.25.
    const RealCase reals[] = {{1.23456, 0, 10, 1.235}, {50.5, 0, 10, 10}, {-0.5, 0.25, 10, 0.25}};
    for (const RealCase& c : reals) {
        SCOPED_TRACE(c.start);
        HostDriver driver({[](GlobalDialogUI* host) {
            EXPECT_EQ(visibleInputs(), QStringList{QStringLiteral("spb_real")});
            pressOk(host);
        }});
        double value = c.start;
        EXPECT_TRUE(InputDialogUI::getReal(utf8("高度"), value, c.min, c.max));
        EXPECT_DOUBLE_EQ(value, c.shown);
    }

    // Cancelled: the caller's value stays, though the box showed it clamped.
    HostDriver driver({pressCancel, [](GlobalDialogUI* h) { pressKey(h, Qt::Key_Escape); }});
    int value = 50;
    EXPECT_FALSE(InputDialogUI::getInt(utf8("宽度"), value, 0, 10));
    EXPECT_EQ(value, 50);
    double real = 50.5;
    EXPECT_FALSE(InputDialogUI::getReal(utf8("高度"), real, 0, 10));
    // Compared exactly, since a cancelled prompt must not write the value at all, not even
    // rounded.
    EXPECT_EQ(real, 50.5);
}

TEST(InputDialogs, TextPromptInputMethodAndEcho)
{
    // Input method and echo are set independently: the input method follows allowNonAscii, the
    // echo follows password. The last row has both on, so a hidden entry alone must not turn the
    // input method off.
    struct TextCase {
        bool allowNonAscii, password;
        const char* label;
        const char* title;
        bool inputMethod;
        QLineEdit::EchoMode echo;
    };
    // Without non-ASCII input the label gains an (ASCII) suffix, and the title is built from that
    // longer label.
    const TextCase cases[] = {
        {false, true, "密码(ASCII)", "输入密码(ASCII)", false, QLineEdit::Password},
        {false, false, "密码(ASCII)", "输入密码(ASCII)", false, QLineEdit::Normal},
        {true, false, "密码", "输入密码", true, QLineEdit::Normal},
        {true, true, "密码", "输入密码", true, QLineEdit::Password},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each row, because the page and its signal are shared and the count must
        // start at zero.
        QSignalSpy returns(InputDialogUI::instance(nullptr), &InputDialogUI::pressOkay);
        HostDriver driver({[&c, &returns](GlobalDialogUI* host) {
            QLineEdit* field = pageChild<QLineEdit>("txt_text");
            EXPECT_EQ(visibleInputs(), QStringList{QStringLiteral("txt_text")});
            EXPECT_EQ(pageChild<QLabel>("lbl_name")->text(), utf8(c.label));
            EXPECT_EQ(field->testAttribute(Qt::WA_InputMethodEnabled), c.inputMethod);
            EXPECT_EQ(field->echoMode(), c.echo);
            EXPECT_EQ(field->text(), QStringLiteral("start"));
            // The starting text is selected: typing replaces it.
            QTest::keyClicks(field, QStringLiteral("typed"));
            // Return confirms, as OK does.
            QTest::keyClick(field, Qt::Key_Return);
            // Exactly one signal: a Return handled by both the field and the page would count
            // twice. The key is processed before keyClick returns, so the host is already closed
            // here.
            EXPECT_EQ(returns.count(), 1);
            EXPECT_FALSE(host->isVisible());
        }});
        QString text = QStringLiteral("start");
        EXPECT_TRUE(InputDialogUI::getText(utf8("密码"), text, c.allowNonAscii, c.password));
        EXPECT_EQ(text, QStringLiteral("typed"));
        ASSERT_EQ(driver.showings().size(), 1u);
        EXPECT_EQ(driver.showings()[0].title, utf8(c.title));
    }
}

// Covers the four field types and both keys. On its own the host ignores Return and Enter, so the
// confirmation has to come from the page's fields.
TEST(InputDialogs, ReturnOrEnterInAnyFieldConfirms)
{
    const struct {
        const char* field;
        Qt::Key key;
    } cases[] = {{"spb_int", Qt::Key_Return}, {"spb_real", Qt::Key_Enter}, {"txt_text", Qt::Key_Enter},
                 {"cmb_items", Qt::Key_Return}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        HostDriver driver({[&c](GlobalDialogUI* host) {
            QWidget* field = pageChild<QWidget>(c.field);
            // A failure here returns from the step and not from the test; the host then stays open
            // until the driver's watchdog rejects it.
            ASSERT_TRUE(field->isVisible());
            if (auto* number = qobject_cast<QSpinBox*>(field)) {
                // The box opens with 1. Selecting it makes the typed 7 replace it; otherwise the
                // digits would join into a number above the maximum of 10.
                number->selectAll();
                QTest::keyClicks(number, QStringLiteral("7"));
            } else if (auto* real = qobject_cast<QDoubleSpinBox*>(field)) {
                real->selectAll();
                QTest::keyClicks(real, QStringLiteral("2.5"));
            } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                QTest::keyClicks(edit, QStringLiteral("name"));
            } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
                // The combo box is changed directly, so its key press tests the confirmation and
                // not the selection.
                combo->setCurrentIndex(1);
            }
            QTest::keyClick(field, c.key);
            EXPECT_FALSE(host->isVisible());
        }});
        const QString field = QLatin1String(c.field);
        bool accepted = false;
        if (field == QLatin1String("spb_int")) {
            int value = 1;
            accepted = InputDialogUI::getInt(utf8("数量"), value, 0, 10);
            // The typed number has to be taken over by the box before the prompt reads it, or the
            // caller would get the old 1.
            EXPECT_EQ(value, 7);
        } else if (field == QLatin1String("spb_real")) {
            double value = 1;
            accepted = InputDialogUI::getReal(utf8("高度"), value, 0, 10);
            EXPECT_DOUBLE_EQ(value, 2.5);
        } else if (field == QLatin1String("txt_text")) {
            QString text;
            accepted = InputDialogUI::getText(utf8("名称"), text, true, false);
            EXPECT_EQ(text, QStringLiteral("name"));
        } else {
            int index = 0;
            accepted = InputDialogUI::getListItem(utf8("类型"), index, {QStringLiteral("a"), QStringLiteral("b")});
            EXPECT_EQ(index, 1);
        }
        EXPECT_TRUE(accepted);
        EXPECT_EQ(driver.showings().size(), 1u);
    }
}

TEST(InputDialogs, AHintShowsAboveTheFieldOnlyWhenGiven)
{
    // The order matters: the run without a hint comes second, so a hint left over from the first
    // would be noticed.
    for (const QString& hint : {utf8("请在首选项中切换场景"), QString()}) {
        SCOPED_TRACE(hint.toStdString());
        HostDriver driver({[&hint](GlobalDialogUI* host) {
            auto* shown = pageChild<QLabel>("lbl_hint");
            EXPECT_EQ(shown->isVisible(), !hint.isEmpty());
            if (!hint.isEmpty()) {
                EXPECT_EQ(shown->text(), hint);
                EXPECT_TRUE(shown->wordWrap());
                // The hint above the field, both inside the host.
                QLineEdit* edit = pageChild<QLineEdit>("txt_text");
                // Both widgets are mapped to the host, since positions relative to different
                // parents could not be compared.
                const int fieldTop = edit->mapTo(host, QPoint(0, 0)).y();
                EXPECT_LE(shown->mapTo(host, QPoint(0, shown->height())).y(), fieldTop);
                // The wrapped hint takes extra height, and the host has to grow with it so that
                // the field is not cut off at the bottom.
                EXPECT_LE(fieldTop + edit->height(), host->height());
            }
            pressCancel(host);
        }});
        QString text;
        EXPECT_FALSE(InputDialogUI::getText(utf8("密码"), text, false, true, hint));
    }
}

// A false result does not mean the caller's text is untouched. OK on an empty field returns false
// and still empties the variable, while cancel returns false and keeps the old text.
TEST(InputDialogs, EmptyTextIsRefusedButWrittenBack)
{
    HostDriver driver({[](GlobalDialogUI* host) {
                           pageChild<QLineEdit>("txt_text")->clear();
                           pressOk(host);
                       },
                       [](GlobalDialogUI* host) {
                           pageChild<QLineEdit>("txt_text")->setText(QStringLiteral("never"));
                           pressCancel(host);
                       }});
    QString text = QStringLiteral("old");
    EXPECT_FALSE(InputDialogUI::getText(utf8("名称"), text, true, false));
    // QString treats null and empty as equal, so this holds for either.
    EXPECT_EQ(text, QString());
    text = QStringLiteral("old");
    EXPECT_FALSE(InputDialogUI::getText(utf8("名称"), text, true, false));
    EXPECT_EQ(text, QStringLiteral("old"));
}

TEST(InputDialogs, ListChoiceKeepsTheFillsSelectionWhenTheIndexMatchesNothing)
{
    const QStringList items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    std::vector<int> shown;
    // Wraps a step so that it first logs the index the box opened with. The wrapped step is copied
    // because it runs long after this call has returned.
    const auto record = [&shown](std::function<void(GlobalDialogUI*)> then) {
        return [&shown, then](GlobalDialogUI* host) {
            EXPECT_EQ(visibleInputs(), QStringList{QStringLiteral("cmb_items")});
            shown.push_back(pageChild<QComboBox>("cmb_items")->currentIndex());
            then(host);
        };
    };
    HostDriver driver({record([](GlobalDialogUI* host) {
                           pageChild<QComboBox>("cmb_items")->setCurrentIndex(2);
                           pressOk(host);
                       }),
                       record(pressOk), record(pressOk), record(pressCancel)});
    int index = 1;
    EXPECT_TRUE(InputDialogUI::getListItem(utf8("材料"), index, items));
    EXPECT_EQ(index, 2);
    // No item has index 99, so the box keeps the selection it got when filled. That is 2, the
    // choice made in the call before, and OK returns it.
    index = 99;
    EXPECT_TRUE(InputDialogUI::getListItem(utf8("材料"), index, items));
    EXPECT_EQ(index, 2);
    index = 0;
    EXPECT_TRUE(InputDialogUI::getListItem(utf8("材料"), index, items));
    EXPECT_EQ(index, 0);
    index = 1;
    EXPECT_FALSE(InputDialogUI::getListItem(utf8("材料"), index, items));
    EXPECT_EQ(index, 1);
    // The opening index of each call: the requested 1, the kept 2 for the 99, then the requested 0
    // and 1.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
    ASSERT_EQ(driver.showings().size(), 4u);
    // Choices use a different title prefix from typed input.
    EXPECT_EQ(driver.showings()[0].title, utf8("选取材料"));
}

TEST(InputDialogs, MapChoiceReturnsTheChosenId)
{
    // The ids have gaps and differ from the positions, so returning the position instead of the id
    // would be caught: position 1 must give 7.
    ComboItemMap items;
    items.insert(3, QStringLiteral("three"));
    items.insert(7, QStringLiteral("seven"));
    items.insert(9, QStringLiteral("nine"));
    HostDriver driver({[](GlobalDialogUI* host) {
                           QComboBox* combo = pageChild<QComboBox>("cmb_items");
                           EXPECT_EQ(combo->count(), 3);
                           EXPECT_EQ(combo->itemText(1), QStringLiteral("seven"));
                           combo->setCurrentIndex(1);
                           pressOk(host);
                       },
                       pressCancel, pressOk});
    int id = -1;
    EXPECT_TRUE(InputDialogUI::getMapItem(utf8("类型"), id, items));
    EXPECT_EQ(id, 7);
    id = -1;
    EXPECT_FALSE(InputDialogUI::getMapItem(utf8("类型"), id, items));
    EXPECT_EQ(id, -1);
    // Nothing to choose: OK must not make up an id.
    EXPECT_FALSE(InputDialogUI::getMapItem(utf8("类型"), id, ComboItemMap()));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(driver.showings()[0].title, utf8("选取类型"));
}

// Fewer iterations than a kept verifier: the check is the same, only cheaper.
QString testVerifier()
{
    // Built on the first call and kept, so the rows below pay for making it once.
    static const QString verifier = gf_makePasswordVerifier(QStringLiteral("Right-Entry-7"), 2000);
    return verifier;
}

TEST(PasswordPrompt, RightWrongEmptyAndCancelledEntries)
{
    // Checks the field, types the entry and hands over to the given button press. Only the pointer
    // to the entry is kept, which works because the callers pass string literals.
    const auto typeThen = [](const char* entry, HostStep then) {
        return [entry, then](GlobalDialogUI* host) {
            QLineEdit* field = pageChild<QLineEdit>("txt_text");
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(field->testAttribute(Qt::WA_InputMethodEnabled));
            // The field belongs to the shared page, so an entry typed in an earlier prompt must
            // have been cleared.
            EXPECT_TRUE(field->text().isEmpty());
            QTest::keyClicks(field, QLatin1String(entry));
            then(host);
        };
    };
    // The number of steps is also the number of showings expected: one for the prompt, and a
    // second when an error message follows.
    struct EntryCase {
        const char* what;
        std::vector<HostStep> steps;
        bool expected;
        bool errorShown;
    };
    // The refused entries differ from the right one in letter case or by one extra character.
    // Empty and cancelled entries end without the error message, so they have a single step.
    const EntryCase cases[] = {
        {"right", {typeThen("Right-Entry-7", pressOk)}, true, false},
        {"wrong case", {typeThen("right-entry-7", pressOk), pressCancel}, false, true},
        {"longer", {typeThen("Right-Entry-77", pressOk), pressCancel}, false, true},
        {"empty", {typeThen("", pressOk)}, false, false},
        {"cancelled", {typeThen("Right-Entry-7", pressCancel)}, false, false},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostDriver driver(c.steps);
        EXPECT_EQ(askPassword(testVerifier()), c.expected);
        // Ends the test on a mismatch, since the error checks below index the second showing.
        ASSERT_EQ(driver.showings().size(), c.steps.size());
        EXPECT_EQ(driver.showings()[0].title, utf8("输入密码(ASCII)"));
        if (c.errorShown) {
            EXPECT_EQ(driver.showings()[1].title, utf8("错误"));
            EXPECT_EQ(driver.showings()[1].page, MessageDialogUI::instance(nullptr));
            // The message page is shared and keeps its text after closing, so it can still be read
            // here.
            EXPECT_EQ(MessageDialogUI::instance(nullptr)->findChild<QLabel*>(QStringLiteral("lbl_mesg"))->text(),
                      utf8(" [ 密码 ] 错误，非相关人员请勿操作！"));
        }
    }
}

// The second verifier is the typed entry itself, not something made by gf_makePasswordVerifier. A
// plain comparison of the two would accept it, and the prompt has to refuse.
TEST(PasswordPrompt, BadVerifierNeverLetsAnEntryIn)
{
    for (const QString& verifier : {QString(), QStringLiteral("Right-Entry-7")}) {
        SCOPED_TRACE(verifier.toStdString());
        // The second step closes the error message. If that message did not appear, the driver
        // would report the missing showing when it is destroyed.
        HostDriver driver({[](GlobalDialogUI* host) {
                               QTest::keyClicks(pageChild<QLineEdit>("txt_text"), QStringLiteral("Right-Entry-7"));
                               pressOk(host);
                           },
                           pressCancel});
        EXPECT_FALSE(askPassword(verifier));
    }
}

} // namespace
