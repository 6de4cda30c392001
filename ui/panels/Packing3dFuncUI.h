#pragma once

// The packing panel: lays the selected parts side by side on the platform (flat packing) or
// packs them into the build volume (nesting). Okay writes the packing options record, hands the
// chosen parameter set to the operation of the checked mode and runs it; the record also keeps
// each mode's last parameter name, restored when the mode is chosen again. The panel holds no
// operation pointer: it asks the packers' instance getters each time.

#include "ui/panels/FuncUI_Interface.h"

class QResizeEvent;

namespace bvk {
class Function3D;
class PknestParam;
} // namespace bvk

class Packing3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Packing3dFuncUI(QWidget* parent = nullptr);
    ~Packing3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    void activate() override;

    // Flat packing over the whole platform with the flat set used last (the dental automatic
    // processing calls it before it presses Okay on this page).
    void resetFlat();
    // Flat mode with only the parameter row shown (the dental tool's instance).
    void useDentalLayout();

    // A nesting with param; the caller fills the packing options first. False, with the
    // spacing error, when the grid of the volume would be too large; nothing runs then.
    static bool nestWithParam(bvk::PknestParam* param, bool scaffoldMode);

protected slots:
    void execChangeMode_(bool checked = false);
    void execChangeSize_(double value = 0.0);
    void execChangeSplit_(int index = 0);
    void execClickGroup_(bool checked);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Runs the operation's execute; true when it started a background job.
    virtual bool runOperation(bvk::Function3D* op, bool backup);

private:
    void applyParamLabelWidth(int shapeWidth, int sizeXWidth);

    struct Form;
    Form* ui = nullptr;
};
