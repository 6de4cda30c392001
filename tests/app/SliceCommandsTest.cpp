// The main window's slice commands over a temporary parameter library: the material and
// thickness filter, the slice plan and its project lock, the cache clean-up, the print-time
// estimate and the automatic processing chain.

#include "MainWindowHarness.h"

#include "params/MaterialParam.h"
#include "params/ParamNames.h"
#include "params/ProcessParam.h"
#include "params/TimingParam.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "slicing/BuffersManager.h"
#include "slicing/LayersManager.h"
#include "slicing/SliceBufferEntry.h"
#include "slicing/Slicer2D.h"
#include "foundation/TaskRunners.h"
#include "foundation/Zip7z.h"
#include "ui/kit/ProgressDialogUI.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/ui/kit/ModalWaiter.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParamViewUI_Interface.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"
#include "ui/views/Function3dToolUI.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/PartItemCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"
#include "ui/views/Slice2dCtrlUI.h"
#include "ui/views/Support3dToolUI.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

using namespace app_test;

namespace {

// Base for the slice tests: starts each one from material TC4, 30 µm and no plan, and afterwards
// brings the global stores and settings back. The settings are in place before a test calls
// build(), so the window comes up with them.
class SliceCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A full copy of the dental settings, put back in TearDown, since the chain tests change
        // many of its switches.
        m_dent = DentSettings::instance();
        SliceSettings& slc = SliceSettings::instance();
        slc.mater = QStringLiteral("TC4");
        slc.thickness = 30;
        slc.param.clear();
        g_slicePlanName.clear();
    }
    void TearDown() override
    {
        // Workers are waited for before the stores they use are emptied; clearing first would let
        // a running job write into a store that is being reset.
        while (gf_backgroundJobRunning())
            QThread::msleep(1);
        // The cache thread may still be inside the replaced date function, so it has to finish
        // before that function is taken out.
        bvk::BuffersManager::instance()->waitForRun();
        bvk::BuffersManager::setToday(nullptr);
        bvk::Slicer2D::instance()->waitForThread();
        bvk::Slicer2D::instance()->reset();
        bvk::LayersManager::resetStore();
        bvk::Layout3D::instance()->clear(false);
        // Clearing the layout may leave a pass running, so it is waited for before the next test
        // touches the scene.
        bvk::Layout3D::instance()->waitForPass();
        DentSettings::instance() = m_dent;
        UiSettings::instance().dest_appl = 0;
        UiSettings::instance().dental = false;
        MainWindowTest::TearDown();
    }

    static bvk::ParamLibManager* library() { return bvk::ParamLibManager::instance(); }
    static void addMaterial(const char* name)
    {
        // A failed assertion in this helper leaves only the helper; the test is marked as failed
        // but carries on with its next line.
        bvk::MaterialParam material;
        material.name = QString::fromUtf8(name);
        ASSERT_TRUE(library()->addParam(&material, true));
    }
    static void addPlan(const QString& name, const char* material, int thickness)
    {
        bvk::ProcessParam plan;
        // The stored name carries the material and thickness as its qualifier, which is what the
        // combos filter by. The same plain name can therefore exist once per pair, such as P30 for
        // 30 µm and again for 50 µm.
        plan.name = gf_joinParamName(name, gf_joinQualifier(QString::fromUtf8(material), thickness));
        ASSERT_TRUE(library()->addParam(&plan, true));
    }
    static QStringList items(const QComboBox* combo)
    {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
        return texts;
    }
    // Returns null when the layout does not take the mesh, so callers check the result. The box is
    // computed here because the layer counts are read from the part's height.
    static bvk::Part3D* addBox(const P3& lo, const P3& hi, const char* name)
    {
        bvk::Mesh3D mesh = boxMesh(lo, hi);
        bvk::Part3D* part = bvk::Layout3D::instance()->addPart(mesh, QString::fromUtf8(name), false);
        // Taken after addPart returned; the part's box and matrix are shared with the threads that
        // work on the scene.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        if (part)
            part->computeBox(part->box, part->trfm);
        return part;
    }
    // Copies the plan names out under the scene lock, so the comparison afterwards needs neither
    // the lock nor live parts.
    static std::vector<QString> partPlans()
    {
        std::vector<QString> plans;
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        bvk::PartsManager::forEachPart(0, [&plans](bvk::Part3D* p) { plans.push_back(p->param); });
        return plans;
    }
    // Ids rather than pointers, so that a list taken before a step can still be compared after the
    // step has deleted parts.
    static std::vector<int> partIds()
    {
        std::vector<int> ids;
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        bvk::PartsManager::forEachPart(0, [&ids](bvk::Part3D* p) { ids.push_back(p->id); });
        return ids;
    }
    Layout3dCtrlUI* layoutCtrl() const { return qobject_cast<Layout3dCtrlUI*>(m_window->form().tab_layt_btm); }
    QString statusText() const { return m_window->form().lbl_btm_mesg->text(); }

    DentSettings m_dent;
};

