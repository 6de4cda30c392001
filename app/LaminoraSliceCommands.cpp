// The main window's slice commands: the slice filter (material, layer thickness, slice plan),
// the print-time estimate, the slice cache and the automatic processing chain.
#include "app/LaminoraUI.h"

#include "foundation/BusyWait.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "params/TimingParam.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "slicing/BuffersManager.h"
#include "slicing/LayersManager.h"
#include "slicing/SliceBufferEntry.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParamLock.h"
#include "ui/params/ParamViewUI_Interface.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/params/TimingParamViewUI.h"
#include "ui/state/AppState.h"
#include "ui/views/DockedToolUI.h"
#include "ui/views/Function3dToolUI.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/PartItemCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"
#include "ui/views/Slice2dCtrlUI.h"
#include "ui/views/Support3dToolUI.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

#include <mutex>

namespace {

// True when some part carries a slice plan that came with a project.
bool anyPartWithProjectPlan()
{
    // The callback returns nothing, so the walk goes on after a hit. The test of found itself
    // keeps a later part without the mark from clearing it.
    bool found = false;
    std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
    bvk::PartsManager::forEachPart(0, [&found](bvk::Part3D* part) {
        found = found || gf_hasProjectMark(part->param);
    });
    return found;
}

} // namespace

// Each page is looked up by cast and skipped when the cast gives null. The layout, function,
// support and slice pages all report a finished step to execAutoProcDone_, which starts the next
// one.
void LaminoraUI::connectSliceCommands()
{
    auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm);
    if (layout)
        connect(layout, &Layout3dCtrlUI::syncParamFilter, this, &LaminoraUI::execSyncSliceFilter_);
    if (auto* dock = qobject_cast<DockedToolUI*>(ui->tab_tool_dock))
        connect(dock, &DockedToolUI::loadBuffer, this, &LaminoraUI::execLoadSliceBuffer_);
    // valueChanged also fires when code sets the box, so the methods below block its signals
    // before they write to it.
    connect(ui->spb_slic_thick, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            qOverload<double>(&LaminoraUI::execUpdateSliceFilter_));
    // activated follows a pick by the user, not setCurrentText or setCurrentIndex. Code that sets
    // these boxes has to call the slot or emit the signal itself.
    connect(ui->cmb_slic_mater, qOverload<int>(&QComboBox::activated), this, &LaminoraUI::execChangeSliceMaterial_);
    connect(ui->cmb_slic_param, qOverload<int>(&QComboBox::activated), this,
            qOverload<int>(&LaminoraUI::execUpdateSliceParam_));
    if (layout)
        connect(layout, &Layout3dCtrlUI::autoProcDone, this, &LaminoraUI::execAutoProcDone_);
    if (auto* func = qobject_cast<Function3dToolUI*>(ui->tab_tool_func3d))
        connect(func, &Function3dToolUI::autoProcDone, this, &LaminoraUI::execAutoProcDone_);
    if (auto* support = qobject_cast<Support3dToolUI*>(ui->tab_tool_sprt3d))
        connect(support, &Support3dToolUI::autoProcDone, this, &LaminoraUI::execAutoProcDone_);
    if (auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm))
        connect(slice, &Slice2dCtrlUI::autoProcDone, this, &LaminoraUI::execAutoProcDone_);
}

// The argument is dropped because changeSliceFilter reads thickness and material together from the
// widgets.
void LaminoraUI::execUpdateSliceFilter_(double value)
{
    Q_UNUSED(value);
    changeSliceFilter();
}

void LaminoraUI::execChangeSliceMaterial_(int index)
{
    Q_UNUSED(index);
    changeSliceFilter();
}

// Compares the widgets with the stored settings, which still hold the old values at this point. A
// refused change writes the settings back into the widgets; an accepted one goes the other way.
// m_filterChange tells execUpdateSliceParam_ which of the two is running.
void LaminoraUI::changeSliceFilter()
{
    SliceSettings& slc = SliceSettings::instance();
    const QString material = ui->cmb_slic_mater->currentText();
    const int thickness = gf_mmToUm(ui->spb_slic_thick->value());
    // Thickness is compared as whole micrometres, so a box showing 0.05 mm equals a stored 50 and
    // asks nothing.
    const bool changed = material != slc.mater || thickness != slc.thickness;
    // A project being opened sets its own values into an empty layout.
    if (changed && !gf_projectOpening() && !confirmSliceFilter(material, thickness)) {
        // While this state is set, execUpdateSliceParam_ returns early, so refilling the plan list
        // cannot give the parts another plan.
        m_filterChange = FilterChange::Restoring;
        execSyncSliceFilter_(true);
        m_filterChange = FilterChange::None;
        return;
    }
    // Confirmed spares the user a second overwrite question in execUpdateSliceParam_. It has to be
    // reset right after the update, or later picks of a plan would skip that question too.
    m_filterChange = changed ? FilterChange::Confirmed : FilterChange::None;
    execUpdateSliceFilter_();
    m_filterChange = FilterChange::None;
    // The shown layers and scan paths were made for the old values.
    if (changed && !bvk::LayersManager::layers().empty())
        bvk::Slicer2D::instance()->dropResult();
}

