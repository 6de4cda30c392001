// The dental lock of the parameter library: every change asks the administrator once, before
// anything is written, against the verifier kept in the fixed settings.

#include "ParamDialogHarness.h"

#include "foundation/SettingsFiles.h"
#include "params/MaterialParam.h"
#include "params/ParamKeyList.h"
#include "ui/kit/PasswordVerifier.h"
#include "ui/params/ParamLock.h"

#include <QDirIterator>

using namespace params_test;

namespace {

// The kit marks a prompt that takes ASCII only; the hint follows on its own line.
QString lockPrompt()
{
    // The hint is taken from gf_paramLockHint() itself, so rewording it does not break these
    // comparisons. What the hint must say is checked separately in
    // WrongOrDeclinedPasswordChangesNothing.
    return utf8("密码(ASCII)") + QLatin1Char('\n') + gf_paramLockHint();
}
// Compared in full, leading space included, with the request that follows a refused password.
const char* const kWrongPassword = " [ 密码 ] 错误，非相关人员请勿操作！";

// Each case starts with one stored material, "316L" (row id "316l"), a read-only page and scenario
// 1, in which changes ask for the password.
class ParamLockTest : public ParamDialogTest {
protected:
    void SetUp() override
    {
        // Must come first: the base builds the dialog and resets dest_appl to 0, which would undo
        // the scenario chosen below.
        ParamDialogTest::SetUp();
        showType(Material);
        // Only the name is scripted as a reply, which works because the scenario is still 0. With
        // the lock on, the password prompt would come first and take the name as its entry.
        add(QStringLiteral("316L"));
        // Read-only again, as after any selection.
        click("btn_cancel");
        // Set last, so that the preparation above needs no password.
        UiSettings::instance().dest_appl = 1;
    }
    // Runs the action with the given answer to the password prompt, then the further replies.
    std::vector<DialogRequest> withPassword(const std::function<void()>& action, bool accept, const QString& entry,
                                            std::initializer_list<bool> further = {})
    {
        // Lives only for this one action, so the returned list holds just the requests that the
        // action caused. The list is returned by value and outlives the object.
        ScriptedDialogAnswers answers;
        // Replies are used in the order they are queued, so the password entry has to come before
        // the yes/no replies.
        answers.reply(accept, entry);
        for (bool f : further)
            answers.reply(f);
        action();
        return answers.requests();
    }
};

// Runs four actions twice each, once with the prompt declined and once with a wrong entry. After
// each run the database, the page state and the edit button must be as before.
TEST_F(ParamLockTest, WrongOrDeclinedPasswordChangesNothing)
{
    const QString mpf = path(QStringLiteral("import.mpf"));
    bvk::MaterialParam imported;
    // A name the library does not hold yet, so an import that got past the lock would add a row
    // and show up in the dump.
    imported.name = QStringLiteral("AlSi10Mg");
    ASSERT_TRUE(gf_saveParamSets(Material, {&imported}, mpf));
    const struct {
        const char* action;
        std::function<void()> run;
    } actions[] = {
        {"edit", [&] { click("btn_edit"); }},
        {"add", [&] { click("btn_add"); }},
        {"delete", [&] { click("btn_del"); }},
        {"import", [&] { m_dialog->openFile(mpf); }},
    };
    // The prompt says that a print needs no change and where the scenario is left.
    EXPECT_TRUE(gf_paramLockHint().contains(utf8("首选项 > 交互 > 应用场景"))) << gf_paramLockHint().toStdString();
    EXPECT_TRUE(gf_paramLockHint().contains(QStringLiteral("Starter")));
    // The text of the whole database, taken once before the first run. A write to any table, not
    // just Material, makes the comparison fail.
    const std::string before = dump();
    for (const auto& a : actions) {
        for (bool accept : {false, true}) {
            SCOPED_TRACE(std::string(a.action) + (accept ? " wrong" : " declined"));
            // Anything asked after the password would be answered yes.
            const auto requests = withPassword(a.run, accept, QStringLiteral("guess"), {true, true});
            // Stops the case here when nothing was asked, because the next lines index the list.
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests[0].text, lockPrompt());
            EXPECT_EQ(requests[0].ask, DialogAsk::Text);
            // A declined prompt ends the action silently, so there is one request. A wrong entry
            // gives two: the prompt and the error message. A third would mean the action went on
            // to its own questions.
            ASSERT_EQ(requests.size(), accept ? 2u : 1u);
            if (accept) {
                EXPECT_EQ(requests[1].text, utf8(kWrongPassword));
            }
            EXPECT_EQ(dump(), before);
            EXPECT_FALSE(editing());
            // The button is checkable and a click toggles it, so a refused edit has to put it
            // back.
            EXPECT_FALSE(button("btn_edit")->isChecked());
        }
    }
}

