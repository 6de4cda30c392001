// The panel base through the bench host: the page protocol, the flag rows of the panels, the
// two shared questions through the dialog answer seam, the change events and screenshots.

#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Adjust3dFuncUI.h"
#include "ui/panels/Align3dFuncUI.h"
#include "ui/panels/Array3dFuncUI.h"
#include "ui/panels/Boolean3dFuncUI.h"
#include "ui/panels/Exfoliate3dFuncUI.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>

#include <string>
#include <vector>

namespace {

// An operation whose emptiness the test sets; it records what the panel calls.
class ProbeOperation : public bvk::Function3D
{
public:
    // While this is true, the panel base asks neither of its two questions.
    bool empty = true;
    // Filled when the leave question is answered yes, because the base then calls the operation
    // directly. The okay button goes through the panel's own execute and lands in
    // ProbePanel::executed instead.
    std::vector<bool> executed;
    int cleared = 0;

    ProbeOperation() : bvk::Function3D(bvk::FUNC_FORTIFY, 0, nullptr) {}
    bool isEmpty() override { return empty; }
    void execute(bool backup) override { executed.push_back(backup); }
    void clear() override { ++cleared; }
};

// A panel that asks before clearing and before leaving, and records the questions the host
// asks in their order.
class ProbePanel : public FuncUI_Interface
{
public:
    // Holds the flag names and "activate" in one list, so that their relative order can be
    // compared.
    std::vector<std::string> asked;
    std::vector<bool> executed;

    // The operation pointer is a member of the base class, so it is assigned in the body and
    // cannot stand in the initializer list. The two confirm helpers work on it.
    ProbePanel(bvk::Function3D* op, QWidget* parent) : FuncUI_Interface(parent) { operation = op; }
    bool hasOkay() override { return note("okay", true); }
    bool hasCancel() override { return note("cancel", true); }
    bool hasUpdate() override { return note("update", false); }
    bool hasBackup() override { return note("backup", false); }
    void activate() override { asked.push_back("activate"); }
    void execute(bool backup) override { executed.push_back(backup); }
    // The host's cancel button ends up here, so a cancel runs the clear question and nothing else.
    void reset() override { confirmClearOperation(); }
    // Reached when the page is left, by a page change as well as by the close button.
    void onHide() override { confirmPendingOperation(); }

private:
    // Records the call and passes the value through, so that each flag override can log and answer
    // in one expression.
    bool note(const char* flag, bool value)
    {
        asked.push_back(flag);
        return value;
    }
};

} // namespace

// Gives every test two pages: probe, which logs and asks, and a real panel to leave to. The
// operation is a plain member, so a test can switch its emptiness between two clicks.
class PanelProtocolTest : public PanelTest
{
protected:
    ProbeOperation op;
    ProbePanel* probe = nullptr;
    Adjust3dFuncUI* other = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        // Built by hand because its constructor needs the operation, whereas addPanel is given
        // only a title.
        probe = new ProbePanel(&op, host->stkw_funcs);
        host->addPage(probe, QStringLiteral("加固"));
        other = addPanel<Adjust3dFuncUI>(QStringLiteral("高度调整"));
    }
};

TEST_F(PanelProtocolTest, HostAsksTheFourFlagsInOrderThenActivatesAndSizesThePage)
{
    host->choose(probe);
    const std::vector<std::string> order = {"update", "okay", "cancel", "backup", "activate"};
    // The whole list is compared, so a flag asked twice, or asked already when the page was added,
    // would fail as well.
    EXPECT_EQ(probe->asked, order);
    EXPECT_EQ(ProcessState::instance().currentOperationTitle, QStringLiteral("加固"));
    EXPECT_EQ(host->gpb_func->height(), probe->sizeHint().height() + 12);
}

