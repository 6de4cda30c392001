/*
 * Drives the slicing panel: it starts slicing and path planning, shows the result layer by layer,
 * and exports the scan data. The widgets edit the shared settings records, and the slicer reports
 * a finished result back through a queued signal, which resets the layer range. Layer changes from
 * the spin box, the slider and the timed play meet in one slot that keeps the widgets equal and
 * asks the slicer to draw. Slicing and export start a background job and wait for its end with the
 * event loop running, so their return values tell the real outcome. With variable thickness, a
 * list of height ranges is worked through from first to last, each one sliced and exported with
 * its own settings.
 */
#include "ui/views/Slice2dCtrlUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/TsanHints.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "params/BenchParam.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StartupChecks.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/state/AppState.h"
#include "ui/views/ScanSortCtrlUI.h"
#include "ui/views/ThickItemCtrlUI.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The parameter type edited through the device button, and the one named in the export question
// about default parameters.
constexpr int kDeviceParamType = 10;
// The least total time the layer slider must have been held in a view before a checked export is
// allowed.
constexpr int kReviewMs = 3000;
// Stands in for a stored version of 0. It has to be one of the versions listed in fillFormats,
// otherwise the format combo falls back to its first row.
constexpr int32_t kDefaultScanVersion = 20220610;
// Equal to the first entry of fillFormats. Exports in this format skip the question about default
// device parameters, because that test asks for a greater version.
constexpr int32_t kFirstScanVersion = 20180516;
// Suffix of project files, saved beside every export.
const char* const kProjectSuffix = "pjf";

// A function-local static is built at its first use, so the order in which source files are
// initialised does not matter. It is returned by reference so that the setter can replace it.
std::function<int64_t()>& reviewClock()
{
    static std::function<int64_t()> clock;
    return clock;
}

int64_t reviewNow()
{
    // An empty function means that no clock was set, and then the system time is used.
    return reviewClock() ? reviewClock()() : gf_currentMSecs();
}

bool isDental()
{
    return UiSettings::instance().dest_appl == kScenarioDental;
}

// The progress window returns when the job has ended; should it have returned early (it was
// not up, or counted a finish of another job), the outcome is read only after the job's end.
void waitForJobEnd()
{
    while (gf_backgroundJobRunning()) {
        // Handles events for up to 10 ms per round, so the progress window stays alive and queued
        // signals arrive. Other slots of the GUI can therefore run before this function returns.
        // The short sleep below keeps the loop from taking a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // One more round delivers what the job posted just before it ended, such as a queued result
    // signal.
    QCoreApplication::processEvents();
}

} // namespace

// Replaces the clock that times the slider holds; an empty function brings the system time back.
// Changing it between press and release would mix two time bases in one hold.
void gf_setSliceReviewClock(std::function<int64_t()> clock)
{
    reviewClock() = std::move(clock);
}

// The order matters: the widgets must exist before they are filled, and the slicer must be known
// before initConnects binds its signals.
Slice2dCtrlUI::Slice2dCtrlUI(QWidget* parent) : QWidget(parent)
{
    buildForm();
    m_slicer = bvk::Slicer2D::instance();
    initTexts();
    initStyles();
    initConnects();
    // Done after initConnects on purpose. The combo stands at 0 until now, so the change to 2 runs
    // execChangeOption_, which selects the path view and hides the shoe layer row.
    m_ui.cmb_option->setCurrentIndex(2);
    // No layers yet: layer 0 and no height, until the slicer's data says otherwise.
    {
        const QSignalBlocker blocker(m_ui.spb_layer);
        m_ui.spb_layer->setRange(0, 0);
    }
    gf_setSliderSilently(m_ui.sld_layer, 0, 0, 0);
    // Passes the range check because the range is 0 to 0, and leaves the height box empty.
    changeLayer(0);
    applySettings();
}

Slice2dCtrlUI::~Slice2dCtrlUI() = default;

