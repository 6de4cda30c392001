/*
 * Lists stored slice buffers and lets the user inspect one or ask for it to be loaded.
 * refreshEntries empties the list and hands entries to BuffersManager; its buffLoaded signal then
 * makes execShowBuffs_ build one row widget per entry. A row keeps a pointer into entries instead
 * of a copy, so rows have to be removed before entries is changed. The load button emits
 * loadBuffer with the current row's entry and does no loading itself.
 */
#include "ui/views/BufferDockUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "params/Parameter.h"
#include "slicing/BuffersManager.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheetBuilder.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using bvk::BuffersManager;

// The entry is borrowed and must outlive the row. It may be null: the values and icon then stay
// blank and the details button does nothing.
BuffItemDockUI::BuffItemDockUI(SliceBufferEntry* entry, QWidget* parent) : QWidget(parent), m_entry(entry)
{
    resize(463, 32);
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(3);
    row->setContentsMargins(5, 1, 3, 2);
    // Takes the member pointer by reference and fills it in. The labels stand from left to right
    // in the order of the calls, and a stretch of 0 keeps a label from sharing spare width while
    // the date and size get twice the share of the part count.
    const auto makeLabel = [this, row](QLabel*& target, const char* name, int stretch) {
        target = new QLabel(this);
        target->setObjectName(QLatin1String(name));
        row->addWidget(target, stretch);
    };
    makeLabel(lbl_state, "lbl_state", 0);
    lbl_state->setScaledContents(true);
    makeLabel(label, "label", 0);
    makeLabel(lbl_date, "lbl_date", 2);
    makeLabel(label_2, "label_2", 0);
    makeLabel(lbl_parts, "lbl_parts", 1);
    makeLabel(label_3, "label_3", 0);
    makeLabel(lbl_size, "lbl_size", 2);
    btn_info = new QPushButton(this);
    btn_info->setObjectName(QStringLiteral("btn_info"));
    row->addWidget(btn_info);
    // Needs the three caption labels, so it follows their creation.
    setCaptions();

    gf_setChildHeights(this, 27);
    StyleSheetBuilder style(QStringLiteral("QLabel"));
    style.beginRule();
    style.addColor(gf_colorHexText(0, 0, 255));
    style.addFont(gf_styleWord(0), 20);
    style.endRule();
    for (QLabel* value : {lbl_date, lbl_parts, lbl_size})
        value->setStyleSheet(style.sheet);
    // Matches the height of 27 given above, so the scaled icon is square.
    lbl_state->setFixedWidth(27);
    gf_setupButton(btn_info, BtnDetails, -24, false);
    connect(btn_info, &QPushButton::clicked, this, &BuffItemDockUI::execShowInfo_);
    showState();
}

void BuffItemDockUI::setCaptions()
{
    label->setText(tr("日期"));
    label_2->setText(tr("零件"));
    label_3->setText(tr("大小"));
    gf_setChildTooltips(this);
}

void BuffItemDockUI::showState()
{
    if (!m_entry)
        return;
    const SliceBufferEntry& e = *m_entry;
    lbl_date->setText(e.jobDate().toString(gf_dateTimeFormat(2, '-', 0, 0)));
    lbl_parts->setText(QString::number(e.partCount()));
    lbl_size->setText(gf_byteSizeText(e.contourBytes + e.scanBytes, 1));
    // Scan data decides first, then contours. An entry with 500 contour bytes and no scan bytes
    // gets icon 1, one with neither gets icon 2, and one with scan bytes gets msg_ok whatever its
    // contours.
    const QString icon = e.scanBytes != 0      ? QStringLiteral("msg_ok")
                         : e.contourBytes != 0 ? QLatin1String(MessageDialogUI::iconName(1))
                                               : QLatin1String(MessageDialogUI::iconName(2));
    lbl_state->setPixmap(QPixmap(QStringLiteral(":/icons/%1.png").arg(icon)));
}

QString BuffItemDockUI::infoText(const SliceBufferEntry& e)
{
    // The empty string tells execShowInfo_ to open no message.
    if (e.isEmpty())
        return QString();
    QStringList lines;
    lines << gf_paramTypeName(kLayerThicknessName) + gf_bracketed(QString::number(e.thickness)) + QString::fromUtf8(gf_unitSymbol(12));
    lines << tr("总  层  数") + gf_bracketed(QString::number(e.layerCount));
    lines << gf_paramTypeName(8) + gf_bracketed(e.material);
    lines << gf_paramTypeName(0) + gf_bracketed(e.bench);
    lines << tr("零件列表") + gf_bracketed(QString::number(e.partCount()));
    // Adds a line for each part name with its own count, below the line that gives partCount().
    for (auto it = e.partCounts.constBegin(); it != e.partCounts.constEnd(); ++it)
        lines << QStringLiteral("=> ") + it.key() + gf_bracketed(QString::number(it.value()));
    return lines.join(QLatin1Char('\n'));
}

