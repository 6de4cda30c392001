#pragma once

// The piece-count panel: the operator types a count for every top-level part, one part after
// the other; the counts live in the parts (saved with the layout) and are totalled here.

#include "ui/panels/FuncUI_Interface.h"

#include <map>

class QLabel;
class QTreeWidgetItem;

namespace bvk {
class AfterJobUpdate;
class CountPart3D;
class Part3D;
}

class Count2dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Count2dFuncUI(QWidget* parent = nullptr);
    ~Count2dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void activate() override;
    // Leaving the page ends counting: the operation has type 0, so nothing else would.
    void onHide() override;
    QSize sizeHint() const override;

    // The count label of a row in the colour of counted or uncounted.
    static void showCount(QLabel* label, const bvk::Part3D* part);
    // The rows from the part store, then the walk to the first uncounted part.
    void rebuildList();

protected slots:
    void execClickItem_(QTreeWidgetItem* pItem, int iCol);
    void execClickNext_();
    void execSyncPart_(bvk::Part3D* part);
    void execUpdateParts_(bool isDel);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::CountPart3D* counter() const;

    bvk::Part3D* current = nullptr;
    std::map<bvk::Part3D*, QTreeWidgetItem*> rows;
    // Rebuilds the list on partsChanged once no background job runs.
    bvk::AfterJobUpdate* listUpdate = nullptr;

    struct Form;
    Form* ui = nullptr;
};
