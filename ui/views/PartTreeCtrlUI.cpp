/*
 * Shows the scene's parts as a tree of row widgets and turns clicks, drags and menu choices into
 * calls on Layout3D. refresh throws all items away and builds new ones, so part ids, not item
 * pointers, are what survives between events: each item carries its id under Qt::UserRole and
 * m_items maps the id back. Layout signals come in as a rebuild, a check-box sync or a plan
 * change, while row signals spread an eye or type change to the other rows. A mouse press records
 * m_pressedId, and the drag, the drop, the context menu and most of its handlers start from that
 * id.
 */
#include "ui/views/PartTreeCtrlUI.h"

#include "formats/FormatRegistry.h"
#include "foundation/PathHelpers.h"
#include "foundation/WorkSettings.h"
#include "params/Parameter.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/state/AppState.h"
#include "ui/views/PartItemCtrlUI.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <cstdlib>
#include <set>

using bvk::Part3D;
using bvk::PartsManager;

namespace {

// Marks a drag as one begun by this tree. The payload is just this name again; the dragged part
// itself is found through m_pressedId.
const QString kDragFormat = QStringLiteral("BVK_Drag");

// One menu entry. kind is read only when text is null, so the BtnOk beside a translated text has
// no effect.
struct ActionSpec {
    const char* icon;
    const char* text; // tr text, or null for a standard button text
    ButtonKind kind;
};

// Index order is the menu's action index.
const ActionSpec kActions[12] = {
    {"text", QT_TRANSLATE_NOOP("PartTreeCtrlUI", "重命名"), BtnOk},
    {"close", nullptr, BtnDelete},
    {"copy", nullptr, BtnCopy},
    {"paste", nullptr, BtnPaste},
    {"export", nullptr, BtnExport},
    {"part_minz", nullptr, BtnReset},
    {"refresh", nullptr, BtnRefresh},
    {"slice_thick", QT_TRANSLATE_NOOP("PartTreeCtrlUI", "更改层厚"), BtnOk},
    {"part_group", QT_TRANSLATE_NOOP("PartTreeCtrlUI", "指定平台"), BtnOk},
    {"setting", nullptr, BtnReset},
    {"rebuild_3d", QT_TRANSLATE_NOOP("PartTreeCtrlUI", "三维重建"), BtnOk},
    {"part_repair", QT_TRANSLATE_NOOP("PartTreeCtrlUI", "修复"), BtnOk},
};

// The current bench's parameters when one is set, otherwise those of the Bench3D instance.
// Returned by reference, so don't keep it across a change of bench.
const bvk::BenchParam& benchParam()
{
    return bvk::currentBenchParam ? *bvk::currentBenchParam : bvk::Bench3D::instance()->param;
}

} // namespace