void BuffItemDockUI::execShowInfo_()
{
    if (!m_entry)
        return;
    const QString text = infoText(*m_entry);
    if (!text.isEmpty())
        MessageDialogUI::showMessage(text, 0, 9);
}

void BuffItemDockUI::changeEvent(QEvent* event)
{
    // Just the captions and tooltips are redone; the date, count and size keep the text set by
    // showState.
    if (event->type() == QEvent::LanguageChange)
        setCaptions();
    else if (event->type() == QEvent::FontChange)
        ensurePolished();
    else
        QWidget::changeEvent(event);
}

BufferDockUI::BufferDockUI(QWidget* parent) : QWidget(parent)
{
    resize(400, 300);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);
    lsw_buffs = new QListWidget(this);
    lsw_buffs->setObjectName(QStringLiteral("lsw_buffs"));
    column->addWidget(lsw_buffs);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(5);
    // The row layout is created without a parent and gets its owner here.
    column->addLayout(row);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    row->addWidget(label);
    btn_load = new QPushButton(this);
    btn_load->setObjectName(QStringLiteral("btn_load"));
    row->addWidget(btn_load);
    btn_close = new QPushButton(this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    row->addWidget(btn_close);

    gf_setChildHeights(this, 30);
    dressButtons();
    // Connected in the constructor, so the panel is listening before refreshEntries can start a
    // scan.
    connect(BuffersManager::instance(nullptr), &BuffersManager::buffLoaded, this, &BufferDockUI::execShowBuffs_);
    connect(btn_load, &QPushButton::clicked, this, &BufferDockUI::execClickLoad_);
    connect(btn_close, &QPushButton::clicked, this, &BufferDockUI::closeDock);
}

void BufferDockUI::dressButtons()
{
    gf_setupButton(btn_load, BtnLoad, 24, true);
    gf_setupButton(btn_close, BtnClose, 24, true);
    gf_setChildTooltips(this);
}

// Returns without waiting for rows to appear; they are built when buffLoaded() arrives. Until then
// the list is empty.
void BufferDockUI::refreshEntries()
{
    BuffersManager* manager = BuffersManager::instance(nullptr);
    // The rows point into the list about to be emptied; when the rescan is refused no
    // buffLoaded() would rebuild them, so they go now.
    lsw_buffs->clear();
    // The manager may still be filling entries from an earlier call, so the list is left untouched
    // while it runs. The rows come back when that scan reports.
    if (manager->isRunning())
        return;
    entries.clear();
    manager->loadEntries(entries);
}

void BufferDockUI::execShowBuffs_()
{
    // Drops earlier rows, so a repeated signal does not list the entries twice.
    lsw_buffs->clear();
    // By reference, because the address goes into the row; a loop copy would be gone after each
    // pass.
    for (SliceBufferEntry& entry : entries) {
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, entry.folder);
        // The item does not take its height from the row widget, so it is set here.
        item->setSizeHint(QSize(100, 30));
        auto* row = new BuffItemDockUI(&entry, lsw_buffs);
        // The item must be in the list before setItemWidget can attach the row to it. The list
        // then owns both.
        lsw_buffs->addItem(item);
        lsw_buffs->setItemWidget(item, row);
    }
}

void BufferDockUI::execClickLoad_()
{
    QListWidgetItem* item = lsw_buffs->currentItem();
    // With no current item, or an item that carries no row widget, no signal is sent.
    if (!item)
        return;
    if (auto* row = qobject_cast<BuffItemDockUI*>(lsw_buffs->itemWidget(item)))
        emit loadBuffer(row->entry());
}

void BufferDockUI::changeEvent(QEvent* event)
{
    // Dresses the two buttons again so that their texts and tooltips follow the language; the rows
    // handle the change in their own changeEvent.
    if (event->type() == QEvent::LanguageChange)
        dressButtons();
    else if (event->type() == QEvent::FontChange)
        ensurePolished();
    else
        QWidget::changeEvent(event);
}