void Slice2dCtrlUI::buildForm()
{
    resize(442, 333);
    auto* top = new QVBoxLayout(this);
    top->setSpacing(5);
    top->setContentsMargins(0, 0, 0, 0);

    m_ui.wgt_multi = new QWidget(this);
    m_ui.wgt_multi->setObjectName("wgt_multi");
    auto* multiRow = new QHBoxLayout(m_ui.wgt_multi);
    multiRow->setContentsMargins(0, 0, 0, 0);
    multiRow->setSpacing(5);
    m_ui.lsw_thicks = new QListWidget(m_ui.wgt_multi);
    m_ui.lsw_thicks->setObjectName("lsw_thicks");
    m_ui.lsw_thicks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ui.lsw_thicks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    multiRow->addWidget(m_ui.lsw_thicks, 1);
    auto* thickButtons = new QVBoxLayout;
    thickButtons->setSpacing(5);
    // Takes the member pointer by reference, so the new button is stored in m_ui as well as added
    // to the column.
    const auto toolButton = [this, thickButtons](QToolButton*& button, const char* name) {
        button = new QToolButton(m_ui.wgt_multi);
        button->setObjectName(name);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setFixedWidth(80);
        thickButtons->addWidget(button);
    };
    toolButton(m_ui.btn_add_thick, "btn_add_thick");
    toolButton(m_ui.btn_del_thick, "btn_del_thick");
    toolButton(m_ui.btn_clear_thick, "btn_clear_thick");
    thickButtons->addStretch(1);
    multiRow->addLayout(thickButtons);
    top->addWidget(m_ui.wgt_multi);

    auto* sliceRow = new QHBoxLayout;
    sliceRow->setSpacing(5);
    sliceRow->setContentsMargins(0, 3, 0, 0);
    m_ui.btn_slice = new QPushButton(this);
    m_ui.btn_slice->setObjectName("btn_slice");
    m_ui.cmb_option = new QComboBox(this);
    m_ui.cmb_option->setObjectName("cmb_option");
    m_ui.btn_restore = new QPushButton(this);
    m_ui.btn_restore->setObjectName("btn_restore");
    m_ui.btn_path_update = new QPushButton(this);
    m_ui.btn_path_update->setObjectName("btn_path_update");
    m_ui.btn_path_update->setFixedWidth(80);
    sliceRow->addWidget(m_ui.btn_slice);
    sliceRow->addWidget(m_ui.cmb_option, 1);
    sliceRow->addWidget(m_ui.btn_restore);
    sliceRow->addWidget(m_ui.btn_path_update);
    top->addLayout(sliceRow);

    m_ui.wgt_shoe = new QWidget(this);
    m_ui.wgt_shoe->setObjectName("wgt_shoe");
    auto* shoeRow = new QHBoxLayout(m_ui.wgt_shoe);
    shoeRow->setContentsMargins(0, 0, 0, 0);
    shoeRow->setSpacing(5);
    m_ui.label_3 = new QLabel(m_ui.wgt_shoe);
    m_ui.label_3->setObjectName("label_3");
    m_ui.spb_shoe_beg = new QSpinBox(m_ui.wgt_shoe);
    m_ui.spb_shoe_beg->setObjectName("spb_shoe_beg");
    m_ui.label_6 = new QLabel(m_ui.wgt_shoe);
    m_ui.label_6->setObjectName("label_6");
    m_ui.spb_shoe_end = new QSpinBox(m_ui.wgt_shoe);
    m_ui.spb_shoe_end->setObjectName("spb_shoe_end");
    shoeRow->addWidget(m_ui.label_3);
    shoeRow->addWidget(m_ui.spb_shoe_beg, 1);
    shoeRow->addWidget(m_ui.label_6);
    shoeRow->addWidget(m_ui.spb_shoe_end, 1);
    top->addWidget(m_ui.wgt_shoe);

    m_ui.gpb_view = new QGroupBox(this);
    m_ui.gpb_view->setObjectName("gpb_view");
    auto* viewColumn = new QVBoxLayout(m_ui.gpb_view);
    viewColumn->setSpacing(3);
    viewColumn->setContentsMargins(3, 3, 3, 3);
    m_ui.sld_layer = new QSlider(Qt::Horizontal, m_ui.gpb_view);
    m_ui.sld_layer->setObjectName("sld_layer");
    viewColumn->addWidget(m_ui.sld_layer);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(3);
    const auto add = [this, grid](QWidget* w, const char* name, int row, int col) {
        w->setObjectName(name);
        grid->addWidget(w, row, col);
    };
    // Each argument creates the widget and stores it in m_ui before add places it. The two radio
    // buttons share one parent, which makes Qt treat them as exclusive, so isPathView needs to
    // read just one of them.
    add(m_ui.rdb_slic_cntr = new QRadioButton(m_ui.gpb_view), "rdb_slic_cntr", 0, 0);
    add(m_ui.label = new QLabel(m_ui.gpb_view), "label", 0, 1);
    add(m_ui.spb_layer = new QSpinBox(m_ui.gpb_view), "spb_layer", 0, 2);
    add(m_ui.label_2 = new QLabel(m_ui.gpb_view), "label_2", 0, 3);
    add(m_ui.txt_height = new QLineEdit(m_ui.gpb_view), "txt_height", 0, 4);
    add(m_ui.lbl_mm_1 = new QLabel(m_ui.gpb_view), "lbl_mm_1", 0, 5);
    add(m_ui.rdb_plan_path = new QRadioButton(m_ui.gpb_view), "rdb_plan_path", 1, 0);
    add(m_ui.label_5 = new QLabel(m_ui.gpb_view), "label_5", 1, 1);
    add(m_ui.cmb_path_view = new QComboBox(m_ui.gpb_view), "cmb_path_view", 1, 2);
    add(m_ui.lbl_order = new QLabel(m_ui.gpb_view), "lbl_order", 1, 3);
    add(m_ui.cmb_type_order = new QComboBox(m_ui.gpb_view), "cmb_type_order", 1, 4);
    add(m_ui.btn_order_view = new QPushButton(m_ui.gpb_view), "btn_order_view", 1, 5);
    m_ui.txt_height->setReadOnly(true);
    // setChecked does not emit clicked, the signal that initConnects listens to. Code that changes
    // the view this way has to call execChangeView_ itself, as execChangeOption_ does.
    m_ui.rdb_plan_path->setChecked(true);
    viewColumn->addLayout(grid);
    top->addWidget(m_ui.gpb_view);

    auto* exportRow = new QHBoxLayout;
    exportRow->setSpacing(5);
    m_ui.btn_export = new QPushButton(this);
    m_ui.btn_export->setObjectName("btn_export");
    m_ui.cmb_format = new QComboBox(this);
    m_ui.cmb_format->setObjectName("cmb_format");
    m_ui.cmb_format->setFixedWidth(80);
    m_ui.cmb_device_param = new ParamComboxUI(this);
    m_ui.cmb_device_param->setObjectName("cmb_device_param");
    m_ui.btn_device_view = new QPushButton(this);
    m_ui.btn_device_view->setObjectName("btn_device_view");
    m_ui.lbl_space = new QLabel(this);
    m_ui.lbl_space->setObjectName("lbl_space");
    m_ui.lbl_space->setVisible(false);
    exportRow->addWidget(m_ui.btn_export);
    exportRow->addWidget(m_ui.cmb_format);
    exportRow->addWidget(m_ui.cmb_device_param, 1);
    exportRow->addWidget(m_ui.btn_device_view);
    exportRow->addWidget(m_ui.lbl_space, 1);
    top->addLayout(exportRow);
    top->addStretch(1);

    applyFormTexts();
}

