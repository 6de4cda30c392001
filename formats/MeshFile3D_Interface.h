#pragma once

#include "formats/FileXD_Interface.h"
#include "geometry/Mesh3D.h"

#include <cstddef>

namespace bvk {

struct MeshLists3D;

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
    // Builds mesh from a line reader's lists. A position that is not finite refuses the whole
    // file with the crashed-vertex message (false, no mesh). Index lists that name a missing
    // vertex cannot be triangulated: they are counted and reported by checkData with the faces
    // it removes itself.
    bool fromLists(const MeshLists3D& lists);
    // Counts the faces of lists that name a missing vertex, for checkData's report.
    void countFacesOutOfRange(const MeshLists3D& lists);
    // Faces a line reader left out for a negative or overlong corner count (noteLeftOut).
    void noteBadCounts(const MeshLists3D& lists);
    // Drops the faces of m that name a vertex m does not have; checkData reports them together
    // with every other face dropped for the same reason.
    void removeFacesOutOfRange(Mesh3D& m);
    // A position that is not finite empties mesh with the crashed-vertex message (false).
    bool keepFinitePositions();
    // Appends part to mesh; false (mesh emptied, reported) when the merged vertices would
    // outgrow 32-bit indices.
    bool appendChecked(const Mesh3D& part);

private:
    bool refuseCrashedVertices();

    size_t m_facesOutOfRange = 0;
};

} // namespace bvk
