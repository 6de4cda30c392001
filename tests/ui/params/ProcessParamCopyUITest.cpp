// Batch copies of a slice plan through the dialog's template button, on a temporary library
// read back with the sqlite3 program.

#include "ParamDialogHarness.h"

#include "ui/params/ProcessParamCopyUI.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace params_test;

namespace {

// Each test starts with material 316L, a slice plan P at 316L&30 and the copy window open on that
// plan.
class BatchCopyTest : public ParamDialogTest {
protected:
    void SetUp() override
    {
        ParamDialogTest::SetUp();
        showType(Material);
        add(QStringLiteral("316L"));
        showType(SlicePlan);
        chooseQualifier(QStringLiteral("316L"), QStringLiteral("0.030"));
        add(QStringLiteral("P"));
        // A newly added set is left in editing, so this is cancelled before the template button is
        // pressed.
        click("btn_cancel");
        click("btn_template");
        m_window = ProcessParamCopyUI::instance(nullptr);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that did not open.
        ASSERT_TRUE(m_window->isVisible());
    }
    // UiSettings is shared by the whole process: the dental test sets the scenario to 1, which
    // would otherwise carry over into later tests.
    void TearDown() override
    {
        UiSettings::instance().dest_appl = 0;
        ParamDialogTest::TearDown();
    }
    template <class T>
    T* part(const char* name) const
    {
        T* found = m_window->findChild<T*>(QLatin1String(name));
        // EXPECT, because ASSERT cannot be used in a function that returns a value; a wrong name
        // is at least reported by name.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void press(const char* name) { QTest::mouseClick(part<QPushButton>(name), Qt::LeftButton); }
    // Typed as a user would. With entries in the list this raises a question, so the caller needs
    // scripted answers in scope.
    void setCount(int n) { typeInto(part<QSpinBox>("spb_param_copy"), QString::number(n)); }
    // Chooses the kind, types the text and presses add; the texts said.
    QStringList addData(int kind, const QString& text)
    {
        auto* kinds = part<QComboBox>("cmb_param_type");
        // Looked up by its data, not its row, so the tests do not depend on the order of the
        // entries.
        kinds->setCurrentIndex(kinds->findData(kind));
        auto* edit = part<QPlainTextEdit>("txt_param_data");
        // Clicking a row fills this box with its values, so old text may still be there.
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, text);
        // In scope for the press alone. An empty result means that the data was accepted without a
        // message.
        ScriptedDialogAnswers answers;
        press("btn_add");
        return textsOf(answers);
    }
    QStringList listTexts() const
    {
        QStringList out;
        auto* rows = part<QListWidget>("lstw_params");
        for (int i = 0; i < rows->count(); ++i)
            out << rows->item(i)->text();
        return out;
    }
    // Reads one value of a stored plan. A key that is not there gives an empty string, which stays
    // distinct from a stored "0".
    std::string value(const char* id, const char* key) const
    {
        const std::string text = config("SlicePlan", id);
        // The leading line break and the equals sign make the key match whole, not as the tail of
        // a longer key.
        const std::string tag = std::string("\n") + key + "=";
        const size_t at = text.find(tag);
        if (at == std::string::npos)
            return std::string();
        const size_t from = at + tag.size();
        // Without a closing line break find gives npos, and the huge length then makes substr read
        // to the end of the text.
        return text.substr(from, text.find('\n', from) - from);
    }