// Returns true when the change may go ahead. An empty layout needs no question; otherwise up to
// two are asked, first about a missing plan, then about overwriting a project's plan, and refusing
// either one returns false.
bool LaminoraUI::confirmSliceFilter(const QString& material, int thickness)
{
    {
        // The lock ends with this block, so it is not held while a dialog waits for the user.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        if (bvk::PartsManager::parts().empty())
            return true;
    }
    // Asked when the parts would lose the plans listed now; with none listed nothing is lost.
    ParamNameList plans;
    // Looks up the plans of the new pair, while the combo box below still lists those of the old
    // one. With 50 micrometres and no plan found, the question shows the thickness as 0.050 mm.
    bvk::ParamLibManager::instance()->listNamesFor(plans, SlicePlan, gf_joinQualifier(material, thickness));
    if (plans.empty() && ui->cmb_slic_param->count() > 0 &&
        !MessageDialogUI::askConfirm(tr("层厚%1 mm下没有材料%2的切片规划，零件将无法切片，确定要更改吗？")
                                         .arg(QString::number(gf_umToMm(thickness), 'f', 3), gf_bracketed(material)),
                                     1, BtnOk, 0))
        return false;
    return !anyPartWithProjectPlan() ||
           MessageDialogUI::askConfirm(tr("确定要覆盖工程文件参数设置吗？"), 1, BtnOk, 0);
}

// Stores the widgets' values without asking. Callers that need the user's consent go through
// changeSliceFilter; execLoadSliceBuffer_ comes here directly.
void LaminoraUI::execUpdateSliceFilter_()
{
    SliceSettings& slc = SliceSettings::instance();
    slc.mater = ui->cmb_slic_mater->currentText();
    slc.thickness = gf_mmToUm(ui->spb_slic_thick->value());
    execSyncSliceFilter_(false);
}

// Passes the stored filter on to the plan list, the slice page and the layout page. With isSyn
// true the settings are first written into the widgets; with false the widgets already show them.
void LaminoraUI::execSyncSliceFilter_(bool isSyn)
{
    SliceSettings& slc = SliceSettings::instance();
    if (isSyn) {
        ui->cmb_slic_mater->setCurrentText(slc.mater);
        // A material the list lacks (none chosen yet on a first start) gives way to the one shown.
        slc.mater = ui->cmb_slic_mater->currentText();
        // Without the blocker, setting the box would call changeSliceFilter again in the middle of
        // this update.
        const QSignalBlocker blocker(ui->spb_slic_thick);
        ui->spb_slic_thick->setValue(gf_umToMm(slc.thickness));
    }
    const QString material = slc.mater;
    const int thickness = slc.thickness;
    ui->cmb_slic_param->setQualifier(gf_joinQualifier(material, thickness), true);
    if (auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm))
        slice->syncSliceFilter(material, thickness);
    if (auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm))
        layout->applyParamFilter(material, thickness);
    // The slice page's rows count layers of this thickness.
    if (g_viewMode != 0) {
        if (auto* tree = qobject_cast<PartTreeCtrlUI*>(ui->trw_ctrl_parts))
            tree->refreshRows();
    }
    // Tested after setQualifier, so the count belongs to the new material and thickness. An empty
    // list hands the pair to the parameter dialog.
    if (ui->cmb_slic_param->count() == 0)
        ParameterDialogUI::instance(this)->selectMaterial(material, thickness, true);
}

void LaminoraUI::execUpdateSliceParam_(int value)
{
    Q_UNUSED(value);
    execUpdateSliceParam_();
}

// Gives the plan shown in the list to the parts and remembers it in the settings and in
// g_slicePlanName. A name with the project mark is not assigned: it only brings a warning, and
// that just when no filter change is under way.
void LaminoraUI::execUpdateSliceParam_()
{
    const QString name = ui->cmb_slic_param->currentText();
    // No plan listed (none for this material and thickness): the parts keep the plan they were
    // given, which comes back with a thickness that has it.
    if (name.isEmpty() || m_filterChange == FilterChange::Restoring)
        return;
    if (gf_hasProjectMark(name)) {
        // The list shows the project's plan again after a change of the filter: nothing picked.
        if (m_filterChange == FilterChange::None)
            PartItemCtrlUI::warnParamLocked();
        return;
    }
    // A filter change already confirmed skips this question. A plain pick asks it if some part
    // still carries a project's plan, and a refusal leaves the parts and the stored name as they
    // were.
    if (m_filterChange != FilterChange::Confirmed && anyPartWithProjectPlan() &&
        !MessageDialogUI::askConfirm(tr("确定要覆盖工程文件参数设置吗？"), 1, BtnOk, 0))
        return;
    g_slicePlanName = name;
    SliceSettings::instance().param = name;
    g_slicePlanCombo = ui->cmb_slic_param;
    {
        // The parts are changed under the scene lock, which is released before the tree is
        // updated.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        bvk::PartsManager::setParam(0, name);
    }
    if (auto* tree = qobject_cast<PartTreeCtrlUI*>(ui->trw_ctrl_parts))
        tree->updateParams();
}

