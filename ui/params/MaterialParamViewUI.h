#pragma once
// The view of a powder material: density, loose density and the nitrogen ban, with a hint to
// ban nitrogen when the name looks like titanium. Price and money are kept, not edited.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class MaterialParamViewUI;
}

class MaterialParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit MaterialParamViewUI(QWidget* parent = nullptr);
    ~MaterialParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void showParam() override;
    // Never refuses.
    bool saveParam() override;

    // The ranges step of this view, shared with views whose forms need no more: heights only.
    static void setupFormRanges(QWidget* view);
    // Whether a base name looks like a titanium alloy (case-sensitive).
    static bool isTitaniumName(const QString& baseName);

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::MaterialParamViewUI* ui;
};