void Slice2dCtrlUI::applyFormTexts()
{
    m_ui.btn_slice->setText(tr("执行"));
    m_ui.label_3->setText(tr("鞋面起始层"));
    m_ui.label_6->setText(tr("鞋面终止层"));
    m_ui.rdb_slic_cntr->setText(tr("切片轮廓"));
    m_ui.label->setText(tr("层号"));
    m_ui.label_2->setText(tr("高度"));
    m_ui.rdb_plan_path->setText(tr("规划路径"));
    m_ui.label_5->setText(tr("区分"));
    m_ui.lbl_order->setText(tr("顺序"));
    m_ui.btn_path_update->setToolTip(tr("更新绘图"));
}

// Runs at construction and again after a language change, so each refill must keep the current
// choice. Signals are blocked while the option and view combos are rebuilt, otherwise clearing
// them would run their slots with passing indexes.
void Slice2dCtrlUI::initTexts()
{
    m_ui.lbl_mm_1->setText(QString::fromLatin1(gf_unitSymbol(6)));
    gf_setupButton(m_ui.btn_export, BtnExport, 24, false);
    gf_setupButton(m_ui.btn_restore, BtnRestore, 24, false);
    gf_setupButton(m_ui.btn_add_thick, BtnAdd, 24, false);
    gf_setupButton(m_ui.btn_del_thick, BtnDelete, 24, false);
    gf_setupButton(m_ui.btn_clear_thick, BtnClear, 24, false);

    {
        const QSignalBlocker blocker(m_ui.cmb_option);
        // The index is -1 while the combo is still empty, at the first call; row 0 is taken then.
        const int index = std::max(m_ui.cmb_option->currentIndex(), 0);
        m_ui.cmb_option->clear();
        const QString slice = tr("切片");
        const QString plan = tr("规划");
        // The item data is a bit mask: 1 slices, 2 plans paths, and 3 does both. execClickSlice_
        // passes it to the slicer and tests bit 1 to decide whether the layout is checked.
        m_ui.cmb_option->addItem(slice, 1);
        m_ui.cmb_option->addItem(plan, 2);
        m_ui.cmb_option->addItem(slice + QLatin1Char('+') + plan, 3);
        m_ui.cmb_option->setCurrentIndex(index);
    }
    {
        const QSignalBlocker blocker(m_ui.cmb_path_view);
        m_ui.cmb_path_view->clear();
        for (int mode = 0; mode < 4; ++mode)
            m_ui.cmb_path_view->addItem(gf_pathViewModeName(mode));
        m_ui.cmb_path_view->setCurrentIndex(SliceSettings::instance().view);
    }
    fillTypeOrder();
    fillFormats();
    gf_setChildTooltips(this);
    gf_setChildTooltips(m_ui.wgt_multi);
}

void Slice2dCtrlUI::fillTypeOrder()
{
    // A reference into the settings record, so a list with fewer than six entries is replaced
    // there too and not just in the combo.
    std::vector<int8_t>& order = SliceSettings::instance().order;
    if (order.size() < 6)
        order = {0, 1, 4, 2, 3, 5};
    m_ui.cmb_type_order->clear();
    for (int8_t type : order)
        m_ui.cmb_type_order->addItem(gf_regionTypeText(type));
}

void Slice2dCtrlUI::fillFormats()
{
    // The version number is what the settings store. The text is what the user sees, and it also
    // goes into the file filter and the export path.
    static const struct {
        const char* text;
        int32_t version;
    } formats[] = {{"V-3", 20180516}, {"V-4", 20200902}, {"V-5", 20210702}, {"V-6", 20220610}, {"V-7", 20250227}};
    const QSignalBlocker blocker(m_ui.cmb_format);
    m_ui.cmb_format->clear();
    for (const auto& f : formats)
        m_ui.cmb_format->addItem(QString::fromLatin1(f.text), f.version);
    SliceSettings& s = SliceSettings::instance();
    if (s.scan_vers == 0)
        s.scan_vers = kDefaultScanVersion;
    // An unlisted version gives -1 from findData and shows row 0. For example, 20210702 selects
    // row 2, "V-5", while 20190101 selects "V-3". The record keeps its value until exportScanTo
    // stores the shown choice.
    m_ui.cmb_format->setCurrentIndex(std::max(m_ui.cmb_format->findData(s.scan_vers), 0));
}

void Slice2dCtrlUI::initStyles()
{
    gf_setChildHeights(this, 30);
    gf_setChildHeights(m_ui.gpb_view, 30);
    m_ui.gpb_view->setStyleSheet(gf_groupBoxStyleSheet(0));
    m_ui.lsw_thicks->setStyleSheet(gf_listWidgetStyleSheet());
    const bool dental = isDental();
    gf_setButtonIcon(m_ui.btn_slice, QStringLiteral("ctrl_slice2"), dental ? 48 : 24);
    // Must come after the general height of 30 set above, since the last fixed height is the one
    // that holds.
    if (dental) {
        m_ui.btn_slice->setFixedHeight(60);
        m_ui.btn_export->setFixedHeight(60);
    }
    gf_setButtonIcon(m_ui.btn_path_update, QStringLiteral("update"), 24);
    gf_setupButton(m_ui.btn_device_view, BtnSet, 24, false);
    gf_setupButton(m_ui.btn_order_view, BtnSet, 24, false);
}

