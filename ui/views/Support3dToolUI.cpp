/*
 * Gathers the support options of one form, copies them into SprtSettings and drives the shared
 * Support3D operation from choosing a kind through design to generation. execChangeType_ is the
 * hub: it shows the controls a kind has, selects the matching supports in the operation and loads
 * the parameter list. Analysing writes the settings before it starts the design, and generating
 * analyses first when the operation is still empty. Both start background jobs, so their results
 * are read only after waitForJob. The rdb_stage kind skips the analysis and takes its parameters
 * from files in a folder.
 */
#include "ui/views/Support3dToolUI.h"

#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "operations/Support3D.h"
#include "params/BenchParam.h"
#include "params/Parameter.h"
#include "scene/Bench3D.h"
#include "scene/OperationScene.h"
#include "supports/EStageBridge.h"
#include "supports/SprtGenerator_.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/panels/Modify3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/state/AppState.h"
#include "ui/views/ToolFormParts.h"
#include "ui/views/ToolJobWait.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

using bvk::Support3D;

namespace {

// Where no modal progress window holds the caller (the window's loop normally returns only once
// the job has ended), wait here so that what follows sees the job's result.
void waitForJob()
{
    // Returns at once when no job runs. Events are processed while waiting, so the interface stays
    // alive and other slots of this form can run before the caller continues; the short sleep
    // keeps the loop from using a whole core.
    while (gf_backgroundJobRunning()) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

constexpr int kRowHeight = 30;
// The x-ray slider counts tenths of a millimetre.
constexpr double kXrayScale = 10.0;
// Position of the polyline entry in cmb_add_type. It must match the key given to that entry in
// initTexts, because the visibility and the tooltip of btn_poly_okay depend on it.
constexpr int kAddPolyline = 3;
constexpr int kStageHeight = 163;

// Returns a reference, so setEditorLauncher can assign through it. It starts empty, which makes
// execClickViewParam_ start the editor with QProcess.
Support3dToolUI::EditorLauncher& editorLauncher()
{
    static Support3dToolUI::EditorLauncher launcher;
    return launcher;
}

// Read afresh at each call, so a changed setting shows at the next showEvent, without building the
// form again.
bool eStageSwitch()
{
    return SprtSettings::instance().show_estg;
}

} // namespace

// The order matters: texts and styles need the widgets of buildForm, and the slots are connected
// only after the boxes and combos have their first values, so the set-up itself triggers none of
// them. That is why execChangeType_ is called by hand afterwards. It reads m_standalone, which
// must be set before.
Support3dToolUI::Support3dToolUI(QWidget* parent) : ToolUI_Interface(parent)
{
    m_standalone = true;
    m_op = Support3D::instance(nullptr);
    m_wait = new ToolJobWait(this);
    buildForm();
    initTexts();
    initStyles();
    initConnects();
    execChangeType_();
    m_ui.sld_xray->setEnabled(false);
    m_ui.spb_xray->setEnabled(false);
    // A negative height is what this form passes whenever the x-ray is off; the spin box itself
    // starts at 0.
    m_op->setXrayHeight(-1.0);
    m_ui.gpb_menu->hide();
}

Support3dToolUI::~Support3dToolUI() = default;

void Support3dToolUI::buildForm()
{
    QHBoxLayout* menuRow = gf_toolMenuRow(this, m_ui.gpb_menu);
    // Relies on gf_toolMenuRow having given this widget a QVBoxLayout. The call above must
    // therefore come first; it also supplies gpb_menu, the parent of the kind buttons.
    auto* column = static_cast<QVBoxLayout*>(layout());
    m_ui.menu_group = new QButtonGroup(this);
    m_ui.menu_group->setObjectName(QStringLiteral("menu_group"));
    // Each row holds the address of a form field, so the loop can create the button and store it
    // in m_ui in one go.
    const struct {
        QRadioButton** target;
        const char* name;
        const char* icon;
    } types[] = {{&m_ui.rdb_stick, "rdb_stick", ":/icons/support.png"},
                 {&m_ui.rdb_truss, "rdb_truss", ":/icons/truss_suprt.png"},
                 {&m_ui.rdb_tree, "rdb_tree", ":/icons/tree_suprt.png"},
                 {&m_ui.rdb_grid, "rdb_grid", ":/icons/grid_suprt.png"},
                 {&m_ui.rdb_stage, "rdb_stage", ":/icons/e_stage.png"}};
    for (const auto& t : types) {
        *t.target = gf_namedChild<QRadioButton>(m_ui.gpb_menu, t.name);
        (*t.target)->setIcon(QIcon(QLatin1String(t.icon)));
        m_ui.menu_group->addButton(*t.target);
        menuRow->addWidget(*t.target);
    }
    m_ui.rdb_stick->setChecked(true);

    m_ui.gpb_item = gf_namedChild<QGroupBox>(this, "gpb_item");
    auto* item = new QVBoxLayout(m_ui.gpb_item);
    item->setObjectName(QStringLiteral("verticalLayout_2"));
    item->setSpacing(5);
    item->setContentsMargins(3, 3, 3, 3);
    auto* options = new QHBoxLayout;
    options->setObjectName(QStringLiteral("horizontalLayout_7"));
    // Makes a check box inside gpb_item with its starting state. The object name matches the field
    // name, as it does for the other widgets of the form.
    const auto box = [this](const char* name, bool checked) {
        auto* c = gf_namedChild<QCheckBox>(m_ui.gpb_item, name);
        c->setChecked(checked);
        return c;
    };
    m_ui.ckb_stick_grid = box("ckb_stick_grid", true);
    m_ui.ckb_stick_edge = box("ckb_stick_edge", true);
    m_ui.ckb_find_low = box("ckb_find_low", false);
    m_ui.ckb_stage_thick = box("ckb_stage_thick", true);
    for (QCheckBox* c : {m_ui.ckb_stick_grid, m_ui.ckb_stick_edge, m_ui.ckb_find_low, m_ui.ckb_stage_thick})
        options->addWidget(c);
    item->addLayout(options);

    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 1);
    m_ui.lbl_param = gf_namedChild<QLabel>(m_ui.gpb_item, "lbl_param");
    m_ui.cmb_param = gf_namedChild<ParamComboxUI>(m_ui.gpb_item, "cmb_param");
    m_ui.btn_param_sync = gf_namedChild<QPushButton>(m_ui.gpb_item, "btn_param_sync");
    m_ui.ckb_stage_share = box("ckb_stage_share", true);
    grid->addWidget(m_ui.lbl_param, 0, 0);
    grid->addWidget(m_ui.cmb_param, 0, 1);
    grid->addWidget(m_ui.btn_param_sync, 0, 2);
    grid->addWidget(m_ui.ckb_stage_share, 0, 3);