    ProcessParamCopyUI* m_window = nullptr;
};

// A kind is the region times 256 plus the item: 2 * 256 + 5 = 517 is region 2, item 5. Regions 2,
// 3 and 4 are the part, the upper surface and the lower surface.
const int kPartFillPower = 2 * 256 + 5;
const int kPartSpacing = 2 * 256 + 4;
const int kUpContourPower = 3 * 256 + 2;

// Static functions, so no library or window is needed. Chinese characters count as letters, while
// the underscore and quotes separate. The result tells whether the number of values matches the
// count; on a mismatch the values found are still handed out, as with "200 250" for three copies.
TEST(ProcessParamCopyUITest, DataTextSplitsAtEverythingButLettersDigitsAndSigns)
{
    const struct {
        const char* text;
        int count;
        QStringList values;
        bool ok;
    } cases[] = {
        {"200, 250;300", 3, {"200", "250", "300"}, true},
        {"200\n250\t300", 3, {"200", "250", "300"}, true},
        {"200 250", 3, {"200", "250"}, false},
        {"-1.5 +2e3 0.08", 3, {"-1.5", "+2e3", "0.08"}, true},
        {"甲,乙/丙_丁", 4, {"甲", "乙", "丙", "丁"}, true},
        {"a'b\"c", 3, {"a", "b", "c"}, true},
        {" ,; ", 0, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QStringList out;
        EXPECT_EQ(ProcessParamCopyUI::splitDataText(out, QString::fromUtf8(c.text), c.count), c.ok);
        QStringList expected;
        for (const QString& v : c.values)
            expected << v;
        EXPECT_EQ(out, expected);
    }
    EXPECT_EQ(ProcessParamCopyUI::dataKindText(2, 5), utf8(" [ 零件 ] 填充功率"));
    EXPECT_EQ(ProcessParamCopyUI::dataKindText(4, 9), utf8(" [ 下表面 ] 隔离边距"));
    // Item 1 is the name suffix and is named without its region; an item with no name of its own,
    // such as 12, gives the region alone.
    EXPECT_EQ(ProcessParamCopyUI::dataKindText(3, 1), utf8("名称后缀"));
    EXPECT_EQ(ProcessParamCopyUI::dataKindText(3, 12), utf8(" [ 上表面 ] "));
}

TEST_F(BatchCopyTest, ThreeCopiesTakeTheirFillPowerAndDefaultSuffixes)
{
    EXPECT_EQ(part<QLabel>("lbl_param_name")->text(), QStringLiteral("P"));
    auto* kinds = part<QComboBox>("cmb_param_type");
    ASSERT_EQ(kinds->count(), 25);
    EXPECT_EQ(kinds->itemData(0).toInt(), 1);
    EXPECT_EQ(kinds->itemData(24).toInt(), 4 * 256 + 9);

    // A slice-plan combo of another open form.
    ParamComboxUI other;
    other.setParamType(SlicePlan, true);
    other.setQualifier(QStringLiteral("316L&30"), true);
    QSignalSpy refills(&other, QOverload<int>::of(&QComboBox::activated));

    setCount(3);
    // Two values for three copies are refused and nothing is listed. The next call gives three,
    // and mixed separators do not matter.
    EXPECT_EQ(addData(kPartFillPower, QStringLiteral("200, 250")),
              QStringList{utf8("添加失败，参数数据个数与副本数量不一致")});
    EXPECT_TRUE(listTexts().isEmpty());
    EXPECT_EQ(addData(kPartFillPower, QStringLiteral("200, 250;300")), QStringList());
    EXPECT_EQ(listTexts(), QStringList{utf8(" [ 零件 ] 填充功率")});
    EXPECT_TRUE(part<QPlainTextEdit>("txt_param_data")->toPlainText().isEmpty());
    // A kind already listed is not overwritten, even when the number of values is right.
    EXPECT_EQ(addData(kPartFillPower, QStringLiteral("1 2 3")),
              QStringList{utf8(" [ [ 零件 ] 填充功率 ] 已经添加，如果需要更新，请先删除")});

    // A row clicked shows its values one per line.
    auto* rows = part<QListWidget>("lstw_params");
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(0)).center());
    EXPECT_EQ(part<QPlainTextEdit>("txt_param_data")->toPlainText(), QStringLiteral("200\n\n250\n\n300\n"));

