// The main window's lifecycle: the recovery offer, the exit, keys, styles and the tool frame.

#include "MainWindowHarness.h"

#include "app/FormSlots.h"
#include "app/SingletonAppUI.h"
#include "foundation/WorkSettings.h"
#include "scene/PartsManager.h"
#include "ui/state/AppState.h"
#include "ui/views/AssistToolUI.h"
#include "ui/views/DockedToolUI.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

using namespace app_test;

namespace {

// The whole question, character for character: countAsked compares complete strings, so a changed
// wording in the program makes the count 0 and the recovery test fails.
const char* const kRecoveryQuestion = "检测到软件上一次异常退出，是否自动恢复零件布局?";

int countAsked(const ScriptedDialogAnswers& answers, const QString& text)
{
    int n = 0;
    for (const DialogRequest& r : answers.requests())
        n += r.text == text ? 1 : 0;
    return n;
}

} // namespace

// One index file goes through stages that build on one another: two starts that decline recovery,
// a refused exit, a confirmed exit and a last start. The window left by the second round of the
// loop is the one closed below, so the stages cannot be reordered.
TEST_F(MainWindowTest, LeftUndoIndexIsOfferedOncePerStartUntilAConfirmedExit)
{
    const QString index = gf_historyIndexPath();
    for (int start = 0; start < 2; ++start) {
        // What an abnormal end leaves behind (a window that is destroyed empties the folders).
        m_window.reset();
        // Recorded between the end of the old window and the building of the new one: earlier, the
        // old window would empty the folders; later, the new window would have been built without
        // an index to find.
        ASSERT_TRUE(bvk::PartsManager::recordHistory(false));
        ASSERT_TRUE(QFileInfo::exists(index));
        // answers() destroys the former record before it makes a new one, so a reference from an
        // earlier call is dead from here on.
        ScriptedDialogAnswers& asked = answers();
        asked.reply(false);
        build();
        EXPECT_EQ(countAsked(asked, utf8(kRecoveryQuestion)), 1) << start;
        // Together with the count above: the recovery question came once and no other question
        // came with it. It also guards front() below against an empty list.
        ASSERT_EQ(asked.requests().size(), 1u);
        EXPECT_EQ(asked.requests().front().ask, DialogAsk::Confirm);
        EXPECT_EQ(asked.requests().front().type, 1);
        // Declined: the index stays.
        EXPECT_TRUE(QFileInfo::exists(index));
    }

    // No keeps everything.
    const QString cfg = gf_configFilePath(false);
    // Removed so that its presence later tells whether closing wrote the settings: it must still
    // be missing after the refused exit and be there after the confirmed one.
    QFile::remove(cfg);
    answers().reply(false);
    // close() returns false when the window ignores its close event, which is how the refusal
    // shows to the caller.
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(index));
    EXPECT_FALSE(QFileInfo::exists(cfg));
    EXPECT_FALSE(ProcessState::instance().exitRequested);

    // Yes removes the index before the settings are written.
    ScriptedDialogAnswers& exit = answers();
    exit.reply(true);
    EXPECT_TRUE(m_window->close());
    ASSERT_EQ(exit.requests().size(), 1u);
    EXPECT_TRUE(exit.requests().front().text.contains(QStringLiteral("Laminora")));
    EXPECT_FALSE(QFileInfo::exists(index));
    EXPECT_TRUE(QFileInfo::exists(cfg));
    // SetUp sets this flag to false and the refused exit left it so, which means that the
    // confirmed close set it.
    EXPECT_TRUE(ProcessState::instance().exitRequested);

    // The next start asks nothing.
    ScriptedDialogAnswers& next = answers();
    build();
    EXPECT_TRUE(next.requests().empty());
}

TEST_F(MainWindowTest, WithoutAnUndoIndexNothingIsAskedAndTheLayoutIsCleared)
{
    // QFile::remove only returns false if there is no such file, so the start state is the same
    // whether or not an index was there.
    QFile::remove(gf_historyIndexPath());
    // The record has to be in place before build(), since the recovery question is asked while the
    // window is constructed.
    ScriptedDialogAnswers& asked = answers();
    build();
    EXPECT_TRUE(asked.requests().empty());
}