    m_ui.hand_group = new QButtonGroup(this);
    m_ui.hand_group->setObjectName(QStringLiteral("hand_group"));
    m_ui.rdb_hand_add = gf_namedChild<QRadioButton>(m_ui.gpb_item, "rdb_hand_add");
    m_ui.rdb_hand_add->setChecked(true);
    m_ui.cmb_add_type = gf_namedChild<QComboBox>(m_ui.gpb_item, "cmb_add_type");
    m_ui.btn_poly_okay = gf_namedChild<QPushButton>(m_ui.gpb_item, "btn_poly_okay");
    m_ui.btn_poly_okay->setIcon(QIcon(QStringLiteral(":/icons/apply.png")));
    m_ui.ckb_smpl_edge = box("ckb_smpl_edge", true);
    grid->addWidget(m_ui.rdb_hand_add, 1, 0);
    grid->addWidget(m_ui.cmb_add_type, 1, 1);
    grid->addWidget(m_ui.btn_poly_okay, 1, 2);
    grid->addWidget(m_ui.ckb_smpl_edge, 1, 3);

    m_ui.rdb_hand_pick = gf_namedChild<QRadioButton>(m_ui.gpb_item, "rdb_hand_pick");
    m_ui.hand_group->addButton(m_ui.rdb_hand_add);
    m_ui.hand_group->addButton(m_ui.rdb_hand_pick);
    auto* pickRow = new QHBoxLayout;
    pickRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    m_ui.cmb_pick_type = gf_namedChild<QComboBox>(m_ui.gpb_item, "cmb_pick_type");
    m_ui.btn_pick_inv = gf_namedChild<QPushButton>(m_ui.gpb_item, "btn_pick_inv");
    pickRow->addWidget(m_ui.cmb_pick_type, 1);
    pickRow->addWidget(m_ui.btn_pick_inv);
    m_ui.btn_clear_hand = gf_namedChild<QPushButton>(m_ui.gpb_item, "btn_clear_hand");
    m_ui.btn_clear_hand->setIcon(QIcon(QStringLiteral(":/icons/clear.png")));
    m_ui.ckb_stick_hang = box("ckb_stick_hang", true);
    grid->addWidget(m_ui.rdb_hand_pick, 2, 0);
    grid->addLayout(pickRow, 2, 1);
    grid->addWidget(m_ui.btn_clear_hand, 2, 2);
    grid->addWidget(m_ui.ckb_stick_hang, 2, 3);

    m_ui.lbl_view = gf_namedChild<QLabel>(m_ui.gpb_item, "lbl_view");
    auto* viewRow = new QHBoxLayout;
    viewRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_ui.ckb_view_grid = box("ckb_view_grid", true);
    m_ui.ckb_view_edge = box("ckb_view_edge", true);
    viewRow->addWidget(m_ui.ckb_view_grid, 1);
    viewRow->addWidget(m_ui.ckb_view_edge, 1);
    m_ui.ckb_view_frame = box("ckb_view_frame", true);
    grid->addWidget(m_ui.lbl_view, 3, 0);
    grid->addLayout(viewRow, 3, 1);
    grid->addWidget(m_ui.ckb_view_frame, 3, 3);
    item->addLayout(grid);
    column->addWidget(m_ui.gpb_item);

    auto* xray = new QHBoxLayout;
    xray->setObjectName(QStringLiteral("horizontalLayout_4"));
    m_ui.ckb_xray = gf_namedChild<QCheckBox>(this, "ckb_xray");
    m_ui.sld_xray = gf_namedChild<QSlider>(this, "sld_xray");
    m_ui.sld_xray->setOrientation(Qt::Horizontal);
    m_ui.spb_xray = gf_namedChild<QDoubleSpinBox>(this, "spb_xray");
    m_ui.spb_xray->setDecimals(1);
    m_ui.spb_xray->setSingleStep(0.1);
    xray->addWidget(m_ui.ckb_xray);
    xray->addWidget(m_ui.sld_xray, 1);
    xray->addWidget(m_ui.spb_xray);
    column->addLayout(xray);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_ui.lbl_space = gf_namedChild<QLabel>(this, "lbl_space");
    m_ui.btn_analyse = gf_namedChild<QPushButton>(this, "btn_analyse");
    m_ui.btn_generate = gf_namedChild<QPushButton>(this, "btn_generate");
    m_ui.btn_clear = gf_namedChild<QPushButton>(this, "btn_clear");
    m_ui.btn_close = gf_namedChild<QPushButton>(this, "btn_close");
    buttons->addWidget(m_ui.lbl_space, 1);
    for (QPushButton* b : {m_ui.btn_analyse, m_ui.btn_generate, m_ui.btn_clear, m_ui.btn_close})
        buttons->addWidget(b);
    column->addLayout(buttons);
}