TEST_F(PanelProtocolTest, FlagRowsOfThePanels)
{
    struct Row {
        FuncUI_Interface* panel;
        const char* name;
        bool okay, cancel, update, backup;
    };
    // The pages are created while the table is filled, so all of them are in the host before the
    // first one is chosen.
    const Row rows[] = {
        {other, "adjust", true, false, false, false},
        {addPanel<Align3dFuncUI>(QStringLiteral("对齐")), "align", true, true, false, false},
        {addPanel<Array3dFuncUI>(QStringLiteral("阵列")), "array", true, false, false, false},
        {addPanel<Mirror3dFuncUI>(QStringLiteral("镜像")), "mirror", true, false, false, false},
        {addPanel<Boolean3dFuncUI>(QStringLiteral("布尔")), "boolean", true, true, false, true},
        {addPanel<Exfoliate3dFuncUI>(QStringLiteral("剥离")), "peel", true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host->choose(row.panel);
        EXPECT_EQ(PanelHost::shown(host->btn_okay), row.okay);
        EXPECT_EQ(PanelHost::shown(host->btn_cancel), row.cancel);
        EXPECT_EQ(PanelHost::shown(host->btn_update), row.update);
        EXPECT_EQ(PanelHost::shown(host->ckb_backup), row.backup);
        // Close and cancel take each other's place: align has a cancel button and hides close,
        // while adjust has none and shows it.
        EXPECT_EQ(PanelHost::shown(host->btn_close), !row.cancel);
        EXPECT_EQ(host->gpb_func->height(), row.panel->sizeHint().height() + 12);
        // Every panel leaves a picture of itself.
        const QString path = saveShot(row.panel, QString::fromLatin1(row.name));
        ASSERT_FALSE(path.isEmpty());
        const QImage image(path);
        EXPECT_FALSE(image.isNull());
        // The picture is measured in device pixels. At a ratio of 2, a panel of 300 by 200 gives
        // an image of 600 by 400.
        EXPECT_EQ(image.size(), row.panel->size() * row.panel->devicePixelRatioF());
    }
}

TEST_F(PanelProtocolTest, AHiddenBackupBoxStillReachesExecute)
{
    host->choose(other);
    // The tick is set while another page is current. It survives the change to probe, which hides
    // the box, and okay still passes true.
    host->ckb_backup->setChecked(true);
    host->choose(probe);
    ASSERT_FALSE(PanelHost::shown(host->ckb_backup));
    host->btn_okay->click();
    EXPECT_EQ(probe->executed, std::vector<bool>{true});
}

TEST_F(PanelProtocolTest, LeavingAnEmptyOperationOrDuringExitAsksNothing)
{
    struct Case {
        const char* name;
        bool empty;
        bool exiting;
    };
    // Each case has one reason to stay silent: the first has no work, the second has work but the
    // program is exiting.
    const Case cases[] = {{"empty", true, false}, {"exiting", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op.executed.clear();
        op.cleared = 0;
        op.empty = c.empty;
        ProcessState::instance().exitRequested = c.exiting;
        ScriptedDialogAnswers answers;
        // A yes stands ready, so a question asked by mistake would also show up as an execute
        // call.
        answers.reply(true);
        host->choose(probe);
        host->choose(other);
        EXPECT_TRUE(answers.requests().empty());
        EXPECT_TRUE(op.executed.empty());
        EXPECT_EQ(op.cleared, 0);
    }
    // The flag lives in the shared ProcessState, and left on it would silence the leave question
    // in later tests.
    ProcessState::instance().exitRequested = false;
}

TEST_F(PanelProtocolTest, LeavingPendingWorkAsksOnceAndYesAppliesWithoutBackup)
{
    struct Case {
        const char* how;
        bool yes;
    };
    const Case cases[] = {{"page", true}, {"close", true}, {"page", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.yes ? " yes" : " no"));
        op.executed.clear();
        op.empty = false;
        // The round before may have ended on the close button, so the host is shown again each
        // time.
        host->show();
        // The box is ticked on purpose: okay would pass true, but the leave question has to
        // execute with false whatever the box says.
        host->ckb_backup->setChecked(true);
        host->choose(probe);
        ScriptedDialogAnswers answers;
        answers.reply(c.yes);
        // The close button is hidden on this page, since probe has a cancel button. click() still
        // works on a hidden button as long as it is enabled.
        if (std::string(c.how) == "page")
            host->choose(other);
        else
            host->btn_close->click();
        ASSERT_EQ(answers.requests().size(), 1u);
        const DialogRequest& asked = answers.requests()[0];
        EXPECT_EQ(asked.ask, DialogAsk::Confirm);
        EXPECT_EQ(asked.type, 1);
        EXPECT_EQ(asked.buttons, int(BtnYes));
        EXPECT_EQ(asked.text, QStringLiteral("检测到操作 [ 加固 ] 还未完成，是否立即点击确定？"));
        EXPECT_EQ(op.executed, c.yes ? std::vector<bool>{false} : std::vector<bool>{});
        // The base clears nothing itself, neither after a yes nor after a no; after a no the work
        // stays pending.
        EXPECT_EQ(op.cleared, 0);
    }
    // With the operation empty again, leaving the page from here on raises no question.
    op.empty = true;
}

TEST_F(PanelProtocolTest, CancelAsksBeforeClearingOnlyWhenThereIsWork)
{
    struct Case {
        bool empty;
        bool answer;
        size_t asked;
        int cleared;
    };
    // Without work there is no question, even though a yes is ready. With work there is one
    // question, and only a yes leads to a single clear().
    const Case cases[] = {{true, true, 0, 0}, {false, false, 1, 0}, {false, true, 1, 1}};
    host->choose(probe);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.empty << c.answer);
        op.empty = c.empty;
        op.cleared = 0;
        ScriptedDialogAnswers answers;
        answers.reply(c.answer);
        host->btn_cancel->click();
        ASSERT_EQ(answers.requests().size(), c.asked);
        // The list is empty in the first case, so its first entry may be read only when a question
        // was expected.
        if (c.asked) {
            EXPECT_EQ(answers.requests()[0].text, QStringLiteral("确定要全部取消操作 [ 加固 ] 吗？"));
        }
        EXPECT_EQ(op.cleared, c.cleared);
    }
    op.empty = true;
}

