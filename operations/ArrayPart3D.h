#pragma once

// Array and mirror copies: the array panel copies the selected parts on a grid or a circle,
// the mirror panel copies one part reflected in the axis planes through the origin. Previews
// are matrices drawn in the dump colour until execute hands them to the layout document.
// A reflected copy is stored with its reflected mesh turned outward (Layout3D::copyPart).

#include "operations/Function3D.h"
#include "scene/Layout3D.h"

#include <vector>

namespace bvk {

class ArrayPart3D : public Function3D
{
    Q_OBJECT

public:
    std::vector<Part3D*> parts;
    std::vector<Matrix4> matrices; // one per copy
    int counts[3] = {0, 0, 0};
    float spacings[3] = {0, 0, 0};
    bool circular = false;
    // Written by the panels before activate: true array panel, false mirror panel.
    bool arrayMode = true;

    static ArrayPart3D* instance(QObject* parent = nullptr);

    // count copies on a circle of radius about the parts' box centre.
    void setCopies(int count, float radius);
    // counts[0] columns by counts[1] rows; the first cell is the parts' own place.
    void setGrid(const int counts[2], const float spacings[2]);
    // One reflection in the planes of the chosen axes; none clears the previews.
    void setMirror(bool x, bool y, bool z);

    void resetData() override;
    void updateParts() override;
    bool isMultiSelect() override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;

signals:
    // disXy the default gap (mm), disZ the larger X or Y extent of the parts' common box.
    void syncData(float disXy, float disZ);
    void syncMirr(bool isOk);

private:
    explicit ArrayPart3D(QObject* parent);
    void rebuildPreviews();
};

} // namespace bvk