void Support3dToolUI::initTexts()
{
    m_ui.ckb_view_frame->setText(frameText());
    m_ui.ckb_stick_grid->setText(tr("栅格支撑"));
    m_ui.ckb_stick_edge->setText(tr("边缘支撑"));
    m_ui.ckb_find_low->setText(tr("最低点检测"));
    m_ui.ckb_stage_thick->setText(tr("支撑没有厚度"));
    m_ui.ckb_stage_share->setText(tr("共享支撑"));
    m_ui.ckb_smpl_edge->setText(tr("边缘简化"));
    m_ui.btn_pick_inv->setText(tr("反选"));
    // At least 60 px, and as wide as its text with the button's margins.
    m_ui.btn_pick_inv->setMinimumWidth(std::max(60, m_ui.btn_pick_inv->fontMetrics().horizontalAdvance(m_ui.btn_pick_inv->text()) + 16));
    m_ui.ckb_stick_hang->setText(tr("悬挂支撑"));
    m_ui.lbl_view->setText(tr("显示预览"));
    m_ui.ckb_view_grid->setText(tr("栅格支点"));
    m_ui.ckb_view_edge->setText(tr("边缘支点"));
    m_ui.ckb_xray->setText(tr("Z 向透视"));
    m_ui.btn_analyse->setText(tr("分析"));
    m_ui.btn_generate->setText(tr("生成"));
    m_ui.rdb_hand_add->setText(gf_buttonText(BtnAdd));
    m_ui.rdb_hand_pick->setText(gf_buttonText(BtnPick));
    m_ui.lbl_param->setText(gf_paramTypeName(kParameterName));
    // The keys double as positions: execChangeHandType_ passes position + 1 to the generator and
    // kAddPolyline is position 3. Reordering the entries changes what they do, not just how they
    // are listed.
    ComboItemMap adds;
    adds[0] = tr("单点");
    adds[1] = tr("直线");
    adds[2] = tr("轨迹线");
    adds[3] = tr("折线");
    gf_fillComboFromMap(m_ui.cmb_add_type, adds, -1, false);
    ComboItemMap picks;
    picks[0] = tr("单个");
    picks[1] = tr("局部");
    picks[2] = tr("区域");
    picks[3] = tr("框选");
    gf_fillComboFromMap(m_ui.cmb_pick_type, picks, 1, false);
    gf_setChildTooltips(this);
    // Set after gf_setChildTooltips so that these texts are the ones that stay. execClickGenerate_
    // also hands the tooltip of the chosen kind to notifyDone, so a change here changes the finish
    // message too.
    for (QRadioButton* b : {m_ui.rdb_stick, m_ui.rdb_truss, m_ui.rdb_tree, m_ui.rdb_grid, m_ui.rdb_stage})
        b->setToolTip(tr("%1支撑设计").arg(b->text()));
    // Needs the filled combo, since it quotes the text of the polyline entry.
    m_ui.btn_poly_okay->setToolTip(
        tr("%1%2").arg(m_ui.rdb_hand_add->text(), m_ui.cmb_add_type->itemText(kAddPolyline)));
}

void Support3dToolUI::initStyles()
{
    gf_setChildHeights(this, kRowHeight);
    gf_setChildHeights(m_ui.gpb_item, kRowHeight);
    gf_setChildHeights(m_ui.gpb_menu, kRowHeight);
    m_ui.gpb_item->setStyleSheet(gf_groupBoxStyleSheet(0));
    m_ui.gpb_menu->setStyleSheet(gf_groupBoxStyleSheet(0));
    gf_setupButton(m_ui.btn_param_sync, BtnSet, 24, false);
    gf_setupButton(m_ui.btn_analyse, BtnIconSizeOnly, 24, true);
    gf_setupButton(m_ui.btn_generate, BtnIconSizeOnly, 24, true);
    gf_setupButton(m_ui.btn_clear, BtnClear, 24, true);
    gf_setupButton(m_ui.btn_close, BtnClose, 0, true);
    gf_setupButton(m_ui.btn_clear_hand, BtnIconSizeOnly, 24, false);
    // The kind without an icon leaves the analyse and generate buttons their own.
    m_ui.btn_analyse->setIcon(QIcon(QStringLiteral(":/icons/load.png")));
    m_ui.btn_generate->setIcon(QIcon(QStringLiteral(":/icons/apply.png")));
    m_ui.btn_clear_hand->setIcon(QIcon(QStringLiteral(":/icons/clear.png")));
    const QSize icon(24, 24);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             m_ui.rdb_stick, m_ui.rdb_truss, m_ui.rdb_tree, m_ui.rdb_grid, m_ui.rdb_stage, m_ui.btn_poly_okay,
             m_ui.btn_param_sync})
        b->setIconSize(icon);
    // Read after gf_setupButton has dealt with the button. The other two buttons share its grid
    // column and take the same width, so the column lines up.
    const int side = m_ui.btn_param_sync->width();
    m_ui.btn_clear_hand->setFixedWidth(side);
    m_ui.btn_poly_okay->setFixedWidth(side);
}

