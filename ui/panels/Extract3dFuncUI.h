#pragma once

// The surface extraction panel: picked faces go to the target or the boundary set, the target
// grows up to the boundary on Update, and Okay copies the target faces into a new part. Its
// static helpers put a pick kind in force for every panel that picks faces (texts translated in
// this panel's context whoever calls them).

#include "ui/panels/FuncUI_Interface.h"
#include "ui/panels/PickKinds.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace bvk {
class ExtractPart3D;
}

class Extract3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Extract3dFuncUI(QWidget* parent = nullptr);
    ~Extract3dFuncUI() override;

    // Refills combo with the kinds whose bits are set, in bit order, item data the bit; the
    // current index is kept (0 when there was none) and no signal is emitted.
    static void fillPickKinds(QComboBox* combo, int kinds);
    // Plane and curved-surface kinds pick on press and grow by the angle box (0.5 and 15.0,
    // set without its signal); other kinds disable the box, keep its value and send angle 0.
    static void applyPickKind(QComboBox* kinds, QDoubleSpinBox* angle, bvk::Function3D* operation);
    // "角度" with the degree unit; 1 decimal, 0 to max, set with the box's signals blocked.
    static void setupAngleBox(QLabel* label, QDoubleSpinBox* box, double max);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    void reset() override;
    void refresh() override;
    void activate() override;
    void onHide() override { confirmPendingOperation(); }
    bool hasCancel() override { return true; }
    bool hasUpdate() override { return true; }

protected slots:
    void execChangeType_(int index);
    void execClickAdd_();
    void execClickDel_();
    void execSyncData_(bool isSb, bool isOk);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::ExtractPart3D* extract() const;

    struct Form;
    Form* ui = nullptr;
};
