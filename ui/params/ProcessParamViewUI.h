#pragma once
// The slice-plan view: the whole slicing and scan plan of one material at one layer thickness,
// as seven pages behind a row of page buttons (section, initial layers, part, support, up-skin,
// down-skin, field stitching). The view copies scan plans between regions, restores defaults
// and checks the fields against each other on every save: one refusal (a fill size above the
// stitching width in automatic stitching) and at most one question. GUI thread only.
#include "params/ScanPlan.h"
#include "ui/params/ParamViewUI_Interface.h"

class PlanSliceItemUI;

namespace bvk {
class ProcessParam;
}
namespace Ui {
class ProcessParamViewUI;
}

class ProcessParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit ProcessParamViewUI(QWidget* parent = nullptr);
    ~ProcessParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    void showParam() override;
    // The working copy holds the new values even when a check refuses.
    bool saveParam() override;
    // Only the editing group: the page buttons stay usable for browsing.
    void setReadOnly(bool readOnly) override;

    QSize sizeHint() const override;

public slots:
    void execChangeMenu_();
    void execClickDefault_(bool noDlg);
    void execClickCopy_();
    void execClickPaste_();
    void execClickToall_();
    void execClickShell_(bool checked);
    void execChangeScanFreq_(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    PlanSliceItemUI* currentPlanItem() const;
    bool checkConsistency(const bvk::ProcessParam& p);

    Ui::ProcessParamViewUI* ui;
    // Fill size 0: nothing usable has been copied.
    ScanPlan m_clipboard;
    int m_naturalHeight = 0;
};