// The cache thread held in its age rule until released.
std::atomic<bool> g_holdCache{false};
// Stands in for today's date in the cache clean-up. While the flag is set it keeps the cache
// thread waiting in 1 ms steps; once released it returns the real date, so the clean-up goes on
// normally. The flag is atomic because the test thread writes it while the cache thread reads it.
QDate heldToday()
{
    while (g_holdCache)
        QThread::msleep(1);
    return QDate::currentDate();
}

} // namespace

TEST_F(SliceCommands, MaterialAndThicknessFilterThePlansOfEveryCombo)
{
    addMaterial("TC4");
    addMaterial("CoCr");
    // Three plans over three different pairs of material and thickness, so each filter below
    // leaves exactly one name and a wrong filter shows at once.
    addPlan(QStringLiteral("P30"), "TC4", 30);
    addPlan(QStringLiteral("P50"), "TC4", 50);
    addPlan(QStringLiteral("C30"), "CoCr", 30);
    build();
    const LaminoraForm& f = m_window->form();
    m_window->execSyncSliceFilter_(true);
    EXPECT_EQ(f.cmb_slic_mater->currentText(), QStringLiteral("TC4"));
    // The settings hold whole micrometres and the box shows millimetres: 30 becomes 0.03.
    EXPECT_DOUBLE_EQ(f.spb_slic_thick->value(), 0.03);
    EXPECT_EQ(items(f.cmb_slic_param), QStringList{"P30"});
    EXPECT_EQ(f.cmb_slic_param->qualifier(), QStringLiteral("TC4&30"));
    EXPECT_EQ(layoutCtrl()->form().cmb_slice_param->qualifier(), QStringLiteral("TC4&30"));

    // The thickness box: the current thickness and the plans follow.
    f.spb_slic_thick->setValue(0.05);
    EXPECT_EQ(SliceSettings::instance().thickness, 50);
    EXPECT_EQ(items(f.cmb_slic_param), QStringList{"P50"});
    EXPECT_EQ(layoutCtrl()->form().cmb_slice_param->qualifier(), QStringLiteral("TC4&50"));

    // The material combo.
    f.cmb_slic_mater->setCurrentText(QStringLiteral("CoCr"));
    f.spb_slic_thick->setValue(0.03);
    // Setting the text from code does not emit activated, which Qt sends for a user's choice only,
    // so the test sends it itself.
    emit f.cmb_slic_mater->activated(f.cmb_slic_mater->currentIndex());
    EXPECT_EQ(SliceSettings::instance().mater, QStringLiteral("CoCr"));
    EXPECT_EQ(items(f.cmb_slic_param), QStringList{"C30"});

    // The layout control's own change comes back through its signal.
    SliceSettings::instance().mater = QStringLiteral("TC4");
    SliceSettings::instance().thickness = 50;
    emit layoutCtrl()->syncParamFilter(true);
    EXPECT_EQ(f.cmb_slic_mater->currentText(), QStringLiteral("TC4"));
    EXPECT_DOUBLE_EQ(f.spb_slic_thick->value(), 0.05);
    EXPECT_EQ(items(f.cmb_slic_param), QStringList{"P50"});

    // No plan for the pair: the parameter dialog takes the material and thickness.
    f.spb_slic_thick->setValue(0.07);
    EXPECT_EQ(f.cmb_slic_param->count(), 0);
    // The dialog is not run here; its fields are read to see that the filter reached them.
    ParameterDialogUI* dialog = ParameterDialogUI::instance(m_window.get());
    auto* dialogThick = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("spb_thick"));
    auto* dialogMater = dialog->findChild<QComboBox*>(QStringLiteral("cmb_mater"));
    ASSERT_TRUE(dialogThick && dialogMater);
    EXPECT_DOUBLE_EQ(dialogThick->value(), 0.07);
    EXPECT_EQ(dialogMater->currentText(), QStringLiteral("TC4"));
}

