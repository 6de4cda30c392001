#pragma once
// The shoe-mould view: shell, hollow cells, drain holes and inner holes. The cell size stays
// 0.5 mm below the gap and the hole widths within the cell size while editing; saving warns
// (and stores anyway) when the drain holes cannot support themselves.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class ShoesParamViewUI;
}

class ShoesParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit ShoesParamViewUI(QWidget* parent = nullptr);
    ~ShoesParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    void showParam() override;
    // Never refuses.
    bool saveParam() override;

    // Whether drain holes of this width and height cannot support themselves while printing.
    static bool isSelfSupportBroken(float holeWidth, float holeHeight);

public slots:
    void execChangeSpace_(double value);
    void execChangeSize_(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::ShoesParamViewUI* ui;
};
