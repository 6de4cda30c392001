/*
 * Lets the user pick a subject face and a reference, then a facing and a distance, and hands each
 * choice to the align operation as it is made. Clicks and spin box changes go out through
 * setSubject, setReference and setOffset; syncData comes back and sets the status label of the
 * subject or the reference row. setupUi has to fill Form before signals can be connected, so the
 * start values it sets never reach the operation by signal, and activate sends facing and distance
 * itself.
 */
#include "ui/panels/Align3dFuncUI.h"

#include "operations/AlignPart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/StandardButtons.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// Form holds plain pointers. The widgets, the layout and the button groups belong to the panel in
// Qt's parent tree, so deleting Form frees the struct alone.
struct Align3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QRadioButton* rdb_subj = nullptr;
    QPushButton* btn_clr_subj = nullptr;
    QLabel* lbl_subj = nullptr;
    QLabel* label_2 = nullptr;
    QRadioButton* rdb_refer = nullptr;
    QPushButton* btn_clr_refer = nullptr;
    QLabel* lbl_refer = nullptr;
    QLabel* label_3 = nullptr;
    QRadioButton* rdb_yoz = nullptr;
    QRadioButton* rdb_xoz = nullptr;
    QRadioButton* rdb_xoy = nullptr;
    QLabel* label_4 = nullptr;
    QRadioButton* rdb_opps = nullptr;
    QRadioButton* rdb_same = nullptr;
    QLabel* lbl_mm = nullptr;
    QDoubleSpinBox* spb_dist = nullptr;
    QButtonGroup* face_group = nullptr;
    QButtonGroup* orient_group = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 0, 0);
        rdb_subj = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_subj", 0, 1);
        btn_clr_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_subj", 0, 2);
        lbl_subj = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj", 0, 3);
        label_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_2", 1, 0);
        rdb_refer = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_refer", 1, 1);
        btn_clr_refer = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_refer", 1, 2);
        lbl_refer = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_refer", 1, 3);
        label_3 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_3", 2, 0);
        rdb_yoz = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_yoz", 2, 1);
        rdb_xoz = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_xoz", 2, 2);
        rdb_xoy = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_xoy", 2, 3);
        label_4 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_4", 3, 0);
        rdb_opps = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_opps", 3, 1);
        rdb_same = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_same", 3, 2);
        lbl_mm = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm", 4, 0);
        spb_dist = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_dist", 4, 1);
        rdb_yoz->setIcon(QIcon(gf_iconResource(QStringLiteral("X"))));
        rdb_xoz->setIcon(QIcon(gf_iconResource(QStringLiteral("Y"))));
        rdb_xoy->setIcon(QIcon(gf_iconResource(QStringLiteral("Z"))));
        rdb_opps->setIcon(QIcon(gf_iconResource(QStringLiteral("place_oppsite"))));
        rdb_same->setIcon(QIcon(gf_iconResource(QStringLiteral("place_same"))));
        rdb_opps->setChecked(true);
        // Three decimals let the limit 99.999 stand as it is; with Qt's default of two it would be
        // rounded to 100.00.
        spb_dist->setDecimals(3);
        spb_dist->setRange(-99.999, 99.999);
        spb_dist->setSingleStep(1.0);
        spb_dist->setValue(0.0);
        // Radio buttons under one parent exclude each other by default, so without separate groups
        // a click on a facing would uncheck the chosen plane. The two pick buttons share this
        // group with the three axis planes, which leaves one of the five on at a time.
        face_group = new QButtonGroup(panel);
        face_group->setObjectName(QStringLiteral("face_group"));
        for (QRadioButton* b : {rdb_subj, rdb_refer, rdb_yoz, rdb_xoz, rdb_xoy})
            face_group->addButton(b);
        orient_group = new QButtonGroup(panel);
        orient_group->setObjectName(QStringLiteral("orient_group"));
        orient_group->addButton(rdb_opps);
        orient_group->addButton(rdb_same);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        label->setText(QCoreApplication::translate("Align3dFuncUI", "目标平面"));
        label_2->setText(QCoreApplication::translate("Align3dFuncUI", "参考平面"));
        label_3->setText(QCoreApplication::translate("Align3dFuncUI", "标准平面"));
        label_4->setText(QCoreApplication::translate("Align3dFuncUI", "对齐选项"));
        rdb_opps->setText(QCoreApplication::translate("Align3dFuncUI", "反向"));
        rdb_same->setText(QCoreApplication::translate("Align3dFuncUI", "同向"));
        lbl_mm->setText(QCoreApplication::translate("Align3dFuncUI", "距离"));
    }
};

