/*
 * Turns the choices on the mesh editing form into settings of one ModifyPart3D operation and
 * mirrors that operation's boundary loops as list rows. execChangeMode_ is the hub: activate and
 * the three mode buttons run it, and it adjusts the widgets and sends the mode number, 0 for
 * marked faces, 1 for loops, 2 for simplifying. Signals also come back: syncEdge makes
 * execSyncEdges_ build or update the rows, and delFaces runs execute straight from the operation.
 * A row's position equals its loop index, which the row widgets also carry so that their handlers
 * can name the loop.
 */
#include "ui/panels/Modify3dFuncUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TextHelpers.h"
#include "operations/ModifyPart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/panels/Extract3dFuncUI.h"
#include "ui/state/AppState.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>

#include <utility>
#include <vector>

// The widgets, layout and button groups are children of the panel, so Qt deletes them with it;
// this record holds plain pointers and owns nothing.
struct Modify3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QButtonGroup* main_group = nullptr;
    QButtonGroup* edit_group = nullptr;
    QRadioButton* rdb_edit_faces = nullptr;
    QComboBox* cmb_faces = nullptr;
    QDoubleSpinBox* spb_angle = nullptr;
    QLabel* lbl_deg = nullptr;
    QRadioButton* rdb_edit_del = nullptr;
    QRadioButton* rdb_edit_rvrs = nullptr;
    QCheckBox* ckb_edit_multi = nullptr;
    QRadioButton* rdb_fix_edges = nullptr;
    QCheckBox* ckb_fix_split = nullptr;
    QPushButton* btn_fix_update = nullptr;
    QPushButton* btn_fix_tips = nullptr;
    QTreeWidget* trw_edges = nullptr;
    QRadioButton* rdb_mesh_easy = nullptr;
    QSpinBox* spb_mesh_cent = nullptr;
    QLabel* lbl_cent = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        rdb_edit_faces = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_edit_faces", 0, 0);
        cmb_faces = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_faces", 0, 1);
        spb_angle = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_angle", 0, 2);
        lbl_deg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_deg", 0, 3);
        rdb_edit_del = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_edit_del", 1, 0);
        rdb_edit_rvrs = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_edit_rvrs", 1, 1);
        ckb_edit_multi = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_edit_multi", 1, 2);
        rdb_fix_edges = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_fix_edges", 2, 0);
        ckb_fix_split = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_fix_split", 2, 1);
        btn_fix_update = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_fix_update", 2, 2);
        btn_fix_tips = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_fix_tips", 2, 3);
        trw_edges = new QTreeWidget(panel);
        trw_edges->setObjectName(QStringLiteral("trw_edges"));
        gridLayout->addWidget(trw_edges, 3, 0, 1, 4);
        rdb_mesh_easy = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_mesh_easy", 4, 0);
        spb_mesh_cent = gf_addFormWidget<QSpinBox>(gridLayout, panel, "spb_mesh_cent", 4, 1);
        lbl_cent = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_cent", 4, 2);
        gridLayout->setColumnStretch(1, 1);
        // Two groups are needed because the five radio buttons share one form: as a single
        // exclusive set, choosing delete or reverse would uncheck the mode button.
        main_group = new QButtonGroup(panel);
        main_group->setObjectName(QStringLiteral("main_group"));
        for (QRadioButton* radio : {rdb_edit_faces, rdb_fix_edges, rdb_mesh_easy})
            main_group->addButton(radio);
        edit_group = new QButtonGroup(panel);
        edit_group->setObjectName(QStringLiteral("edit_group"));
        edit_group->addButton(rdb_edit_del);
        edit_group->addButton(rdb_edit_rvrs);
        rdb_edit_faces->setChecked(true);
        rdb_edit_del->setChecked(true);
        ckb_edit_multi->setChecked(true);
        spb_angle->setDecimals(1);
        spb_angle->setRange(0.0, 89.9);
        spb_mesh_cent->setRange(5, 95);
        spb_mesh_cent->setValue(50);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    // Covers the fixed captions. The delete and update captions come from initTexts, and that of
    // ckb_edit_multi from execChangeMode_, because it depends on the mode.
    void retranslateUi(QWidget*)
    {
        rdb_edit_faces->setText(QCoreApplication::translate("Modify3dFuncUI", "编辑标记面"));
        ckb_fix_split->setText(QCoreApplication::translate("Modify3dFuncUI", "分割边线"));
        rdb_fix_edges->setText(QCoreApplication::translate("Modify3dFuncUI", "缝合孔边线"));
        rdb_edit_rvrs->setText(QCoreApplication::translate("Modify3dFuncUI", "逆序顶点"));
        rdb_mesh_easy->setText(QCoreApplication::translate("Modify3dFuncUI", "简化网格面"));
    }
};

