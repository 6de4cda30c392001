/*
 * Lets the user find, list, highlight and repair four kinds of mesh defects through the shared
 * RepairPart3D operation. Each kind is one row of widgets, and the row index ties together the
 * kind bit, the widget names, the widgets and the caption. Slots find their row from the signal's
 * sender and pass its bit on; ticked boxes and pressed view buttons are gathered into bit masks.
 * The part lists stay in the operation, so the count fields have to be read again after each
 * change to them.
 */
#include "ui/panels/Repair3dFuncUI.h"

#include "operations/RepairPart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace {

// One row per defect kind, in the order of the kind bits.
constexpr int kRows = 4;
// The order here has to match kRowNames and the captions in retranslateUi; swapping entries in one
// place alone would make a row act on another kind's list.
constexpr std::array<int, kRows> kKindBits = {bvk::DEFECT_NORMAL, bvk::DEFECT_HOLE, bvk::DEFECT_MANIFOLD,
                                              bvk::DEFECT_OVERLAP};
struct RowNames {
    const char* check;
    const char* count;
    const char* add;
    const char* del;
    const char* view;
};
constexpr std::array<RowNames, kRows> kRowNames = {{
    {"ckb_normal", "txt_nrml", "btn_add_nrml", "btn_del_nrml", "btn_view_nrml"},
    {"ckb_hole", "txt_hole", "btn_add_hole", "btn_del_hole", "btn_view_hole"},
    {"ckb_manifold", "txt_manifold", "btn_add_manifold", "btn_del_manifold", "btn_view_manifold"},
    {"ckb_overlap", "txt_overlap", "btn_add_overlap", "btn_del_overlap", "btn_view_overlap"},
}};

} // namespace

// Row pointers only; the panel owns the widgets through Qt's parent tree.
struct Repair3dFuncUI::Form {
    struct Row {
        QCheckBox* check = nullptr;
        QLineEdit* count = nullptr;
        QPushButton* add = nullptr;
        QPushButton* del = nullptr;
        QPushButton* view = nullptr;
    };
    QGridLayout* gridLayout = nullptr;
    std::array<Row, kRows> rows;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < kRows; ++i) {
            const RowNames& n = kRowNames[size_t(i)];
            Row& r = rows[size_t(i)];
            r.check = gf_addFormWidget<QCheckBox>(gridLayout, panel, n.check, i, 0);
            r.count = gf_addFormWidget<QLineEdit>(gridLayout, panel, n.count, i, 1);
            r.add = gf_addFormWidget<QPushButton>(gridLayout, panel, n.add, i, 2);
            r.del = gf_addFormWidget<QPushButton>(gridLayout, panel, n.del, i, 3);
            r.view = gf_addFormWidget<QPushButton>(gridLayout, panel, n.view, i, 4);
            r.check->setChecked(true);
            r.count->setReadOnly(true);
            // Checkable, because execChangeViewer_ reads the pressed state to decide which kinds
            // are highlighted.
            r.view->setCheckable(true);
        }
        gridLayout->setColumnStretch(1, 1);
        retranslateUi(panel);
    }
    void retranslateUi(QWidget*)
    {
        rows[0].check->setText(QCoreApplication::translate("Repair3dFuncUI", "法向量"));
        rows[1].check->setText(QCoreApplication::translate("Repair3dFuncUI", "孔洞"));
        rows[2].check->setText(QCoreApplication::translate("Repair3dFuncUI", "非流形"));
        rows[3].check->setText(QCoreApplication::translate("Repair3dFuncUI", "重叠面"));
    }
};

// The operation is set before the panel is built, since repair() only casts that pointer.
Repair3dFuncUI::Repair3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::RepairPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
}

Repair3dFuncUI::~Repair3dFuncUI()
{
    delete ui;
}

bvk::RepairPart3D* Repair3dFuncUI::repair() const
{
    return static_cast<bvk::RepairPart3D*>(operation);
}

