#pragma once

// Feature peel: the region of a subject part that a hull around a tool part covers becomes a
// "_face" part, and the subject minus a slightly smaller hull a "_base" part, so that the two
// share a band as wide as the overlap. The hull is the intersection of the tool's silhouettes
// along X, Y and Z, each inflated by the thickness and extruded through the tool's extent.
//
// Silhouette coordinates: along X (u, v) = (y, z), along Y (x, z), along Z (x, y).

#include "external/ClipPath64.h"
#include "geometry/Mesh3D.h"
#include "operations/Function3D.h"

#include <vector>

namespace bvk {

class CgalMesh3D;

class ExfoliatePart3D : public Function3D
{
    Q_OBJECT

public:
    Paths64 outlines[3];     // the tool's silhouette loops along X, Y, Z (micrometres)
    Mesh3D subjectMesh;      // the subject in world coordinates, invalid faces removed
    Mesh3D baseMesh;         // the "_base" result
    Mesh3D faceMesh;         // the "_face" result
    std::vector<Point<3, float>> toolPositions; // the tool's vertices in world coordinates
    Mesh3D toolMesh;         // the tool's faces (positions unused: toolPositions hold them)
    Part3D* toolPart = nullptr;

    static ExfoliatePart3D* instance(QObject* parent = nullptr);

    // The first selected part as subject (colour mode 1) or tool (colour mode 2): 0 nothing
    // selected, 2 it is the other role's part (slot cleared), 1 taken.
    int pickSubject();
    int pickTool();

    void resetData() override;
    // backup keeps the subject and the tool.
    void execute(bool backup) override;
    bool isEmpty() override;

    // The job's steps (background thread). prepare reads both parts under the scene lock;
    // false, with a message when the subject is no solid, when either part or the tool's mesh
    // is missing. peel fills faceMesh and baseMesh with the thickness and overlap in mm; false
    // unless both hold faces.
    bool prepare(int subjectId, int toolId);
    bool peel(float thickness, float overlap);
    // outlines[axis] from toolPositions.
    void computeOutline(int axis);
    // out := the hull of the silhouettes offset by offset µm; false (out cleared) when a prism
    // is missing or not a solid, or a boolean fails.
    bool intersectOutlines(CgalMesh3D& out, int offset);
    // The prism of outlines[axis] offset by offset µm, from 1 mm + offset below to 1 mm +
    // offset above the tool along the axis; true when it has faces.
    bool extrudeOutline(Mesh3D& out, int axis, int offset) const;

private:
    explicit ExfoliatePart3D(QObject* parent);
};

} // namespace bvk
