#pragma once

// The text label panel: text, font family, bold and italic, depth, sunken or raised. The
// choices are the label settings shared with the operation; refresh writes them, rebuilds the
// text mesh and re-places the labels still pending.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class LabelPart3D;
}

class Label3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Label3dFuncUI(QWidget* parent = nullptr);
    ~Label3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override { executeOperation(backup); }
    void reset() override { confirmClearOperation(); }
    void refresh() override;
    void activate() override { activateAndRefresh(); }
    void onHide() override { confirmPendingOperation(); }
    bool hasCancel() override { return true; }
    bool hasUpdate() override { return true; }

protected slots:
    void execChangeFont_();
    void execChangeTextColor_();

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::LabelPart3D* label() const;

    struct Form;
    Form* ui = nullptr;
};