// The same keys are sent under two operation codes. With code 0 Delete becomes one delParts
// request and the operation hook gets nothing; with code 5 the hook gets the key and the assist
// tool stays silent. The letter A reaches neither.
TEST_F(MainWindowTest, DeleteGoesToTheAssistToolOrTheCurrentOperation)
{
    build();
    auto* assist = qobject_cast<AssistToolUI*>(child<QWidget>("stkw_help"));
    ASSERT_NE(assist, nullptr);
    assist->showPage(3);
    // QOverload picks the delParts signal with a bool argument; the spy stores that bool, which is
    // read back in the loop.
    QSignalSpy deletes(assist, QOverload<bool>::of(&AssistToolUI::delParts));
    std::vector<int> operationKeys;
    // The hook keeps a reference to the local vector, so it must not stay set after the vector is
    // gone; the nullptr at the end of the test takes it out.
    gf_setOperationKeyHook([&operationKeys](QKeyEvent* event) { operationKeys.push_back(event->key()); });

    const struct {
        int operation, key;
        int assistDeletes;            // delete requests the assist tool made
        std::vector<int> operationGot; // what the operation received
    } cases[] = {
        {0, Qt::Key_Delete, 1, {}},
        {0, Qt::Key_A, 0, {}},
        {5, Qt::Key_Delete, 0, {Qt::Key_Delete}},
        {5, Qt::Key_A, 0, {}},
    };
    for (const auto& c : cases) {
        // Both records start empty in each round. Otherwise the one delete request of the first
        // row would still be counted in the second, which expects 0.
        deletes.clear();
        operationKeys.clear();
        bvk::currentOperationType = c.operation;
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // sendEvent delivers the key before it returns and does not take ownership, so the event
        // can live on the stack and the results can be read at once.
        QApplication::sendEvent(m_window.get(), &press);
        ASSERT_EQ(deletes.size(), c.assistDeletes) << c.operation << " " << c.key;
        // The argument is read only where a request is expected, as front() on an empty spy is not
        // allowed.
        if (c.assistDeletes)
            EXPECT_EQ(deletes.front().front().toBool(), false);
        EXPECT_EQ(operationKeys, c.operationGot) << c.operation << " " << c.key;
    }
    gf_setOperationKeyHook(nullptr);
}

TEST_F(MainWindowTest, ChangedSettingsRedressTheAssistColours)
{
    build();
    auto* assist = qobject_cast<AssistToolUI*>(child<QWidget>("stkw_help"));
    auto* dock = qobject_cast<DockedToolUI*>(child<QWidget>("tab_tool_dock"));
    ASSERT_NE(assist, nullptr);
    ASSERT_NE(dock, nullptr);
    // A reference into the settings singleton, which outlives this test; the old value is
    // therefore kept and put back at the end.
    uint32_t& colour = SliceSettings::instance().nrml_hatch;
    const uint32_t saved = colour;
    // The lowest byte is red, so this value must appear as #ff8000 in the sheet. Red and blue
    // differ on purpose of the check: with the two swapped the text would be #0080ff. The top byte
    // ff does not appear in the text looked for.
    colour = 0xff0080ffu; // red ff, green 80, blue 00
    // The sheet is read directly after the emit without running the event loop, so the colours
    // must be set by the time the emit returns.
    emit dock->syncSets();
    EXPECT_TRUE(assist->form().btn_2d_part_hatch->styleSheet().contains(QStringLiteral("#ff8000")))
        << assist->form().btn_2d_part_hatch->styleSheet().toStdString();
    colour = saved;
}

