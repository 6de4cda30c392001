#pragma once

// The part tree: one row per part or group of the layout, nested as the parts are, rebuilt on
// every partsChanged. Keeps the check boxes in step with the selection, moves parts between
// groups and under mesh parts by drag and drop, and carries the per-part context menu.
// GUI thread only.

#include <QPoint>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class PartItemCtrlUI;
class QAction;
class QMenu;

namespace bvk {
class Layout3D;
class MeshData3D;
class Part3D;
} // namespace bvk

class PartTreeCtrlUI : public QTreeWidget {
    Q_OBJECT

public:
    explicit PartTreeCtrlUI(QWidget* parent = nullptr);

    static ushort itemPartId(QTreeWidgetItem* item);
    // Every row re-dressed for the current view mode.
    void refreshRows();
    // Distinct plan keys of the rows, in ascending part id order.
    void usedParamKeys(std::vector<std::string>& out);
    // The row of a part id, null when it has none.
    QTreeWidgetItem* itemOf(ushort id) const;
    PartItemCtrlUI* rowOf(ushort id) const;
    // The context-menu action of an index 0 to 11.
    QAction* action(int index) const;
    QMenu* menu() const { return m_menu; }
    // Fills the menu for a press on item (null: empty space) as the context menu would.
    void buildMenu(QTreeWidgetItem* item);

signals:
    void checkChanged(Qt::CheckState i);

public slots:
    void execUpdateCheck_();
    void execChangeParam_(ushort pId, QString snm);
    void execChangeShow_(ushort pId);
    void execChangeType_();
    void execTriggerRename_();
    void execTriggerDelete_();
    void execTriggerCopy_();
    void execTriggerPaste_();
    void execTriggerExport_();
    void execTriggerReset_();
    void execTriggerThick_();
    void execTriggerBench_();
    void execTriggerParam_();
    void execTriggerRebuild_();
    void execTriggerRepair_();
    void updateParams();
    void refresh(bool isDel);
    void refresh() { refresh(true); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initTexts();
    void addRow(bvk::Part3D* part, QTreeWidgetItem* parent);
    void addRowTree(uint16_t id, QTreeWidgetItem* parent);
    void forEachRow(const std::function<void(PartItemCtrlUI*)>& f);
    // The part of the last pressed row, looked up now.
    bvk::Part3D* pressedPart() const;

    bvk::Layout3D* m_layout = nullptr;
    std::map<ushort, QTreeWidgetItem*> m_items;
    std::map<int, QAction*> m_actions;
    QMenu* m_menu = nullptr;
    ushort m_copiedId = 0;
    std::string m_copiedMesh;
    // The pressed row is kept by its part id: the row item dies with the next refresh.
    ushort m_pressedId = 0;
    QPoint m_pressPos;
    int m_widest = 0;
    // Rows built by a refresh, waiting until their items are in the tree.
    std::vector<std::pair<QTreeWidgetItem*, PartItemCtrlUI*>> m_newRows;
};
