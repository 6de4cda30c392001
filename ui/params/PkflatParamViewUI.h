#pragma once
// The view of flat packing on the platform: spacing, margins, tiny regions, fill factor and the
// rotation step, fixed at 90 degrees while the optimal orientation is sought.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class PkflatParamViewUI;
}

class PkflatParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit PkflatParamViewUI(QWidget* parent = nullptr);
    ~PkflatParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    // Signals stay live: a stored orientation shows the step 90 whatever was stored.
    void showParam() override;
    // Never refuses.
    bool saveParam() override;

protected:
    void changeEvent(QEvent* event) override;

protected slots:
    void execToggleOrient_(bool checked);

private:
    Ui::PkflatParamViewUI* ui;
};
