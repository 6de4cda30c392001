#pragma once
// The lattice hollowing view: the unit-cell mesh and the preview picture are picked from files
// straight into the working copy (their bytes travel with the set); the branch size is edited.
#include "ui/params/ParamViewUI_Interface.h"

namespace Ui {
class HollowParamViewUI;
}

class HollowParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit HollowParamViewUI(QWidget* parent = nullptr);
    ~HollowParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    void showParam() override;
    // Never refuses.
    bool saveParam() override;

    QSize sizeHint() const override;

public slots:
    // A cancelled dialog, a file that does not load or that holds slice layers change nothing.
    void execChangeMesh_();
    // A cancelled dialog or an unreadable picture changes nothing.
    void execChangeImage_();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The stored picture, or none: a set without one must not show the previous set's.
    void showImage();

    Ui::HollowParamViewUI* ui;
};