PartTreeCtrlUI::PartTreeCtrlUI(QWidget* parent) : QTreeWidget(parent)
{
    m_layout = bvk::Layout3D::instance();
    setAcceptDrops(true);
    // Move events now arrive with no button held too, which is why mouseMoveEvent tests for the
    // left button.
    setMouseTracking(true);
    setHeaderHidden(true);
    // The view measures one row and reuses its height for the rest, so all row widgets have to be
    // equally high.
    setUniformRowHeights(true);
    setStyleSheet(gf_treeWidgetStyleSheet());
    m_menu = new QMenu(this);
    m_menu->setStyleSheet(gf_menuStyleSheet());

    using Slot = void (PartTreeCtrlUI::*)();
    // Runs parallel to kActions and must change together with it: index 7, for example, pairs the
    // layer thickness entry with execTriggerThick_. Index 6 is null because refresh takes an
    // argument and is connected through a lambda below.
    const Slot handlers[12] = {&PartTreeCtrlUI::execTriggerRename_, &PartTreeCtrlUI::execTriggerDelete_,
                            &PartTreeCtrlUI::execTriggerCopy_,   &PartTreeCtrlUI::execTriggerPaste_,
                            &PartTreeCtrlUI::execTriggerExport_, &PartTreeCtrlUI::execTriggerReset_,
                            nullptr,                             &PartTreeCtrlUI::execTriggerThick_,
                            &PartTreeCtrlUI::execTriggerBench_,  &PartTreeCtrlUI::execTriggerParam_,
                            &PartTreeCtrlUI::execTriggerRebuild_, &PartTreeCtrlUI::execTriggerRepair_};
    for (int i = 0; i < 12; ++i) {
        auto* a = new QAction(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(kActions[i].icon))), QString(), this);
        m_actions[i] = a;
        if (handlers[i])
            connect(a, &QAction::triggered, this, handlers[i]);
        else
            connect(a, &QAction::triggered, this, [this] { refresh(true); });
    }
    // The actions were created with empty texts; this fills them, and a language change calls it
    // again.
    initTexts();

    // refresh is overloaded, so the bool version has to be picked by name.
    connect(m_layout, &bvk::Layout3D::partsChanged, this, QOverload<bool>::of(&PartTreeCtrlUI::refresh));
    connect(m_layout, &bvk::Layout3D::selectChanged, this, &PartTreeCtrlUI::execUpdateCheck_);
    connect(m_layout, &bvk::Layout3D::paramChanged, this, &PartTreeCtrlUI::execChangeParam_);
}

void PartTreeCtrlUI::initTexts()
{
    for (int i = 0; i < 12; ++i)
        m_actions[i]->setText(kActions[i].text ? tr(kActions[i].text) : gf_buttonText(kActions[i].kind));
}

// Returns 0 for a null item, and the rest of the class reads 0 as no part: a press or drop on
// empty space ends up here with null.
ushort PartTreeCtrlUI::itemPartId(QTreeWidgetItem* item)
{
    return item ? ushort(item->data(0, Qt::UserRole).toUInt()) : 0;
}