void Slice2dCtrlUI::initConnects()
{
    gf_bindParamButton(m_ui.btn_device_view, m_ui.cmb_device_param, kDeviceParamType);
    connect(m_ui.rdb_plan_path, &QRadioButton::clicked, this, &Slice2dCtrlUI::execChangeView_);
    connect(m_ui.rdb_slic_cntr, &QRadioButton::clicked, this, &Slice2dCtrlUI::execChangeView_);
    connect(m_ui.cmb_option, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Slice2dCtrlUI::execChangeOption_);
    // The spin box and the slider share one slot, which uses sender() to find out which of them
    // moved.
    connect(m_ui.spb_layer, qOverload<int>(&QSpinBox::valueChanged), this, &Slice2dCtrlUI::changeLayer);
    connect(m_ui.sld_layer, &QSlider::valueChanged, this, &Slice2dCtrlUI::changeLayer);
    // The slice button's action is chosen once, by the thickness mode at construction.
    if (SliceSettings::instance().variableThickness)
        connect(m_ui.btn_slice, &QPushButton::clicked, this, &Slice2dCtrlUI::execClickMultiSlice_);
    else
        connect(m_ui.btn_slice, &QPushButton::clicked, this, &Slice2dCtrlUI::execClickSlice_);
    connect(m_ui.btn_restore, &QPushButton::clicked, this, &Slice2dCtrlUI::execClickRestore_);
    connect(m_ui.cmb_path_view, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Slice2dCtrlUI::execUpdatePathView_);
    connect(m_ui.btn_export, &QPushButton::clicked, this, &Slice2dCtrlUI::execExportScan_);
    connect(m_slicer, &bvk::Slicer2D::dataUpdated, this, &Slice2dCtrlUI::execUpdateData_);
    ScanSortCtrlUI* sortDialog = ScanSortCtrlUI::instance(this);
    connect(m_ui.btn_order_view, &QPushButton::clicked, sortDialog, &QDialog::exec);
    // The slicer is the context object, so the lambda runs in the slicer's thread and the
    // connection ends with the slicer.
    connect(m_ui.btn_path_update, &QPushButton::clicked, m_slicer, [this] { m_slicer->updateSortIndex(); });
    connect(m_ui.btn_add_thick, &QToolButton::clicked, this, &Slice2dCtrlUI::execClickAddThick_);
    connect(m_ui.btn_del_thick, &QToolButton::clicked, this, &Slice2dCtrlUI::execClickDelThick_);
    // Clears the list directly; with no rows left there are no ranges to recompute.
    connect(m_ui.btn_clear_thick, &QToolButton::clicked, m_ui.lsw_thicks, &QListWidget::clear);
    connect(m_ui.sld_layer, &QSlider::sliderPressed, this, &Slice2dCtrlUI::execPressLayerSlider_);
    connect(m_ui.sld_layer, &QSlider::sliderReleased, this, &Slice2dCtrlUI::execReleaseLayerSlider_);
}

void Slice2dCtrlUI::applySettings()
{
    const bool variable = SliceSettings::instance().variableThickness != 0;
    m_ui.wgt_multi->setVisible(variable);
    // A single export is switched off with variable thickness, because execClickMultiSlice_
    // exports each range itself.
    m_ui.btn_export->setEnabled(!variable);
    // Both cases lock the option to row 2, whose data is 3, so one run cuts the layers and plans
    // their paths.
    if (variable || isDental()) {
        m_ui.cmb_option->setEnabled(false);
        m_ui.cmb_option->setCurrentIndex(2);
    } else {
        m_ui.cmb_option->setEnabled(true);
    }
}

bool Slice2dCtrlUI::isPathView() const
{
    return m_ui.rdb_plan_path->isChecked();
}

void Slice2dCtrlUI::execChangeOption_(int index)
{
    // Row 0 slices without planning, so the contours are shown. The shoe layer boxes appear for
    // planning alone in the shoe mould scenario, the same case in which execClickSlice_ reads
    // them.
    if (index == 0) {
        m_ui.rdb_slic_cntr->setChecked(true);
        m_ui.wgt_shoe->setVisible(false);
    } else {
        m_ui.rdb_plan_path->setChecked(true);
        m_ui.wgt_shoe->setVisible(index == 1 && UiSettings::instance().dest_appl == kScenarioShoeMoulds);
    }
    execChangeView_();
}

// Keeps the global mode and the GL settings equal. The last mode other than 0 is remembered on its
// own: after 2 and then 0, g_viewMode is 0 while g_sliceViewMode is still 2, so the slice view can
// be restored.
void gf_setViewMode(int mode)
{
    g_viewMode = mode;
    GlSettings::instance().viewMode = mode;
    if (mode != 0)
        g_sliceViewMode = mode;
}

void Slice2dCtrlUI::execChangeView_()
{
    // On the layout page the choice waits for the page switch, which reads isPathView.
    if (g_viewMode != 0)
        gf_setViewMode(isPathView() ? 2 : 1);
    else
        g_sliceViewMode = isPathView() ? 2 : 1;
    // Draws the current layer again, since the layer number has not changed and no other signal
    // would do it.
    m_slicer->showLayer(m_ui.spb_layer->value());
    emit viewPathDots(isPathView());
}

void Slice2dCtrlUI::execUpdatePathView_(int)
{
    // The row number is the stored view mode. execReleaseLayerSlider_ uses the same number to
    // decide which review time a hold counts for.
    SliceSettings::instance().view = m_ui.cmb_path_view->currentIndex();
    // The colour keys are built from the published choice.
    gf_publishSettings();
    m_slicer->syncScanFields();
}

