/*
 * Builds a set of target faces and a set of boundary faces through the extract operation, then
 * runs it with the flip and stitch options. The pick kind decides whether single triangles or
 * angle-bounded regions are picked, and is written both to the global ViewState and to the
 * operation. The add and delete buttons only call the operation; the status rows change when it
 * answers with syncData. The helpers for the kind list and the angle box work on the widgets
 * passed to them and use no member of the panel.
 */
#include "ui/panels/Extract3dFuncUI.h"

#include "foundation/ViewSettings.h"
#include "operations/ExtractPart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StandardButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// One selectable kind: the bit that both filters it and identifies it in the combo, its
// untranslated text and its icon name.
struct PickKindEntry {
    int bit;
    const char* text;
    const char* icon;
};

// QT_TRANSLATE_NOOP only marks the texts for translation; fillPickKinds translates them when it
// fills a combo, so a refill picks up the current language. Table order is the order of the items.
const PickKindEntry kPickKinds[] = {
    {PICK_POINT, QT_TRANSLATE_NOOP("Extract3dFuncUI", "点"), "pick_point1"},
    {PICK_LINE, QT_TRANSLATE_NOOP("Extract3dFuncUI", "线"), "part_rib"},
    {PICK_FACE, QT_TRANSLATE_NOOP("Extract3dFuncUI", "三角形"), "pick_face"},
    {PICK_PLANE, QT_TRANSLATE_NOOP("Extract3dFuncUI", "平面"), "pick_plane"},
    {PICK_CURVE, QT_TRANSLATE_NOOP("Extract3dFuncUI", "曲面"), "pick_curve"},
};

} // namespace

// Pointers to the widgets along with their layout and first states; texts shared with other
// buttons are added in initTexts.
struct Extract3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_select = nullptr;
    QComboBox* cmb_object = nullptr;
    QLabel* lbl_deg = nullptr;
    QDoubleSpinBox* spb_angle = nullptr;
    QLabel* label_2 = nullptr;
    QPushButton* btn_add_subj = nullptr;
    QPushButton* btn_clr_subj = nullptr;
    QPushButton* btn_del_subj = nullptr;
    QLabel* lbl_subj = nullptr;
    QLabel* label_3 = nullptr;
    QPushButton* btn_add_bndr = nullptr;
    QPushButton* btn_clr_bndr = nullptr;
    QPushButton* btn_del_bndr = nullptr;
    QLabel* lbl_bndr = nullptr;
    QCheckBox* ckb_fix = nullptr;
    QCheckBox* ckb_inv = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        lbl_select = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_select", 0, 0);
        cmb_object = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_object", 0, 1);
        lbl_deg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_deg", 0, 2);
        spb_angle = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_angle", 0, 3);
        label_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_2", 1, 0);
        btn_add_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_add_subj", 1, 1);
        btn_clr_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_subj", 1, 2);
        btn_del_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_del_subj", 1, 3);
        lbl_subj = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj", 1, 4);
        label_3 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_3", 2, 0);
        btn_add_bndr = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_add_bndr", 2, 1);
        btn_clr_bndr = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_bndr", 2, 2);
        btn_del_bndr = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_del_bndr", 2, 3);
        lbl_bndr = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_bndr", 2, 4);
        ckb_fix = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_fix", 3, 1);
        ckb_inv = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_inv", 3, 3);
        gridLayout->setColumnStretch(1, 1);
        gridLayout->setColumnStretch(3, 1);
        lbl_deg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        spb_angle->setDecimals(1);
        spb_angle->setRange(0.0, 179.9);
        // Matches the triangle kind, which uses no angle; applyPickKind enables the box for planes
        // and curved surfaces.
        spb_angle->setEnabled(false);
        ckb_fix->setChecked(true);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        label_3->setText(QCoreApplication::translate("Extract3dFuncUI", "边界"));
        label_2->setText(QCoreApplication::translate("Extract3dFuncUI", "目标"));
        ckb_fix->setText(QCoreApplication::translate("Extract3dFuncUI", "边界缝合"));
        ckb_inv->setText(QCoreApplication::translate("Extract3dFuncUI", "表面翻转"));
    }
};

