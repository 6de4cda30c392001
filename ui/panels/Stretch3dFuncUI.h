#pragma once

// The quick stretch panel: the mode (plane, vertex, sheet), the pick angle and the distance,
// typed in millimetres or dragged in micrometres, and a warning icon when the stretch may
// leave the mesh unsound. The distance and the angle reach the operation at every change, the
// mode on Okay.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class StretchPart3D;
}

class Stretch3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Stretch3dFuncUI(QWidget* parent = nullptr);
    ~Stretch3dFuncUI() override;

    // The warning picture with its tool tip, or neither.
    void showWarning(bool on);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    // The operation cleared and the distance back to 0.
    void reset() override;
    void activate() override { activateAndReset(); }
    bool hasCancel() override { return true; }

protected slots:
    void execChangeDist_(double value);
    void execChangeType_();

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::StretchPart3D* stretch() const;
    // Distance ranges of the mode: 0 to 100 mm for the sheet, else -20 to 20 mm.
    void applyRanges();

    struct Form;
    Form* ui = nullptr;
};