void Support3dToolUI::initConnects()
{
    // clicked is not emitted by setChecked. Code that switches the kind must either use click(),
    // as openSupportType and runAutoStep do, or call execChangeType_ itself, as showEvent and
    // setDentalType do.
    for (QRadioButton* b : {m_ui.rdb_stick, m_ui.rdb_truss, m_ui.rdb_tree, m_ui.rdb_grid, m_ui.rdb_stage})
        connect(b, &QRadioButton::clicked, this, [this] { execChangeType_(); });
    // activated reports only a choice made by the user. Entries selected by code are picked up
    // later, when execClickAnalyse_ or execClickGenerate_ calls execChangeParam_.
    connect(m_ui.cmb_param, QOverload<int>::of(&QComboBox::activated), this, &Support3dToolUI::execChangeParam_);
    // toggled also follows changes made by code, so the simplify box is enabled or disabled with
    // the edge box whoever switches it.
    connect(m_ui.ckb_stick_edge, &QCheckBox::toggled, m_ui.ckb_smpl_edge, &QWidget::setEnabled);
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_ui.ckb_stick_hang, m_ui.rdb_hand_add,
                                                                      m_ui.rdb_hand_pick})
        connect(b, &QAbstractButton::clicked, this, [this] { execChangeHandType_(); });
    connect(m_ui.cmb_add_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Support3dToolUI::execChangeHandType_);
    // A second slot on the same signal, because execChangeHandType_ returns early when there is no
    // generator, while the polyline button has to follow the combo in that case too.
    connect(m_ui.cmb_add_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Support3dToolUI::execChangeAddType_);
    connect(m_ui.cmb_pick_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Support3dToolUI::execChangeHandType_);
    connect(m_ui.btn_poly_okay, &QPushButton::clicked, m_op, &Support3D::execAddPoly);
    connect(m_ui.btn_clear_hand, &QPushButton::clicked, m_op, &Support3D::execClearHand);
    connect(m_ui.btn_pick_inv, &QPushButton::clicked, m_op, &Support3D::execInvsPick);
    for (QCheckBox* c : {m_ui.ckb_view_frame, m_ui.ckb_view_grid, m_ui.ckb_view_edge})
        connect(c, &QCheckBox::clicked, this, &Support3dToolUI::execToggleView_);
    connect(m_ui.btn_param_sync, &QPushButton::clicked, this, &Support3dToolUI::execClickViewParam_);
    connect(m_ui.btn_clear, &QPushButton::clicked, this, &Support3dToolUI::resetTool);
    connect(m_ui.btn_close, &QPushButton::clicked, this, &Support3dToolUI::toggleTool);
    connect(m_ui.btn_analyse, &QPushButton::clicked, this, &Support3dToolUI::execClickAnalyse_);
    connect(m_ui.btn_generate, &QPushButton::clicked, this, &Support3dToolUI::execClickGenerate_);
    connect(m_ui.ckb_xray, &QCheckBox::toggled, this, &Support3dToolUI::execToggleXray_);
    connect(m_ui.spb_xray, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Support3dToolUI::execChangeXray_);
    // With this as the context object, sender() inside execChangeXray_ still names the slider. The
    // slot needs that to know that the value is in tenths of a millimetre.
    connect(m_ui.sld_xray, &QSlider::valueChanged, this, [this](int value) { execChangeXray_(value); });
}

int Support3dToolUI::fixedWidth() const
{
    return eStageSwitch() ? 540 : 460;
}

// The size hint depends on which controls execChangeType_ has left visible, so the height differs
// between kinds and must be asked for again after a change.
int Support3dToolUI::fixedHeight() const
{
    return m_ui.rdb_stage->isChecked() ? kStageHeight : sizeHint().height() - 5;
}

QIcon Support3dToolUI::currentIcon() const
{
    return m_ui.rdb_stick->icon();
}

// Never returns null: when none of the first four buttons is checked, the answer is rdb_stage.
QRadioButton* Support3dToolUI::currentTypeButton() const
{
    for (QRadioButton* b : {m_ui.rdb_stick, m_ui.rdb_truss, m_ui.rdb_tree, m_ui.rdb_grid})
        if (b->isChecked())
            return b;
    return m_ui.rdb_stage;
}

void Support3dToolUI::showDesignControls(bool show)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui.ckb_stick_edge, m_ui.ckb_smpl_edge, m_ui.ckb_stick_grid, m_ui.ckb_stick_hang, m_ui.rdb_hand_add,
             m_ui.rdb_hand_pick, m_ui.cmb_add_type, m_ui.cmb_pick_type, m_ui.btn_clear_hand, m_ui.lbl_view,
             m_ui.ckb_view_grid, m_ui.ckb_view_edge})
        w->setVisible(show);
    // The x-ray row needs both conditions. Once setDentalType has cleared m_standalone it stays
    // hidden for every kind, and showEvent then leaves the x-ray height alone.
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.ckb_xray, m_ui.spb_xray, m_ui.sld_xray})
        w->setVisible(show && m_standalone);
}

void Support3dToolUI::openSupportType(int id)
{
    QRadioButton* buttons[] = {m_ui.rdb_stick, m_ui.rdb_truss, m_ui.rdb_tree, m_ui.rdb_grid, m_ui.rdb_stage};
    // The test guards the array below. Ids 81 to 85 map to positions 0 to 4, so 83 clicks
    // rdb_tree; other ids are ignored.
    if (id < 81 || id > 85)
        return;
    // click() rather than setChecked, so that execChangeType_ runs even when the button is already
    // checked.
    buttons[id - 81]->click();
}

void Support3dToolUI::syncViewFlags()
{
    SprtSettings& s = SprtSettings::instance();
    s.showFrame = m_ui.ckb_view_frame->isChecked();
    s.showGridPivots = m_ui.ckb_view_grid->isChecked();
    s.showEdgePivots = m_ui.ckb_view_edge->isChecked();
}

QString Support3dToolUI::frameText() const
{
    return m_ui.rdb_truss->isChecked() ? tr("桁架框架") : tr("树干框架");
}