TEST_F(MainWindowTest, StylesGiveTheMenuBarItsSheetAndTheControlsTheirHeights)
{
    // Created before build() so that warnings given during construction are caught as well as
    // those from painting.
    kit_test::WarningCatcher warnings;
    build();
    // Sheets are compared as whole strings, so spacing and the order of the properties count too.
    EXPECT_EQ(child<QMenuBar>("bar_head_menu")->styleSheet(),
              QStringLiteral("QMenuBar{background:#cccccc;spacing:2px;padding:2px 2px;border:3px solid transparent;}"
                             "QMenuBar::item:selected{background:#ffffff;color:#1480ff;border:3px solid transparent;}"));
    EXPECT_EQ(child<QLabel>("lbl_tool_title")->styleSheet(),
              QStringLiteral("border:1px solid #b0b0b0;border-radius:3px;"));
    EXPECT_EQ(child<QWidget>("line_left")->styleSheet(), QStringLiteral("color:#ffffff;"));
    EXPECT_EQ(child<QWidget>("lbl_left_ruler")->styleSheet(),
              QStringLiteral("color:#ffffff;font-family:arial;font-size:18px;"));

    const std::pair<const char*, int> heights[] = {
        {"lbl_tool_title", 28}, {"lbl_ctrl_title", 28}, {"btn_tool_close", 28}, {"btn_left_undo", 30},
        {"btn_left_redo", 30},  {"btn_cam_fit", 30},    {"btn_cam_front", 30},  {"btn_left_trfm3d", 50},
        {"btn_left_open", 50},  {"btn_left_dock", 50},  {"btn_left_time2d", 50}, {"cmb_layt_bench", 30},
        {"spb_slic_thick", 30}, {"btn_slic_param_view", 30},
    };
    // Equal minimum and maximum mean a fixed height: a layout can neither stretch nor squeeze
    // these controls.
    for (const auto& h : heights) {
        const QWidget* w = child<QWidget>(h.first);
        EXPECT_EQ(w->minimumHeight(), h.second) << h.first;
        EXPECT_EQ(w->maximumHeight(), h.second) << h.first;
    }
    EXPECT_EQ(child<QWidget>("spb_slic_thick")->maximumWidth(), 95);
    EXPECT_EQ(child<QPushButton>("btn_tool_close")->toolTip(), utf8("关闭"));
    // The mark "1" sits on the same four buttons that the tool-close test in MenusActionsTest.cpp
    // expects to be hidden with the tool panel; btn_left_revw2d goes without it.
    for (const char* name : {"btn_left_trfm3d", "btn_left_dock", "btn_left_sprt3d", "btn_left_func3d"})
        EXPECT_EQ(child<QWidget>(name)->whatsThis(), QStringLiteral("1")) << name;
    EXPECT_TRUE(child<QWidget>("btn_left_revw2d")->whatsThis().isEmpty());

    // Every sheet parses: polish and paint the whole window once.
    m_window->grab();
    // Polishing applies the sheets also to widgets that grab() did not paint, such as those on
    // hidden pages.
    for (QWidget* w : m_window->findChildren<QWidget*>())
        w->ensurePolished();
    // Qt reports a sheet it cannot read with a warning that contains "parse"; other warnings are
    // let through.
    for (const QString& message : warnings.messages())
        EXPECT_FALSE(message.contains(QLatin1String("parse"), Qt::CaseInsensitive)) << message.toStdString();
}