// Needs sliced layers and a timing parameter set; without layers it returns silently. The sets are
// reloaded first, so the list reflects the library at the time of the call.
void LaminoraUI::execTriggerEstimate_()
{
    if (bvk::LayersManager::layers().empty())
        return;
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    library->loadType(TimeEstimate, true);
    ParamNameList names;
    library->listNames(names, TimeEstimate);
    if (names.empty()) {
        MessageDialogUI::showMessage(ParamViewUI_Interface::missingParamText(TimeEstimate), 2, 0);
        // Emitting the menu action's signal runs its connected slots, as if the user had chosen
        // the entry.
        emit ui->actn_param_timing->triggered(false);
        return;
    }
    const std::string key = ParamViewUI_Interface::pickParamKey(names, TimeEstimate);
    // The cast gives null for a missing set or one of another type, and the run is then not
    // started.
    const auto* timing = dynamic_cast<const bvk::TimingParam*>(library->find(TimeEstimate, key));
    if (key.empty() || !timing)
        return;
    // The estimate run takes the machine from the export settings; it returns once the
    // progress window has closed.
    bvk::Slicer2D::instance()->triggerEstimate();
    TimingParamViewUI::showEstimate(*timing);
}

void LaminoraUI::execCleanSliceBuffers_(bool checked)
{
    // A false result means a cleaning is still running, and the user is told to try again later.
    if (bvk::BuffersManager::instance()->start(checked))
        execShowMessage_(tr("缓存清理指令已经发送"), false);
    else
        execShowMessage_(tr("正在清理缓存，请稍后再重试"), true);
}

// Rebuilds the state a cached slice was made in before loading it: bench, material and thickness
// first, then the layout file, then the slice page. The signal carries an untyped pointer, so the
// sender must pass a SliceBufferEntry; the cast cannot check it.
void LaminoraUI::execLoadSliceBuffer_(const void* pBuf)
{
    const auto* entry = static_cast<const SliceBufferEntry*>(pBuf);
    if (!entry)
        return;
    emit ui->btn_top_layout->clicked(false);
    ui->cmb_layt_bench->setCurrentText(entry->bench);
    // Setting the text does not emit activated, so it is emitted here to make the layout page take
    // over the bench.
    emit ui->cmb_layt_bench->activated(ui->cmb_layt_bench->currentIndex());
    ui->cmb_slic_mater->setCurrentText(entry->material);
    {
        // Keeps valueChanged from reaching changeSliceFilter, which could ask for confirmation;
        // execUpdateSliceFilter_ below applies both values at once.
        const QSignalBlocker blocker(ui->spb_slic_thick);
        ui->spb_slic_thick->setValue(gf_umToMm(entry->thickness));
    }
    execUpdateSliceFilter_();
    auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm);
    if (!layout || !layout->openLayoutFile(gf_joinPath(entry->folder, QStringLiteral("info"), QStringLiteral("db")),
                                           false))
        return;
    // The slice page is opened and the buffer loaded only once the busy state left by opening the
    // layout has ended.
    gf_waitWhileBusy();
    emit ui->btn_top_slice->clicked(false);
    bvk::Slicer2D::instance()->loadSliceBuffer(entry);
}

// Drives the automatic chain: every finished step raises the counter and starts the work for the
// new value. Step 1 clears old parts, 2 to 5 run the function tool, 6 the support tool, 7 and 8
// the slice page. Past 8 no branch matches and the chain ends.
void LaminoraUI::execAutoProcDone_()
{
    DentSettings& dent = AutoProcessRun::state();
    ++dent.step;
    if (!AutoProcessRun::isActive())
        return;
    GlSettings::instance().sceneBusy = false;
    auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm);
    if (layout)
        layout->selectAll(true);
    // A copy, because a step that reports back at once calls this method again and raises
    // dent.step while this call is still running.
    const int step = dent.step;
    if (step == 1) {
        if (layout && dent.exec_layt && dent.del_suprt)
            layout->delSelectedParts(true);
        // Also when nothing was deleted: without this signal the chain would stop here.
        if (layout)
            emit layout->autoProcDone();
    } else if (step >= 2 && step <= 5) {
        // The click is skipped when the button is already checked, since clicking a checked button
        // could switch it off again.
        if (!ui->btn_left_func3d->isChecked())
            ui->btn_left_func3d->click();
        if (auto* func = qobject_cast<Function3dToolUI*>(ui->tab_tool_func3d))
            func->runAutoStep();
    } else if (step == 6) {
        ui->btn_left_sprt3d->click();
        if (auto* support = qobject_cast<Support3dToolUI*>(ui->tab_tool_sprt3d))
            support->runAutoStep();
    } else if (step == 7 || step == 8) {
        // Step 7 alone opens the slice page and gives the remembered plan to the parts. Step 8
        // finds that done and just continues.
        if (step == 7) {
            ui->btn_top_slice->click();
            ui->cmb_slic_param->setCurrentText(g_slicePlanName);
            execUpdateSliceParam_(0);
        }
        if (auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm))
            slice->continueAutoProcess();
    }
}
