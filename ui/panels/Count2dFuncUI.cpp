#include "ui/panels/Count2dFuncUI.h"

#include "operations/CountPart3D.h"
#include "scene/AfterJobUpdate.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

using bvk::Part3D;

namespace {

// Top-level 3D mesh parts.
constexpr int kCountFilter = 66;

const QString& countStyle(bool counted)
{
    static const QString grey = QStringLiteral("QLabel{color:rgb(128,128,128);font-family:arial;font-size:24px;}");
    static const QString orange = QStringLiteral("QLabel{color:rgb(240,96,0);font-family:arial;font-size:24px;}");
    return counted ? orange : grey;
}

} // namespace

struct Count2dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QTreeWidget* trw_parts = nullptr;
    QLabel* label = nullptr;
    QSpinBox* spb_count = nullptr;
    QPushButton* btn_next = nullptr;
    QLabel* label_3 = nullptr;
    QLineEdit* txt_total = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* txt_remain = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        trw_parts = new QTreeWidget(panel);
        trw_parts->setObjectName(QStringLiteral("trw_parts"));
        gridLayout->addWidget(trw_parts, 0, 0, 1, 3);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 1, 0);
        spb_count = gf_addFormWidget<QSpinBox>(gridLayout, panel, "spb_count", 1, 1);
        btn_next = gf_addFormWidget<QPushButton>(gridLayout, panel, "btn_next", 1, 2);
        label_3 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_3", 2, 0);
        txt_total = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_total", 2, 1);
        label_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_2", 3, 0);
        txt_remain = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_remain", 3, 1);
        txt_total->setReadOnly(true);
        txt_remain->setReadOnly(true);
        trw_parts->setColumnCount(2);
        trw_parts->setHeaderHidden(true);
        trw_parts->setColumnWidth(0, 60);
        trw_parts->setUniformRowHeights(true);
        trw_parts->setSelectionMode(QAbstractItemView::SingleSelection);
        gridLayout->setColumnStretch(1, 1);
        retranslateUi(panel);
    }
    void retranslateUi(QWidget*)
    {
        label->setText(QCoreApplication::translate("Count2dFuncUI", "计数"));
        label_3->setText(QCoreApplication::translate("Count2dFuncUI", "总数"));
        label_2->setText(QCoreApplication::translate("Count2dFuncUI", "个数"));
    }
};

Count2dFuncUI::Count2dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::CountPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
}

Count2dFuncUI::~Count2dFuncUI()
{
    delete ui;
}

bvk::CountPart3D* Count2dFuncUI::counter() const
{
    return static_cast<bvk::CountPart3D*>(operation);
}

void Count2dFuncUI::initTexts()
{
    gf_setChildTooltips(this);
}

void Count2dFuncUI::initStyles()
{
    ui->trw_parts->setStyleSheet(gf_treeWidgetStyleSheet());
    gf_setButtonIcon(ui->btn_next, QStringLiteral("next"), 24);
    gf_setupButton(ui->btn_next, BtnIconSizeOnly, 24, false);
    ui->btn_next->setShortcut(QKeySequence(QStringLiteral("Return")));
}

void Count2dFuncUI::initConnects()
{
    connect(bvk::Layout3D::instance(), &bvk::Layout3D::partsChanged, this, &Count2dFuncUI::execUpdateParts_);
    connect(counter(), &bvk::CountPart3D::syncPart, this, &Count2dFuncUI::execSyncPart_);
    connect(ui->btn_next, &QPushButton::clicked, this, &Count2dFuncUI::execClickNext_);
    connect(ui->trw_parts, &QTreeWidget::itemClicked, this, &Count2dFuncUI::execClickItem_);
}

QSize Count2dFuncUI::sizeHint() const
{
    return QSize(FuncUI_Interface::sizeHint().width(), 190);
}

void Count2dFuncUI::activate()
{
    counter()->mode = 1;
    counter()->activate();
    rebuildList();
}

void Count2dFuncUI::onHide()
{
    endOwnOperation();
    counter()->mode = 0;
}

void Count2dFuncUI::showCount(QLabel* label, const Part3D* part)
{
    if (!label || !part)
        return;
    label->setText(QString::number(part->count));
    label->setStyleSheet(countStyle(part->count != 0));
}

void Count2dFuncUI::rebuildList()
{
    current = nullptr;
    rows.clear();
    ui->trw_parts->clear();
    std::vector<Part3D*> parts;
    bvk::PartsManager::listParts(parts, kCountFilter);
    for (Part3D* part : parts) {
        auto* item = new QTreeWidgetItem(ui->trw_parts);
        item->setData(0, Qt::UserRole, int(part->id));
        item->setText(1, part->displayName(part->copyNo));
        item->setSizeHint(1, QSize(100, 30));
        auto* label = new QLabel(ui->trw_parts);
        showCount(label, part);
        ui->trw_parts->setItemWidget(item, 0, label);
        rows[part] = item;
    }
    execClickNext_();
}

void Count2dFuncUI::execClickNext_()
{
    if (current && ui->spb_count->value() > 0) {
        current->count = uint16_t(ui->spb_count->value());
        auto row = rows.find(current);
        if (row != rows.end())
            showCount(qobject_cast<QLabel*>(ui->trw_parts->itemWidget(row->second, 0)), current);
    }
    current = nullptr;
    int counted = 0;
    int sum = 0;
    Part3D* next = nullptr;
    // In the list's order, which is the part store's.
    for (int i = 0; i < ui->trw_parts->topLevelItemCount(); ++i) {
        Part3D* part = bvk::PartsManager::findPart(uint16_t(ui->trw_parts->topLevelItem(i)->data(0, Qt::UserRole).toInt()));
        if (!part)
            continue;
        if (part->count != 0) {
            ++counted;
            sum += part->count;
        } else if (!next) {
            next = part;
        }
    }
    ui->txt_total->setText(QStringLiteral("%1/%2").arg(counted).arg(int(rows.size())));
    ui->txt_remain->setText(QString::number(sum));
    if (next) {
        counter()->selectPart(next->id);
    } else {
        gf_sendMessage(tr("所有零件已经完成计数"), false);
        counter()->selectPart(0);
    }
}

void Count2dFuncUI::execSyncPart_(Part3D* part)
{
    auto row = rows.find(part);
    if (row == rows.end())
        return;
    current = part;
    ui->trw_parts->setCurrentItem(row->second);
    const QSignalBlocker block(ui->spb_count);
    ui->spb_count->setValue(part->count);
    ui->spb_count->setFocus();
    ui->spb_count->selectAll();
}

void Count2dFuncUI::execClickItem_(QTreeWidgetItem* pItem, int)
{
    counter()->selectPart(pItem ? pItem->data(0, Qt::UserRole).toInt() : 0);
}

void Count2dFuncUI::execUpdateParts_(bool)
{
    if (!listUpdate) {
        listUpdate = new bvk::AfterJobUpdate([this] {
            if (isVisible())
                rebuildList();
        }, this);
    }
    listUpdate->request();
}

void Count2dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
