#pragma once
// The column-support view (stick sets) and its embedding operations: the net, tree and truss
// views put one into their form and show and save their own set through it. No input is refused:
// a too flat cone is warned about, a too small offset reinforcement is corrected after a question.
#include "ui/params/ParamViewUI_Interface.h"

#include "params/RebarParam.h"

class StickParamForm;

class StickParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit StickParamViewUI(QWidget* parent = nullptr);
    ~StickParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    void showParam() override;
    bool saveParam() override;

    // The stick fields of a set of any stick family, into the form and back.
    void showStick(const bvk::StickParam& param);
    void saveStick(bvk::StickParam& param);
    QString spaceLabelText() const;
    // For the net and truss views: no shape rows and none of the stick extras.
    void hideShapeControls();
    // For the tree trunk: the third shape is the cross; no stick extras.
    void useCrossShape();

    // A correction question whose answer changes nothing: text, then the recommended-value note.
    static void warnAutoCorrected(const QString& text);

public slots:
    void execChangeShape_(int index = 0);
    void execChangeSpace_(double value);

protected:
    void changeEvent(QEvent* event) override;

private:
    StickParamForm* m_form;
    // The source text of the third shape, translated whenever the texts are set.
    const char* m_thirdShape = nullptr;
};
