#pragma once

// The height placement panel: turns the selected parts over and orients them to the least or
// greatest height or the least footprint, through the layout document (no operation object).

#include "ui/panels/FuncUI_Interface.h"

class QCheckBox;
class QHBoxLayout;

class Adjust3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Adjust3dFuncUI(QWidget* parent = nullptr);
    ~Adjust3dFuncUI() override;

    void initStyles() override;
    void initConnects() override;
    // backup is not used.
    void execute(bool backup) override;

    // The dental automatic run's choices, set without a click so the exclusions do not run.
    void loadAutoOptions();

protected slots:
    void execChangeHgtZ_(bool checked);

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Form;
    Form* ui = nullptr;
};