Extract3dFuncUI::Extract3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ExtractPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    // The combo is filled with signals blocked, so the first kind has to be applied by hand. The
    // argument is ignored and the combo's current item is used.
    execChangeType_(0);
}

Extract3dFuncUI::~Extract3dFuncUI()
{
    delete ui;
}

// Unchecked cast, valid because the constructor stores an ExtractPart3D in operation.
bvk::ExtractPart3D* Extract3dFuncUI::extract() const
{
    return static_cast<bvk::ExtractPart3D*>(operation);
}

// Refills the combo with the kinds whose bits are set in the mask and keeps the current index, or
// selects the first item if there was none. It is the index that survives, not the kind, so a
// refill should use the same mask: with faces, planes and curves index 1 is the plane, with points
// added it would be the face. Signals are blocked, so the caller has to apply the kind itself.
void Extract3dFuncUI::fillPickKinds(QComboBox* combo, int kinds)
{
    if (!combo)
        return;
    const int current = combo->currentIndex();
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const PickKindEntry& kind : kPickKinds) {
        // The bit is stored as item data because an item's index depends on the mask;
        // applyPickKind reads the bit back.
        if (kinds & kind.bit)
            combo->addItem(QIcon(gf_iconResource(QString::fromLatin1(kind.icon))),
                           QCoreApplication::translate("Extract3dFuncUI", kind.text), kind.bit);
    }
    combo->setCurrentIndex(current < 0 ? 0 : current);
}

// Applies the selected kind to the view state, the angle box and the operation, any of the three
// pointers being optional. A null or empty combo yields kind 0 and is treated like triangles. The
// operation parameter hides the panel's member of the same name.
void Extract3dFuncUI::applyPickKind(QComboBox* kinds, QDoubleSpinBox* angle, bvk::Function3D* operation)
{
    const int kind = kinds ? kinds->currentData().toInt() : 0;
    if (kind == PICK_PLANE || kind == PICK_CURVE) {
        // Starting angles: a plane takes 0.5 and a curved surface 15, replacing whatever the user
        // had entered.
        const double value = kind == PICK_PLANE ? 0.5 : 15.0;
        ViewState::instance().facePick = 1;
        if (angle) {
            angle->setEnabled(true);
            // The box is silenced and setAngle called directly below. The signal alone would not
            // do, as none is emitted when the box already holds the value, for instance 0.5 after
            // switching from plane to triangle and back.
            const QSignalBlocker blocker(angle);
            angle->setValue(value);
        }
        if (operation)
            operation->setAngle(float(value));
        return;
    }
    // Triangles need no angle: the box is disabled but keeps its number, while the operation gets
    // 0.
    ViewState::instance().facePick = 0;
    if (angle)
        angle->setEnabled(false);
    if (operation)
        operation->setAngle(0.0f);
}

// Either pointer may be null. The signals are blocked because a new range can clamp the value, and
// the resulting valueChanged would reach the operation as if the user had edited the angle.
void Extract3dFuncUI::setupAngleBox(QLabel* label, QDoubleSpinBox* box, double max)
{
    if (label) {
        label->setText(QCoreApplication::translate("Extract3dFuncUI", "角度"));
        gf_setUnitLabel(label, 2);
    }
    if (box) {
        const QSignalBlocker blocker(box);
        box->setDecimals(1);
        box->setRange(0.0, max);
    }
}

void Extract3dFuncUI::initTexts()
{
    ui->lbl_select->setText(gf_buttonText(BtnPick));
    ui->btn_add_subj->setText(gf_buttonText(BtnAdd));
    ui->btn_add_bndr->setText(ui->btn_add_subj->text());
    ui->btn_del_subj->setText(gf_buttonText(BtnDelete));
    ui->btn_del_bndr->setText(ui->btn_del_subj->text());
    setupAngleBox(ui->lbl_deg, ui->spb_angle, 179.9);
    fillPickKinds(ui->cmb_object, PICK_FACE | PICK_PLANE | PICK_CURVE);
    gf_setChildTooltips(this);
}

