/*
 * Collects two picked parts, a thickness and an overlap, and runs the peel operation with them.
 * Each pick button asks the operation to take the current selection and shows the outcome in its
 * own status row. The thickness limits the overlap to half its value. On execute both numbers go
 * into the shared FuncSettings, from which the constructor also reads its starting values, so the
 * last applied numbers come back when the panel is built again.
 */
#include "ui/panels/Exfoliate3dFuncUI.h"

#include "foundation/WorkSettings.h"
#include "operations/ExfoliatePart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/panels/Boolean3dFuncUI.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// Holds the widget pointers and sets the number ranges as well, so the boxes are bounded before
// the constructor writes the stored settings into them.
struct Exfoliate3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_subj_name = nullptr;
    QPushButton* btn_subj = nullptr;
    QPushButton* btn_clr_subj = nullptr;
    QLabel* lbl_subj = nullptr;
    QLabel* lbl_tool_name = nullptr;
    QPushButton* btn_face = nullptr;
    QPushButton* btn_clr_face = nullptr;
    QLabel* lbl_face = nullptr;
    QLabel* lbl_mm = nullptr;
    QDoubleSpinBox* spb_thickness = nullptr;
    QLabel* lbl_mm_2 = nullptr;
    QDoubleSpinBox* spb_overlap = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        lbl_subj_name = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj_name", 0, 0);
        btn_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_subj", 0, 1);
        btn_clr_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_subj", 0, 2);
        lbl_subj = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj", 0, 3);
        lbl_tool_name = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_tool_name", 1, 0);
        btn_face = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_face", 1, 1);
        btn_clr_face = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_face", 1, 2);
        lbl_face = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_face", 1, 3);
        lbl_mm = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm", 2, 0);
        spb_thickness = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_thickness", 2, 1);
        lbl_mm_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm_2", 2, 2);
        spb_overlap = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_overlap", 2, 3);
        spb_thickness->setDecimals(2);
        spb_thickness->setRange(0.1, 99.99);
        spb_thickness->setSingleStep(1.0);
        spb_overlap->setDecimals(2);
        // Half of the largest thickness, the widest limit that execChangeThick_ can set later.
        spb_overlap->setRange(0.0, 99.99 * 0.5);
        spb_overlap->setSingleStep(1.0);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        lbl_subj_name->setText(QCoreApplication::translate("Exfoliate3dFuncUI", "剥离零件"));
        lbl_tool_name->setText(QCoreApplication::translate("Exfoliate3dFuncUI", "面片零件"));
        lbl_mm->setText(QCoreApplication::translate("Exfoliate3dFuncUI", "厚度"));
        lbl_mm_2->setText(QCoreApplication::translate("Exfoliate3dFuncUI", "重叠"));
    }
};

Exfoliate3dFuncUI::Exfoliate3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ExfoliatePart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    const FuncSettings& settings = FuncSettings::instance();
    // Thickness goes first: once initConnects has connected it, its change sets the overlap limit
    // that the next line is clamped to. A stored 2 and 0.8 gives a limit of 1, and 0.8 fits.
    ui->spb_thickness->setValue(double(settings.exfl_thick));
    ui->spb_overlap->setValue(double(settings.exfl_ovlap));
}

// Frees the pointer struct only; the layout it points to is owned by the panel.
Exfoliate3dFuncUI::~Exfoliate3dFuncUI()
{
    delete ui;
}

// Unchecked cast; it holds because the constructor assigns an ExfoliatePart3D to operation.
bvk::ExfoliatePart3D* Exfoliate3dFuncUI::peel() const
{
    return static_cast<bvk::ExfoliatePart3D*>(operation);
}

void Exfoliate3dFuncUI::initTexts()
{
    gf_setUnitLabel(ui->lbl_mm, 6);
    gf_setUnitLabel(ui->lbl_mm_2, 6);
    gf_setChildTooltips(this);
}

void Exfoliate3dFuncUI::initStyles()
{
    stylePickRow(ui->btn_subj, ui->btn_clr_subj, ui->lbl_subj, true, false);
    stylePickRow(ui->btn_face, ui->btn_clr_face, ui->lbl_face, false, false);
}

void Exfoliate3dFuncUI::initConnects()
{
    connect(ui->btn_subj, &QPushButton::clicked, this, &Exfoliate3dFuncUI::execClickSelect_);
    connect(ui->btn_face, &QPushButton::clicked, this, &Exfoliate3dFuncUI::execClickSelect_);
    connect(ui->spb_thickness, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Exfoliate3dFuncUI::execChangeThick_);
}

// Lowering the maximum also pulls down an overlap above it: at thickness 3 an overlap of 2 becomes
// 1.5. Raising the thickness again does not bring the old overlap back.
void Exfoliate3dFuncUI::execChangeThick_(double value)
{
    ui->spb_overlap->setMaximum(value * 0.5);
}

// Serves both pick buttons and tells them apart by sender(), so it works only as a slot; a direct
// call finds no matching sender and returns without picking.
void Exfoliate3dFuncUI::execClickSelect_()
{
    int result = 0;
    QLabel* status = nullptr;
    if (sender() == ui->btn_subj) {
        result = peel()->pickSubject();
        status = ui->lbl_subj;
    } else if (sender() == ui->btn_face) {
        result = peel()->pickTool();
        status = ui->lbl_face;
    } else {
        return;
    }
    // The two part names are read from the captions at click time, so the message uses the
    // language now shown.
    Boolean3dFuncUI::showPickResult(status, result, ui->lbl_subj_name->text(), ui->lbl_tool_name->text());
}

// Writes the settings before running, since this panel passes the two numbers to the operation in
// no other way. The backup flag is dropped and false is passed on.
void Exfoliate3dFuncUI::execute(bool backup)
{
    Q_UNUSED(backup);
    FuncSettings& settings = FuncSettings::instance();
    settings.exfl_thick = float(ui->spb_thickness->value());
    settings.exfl_ovlap = float(ui->spb_overlap->value());
    executeOperation(false);
}

// Clears both status rows together with the operation, so that the rows do not go on showing picks
// the operation has let go.
void Exfoliate3dFuncUI::reset()
{
    setPickStatus(ui->lbl_subj, false);
    setPickStatus(ui->lbl_face, false);
    clearOperation();
}

void Exfoliate3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
