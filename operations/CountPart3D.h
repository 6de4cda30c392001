#pragma once

// Part statistics and stepping: the operation behind the part-count panel (mode 1, one part at
// a time) and the geometry-statistics panel (mode 2: volume, area, counts and centroid of the
// selection). Its id is 0, the value of no operation, so it follows the selection whenever no
// operation is current. It draws nothing of its own and runs no job.

#include "operations/Function3D.h"

#include "scene/Part3D.h"

#include <QMetaType>

namespace bvk {

class CountPart3D : public Function3D
{
    Q_OBJECT

public:
    // 1 stepping, 2 statistics, 0 until a panel sets it (before activate).
    int mode = 0;

    static CountPart3D* instance(QObject* parent = nullptr);

    bool isMultiSelect() override;
    void activate() override;
    void updateParts() override;

    // Deselects every part, then selects the part (low 16 bits) or, for 0, only announces the
    // empty selection.
    void selectPart(int partId);
    // parts, when empty, is filled with the visible selected parts. With exactly one, the volume
    // centroid of pickedPart's mesh under its transform; else (0, 0, 0).
    Point<3, float>& pickedCentroid(Point<3, float>& out, std::vector<Part3D*>& parts);
    // Summed volume (mm^3) and area (mm^2).
    void sumVolumeArea(float out[2], std::vector<Part3D*>& parts);
    // Summed face and vertex counts of the parts with a mesh.
    void sumFacesVertices(unsigned out[2], std::vector<Part3D*>& parts);

signals:
    void syncData();
    void syncPart(bvk::Part3D* part);

private:
    explicit CountPart3D(QObject* parent);
};

} // namespace bvk

Q_DECLARE_METATYPE(bvk::Part3D*)