TEST_F(SliceCommands, PlanGoesToEveryPartUnlessItIsAProjectPlanOrTheOverwriteIsDeclined)
{
    addMaterial("TC4");
    addPlan(QStringLiteral("P30"), "TC4", 30);
    // A project plan is told apart by the form of its name. It shares material and thickness with
    // P30, so the combo lists both.
    addPlan(gf_projectParamName(QStringLiteral("Job")), "TC4", 30);
    build();
    const LaminoraForm& f = m_window->form();
    m_window->execSyncSliceFilter_(true);
    ASSERT_EQ(f.cmb_slic_param->count(), 2);
    bvk::Part3D* a = addBox({0, 0, 0}, {3, 3, 2}, "a");
    bvk::Part3D* b = addBox({5, 0, 0}, {8, 3, 2}, "b");
    ASSERT_TRUE(a && b);
    const QString project = gf_projectParamName(QStringLiteral("Job"));
    const int projectIndex = f.cmb_slic_param->findText(project);
    const int planIndex = f.cmb_slic_param->findText(QStringLiteral("P30"));
    ASSERT_GE(projectIndex, 0);
    ASSERT_GE(planIndex, 0);

    // A project plan cannot be chosen by hand.
    const QString before = g_slicePlanName;
    // answers() begins an empty record, so the counts below belong to one step. An earlier
    // reference is not used again after the next call.
    ScriptedDialogAnswers& locked = answers();
    // Moves the selection without emitting activated; the next line supplies the signal that a
    // user's pick would send.
    f.cmb_slic_param->setCurrentIndex(projectIndex);
    emit f.cmb_slic_param->activated(projectIndex);
    ASSERT_EQ(locked.requests().size(), 1u);
    EXPECT_EQ(locked.requests()[0].text, utf8("无法手动修改工程参数设置！"));
    EXPECT_EQ(locked.requests()[0].type, 2);
    EXPECT_EQ(g_slicePlanName, before);
    // Both parts still have an empty plan: the refusal comes before anything is handed to the
    // parts.
    EXPECT_EQ(partPlans(), std::vector<QString>(2, QString()));

    // Free parts take the chosen plan without a question.
    ScriptedDialogAnswers& free = answers();
    f.cmb_slic_param->setCurrentIndex(planIndex);
    emit f.cmb_slic_param->activated(planIndex);
    EXPECT_TRUE(free.requests().empty());
    EXPECT_EQ(g_slicePlanName, QStringLiteral("P30"));
    EXPECT_EQ(SliceSettings::instance().param, QStringLiteral("P30"));
    // The window also remembers which combo the plan was chosen in.
    EXPECT_EQ(g_slicePlanCombo, f.cmb_slic_param);
    EXPECT_EQ(partPlans(), std::vector<QString>(2, QStringLiteral("P30")));

    // A part with a project plan: the overwrite is asked; declined keeps every plan.
    b->param = project;
    // Emptied first, so that finding it still empty below proves that the declined choice wrote
    // nothing.
    g_slicePlanName.clear();
    ScriptedDialogAnswers& declined = answers();
    declined.reply(false);
    emit f.cmb_slic_param->activated(planIndex);
    ASSERT_EQ(declined.requests().size(), 1u);
    EXPECT_EQ(declined.requests()[0].text, utf8("确定要覆盖工程文件参数设置吗？"));
    EXPECT_EQ(declined.requests()[0].ask, DialogAsk::Confirm);
    EXPECT_TRUE(g_slicePlanName.isEmpty());
    EXPECT_EQ(b->param, project);

    ScriptedDialogAnswers& accepted = answers();
    accepted.reply(true);
    emit f.cmb_slic_param->activated(planIndex);
    EXPECT_EQ(g_slicePlanName, QStringLiteral("P30"));
    // Accepting replaces the project plan as well, so both parts end up alike.
    EXPECT_EQ(partPlans(), std::vector<QString>(2, QStringLiteral("P30")));
}

// A thickness with no plan for the parts, or a change that would replace the plans of a project,
// is asked for; Cancel gives the old thickness back with everything it showed, OK keeps the
// parts' plan (it comes back with a thickness that has it) and drops the layers sliced at the
// old one.
TEST_F(SliceCommands, ThicknessChangeIsAskedForAndCancelGivesTheOldValueBack)
{
    addMaterial("TC4");
    // The same name exists for 30 and 50 µm but not for 70, which is why a change to 70 is asked
    // about and one to 50 is not.
    addPlan(QStringLiteral("P30"), "TC4", 30);
    addPlan(QStringLiteral("P30"), "TC4", 50);
    build();
    const LaminoraForm& f = m_window->form();
    m_window->execSyncSliceFilter_(true);
    ASSERT_TRUE(addBox({0, 0, 0}, {3, 3, 2}, "a") && addBox({5, 0, 0}, {8, 3, 2}, "b"));
    emit f.cmb_slic_param->activated(f.cmb_slic_param->findText(QStringLiteral("P30")));
    ASSERT_EQ(partPlans(), std::vector<QString>(2, QStringLiteral("P30")));
    const std::vector<QString> kept(2, QStringLiteral("P30"));
    // Two bare layers play the part of a sliced job; their number shows whether a thickness change
    // dropped the layers.
    bvk::LayersManager::addLayer(1);
    bvk::LayersManager::addLayer(2);

    // The message gives the new thickness in millimetres with three decimals, so 0.07 reads 0.070.
    const QString noPlan = utf8("层厚0.070 mm下没有材料 [ TC4 ] 的切片规划，零件将无法切片，确定要更改吗？");
    ScriptedDialogAnswers& declined = answers();
    declined.reply(false);
    f.spb_slic_thick->setValue(0.07);
    // Setting the box back to 0.03 is a change of value too, and the count of one shows that it
    // does not ask again.
    ASSERT_EQ(declined.requests().size(), 1u);
    EXPECT_EQ(declined.requests()[0].text, noPlan);
    EXPECT_EQ(SliceSettings::instance().thickness, 30);
    EXPECT_DOUBLE_EQ(f.spb_slic_thick->value(), 0.03);
    EXPECT_EQ(f.cmb_slic_param->currentText(), QStringLiteral("P30"));
    EXPECT_EQ(layoutCtrl()->form().cmb_slice_param->qualifier(), QStringLiteral("TC4&30"));
    EXPECT_EQ(partPlans(), kept);
    EXPECT_EQ(bvk::LayersManager::layers().size(), 2u) << "nothing changed, nothing dropped";

    ScriptedDialogAnswers& accepted = answers();
    accepted.reply(true);
    f.spb_slic_thick->setValue(0.07);
    ASSERT_EQ(accepted.requests().size(), 1u);
    EXPECT_EQ(SliceSettings::instance().thickness, 70);
    // The combo has nothing to offer at 70 µm, yet the parts keep P30, so the name can be selected
    // again once a thickness has it.
    EXPECT_EQ(f.cmb_slic_param->count(), 0);
    EXPECT_EQ(partPlans(), kept) << "the plan choice is not emptied";
    EXPECT_TRUE(bvk::LayersManager::layers().empty()) << "layers of the old thickness are still shown";

    // A thickness that has the plan asks nothing.
    ScriptedDialogAnswers& none = answers();
    f.spb_slic_thick->setValue(0.05);
    EXPECT_TRUE(none.requests().empty());
    EXPECT_EQ(f.cmb_slic_param->currentText(), QStringLiteral("P30"));
    EXPECT_EQ(partPlans(), kept);

    // Parts with a project's plan: replacing it is asked for before anything changes.
    const QString project = gf_projectParamName(QStringLiteral("Job"));
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        // Id 0 addresses the parts as a whole, as the later check on both plans shows; the scene
        // lock is held because the plans belong to the shared scene.
        bvk::PartsManager::setParam(0, project);
    }
    ScriptedDialogAnswers& keep = answers();
    keep.reply(false);
    // P30 does exist at 30 µm, so the missing-plan question does not apply; it is the project plan
    // on the parts that brings up this one.
    f.spb_slic_thick->setValue(0.03);
    ASSERT_EQ(keep.requests().size(), 1u);
    EXPECT_EQ(keep.requests()[0].text, utf8("确定要覆盖工程文件参数设置吗？"));
    EXPECT_EQ(SliceSettings::instance().thickness, 50);
    EXPECT_DOUBLE_EQ(f.spb_slic_thick->value(), 0.05);
    // Both the box and the plans are as before: declining undoes the thickness along with the
    // overwrite.
    EXPECT_EQ(partPlans(), std::vector<QString>(2, project));

    ScriptedDialogAnswers& replace = answers();
    replace.reply(true);
    f.spb_slic_thick->setValue(0.03);
    EXPECT_EQ(replace.requests().size(), 1u) << "asked once, not again by the plan list";
    EXPECT_EQ(SliceSettings::instance().thickness, 30);
    // The parts take P30, the plan the combo has for 30 µm, in place of the project's.
    EXPECT_EQ(partPlans(), kept);
}