Align3dFuncUI::Align3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::AlignPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    // click() emits clicked, which setChecked() would not, so execChangeRefer_ runs and sends
    // plane 2 as the first reference. This works only once initConnects has made the connection.
    ui->rdb_xoy->click();
}

Align3dFuncUI::~Align3dFuncUI()
{
    delete ui;
}

bvk::AlignPart3D* Align3dFuncUI::align() const
{
    // The cast is unchecked. It holds because the constructor stores an AlignPart3D in the base
    // class pointer, so nothing else may be put there.
    return static_cast<bvk::AlignPart3D*>(operation);
}

void Align3dFuncUI::initTexts()
{
    ui->rdb_subj->setText(gf_buttonText(BtnPick));
    ui->rdb_refer->setText(ui->rdb_subj->text());
    gf_setUnitLabel(ui->lbl_mm, 6);
    gf_setChildTooltips(this);
}

void Align3dFuncUI::initStyles()
{
    gf_setChildHeights(this, 30);
    stylePickRow(ui->rdb_subj, ui->btn_clr_subj, ui->lbl_subj, true, false);
    stylePickRow(ui->rdb_refer, ui->btn_clr_refer, ui->lbl_refer, false, false);
    for (QRadioButton* b : {ui->rdb_xoy, ui->rdb_xoz, ui->rdb_yoz})
        b->setIconSize(QSize(18, 18));
    for (QRadioButton* b : {ui->rdb_opps, ui->rdb_same})
        b->setIconSize(QSize(24, 24));
    // The swatches only show the pick colours.
    ui->btn_clr_subj->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->btn_clr_refer->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Align3dFuncUI::initConnects()
{
    connect(ui->rdb_subj, &QRadioButton::clicked, align(), &bvk::AlignPart3D::setSubject);
    connect(align(), &bvk::AlignPart3D::syncData, this, &Align3dFuncUI::execSyncData_);
    // One slot serves all four reference choices; it looks at which button is on rather than at
    // the sender.
    for (QRadioButton* b : {ui->rdb_refer, ui->rdb_xoy, ui->rdb_xoz, ui->rdb_yoz})
        connect(b, &QRadioButton::clicked, this, &Align3dFuncUI::execChangeRefer_);
    for (QRadioButton* b : {ui->rdb_opps, ui->rdb_same})
        connect(b, &QRadioButton::clicked, this, [this] { execChangeOption_(ui->spb_dist->value()); });
    connect(ui->spb_dist, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Align3dFuncUI::execChangeOption_);
}

// Turns the checked button into the operation's reference code. The axis planes are numbered by
// their normal, as their icons show: YOZ is 0 for X, XOZ is 1 for Y, XOY is 2 for Z; a picked face
// is 3. While the subject button is on, no entry matches and the reference stays as it was.
void Align3dFuncUI::execChangeRefer_()
{
    const std::pair<QRadioButton*, int> order[] = {
        {ui->rdb_refer, 3}, {ui->rdb_xoy, 2}, {ui->rdb_xoz, 1}, {ui->rdb_yoz, 0}};
    for (const auto& choice : order) {
        if (choice.first->isChecked()) {
            align()->setReference(choice.second);
            return;
        }
    }
}

// The argument is ignored and both inputs are read again, because setOffset takes distance and
// facing together and a change of either has to send the pair.
void Align3dFuncUI::execChangeOption_(double value)
{
    Q_UNUSED(value);
    align()->setOffset(float(ui->spb_dist->value()), ui->rdb_opps->isChecked());
}

// isSr selects the row, true for the subject and false for the reference; isOk is the status shown
// there.
void Align3dFuncUI::execSyncData_(bool isSr, bool isOk)
{
    setPickStatus(isSr ? ui->lbl_subj : ui->lbl_refer, isOk);
}

// Clears both pick statuses and the operation, but leaves the chosen plane, facing and distance in
// the widgets for the next use.
void Align3dFuncUI::reset()
{
    setPickStatus(ui->lbl_subj, false);
    setPickStatus(ui->lbl_refer, false);
    clearOperation();
}

void Align3dFuncUI::activate()
{
    align()->setOffset(float(ui->spb_dist->value()), ui->rdb_opps->isChecked());
    align()->activate();
    // setChecked does not emit clicked, so neither setSubject nor execChangeRefer_ runs here; the
    // panel merely shows the subject pick as current.
    ui->rdb_subj->setChecked(true);
    reset();
}

// The callback rewrites just the captions set in retranslateUi; the texts of the two pick buttons
// come from initTexts.
void Align3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