void Repair3dFuncUI::initStyles()
{
    // Before the button set-up: it would give the icon-only buttons their empty text as tip.
    gf_setChildTooltips(this);
    for (Form::Row& r : ui->rows) {
        gf_setupButton(r.add, BtnAdd, -24, false);
        gf_setupButton(r.del, BtnDelete, -24, false);
        gf_setupButton(r.view, BtnDetails, -24, false);
        r.add->setFixedWidth(55);
        r.del->setFixedWidth(55);
    }
}

void Repair3dFuncUI::initConnects()
{
    for (Form::Row& r : ui->rows) {
        connect(r.check, &QCheckBox::clicked, this, &Repair3dFuncUI::execToggleOption_);
        connect(r.view, &QPushButton::clicked, this, &Repair3dFuncUI::execChangeViewer_);
        connect(r.add, &QPushButton::clicked, this, &Repair3dFuncUI::execAddParts_);
        connect(r.del, &QPushButton::clicked, this, &Repair3dFuncUI::execDelParts_);
    }
}

// Compares the sender with the four clickable widgets of each row. The count field is left out, as
// it is read-only and sends nothing.
int Repair3dFuncUI::rowOf(const QObject* sender) const
{
    for (int i = 0; i < kRows; ++i) {
        const Form::Row& r = ui->rows[size_t(i)];
        if (sender == r.check || sender == r.add || sender == r.del || sender == r.view)
            return i;
    }
    return -1;
}

void Repair3dFuncUI::updateCounts()
{
    std::map<int, int> counts;
    repair()->defectCounts(counts);
    // The map's index operator adds a missing kind with 0, so a row without an entry shows 0.
    for (int i = 0; i < kRows; ++i)
        ui->rows[size_t(i)].count->setText(QString::number(counts[kKindBits[size_t(i)]]));
}

// Scans again, then ticks just the rows whose count is not 0. The ticks are read from the count
// texts, so updateCounts has to come first. The highlight mask is sent again at the end because
// setChecked raises no clicked signal.
void Repair3dFuncUI::refresh()
{
    repair()->scanDefects();
    updateCounts();
    // setChecked, not a click: the rows' buttons keep their enabled state.
    for (Form::Row& r : ui->rows)
        r.check->setChecked(r.count->text().toInt() != 0);
    execChangeViewer_();
}

// Adds up the bits of the ticked rows; each bit occurs once, so the sum equals a bitwise or. Rows
// 0 and 2 ticked give DEFECT_NORMAL + DEFECT_MANIFOLD. The filter has to be set before the repair
// runs. The closing refresh replaces the user's ticks: a row left out that still has defects is
// ticked again.
void Repair3dFuncUI::execute(bool backup)
{
    int mask = 0;
    for (int i = 0; i < kRows; ++i)
        if (ui->rows[size_t(i)].check->isChecked())
            mask += kKindBits[size_t(i)];
    repair()->filterDefects(mask);
    repair()->execute(backup);
    refresh();
}

void Repair3dFuncUI::execChangeViewer_()
{
    int mask = 0;
    for (int i = 0; i < kRows; ++i)
        if (ui->rows[size_t(i)].view->isChecked())
            mask += kKindBits[size_t(i)];
    repair()->setViewKinds(mask);
}

void Repair3dFuncUI::execToggleOption_(bool checked)
{
    const int row = rowOf(sender());
    if (row >= 0) {
        Form::Row& r = ui->rows[size_t(row)];
        r.add->setEnabled(checked);
        r.del->setEnabled(checked);
        r.view->setEnabled(checked);
        // An unticked row must not stay highlighted. setChecked does not emit clicked, so the new
        // mask reaches the operation only through the call at the end. Ticking the row again does
        // not bring the highlight back.
        if (!checked)
            r.view->setChecked(false);
    }
    execChangeViewer_();
}

void Repair3dFuncUI::execAddParts_()
{
    const int row = rowOf(sender());
    if (row < 0)
        return;
    repair()->addParts(kKindBits[size_t(row)]);
    // Only the numbers are read again. A full refresh would scan anew and reset the check boxes.
    updateCounts();
}

void Repair3dFuncUI::execDelParts_()
{
    const int row = rowOf(sender());
    if (row < 0)
        return;
    repair()->removeParts(kKindBits[size_t(row)]);
    updateCounts();
}

void Repair3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