// The one place where a layer is shown. A value outside the spin box range is ignored, so the
// range has to be set before this is called.
void Slice2dCtrlUI::changeLayer(int val)
{
    if (val < m_ui.spb_layer->minimum() || val > m_ui.spb_layer->maximum())
        return;
    // Neither widget is the sender when another method calls this directly, and then both are set.
    // Blocking their signals keeps one change from running this slot twice, which would draw twice
    // and, during play, start two timers.
    QObject* from = sender();
    if (from != m_ui.spb_layer) {
        const QSignalBlocker blocker(m_ui.spb_layer);
        m_ui.spb_layer->setValue(val);
    }
    if (from != m_ui.sld_layer) {
        const QSignalBlocker blocker(m_ui.sld_layer);
        m_ui.sld_layer->setValue(val);
    }
    m_slicer->showLayer(val);
    // Layer 0 is no layer: a mid height below the platform would be shown otherwise.
    m_ui.txt_height->setText(
        val >= 1 ? QString::number(gf_umToMm(SliceSettings::instance().layerMidHeight(val)), 'f', 3) : QString());
    // Each layer shown during play starts the timer for the next step, so the play goes on only as
    // long as steps lead back here.
    if (m_playing)
        QTimer::singleShot(m_playMs, this, &Slice2dCtrlUI::execPlayTimeout_);
}

// Remembers the start of a hold; execReleaseLayerSlider_ turns it into review time for the export
// check.
void Slice2dCtrlUI::execPressLayerSlider_()
{
    m_sliderPressMs = reviewNow();
}

// Adds the length of the hold to the review time of the current view, and counts nothing outside
// the path view or in view mode 0. Holds add up: 1800 ms and then 1300 ms make 3100 ms, enough for
// the limit of 3000. The absolute value keeps a clock that was set back from lowering the sum.
void Slice2dCtrlUI::execReleaseLayerSlider_()
{
    if (!isPathView())
        return;
    const int held = int(std::llabs(reviewNow() - m_sliderPressMs));
    const int mode = SliceSettings::instance().view;
    if (mode == 1)
        m_typeReviewMs += held;
    else if (mode == 2 || mode == 3)
        m_fieldReviewMs += held;
}

void Slice2dCtrlUI::execUpdateData_()
{
    // Queued from the end of the slicing job (Slicer2D::finishPipeline), after its last write.
    gf_tsanAcquire(m_slicer);
    // An index of 0 means there are no layers; the range is then 0 to 0, otherwise it is 1 to n.
    const int n = bvk::LayersManager::lastLayerIndex();
    const int first = n == 0 ? 0 : 1;
    // A new result's paths take the colours of the shown choice (parts, fields or kinds).
    if (n != 0)
        m_slicer->refreshParts();
    {
        // A new range can clamp the old value and emit valueChanged. That is held back here, so
        // that the layer is drawn once, by the changeLayer call at the end.
        const QSignalBlocker blocker(m_ui.spb_layer);
        m_ui.spb_layer->setRange(first, n);
        m_ui.spb_layer->setValue(first);
    }
    gf_setSliderSilently(m_ui.sld_layer, first, first, n);
    if (n != 0) {
        // Both shoe layer boxes go back to 1 with each new result, as an old choice may lie beyond
        // the new last layer.
        for (QSpinBox* box : {m_ui.spb_shoe_beg, m_ui.spb_shoe_end}) {
            const QSignalBlocker blocker(box);
            box->setRange(1, n);
            box->setValue(1);
        }
    }
    // Shows the layer and its height: the boxes were set silently above.
    changeLayer(first);
}

// Starts or stops the timed play and returns whether it is now running. The interval dialog opens
// only on a start; cancelling it takes the same path as a stop. The interval in milliseconds is
// kept in m_playMs and offered again next time.
bool Slice2dCtrlUI::togglePlay(bool start)
{
    if (start && InputDialogUI::getInt(tr("时间间隔"), m_playMs, 50, 99999)) {
        setEnabled(false);
        // Set before the first step, because changeLayer starts the next timer only while this is
        // true and execPlayTimeout_ returns at once when it is not.
        m_playing = true;
        // From the last layer the play begins again at 1; from any other layer it moves on by one
        // without waiting.
        if (m_ui.spb_layer->value() >= m_ui.spb_layer->maximum())
            changeLayer(1);
        else
            execPlayTimeout_();
        return true;
    }
    setEnabled(true);
    m_playing = false;
    return false;
}

// One step of the play. A single-shot timer can still fire after a stop, hence the first test.
// Setting the spin box emits valueChanged, and changeLayer then starts the next timer. With 7
// layers and layer 5 shown, the steps show 6 and 7, and the one after that emits autoPlayDone;
// m_playing is cleared by togglePlay.
void Slice2dCtrlUI::execPlayTimeout_()
{
    if (!m_playing)
        return;
    if (m_ui.spb_layer->value() >= m_ui.spb_layer->maximum()) {
        emit autoPlayDone(false);
        return;
    }
    m_ui.spb_layer->setValue(m_ui.spb_layer->value() + 1);
}

