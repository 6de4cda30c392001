#pragma once
// The rebar view (extra rods), on the rod form of the stick view without its stick rows; the
// tree view embeds one for its stump.
#include "ui/params/ParamViewUI_Interface.h"

#include "params/RebarParam.h"

class StickParamForm;

class RebarParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit RebarParamViewUI(QWidget* parent = nullptr);
    ~RebarParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    void showParam() override;
    bool saveParam() override;

    void showRebar(const bvk::RebarSettings& rod);
    void saveRebar(bvk::RebarSettings& rod);
    // For the tree stump: no cone height and penetration depth.
    void hideHeightControls();

public slots:
    void execChangeShape_(int index = 0);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The third shape's text in the current language: the line, or none.
    QString thirdShapeText() const;

    StickParamForm* m_form;
    // The line shape, offered only while a rod made by another family shows it.
    bool m_lineShape = false;
};