void Support3dToolUI::execChangeType_()
{
    const bool stage = m_ui.rdb_stage->isChecked();
    const bool truss = m_ui.rdb_truss->isChecked();
    const bool tree = m_ui.rdb_tree->isChecked();
    showDesignControls(!stage);
    m_ui.ckb_stage_thick->setVisible(stage);
    m_ui.ckb_view_frame->setVisible(truss || tree);
    m_ui.ckb_view_frame->setText(frameText());
    // Set anew at each kind change, and so at each show: on for stage, tree and truss, off for
    // stick and grid. A choice the user made before is replaced.
    m_ui.ckb_stage_share->setChecked(stage || tree || truss);

    if (stage) {
        bvk::currentOperationType = 0;
        // Goes back to the single-point entry, which also hides btn_poly_okay, since this kind has
        // no adding by hand.
        m_ui.cmb_add_type->setCurrentIndex(0);
        m_ui.btn_analyse->hide();
        m_ui.btn_clear->hide();
        m_ui.btn_pick_inv->hide();
        m_ui.btn_close->show();
        gf_setButtonIcon(m_ui.btn_param_sync, gf_buttonIconName(BtnRefresh), 0);
        // Passing true suppresses the question about the editor, so choosing the kind just fills
        // the parameter list from the folder.
        execClickViewParam_(true);
        m_op->useEStage();
    } else {
        bvk::currentOperationType = bvk::FUNC_SUPPORT;
        m_ui.btn_analyse->show();
        m_ui.btn_clear->show();
        m_ui.btn_pick_inv->show();
        m_ui.btn_close->hide();
        m_ui.ckb_view_frame->setChecked(true);
        m_ui.ckb_view_grid->setChecked(true);
        m_ui.ckb_view_edge->setChecked(true);
        const bool stick = m_ui.rdb_stick->isChecked();
        // Stick supports start with simplified edges and no hanging supports; the other three
        // kinds start the other way round. The grid kind hides the simplify box again further
        // down.
        m_ui.ckb_smpl_edge->setChecked(stick);
        m_ui.ckb_smpl_edge->show();
        m_ui.ckb_stick_hang->setChecked(!stick);
        // setChecked does not emit clicked, so execToggleView_ has not run for the three boxes
        // above. The settings are brought in line here, before the view is updated.
        syncViewFlags();
        updateLayoutView(false);
        gf_setButtonIcon(m_ui.btn_param_sync, gf_buttonIconName(BtnSet), 0);
        // The number chosen here goes to the button tag and to the combo alike, so the parameter
        // dialog and the list work on the same kind: 4 for stick, 7 for grid, 5 for truss and 6
        // for tree.
        int paramType = 4;
        if (stick) {
            if (eStageSwitch())
                m_ui.cmb_add_type->setCurrentIndex(kAddPolyline);
            m_op->useStickSupports();
        } else if (m_ui.rdb_grid->isChecked()) {
            m_ui.ckb_smpl_edge->hide();
            m_op->useNetsSupports();
            paramType = 7;
        } else if (truss) {
            m_op->useTrussSupports();
            paramType = 5;
        } else if (tree) {
            m_op->useTreeSupports();
            paramType = 6;
        }
        gf_setParamTag(m_ui.btn_param_sync, paramType);
        m_ui.cmb_param->setParamType(paramType, true);
        // Must follow the use...Supports call, because the hand mode is set on the operation's
        // current generator. Combo changes made earlier in this method could only reach the
        // generator in place at that moment.
        execChangeHandType_();
    }
    // Asked for directly, because currentIndexChanged is not emitted when the combo already stood
    // at the wanted entry.
    m_ui.btn_poly_okay->setVisible(m_ui.cmb_add_type->currentIndex() == kAddPolyline);
    announce(currentTypeButton());
}

void Support3dToolUI::execChangeParam_(int)
{
    // Without a generator the combo holds what listEStageParams put there, so its data is a file
    // path and not a parameter. The path and the thickness choice are stored in the operation for
    // the later run.
    if (m_op->generator == nullptr) {
        m_op->eStageParamFile = m_ui.cmb_param->currentData().toString();
        m_op->noThickness = m_ui.ckb_stage_thick->isChecked();
        return;
    }
    m_op->applySupportParam(m_ui.cmb_param->currentParam());
}

void Support3dToolUI::execChangeHandType_(int)
{
    bvk::SprtGenerator_* gen = m_op->generator;
    if (gen == nullptr)
        return;
    // Taken over as soon as the box is clicked, not only at the next analysis, so supports added
    // by hand follow the current choice.
    SprtSettings::instance().allowHanging = m_ui.ckb_stick_hang->isChecked();
    const bool adding = m_ui.rdb_hand_add->isChecked();
    m_ui.cmb_add_type->setEnabled(adding);
    m_ui.cmb_pick_type->setEnabled(m_ui.rdb_hand_pick->isChecked());
    m_ui.btn_pick_inv->setEnabled(m_ui.rdb_hand_pick->isChecked());
    // The first argument is the picking mode and the second the adding mode; one of them is 0 and
    // the other counts from 1. Adding with the fourth entry gives (0, 4), and picking with the
    // second gives (2, 0).
    if (adding)
        gen->setHandType(0, m_ui.cmb_add_type->currentIndex() + 1);
    else
        gen->setHandType(m_ui.cmb_pick_type->currentIndex() + 1, 0);
    updateLayoutView(false);
}

void Support3dToolUI::execChangeAddType_(int index)
{
    m_ui.btn_poly_okay->setVisible(index == kAddPolyline);
}