TEST_F(SliceCommands, CacheCleanWhileTheCleanRunsIsRefusedWithItsMessage)
{
    build();
    // A clean-up that is still running from before would make the first command below the refused
    // one.
    bvk::BuffersManager::instance()->waitForRun();
    // Set before the function is installed; otherwise the cache thread could pass through it
    // without stopping.
    g_holdCache = true;
    bvk::BuffersManager::setToday(&heldToday);
    m_window->execCleanSliceBuffers_(true);
    EXPECT_EQ(statusText(), utf8("缓存清理指令已经发送"));
    // isHidden tells whether the label itself was hidden. isVisible would also depend on the
    // window being on screen.
    EXPECT_FALSE(m_window->form().lbl_btm_mesg->isHidden());
    // The first clean-up is stuck in heldToday, so this call is sure to find it running.
    m_window->execCleanSliceBuffers_(false);
    EXPECT_EQ(statusText(), utf8("正在清理缓存，请稍后再重试"));
    // The release has to come before the wait, which would otherwise never return.
    g_holdCache = false;
    bvk::BuffersManager::instance()->waitForRun();
    // The replaced date function is still installed but returns at once now; TearDown takes it
    // out.
    m_window->execCleanSliceBuffers_(false);
    EXPECT_EQ(statusText(), utf8("缓存清理指令已经发送"));

    // A null cache entry changes nothing.
    QSignalSpy layoutPage(m_window->form().btn_top_layout, &QToolButton::clicked);
    m_window->execLoadSliceBuffer_(nullptr);
    EXPECT_EQ(layoutPage.count(), 0);
}

TEST_F(SliceCommands, EstimateWithoutTimingSetsTellsAndOpensTheTimingView)
{
    build();
    // No layers: nothing at all.
    ScriptedDialogAnswers& none = answers();
    m_window->execTriggerEstimate_();
    EXPECT_TRUE(none.requests().empty());

    // One layer is enough to get past the check for an empty store and on to the missing timing
    // sets.
    bvk::LayersManager::addLayer(1);
    ScriptedDialogAnswers& missing = answers();
    // Stays -1 when the dialog never opens or its current page is no parameter view, so the last
    // check fails in both cases.
    int shownType = -1;
    // Has to be arranged before the command, which blocks while the dialog is open; the reject at
    // the end lets the command return.
    kit_test::whenModal<ParameterDialogUI>([&shownType](ParameterDialogUI* dialog) {
        if (auto* pages = dialog->findChild<QStackedWidget*>(QStringLiteral("stkw_pages")))
            if (auto* view = qobject_cast<ParamViewUI_Interface*>(pages->currentWidget()))
                shownType = view->paramType();
        dialog->reject();
    });
    m_window->execTriggerEstimate_();
    ASSERT_EQ(missing.requests().size(), 1u);
    EXPECT_EQ(missing.requests()[0].text, ParamViewUI_Interface::missingParamText(TimeEstimate));
    // The line above compares with the program's own text function, so the wording itself is
    // checked here by its beginning.
    EXPECT_TRUE(missing.requests()[0].text.startsWith(utf8("请先添加")));
    EXPECT_EQ(missing.requests()[0].type, 2);
    EXPECT_EQ(shownType, int(TimeEstimate));
}

