/*
 * Builds the tie-rod page and feeds the FortifyPart3D singleton. The chosen parameter set reaches
 * the operation through execUpdateMesh_, which runs when the combo reports activated, when Update
 * is clicked and when the page is activated. The merge choice takes another path: execute copies
 * it into the operation just before running it.
 */
#include "ui/panels/Fortify3dFuncUI.h"

#include "operations/FortifyPart3D.h"
#include "params/Parameter.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/params/ParamComboxUI.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

struct Fortify3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_param = nullptr;
    ParamComboxUI* cmb_param = nullptr;
    QPushButton* btn_view = nullptr;
    QLabel* label = nullptr;
    QRadioButton* rdb_merge = nullptr;
    QRadioButton* rdb_suprt = nullptr;
    QPushButton* btn_update = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        lbl_param = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_param", 0, 0);
        cmb_param = new ParamComboxUI(panel);
        cmb_param->setObjectName(QStringLiteral("cmb_param"));
        gridLayout->addWidget(cmb_param, 0, 1, 1, 2);
        btn_view = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_view", 0, 3);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 1, 0);
        rdb_merge = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_merge", 1, 1);
        rdb_suprt = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_suprt", 1, 2);
        btn_update = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_update", 1, 3);
        gridLayout->setColumnStretch(1, 1);
        // Both radio buttons have the panel as parent, so Qt makes them exclusive; checking this
        // one gives the pair a definite start, and execute needs to read only this one.
        rdb_merge->setChecked(true);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        label->setText(QCoreApplication::translate("Fortify3dFuncUI", "选项"));
        rdb_merge->setText(QCoreApplication::translate("Fortify3dFuncUI", "合并网格"));
        rdb_suprt->setText(QCoreApplication::translate("Fortify3dFuncUI", "设为支撑"));
    }
};

Fortify3dFuncUI::Fortify3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::FortifyPart3D::instance(nullptr);
    ui->setupUi(this);
    // Has to precede setParamType, because initConnects links the combo's activated signal to
    // execUpdateMesh_; in the reverse order the signal sent by the forced re-sync would reach no
    // slot.
    buildPanel();
    // The forced re-sync ends with activated, so the operation gets the current set at once.
    ui->cmb_param->setParamType(ExtraRebar, true);
}

Fortify3dFuncUI::~Fortify3dFuncUI()
{
    // Frees just the struct of pointers; the widgets are children of the panel and go with it.
    delete ui;
}

bvk::FortifyPart3D* Fortify3dFuncUI::fortify() const
{
    return static_cast<bvk::FortifyPart3D*>(operation);
}

void Fortify3dFuncUI::initTexts()
{
    ui->lbl_param->setText(gf_paramTypeName(kParameterName));
    gf_setupButton(ui->btn_update, BtnUpdate, 24, true);
    gf_setChildTooltips(this);
}

void Fortify3dFuncUI::initStyles()
{
    gf_setupButton(ui->btn_view, BtnSet, 24, false);
}

void Fortify3dFuncUI::initConnects()
{
    gf_bindParamButton(ui->btn_view, ui->cmb_param, ExtraRebar);
    connect(ui->cmb_param, QOverload<int>::of(&ParamComboxUI::activated), this, &Fortify3dFuncUI::execUpdateMesh_);
    connect(ui->btn_update, &QPushButton::clicked, this, [this] { execUpdateMesh_(0); });
}

void Fortify3dFuncUI::setMergeOnly()
{
    ui->rdb_merge->setChecked(true);
    ui->rdb_merge->setEnabled(false);
    ui->rdb_suprt->setEnabled(false);
}

// The index is ignored and the set is read from the combo, so callers without an index, such as
// the button and activate, pass 0.
void Fortify3dFuncUI::execUpdateMesh_(int)
{
    fortify()->setRodParam(ui->cmb_param->currentParam());
}

void Fortify3dFuncUI::activate()
{
    // The parameter is sent last, so it arrives after clear and activate have both run.
    fortify()->clear();
    fortify()->activate();
    execUpdateMesh_(0);
}

void Fortify3dFuncUI::execute(bool backup)
{
    fortify()->merge = ui->rdb_merge->isChecked();
    executeOperation(backup);
}

void Fortify3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
