#pragma once
// The view of 3D nesting: spacing no finer than the fitting precision, margins, and the rotation
// range of each axis; the optimal orientation turns only in steps of 0 or 90 degrees.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class PknestParamViewUI;
}

class PknestParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit PknestParamViewUI(QWidget* parent = nullptr);
    ~PknestParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    // Signals stay live; the stored angles replace the orientation presets.
    void showParam() override;
    // Refused (with an error) in optimal orientation while a step is neither 0 nor 90; those
    // steps are then set to 90 and nothing is written.
    bool saveParam() override;

protected:
    void changeEvent(QEvent* event) override;

protected slots:
    void execChangePrecs_(double value);
    void execToggleOrient_(bool checked);

private:
    Ui::PknestParamViewUI* ui;
};
