#pragma once
// The dental scaffold view: tilt, adjustment step and fitting error of the scaffold, and the
// spacing, part height and edge margin used when its parts are laid out. No checks.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class ScaffoldParamViewUI;
}

class ScaffoldParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit ScaffoldParamViewUI(QWidget* parent = nullptr);
    ~ScaffoldParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void showParam() override;
    // Never refuses.
    bool saveParam() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::ScaffoldParamViewUI* ui;
};
