// The view base's contract with the library: add, store, load, the texts and the picker.

#include "ParamDialogHarness.h"

#include "foundation/DateUnitColor.h"
#include "params/DeviceParam.h"
#include "params/MaterialParam.h"

#include <QDate>

using namespace params_test;

namespace {

// A view of any type whose save can be refused; it counts what the base calls.
class ProbeView : public ParamViewUI_Interface {
public:
    explicit ProbeView(E_PARAM_CATALOG type) : ParamViewUI_Interface(type, nullptr) {}
    void showParam() override { ++shown; }
    bool saveParam() override
    {
        ++saved;
        return accept;
    }
    // workingParam() gives read-only access. The cast lets a case change the view's own copy
    // directly, as if a form had done it.
    bvk::Parameter* copy() { return const_cast<bvk::Parameter*>(workingParam()); }
    int shown = 0;
    int saved = 0;
    bool accept = true;
};

// Rows are read with the sqlite3 program instead of through m_lib, so the checks see what reached
// the file.
class ParamViewBase : public TempLibraryTest {
protected:
    std::string configOf(const char* table, const char* id) const
    {
        return sqlite(BufferSettings::instance().lib_db,
                      QStringLiteral("SELECT config FROM %1 WHERE id='%2';").arg(QLatin1String(table), QLatin1String(id)));
    }
};

// storeParam() returns 1 when the row is written, 0 when the form refuses, and -1 for a key that
// is not the working set's or for a failed write.
TEST_F(ParamViewBase, StoreChecksTheKeyThenTheFormThenWrites)
{
    ProbeView view(Material);
    EXPECT_EQ(view.workingParam()->dateText(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ScriptedDialogAnswers answers;
    ASSERT_TRUE(view.addParam(m_lib, QStringLiteral("316L"), QString()));
    // An old date makes it visible whether a store has renewed it.
    view.copy()->date = 20200101;
    static_cast<bvk::MaterialParam*>(view.copy())->density = 3.5f;
    const std::string stored = configOf("Material", "316l");

    // Another set's key: nothing called, nothing touched.
    EXPECT_EQ(view.storeParam(m_lib, "tc4"), -1);
    // Still zero, so the key is compared before the form is asked to save.
    EXPECT_EQ(view.saved, 0);
    EXPECT_EQ(view.workingParam()->date, 20200101);

    // Refused by the form: the row and the date stay.
    view.accept = false;
    EXPECT_EQ(view.storeParam(m_lib, "316l"), 0);
    // The form was asked once, and its refusal stopped the store before the date and the row were
    // touched.
    EXPECT_EQ(view.saved, 1);
    EXPECT_EQ(view.workingParam()->date, 20200101);
    EXPECT_EQ(configOf("Material", "316l"), stored);

    view.accept = true;
    EXPECT_EQ(view.storeParam(m_lib, "316l"), 1);
    // The date is renewed only by a store that the form has accepted.
    EXPECT_NE(view.workingParam()->date, 20200101);
    EXPECT_NE(configOf("Material", "316l").find("density=3.5"), std::string::npos);
    // None of the three stores opened a dialog; telling the user is left to the caller, through
    // reportResult().
    EXPECT_TRUE(answers.requests().empty());

    // The library cannot be written: a failure.
    BufferSettings::instance().lib_db = m_dir.path();
    EXPECT_EQ(view.storeParam(m_lib, "316l"), -1);
}

TEST_F(ParamViewBase, AddNamesTheCopyAndTellsDuplicatesApartFromFailures)
{
    ProbeView abc(Material);
    ScriptedDialogAnswers answers;
    // This set is what the "abc" case below collides with. A material keeps its plain name
    // although a qualifier is passed.
    ASSERT_TRUE(abc.addParam(m_lib, QStringLiteral("ABC"), QStringLiteral("316L&30")));
    EXPECT_EQ(abc.workingParam()->name, QStringLiteral("ABC"));

    // Plans and devices get the qualifier appended, so "M1" with "316L&30" becomes "M1@316L&30",
    // while a bench stays "Bench". Refused names leave the stored column empty.
    const struct {
        E_PARAM_CATALOG type;
        const char* name;
        bool added;
        const char* message;
        const char* stored;
    } cases[] = {
        {Material, "abc", false, "参数名称 [ abc ] 已经存在（不区分大小写）！", ""},
        {Material, "a#b", false, "无效的参数名称，因为包含非法字符【#】！", ""},
        {SlicePlan, "Plan", true, "", "Plan@316L&30"},
        {WorkBench, "Bench", true, "", "Bench"},
        {PrintDevice, "M1", true, "", "M1@316L&30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeView view(c.type);
        // Leftovers from an earlier set: adding must replace the whole name, old qualifier
        // included, and reset projectFlag to 0.
        view.copy()->name = QStringLiteral("Old@X&1");
        view.copy()->projectFlag = 1;
        ScriptedDialogAnswers step;
        EXPECT_EQ(view.addParam(m_lib, QString::fromUtf8(c.name), QStringLiteral("316L&30")), c.added);
        if (c.added) {
            EXPECT_TRUE(step.requests().empty());
            EXPECT_EQ(view.workingParam()->name, QString::fromUtf8(c.stored));
            EXPECT_EQ(view.workingParam()->projectFlag, 0);
            EXPECT_NE(m_lib->find(c.type, view.workingParam()->rowKey()), nullptr);
        } else {
            ASSERT_EQ(step.requests().size(), 1u);
            EXPECT_EQ(step.requests()[0].text, QString::fromUtf8(c.message));
            // Type 2 is also what reportResult() uses for a failure, while a success has type 0.
            EXPECT_EQ(step.requests()[0].type, 2);
        }
    }

    // A free name the library cannot write is a failure, not a duplicate.
    BufferSettings::instance().lib_db = m_dir.path();
    ProbeView failing(Material);
    ScriptedDialogAnswers step;
    EXPECT_FALSE(failing.addParam(m_lib, QStringLiteral("New"), QString()));
    ASSERT_EQ(step.requests().size(), 1u);
    EXPECT_EQ(step.requests()[0].text, utf8("参数 [ New ] 添加失败，请检查数据库配置或稍后重试"));
    // A failed add must not leave the set findable in the library object either.
    EXPECT_EQ(m_lib->find(Material, "new"), nullptr);
}

TEST_F(ParamViewBase, LoadShowsAndNullOnlyReshows)
{
    ProbeView view(Material);
    bvk::MaterialParam other;
    other.name = QStringLiteral("X");
    view.loadParam(&other);
    EXPECT_EQ(view.workingParam()->name, QStringLiteral("X"));
    EXPECT_EQ(view.shown, 1);
    view.loadParam(nullptr);
    // A set of another type is handled like null: the working set stays "X", but showParam() still
    // runs, which brings the count from 1 to 3 over the two calls.
    bvk::DeviceParam wrongType;
    view.loadParam(&wrongType);
    EXPECT_EQ(view.workingParam()->name, QStringLiteral("X"));
    EXPECT_EQ(view.shown, 3);
}

TEST(ParamViewTexts, MessagesAndThePicker)
{
    // These helpers are static, so no view or library is needed here.
    EXPECT_EQ(ParamViewUI_Interface::missingParamText(Material), utf8("请先添加 [ 粉末材料 ] 参数"));
    EXPECT_EQ(ParamViewUI_Interface::confirmDeleteText(QStringLiteral("A")), utf8("确定要删除参数 [ A ] 吗？"));
    {
        ScriptedDialogAnswers answers;
        ParamViewUI_Interface::reportResult(BtnSave, QStringLiteral("A"), true);
        ParamViewUI_Interface::reportResult(BtnDelete, QStringLiteral("A"), false);
        ASSERT_EQ(answers.requests().size(), 2u);
        EXPECT_EQ(answers.requests()[0].text, utf8("参数 [ A ] 保存成功"));
        EXPECT_EQ(answers.requests()[0].type, 0);
        EXPECT_EQ(answers.requests()[1].text, utf8("参数 [ A ] 删除失败，请检查数据库配置或稍后重试"));
        EXPECT_EQ(answers.requests()[1].type, 2);
    }
    const ParamNameList list = {{"a", QStringLiteral("A")}, {"b", QStringLiteral("B|316L|30")}};
    ScriptedDialogAnswers answers;
    // The first pick answers 2 and gets "b", the second entry, so choices are counted from 1. The
    // second pick is declined and gives an empty key.
    answers.reply(true, 2).reply(false);
    EXPECT_EQ(ParamViewUI_Interface::pickParamKey(list, PrintDevice), "b");
    EXPECT_EQ(ParamViewUI_Interface::pickParamKey(list, PrintDevice), "");
    EXPECT_EQ(ParamViewUI_Interface::pickParamKey({}, PrintDevice), "");
    // Three picks but two requests: an empty list returns an empty key without opening a dialog.
    ASSERT_EQ(answers.requests().size(), 2u);
    EXPECT_EQ(answers.requests()[0].text, utf8("设备环境"));
    EXPECT_EQ(answers.requests()[0].choices, (QStringList{QStringLiteral("A"), QStringLiteral("B|316L|30")}));
}

} // namespace
