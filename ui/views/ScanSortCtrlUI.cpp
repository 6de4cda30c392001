#include "ui/views/ScanSortCtrlUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/WorkSettings.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/WindowHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QPointer<ScanSortCtrlUI> g_scanSortDialog;

QString arrowText(const QString& first, const QString& second)
{
    return first + QStringLiteral(" -> ") + second;
}

} // namespace

QString gf_pathViewModeName(int mode)
{
    switch (mode) {
    case 0: return gf_regionTypeText(2);
    case 1: return QObject::tr("类型");
    case 2: return QObject::tr("振镜");
    case 3: return QObject::tr("平台");
    default: return QString();
    }
}

ScanSortCtrlUI* ScanSortCtrlUI::instance(QWidget* parent)
{
    if (!g_scanSortDialog)
        g_scanSortDialog = new ScanSortCtrlUI(parent);
    return g_scanSortDialog;
}

ScanSortCtrlUI::ScanSortCtrlUI(QWidget* parent) : QDialog(parent)
{
    resize(400, 252);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(3);
    column->setContentsMargins(5, 5, 5, 5);

    m_ui.label = new QLabel(this);
    m_ui.label->setObjectName("label");
    column->addWidget(m_ui.label);
    m_ui.gpb_type = new QGroupBox(this);
    m_ui.gpb_type->setObjectName("gpb_type");
    auto* typeRow = new QHBoxLayout(m_ui.gpb_type);
    typeRow->setSpacing(5);
    typeRow->setContentsMargins(3, 3, 3, 3);
    m_ui.lsw_order = new QListWidget(m_ui.gpb_type);
    m_ui.lsw_order->setObjectName("lsw_order");
    typeRow->addWidget(m_ui.lsw_order);
    auto* moves = new QVBoxLayout;
    moves->setSpacing(8);
    m_ui.btn_up = new QPushButton(m_ui.gpb_type);
    m_ui.btn_up->setObjectName("btn_up");
    m_ui.btn_up->setIcon(QIcon(":/icons/arrow_up.png"));
    m_ui.btn_down = new QPushButton(m_ui.gpb_type);
    m_ui.btn_down->setObjectName("btn_down");
    m_ui.btn_down->setIcon(QIcon(":/icons/arrow_down.png"));
    moves->addWidget(m_ui.btn_up);
    moves->addWidget(m_ui.btn_down);
    moves->addStretch();
    typeRow->addLayout(moves);
    column->addWidget(m_ui.gpb_type);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    m_ui.label_3 = new QLabel(this);
    m_ui.label_3->setObjectName("label_3");
    m_ui.cmb_prior = new QComboBox(this);
    m_ui.cmb_prior->setObjectName("cmb_prior");
    m_ui.btn_default = new QPushButton(this);
    m_ui.btn_default->setObjectName("btn_default");
    m_ui.label_2 = new QLabel(this);
    m_ui.label_2->setObjectName("label_2");
    m_ui.cmb_sort = new QComboBox(this);
    m_ui.cmb_sort->setObjectName("cmb_sort");
    m_ui.btn_update = new QPushButton(this);
    m_ui.btn_update->setObjectName("btn_update");
    m_ui.ckb_wind = new QCheckBox(this);
    m_ui.ckb_wind->setObjectName("ckb_wind");
    grid->addWidget(m_ui.label_3, 0, 0);
    grid->addWidget(m_ui.cmb_prior, 0, 1);
    grid->addWidget(m_ui.btn_default, 0, 2);
    grid->addWidget(m_ui.label_2, 1, 0);
    grid->addWidget(m_ui.cmb_sort, 1, 1);
    grid->addWidget(m_ui.btn_update, 1, 2);
    grid->addWidget(m_ui.ckb_wind, 2, 1);
    column->addLayout(grid);

    applyFormTexts();
    initTexts();
    gf_setChildHeights(this, 30);
    m_ui.btn_up->setFixedWidth(40);
    m_ui.btn_down->setFixedWidth(40);

    connect(m_ui.btn_up, &QPushButton::clicked, this, &ScanSortCtrlUI::execClickUpDown_);
    connect(m_ui.btn_down, &QPushButton::clicked, this, &ScanSortCtrlUI::execClickUpDown_);
    connect(m_ui.btn_update, &QPushButton::clicked, this, &ScanSortCtrlUI::execClickUpdate_);
    connect(m_ui.lsw_order, &QListWidget::itemClicked, this, &ScanSortCtrlUI::execClickItem_);
}