TEST_F(SliceCommands, EveryDoneRaisesTheCounterAndStepOneGoesOnWithoutDeletingSupports)
{
    build();
    auto* func = qobject_cast<Function3dToolUI*>(m_window->form().tab_tool_func3d);
    ASSERT_TRUE(func);
    DentSettings& dent = DentSettings::instance();

    // Outside the chain the counter still counts, and nothing else happens.
    AutoProcessRun::end();
    dent.step = 0;
    emit func->autoProcDone();
    emit layoutCtrl()->autoProcDone();
    // Two done signals, one from each control, take the counter from 0 to 2 although no chain is
    // running.
    EXPECT_EQ(dent.step, 2);
    EXPECT_FALSE(m_window->form().btn_left_func3d->isChecked());

    // Layout steps on, deleting supports off: step 1 still hands on to the function tool.
    dent.exec_layt = true;
    dent.del_suprt = false;
    dent.turn_part = dent.rot_minZ = dent.split_shell = dent.fix_mesh = false;
    dent.exec_pack = dent.exec_sprt = dent.exec_slic = dent.exec_save = false;
    AutoProcessRun::start();
    // The spies are created just before the signal, so they do not count the emission made outside
    // the chain above.
    QSignalSpy layoutDone(layoutCtrl(), &Layout3dCtrlUI::autoProcDone);
    QSignalSpy funcDone(func, &Function3dToolUI::autoProcDone);
    // Stands for the end of step 0 and takes the counter to 1. Step 1 answers with a second done
    // (2), the function tool's steps 2 to 5 add four (6) and the support tool's step 6 one more
    // (7). The sum fits only if start() put the counter, left at 2 above, back to 0.
    emit layoutCtrl()->autoProcDone();
    EXPECT_EQ(layoutDone.count(), 2) << "the start and step 1";
    EXPECT_EQ(funcDone.count(), 4) << "steps 2 to 5";
    // The slice control's step 7 ends the chain when slicing is off.
    EXPECT_EQ(dent.step, 7);
    EXPECT_FALSE(AutoProcessRun::isActive());
}

