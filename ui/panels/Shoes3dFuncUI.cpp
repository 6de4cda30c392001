/*
 * Collects the inputs for hollowing a shoe model and passes them to the shared ShoesPart3D
 * operation. The angle goes over at each change of its box, while the parameter set and the height
 * go over in execute, which looks at the model position and the picked face before it starts the
 * operation. The operation answers through two signals: one shows the pick state and zeroes the
 * height after a good pick, the other writes a height into the box. The angle-adjust option lives
 * in FuncSettings, read by the constructor and stored by execute.
 */
#include "ui/panels/Shoes3dFuncUI.h"

#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "operations/ShoesPart3D.h"
#include "params/ShoesParam.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/panels/Extract3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

// Plain pointers, so deleting the Form frees no widget. cmb_param, for one, is a child of the
// panel, and Qt deletes it together with the panel.
struct Shoes3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_param = nullptr;
    ParamComboxUI* cmb_param = nullptr;
    QPushButton* btn_view_param = nullptr;
    QLabel* label = nullptr;
    QPushButton* btn_clr_subj = nullptr;
    QLabel* lbl_subj_okay = nullptr;
    QLabel* lbl_deg = nullptr;
    QDoubleSpinBox* spb_subj_angle = nullptr;
    QCheckBox* ckb_adjust = nullptr;
    QLabel* lbl_mm = nullptr;
    QDoubleSpinBox* spb_min_fz = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        lbl_param = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_param", 0, 0);
        cmb_param = new ParamComboxUI(panel);
        cmb_param->setObjectName(QStringLiteral("cmb_param"));
        gridLayout->addWidget(cmb_param, 0, 1, 1, 2);
        btn_view_param = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_view_param", 0, 3);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 1, 0);
        btn_clr_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_subj", 1, 1);
        lbl_subj_okay = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj_okay", 1, 2);
        lbl_deg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_deg", 2, 0);
        spb_subj_angle = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_subj_angle", 2, 1);
        ckb_adjust = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_adjust", 2, 2);
        lbl_mm = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm", 3, 0);
        spb_min_fz = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_min_fz", 3, 1);
        gridLayout->setColumnStretch(1, 1);
        spb_min_fz->setDecimals(3);
        spb_min_fz->setRange(0.0, 999.999);
        spb_min_fz->setValue(0.0);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    // Covers the fixed texts only. The parameter label depends on the parameter type and gets its
    // text in initTexts.
    void retranslateUi(QWidget*)
    {
        label->setText(QCoreApplication::translate("Shoes3dFuncUI", "底面"));
        lbl_mm->setText(QCoreApplication::translate("Shoes3dFuncUI", "鞋面最小高度"));
        ckb_adjust->setText(QCoreApplication::translate("Shoes3dFuncUI", "调整角度"));
    }
};

Shoes3dFuncUI::Shoes3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ShoesPart3D::instance(nullptr);
    ui->setupUi(this);
    ui->cmb_param->setParamType(HollowShoes, true);
    buildPanel();
    ui->ckb_adjust->setChecked(FuncSettings::instance().shoe_angle);
}

Shoes3dFuncUI::~Shoes3dFuncUI()
{
    delete ui;
}

bvk::ShoesPart3D* Shoes3dFuncUI::shoes() const
{
    // An unchecked cast, valid because the constructor stores a ShoesPart3D in operation. Putting
    // another kind of operation there would break every use of shoes().
    return static_cast<bvk::ShoesPart3D*>(operation);
}

void Shoes3dFuncUI::initTexts()
{
    Extract3dFuncUI::setupAngleBox(ui->lbl_deg, ui->spb_subj_angle, 10.0);
    // Again after a language change, whose angle box set-up would let the angle reach 0.
    {
        // Raising the minimum also lifts a smaller value to 0.1 and would emit valueChanged. The
        // blocker keeps a mere text refresh from calling setAngle on the operation.
        const QSignalBlocker block(ui->spb_subj_angle);
        ui->spb_subj_angle->setMinimum(0.1);
    }
    ui->lbl_param->setText(gf_paramTypeName(kParameterName));
    gf_setUnitLabel(ui->lbl_mm, 6);
    gf_setChildTooltips(this);
}

void Shoes3dFuncUI::initStyles()
{
    stylePickRow(nullptr, ui->btn_clr_subj, ui->lbl_subj_okay, true, false);
    gf_setupButton(ui->btn_view_param, BtnSet, 24, false);
    ui->spb_subj_angle->setMinimum(0.1);
    ui->spb_subj_angle->setValue(0.5);
}

void Shoes3dFuncUI::initConnects()
{
    gf_bindParamButton(ui->btn_view_param, ui->cmb_param, HollowShoes);
    connect(ui->spb_subj_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double degrees) { shoes()->setAngle(float(degrees)); });
    connect(shoes(), &bvk::ShoesPart3D::syncFace, this, &Shoes3dFuncUI::execSyncFace_);
    // Writes the signalled height into the box, where execute later reads it. A height that
    // arrives before syncFace(true) is lost, because execSyncFace_ sets the box back to 0.
    connect(shoes(), &bvk::ShoesPart3D::getFaceZ, ui->spb_min_fz, [this](float z) { ui->spb_min_fz->setValue(z); });
}

void Shoes3dFuncUI::execSyncFace_(bool isOk)
{
    setPickStatus(ui->lbl_subj_okay, isOk);
    // A new bottom face starts with the automatic height.
    if (isOk)
        ui->spb_min_fz->setValue(0.0);
}

void Shoes3dFuncUI::execute(bool backup)
{
    if (shoes()->isOffOrigin()) {
        MessageDialogUI::showMessage(tr("请先将模型位置归零，否则会导致计算偏差"), 2, 0);
        return;
    }
    const double value = ui->spb_min_fz->value();
    // The box has three decimals and starts at 0, so this test holds just for a height of 0.
    // Refusing the question ends the call before any setting or parameter is changed.
    if (std::fabs(value) < 0.001 &&
        !MessageDialogUI::askConfirm(
            tr("为了准确起见，强烈推荐手动设置%1，否则软件将自动计算").arg(gf_bracketed(ui->lbl_mm->text())), 1, BtnOk,
            0))
        return;
    FuncSettings::instance().shoe_angle = ui->ckb_adjust->isChecked();
    // dynamic_cast gives null when the current set is missing or is not a ShoesParam, and setParam
    // then receives that null.
    shoes()->setParam(dynamic_cast<const bvk::ShoesParam*>(ui->cmb_param->currentParam()));
    // Stays after setParam, since it reads the thickness from the operation's parameters. A height
    // of 10 with a thickness of 3 gives 7; a height of 2 gives -1, which is raised to 0.
    bvk::ShoesPart3D::faceTop = std::max(float(value) - bvk::ShoesPart3D::param().thick, 0.0f);
    QString error;
    // The operation runs only after a passed check. A failed check with an empty error text ends
    // without any message.
    if (shoes()->checkBaseFace(error))
        executeOperation(backup);
    else if (!error.isEmpty())
        MessageDialogUI::showMessage(error, 2, 0);
}

void Shoes3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}

void Shoes3dFuncUI::showEvent(QShowEvent* event)
{
    // Only narrows: an angle box wider than the height box is fixed to the height box's width, and
    // a narrower one stays as it is. The widths are compared here because the layout has not yet
    // settled them in the constructor.
    if (ui->spb_subj_angle->width() > ui->spb_min_fz->width())
        ui->spb_subj_angle->setFixedWidth(ui->spb_min_fz->width());
    event->accept();
}