void Support3dToolUI::execClickAnalyse_()
{
    if (m_ui.rdb_stage->isChecked())
        return;
    // Applies the selected parameter and then the options below before the design starts. The
    // combo reacts to user choices alone, so without this call an entry selected by code might not
    // be in use.
    execChangeParam_();
    SprtSettings& s = SprtSettings::instance();
    s.gridSupports = m_ui.ckb_stick_grid->isChecked();
    s.edgeSupports = m_ui.ckb_stick_edge->isChecked();
    s.allowHanging = m_ui.ckb_stick_hang->isChecked();
    // The simplify box keeps its check mark while it is disabled, so its state counts only
    // together with edge supports.
    s.simplifyEdges = s.edgeSupports && m_ui.ckb_smpl_edge->isChecked();
    s.sharedSupports = m_ui.ckb_stage_share->isChecked();
    s.findLowest = m_ui.ckb_find_low->isChecked();
    // Taken before the design, which ends the selection.
    const bool open = !Support3D::openDesignMeshes().empty();
    m_op->designSupports();
    // The design runs as a background job: what it holds is known, and may be read, once it ends.
    waitForJob();
    // Something was designed, so the form goes to adding by hand, ready for corrections. The click
    // also sends that mode to the generator.
    if (!m_op->isEmpty())
        m_ui.rdb_hand_add->click();
    // Overhang that no support reaches is said, with its area, also when nothing could be
    // designed at all; an open mesh's overhang means nothing (its repair is asked for instead).
    // With hanging supports off it is a warning to answer; with them on a line on the message
    // line, which interrupts nothing.
    const bvk::SprtGenerator_* gen = m_op->generator;
    // Stays silent in three cases: there is no generator, a mesh was open, or the bare area is
    // below the display limit. The area is read here and not earlier because the job fills it in.
    if (gen == nullptr || open || gen->uncoveredArea < kUncoveredShown)
        return;
    const QString text = uncoveredText(gen->uncoveredArea, s.allowHanging) + widestBareText(*gen, s.allowHanging);
    if (s.allowHanging)
        emit bvk::SynchMP::instance()->sendMessage(text, false);
    else
        MessageDialogUI::showMessage(text, 1, 0);
}

QString Support3dToolUI::uncoveredText(float area, bool hanging)
{
    if (hanging)
        return tr("有 %1 mm² 的悬垂区域没有支撑。").arg(double(area), 0, 'f', 1);
    return tr("悬挂支撑已关闭：零件上方有 %1 mm² 的悬垂区域没有支撑。").arg(double(area), 0, 'f', 1);
}

// Returns a sentence about the largest bare spot, to be put after uncoveredText, or an empty
// string when that spot is too small to name. The total can exceed the limit while no single spot
// does.
QString Support3dToolUI::widestBareText(const bvk::SprtGenerator_& gen, bool hanging)
{
    const bvk::SprtPart_::BareOverhang& w = gen.widestBare;
    // Written as a negated comparison so that an area that is not a number also ends here.
    if (!(w.area >= kUncoveredShown))
        return QString();
    const auto mm = [](float v) { return QString::number(double(v), 'f', 1); };
    QString why;
    // The second reason can apply only with hanging supports on, as the first takes the other
    // case. With a clearance of 1.2 and a shortest support of 2.0 the text says that there is 1.2
    // mm of room and 2.0 mm is needed. A spot that is not over a part gets no reason, only its
    // place and area.
    if (w.overPart && !hanging)
        why = tr("它下方是零件，而悬挂支撑已关闭");
    else if (w.overPart && w.clearance < w.shortest)
        why = tr("它离下方的零件只有 %1 mm，立在零件上的支撑至少要 %2 mm 高").arg(mm(w.clearance), mm(w.shortest));
    const QString where = QStringLiteral("(%1, %2, %3)").arg(mm(w.at.x), mm(w.at.y), mm(w.at.z));
    if (why.isEmpty())
        return tr("最大的一处在 %1 mm，%2 mm²。").arg(where, mm(w.area));
    return tr("最大的一处在 %1 mm，%2 mm²：%3。").arg(where, mm(w.area), why);
}

void Support3dToolUI::execClickGenerate_()
{
    // A job of this click that was cancelled ends it: the progress window has said so, and the
    // cancelled design or generation is neither used nor announced as done.
    const uint64_t jobsBefore = gf_backgroundJobsStarted();
    // Jobs are numbered as they start, so a higher number than before the click means a job of
    // this click. With 7 jobs started before, a cancelled job 8 counts, while job 5, cancelled
    // earlier, does not.
    const auto cancelled = [jobsBefore] { return gf_lastCancelledJob() > jobsBefore; };
    m_ui.rdb_hand_add->click();
    const bool stage = m_ui.rdb_stage->isChecked();
    // Taken before the design, which ends the selection.
    const std::vector<uint16_t> open = stage ? std::vector<uint16_t>() : Support3D::openDesignMeshes();
    // Used twice: to refuse when nothing is selected, and after the run to see whether a support
    // stands under these parts. For the stage kind both lists stay empty, so the checks based on
    // them do not apply.
    const std::vector<uint16_t> design = stage ? std::vector<uint16_t>() : Support3D::designParts();
    // An existing design can be generated without a selection; the message appears only when there
    // is neither a design nor a part to make one for.
    if (!stage && design.empty() && m_op->isEmpty()) {
        MessageDialogUI::showMessage(noPartText(), 1, 0);
        return;
    }
    // execClickAnalyse_ refuses this kind, so the parameter file and the sharing choice are
    // written here instead.
    if (stage) {
        execChangeParam_();
        SprtSettings::instance().sharedSupports = m_ui.ckb_stage_share->isChecked();
    } else if (m_op->isEmpty()) {
        // Runs the whole of execClickAnalyse_, with its settings and its overhang message. A
        // design that already exists is generated without another analysis.
        m_ui.btn_analyse->click();
        waitForJob();
        if (cancelled())
            return;
    }
    // The bare overhang the analysis has already named (as a warning or on the message line) is
    // the reason when nothing is made.
    const bvk::SprtGenerator_* gen = m_op->generator;
    // Worked out before execute, so that nothing is read through gen once the design has been used
    // up.
    const bool bareSaid = gen != nullptr && gen->uncoveredArea >= kUncoveredShown;
    m_op->execute(m_ui.ckb_stage_share->isChecked());
    waitForJob();
    // From here the first outcome that fits ends the method: cancelled, open mesh without
    // supports, nothing needed, failed exchange. The finish notice is reached only when none of
    // them applies.
    if (cancelled())
        return;
    // Nothing made on an open mesh: the repair it needs is said, not a finish.
    if (!open.empty() && !Support3D::anySupportUnder(open)) {
        MessageDialogUI::showMessage(openMeshText(), 2, 0);
        return;
    }
    // The design was used up (not cancelled) and nothing stands under the parts: said, not a finish.
    if (!stage && !bareSaid && m_op->isEmpty() && !design.empty() && !Support3D::anySupportUnder(design)) {
        MessageDialogUI::showMessage(nothingNeededText(), 1, 0);
        return;
    }
    if (stage && !Support3D::lastEStageMessage.isEmpty()) {
        // A failed exchange is reported as such, never as done.
        MessageDialogUI::showMessage(Support3D::lastEStageMessage, 2, 0);
        return;
    }
    MessageDialogUI::notifyDone(currentTypeButton()->toolTip());
}