    // Drops the refills caused so far, so the count below belongs to the batch alone: one refill
    // for three new plans, not one for each.
    refills.clear();
    ScriptedDialogAnswers answers;
    // Agrees to the default suffixes, which number the copies: P_1, P_2 and P_3.
    answers.reply(true);
    press("btn_okay");
    EXPECT_EQ(textsOf(answers),
              (QStringList{utf8("还未添加 [ 名称后缀 ] ，是否使用默认设置？"), utf8("模板参数批量添加成功")}));
    EXPECT_EQ(ids("SlicePlan"), "p@316l&30\np_1@316l&30\np_2@316l&30\np_3@316l&30\n");
    EXPECT_EQ(value("p_1@316l&30", "nrml_hatch_power"), "200");
    EXPECT_EQ(value("p_2@316l&30", "nrml_hatch_power"), "250");
    EXPECT_EQ(value("p_3@316l&30", "nrml_hatch_power"), "300");
    // Only the part's fill power was given, so the upper surface keeps the value of the source
    // plan.
    EXPECT_EQ(value("p_3@316l&30", "upsk_hatch_power"), value("p@316l&30", "upsk_hatch_power"));
    EXPECT_EQ(refills.count(), 1);
    EXPECT_EQ(other.count(), 4);
    EXPECT_TRUE(listTexts().isEmpty());
    EXPECT_TRUE(m_window->isVisible());
    // Saving an image does not create missing folders.
    QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR));
    // The batch emptied the list, so one entry is added again for the picture.
    addData(kUpContourPower, QStringLiteral("150 160 170"));
    const QString file = QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(QStringLiteral("batch_copy_window.png"));
    EXPECT_TRUE(m_window->grab().save(file));
    std::printf("screenshot: %s\n", qPrintable(file));
}

TEST_F(BatchCopyTest, SpacingIsCutToMicrometresAndContourPowerWritesBothContours)
{
    setCount(2);
    // With suffixes given, the question about default ones is not asked, so the script below needs
    // no reply.
    addData(ProcessParamCopyUI::SuffixKind, QStringLiteral("a b"));
    addData(kPartSpacing, QStringLiteral("0.08 0.0999"));
    addData(kUpContourPower, QStringLiteral("150 x"));
    ScriptedDialogAnswers answers;
    press("btn_okay");
    EXPECT_EQ(textsOf(answers), QStringList{utf8("模板参数批量添加成功")});
    EXPECT_EQ(value("p_a@316l&30", "nrml_fill_dist"), "80");
    // Millimetres become whole micrometres by cutting, not rounding: 0.0999 mm is 99.9 and is
    // stored as 99.
    EXPECT_EQ(value("p_b@316l&30", "nrml_fill_dist"), "99");
    EXPECT_EQ(value("p_a@316l&30", "upsk_outer_power"), "150");
    EXPECT_EQ(value("p_a@316l&30", "upsk_inner_power"), "150");
    // A value that is no number writes 0.
    EXPECT_EQ(value("p_b@316l&30", "upsk_outer_power"), "0");
    EXPECT_EQ(value("p_b@316l&30", "upsk_inner_power"), "0");
}