QTreeWidgetItem* PartTreeCtrlUI::itemOf(ushort id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

// Null also while a refresh is still building, since items enter m_items before their widgets are
// attached.
PartItemCtrlUI* PartTreeCtrlUI::rowOf(ushort id) const
{
    QTreeWidgetItem* item = itemOf(id);
    return item ? qobject_cast<PartItemCtrlUI*>(itemWidget(item, 0)) : nullptr;
}

QAction* PartTreeCtrlUI::action(int index) const
{
    auto it = m_actions.find(index);
    return it == m_actions.end() ? nullptr : it->second;
}

// Visits rows in ascending id order, not in tree order. f must not cause a refresh, which would
// clear m_items in the middle of the loop.
void PartTreeCtrlUI::forEachRow(const std::function<void(PartItemCtrlUI*)>& f)
{
    for (auto& entry : m_items) {
        if (auto* row = qobject_cast<PartItemCtrlUI*>(itemWidget(entry.second, 0)))
            f(row);
    }
}

// Callers must test for null on each use: the part may have been deleted since the press, and 0
// means the press hit no row.
Part3D* PartTreeCtrlUI::pressedPart() const
{
    return m_pressedId ? PartsManager::findPart(m_pressedId) : nullptr;
}

// Rebuilds the whole tree; the flag is not read. Item and row pointers taken before the call are
// dead afterwards, so callers look them up again by id.
void PartTreeCtrlUI::refresh(bool)
{
    clear();
    m_widest = 0;
    m_items.clear();
    std::vector<Part3D*> tops;
    {
        // One hold of the lock spans both calls, so the list is taken from the links as fixLinks
        // left them.
        std::lock_guard<std::recursive_mutex> lock(bvk::Layout3D::sceneLock());
        PartsManager::fixLinks();
        PartsManager::listParts(tops, bvk::FilterNoParent);
    }
    // Started after the snapshot: a pass started first takes the scene lock, and the tree
    // would wait for the whole pass before drawing a row.
    m_layout->schedule(true, false);
    // The items are linked up outside the tree and go in with one insertion; the row widgets
    // follow once every item has its place.
    QList<QTreeWidgetItem*> topItems;
    // Handles the top two levels itself and leaves everything from the grandchildren down to
    // addRowTree. addRow enters each item in m_items, which is where the parent item for the next
    // level is read from.
    for (Part3D* part : tops) {
        addRow(part, nullptr);
        QTreeWidgetItem* row = m_items[part->id];
        topItems.append(row);
        for (uint16_t childId : part->childs) {
            Part3D* child = PartsManager::findPart(childId);
            if (!child)
                continue;
            addRow(child, row);
            QTreeWidgetItem* childRow = m_items[childId];
            for (uint16_t grandChild : child->childs)
                addRowTree(grandChild, childRow);
        }
    }
    addTopLevelItems(topItems);
    // An item outside the tree has no model index and setItemWidget would do nothing for it, so
    // this has to come after addTopLevelItems.
    for (const auto& entry : m_newRows)
        setItemWidget(entry.first, 0, entry.second);
    // The next refresh deletes these items, so leaving the pairs here would hand dead pointers to
    // its setItemWidget loop.
    m_newRows.clear();
    collapseAll();
    updateGeometry();
    // The column fills the view unless a row is wider, and then gets 40 pixels extra: in a view
    // 300 wide, a widest row of 280 gives 300 and one of 350 gives 390.
    const int width = m_widest < this->width() ? this->width() : m_widest + 40;
    m_widest = width;
    setColumnWidth(0, width);
}

// Adds a part and everything below it, depth first. An id that already has a row is skipped with
// its subtree, so the place reached first keeps it.
void PartTreeCtrlUI::addRowTree(uint16_t id, QTreeWidgetItem* parent)
{
    Part3D* part = PartsManager::findPart(id);
    // A link loop that survived would otherwise recurse without end.
    if (!part || m_items.count(id))
        return;
    addRow(part, parent);
    QTreeWidgetItem* row = m_items[id];
    for (uint16_t childId : part->childs)
        addRowTree(childId, row);
}

// Creates the item and its row widget but only queues the widget in m_newRows; refresh attaches it
// later. With a null parent the item stays loose, and the caller must put it into the tree.
void PartTreeCtrlUI::addRow(Part3D* part, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, uint(part->id));
    m_items[part->id] = item;
    // Made in the viewport, where the tree puts it anyway: no second polish on a reparent.
    auto* row = new PartItemCtrlUI(viewport());
    row->setPart(part);
    const QSize hint = row->sizeHint();
    m_widest = std::max(m_widest, hint.width());
    item->setSizeHint(0, hint);
    connect(row, &PartItemCtrlUI::showChanged, this, &PartTreeCtrlUI::execChangeShow_);
    // A row emits typeChanged only after retyping every part that shares its mesh, so it needs
    // no count of those parts here (counting per row made the refresh quadratic).
    connect(row, &PartItemCtrlUI::typeChanged, this, &PartTreeCtrlUI::execChangeType_);
    if (parent)
        parent->addChild(item);
    m_newRows.emplace_back(item, row);
}

void PartTreeCtrlUI::refreshRows()
{
    forEachRow([](PartItemCtrlUI* row) { row->updateRow(); });
}

void PartTreeCtrlUI::updateParams()
{
    forEachRow([](PartItemCtrlUI* row) { row->updateParamCombo(); });
}

// The set only tells whether a key is new; the output keeps the order of first appearance, so rows
// giving b, a, b yield b, a. Rows without a combo return an empty key, which is listed once like
// any other.
void PartTreeCtrlUI::usedParamKeys(std::vector<std::string>& out)
{
    out.clear();
    std::set<std::string> seen;
    forEachRow([&](PartItemCtrlUI* row) {
        std::string key = row->paramKey();
        if (seen.insert(key).second)
            out.push_back(std::move(key));
    });
}