TEST_F(SliceCommands, SlicePageRowsAndLayerBoxesFollowTheThicknessAndTheSlicedLayers)
{
    UiSettings::instance().dest_appl = 0;
    build();
    const LaminoraForm& f = m_window->form();
    // A 20 mm block and one of a height that is no whole number of layers, turned about z.
    bvk::Part3D* tall = addBox({0, 0, 0}, {10, 10, 20}, "tall.stl");
    // About 7.3 mm high: 7300 / 30 gives 243 whole layers and 7300 / 200 gives 36, with a
    // remainder in both cases.
    bvk::Part3D* odd = addBox({15, 0, 0}, {19.5f, 4.5f, 7.3f}, "odd.stl");
    ASSERT_TRUE(tall && odd);
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        const float c = std::cos(0.7f), sn = std::sin(0.7f);
        // A 4x4 matrix that turns by 0.7 rad about z. The height does not change, so neither may
        // the layer count, but the extent in x and y does, and the box is computed again.
        const float turn[16] = {c, sn, 0, 0, -sn, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        odd->applyMatrix(turn);
        odd->computeBox(odd->box, odd->trfm);
    }
    auto* tree = qobject_cast<PartTreeCtrlUI*>(f.trw_ctrl_parts);
    ASSERT_NE(tree, nullptr);
    // As the layout's partsChanged after an import.
    tree->refresh(false);
    // Gives a readable text when the part has no row, so a missing row shows as a failed
    // comparison instead of a crash.
    const auto rowText = [tree](const bvk::Part3D* part) {
        PartItemCtrlUI* row = tree->rowOf(part->id);
        return row ? row->lbl_thick_layer->text().toStdString() : std::string("no row");
    };
    // The count the row must show: whole layers of the part's height at the thickness.
    const auto layers = [](const bvk::Part3D* part, int thicknessUm) {
        // Integer division in micrometres drops the unfinished top layer.
        return std::to_string(gf_mmToUm(double(part->box.z1) - double(part->box.z0)) / thicknessUm);
    };
    auto* slice = qobject_cast<Slice2dCtrlUI*>(f.tab_slic_btm);
    ASSERT_NE(slice, nullptr);
    // No layers yet: no height, least of all one below the platform.
    EXPECT_EQ(slice->form().txt_height->text().toStdString(), "");

    f.btn_top_slice->click();
    ASSERT_NE(g_viewMode, 0);
    // 20 mm are 20000 µm; divided by 30 that is 666 whole layers with 20 µm left over.
    EXPECT_EQ(rowText(tall), "666");
    EXPECT_EQ(rowText(odd), layers(odd, 30));

    // The user types the new thickness into the main window's box, in the box's own locale.
    f.spb_slic_thick->setFocus();
    f.spb_slic_thick->selectAll();
    // The decimal sign comes from the box's locale, because a box that expects a comma would not
    // read "0.2" as intended.
    QTest::keyClicks(f.spb_slic_thick, QStringLiteral("0") + f.spb_slic_thick->locale().decimalPoint() + QStringLiteral("2"));
    // Return commits the typed text, after which 0.2 mm must arrive in the settings as 200 µm.
    QTest::keyClick(f.spb_slic_thick, Qt::Key_Return);
    ASSERT_EQ(SliceSettings::instance().thickness, 200);
    EXPECT_EQ(rowText(tall), "100");
    EXPECT_EQ(rowText(odd), layers(odd, 200));

    // Sliced: the layer box stands on layer 1 at its middle height, 0.1 mm.
    slice->form().btn_slice->click();
    // Events are processed while waiting, so that what the worker sends to the window gets
    // delivered; a plain sleep would hold it back.
    while (gf_backgroundJobRunning())
        QCoreApplication::processEvents();
    // One more round for events posted just as the job ended.
    QCoreApplication::processEvents();
    ASSERT_GT(bvk::LayersManager::lastLayerIndex(), 0);
    EXPECT_EQ(slice->form().spb_layer->value(), 1);
    EXPECT_EQ(slice->form().spb_layer->maximum(), bvk::LayersManager::lastLayerIndex());
    // Layer 1 spans 0 to 0.2 mm, so its middle is 0.1. One step up, layer 2 spans 0.2 to 0.4 mm
    // and shows 0.3.
    EXPECT_EQ(slice->form().txt_height->text().toStdString(), "0.100");
    QTest::keyClick(slice->form().spb_layer, Qt::Key_Up);
    EXPECT_EQ(slice->form().txt_height->text().toStdString(), "0.300");

    // A new window (the program started again) shows no height before its layers come.
    build();
    // The form is fetched again from the new window; f still refers to the first one and must not
    // be used from here on.
    auto* again = qobject_cast<Slice2dCtrlUI*>(m_window->form().tab_slic_btm);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->form().txt_height->text().toStdString(), "");
}