QString Support3dToolUI::noPartText()
{
    // The message quotes the label from Modify3dFuncUI instead of repeating it, so the two cannot
    // drift apart.
    return tr("没有选中的零件，没有生成支撑。请先选中要加支撑的零件（在零件列表中勾选%1，或在视图中点选零件），再生成支撑。")
        .arg(gf_bracketed(Modify3dFuncUI::selectAllText(true)));
}

QString Support3dToolUI::nothingNeededText()
{
    return tr("所选零件没有需要支撑的悬垂区域，没有生成支撑。");
}

QString Support3dToolUI::openMeshText()
{
    return tr("所选零件是开放网格（有破洞或法向反转），找不到需要支撑的区域，没有生成支撑。请先用%1工具修复零件，再生成支撑。")
        .arg(gf_bracketed(bvk::Function3D::shortTitle(14)));
}

void Support3dToolUI::resetTool()
{
    // With nothing designed there is nothing to ask about. Declining the question leaves the
    // design and the hand mode as they were.
    if (m_op->isEmpty())
        return;
    if (!MessageDialogUI::askConfirm(tr("确定要清空所有支撑设计吗？"), 1, 0, 0))
        return;
    m_ui.rdb_hand_add->click();
    m_op->clear();
    updateLayoutView(false);
}

QString Support3dToolUI::eStageEditorPath(const QString& commandPath)
{
    QString path = commandPath;
    // Works on a copy, as QString::replace changes the string in place. The match ignores case and
    // may be part of a longer name: "D:/tools/es-CMD.exe" becomes "D:/tools/es-gui.exe". A path
    // without it comes back unchanged.
    return path.replace(QStringLiteral("cmd.exe"), QStringLiteral("gui.exe"), Qt::CaseInsensitive);
}

// An empty launcher brings back the start through QProcess.
void Support3dToolUI::setEditorLauncher(EditorLauncher launcher)
{
    editorLauncher() = std::move(launcher);
}

void Support3dToolUI::listEStageParams()
{
    const QString folder = SprtSettings::instance().estg_lib;
    // Leaves before clear(), so without a folder the list keeps its entries. A folder that holds
    // no matching file empties it.
    if (folder.isEmpty())
        return;
    m_ui.cmb_param->clear();
    const QString suffix = bvk::eStageParamName();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted);
    // The entry shows the short name and carries the absolute path as its data, which
    // execChangeParam_ and the editor call read. baseName stops at the first dot, so files that
    // differ only after it look alike in the list.
    for (const QFileInfo& file : entries)
        if (file.suffix().compare(suffix, Qt::CaseInsensitive) == 0)
            m_ui.cmb_param->addItem(QIcon(), file.baseName(), file.absoluteFilePath());
    // Found by name, because the folder is read unsorted and positions may change between
    // readings. When the name is gone, findText returns -1 and the combo keeps its own selection.
    const int last = m_ui.cmb_param->findText(LastSettings::instance().estag);
    if (last >= 0)
        m_ui.cmb_param->setCurrentIndex(last);
}

void Support3dToolUI::execClickViewParam_(bool noDlg)
{
    // A click passes the button's checked state as noDlg. This button is not checkable, so a click
    // arrives as false and may ask, while execChangeType_ passes true.
    if (m_ui.rdb_stage->isChecked()) {
        const QString program = SprtSettings::instance().estg_cmd;
        if (!noDlg && !program.isEmpty() &&
            MessageDialogUI::askConfirm(tr("是否打开参数编辑界面？"), 0, 2, 0)) {
            // An argument list, never a command line: the file name reaches no shell.
            const QString editor = eStageEditorPath(program);
            const QStringList arguments{m_ui.cmb_param->currentData().toString()};
            if (editorLauncher())
                editorLauncher()(editor, arguments);
            else
                QProcess::startDetached(editor, arguments);
            // The editor runs on its own, so the list is not read again here. Declining the
            // question is the way to refresh it.
            return;
        }
        listEStageParams();
        return;
    }
    ParameterDialogUI::instance(nullptr)->viewTaggedParam(m_ui.btn_param_sync, m_ui.cmb_param);
}

void Support3dToolUI::execToggleView_(bool)
{
    syncViewFlags();
    updateLayoutView(false);
}