// Brings the row boxes in line with the selection first, because the overall state below is read
// from those boxes. Slice views stop after that and emit nothing.
void PartTreeCtrlUI::execUpdateCheck_()
{
    forEachRow([](PartItemCtrlUI* row) { row->syncSelect(); });
    if (g_viewMode != 0)
        return;
    // Collects the states met so far across the top-level rows. As soon as the tally reports a
    // mix, the result is settled and the remaining rows need no look.
    bool flags[2] = {false, false};
    for (auto& entry : m_items) {
        if (entry.second->parent())
            continue;
        auto* row = qobject_cast<PartItemCtrlUI*>(itemWidget(entry.second, 0));
        if (row && gf_tallyCheckItem(row->checkState(), flags)) {
            emit checkChanged(Qt::PartiallyChecked);
            return;
        }
    }
    emit checkChanged(Qt::CheckState(gf_tallyCheckState(flags)));
}

// Stores the plan under the scene lock and releases it before the rows redraw; each row then reads
// its own plan under that lock again.
void PartTreeCtrlUI::execChangeParam_(ushort pId, QString snm)
{
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        PartsManager::setParam(pId, snm);
    }
    forEachRow([](PartItemCtrlUI* row) { row->showPartParam(); });
}

// The row of pId is passed over, being the one that sent the signal. The view is redrawn once,
// after all icons are up to date.
void PartTreeCtrlUI::execChangeShow_(ushort pId)
{
    forEachRow([pId](PartItemCtrlUI* row) {
        if (row->partId() != pId)
            row->updateShowIcon();
    });
    updateLayoutView(false);
}

void PartTreeCtrlUI::execChangeType_()
{
    forEachRow([](PartItemCtrlUI* row) { row->updateTypeIcon(); });
}

void PartTreeCtrlUI::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // Set for any button, since the context menu works from it as well. A press on empty space
    // resets it to 0, so an earlier part is not acted on by mistake.
    m_pressedId = itemPartId(itemAt(event->pos()));
    if (g_viewMode == 0 && (event->buttons() & Qt::LeftButton))
        m_pressPos = event->pos();
}

void PartTreeCtrlUI::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    if (g_viewMode != 0 || !(event->buttons() & Qt::LeftButton) || !m_pressedId)
        return;
    // Small jitters during a click must not start a drag. With a start distance of 10, a move of 6
    // across and 4 down is still a click; one pixel more starts the drag.
    if ((event->pos() - m_pressPos).manhattanLength() <= QApplication::startDragDistance())
        return;
    auto* data = new QMimeData;
    data->setData(kDragFormat, kDragFormat.toLatin1());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Blocks until the drag ends. A drop on this tree runs dropEvent inside this call, so
    // m_pressedId may already be 0 when it returns.
    drag->exec(Qt::MoveAction);
}

void PartTreeCtrlUI::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(kDragFormat))
        event->acceptProposedAction();
    else
        QTreeWidget::dragEnterEvent(event);
}

void PartTreeCtrlUI::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(kDragFormat)) {
        QTreeWidgetItem* item = itemAt(event->pos());
        // Empty space is a valid target: dropEvent then passes 0 to moveToGroup as the target.
        if (!item) {
            event->acceptProposedAction();
            return;
        }
        auto* row = qobject_cast<PartItemCtrlUI*>(itemWidget(item, 0));
        // A part dropped into its own subtree would become its own ancestor.
        if (row && row->acceptsDrop() && !PartsManager::inSubtree(m_pressedId, itemPartId(item))) {
            event->acceptProposedAction();
            return;
        }
        event->ignore();
        return;
    }
    QTreeWidget::dragMoveEvent(event);
}

