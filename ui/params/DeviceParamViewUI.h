#pragma once
// The view of a powder-bed device's process environment (a qualified type: one set per
// material and layer thickness). Values are clamped to the boxes' ranges on show and saved as
// shown; it never refuses.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class DeviceParamViewUI;
}

class DeviceParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit DeviceParamViewUI(QWidget* parent = nullptr);
    ~DeviceParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void showParam() override;
    bool saveParam() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::DeviceParamViewUI* ui;
};
