#pragma once
// The view of a build platform: the grid of sub-platforms (sizes, counts, gaps), its overall size
// derived both ways, the round shape, stitching, and the fixing screws placed automatically or
// by coordinates. The platform image passes through unchanged.
#include "ui/params/ParamViewUI_Interface.h"

class QComboBox;

namespace Ui {
class BenchParamViewUI;
}

class BenchParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit BenchParamViewUI(QWidget* parent = nullptr);
    ~BenchParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    // Signals stay live, so the derived sizes and enabled states follow the values shown.
    void showParam() override;
    // Never refuses.
    bool saveParam() override;

    // Square and round, keeping the current index without an activation (the packing panel).
    static void fillShapeCombo(QComboBox* combo);

protected:
    void changeEvent(QEvent* event) override;

protected slots:
    // Shape, counts or sub-platform sizes changed.
    void execChangeSize_(int index = 0);
    // The overall size edited: the sub-platform size follows (gaps left out until the next
    // execChangeSize_).
    void execChangeDim_(double value = 0);
    void execToggleSingle_(bool checked);
    // Screws at the corners (square) or on the axes (round), at a margin the user gives.
    void execClickAuto_();
    // One screw from "x y" typed by the user.
    void execClickAdd_();

private:
    void addBoltItem(float x, float y);

    Ui::BenchParamViewUI* ui;
};
