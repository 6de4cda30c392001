#pragma once

// The measuring panel: five measurements (information, distance, included angle, circle,
// wall thickness), what each click picks, and the operation's result text shown unchanged. It
// applies nothing; the host shows only its close button.

#include "ui/panels/FuncUI_Interface.h"

class QComboBox;

namespace bvk {
class MeasurePart3D;
}

class Measure3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Measure3dFuncUI(QWidget* parent = nullptr);
    ~Measure3dFuncUI() override;

    // The circle kinds (three points, cylinder, sphere) as fillPickKinds fills pick kinds.
    static void fillCircleKinds(QComboBox* combo);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    // Empties the ticks, the operation and the result.
    void reset() override;
    void activate() override;
    bool hasOkay() override { return false; }
    QSize sizeHint() const override;

protected slots:
    void execChangeOption_();
    void execChangeInfo_(int index);
    void execChangeDist_(int index);
    void execChangeAngle_(int index);
    void execChangeCirc_(int index);
    void execChangeThick_(int index);
    void execSyncInfo_(bool isOk);
    void execSyncDist_(bool isBeg, bool isEnd);
    void execSyncCirc_(bool is1st, bool is2nd, bool is3rd);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bvk::MeasurePart3D* measure() const;
    void showResult();

    struct Form;
    Form* ui = nullptr;
};
