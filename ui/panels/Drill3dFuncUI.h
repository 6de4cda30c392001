#pragma once

// The drill panel: the hole shape and its sizes for the drilling operation; the operation
// builds the body at the picked face, update rebuilds it, Okay drills.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class DrillPart3D;
}

class Drill3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Drill3dFuncUI(QWidget* parent = nullptr);
    ~Drill3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override { executeAndReset(backup); }
    void reset() override { clearOperation(); }
    void refresh() override;
    void activate() override;
    void onHide() override { confirmPendingOperation(); }
    bool hasUpdate() override { return true; }
    bool hasBackup() override { return true; }

    // The size checks of the headed and slot shapes; a failed one shows its error.
    bool checkInputs();

protected slots:
    // index -1: the constructor's call, which builds no body.
    void execChangeShape_(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::DrillPart3D* drill() const;

    struct Form;
    Form* ui = nullptr;
};