Modify3dFuncUI::Modify3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    // Has to be set before initConnects runs, which connects to signals of this object and copies
    // the pointer into two lambdas.
    operation = bvk::ModifyPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
}

Modify3dFuncUI::~Modify3dFuncUI()
{
    delete ui;
}

bvk::ModifyPart3D* Modify3dFuncUI::modify() const
{
    return static_cast<bvk::ModifyPart3D*>(operation);
}

QString Modify3dFuncUI::selectAllText(bool all)
{
    return all ? tr("全选") : tr("反选");
}

void Modify3dFuncUI::initTexts()
{
    ui->btn_fix_update->setText(gf_buttonText(BtnUpdate));
    ui->rdb_edit_del->setText(gf_buttonText(BtnDelete));
    Extract3dFuncUI::fillPickKinds(ui->cmb_faces, PICK_FACE | PICK_PLANE | PICK_CURVE);
    gf_setChildTooltips(this);
}

void Modify3dFuncUI::initStyles()
{
    gf_setButtonIcon(ui->btn_fix_update, gf_buttonIconName(BtnUpdate), 24);
    ui->btn_fix_tips->setIcon(QIcon(gf_iconResource(QStringLiteral("msg_info"))));
    gf_setupButton(ui->btn_fix_tips, BtnIconSizeOnly, 24, false);
    Extract3dFuncUI::setupAngleBox(ui->lbl_deg, ui->spb_angle, 89.9);
    ui->lbl_deg->setText(QString::fromUtf8(gf_unitSymbol(2)));
    ui->lbl_cent->setText(QString::fromUtf8(gf_unitSymbol(1)));
    ui->trw_edges->setStyleSheet(gf_treeWidgetStyleSheet());
    ui->trw_edges->header()->setVisible(false);
    ui->trw_edges->setUniformRowHeights(true);
    ui->trw_edges->setColumnCount(2);
    ui->trw_edges->setColumnWidth(0, 320);
}

void Modify3dFuncUI::initConnects()
{
    // The operation can start execute by itself this way; the signal's argument arrives as backup.
    connect(modify(), &bvk::ModifyPart3D::delFaces, this, &Modify3dFuncUI::execute);
    connect(modify(), &bvk::ModifyPart3D::syncEdge, this, &Modify3dFuncUI::execSyncEdges_);
    // The operation is also the context object, so Qt drops the connection when either the
    // operation or the spin box is destroyed.
    connect(ui->spb_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), operation,
            [op = operation](double value) { op->setAngle(float(value)); });
    // clicked, unlike toggled, is not emitted by setChecked and comes once per switch; toggled
    // would run the handler for the button losing its check as well.
    for (QRadioButton* radio : {ui->rdb_edit_faces, ui->rdb_fix_edges, ui->rdb_mesh_easy})
        connect(radio, &QRadioButton::clicked, this, &Modify3dFuncUI::execChangeMode_);
    connect(ui->cmb_faces, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Modify3dFuncUI::execChangeFace_);
    connect(ui->ckb_edit_multi, &QCheckBox::clicked, this, &Modify3dFuncUI::execChangeEditOption_);
    connect(ui->rdb_edit_del, &QRadioButton::clicked, this, &Modify3dFuncUI::execChangeEditOption_);
    connect(ui->rdb_edit_rvrs, &QRadioButton::clicked, this, &Modify3dFuncUI::execChangeEditOption_);
    connect(ui->btn_fix_update, &QPushButton::clicked, this, &Modify3dFuncUI::refresh);
    connect(ui->btn_fix_tips, &QPushButton::clicked, this, &Modify3dFuncUI::execShowFixTip_);
    connect(ui->ckb_fix_split, &QCheckBox::clicked, operation,
            [op = modify()](bool on) { op->setPickEnabled(on); });
}

QSize Modify3dFuncUI::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), 240);
}

void Modify3dFuncUI::activate()
{
    operation->activate();
    execChangeMode_();
}

void Modify3dFuncUI::refresh()
{
    if (!ui->rdb_fix_edges->isChecked())
        return;
    // No loops found means no syncEdge: the list must not keep the rows of loops that are gone.
    if (modify()->findEdgeLoops() == 0)
        ui->trw_edges->clear();
}