TEST_F(BatchCopyTest, AClashingNameIsToldForThatCopyAndTheOthersAreAdded)
{
    EXPECT_EQ(m_window->copyCount(), 1);
    // With a count of 1 this makes P_1, the name that the second batch runs into.
    addData(ProcessParamCopyUI::SuffixKind, QStringLiteral("1"));
    {
        ScriptedDialogAnswers answers;
        press("btn_okay");
    }
    ASSERT_EQ(ids("SlicePlan"), "p@316l&30\np_1@316l&30\n");

    // The count changes only with the list emptied, after a question.
    addData(kPartFillPower, QStringLiteral("190"));
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        setCount(3);
        EXPECT_EQ(textsOf(answers).value(0), utf8("需要清空参数列表才能更改副本数量，是否继续？"));
        // Declining puts the box back to 1, so the box and copyCount() stay in step and the entry
        // is kept.
        EXPECT_EQ(part<QSpinBox>("spb_param_copy")->value(), 1);
        EXPECT_EQ(m_window->copyCount(), 1);
        EXPECT_EQ(listTexts().size(), 1);
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(true).reply(true);
        setCount(3);
        EXPECT_EQ(m_window->copyCount(), 3);
        EXPECT_TRUE(listTexts().isEmpty());
    }
    // The clash is placed in the middle: P_x before it and P_y after it are both added, and the
    // closing success message still appears.
    addData(ProcessParamCopyUI::SuffixKind, QStringLiteral("x 1 y"));
    ScriptedDialogAnswers answers;
    press("btn_okay");
    EXPECT_EQ(textsOf(answers), (QStringList{utf8("参数 [ P_1 ] 添加失败，可能是存在同名参数"), utf8("模板参数批量添加成功")}));
    EXPECT_EQ(ids("SlicePlan"), "p@316l&30\np_1@316l&30\np_x@316l&30\np_y@316l&30\n");
}

TEST_F(BatchCopyTest, DeleteAndCloseAskFirst)
{
    setCount(2);
    addData(kPartFillPower, QStringLiteral("1 2"));
    addData(kPartSpacing, QStringLiteral("0.1 0.2"));
    auto* rows = part<QListWidget>("lstw_params");
    // Rows in ascending kind: the spacing (4) before the fill power (5).
    EXPECT_EQ(listTexts(), (QStringList{utf8(" [ 零件 ] 扫描间距"), utf8(" [ 零件 ] 填充功率")}));
    rows->setCurrentRow(0);
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        press("btn_del");
        EXPECT_EQ(textsOf(answers), QStringList{utf8("确认要从列表中删除 [  [ 零件 ] 扫描间距 ] 吗")});
        EXPECT_EQ(listTexts().size(), 2);
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(true);
        press("btn_del");
        EXPECT_EQ(listTexts(), QStringList{utf8(" [ 零件 ] 填充功率")});
        // The data behind the row must go too, or a deleted kind would still be written into the
        // copies.
        EXPECT_EQ(m_window->dataLists().count(kPartSpacing), 0u);
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        // close() returns false when the window refuses the close event, as it does after a
        // declined question.
        EXPECT_FALSE(m_window->close());
        EXPECT_EQ(textsOf(answers), QStringList{utf8("检测到参数列表不为空，是否确认退出？")});
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_EQ(listTexts().size(), 1);
    }
    // With the list empty there is nothing to lose, so the close below goes through without a
    // question.
    m_window->clearAll();
    ScriptedDialogAnswers answers;
    EXPECT_TRUE(m_window->close());
    EXPECT_TRUE(answers.requests().empty());
}

TEST_F(BatchCopyTest, DentalCopiesPassTheLockOnceOrAddNothing)
{
    UiSettings::instance().dest_appl = 1;
    setCount(3);
    addData(kPartFillPower, QStringLiteral("200 250 300"));
    // Suffixes are given so that the lock's text prompt is the first and only request when it is
    // declined.
    addData(ProcessParamCopyUI::SuffixKind, QStringLiteral("a b c"));
    const std::string before = dump();
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        press("btn_okay");
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Text);
        // The whole library is compared, so a partly written batch would show. The list keeps both
        // entries, so the batch can be tried again.
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(listTexts().size(), 2);
    }
    ScriptedDialogAnswers answers;
    answers.reply(true, shippedLockPassword());
    press("btn_okay");
    int prompts = 0;
    // Counts the text prompts over the whole batch: three copies are added, but the password is
    // asked for once.
    for (const DialogRequest& r : answers.requests())
        prompts += r.ask == DialogAsk::Text;
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(textsOf(answers).last(), utf8("模板参数批量添加成功"));
    EXPECT_EQ(ids("SlicePlan"), "p@316l&30\np_a@316l&30\np_b@316l&30\np_c@316l&30\n");
}

} // namespace