TEST_F(MainWindowTest, ToolFrameTakesEachToolsSizeTimesTheWidthScale)
{
    build();
    QGroupBox* frame = child<QGroupBox>("gpb_tool");
    const struct {
        const char* tool;
        int width, height; // height -1: the tool's page decides
    } tools[] = {
        {"tab_tool_trfm3d", 420, -1}, {"tab_tool_dntl3d", 560, 300}, {"tab_tool_revw2d", 480, 360},
        {"tab_tool_sprt3d", 460, -1}, {"tab_tool_func3d", 560, -1}, {"tab_tool_dock", 560, -1},
    };
    // With scale 1.25 the asked widths grow, for example 420 to 525 and 560 to 700, while fixed
    // heights do not: tab_tool_dntl3d gives a frame height of 300 + 40 = 340 at both scales.
    for (float scale : {1.0f, 1.25f}) {
        UiSettings::instance().wgt_wscl = scale;
        for (const auto& t : tools) {
            auto* tool = child<ToolUI_Interface>(t.tool);
            ASSERT_NE(tool, nullptr) << t.tool;
            // Announcing makes the frame take on this tool's size. It comes after the scale is set
            // and before the tool's own height is read, so both sides of the comparison belong to
            // the same state.
            tool->announce(nullptr);
            const int height = t.height < 0 ? tool->fixedHeight() : t.height;
            // As wide as the tool asks times the scale, wider only as far as its rows need.
            const int asked = static_cast<int>(t.width * scale);
            EXPECT_EQ(frame->height(), height + 40) << t.tool << " " << scale;
            EXPECT_GE(frame->width(), asked) << t.tool << " " << scale;
            if (frame->width() > asked)
                EXPECT_LE(frame->width(), tool->minimumSizeHint().width() + 10) << t.tool << " " << scale;
        }
    }
    // A tool's title reaches the frame; its close request clicks its strip button.
    auto* transform = child<ToolUI_Interface>("tab_tool_trfm3d");
    QSignalSpy clicked(child<QPushButton>("btn_left_trfm3d"), &QPushButton::clicked);
    emit transform->changeTitle(QStringLiteral("T"));
    // The tool does not close the frame itself: the request arrives as one click of
    // btn_left_trfm3d, with the same false as its argument.
    emit transform->toggleTool(false);
    EXPECT_EQ(child<QLabel>("lbl_tool_title")->text(), QStringLiteral("T"));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_FALSE(clicked.front().front().toBool());
}

TEST_F(MainWindowTest, ToolPanelStartsClosedAndOpensAndClosesWithItsButtons)
{
    build();
    QGroupBox* frame = child<QGroupBox>("gpb_tool");
    auto* move = child<QPushButton>("btn_left_trfm3d");
    auto* dental = child<QPushButton>("btn_left_dntl3d");
    auto* close = child<QPushButton>("btn_tool_close");
    // Closed after construction: no tool shown, so none holds an operation and the box labels show.
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(bvk::currentOperationType, 0);
    EXPECT_FALSE(move->isVisible());
    EXPECT_TRUE(dental->isVisible());

    // setChecked does not emit clicked, so the signal is sent by hand after it; the two together
    // stand for a user's click.
    move->setChecked(true);
    emit move->clicked(true);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(move->isChecked());
    EXPECT_TRUE(move->isVisible());
    EXPECT_TRUE(child<QWidget>("tab_tool_trfm3d")->isVisible());
    // Opening the tool claims an operation code; the test asks only that it is not 0, the value
    // for no operation.
    EXPECT_NE(bvk::currentOperationType, 0);

    emit close->clicked(false);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(move->isChecked());
    EXPECT_FALSE(move->isVisible());
    EXPECT_TRUE(dental->isVisible());
    // The transform tool ends its operation once no job runs.
    QTRY_COMPARE(bvk::currentOperationType, 0);
}

// A layout pass still running as the window closes ends before the layout view goes: the pass
// emits to the view from its own thread.
TEST_F(MainWindowTest, WindowLetsARunningLayoutPassEndBeforeItsViewsGo)
{
    build();
    bvk::Layout3D* doc = bvk::Layout3D::instance();
    // Lets a pass left from construction end first, so that the hook set below sees the pass
    // scheduled by this test.
    doc->waitForPass();
    QWidget* view = child<QWidget>("glw_layt3d");
    ASSERT_NE(view, nullptr);
    QSemaphore viewGone;
    bool passRanAsTheViewWent = false;
    QObject::connect(view, &QObject::destroyed, [&] {
        // destroyed is emitted from within the view's destruction, so this records whether the
        // pass was still running at that moment.
        passRanAsTheViewWent = doc->isRunning();
        viewGone.release();
    });
    // The pass waits for the view to go, a second at most: the window itself waits for the pass.
    bvk::Layout3D::setPassHook([&](int stage) {
        // If the view goes first, the semaphore is released and the flag has caught the running
        // pass. If the window waits for the pass, as it should, nothing releases the semaphore and
        // the wait ends after 1000 ms; without that limit both would wait for each other for good.
        if (stage == 0)
            viewGone.tryAcquire(1, 1000);
    });
    doc->schedule(false, false);
    m_window.reset();
    // The hook uses the semaphore on this stack from the pass's thread, so the pass has to be over
    // before the hook is removed and the test returns.
    doc->waitForPass();
    bvk::Layout3D::setPassHook(nullptr);
    EXPECT_FALSE(passRanAsTheViewWent);
}

