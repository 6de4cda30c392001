/*
 * Prepares scaffold parts for printing in two steps and then nests them on the plate. Recognising
 * and tilting go to the shared ScaffoldPart3D operation with the parameter set chosen in the combo
 * box, while Okay writes the shared packing options and column flags and hands over to the packing
 * panel's nesting. A flag remembers that step 1 ran, so that step 2 can ask first when it did not.
 * The column flags live in PackNest3D: the constructor reads them and execute writes them back.
 */
#include "ui/panels/Scaffold3dFuncUI.h"

#include "foundation/TextHelpers.h"
#include "operations/PackNest3D.h"
#include "operations/PackRasters.h"
#include "operations/ScaffoldPart3D.h"
#include "params/BenchParam.h"
#include "params/PackParams.h"
#include "params/ScaffoldParam.h"
#include "scene/Bench3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/panels/Packing3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>

// Pointers to the widgets; the panel owns the widgets themselves.
struct Scaffold3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_param = nullptr;
    ParamComboxUI* cmb_param = nullptr;
    QPushButton* btn_param_view = nullptr;
    QLabel* lbl_1 = nullptr;
    QPushButton* btn_init = nullptr;
    QPushButton* btn_rot_X180 = nullptr;
    QPushButton* btn_rot_Z90 = nullptr;
    QLabel* lbl_2 = nullptr;
    QPushButton* btn_adjust = nullptr;
    QCheckBox* ckb_dual_column = nullptr;
    QCheckBox* ckb_left_mirror = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        lbl_param = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_param", 0, 0);
        cmb_param = new ParamComboxUI(panel);
        cmb_param->setObjectName(QStringLiteral("cmb_param"));
        gridLayout->addWidget(cmb_param, 0, 1, 1, 2);
        btn_param_view = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_param_view", 0, 3);
        // The two steps, each behind its number; the turns sit beside step 1.
        lbl_1 = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_1", 1, 0);
        btn_init = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_init", 1, 1);
        btn_rot_X180 = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_rot_X180", 1, 2);
        btn_rot_Z90 = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_rot_Z90", 1, 3);
        lbl_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_2", 2, 0);
        btn_adjust = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_adjust", 2, 1);
        ckb_dual_column = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_dual_column", 3, 1);
        ckb_left_mirror = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_left_mirror", 3, 2);
        gridLayout->setColumnStretch(1, 1);
        // Matches the unticked two-column box at the start. From then on execToggleDual_ switches
        // the mirror box.
        ckb_left_mirror->setEnabled(false);
        btn_rot_Z90->setText(QStringLiteral("Z+90"));
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        btn_init->setText(QCoreApplication::translate("Scaffold3dFuncUI", "识别"));
        btn_rot_X180->setText(QCoreApplication::translate("Scaffold3dFuncUI", "翻转"));
        btn_adjust->setText(QCoreApplication::translate("Scaffold3dFuncUI", "角度"));
        ckb_dual_column->setText(QCoreApplication::translate("Scaffold3dFuncUI", "左右两列"));
        ckb_left_mirror->setText(QCoreApplication::translate("Scaffold3dFuncUI", "左列镜像"));
    }
};

Scaffold3dFuncUI::Scaffold3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ScaffoldPart3D::instance(nullptr);
    ui->setupUi(this);
    ui->cmb_param->setParamType(DentalScaff, true);
    buildPanel();
    // The column options outlive the panel and are shared with the other instance; toggled
    // enables the mirror box when the state changes.
    const bvk::PackNest3D* nest = bvk::PackNest3D::instance(nullptr);
    // This order matters. Ticking the two-column box runs execToggleDual_, which ticks the mirror
    // box too; the stored mirror flag is put in afterwards and wins. With twoColumns true and
    // mirrorLeft false, the mirror box is ticked for a moment and ends unticked.
    ui->ckb_dual_column->setChecked(nest->twoColumns);
    ui->ckb_left_mirror->setChecked(nest->mirrorLeft);
}

Scaffold3dFuncUI::~Scaffold3dFuncUI()
{
    delete ui;
}

bvk::ScaffoldPart3D* Scaffold3dFuncUI::scaffold() const
{
    return static_cast<bvk::ScaffoldPart3D*>(operation);
}

QString Scaffold3dFuncUI::stepText(int step)
{
    if (step == 0)
        return tr("识别");
    if (step == 1)
        return tr("角度");
    return QString();
}

void Scaffold3dFuncUI::initTexts()
{
    ui->lbl_param->setText(gf_paramTypeName(kParameterName));
    ui->btn_init->setText(stepText(0));
    ui->btn_adjust->setText(stepText(1));
    gf_setChildTooltips(this);
}

void Scaffold3dFuncUI::initStyles()
{
    ui->lbl_1->setText(gf_bracketed(QStringLiteral("1")));
    ui->lbl_2->setText(gf_bracketed(QStringLiteral("2")));
    gf_setChildHeights(this, 30);
    gf_setupButton(ui->btn_param_view, BtnSet, 24, false);
}

