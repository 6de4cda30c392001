#pragma once
// The print-time view: machine times and factors of the print-time estimate, and the estimate
// of the scan data prepared for export shown as a message. No checks.
#include "ui/params/ParamViewUI_Interface.h"

#include <cstdint>

namespace Ui {
class TimingParamViewUI;
}

namespace bvk {
class TimingParam;
}

class TimingParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    // Whole seconds of the scan data prepared for export under the timing.
    using Estimator = int32_t (*)(const bvk::TimingParam& timing);

    explicit TimingParamViewUI(QWidget* parent = nullptr);
    ~TimingParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void showParam() override;
    // Never refuses.
    bool saveParam() override;

    QSize sizeHint() const override;

    // The estimate lives in the slicing layer, which this layer does not link: the program
    // installs it at start-up. Without one there is no scan data and the estimate is zero.
    static void setEstimator(Estimator estimator);
    // "预估打印总时间为【天-时:分:秒】：" and the bracketed duration, as an information message.
    static void showEstimate(const bvk::TimingParam& timing);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::TimingParamViewUI* ui;
};
