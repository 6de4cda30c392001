/*
 * Answers the kit's message, question and input dialogs from a script, then checks the returned
 * values and the recorded requests. A ScriptedDialogAnswers acts as the dialog answer hook for its
 * scope: a dialog call is recorded as a DialogRequest, and questions and inputs take the next
 * queued reply. The order of the dialog calls must therefore match the order of the reply() chain,
 * while request indexes count messages as well. The last test nests two scopes to show that the
 * hook in force before comes back.
 */
#include "ui/kit/DialogAnswers.h"

#include "HostDriver.h"
#include "KitTestApp.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/PasswordVerifier.h"

using namespace kit_test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(DialogAnswers, MessagesAndQuestionsAreAnsweredAndRecordedWithoutTheHost)
{
    HostDriver noShowing({});
    ScriptedDialogAnswers answers;
    // Messages take no reply: the first reply answers the first question.
    answers.reply(true).reply(false);
    EXPECT_FALSE(MessageDialogUI::showMessage(QStringLiteral("note"), 0, 9));
    EXPECT_TRUE(MessageDialogUI::askConfirm(QStringLiteral("sure?"), 1, 2, 0));
    EXPECT_FALSE(gf_confirmExit(QStringLiteral("Laminora")));
    gf_reportExport(utf8("参数"), QStringLiteral("/tmp/p.cfg"), false);
    // The script is used up: refused.
    EXPECT_FALSE(MessageDialogUI::askConfirm(QStringLiteral("again?"), 1, 0, 0));

    struct Expected {
        DialogAsk ask;
        const char* text;
        int type, buttons, seconds;
    };
    // One row per dialog call above, in call order. The arguments land in different fields:
    // showMessage(text, 0, 9) is recorded as type 0, buttons 31, seconds 9, while askConfirm(text,
    // 1, 2, 0) is recorded as type 1, buttons 2, seconds 0.
    const Expected expected[] = {
        {DialogAsk::Message, "note", 0, 31, 9},
        {DialogAsk::Confirm, "sure?", 1, 2, 0},
        {DialogAsk::Confirm, "确定要退出 [ Laminora ] 吗？", 1, 0, 0},
        {DialogAsk::Message, "参数保存失败，请稍后重试", 2, 31, 0},
        {DialogAsk::Confirm, "again?", 1, 0, 0},
    };
    // Stops the test on a count mismatch, because the loop indexes requests() by the size of the
    // table.
    ASSERT_EQ(answers.requests().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const DialogRequest& r = answers.requests()[i];
        EXPECT_EQ(r.ask, expected[i].ask);
        EXPECT_EQ(r.text, utf8(expected[i].text));
        EXPECT_EQ(r.type, expected[i].type);
        EXPECT_EQ(r.buttons, expected[i].buttons);
        EXPECT_EQ(r.seconds, expected[i].seconds);
    }
    // Nothing was put into the real page either.
    EXPECT_NE(MessageDialogUI::instance(nullptr)->findChild<QLabel*>(QStringLiteral("lbl_mesg"))->text(),
              QStringLiteral("note"));
}