// Runs the layout tests in turn and ends at the first refusal or declined question. True means
// that each test passed or was confirmed. An empty layout returns false without a message.
bool Slice2dCtrlUI::checkLayout()
{
    bvk::Layout3D* layout = bvk::Layout3D::instance();
    if (!bvk::PartsManager::firstPart(bvk::FilterNoGroup))
        return false;
    layout->updateSelectionBox(false);
    const SliceSettings& s = SliceSettings::instance();
    // Whole micrometres toward zero, through the program's conversion: its 0.1 um guard keeps
    // a box typed as 0.051 mm (stored a few ulps under it) at 51 um, not 50.
    const long lowest = gf_mmToUm(double(layout->layoutBounds().z0));
    // The lowest point may be off the platform by half a layer, upward or downward. With a
    // thickness of 50 the limit is 25, so 25 passes and 26 or -26 is refused. The hang_parts
    // setting turns this test off.
    if (std::labs(lowest) > long(s.thickness * 0.5) && !s.hang_parts) {
        MessageDialogUI::showMessage(tr("零件布局未接触基板！"), 2, 0);
        return false;
    }
    const QStringList tall = layout->namesWithTallChildren();
    if (!tall.isEmpty()) {
        QString text = tr("检测到以下零件支撑高度异常：");
        for (const QString& name : tall)
            text += QLatin1Char('\n') + gf_bracketed(name);
        // The dental and shoe mould scenarios may go on after a confirmation; the others are
        // refused.
        const int appl = UiSettings::instance().dest_appl;
        if (appl == kScenarioDental || appl == kScenarioShoeMoulds) {
            if (!MessageDialogUI::askConfirm(text, 1, BtnOk, 0))
                return false;
        } else {
            MessageDialogUI::showMessage(text, 2, 0);
            return false;
        }
    }
    // Mode 1 can be confirmed, mode 2 is refused, and other values pass without a message.
    switch (bvk::Bench3D::instance()->fieldMode()) {
    case 1:
        if (!MessageDialogUI::askConfirm(tr("零件布局超出打印平台边界，是否仍要继续？"), 1, BtnYes, 0))
            return false;
        break;
    case 2:
        MessageDialogUI::showMessage(tr("零件布局超出打印平台边界，请调整零件位置后重试"), 2, 0);
        return false;
    default:
        break;
    }
    if (layout->hasRootedToolParts() &&
        !MessageDialogUI::askConfirm(tr("检测到存在非支撑属性的子零件，是否仍要继续？"), 1, BtnYes, 0))
        return false;
    // The result is copied out so that the read lock ends with the block. Holding it while the
    // question below waits for the user would keep writers of the bench data blocked for that
    // time.
    bool beyondLimits = false;
    {
        bvk::Bench3D* bench = bvk::Bench3D::instance();
        const auto lock = bench->readLock();
        beyondLimits = !bench->crossedBands.empty();
    }
    if (beyondLimits &&
        !MessageDialogUI::askConfirm(tr("检测到极限越界零件，可能导致打印失败，是否仍要继续？"), 1, BtnOk, 0))
        return false;
    if (layout->hasUntypedParts() &&
        !MessageDialogUI::askConfirm(tr("检测到片体类型的零件，可能是支撑未正确设置，是否仍要继续？"), 1, BtnOk, 0))
        return false;
    if (layout->hasFieldAssignments() &&
        !MessageDialogUI::askConfirm(tr("检测到部分零件已经指定了打印平台，是否仍要继续？"), 1, BtnOk, 0))
        return false;
    return true;
}

// Runs the chosen option to its end and returns true only if the run succeeded. noMsg suppresses
// just the closing success message; refusals are still shown. When connected to the button it
// receives the checked state, which is false for an ordinary click.
bool Slice2dCtrlUI::execClickSlice_(bool noMsg)
{
    // The test for an empty path is needed besides exists(), because QDir takes an empty path as
    // the current folder, which exists.
    if (!QDir(BufferSettings::instance().dir).exists() || BufferSettings::instance().dir.isEmpty()) {
        MessageDialogUI::showMessage(tr("请先设置缓存文件夹！"), 2, 0);
        return false;
    }
    const int mode = m_ui.cmb_option->currentData().toInt();
    // Only a run that cuts layers checks the layout; planning alone, mode 2, skips it.
    if ((mode & 1) && !checkLayout())
        return false;
    // A new run makes earlier reviews worthless, so the slider has to be held again before a
    // checked export.
    m_typeReviewMs = 0;
    m_fieldReviewMs = 0;
    SliceSettings& s = SliceSettings::instance();
    // The layer range comes from the boxes only when paths are planned alone for shoe moulds; the
    // other cases store 1 to 1.
    if (UiSettings::instance().dest_appl == kScenarioShoeMoulds && mode == 2) {
        s.rangeFrom = m_ui.spb_shoe_beg->value();
        s.rangeTo = m_ui.spb_shoe_end->value();
    } else {
        s.rangeFrom = 1;
        s.rangeTo = 1;
    }
    // The slicer says its own refusals; a cancelled or failed run ends here too.
    if (!m_slicer->startSlicing(mode))
        return false;
    // startSlicing only starts the job, so lastRunOk is read after the wait.
    waitForJobEnd();
    if (!m_slicer->lastRunOk())
        return false;
    if (!noMsg)
        MessageDialogUI::notifyDone(m_ui.cmb_option->currentText());
    return true;
}

// Gives null for a row without a widget of this type, so callers test the result before use.
ThickItemCtrlUI* Slice2dCtrlUI::thickRow(int row) const
{
    return qobject_cast<ThickItemCtrlUI*>(m_ui.lsw_thicks->itemWidget(m_ui.lsw_thicks->item(row)));
}

// Slices the ranges of the list in order and exports each one. With isPrj set, no file is asked
// for and nothing is exported. A cancelled file dialog has the same effect: the ranges are still
// sliced.
void Slice2dCtrlUI::execClickMultiSlice_(bool isPrj)
{
    const int n = m_ui.lsw_thicks->count();
    if (n == 0)
        return;
    QString target;
    if (!isPrj)
        target = gf_getSaveFileName(gf_fileFilter(m_ui.cmb_format->currentText(), QStringLiteral("scan")));
    const QString base = gf_baseName(target);
    SliceSettings& s = SliceSettings::instance();
    s.multiTop = 0;
    // Set only after the early return for an empty list. The loop below is left by break and not
    // by return, so the reset after it is reached on failure too.
    s.multiSlice = true;
    for (int i = 1; i <= n; ++i) {
        ThickItemCtrlUI* row = thickRow(i - 1);
        if (!row)
            break;
        QString why;
        if (!row->applyToSettings(&why)) {
            MessageDialogUI::showMessage(why, 2, 0);
            break;
        }
        // The success message is suppressed for every range but the last, so a full run reports
        // once.
        if (!execClickSlice_(i < n))
            break;
        if (isPrj || target.isEmpty())
            continue;
        // The number and the thickness keep the files of the ranges apart: range 2 with thickness
        // 50 and base name "part" gives "2_50_part". The base name is inserted last, so a percent
        // sign in it is not taken for a placeholder.
        const QString name = QStringLiteral("%1_%2_%3").arg(i).arg(s.thickness).arg(base);
        if (!exportScanTo(gf_replaceBaseName(target, name), i == n))
            break;
    }
    // A later single slice cuts the whole height again.
    s.multiSlice = false;
}

