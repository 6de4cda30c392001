#pragma once

// The automatic repair of a Mesh3D with what it removed or joined.

#include "geometry/Mesh3D.h"

#include <cstdint>

namespace bvk {

// What a repair written back took away or joined; volumes in mm³.
struct RepairReport {
    uint32_t removedFragments = 0; // loose open pieces, small beside the part
    uint32_t removedFaces = 0;     // their faces
    uint32_t mergedShells = 0;     // closed shells that went into others (overlapping or inside)
    double mergedVolume = 0.0;     // volume they shared with the others
    uint32_t filledCavities = 0;   // cavities that became material
    double filledVolume = 0.0;
    uint32_t turnedShells = 0;     // closed shells turned inside out (to bound a solid or a cavity)
    uint32_t keptCavities = 0;     // cavities the result holds
    // A refused repair's: the part's edges of one face and of more than two faces, and those the
    // repair's last result still had.
    uint32_t openEdges = 0;
    uint32_t nonManifoldEdges = 0;
    uint32_t openEdgesLeft = 0;
    uint32_t nonManifoldEdgesLeft = 0;

    bool empty() const
    {
        return removedFragments == 0 && mergedShells == 0 && filledCavities == 0 && turnedShells == 0 && keptCavities == 0;
    }
};

// Mesh3D::autoFix, with what a repair written back took away or joined in report (when given), or
// for a refused one the edge counts.
// The repair's distances (the non-manifold split, the decimation cell) follow the mesh's size,
// so that a part repairs alike at any scale.
bool gf_autoFixMesh(Mesh3D& mesh, uint32_t flags, RepairFailure* failure, RepairReport* report);

} // namespace bvk
