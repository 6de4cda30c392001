#pragma once
// The tree-support view: the trunk through an embedded stick view (third shape: cross), the stump
// through an embedded rebar view and the stump's own settings, and the branch framework whose
// length ranges follow the node spacing.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class TreedParamViewUI;
}

class TreedParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit TreedParamViewUI(QWidget* parent = nullptr);
    ~TreedParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    void showParam() override;
    bool saveParam() override;

    QSize sizeHint() const override;

public slots:
    void execChangeNodeSpace_(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::TreedParamViewUI* ui;
};
