#pragma once

// Quick stretch: a nearly flat face region grown from a clicked face is pushed along its mean
// normal. Type 0 moves the region and joins it to the rest by side walls, type 1 moves its
// vertices, type 2 makes the part the slab the region sweeps. The result is built in world
// coordinates and replaces the part's mesh with an identity transform.
//
// Threads: the panel, the picks and execute run on the GUI thread and alone touch the
// operation's members. execute copies them into a StretchJob that the job alone reads; the
// picked mesh is the part's, read under the scene lock.

#include "geometry/MeshFaceSets.h"
#include "operations/Function3D.h"

#include <cstdint>

namespace bvk {

// What one stretch job works on: the operation's values as execute found them.
struct StretchJob {
    PickRecord region;
    LoopList outline;
    float distance = 0.0f;
    uint8_t type = 0;
};

class StretchPart3D : public Function3D
{
    Q_OBJECT

public:
    PickRecord region;    // the picked faces, the part's matrix, unit normal and centre
    LoopList outline;     // outline rings of the region in world mm, first point repeated
    float distance = 0.0f; // mm along the region's normal, signed
    uint8_t type = 0;

    static StretchPart3D* instance(QObject* parent = nullptr);

    void setDistance(float mm);
    // job := copies of region, outline, distance and type (GUI thread).
    void prepareJob(StretchJob& job) const;
    // out := the stretched mesh in world coordinates (background thread); true when it has
    // vertices and faces.
    static bool stretchMesh(const StretchJob& job, Mesh3D& out);

    void resetData() override;
    void updateFaces(bool isOk) override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;

private:
    explicit StretchPart3D(QObject* parent);
};

} // namespace bvk
