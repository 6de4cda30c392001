#pragma once

// The statistics panel: triangles, vertices, volume, area and centroid of the selected parts,
// their mass in the chosen material and an estimate of the powder the job uses.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class CountPart3D;
}

class GeometryFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit GeometryFuncUI(QWidget* parent = nullptr);
    ~GeometryFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void activate() override;
    // Leaving the page ends the statistics mode: the operation has type 0, so nothing else would.
    void onHide() override;

    // The powder estimate in grams: the mass plus the loose powder filling the plate up to the
    // top of the layout, less the parts. A loss outside [0, 1) counts as 0.
    static float powderEstimate(float mass, float volume, float area, float height, float loss, float loose);

protected slots:
    void execChangeDensity_(int index);
    void execSyncData_();

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::CountPart3D* counter() const;

    struct Form;
    Form* ui = nullptr;
};
