#pragma once
// The rod form shared by the stick and rebar views (and, through them, the net, tree and truss
// views): the widgets and the operations both views run on them. Included by those views'
// sources only.
#include "ui_StickParamForm.h"

#include "params/RebarParam.h"

#include <QString>

class StickParamForm : public Ui::StickParamForm {
public:
    // The shape rule: circle divisions, solid and edge interconnection follow the chosen shape.
    void applyShape();
    // Solid, edge interconnection and offset reinforcement are not the embedding family's.
    void hideStickExtras();
    // Units, the critical angle caption and the shape list; an empty caption leaves two shapes.
    void updateFormTexts(const QString& thirdShape);
    // The rod into the boxes; the shape list follows edges (4 block, 2 the third shape).
    void showRebarFields(const bvk::RebarSettings& rod);
    // The boxes into the rod, with the tilt warning when the cone is too flat for its height.
    void saveRebarFields(bvk::RebarSettings& rod);
};
