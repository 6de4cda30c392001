// The tie-rod panel against a temporary library with two rod sets: re-reading the chosen set,
// the cancel question, the merge choice and the dental merge-only form.

#include "foundation/WorkSettings.h"
#include "operations/FortifyPart3D.h"
#include "params/ParamLibManager.h"
#include "params/RebarParam.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Fortify3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QRadioButton>

// Puts two rod sets into a temporary library and checks what the panel's widgets hand to the
// shared FortifyPart3D: the chosen set through preview, pending work through rods, and the result
// kind through merge. The order in SetUp matters: first the library path, then the sets, then the
// panel, whose constructor already applies the first set. Operation and library manager outlive a
// single test, so both are dealt with again in TearDown.
class Fortify3dFuncUITest : public PanelTest
{
protected:
    bvk::FortifyPart3D* op = nullptr;
    Fortify3dFuncUI* panel = nullptr;
    QTemporaryDir library;

    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(library.isValid());
        // The path is set before addRodSet first uses the manager here, so that the sets go to the
        // temporary file.
        BufferSettings::instance().lib_db = library.filePath(QStringLiteral("param.db"));
        // The two heights differ, so endLength alone tells which set was applied last.
        addRodSet(QStringLiteral("R1"), 1.5f);
        addRodSet(QStringLiteral("R2"), 2.5f);
        op = bvk::FortifyPart3D::instance();
        op->clear();
        op->merge = true;
        panel = addPanel<Fortify3dFuncUI>(QStringLiteral("加固"));
    }
    void TearDown() override
    {
        op->clear();
        op->merge = true;
        PanelTest::TearDown();
        // The manager belongs to this test's database, so it is deleted while the temporary
        // directory still exists; that directory goes only with the fixture.
        delete bvk::ParamLibManager::instance();
    }
    static void addRodSet(const QString& name, float coneHeight)
    {
        bvk::RebarParam set;
        set.name = name;
        // The cone height is the marker value: it comes out on the other side as
        // preview.endLength.
        set.rebar.height = coneHeight;
        // A fatal check leaves only this function, so SetUp goes on even when a set could not be
        // added.
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&set, true));
    }
    ParamComboxUI* combo() { return child<ParamComboxUI>(panel, "cmb_param"); }
    // A pending rod on some part, enough for the operation not to be empty.
    void addPendingRod() { op->rods[1][10] = bvk::TieRod(); }
};

TEST_F(Fortify3dFuncUITest, ActivatedOnTheCurrentItemReadsTheSetAgain)
{
    // The constructor's forced re-sync already handed the first set over.
    ASSERT_EQ(combo()->currentText(), QStringLiteral("R1"));
    EXPECT_FLOAT_EQ(op->preview.endLength, 1.5f);
    // The preview is zeroed so that 1.5 can come back only from a fresh read of the set, not from
    // the value left by the constructor.
    op->preview.endLength = 0;
    // Qt emits activated when the user picks an item, even the current one, while
    // currentIndexChanged stays silent then. Setting the index in code does not emit it, so the
    // test does.
    emit combo()->activated(combo()->currentIndex());
    EXPECT_FLOAT_EQ(op->preview.endLength, 1.5f);

    // An edit made in the parameter dialog reaches the operation through the update button.
    auto* current = dynamic_cast<bvk::RebarParam*>(combo()->currentParam());
    ASSERT_NE(current, nullptr);
    // The change is made on the object held by the combo box; endLength follows once the update
    // button is clicked.
    current->rebar.height = 3.0f;
    child<QPushButton>(panel, "btn_update")->click();
    EXPECT_FLOAT_EQ(op->preview.endLength, 3.0f);

    // Another set, and every activation of the page re-applies the choice.
    combo()->setCurrentIndex(1);
    emit combo()->activated(1);
    EXPECT_FLOAT_EQ(op->preview.endLength, 2.5f);
    op->preview.endLength = 0;
    // The pending rod and the zeroed preview show two effects of one activation: the rods are
    // dropped and set R2 is applied again.
    addPendingRod();
    host->choose(panel);
    EXPECT_TRUE(op->isEmpty());
    EXPECT_FLOAT_EQ(op->preview.endLength, 2.5f);
}

TEST_F(Fortify3dFuncUITest, CancelAsksOnlyWhenRodsArePending)
{
    // With no rods pending, cancel must go through without a question; the base fixture's recorder
    // has to stay empty.
    host->choose(panel);
    host->btn_cancel->click();
    EXPECT_TRUE(unasked->requests().empty());

    struct Case {
        bool ok;
        bool cleared;
    };
    // The declined case comes first and leaves its rod in place. The second case sets the same
    // entry again, and the accepted question empties the operation.
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.ok);
        addPendingRod();
        ScriptedDialogAnswers answers;
        answers.reply(c.ok);
        host->btn_cancel->click();
        ASSERT_EQ(answers.requests().size(), 1u);
        const DialogRequest& ask = answers.requests().front();
        EXPECT_EQ(ask.ask, DialogAsk::Confirm);
        EXPECT_EQ(ask.text, QStringLiteral("确定要全部取消操作 [ 加固 ] 吗？"));
        EXPECT_EQ(ask.type, 1);
        // This question is confirmed with an OK button, unlike the one asked on leaving a page,
        // which carries Yes.
        EXPECT_EQ(ask.buttons, int(BtnOk));
        EXPECT_EQ(op->isEmpty(), c.cleared);
    }
}

TEST_F(Fortify3dFuncUITest, OkayWritesTheResultKindAndMergeOnlyLocksIt)
{
    host->choose(panel);
    QRadioButton* merge = child<QRadioButton>(panel, "rdb_merge");
    QRadioButton* support = child<QRadioButton>(panel, "rdb_suprt");
    EXPECT_TRUE(merge->isChecked());
    support->click();
    host->btn_okay->click();
    EXPECT_FALSE(op->merge);

    // The okay before this left merge false. Merge-only checks the merge button and disables both,
    // so the next okay has to write true over it.
    panel->setMergeOnly();
    EXPECT_TRUE(merge->isChecked());
    EXPECT_FALSE(merge->isEnabled());
    EXPECT_FALSE(support->isEnabled());
    host->btn_okay->click();
    EXPECT_TRUE(op->merge);
}

TEST_F(Fortify3dFuncUITest, ViewButtonCarriesTheRodType)
{
    QPushButton* view = child<QPushButton>(panel, "btn_view");
    // The button carries its parameter type only in this dynamic property. It has to equal the
    // combo box's type, hence the same 3 in both checks.
    EXPECT_EQ(view->property("param_tag").toInt(), 3);
    EXPECT_EQ(combo()->paramType(), 3);
    EXPECT_TRUE(view->text().isEmpty());
    EXPECT_EQ(view->width(), 40);
    EXPECT_EQ(child<QLabel>(panel, "lbl_param")->text(), gf_paramTypeName(kParameterName));
    EXPECT_EQ(child<QPushButton>(panel, "btn_update")->text(), gf_buttonText(BtnUpdate));
}