void Scaffold3dFuncUI::initConnects()
{
    gf_bindParamButton(ui->btn_param_view, ui->cmb_param, DentalScaff);
    connect(ui->btn_init, &QPushButton::clicked, this, &Scaffold3dFuncUI::clickInit);
    connect(ui->btn_adjust, &QPushButton::clicked, this, &Scaffold3dFuncUI::clickAdjust);
    // Uses toggled, not clicked, so that the constructor's setChecked reaches the slot as well.
    connect(ui->ckb_dual_column, &QCheckBox::toggled, this, &Scaffold3dFuncUI::execToggleDual_);
    // The turn buttons go straight to the operation and leave initDone alone, so turning parts
    // between the two steps does not bring up the question in clickAdjust.
    connect(ui->btn_rot_X180, &QPushButton::clicked, scaffold(), &bvk::ScaffoldPart3D::rotateXBy180);
    connect(ui->btn_rot_Z90, &QPushButton::clicked, scaffold(), &bvk::ScaffoldPart3D::rotateZBy90);
}

void Scaffold3dFuncUI::activate()
{
    scaffold()->activate();
}

// The parameter combo box and its button stay visible, because both steps still read the chosen
// set from there.
void Scaffold3dFuncUI::useDentalLayout(bool hideRotation)
{
    ui->btn_rot_X180->setVisible(!hideRotation);
    ui->btn_rot_Z90->setVisible(!hideRotation);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lbl_1, ui->lbl_2, ui->btn_init, ui->btn_adjust,
                                                      ui->ckb_dual_column, ui->ckb_left_mirror})
        w->hide();
}

// Two columns switch mirroring on by default, and the user may untick it. Going back to one column
// clears and disables the box, so execute then stores mirrorLeft as false.
void Scaffold3dFuncUI::execToggleDual_(bool checked)
{
    ui->ckb_left_mirror->setEnabled(checked);
    ui->ckb_left_mirror->setChecked(checked);
}

// The chosen set is handed over before the run, as the operation takes its parameters from
// setParam and not from the call.
void Scaffold3dFuncUI::clickInit()
{
    bvk::ScaffoldPart3D::setParam(dynamic_cast<const bvk::ScaffoldParam*>(ui->cmb_param->currentParam()));
    scaffold()->execute(false);
    initDone = true;
}

// Does nothing on an empty selection. If step 1 has not run since the page was shown or since the
// last tilt, the user has to confirm first, and any other answer leaves the parts as they are.
void Scaffold3dFuncUI::clickAdjust()
{
    if (scaffold()->isEmpty())
        return;
    if (!initDone &&
        !MessageDialogUI::askConfirm(tr("是否已经执行过%1了？").arg(gf_bracketed(ui->btn_init->text())), 1, BtnYes, 0))
        return;
    // Set again, since the user may have picked another set after step 1.
    bvk::ScaffoldPart3D::setParam(dynamic_cast<const bvk::ScaffoldParam*>(ui->cmb_param->currentParam()));
    scaffold()->adjustParts();
    // One recognition covers one tilt; a second click in a row asks again.
    initDone = false;
}

void Scaffold3dFuncUI::execute(bool backup)
{
    Q_UNUSED(backup);
    // The whole plate grid, whatever the packing panel shows; screws always kept clear.
    bvk::PackSettings& options = bvk::PackSettings::instance();
    options.setArea(0.f, 0.f);
    // Without a current bench, height and shape keep their earlier values.
    if (const bvk::BenchParam* bench = bvk::currentBenchParam) {
        options.sizeZ = bench->sizeZ;
        options.shape = bench->shape;
    }
    options.avoidBolts = true;
    options.fastMode = true;
    bvk::PackNest3D* nest = bvk::PackNest3D::instance(nullptr);
    // The boxes are stored only at this point, so a tick that was never followed by Okay is not
    // seen by a panel created later.
    nest->twoColumns = ui->ckb_dual_column->isChecked();
    nest->mirrorLeft = ui->ckb_left_mirror->isChecked();
    // The cast gives null when no scaffold set is chosen. Nesting is then skipped, though the
    // options and column flags above are already written.
    const auto* set = dynamic_cast<const bvk::ScaffoldParam*>(ui->cmb_param->currentParam());
    if (!set)
        return;
    // One nesting set for the program's life: no rotations, the scaffold spacing as cell edge.
    static bvk::PknestParam param;
    // Filled again on each run, so edits to the set take effect. The object is static because its
    // address is passed on to the nesting call.
    param.init(set->height, set->space, set->margin);
    Packing3dFuncUI::nestWithParam(&param, true);
}

void Scaffold3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}

void Scaffold3dFuncUI::hideEvent(QHideEvent* event)
{
    event->accept();
    // After the page is shown again, clickAdjust asks for confirmation until clickInit has run
    // once more.
    initDone = false;
}