// Loads the buffer of the current job if its folder still exists, otherwise offers the history.
// The empty test comes first because an empty path would mean the current folder to QDir.
void Slice2dCtrlUI::execClickRestore_()
{
    const QString& job = SliceSettings::instance().jobDir;
    if (!job.isEmpty() && QDir(job).exists()) {
        m_slicer->loadSliceBuffer(nullptr);
        return;
    }
    if (MessageDialogUI::askConfirm(tr("无法恢复缓存，是否加载历史缓存？"), 1, BtnYes, 0))
        emit loadHistory();
}

void Slice2dCtrlUI::execExportScan_()
{
    const QString text = tr("还未检查切片数据，请在%1模式下拖动滑条 3s 以上完成预览检查");
    // With the data check on, export needs enough review time in the type view, and with several
    // plates in the field view too. Both times start at 0 with each slicing run.
    if (UiSettings::instance().data_check) {
        if (m_typeReviewMs < kReviewMs) {
            MessageDialogUI::showMessage(text.arg(gf_bracketed(tr("类型"))), 2, 0);
            return;
        }
        const bvk::BenchParam* bench = bvk::currentBenchParam;
        // The sum of the two counts exceeds 2 as soon as one of them is above 1: 1 and 1 give 2,
        // which is a single plate, while 2 and 1 give 3. Signs are ignored, and without a bench
        // the test is false.
        const bool multiPlate = bench && std::abs(bench->numX) + std::abs(bench->numY) > 2;
        if (multiPlate && m_fieldReviewMs < kReviewMs) {
            MessageDialogUI::showMessage(text.arg(gf_bracketed(tr("振镜"))), 2, 0);
            return;
        }
    } else if (!isDental() && m_ui.cmb_device_param->count() == 0 &&
               SliceSettings::instance().scan_vers > kFirstScanVersion) {
        const QString ask = tr("还未添加%1参数，继续操作将使用默认参数，确定要导出数据吗？")
                                .arg(gf_bracketed(gf_paramTypeName(kDeviceParamType)));
        if (!MessageDialogUI::askConfirm(ask, 1, BtnOk, 0))
            return;
    }
    // A cancelled dialog gives an empty name, which exportScanTo turns down without a message.
    const QString file = gf_getSaveFileName(gf_fileFilter(m_ui.cmb_format->currentText(), QStringLiteral("scan")));
    exportScanTo(file, true);
}

// Exports to a path derived from the given file and returns true only after the job has ended
// well. With notify set, the result is also shown in the file manager and reported.
bool Slice2dCtrlUI::exportScanTo(const QString& file, bool notify)
{
    if (file.isEmpty())
        return false;
    // The format shown in the combo becomes the stored setting here, after the empty-name test, so
    // a cancelled dialog leaves the setting as it was.
    SliceSettings::instance().scan_vers = m_ui.cmb_format->currentData().toInt();
    const bvk::BenchParam* bench = bvk::currentBenchParam;
    // The final path also depends on the bench name and the format, so the steps below use this
    // path and not the one the user picked.
    const QString target =
        makeScanDataPath(bench ? bench->baseName() : QString(), file, m_ui.cmb_format->currentText());
    // A refused, cancelled or failed export saves no project and tells of no success.
    if (!m_slicer->exportScanData(target, tr("导出扫描数据"), true))
        return false;
    waitForJobEnd();
    if (!m_slicer->lastExportOk())
        return false;
    // The project takes its name from the final path, with the suffix replaced.
    emit saveProject(gf_replaceSuffix(target, QString::fromLatin1(kProjectSuffix)));
    if (notify) {
        gf_showInExplorer(target);
        MessageDialogUI::notifyDone(tr("导出扫描数据%1").arg(gf_bracketed(target)));
    }
    return true;
}

std::string Slice2dCtrlUI::deviceParamKey()
{
    return gf_comboItemKey(m_ui.cmb_device_param);
}

void Slice2dCtrlUI::execClickAddThick_()
{
    auto* row = new ThickItemCtrlUI(this);
    // A change in one row moves the start of the row after it, so the whole list is recomputed.
    connect(row, &ThickItemCtrlUI::rangeChanged, this, &Slice2dCtrlUI::execUpdateRangeZ_);
    auto* item = new QListWidgetItem(m_ui.lsw_thicks);
    // The item does not take its size from the widget, so without the hint the row could be cut
    // off. From setItemWidget on, the list owns the row.
    item->setSizeHint(row->sizeHint());
    m_ui.lsw_thicks->setItemWidget(item, row);
    execUpdateRangeZ_();
}

void Slice2dCtrlUI::execClickDelThick_()
{
    QListWidgetItem* item = m_ui.lsw_thicks->currentItem();
    if (!item)
        return;
    // The widget is deleted first, while the item can still be used to find it. Deleting the item
    // then takes it out of the list.
    delete m_ui.lsw_thicks->itemWidget(item);
    delete item;
    execUpdateRangeZ_();
}

