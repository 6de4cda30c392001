#pragma once

// The tie-rod panel: the rod parameter set, and whether Okay merges the rods into the part's
// mesh or adds them as a separate body. The rods themselves are placed in the layout view and
// live in the operation.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class FortifyPart3D;
}

class Fortify3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Fortify3dFuncUI(QWidget* parent = nullptr);
    ~Fortify3dFuncUI() override;

    // Merge checked and both choices disabled (the dental tool always merges).
    void setMergeOnly();

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    void reset() override { confirmClearOperation(); }
    void activate() override;
    void onHide() override { confirmPendingOperation(); }
    bool hasCancel() override { return true; }

protected slots:
    void execUpdateMesh_(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::FortifyPart3D* fortify() const;

    struct Form;
    Form* ui = nullptr;
};
