#pragma once

// The section preview panel: looks inside the picked part without changing it. A mesh part is
// drawn cut by up to three axis planes, each with its own position and side, under a chosen
// transparency; a slice part shows one layer, every n-th layer or all layers. Applies nothing.

#include "ui/panels/FuncUI_Interface.h"

class QDoubleSpinBox;

namespace bvk {
class ClipPart3D;
}

class PreviewFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit PreviewFuncUI(QWidget* parent = nullptr);
    ~PreviewFuncUI() override;

    // The plane of one axis from its three widgets; the position and side follow the axis box.
    void applyPlane(QAbstractButton* dirBox, QDoubleSpinBox* distBox, QAbstractButton* invBox, int axis);
    // Range widened by -margin on both sides and the middle as value, when the range is at
    // least 0.001 mm wide; signals blocked.
    static void fitSpinToRange(QDoubleSpinBox* box, const float range[2], float margin);
    // minimum + (maximum - minimum) x fraction, signals blocked.
    static void setSpinFraction(QDoubleSpinBox* box, double fraction);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void activate() override;
    bool hasOkay() override { return false; }

protected slots:
    void execChangeIndex_(int value);
    void execChangeClip_(double value);
    void execChangeStep_(int value);
    void execSyncData_(int dim);
    void execChangeAlpha_(int value);

protected:
    void changeEvent(QEvent* event) override;
    // Leaving the page draws the meshes opaque again; nothing is pending to confirm.
    void hideEvent(QHideEvent* event) override;

private:
    bvk::ClipPart3D* clip() const;

    struct Form;
    Form* ui = nullptr;
};
