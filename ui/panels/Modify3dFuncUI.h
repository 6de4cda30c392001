#pragma once

// The mesh editing panel in three modes: marked faces deleted or reversed, boundary loops
// closed (one list row per loop with its direction and selection, optional split by two
// picked points), or the whole part simplified to a percentage. Also the select-all and
// invert-selection text other forms label their buttons with.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class ModifyPart3D;
}

class Modify3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Modify3dFuncUI(QWidget* parent = nullptr);
    ~Modify3dFuncUI() override;

    // "全选" when all, else "反选".
    static QString selectAllText(bool all);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    // Asks first where the operation says so; Cancel applies nothing.
    void execute(bool backup) override;
    // Searches the loops again in loop mode.
    void refresh() override;
    void activate() override;
    // Loop mode only: offers to close the pending loops.
    void onHide() override;
    QSize sizeHint() const override;

protected slots:
    void execChangeMode_();
    void execChangeEditOption_();
    void execChangeFace_(int index);
    void execSyncEdges_(bool isAll);
    void execSelectEdge_(bool checked);
    void execChangeEdgeDir_(int index);
    void execShowFixTip_();

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::ModifyPart3D* modify() const;

    struct Form;
    Form* ui = nullptr;
};
