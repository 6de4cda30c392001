#pragma once

#include "formats/FileXD_Interface.h"
#include "geometry/Mesh3D.h"

namespace bvk {

// Base of the mesh formats: a load fills mesh, a save writes it.
class MeshFile3D_Interface : public FileXD_Interface
{
public:
    // Drops faces that name a missing vertex, applies the unit scale, sets the box and writes
    // the mesh to the cache file of the digest.
    void checkData() override;
    // Recomputes the face normals the writers store; false while no mode is set.
    bool prepareSave() override;
    bool isEmpty() const override { return !mesh.isPresent(); }
    void clear() override;

    Mesh3D mesh;

protected:
    // Drops the faces of m that name a vertex m does not have; returns how many went.
    static size_t removeFacesOutOfRange(Mesh3D& m);
    // The log line of removed faces; nothing for 0.
    void reportFacesOutOfRange(size_t removed) const;
    // A position that is not finite empties mesh with the crashed-vertex message (false).
    bool keepFinitePositions();
    // Appends part to mesh; false (mesh emptied, reported) when the merged vertices would
    // outgrow 32-bit indices.
    bool appendChecked(const Mesh3D& part);
};

} // namespace bvk
