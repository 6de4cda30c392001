/*
 * Runs a union, intersection or difference on two picked parts. Each pick button asks the
 * operation to take a part, and the number it returns decides between a status mark with a redraw,
 * an error, or a cleared status. The radio buttons are not connected to anything; execute reads
 * them at the moment of the run and then resets both picks. The static helpers need no panel
 * object, so other code can use the same icons, texts and error.
 */
#include "ui/panels/Boolean3dFuncUI.h"

#include "foundation/DateUnitColor.h"
#include "operations/BooleanPart3D.h"
#include "scene/Layout3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// The pick buttons are push buttons here, so the three operation radios are the only ones under
// this parent and exclude each other without a button group.
struct Boolean3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_subj_name = nullptr;
    QPushButton* btn_subj = nullptr;
    QPushButton* btn_clr_subj = nullptr;
    QLabel* lbl_subj = nullptr;
    QLabel* lbl_tool_name = nullptr;
    QPushButton* btn_tool = nullptr;
    QPushButton* btn_clr_tool = nullptr;
    QLabel* lbl_tool = nullptr;
    QLabel* label_3 = nullptr;
    QRadioButton* rdb_union = nullptr;
    QRadioButton* rdb_intersect = nullptr;
    QRadioButton* rdb_difference = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        lbl_subj_name = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj_name", 0, 0);
        btn_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_subj", 0, 1);
        btn_clr_subj = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_subj", 0, 2);
        lbl_subj = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_subj", 0, 3);
        lbl_tool_name = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_tool_name", 1, 0);
        btn_tool = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_tool", 1, 1);
        btn_clr_tool = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_clr_tool", 1, 2);
        lbl_tool = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_tool", 1, 3);
        label_3 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_3", 2, 0);
        rdb_union = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_union", 2, 1);
        rdb_intersect = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_intersect", 2, 2);
        rdb_difference = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_difference", 2, 3);
        // Union is also the fallback in execute, where it is the value used when neither of the
        // other two is on.
        rdb_union->setChecked(true);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        lbl_subj_name->setText(QCoreApplication::translate("Boolean3dFuncUI", "目标零件"));
        lbl_tool_name->setText(QCoreApplication::translate("Boolean3dFuncUI", "工具零件"));
        label_3->setText(QCoreApplication::translate("Boolean3dFuncUI", "布尔运算"));
    }
};

Boolean3dFuncUI::Boolean3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    // boolean() casts this pointer without a check, so it has to stay a BooleanPart3D.
    operation = bvk::BooleanPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
}

Boolean3dFuncUI::~Boolean3dFuncUI()
{
    delete ui;
}

bvk::BooleanPart3D* Boolean3dFuncUI::boolean() const
{
    return static_cast<bvk::BooleanPart3D*>(operation);
}

// These part kinds are numbered differently from the operation codes in execute: difference is
// kind 1 but operation 2, union is kind 2 but operation 0, and intersection is kind 3 but
// operation 1. Never pass one where the other is expected.
void Boolean3dFuncUI::toolIconText(QString& icon, QString& text, int kind)
{
    switch (kind) {
    case 0:
        icon = QStringLiteral("support");
        text = gf_regionTypeText(1);
        break;
    case 1:
        icon = QStringLiteral("bool_differ");
        text = tr("差集");
        break;
    case 2:
        icon = QStringLiteral("bool_union");
        text = tr("并集");
        break;
    case 3:
        icon = QStringLiteral("bool_intersect");
        text = tr("交集");
        break;
    default:
        break;
    }
}

// Both names are filled in by one arg call, so a percent sign followed by a digit in the first
// name is not taken for a placeholder.
void Boolean3dFuncUI::reportSamePart(const QString& first, const QString& second)
{
    gf_sendMessage(tr("%1与%2不能为同一个零件").arg(first, second), true);
}

// Only result 1 marks the row as picked and redraws the scene. Result 2 clears the mark and
// reports the clash; any other value, such as 0, clears it without a message.
void Boolean3dFuncUI::showPickResult(QLabel* status, int result, const QString& first, const QString& second)
{
    setPickStatus(status, result == 1);
    if (result == 1)
        bvk::Layout3D::instance()->updateGL();
    else if (result == 2)
        reportSamePart(first, second);
}

void Boolean3dFuncUI::initTexts()
{
    ui->btn_subj->setText(gf_buttonText(BtnPick));
    ui->btn_tool->setText(ui->btn_subj->text());
    // The numbers are part kinds for toolIconText, not operation codes. All three are kinds it
    // knows, so the empty strings below are always filled.
    const std::pair<QRadioButton*, int> radios[] = {
        {ui->rdb_union, 2}, {ui->rdb_intersect, 3}, {ui->rdb_difference, 1}};
    for (const auto& radio : radios) {
        QString icon;
        QString text;
        toolIconText(icon, text, radio.second);
        radio.first->setIcon(QIcon(gf_iconResource(icon)));
        radio.first->setIconSize(QSize(24, 24));
        radio.first->setText(text);
    }
    gf_setChildTooltips(this);
}

void Boolean3dFuncUI::initStyles()
{
    stylePickRow(ui->btn_subj, ui->btn_clr_subj, ui->lbl_subj, true, false);
    stylePickRow(ui->btn_tool, ui->btn_clr_tool, ui->lbl_tool, false, true);
}

void Boolean3dFuncUI::initConnects()
{
    connect(ui->btn_subj, &QPushButton::clicked, this, &Boolean3dFuncUI::execClickSelect_);
    connect(ui->btn_tool, &QPushButton::clicked, this, &Boolean3dFuncUI::execClickSelect_);
}

// Shared by both pick buttons, which it tells apart by the sender. For any other caller it returns
// early, since there would be no status label to write to.
void Boolean3dFuncUI::execClickSelect_()
{
    int result = 0;
    QLabel* status = nullptr;
    if (sender() == ui->btn_subj) {
        result = boolean()->pickSubject();
        status = ui->lbl_subj;
    } else if (sender() == ui->btn_tool) {
        result = boolean()->pickTool();
        status = ui->lbl_tool;
    } else {
        return;
    }
    // The names go in the fixed order target, tool, whichever button was clicked, so the error
    // reads the same both ways.
    showPickResult(status, result, ui->lbl_subj_name->text(), ui->lbl_tool_name->text());
}

void Boolean3dFuncUI::execute(bool backup)
{
    // The operation code is 1 for intersection, 2 for difference and 0 for union. It has to be set
    // before executeOperation, because clicks on the radios do not send it.
    boolean()->operation = ui->rdb_intersect->isChecked() ? 1 : ui->rdb_difference->isChecked() ? 2 : 0;
    executeOperation(backup);
    reset();
}

// Clears the two status marks together with the operation, so the panel does not show picks that
// the operation has dropped. The chosen radio stays on.
void Boolean3dFuncUI::reset()
{
    setPickStatus(ui->lbl_subj, false);
    setPickStatus(ui->lbl_tool, false);
    clearOperation();
}

// The radio texts are not part of this callback; initTexts sets them through toolIconText.
void Boolean3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
