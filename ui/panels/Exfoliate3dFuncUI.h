#pragma once

// The feature peel panel: takes the part to peel and the surface-patch part from the selection
// and sets the thickness and overlap, which are stored as settings only when applied.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class ExfoliatePart3D;
}

class Exfoliate3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Exfoliate3dFuncUI(QWidget* parent = nullptr);
    ~Exfoliate3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    // The page offers no backup, so the host's hidden backup box never reaches the operation.
    void execute(bool backup) override;
    void reset() override;
    void activate() override { activateAndReset(); }
    bool hasCancel() override { return true; }

protected slots:
    void execClickSelect_();
    void execChangeThick_(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::ExfoliatePart3D* peel() const;

    struct Form;
    Form* ui = nullptr;
};