void Support3dToolUI::execToggleXray_(bool checked)
{
    m_ui.sld_xray->setEnabled(checked);
    m_ui.spb_xray->setEnabled(checked);
    if (!checked) {
        // Switching off sends the off value and keeps the numbers in the spin box and slider,
        // which are set afresh at the next switch-on.
        m_op->setXrayHeight(-1.0);
        return;
    }
    double height = 0.0;
    if (bvk::currentBenchParam != nullptr) {
        const auto box = bvk::currentBenchParam->box();
        // The range is the height of the platform's box, never negative, and 0 when there is no
        // platform parameter.
        height = std::max(0.0, double(box.z1 - box.z0));
    }
    {
        // Without the blockers each range and value set here would run execChangeXray_ with
        // half-updated controls. Ranges come before values because values are clamped to them. A
        // height of 120 gives a spin box from 0 to 120 at 60.0 and a slider from 0 to 1200 at 600.
        const QSignalBlocker blockSpin(m_ui.spb_xray);
        const QSignalBlocker blockSlider(m_ui.sld_xray);
        m_ui.spb_xray->setRange(0.0, height);
        m_ui.spb_xray->setValue(0.5 * height);
        m_ui.sld_xray->setRange(0, int(height * kXrayScale));
        m_ui.sld_xray->setValue(int(m_ui.spb_xray->value() * kXrayScale));
    }
    // One call after the blockers are gone passes the final height to the operation.
    execChangeXray_(m_ui.spb_xray->value());
}

void Support3dToolUI::execChangeXray_(double value)
{
    // The sender tells the unit: 125 from the slider is 12.5 mm in the spin box, and 12.5 from the
    // spin box is 125 on the slider. The other control is blocked while it is set, so the two do
    // not call each other in turn. Called from execToggleXray_, the sender is the check box and
    // neither branch runs.
    const QObject* from = sender();
    if (from == m_ui.sld_xray) {
        const QSignalBlocker block(m_ui.spb_xray);
        m_ui.spb_xray->setValue(value / kXrayScale);
    } else if (from == m_ui.spb_xray) {
        const QSignalBlocker block(m_ui.sld_xray);
        m_ui.sld_xray->setValue(int(value * kXrayScale));
    }
    // Takes the height from the spin box in each case, as that one holds millimetres whichever
    // control moved.
    m_op->setXrayHeight(m_ui.spb_xray->value());
}

void Support3dToolUI::setDentalType(int type)
{
    QRadioButton* buttons[] = {m_ui.rdb_stick, m_ui.rdb_truss, m_ui.rdb_grid};
    // 0 is stick, 1 truss and 2 grid; any other value keeps the kind that is checked.
    if (type >= 0 && type <= 2)
        buttons[type]->setChecked(true);
    // Must be cleared before execChangeType_, which hides the x-ray row on the strength of it.
    m_standalone = false;
    execChangeType_();
    m_ui.gpb_menu->hide();
    layout()->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.ckb_stick_grid, m_ui.ckb_stick_edge, m_ui.ckb_smpl_edge,
                                                      m_ui.ckb_stage_share})
        w->setEnabled(false);
    // execClickAnalyse_ reads these boxes even while they are disabled, so the states set here
    // decide the design: both on for types 0 and 1, both off for type 2.
    m_ui.ckb_stick_grid->setChecked(type != 2);
    m_ui.ckb_stick_edge->setChecked(type != 2);
}

void Support3dToolUI::runAutoStep()
{
    // The kind comes first because execChangeType_ resets several boxes; the options for the
    // automatic run are set on top of that.
    m_ui.rdb_stick->click();
    m_ui.ckb_stick_grid->setChecked(true);
    m_ui.ckb_stick_edge->setChecked(true);
    m_ui.ckb_stick_hang->setChecked(false);
    // Returns after the design job has ended, since execClickAnalyse_ waits for it, so the
    // generate click below finds the finished design.
    m_ui.btn_analyse->click();
    if (DentSettings::instance().auto_job)
        m_ui.btn_generate->click();
    // Emitted whether or not supports were generated, so the receiver must not take it as a sign
    // of success.
    emit autoProcDone();
}

void Support3dToolUI::showEvent(QShowEvent* event)
{
    // Drops an end still pending from hideEvent; otherwise hiding and showing the form during a
    // job would end the function while the form is open again.
    m_wait->cancel();
    event->accept();
    const bool allowStage = eStageSwitch();
    m_ui.rdb_stage->setVisible(allowStage);
    // The switch may have been turned off since the last show. setChecked emits no clicked, and
    // the execChangeType_ call below applies the fallback.
    if (!allowStage && m_ui.rdb_stage->isChecked())
        m_ui.rdb_stick->setChecked(true);
    execChangeType_();
    // isHidden tells whether execChangeType_ has hidden the box itself, whatever the state of the
    // parents.
    if (!m_ui.ckb_xray->isHidden()) {
        m_ui.ckb_xray->setChecked(false);
        // Sent explicitly, because unchecking a box that was already off emits no toggled signal.
        m_op->setXrayHeight(-1.0);
    }
    updateLayoutView(true);
}

void Support3dToolUI::hideEvent(QHideEvent* event)
{
    event->accept();
    // The end of the function waits until no job is running, so a job that outlasts the form keeps
    // what it works on until it is done.
    m_wait->endWhenIdle([] { bvk::Function3D::endFunction(); });
}

void Support3dToolUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    // Runs all of initTexts again, so that method must stay fit for repeated calls: it sets texts
    // and refills combos but creates no widgets.
    case QEvent::LanguageChange: initTexts(); break;
    case QEvent::FontChange: ensurePolished(); break;
    default: QWidget::changeEvent(event); break;
    }
}