// Brings the widgets and the operation in line with the checked mode. ckb_edit_multi has two
// roles: multiple picking in face mode, where it starts checked, and select-all in loop mode,
// where it starts unchecked. Since activate also comes through here, showing the page again resets
// that box.
void Modify3dFuncUI::execChangeMode_()
{
    const bool face = ui->rdb_edit_faces->isChecked();
    ui->cmb_faces->setEnabled(face);
    ui->spb_angle->setEnabled(face && ui->cmb_faces->currentIndex() > 0);
    ui->rdb_edit_del->setVisible(face);
    ui->rdb_edit_rvrs->setVisible(face);
    if (face) {
        ui->ckb_edit_multi->setText(tr("多选"));
        ui->ckb_edit_multi->setChecked(true);
        Extract3dFuncUI::applyPickKind(ui->cmb_faces, ui->spb_angle, operation);
        // The setChecked above emits no clicked signal, so the options are passed on by hand,
        // before the mode itself is sent.
        execChangeEditOption_();
        modify()->setMode(0);
    } else {
        ui->ckb_edit_multi->setText(tr("全选"));
        ui->ckb_edit_multi->setChecked(false);
    }
    ui->ckb_edit_multi->setVisible(face || ui->rdb_fix_edges->isChecked());
    const bool loops = ui->rdb_fix_edges->isChecked();
    ui->btn_fix_update->setEnabled(loops);
    ui->trw_edges->setEnabled(loops);
    ui->btn_fix_tips->setEnabled(loops);
    if (loops) {
        // The search reports only when it finds loops; rows of an earlier part must go.
        ui->trw_edges->clear();
        // Must follow the clear: if syncEdge arrives during this call, clearing afterwards would
        // wipe the rows just built.
        modify()->setMode(1);
        modify()->setPickEnabled(ui->ckb_fix_split->isChecked());
    }
    const bool simplify = ui->rdb_mesh_easy->isChecked();
    ui->spb_mesh_cent->setEnabled(simplify);
    if (simplify)
        modify()->setMode(2);
    updateLayoutView(false);
}

// In face mode the two flags are simply stored in the operation for later use. In loop mode the
// box acts at once on all loops. Simplifying uses neither, so nothing happens there.
void Modify3dFuncUI::execChangeEditOption_()
{
    const bool multi = ui->ckb_edit_multi->isChecked();
    if (ui->rdb_edit_faces->isChecked()) {
        modify()->deleteFaces = ui->rdb_edit_del->isChecked();
        modify()->multiSelect = multi;
    } else if (ui->rdb_fix_edges->isChecked()) {
        // setChecked does not emit clicked, so execSelectEdge_ stays quiet for these rows; the
        // single selectAllEdgeLoops call below tells the operation instead.
        for (int i = 0; i < ui->trw_edges->topLevelItemCount(); ++i) {
            if (auto* box = qobject_cast<QCheckBox*>(ui->trw_edges->itemWidget(ui->trw_edges->topLevelItem(i), 0)))
                box->setChecked(multi);
        }
        modify()->selectAllEdgeLoops(multi);
    }
}

void Modify3dFuncUI::execChangeFace_(int index)
{
    Q_UNUSED(index);
    Extract3dFuncUI::applyPickKind(ui->cmb_faces, ui->spb_angle, operation);
}