// Joins the ranges without gaps: each row starts where the one before it ends, and the last row
// ends at the top of the layout, or at 0 without parts. If the first two of three rows report ends
// of 2 and 5 mm and the top is 9 mm, the starts become 0, 2 and 5 and the last end 9. The argument
// is not used; it only fits the signal.
void Slice2dCtrlUI::execUpdateRangeZ_(double)
{
    double top = 0.0;
    if (bvk::PartsManager::firstPart(bvk::FilterNoGroup)) {
        bvk::Layout3D* layout = bvk::Layout3D::instance();
        layout->updateSelectionBox(false);
        top = layout->layoutBounds().z1;
    }
    const int n = m_ui.lsw_thicks->count();
    double start = 0.0;
    for (int i = 0; i < n; ++i) {
        ThickItemCtrlUI* row = thickRow(i);
        if (!row)
            continue;
        if (i + 1 < n) {
            row->setRangeEnd(0.0);
            row->setRangeStart(start);
            start = row->rangeEnd();
        } else {
            row->setRangeEnd(top);
            row->setRangeStart(start);
        }
    }
}

// Replaces the list with a single range from a project, given in micrometres and stored in the row
// as millimetres, so 1500 becomes 1.5. Without a plan name the range is still set, but the user is
// warned.
void Slice2dCtrlUI::applyProjectRange(int startUm, int endUm, const QString& planName)
{
    m_ui.lsw_thicks->clear();
    // Emitting the signal runs the connected slot directly, so the new row already exists on the
    // next line.
    emit m_ui.btn_add_thick->clicked(false);
    ThickItemCtrlUI* row = thickRow(0);
    if (!row)
        return;
    row->setRangeStart(gf_umToMm(startUm));
    row->setRangeEnd(gf_umToMm(endUm));
    if (!planName.isEmpty())
        row->setPlanName(gf_projectParamName(planName));
    else
        MessageDialogUI::showMessage(tr("当前工程文件可能不是可变层厚模式下生成的，切片参数可能会紊乱"), 1, 0);
}

void Slice2dCtrlUI::sliceProject()
{
    gf_selectComboData(m_ui.cmb_option, 3);
    // Emitted by hand because click() would send false. The true arrives as noMsg in the single
    // run and as isPrj in the multi run, so neither asks for a file or reports success.
    emit m_ui.btn_slice->clicked(true);
}

// Narrows the device parameters to the material and thickness, then selects the last used one
// again. If that name is not in the list, the selection is left alone. The thickness rows are
// refreshed as well.
void Slice2dCtrlUI::syncSliceFilter(const QString& material, int thicknessUm)
{
    m_ui.cmb_device_param->setQualifier(gf_joinQualifier(material, thicknessUm), true);
    const int index = m_ui.cmb_device_param->findText(LastSettings::instance().devic);
    if (index >= 0)
        m_ui.cmb_device_param->setCurrentIndex(index);
    for (int i = 0; i < m_ui.lsw_thicks->count(); ++i)
        if (ThickItemCtrlUI* row = thickRow(i))
            row->execChangeThick_();
}

// Carries out this panel's part of the automatic run: step 7 slices and plans, step 8 exports. The
// slicing branch returns early so that the run stays open for the next step; the other paths close
// it at the end.
void Slice2dCtrlUI::continueAutoProcess()
{
    DentSettings& dent = DentSettings::instance();
    if (dent.exec_slic && dent.step == 7) {
        gf_selectComboData(m_ui.cmb_option, 3);
        // The click returns after the slicing job has ended, so autoProcDone is not emitted while
        // the job is still running.
        m_ui.btn_slice->click();
        emit autoProcDone();
        return;
    }
    if (dent.exec_save && dent.step == 8) {
        const int index = m_ui.cmb_device_param->findText(LastSettings::instance().devic);
        if (index >= 0)
            m_ui.cmb_device_param->setCurrentIndex(index);
        // Without a folder the archive would land at the file-system root.
        if (dent.save_dir.trimmed().isEmpty())
            MessageDialogUI::showMessage(tr("请先设置自动保存文件夹！"), 2, 0);
        else
            exportScanTo(gf_joinPath(dent.save_dir, QStringLiteral("auto"), QStringLiteral("scan")), true);
    }
    AutoProcessRun::end();
}

void Slice2dCtrlUI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit viewPathDots(isPathView());
    // Setting the same value again would emit nothing, so the signal is sent by hand to draw the
    // current layer and fill the height box.
    emit m_ui.spb_layer->valueChanged(m_ui.spb_layer->value());
    const bool dental = isDental();
    // The dental scenario hides these controls. The list type is spelled out because the pointers
    // are of different widget classes.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.btn_path_update, m_ui.btn_restore, m_ui.lbl_order,
                                                      m_ui.cmb_type_order, m_ui.btn_order_view,
                                                      m_ui.cmb_device_param, m_ui.btn_device_view})
        w->setVisible(!dental);
    // The empty label takes the stretch of the hidden device combo, so the export button and the
    // format combo keep their place at the left.
    m_ui.lbl_space->setVisible(dental);
}

void Slice2dCtrlUI::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // As wide as the export button, and never narrower than its own icon and text (the larger
    // icon of the dental scenario cut the text off); the export button follows that width.
    const QPushButton* slice = m_ui.btn_slice;
    // The 16 pixels leave room around the icon and text. With an icon of 48 and a text of 60 this
    // gives 124, so an export button 100 wide makes both buttons 124.
    const int own = slice->iconSize().width() + slice->fontMetrics().horizontalAdvance(slice->text()) + 16;
    const int width = std::max(m_ui.btn_export->width(), own);
    m_ui.btn_export->setMinimumWidth(width);
    m_ui.btn_slice->setFixedWidth(width);
    // Gives the spin box the mean of both widths, so 80 and 160 become 120.
    m_ui.spb_layer->setFixedWidth((m_ui.spb_layer->width() + m_ui.txt_height->width()) / 2);
}

void Slice2dCtrlUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Both are needed: one sets the plain labels, the other rebuilds the combos and the
        // standard buttons. The event then goes on to the base class, unlike a font change, which
        // ends here.
        applyFormTexts();
        initTexts();
    } else if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    QWidget::changeEvent(event);
}