void PartTreeCtrlUI::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(kDragFormat)) {
        event->ignore();
        return;
    }
    // Taken and cleared before anything can fail, so a refused drop doesn't leave the id armed for
    // a later one.
    const ushort source = m_pressedId;
    m_pressedId = 0;
    const ushort target = itemPartId(itemAt(event->pos()));
    if (!source || !m_layout->moveToGroup(source, target)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Replaces all items, so the moved part's item is looked up by id afterwards for scrolling.
    refresh(true);
    if (QTreeWidgetItem* item = itemOf(source))
        scrollToItem(item, QAbstractItemView::PositionAtCenter);
    // The rebuilt rows need their boxes synced; this signal leads back to execUpdateCheck_, which
    // also reports the overall state.
    emit m_layout->selectChanged();
}

// Slice views get only the plan and refresh entries. In the layout view paste can appear on empty
// space too, while the other entries depend on the item and on what its part is.
void PartTreeCtrlUI::buildMenu(QTreeWidgetItem* item)
{
    m_menu->clear();
    if (g_viewMode != 0) {
        m_menu->addAction(m_actions[9]);
    } else {
        Part3D* copied = m_copiedId ? PartsManager::findPart(m_copiedId) : nullptr;
        // The id alone is not enough: the part must still have the mesh it had when copied, or
        // paste is not offered.
        if (copied && copied->mesh == m_copiedMesh)
            m_menu->addAction(m_actions[3]);
        Part3D* p = item ? PartsManager::findPart(itemPartId(item)) : nullptr;
        if (item) {
            m_menu->addAction(m_actions[2]);
            m_menu->addSeparator();
            m_menu->addAction(m_actions[0]);
            m_menu->addAction(m_actions[1]);
            if (p && p->isTopMesh() && p->childs.empty())
                m_menu->addAction(m_actions[5]);
            if (p && p->dim != bvk::DimGroup) {
                m_menu->addAction(m_actions[4]);
                if (p->hasOpenEdges())
                    m_menu->addAction(m_actions[11]);
            }
        }
        m_menu->addSeparator();
        if (p) {
            const bvk::BenchParam& bench = benchParam();
            // Choosing a bench only makes sense with several: 1 by 1 sums to 2 and hides the
            // entry, 2 by 1 sums to 3 and shows it. Negative counts go by their magnitude.
            if (std::llabs(bench.numX) + std::llabs(bench.numY) > 2)
                m_menu->addAction(m_actions[8]);
            if (p->dim == bvk::DimSlice) {
                m_menu->addAction(m_actions[7]);
                m_menu->addAction(m_actions[10]);
            }
        }
    }
    m_menu->addAction(m_actions[6]);
}

// Uses the id stored by the preceding press. An id without a row gives a null item and thus the
// empty-space menu; with no parts at all the event is left to the parent widget.
void PartTreeCtrlUI::contextMenuEvent(QContextMenuEvent* event)
{
    if (PartsManager::parts().empty()) {
        event->ignore();
        return;
    }
    buildMenu(itemOf(m_pressedId));
    m_menu->exec(QCursor::pos());
    event->accept();
}

void PartTreeCtrlUI::execTriggerRename_()
{
    Part3D* p = pressedPart();
    if (!p)
        return;
    const QString base = gf_baseName(p->name);
    QString text = base;
    if (!InputDialogUI::getText(tr("零件名称"), text, true, false) || text == base)
        return;
    // Events go on running while the dialog is open, so the old pointer may be stale and the part
    // is looked up again.
    if (!(p = pressedPart()))
        return;
    p->setName(text);
    // Runs before the label is updated, so the row shows the name as it stands after renumbering.
    m_layout->renumberCopies(true);
    if (PartItemCtrlUI* row = rowOf(p->id))
        row->updateName();
}

void PartTreeCtrlUI::execTriggerDelete_()
{
    if (m_pressedId)
        m_layout->removeParts({int(m_pressedId)});
}

// Only notes the id and mesh name. Nothing is duplicated until paste, which therefore copies the
// part as it is at that moment.
void PartTreeCtrlUI::execTriggerCopy_()
{
    if (Part3D* p = pressedPart()) {
        m_copiedId = p->id;
        m_copiedMesh = p->mesh;
    }
}