// The steps build on each other's rows: "316l", then "316l" and "inconel", then "316l" alone, then
// "316l" with the two imported sets. Each action asks again, so an accepted password is not
// carried over to the next one.
TEST_F(ParamLockTest, ShippedPasswordOpensEachActionOnce)
{
    const QString password = shippedLockPassword();
    // Edit: one prompt, then editable.
    auto requests = withPassword([&] { click("btn_edit"); }, true, password);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(editing());
    click("btn_cancel");

    // Add: the password before the name, and the editing that follows asks nothing more.
    {
        ScriptedDialogAnswers answers;
        answers.reply(true, password).reply(true, QStringLiteral("Inconel"));
        click("btn_add");
        ASSERT_EQ(answers.requests().size(), 2u);
        EXPECT_EQ(answers.requests()[0].text, lockPrompt());
        EXPECT_EQ(answers.requests()[1].text, utf8("参数名称"));
    }
    // Ids are the lower-cased names in the order of insertion, one per line as sqlite3 prints
    // them.
    EXPECT_EQ(ids("Material"), "316l\ninconel\n");
    EXPECT_TRUE(editing());

    // Delete: password, confirmation, result.
    requests = withPassword([&] { click("btn_del"); }, true, password, {true});
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].text, lockPrompt());
    EXPECT_EQ(ids("Material"), "316l\n");

    // Import: password once for the whole file.
    bvk::MaterialParam a, b;
    a.name = QStringLiteral("AlSi10Mg");
    b.name = QStringLiteral("CoCr");
    const QString mpf = path(QStringLiteral("import.mpf"));
    ASSERT_TRUE(gf_saveParamSets(Material, {&a, &b}, mpf));
    requests = withPassword([&] { m_dialog->openFile(mpf); }, true, password);
    // Two sets are imported, yet there are only two requests: the prompt and the closing message.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].text, utf8("所有参数已经导入完成"));
    EXPECT_EQ(ids("Material"), "316l\nalsi10mg\ncocr\n");

    // Other scenarios never ask.
    for (int scenario : {0, 2, 3}) {
        UiSettings::instance().dest_appl = int8_t(scenario);
        ScriptedDialogAnswers answers;
        click("btn_edit");
        EXPECT_TRUE(answers.requests().empty()) << scenario;
        EXPECT_TRUE(editing());
        // Back to read-only, so that the next scenario's click starts editing afresh instead of
        // ending it.
        click("btn_cancel");
    }
}

TEST_F(ParamLockTest, VerifierLivesInTheFixedFilesAndAStoredOneReplacesTheShipped)
{
    ASSERT_TRUE(gf_saveAllSettings());
    QFile fixed(gf_configFilePath(true));
    // The backup sits in the temporary folder, which the base fixture made the appDir, and must
    // match the fixed file byte for byte.
    QFile backup(m_dir.filePath(QStringLiteral("fixcfg.bak")));
    ASSERT_TRUE(fixed.open(QIODevice::ReadOnly));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray fixedText = fixed.readAll();
    EXPECT_TRUE(fixedText.contains("param_lock="));
    EXPECT_EQ(fixedText, backup.readAll());
    QFile mutableFile(gf_configFilePath(false));
    ASSERT_TRUE(mutableFile.open(QIODevice::ReadOnly));
    // The verifier must not leak into the mutable settings file.
    EXPECT_FALSE(mutableFile.readAll().contains("param_lock"));

    const QString shipped = shippedLockPassword();
    // Changed in the running settings only; the next click must already use it, with no file
    // reloaded. The base SetUp restores the default verifier for later cases.
    BufferSettings::instance().param_lock = gf_makePasswordVerifier(QStringLiteral("n3w-Admin"), 1000);
    auto requests = withPassword([&] { click("btn_edit"); }, true, shipped);
    // The prompt plus the error message: the shipped password no longer counts once another
    // verifier is stored.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(editing());
    requests = withPassword([&] { click("btn_edit"); }, true, QStringLiteral("n3w-Admin"));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(editing());
}

TEST(ParamLockSources, NoSourceFileHoldsTheShippedPassword)
{
    const QByteArray password = shippedLockPassword().toLatin1();
    const QDir root(QStringLiteral(LAM_SOURCE_DIR));
    int read = 0;
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = root.relativeFilePath(file);
        // Tested on the path relative to the root, so only the top-level build and .git folders
        // are skipped; a folder named build deeper down is still read.
        if (relative.startsWith(QLatin1String("build/")) || relative.startsWith(QLatin1String(".git/")))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        ++read;
        EXPECT_FALSE(f.readAll().contains(password)) << qPrintable(relative);
    }
    // With a wrong or empty root the loop would check nothing and the case would pass, so a
    // minimum number of files read is required.
    EXPECT_GT(read, 100);
}

} // namespace
