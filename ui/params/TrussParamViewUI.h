#pragma once
// The truss-support view: basic settings, the pivot columns through an embedded stick view, the
// truss connection and the truss framework. The connection thickness follows the rib thickness;
// a connection without thickness uses the pivot limit and scattered pivots.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class TrussParamViewUI;
}

class TrussParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit TrussParamViewUI(QWidget* parent = nullptr);
    ~TrussParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    void showParam() override;
    bool saveParam() override;

    QSize sizeHint() const override;

public slots:
    // Either thickness box changed; the sender tells which.
    void execChangeThick_(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::TrussParamViewUI* ui;
};
