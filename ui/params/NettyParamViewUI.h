#pragma once
// The net-support view: the column rows through an embedded stick view, then the grid settings.
// A block size below three pivot spacings is raised to 4.5 spacings after a question.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class NettyParamViewUI;
}

class NettyParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit NettyParamViewUI(QWidget* parent = nullptr);
    ~NettyParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void showParam() override;
    bool saveParam() override;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::NettyParamViewUI* ui;
};