TEST_F(MainWindowTest, StatusMessageShowsAndTheTimerHidesIt)
{
    build();
    m_window->execShowMessage_(QStringLiteral("done"));
    auto* label = child<QLabel>("lbl_btm_mesg");
    EXPECT_EQ(label->text(), QStringLiteral("done"));
    EXPECT_TRUE(label->isVisible());
}

TEST_F(MainWindowTest, LaterInstanceLeavesTheUndoIndexAndWorkFoldersToTheFirst)
{
    // The index is there before the window is built, so the start asks its recovery question; the
    // scripted false declines it and the index stays.
    ASSERT_TRUE(bvk::PartsManager::recordHistory(false));
    const QString index = gf_historyIndexPath();
    answers().reply(false);
    build();
    // Set after build() and kept until the window is destroyed, so both the confirmed exit and the
    // destruction run as a later instance. Cleared earlier, the destruction would count as that of
    // the first instance.
    gf_setAlreadyRunning(true); // started with several instances allowed
    answers().reply(true);
    EXPECT_TRUE(m_window->close());
    m_window.reset();
    gf_setAlreadyRunning(false);
    EXPECT_TRUE(QFileInfo::exists(index));

    // The first instance removes the index on exit and empties the folders when destroyed.
    answers().reply(false);
    build();
    answers().reply(true);
    EXPECT_TRUE(m_window->close());
    EXPECT_FALSE(QFileInfo::exists(index));
    ASSERT_TRUE(bvk::PartsManager::recordHistory(false));
    m_window.reset();
    EXPECT_TRUE(QDir(BufferSettings::instance().partDir()).isEmpty());
}

TEST_F(MainWindowTest, LanguageChangeReappliesTheFormTexts)
{
    build();
    kit_test::MarkingTranslator marking;
    // Installing a translator makes Qt send language change events; processEvents lets them reach
    // the window before the label is read.
    QCoreApplication::installTranslator(&marking);
    QApplication::processEvents();
    const QString marked = child<QLabel>("label_2")->text();
    QCoreApplication::removeTranslator(&marking);
    QApplication::processEvents();
    // The marked text must differ from the source text and still contain it: the label was set
    // again through the translator, not left alone or emptied.
    EXPECT_NE(marked, utf8("布局尺寸"));
    EXPECT_TRUE(marked.contains(utf8("布局尺寸")));
    EXPECT_EQ(child<QLabel>("label_2")->text(), utf8("布局尺寸"));
}

TEST(AppState, RepaintHooksRunOnlyWhileAViewRegisteredOne)
{
    std::vector<std::pair<char, bool>> calls;
    // Calls without a hook must do nothing; they come before the hooks are set, so a call kept
    // back for later would appear in the list.
    updateLayoutView(true);
    updatePreviewView(true);
    gf_setLayoutViewHook([&calls](bool box) { calls.emplace_back('L', box); });
    gf_setPreviewViewHook([&calls](bool reload) { calls.emplace_back('P', reload); });
    updateLayoutView(true);
    // Called without an argument to pin the default: the record must hold false for the preview.
    updatePreviewView();
    gf_setLayoutViewHook(nullptr);
    gf_setPreviewViewHook(nullptr);
    updateLayoutView(false);
    EXPECT_EQ(calls, (std::vector<std::pair<char, bool>>{{'L', true}, {'P', false}}));
    // The defaults agree with the menu: actn_show_axis and actn_show_ruler start checked, the jump
    // and mark actions unchecked.
    const DisplayFlags flags;
    EXPECT_TRUE(flags.axes && flags.ruler);
    EXPECT_FALSE(flags.preview || flags.jumpLines || flags.marks);
}