namespace {

// One step of the chain as the window showed it: the counter and what came to the front.
struct Shown {
    int step;
    QString what;
    bool operator==(const Shown& o) const { return step == o.step && what == o.what; }
};
// Lets GoogleTest print the entries of a failed comparison. It must stay in the namespace of Shown
// to be found.
std::ostream& operator<<(std::ostream& os, const Shown& s)
{
    return os << s.step << ' ' << s.what.toStdString();
}

// Runs the automatic chain from the real start button. prepare() builds the window and the part
// and connects the recorders, start() clicks the button and waits for the end; the test then reads
// the counter, the pages shown and the files written. prepare() has to come first.
class AutoChain : public SliceCommands {
protected:
    void SetUp() override
    {
        // The base sets 30 µm, so it has to run before the coarser thickness is chosen below.
        SliceCommands::SetUp();
        UiSettings::instance().dest_appl = 1;
        UiSettings::instance().dental = true;
        // Coarse layers over a few millimetres.
        SliceSettings::instance().thickness = 100;
        ASSERT_TRUE(m_out.isValid());
        // Any dialog other than the progress window would wait for a user: noted and refused.
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog && !qobject_cast<ProgressDialogUI*>(dialog)) {
                // The class name is kept, so a failing test tells which dialog came up.
                m_unexpected << QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        m_watch.start(50);
    }
    void TearDown() override
    {
        // Stopped before the clean-up, so that no dialog is looked for while the stores are being
        // emptied.
        m_watch.stop();
        SliceCommands::TearDown();
    }
    // A small tooth-like block with one support under it; the chain's switches all on.
    bvk::Part3D* prepare(bool save)
    {
        build();
        // 3 mm high, which makes 30 layers at 100 µm.
        bvk::Part3D* tooth = addBox({10, 10, 0}, {14, 13, 3}, "tooth.stl");
        if (!tooth)
            return nullptr;
        {
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            bvk::Part3D* support = bvk::PartsManager::addSubPart(boxMesh({11, 11, 0}, {12, 12, 1}), tooth->id, 1);
            if (support) {
                support->computeBox(support->box, support->trfm);
                // The id is noted now because step 1 of the chain deletes the support.
                m_supportId = support->id;
            }
        }
        const Layout3dCtrlUI::Form& c = layoutCtrl()->form();
        // Switched off and then on, because setChecked emits toggled only on a change; a box that
        // was already checked would otherwise tell the settings nothing.
        for (QCheckBox* box : {c.ckb_layout, c.ckb_pack, c.ckb_suprt, c.ckb_slice}) {
            box->setChecked(false);
            box->setChecked(true);
        }
        c.ckb_save->setChecked(save);
        c.txt_save_path->setText(m_out.path());
        const auto& tools = m_window->form();
        // Records the counter together with the page. currentChanged is silent when the same page
        // is set again, so the function tool gives one entry for steps 2 to 5.
        QObject::connect(tools.stkw_tool, &QStackedWidget::currentChanged, &m_watch, [this, &tools] {
            // The first change of page comes right after step 1, so the parts listed now show what
            // that step left.
            if (m_shown.empty())
                m_firstToolParts = partIds();
            m_shown.push_back({DentSettings::instance().step, tools.stkw_tool->currentWidget()->objectName()});
        });
        // The slice page is not one of the tool pages, so it is recorded through the click on its
        // button.
        QObject::connect(tools.btn_top_slice, &QToolButton::clicked, &m_watch,
                         [this] { m_shown.push_back({DentSettings::instance().step, QStringLiteral("slice")}); });
        return tooth;
    }
    void start()
    {
        // Thirty answers of yes are queued up front, since the questions come up in the middle of
        // the run, when the test cannot answer them.
        ScriptedDialogAnswers& accept = answers();
        for (int i = 0; i < 30; ++i)
            accept.reply(true);
        layoutCtrl()->form().btn_process->click();
        // The window needs its events to get from one step to the next, so they are processed
        // until no background job is left.
        while (gf_backgroundJobRunning())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The scan archives in the save folder (their names carry the date and the format).
    QStringList scanFiles() const
    {
        return QDir(m_out.path()).entryList({QStringLiteral("*auto*.scan")}, QDir::Files);
    }

    QTemporaryDir m_out;
    QTimer m_watch;
    QStringList m_unexpected;
    std::vector<Shown> m_shown;
    // Stays 0 when the support could not be added; the first chain test checks for that.
    int m_supportId = 0;
    // The parts when the first tool came to the front.
    std::vector<int> m_firstToolParts;
};

} // namespace

TEST_F(AutoChain, EveryStepOnEndsAtStepEightWithTheScanFileEachToolShownInTurn)
{
    // The scan file is written with the 7-Zip program, so without it the saving step could not be
    // judged.
    if (bvk::Zip7z::programPath().isEmpty())
        GTEST_SKIP() << "7-Zip console program not installed";
    bvk::Part3D* tooth = prepare(true);
    ASSERT_TRUE(tooth);
    const int toothId = tooth->id;
    start();
    // Saving and slicing belong to step 7, and its done signal takes the counter to 8.
    EXPECT_EQ(DentSettings::instance().step, 8);
    EXPECT_FALSE(AutoProcessRun::isActive());
    EXPECT_EQ(scanFiles().size(), 1) << scanFiles().join(QLatin1Char(' ')).toStdString();
    // Step 1 runs in the layout control and brings up no page, so the list starts at 2.
    const std::vector<Shown> expected = {
        {2, QStringLiteral("tab_tool_func3d")}, {6, QStringLiteral("tab_tool_sprt3d")}, {7, QStringLiteral("slice")}};
    EXPECT_EQ(m_shown, expected);
    // Step 1 deleted the support and kept the part.
    ASSERT_NE(m_supportId, 0);
    EXPECT_EQ(m_firstToolParts, std::vector<int>{toothId});
    const std::vector<int> ids = partIds();
    // The final list is searched and not compared as a whole, since the steps after the first may
    // add parts.
    EXPECT_NE(std::find(ids.begin(), ids.end(), toothId), ids.end());
    EXPECT_TRUE(m_unexpected.isEmpty()) << m_unexpected.join(QLatin1Char(' ')).toStdString();
}

TEST_F(AutoChain, CancelAtStepFourStopsTheChainWithTheLayoutIntact)
{
    bvk::Part3D* tooth = prepare(true);
    ASSERT_TRUE(tooth);
    const int toothId = tooth->id;
    auto* func = qobject_cast<Function3dToolUI*>(m_window->form().tab_tool_func3d);
    ASSERT_TRUE(func);
    // The operator cancels while the repair of step 4 runs: what the progress window's
    // confirmed cancel does.
    std::vector<int> beforeCancel;
    // The repair shows its page in the function tool during step 4, which makes this signal a
    // fixed point inside the running step. After end() the condition is false, so the body runs
    // once and the list is not overwritten.
    QObject::connect(func->form().stkw_funcs, &QStackedWidget::currentChanged, &m_watch, [&] {
        if (DentSettings::instance().step == 4 && AutoProcessRun::isActive()) {
            beforeCancel = partIds();
            // The flag tells the running work to stop, while end() keeps the chain from going on
            // to another step; the cancel consists of both.
            bvk::SynchMP::instance()->cancelled = true;
            AutoProcessRun::end();
        }
    });
    start();
    EXPECT_EQ(DentSettings::instance().step, 5) << "step 4's done is still counted";
    EXPECT_FALSE(AutoProcessRun::isActive());
    // The function tool came up at step 2. Entries for 6 or 7 would mean that the chain had gone
    // on after the cancel.
    const std::vector<Shown> expected = {{2, QStringLiteral("tab_tool_func3d")}};
    EXPECT_EQ(m_shown, expected) << "no support tool, no slice page";
    // An empty list would mean that the cancel never happened and the comparison below proves
    // nothing.
    ASSERT_FALSE(beforeCancel.empty());
    EXPECT_EQ(partIds(), beforeCancel);
    EXPECT_NE(std::find(beforeCancel.begin(), beforeCancel.end(), toothId), beforeCancel.end());
    // Saving was switched on, so the empty folder shows that the cancelled chain never got that
    // far.
    EXPECT_TRUE(scanFiles().isEmpty());
    EXPECT_TRUE(m_unexpected.isEmpty()) << m_unexpected.join(QLatin1Char(' ')).toStdString();
}

TEST_F(AutoChain, CachedJobOfTheChainReopensItsPartsLayersAndFilter)
{
    // Saving is off: the job is to come back from the cache, not from a scan file.
    ASSERT_TRUE(prepare(false));
    start();
    ASSERT_EQ(DentSettings::instance().step, 8);
    ASSERT_GT(bvk::LayersManager::lastLayerIndex(), 0);
    const std::vector<int> sliced = partIds();
    bvk::BuffersManager* cache = bvk::BuffersManager::instance();
    // The cache works on its own thread, so it has to finish before the folder is read for
    // entries.
    cache->waitForRun();
    cache->scanFolder();
    ASSERT_FALSE(cache->entries.empty());
    // A copy, because loading may change the cache's list, and a pointer into it could then
    // dangle.
    const SliceBufferEntry entry = cache->entries.front();
    EXPECT_EQ(entry.thickness, 100);

    // Another thickness and an empty layout and layer store before the entry is loaded.
    bvk::Layout3D::instance()->clear(false);
    bvk::Layout3D::instance()->waitForPass();
    bvk::Slicer2D::instance()->reset();
    bvk::LayersManager::resetStore();
    // Moved away from 100 µm, so that finding 100 again below can only come from the loaded entry.
    m_window->form().spb_slic_thick->setValue(0.05);
    ASSERT_EQ(SliceSettings::instance().thickness, 50);
    QSignalSpy layoutPage(m_window->form().btn_top_layout, &QToolButton::clicked);
    QSignalSpy slicePage(m_window->form().btn_top_slice, &QToolButton::clicked);
    ScriptedDialogAnswers& asked = answers();
    asked.reply(true);
    m_window->execLoadSliceBuffer_(&entry);
    // The background job is waited for first and the slicer's thread after it; the last round of
    // events then brings the results into the window.
    while (gf_backgroundJobRunning())
        QCoreApplication::processEvents();
    bvk::Slicer2D::instance()->waitForThread();
    QCoreApplication::processEvents();
    // One click on each button: the layout comes up for the parts and the slice page for the
    // layers.
    EXPECT_EQ(layoutPage.count(), 1);
    EXPECT_EQ(slicePage.count(), 1);
    EXPECT_EQ(SliceSettings::instance().thickness, 100);
    EXPECT_DOUBLE_EQ(m_window->form().spb_slic_thick->value(), 0.1);
    // Compared by number, since parts that are loaded again may carry other ids.
    EXPECT_EQ(partIds().size(), sliced.size());
    EXPECT_GT(bvk::LayersManager::lastLayerIndex(), 0);
}

TEST_F(AutoChain, EstimateOverTheSlicedChainTellsTheTimeOfThePickedSet)
{
    ASSERT_TRUE(prepare(false));
    start();
    ASSERT_GT(bvk::LayersManager::lastLayerIndex(), 0);
    // Only the name is set. One stored timing set is enough to get the choice instead of the
    // message about missing sets.
    bvk::TimingParam timing;
    timing.name = QStringLiteral("T1");
    ASSERT_TRUE(library()->addParam(&timing, true));
    // Read before the command, so the difference counts the runs this command starts, whatever the
    // chain started earlier.
    const uint64_t jobs = gf_backgroundJobsStarted();
    ScriptedDialogAnswers& asked = answers();
    asked.reply(true);
    m_window->execTriggerEstimate_();
    while (gf_backgroundJobRunning())
        QCoreApplication::processEvents();
    EXPECT_EQ(gf_backgroundJobsStarted(), jobs + 1) << "one estimate run";
    // The first request is the choice of the timing set, the second the message with the result;
    // the second is there only after the run has ended.
    ASSERT_EQ(asked.requests().size(), 2u);
    EXPECT_EQ(asked.requests()[0].ask, DialogAsk::MapItem);
    EXPECT_EQ(asked.requests()[0].choices, QStringList{"T1"});
    EXPECT_EQ(asked.requests()[1].type, 0);
    EXPECT_TRUE(asked.requests()[1].text.startsWith(utf8("预估打印总时间为"))) << asked.requests()[1].text.toStdString();

    // The pick declined: no run.
    ScriptedDialogAnswers& declined = answers();
    declined.reply(false);
    m_window->execTriggerEstimate_();
    // The count is still that of the first estimate: declining the choice returns before a job is
    // started, and no result message follows.
    EXPECT_EQ(gf_backgroundJobsStarted(), jobs + 1);
    EXPECT_EQ(declined.requests().size(), 1u);
}
