#pragma once

// The dental scaffold panel: step 1 turns each selected part into the pose the operation
// recognises, step 2 tilts the selection by the set's angle, two buttons turn it by fixed angles
// in between, and Okay nests the parts into the build volume in one column or in a left and a
// right column (the left one optionally mirrored). The dental tool hosts a second instance and
// drives the two steps from its own buttons.

#include "ui/panels/FuncUI_Interface.h"

class QHideEvent;

namespace bvk {
class ScaffoldPart3D;
}

class Scaffold3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Scaffold3dFuncUI(QWidget* parent = nullptr);
    ~Scaffold3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    // Writes the packing options and the two column options, then nests with the scaffold set;
    // backup is not used.
    void execute(bool backup) override;
    // Only the operation's own activate.
    void activate() override;

    // The dental tool's form: the step rows and the column boxes hidden, the rotation buttons
    // shown unless hideRotation.
    void useDentalLayout(bool hideRotation);
    // The caption of step 0 ("识别") or step 1 ("角度"); empty for other steps.
    static QString stepText(int step);

public slots:
    void clickInit();
    void clickAdjust();

protected slots:
    void execToggleDual_(bool checked);

protected:
    void changeEvent(QEvent* event) override;
    // Replaces the base one: forgets step 1, and runs no onHide.
    void hideEvent(QHideEvent* event) override;

private:
    bvk::ScaffoldPart3D* scaffold() const;

    struct Form;
    Form* ui = nullptr;
    // Step 1 ran since the page was last shown or since the last step 2.
    bool initDone = false;
};