// With isAll the list is rebuilt; otherwise the existing rows stay and just their check boxes
// follow the operation, the direction combos being left alone. In each pair, first is true for a
// counterclockwise loop and second is true for a selected one. For example, a pair (false, true)
// at index 3 becomes a checked row "3 - 孔洞边" showing CW.
void Modify3dFuncUI::execSyncEdges_(bool isAll)
{
    if (isAll)
        ui->trw_edges->clear();
    std::vector<std::pair<bool, bool>> states;
    modify()->edgeLoopStates(states);
    for (size_t i = 0; i < states.size(); ++i) {
        const int loop = int(i);
        if (!isAll) {
            // topLevelItem gives null for an index beyond the list, so a loop without a row is
            // skipped.
            QTreeWidgetItem* item = ui->trw_edges->topLevelItem(loop);
            if (auto* box = item ? qobject_cast<QCheckBox*>(ui->trw_edges->itemWidget(item, 0)) : nullptr)
                box->setChecked(states[i].second);
            continue;
        }
        auto* box = new QCheckBox(QString::number(loop) + QStringLiteral(" - ") + tr("孔洞边"));
        box->setChecked(states[i].second);
        connect(box, &QCheckBox::clicked, this, &Modify3dFuncUI::execSelectEdge_);
        auto* direction = new QComboBox;
        // Both entries carry the loop number, so execChangeEdgeDir_ can read it from whichever one
        // is chosen.
        direction->addItem(QStringLiteral("CCW"), loop);
        direction->addItem(QStringLiteral("CW"), loop);
        direction->setCurrentIndex(states[i].first ? 0 : 1);
        // Connected after the start value is set, because currentIndexChanged also fires for
        // changes made in code; connecting earlier would send the direction back to the operation
        // while the list is being built.
        connect(direction, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &Modify3dFuncUI::execChangeEdgeDir_);
        auto* item = new QTreeWidgetItem;
        item->setSizeHint(1, QSize(80, 30));
        // The item must be in the tree before setItemWidget can attach anything to it. The tree
        // then owns the item and both widgets, so clear() deletes them too.
        ui->trw_edges->addTopLevelItem(item);
        ui->trw_edges->setItemWidget(item, 0, box);
        ui->trw_edges->setItemWidget(item, 1, direction);
    }
}

// One slot serves all rows and finds its loop through sender(), so a direct call does nothing. The
// number is the text before the first " - ": "12 - 孔洞边" gives 12. The label format in
// execSyncEdges_ and this parsing must change together.
void Modify3dFuncUI::execSelectEdge_(bool checked)
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box)
        return;
    bool ok = false;
    const int loop = box->text().section(QStringLiteral(" - "), 0, 0).toInt(&ok);
    if (ok)
        modify()->selectEdgeLoop(loop, checked);
}

void Modify3dFuncUI::execChangeEdgeDir_(int index)
{
    auto* direction = qobject_cast<QComboBox*>(sender());
    if (!direction)
        return;
    // Entry 0 is CCW, so choosing CW in the row of loop 2 sends (2, false).
    modify()->setEdgeLoopDir(direction->itemData(index).toInt(), index == 0);
}

void Modify3dFuncUI::execShowFixTip_()
{
    const QString tip = tr("执行%1并及时修正边线的方向，可修复所有警告\n%2还可以每次只修复同一个平面上的所有内外边线");
    MessageDialogUI::showMessage(tip.arg(gf_bracketed(ui->ckb_fix_split->text()), gf_bracketed(tr("包含内轮廓边线"))),
                                 0, 0);
}

// Runs for Okay as well as for delFaces. When the operation wants a confirmation, the question
// depends on the mode; reversing marked faces leaves it empty and goes ahead without asking.
void Modify3dFuncUI::execute(bool backup)
{
    const bool face = ui->rdb_edit_faces->isChecked();
    if (modify()->needsConfirm(true)) {
        QString question;
        if (face && ui->rdb_edit_del->isChecked()) {
            question = tr("确定要删除所有标记面吗？");
        } else if (!face) {
            const QString problems = QStringLiteral("1.%1, 2.%2, 3.%3")
                                         .arg(tr("包含内轮廓边线"), tr("同一边线的所有线段不在同一个平面"),
                                              tr("边线未封闭"));
            question = tr("检测到可能的缝合异常：%1。确定要继续修复吗？").arg(problems);
        }
        // A refusal leaves here before anything is changed, so the split option and picking stay
        // as they were.
        if (!question.isEmpty() && !MessageDialogUI::askConfirm(question, 1, BtnOk, 0))
            return;
    }
    if (ui->rdb_fix_edges->isChecked()) {
        // Closing the loops ends the splitting by picked points. Unchecking the box in code emits
        // no clicked signal, so picking has to be switched off separately.
        ui->ckb_fix_split->setChecked(false);
        modify()->setPickEnabled(false);
    }
    // Percent to fraction, written before the run reads it: 50 becomes 0.5, and the box's range of
    // 5 to 95 keeps the ratio between 0.05 and 0.95.
    if (ui->rdb_mesh_easy->isChecked())
        modify()->ratio = float(ui->spb_mesh_cent->value() * 0.01);
    executeOperation(backup);
}

void Modify3dFuncUI::onHide()
{
    // Yes closes the loops without the stitching question of Okay.
    if (ui->rdb_fix_edges->isChecked())
        confirmPendingOperation();
}

void Modify3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