TEST_F(PanelProtocolTest, BaseActivateEndsTheCurrentOperation)
{
    bvk::Function3D::beginFunction(bvk::FUNC_ALIGN);
    // This has to be the real panel: probe overrides activate() without calling the base, so
    // choosing it would not end the function.
    host->choose(other);
    EXPECT_EQ(bvk::currentOperationType, 0);
}

// The helpers are static and work on bare widgets, so no page is chosen here. Null is allowed for
// the pick button and the swatch.
TEST_F(PanelProtocolTest, PickRowHelpers)
{
    QLabel status;
    QPushButton pick;
    QPushButton swatch;
    FuncUI_Interface::stylePickRow(&pick, &swatch, &status, true, true);
    EXPECT_FALSE(pick.icon().isNull());
    EXPECT_EQ(pick.iconSize(), QSize(24, 24));
    EXPECT_EQ(swatch.maximumWidth(), 30);
    EXPECT_EQ(swatch.minimumWidth(), 30);
    EXPECT_TRUE(swatch.styleSheet().contains(QStringLiteral("15")));
    EXPECT_EQ(status.size(), QSize(24, 24));
    EXPECT_TRUE(status.hasScaledContents());
    EXPECT_EQ(status.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    FuncUI_Interface::setPickStatus(&status, true);
    EXPECT_TRUE(hasPicture(&status));
    FuncUI_Interface::setPickStatus(&status, false);
    EXPECT_FALSE(hasPicture(&status));
    // Without a pick button or swatch only the status is styled.
    QLabel alone;
    FuncUI_Interface::stylePickRow(nullptr, nullptr, &alone, false, false);
    EXPECT_EQ(alone.size(), QSize(24, 24));
}

namespace {

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        // Returning false lets the event go on to the widget, so counting does not disturb the
        // layout.
        return false;
    }
};

} // namespace

TEST_F(PanelProtocolTest, LanguageChangeRerunsInitTextsAndFontChangeSkipsTheWidgetHandling)
{
    struct Case {
        FuncUI_Interface* panel;
        const char* label; // a label whose text initTexts sets
        QString expected;
    };
    auto* array = addPanel<Array3dFuncUI>(QStringLiteral("阵列"));
    auto* mirror = addPanel<Mirror3dFuncUI>(QStringLiteral("镜像"));
    auto* align = addPanel<Align3dFuncUI>(QStringLiteral("对齐"));
    auto* peel = addPanel<Exfoliate3dFuncUI>(QStringLiteral("剥离"));
    // Each entry pairs a panel with one widget whose text is known, whether it is a label or a
    // check box. Going through the text property saves a cast for each type.
    const Case cases[] = {{array, "lbl_mm_3", QStringLiteral("mm")},
                          {mirror, "ckb_invY", QStringLiteral(" Y|- Y")},
                          {align, "lbl_mm", QStringLiteral("距离|mm")},
                          {peel, "lbl_mm_2", QStringLiteral("重叠|mm")},
                          {other, "ckb_maxZ", QStringLiteral("最大高度")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QObject* widget = c.panel->findChild<QObject*>(QString::fromLatin1(c.label));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->property("text").toString(), c.expected);
        // The text is overwritten first, so the expected one can return only if the language event
        // runs initTexts again.
        widget->setProperty("text", QStringLiteral("?"));
        QEvent language(QEvent::LanguageChange);
        QCoreApplication::sendEvent(c.panel, &language);
        EXPECT_EQ(widget->property("text").toString(), c.expected);

        // A style change reaches QWidget, which invalidates the layout; a font change does not.
        host->choose(c.panel);
        // Drains the layout requests left by the page change before the filter is installed;
        // otherwise they would be counted against the font event.
        QCoreApplication::processEvents();
        LayoutRequests requests;
        c.panel->installEventFilter(&requests);
        QEvent font(QEvent::FontChange);
        QCoreApplication::sendEvent(c.panel, &font);
        // Layout requests are posted rather than delivered at once, so the queue has to run before
        // the count means anything.
        QCoreApplication::processEvents();
        EXPECT_EQ(requests.count, 0);
        QEvent style(QEvent::StyleChange);
        QCoreApplication::sendEvent(c.panel, &style);
        QCoreApplication::processEvents();
        // The counterpart of the zero above: it shows that the filter does see requests, so the
        // silence after the font event is real.
        EXPECT_GT(requests.count, 0);
        c.panel->removeEventFilter(&requests);
    }
}