TEST(DialogAnswers, InputsTakeTheRepliesByTheirOwnRules)
{
    HostDriver noShowing({});
    ScriptedDialogAnswers answers;
    answers.reply(true, 99)                        // int, clamped
        .reply(false, 5)                           // int, refused: untouched
        .reply(true)                               // real, no value: the start, clamped
        .reply(true, QString())                    // text, accepted empty
        .reply(true, QStringLiteral("typed"))      // text
        .reply(true)                               // map, no value: the starting id
        .reply(true, 4)                            // map, an id that is not offered
        .reply(true, 2)                            // list
        .reply(true, 3);                           // list, past the end

    // Start 5, reply 99, range 0 to 10: the variable ends at 10. The refused reply carries 5,
    // which lies in the range, so a 10 that stays shows that the value was dropped and not
    // clamped.
    int number = 5;
    EXPECT_TRUE(InputDialogUI::getInt(QStringLiteral("n"), number, 0, 10));
    EXPECT_EQ(number, 10);
    EXPECT_FALSE(InputDialogUI::getInt(QStringLiteral("n"), number, 0, 10));
    EXPECT_EQ(number, 10);
    // With no value in the reply, the start 12.5 itself is the answer and is cut to the upper
    // limit 10.
    double real = 12.5;
    EXPECT_TRUE(InputDialogUI::getReal(QStringLiteral("r"), real, 0, 10));
    EXPECT_EQ(real, 10.0);
    QString text = QStringLiteral("old");
    // An accepted empty text returns false and still overwrites "old", so false does not mean here
    // that the variable is unchanged.
    EXPECT_FALSE(InputDialogUI::getText(QStringLiteral("t"), text, false, false));
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(InputDialogUI::getText(QStringLiteral("t"), text, true, false));
    EXPECT_EQ(text, QStringLiteral("typed"));

    ComboItemMap map;
    map.insert(3, QStringLiteral("three"));
    map.insert(7, QStringLiteral("seven"));
    // Starts on the second entry, so a fall back to the first one would give 3 and be noticed.
    int id = 7;
    EXPECT_TRUE(InputDialogUI::getMapItem(QStringLiteral("m"), id, map));
    EXPECT_EQ(id, 7);
    // Reply 4 lies between the ids 3 and 7 but is not a key of the map, so the call fails and id
    // keeps 7.
    EXPECT_FALSE(InputDialogUI::getMapItem(QStringLiteral("m"), id, map));
    EXPECT_EQ(id, 7);
    const QStringList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    int index = 0;
    EXPECT_TRUE(InputDialogUI::getListItem(QStringLiteral("l"), index, list));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(InputDialogUI::getListItem(QStringLiteral("l"), index, list));
    EXPECT_EQ(index, 2);

    const std::vector<DialogRequest>& r = answers.requests();
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0].ask, DialogAsk::Int);
    // The recorded value is the start handed to the dialog, not the scripted 99 or the clamped 10.
    EXPECT_EQ(r[0].value, QVariant(5));
    EXPECT_EQ(r[0].buttons, 0);
    EXPECT_EQ(r[0].type, -1);
    EXPECT_EQ(r[3].ask, DialogAsk::Text);
    // The third argument of getText decides the caption: false adds (ASCII), true leaves the bare
    // "t".
    EXPECT_EQ(r[3].text, QStringLiteral("t(ASCII)"));
    EXPECT_EQ(r[4].text, QStringLiteral("t"));
    EXPECT_EQ(r[5].ask, DialogAsk::MapItem);
    EXPECT_EQ(r[5].choices, (QStringList{QStringLiteral("three"), QStringLiteral("seven")}));
    EXPECT_EQ(r[7].ask, DialogAsk::ListItem);
    EXPECT_EQ(r[7].choices, list);
}

TEST(DialogAnswers, PasswordPromptGoesThroughTheHook)
{
    const QString verifier = gf_makePasswordVerifier(QStringLiteral("Right-Entry-7"), 1000);
    HostDriver noShowing({});
    ScriptedDialogAnswers answers;
    // The two prompts take the first two replies. The right entry must post no message: the
    // requests are then prompt, prompt, message, and the message sits at index 2.
    answers.reply(true, QStringLiteral("Right-Entry-7")).reply(true, QStringLiteral("wrong")).reply(true);
    EXPECT_TRUE(askPassword(verifier));
    EXPECT_FALSE(askPassword(verifier));
    ASSERT_EQ(answers.requests().size(), 3u);
    EXPECT_EQ(answers.requests()[0].text, utf8("密码(ASCII)"));
    EXPECT_EQ(answers.requests()[2].ask, DialogAsk::Message);
    EXPECT_EQ(answers.requests()[2].text, utf8(" [ 密码 ] 错误，非相关人员请勿操作！"));
    EXPECT_EQ(answers.requests()[2].type, 2);
}

TEST(DialogAnswers, ScopesRestoreTheHookBefore)
{
    // An empty hook here means that no earlier test left one behind; the same check at the end
    // covers this test.
    EXPECT_FALSE(gf_dialogAnswerHook());
    {
        ScriptedDialogAnswers outer;
        outer.reply(true);
        {
            // The inner scope has no replies, so it refuses. The outer scope must neither record
            // this question nor spend its waiting reply on it, or the next askConfirm would be
            // refused as well.
            ScriptedDialogAnswers inner;
            EXPECT_FALSE(MessageDialogUI::askConfirm(QStringLiteral("inner"), 1, 0, 0));
            EXPECT_EQ(inner.requests().size(), 1u);
        }
        EXPECT_TRUE(MessageDialogUI::askConfirm(QStringLiteral("outer"), 1, 0, 0));
        ASSERT_EQ(outer.requests().size(), 1u);
        EXPECT_EQ(outer.requests()[0].text, QStringLiteral("outer"));
    }
    EXPECT_FALSE(gf_dialogAnswerHook());
}

} // namespace