void PartTreeCtrlUI::execTriggerPaste_()
{
    Part3D* copied = m_copiedId ? PartsManager::findPart(m_copiedId) : nullptr;
    // Repeats the test from buildMenu, because the part can change or vanish after the menu was
    // built.
    if (!copied || copied->mesh != m_copiedMesh)
        return;
    // The matrix is the identity, with ones on the diagonal.
    m_layout->copyPart(m_copiedId, bvk::Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

void PartTreeCtrlUI::execTriggerExport_()
{
    if (!m_pressedId)
        return;
    // Fixed before the file dialog opens, so the export goes to the part that was pressed then. An
    // empty path means the dialog was cancelled.
    const ushort id = m_pressedId;
    const QString path = gf_getSaveFileName(gf_joinFilters(gf_meshWriteFormatNames()));
    if (!path.isEmpty())
        m_layout->exportPartsMerged(path, {int(id)}, 2);
}

void PartTreeCtrlUI::execTriggerReset_()
{
    if (pressedPart())
        m_layout->resetTransform(m_pressedId);
}

// The dialog starts from the general slice setting rather than the part's own value and accepts 1
// to 999. The row is updated only when the layout reports that it took the new thickness.
void PartTreeCtrlUI::execTriggerThick_()
{
    if (!pressedPart())
        return;
    const ushort id = m_pressedId;
    int value = SliceSettings::instance().thickness;
    if (!InputDialogUI::getInt(gf_paramTypeName(kLayerThicknessName), value, 1, 999))
        return;
    if (m_layout->setLayerThickness(id, value)) {
        if (PartItemCtrlUI* row = rowOf(id))
            row->updateRow();
    }
}

void PartTreeCtrlUI::execTriggerBench_()
{
    Part3D* p = pressedPart();
    if (!p)
        return;
    const ushort id = p->id;
    QStringList list{QStringLiteral("0")};
    for (const auto& field : bvk::Bench3D::instance()->fields)
        list << QString::number(field.first);
    int index = p->bench;
    if (!InputDialogUI::getListItem(tr("编号"), index, list))
        return;
    // index is a position in the list, not a bench number, so the number is read back from the
    // text: with fields 1, 2 and 4 the list is 0, 1, 2, 4, and position 3 gives bench 4. The part
    // is looked up again because the dialog ran in between.
    if ((p = PartsManager::findPart(id)) && index >= 0 && index < list.size())
        p->bench = uint8_t(list[index].toInt());
}

void PartTreeCtrlUI::execTriggerParam_()
{
    {
        // Lookup and assignment share one hold of the lock, so the part can't be removed between
        // them by a thread that honours it. The row is updated after release.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        Part3D* p = pressedPart();
        if (!p)
            return;
        p->param = g_slicePlanName;
    }
    if (PartItemCtrlUI* row = rowOf(m_pressedId))
        row->updateParamCombo();
}

void PartTreeCtrlUI::execTriggerRebuild_()
{
    if (!pressedPart())
        return;
    const ushort id = m_pressedId;
    double value = 0.2;
    // The value is asked for between 0.1 and 1.0, starting at 0.2. The second lookup covers a part
    // deleted while the dialog was open.
    if (InputDialogUI::getReal(tr("精度"), value, 0.1, 1.0) && PartsManager::findPart(id))
        m_layout->rebuildPart(id, float(value));
}

void PartTreeCtrlUI::execTriggerRepair_()
{
    Part3D* p = pressedPart();
    if (!p)
        return;
    // Kept so that the row can be found after the repair without touching p again.
    const ushort id = p->id;
    m_layout->repairParts(p);
    if (PartItemCtrlUI* row = rowOf(id))
        row->updateInfoIcon();
}

// A language change redoes only the menu texts here; the row widgets have a changeEvent of their
// own.
void PartTreeCtrlUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        initTexts();
    else if (event->type() == QEvent::FontChange)
        ensurePolished();
    else
        QTreeWidget::changeEvent(event);
}
