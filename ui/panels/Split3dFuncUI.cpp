/*
 * Drives the shared SplitPart3D operation in one of two exclusive modes. The radio buttons decide
 * which controls are enabled and, through execToggleOption_, whether the operation's face mode is
 * on. Pick results come back through the syncFace signal and the return value of pickTarget, and
 * end in two status labels and a face counter. The triangle minimum is handed over only when
 * execute runs in topology mode. activate applies the mode shown on the form before it activates
 * the operation, so that the two agree.
 */
#include "ui/panels/Split3dFuncUI.h"

#include "operations/SplitPart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/StandardButtons.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

struct Split3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QRadioButton* rdb_topology = nullptr;
    QLabel* lbl_tris = nullptr;
    QSpinBox* spb_min_nums = nullptr;
    QRadioButton* rdb_selection = nullptr;
    QLabel* lbl_subj_part = nullptr;
    QPushButton* btn_part = nullptr;
    QLabel* lbl_part_okay = nullptr;
    QLabel* lbl_pick_faces = nullptr;
    QPushButton* btn_faces_clr = nullptr;
    QLabel* lbl_okay = nullptr;
    QLabel* lbl_faces = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        rdb_topology = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_topology", 0, 0);
        lbl_tris = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_tris", 0, 1);
        spb_min_nums = gf_addFormWidget<QSpinBox>(gridLayout, panel, "spb_min_nums", 0, 2);
        rdb_selection = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_selection", 1, 0);
        lbl_subj_part = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj_part", 1, 1);
        btn_part = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_part", 1, 2);
        lbl_part_okay = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_part_okay", 1, 3);
        lbl_pick_faces = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_pick_faces", 2, 1);
        btn_faces_clr = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_faces_clr", 2, 2);
        lbl_okay = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_okay", 2, 3);
        lbl_faces = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_faces", 2, 4);
        rdb_topology->setIcon(QIcon(gf_iconResource(QStringLiteral("topology"))));
        // Checked before initConnects has made its connections, so execToggleOption_ does not run
        // from here. The constructor therefore disables the pick buttons itself, and activate
        // later applies the whole mode.
        rdb_topology->setChecked(true);
        spb_min_nums->setRange(0, 9999);
        spb_min_nums->setValue(20);
        lbl_faces->setText(QStringLiteral("0"));
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    // The text of rdb_selection is absent here because initTexts takes it from the shared pick
    // button text.
    void retranslateUi(QWidget*)
    {
        rdb_topology->setText(QCoreApplication::translate("Split3dFuncUI", "拓扑"));
        lbl_tris->setText(QCoreApplication::translate("Split3dFuncUI", "最少三角形数量"));
        lbl_subj_part->setText(QCoreApplication::translate("Split3dFuncUI", "目标零件"));
        lbl_pick_faces->setText(QCoreApplication::translate("Split3dFuncUI", "选取的面"));
    }
};

Split3dFuncUI::Split3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::SplitPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    // The selection controls start disabled, as topology mode has them.
    ui->btn_part->setEnabled(false);
    ui->btn_faces_clr->setEnabled(false);
}

Split3dFuncUI::~Split3dFuncUI()
{
    delete ui;
}

bvk::SplitPart3D* Split3dFuncUI::split() const
{
    return static_cast<bvk::SplitPart3D*>(operation);
}

void Split3dFuncUI::initTexts()
{
    ui->rdb_selection->setText(gf_buttonText(BtnPick));
    gf_setupButton(ui->btn_part, BtnPick, 24, true);
    gf_setChildTooltips(this);
}

void Split3dFuncUI::initStyles()
{
    ui->rdb_topology->setIconSize(QSize(24, 24));
    gf_setButtonIcon(ui->rdb_selection, gf_buttonIconName(BtnPick), 24);
    ui->rdb_selection->setIconSize(QSize(24, 24));
    stylePickRow(nullptr, ui->btn_faces_clr, ui->lbl_okay, false, false);
    stylePickRow(nullptr, nullptr, ui->lbl_part_okay, true, false);
}

void Split3dFuncUI::initConnects()
{
    // The two radios exclude each other, so one switch makes both emit toggled and the slot runs
    // twice. It reads the state of the radios instead of the signal's argument, so the second run
    // sets the same values again.
    connect(ui->rdb_topology, &QRadioButton::toggled, this, &Split3dFuncUI::execToggleOption_);
    connect(ui->rdb_selection, &QRadioButton::toggled, this, &Split3dFuncUI::execToggleOption_);
    connect(ui->btn_part, &QPushButton::clicked, this, &Split3dFuncUI::execClickTarget_);
    connect(split(), &bvk::SplitPart3D::syncFace, this, &Split3dFuncUI::execSyncFace_);
}

// Resets the display only. The operation is not called, so whatever it holds as picked is
// unaffected.
void Split3dFuncUI::clearPickStatus()
{
    setPickStatus(ui->lbl_part_okay, false);
    setPickStatus(ui->lbl_okay, false);
    ui->lbl_faces->setText(QStringLiteral("0"));
}

void Split3dFuncUI::useDentalLayout()
{
    // Checked before the radios are hidden, because execute and execToggleOption_ go on reading
    // them and the user can no longer switch the mode.
    ui->rdb_topology->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->rdb_topology, ui->rdb_selection, ui->lbl_subj_part,
                                                      ui->lbl_pick_faces, ui->btn_part, ui->btn_faces_clr,
                                                      ui->lbl_faces})
        w->hide();
    ui->spb_min_nums->setMinimumWidth(240);
}

void Split3dFuncUI::showMinimumRow(bool visible)
{
    ui->lbl_tris->setVisible(visible);
    ui->spb_min_nums->setVisible(visible);
}

void Split3dFuncUI::execToggleOption_()
{
    const bool topology = ui->rdb_topology->isChecked();
    ui->spb_min_nums->setEnabled(topology);
    // The operation has to learn the mode here, as execute passes it no mode of its own.
    split()->setFaceMode(!topology);
    const bool selection = ui->rdb_selection->isChecked();
    ui->btn_faces_clr->setEnabled(selection);
    ui->btn_part->setEnabled(selection);
    // Without selection mode the pick labels would show a target and faces that no longer apply.
    // While selection stays checked they are left alone, so calling this from activate keeps them.
    if (!selection)
        clearPickStatus();
}

void Split3dFuncUI::execClickTarget_()
{
    // The label follows the result of this one call: a false return shows the target as not
    // picked, even if an earlier click had succeeded.
    setPickStatus(ui->lbl_part_okay, split()->pickTarget());
}

void Split3dFuncUI::execSyncFace_(int num)
{
    // num is the total shown, not an increase, so 0 both empties the status and puts the counter
    // back to 0.
    setPickStatus(ui->lbl_okay, num > 0);
    ui->lbl_faces->setText(QString::number(num));
}

void Split3dFuncUI::execute(bool backup)
{
    Q_UNUSED(backup);
    // An edit of the minimum has no effect until this point. The box is limited to 0 to 9999, so
    // the value fits into uint16_t, whose limit is 65535. In selection mode minTriangles keeps its
    // former value, and the labels are emptied before the split runs.
    if (ui->rdb_topology->isChecked())
        split()->minTriangles = uint16_t(ui->spb_min_nums->value());
    else
        clearPickStatus();
    executeOperation(false);
}

void Split3dFuncUI::activate()
{
    // Mode first, then activation: the operation would otherwise be activated with the face mode
    // of an earlier use.
    execToggleOption_();
    split()->activate();
}

void Split3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
