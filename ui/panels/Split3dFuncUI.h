#pragma once

// The split panel: topology mode splits the selected parts into their connected pieces,
// dropping pieces with too few triangles; selection mode splits a target part along the faces
// picked on it. The dental tool shows a reduced form with the minimum row only.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class SplitPart3D;
}

class Split3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Split3dFuncUI(QWidget* parent = nullptr);
    ~Split3dFuncUI() override;

    // Both status pictures empty and the face count 0.
    void clearPickStatus();
    // Topology only: every control but the minimum row hidden.
    void useDentalLayout();
    void showMinimumRow(bool visible);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    // Never backs up: the page shows no backup box, so the host's flag is stale here.
    void execute(bool backup) override;
    void activate() override;

protected slots:
    void execToggleOption_();
    void execClickTarget_();
    void execSyncFace_(int num);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::SplitPart3D* split() const;

    struct Form;
    Form* ui = nullptr;
};