ScanSortCtrlUI::~ScanSortCtrlUI() = default;

void ScanSortCtrlUI::applyFormTexts()
{
    setWindowTitle(tr("更改排序"));
    m_ui.label->setText(tr("类型顺序"));
    m_ui.label_3->setText(tr("优先级别"));
    m_ui.label_2->setText(tr("扫描排序"));
    m_ui.ckb_wind->setText(tr("强制风场排序"));
}

void ScanSortCtrlUI::initTexts()
{
    gf_setupButton(m_ui.btn_default, BtnRestore, 24, false);
    gf_setupButton(m_ui.btn_update, BtnUpdate, 24, false);
    const int sort = SliceSettings::instance().scan_sort;
    const QString type = gf_pathViewModeName(1);
    const QString part = gf_pathViewModeName(0);
    const ComboItemMap prior{{1, arrowText(type, part)}, {2, arrowText(part, type)}};
    const QString field = tr("风场");
    const QString distance = tr("距离");
    const ComboItemMap order{{4, arrowText(field, distance)}, {8, arrowText(distance, field)}};
    {
        const QSignalBlocker blockPrior(m_ui.cmb_prior);
        const QSignalBlocker blockSort(m_ui.cmb_sort);
        gf_fillComboFromMap(m_ui.cmb_prior, prior, (sort & 1) ? 0 : 1, false);
        gf_fillComboFromMap(m_ui.cmb_sort, order, (sort & 4) ? 0 : 1, false);
    }
    gf_setChildTooltips(this);
}

void ScanSortCtrlUI::fillOrderList(int row)
{
    const std::vector<int8_t>& order = SliceSettings::instance().order;
    m_ui.lsw_order->clear();
    for (int8_t region : order)
        m_ui.lsw_order->addItem(gf_regionTypeText(region));
    m_ui.lsw_order->setCurrentRow(row);
    enableMoves(row);
}

void ScanSortCtrlUI::enableMoves(int row)
{
    m_ui.btn_up->setEnabled(row > 0);
    m_ui.btn_down->setEnabled(row >= 0 && row < m_ui.lsw_order->count() - 1);
}

void ScanSortCtrlUI::execClickItem_(QListWidgetItem* pItem)
{
    enableMoves(pItem ? m_ui.lsw_order->row(pItem) : m_ui.lsw_order->currentRow());
}

void ScanSortCtrlUI::execClickUpDown_()
{
    std::vector<int8_t>& order = SliceSettings::instance().order;
    if (order.empty())
        return;
    const int row = m_ui.lsw_order->currentRow();
    const int target = sender() == m_ui.btn_up ? row - 1 : row + 1;
    // The buttons are disabled at the ends; a stray call must not step outside the list.
    if (row < 0 || row >= int(order.size()) || target < 0 || target >= int(order.size()))
        return;
    std::swap(order[size_t(row)], order[size_t(target)]);
    fillOrderList(target);
}

void ScanSortCtrlUI::applySort()
{
    SliceSettings& s = SliceSettings::instance();
    s.scan_sort = int8_t(m_ui.cmb_sort->currentData().toInt() | m_ui.cmb_prior->currentData().toInt());
    s.wind_sort = m_ui.ckb_wind->isChecked();
}

void ScanSortCtrlUI::execClickUpdate_()
{
    applySort();
    bvk::Slicer2D::instance()->updateSortIndex();
}

void ScanSortCtrlUI::reject()
{
    // Escape comes here directly, the title bar through QDialog::closeEvent: both keep the choices.
    applySort();
    QDialog::reject();
}

void ScanSortCtrlUI::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_ui.ckb_wind->setChecked(SliceSettings::instance().wind_sort);
    fillOrderList(0);
    gf_fixSizeAndCenter(this, 400, 300);
}

void ScanSortCtrlUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        applyFormTexts();
        initTexts();
        return;
    }
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    QDialog::changeEvent(event);
}
