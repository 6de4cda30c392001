#pragma once

// The topology repair panel: how many selected parts carry each defect kind, adding and removing
// parts from a kind's list, which kinds are highlighted and which are repaired on Okay. The
// lists live in the operation.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class RepairPart3D;
}

class Repair3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Repair3dFuncUI(QWidget* parent = nullptr);
    ~Repair3dFuncUI() override;

    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    void refresh() override;
    void activate() override { activateAndRefresh(); }
    bool hasUpdate() override { return true; }

    // The count fields from the operation's lists.
    void updateCounts();

protected slots:
    void execToggleOption_(bool checked);
    void execChangeViewer_();
    void execAddParts_();
    void execDelParts_();

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::RepairPart3D* repair() const;
    // The row of a sending widget; -1 when it is none of the rows'.
    int rowOf(const QObject* sender) const;

    struct Form;
    Form* ui = nullptr;
};