void Extract3dFuncUI::initStyles()
{
    stylePickRow(nullptr, ui->btn_clr_subj, ui->lbl_subj, true, false);
    stylePickRow(nullptr, ui->btn_clr_bndr, ui->lbl_bndr, false, false);
    const QString plus = gf_buttonIconName(BtnAdd);
    const QString minus = gf_buttonIconName(BtnDelete);
    gf_setButtonIcon(ui->btn_add_subj, plus, 24);
    gf_setButtonIcon(ui->btn_add_bndr, plus, 24);
    gf_setButtonIcon(ui->btn_del_subj, minus, 24);
    gf_setButtonIcon(ui->btn_del_bndr, minus, 24);
}

void Extract3dFuncUI::initConnects()
{
    connect(extract(), &bvk::ExtractPart3D::syncData, this, &Extract3dFuncUI::execSyncData_);
    // The operation is the context object, so Qt drops the connection when it is destroyed and the
    // captured pointer is not used after that.
    connect(ui->spb_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), operation,
            [op = operation](double value) { op->setAngle(float(value)); });
    connect(ui->cmb_object, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Extract3dFuncUI::execChangeType_);
    connect(ui->btn_add_subj, &QPushButton::clicked, this, &Extract3dFuncUI::execClickAdd_);
    connect(ui->btn_add_bndr, &QPushButton::clicked, this, &Extract3dFuncUI::execClickAdd_);
    connect(ui->btn_del_subj, &QPushButton::clicked, this, &Extract3dFuncUI::execClickDel_);
    connect(ui->btn_del_bndr, &QPushButton::clicked, this, &Extract3dFuncUI::execClickDel_);
}

void Extract3dFuncUI::execChangeType_(int index)
{
    Q_UNUSED(index);
    applyPickKind(ui->cmb_object, ui->spb_angle, operation);
}

// Shared by both add buttons: true stands for the target set, false for the boundary set.
void Extract3dFuncUI::execClickAdd_()
{
    // The answer (nothing picked, another part) is not shown: the status row follows syncData.
    extract()->addFaces(sender() == ui->btn_add_subj);
}

// Same convention as execClickAdd_: true removes from the targets, false from the boundary.
void Extract3dFuncUI::execClickDel_()
{
    extract()->removeFaces(sender() == ui->btn_del_subj);
}

// The first flag chooses the target or the boundary row, the second is the state that row shows.
void Extract3dFuncUI::execSyncData_(bool isSb, bool isOk)
{
    setPickStatus(isSb ? ui->lbl_subj : ui->lbl_bndr, isOk);
}

// The options are copied to the operation before it runs, as their check boxes have no connection
// that would keep it up to date. Both face sets are cleared afterwards, so the next extraction
// starts with new picks.
void Extract3dFuncUI::execute(bool backup)
{
    extract()->flipSurface = ui->ckb_inv->isChecked();
    extract()->stitchBoundary = ui->ckb_fix->isChecked();
    executeOperation(backup);
    reset();
}

// The rows are set last, so they end up cleared even if the operation raises syncData while it is
// being cleared.
void Extract3dFuncUI::reset()
{
    clearOperation();
    setPickStatus(ui->lbl_subj, false);
    setPickStatus(ui->lbl_bndr, false);
}

void Extract3dFuncUI::refresh()
{
    qDebug() << "Update";
    extract()->expandFaces();
}

// Sends the angle again because the box reports only changes, and the operation may not hold the
// number shown. The reset then starts the panel with no picks.
void Extract3dFuncUI::activate()
{
    operation->activate();
    operation->setAngle(float(ui->spb_angle->value()));
    reset();
}

// The callback renews only the fixed captions of the form; the pick, add, delete and angle texts
// and the kind list come from initTexts.
void Extract3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
