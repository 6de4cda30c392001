#pragma once

#include "formats/MeshFile3D_Interface.h"

namespace bvk {

// 3D Studio meshes, read only. Every named object becomes a mesh of its own, moved by its
// local axes; the objects are merged at the end, overlapping ones set 5 mm apart along x.
class MeshFile3D_3DS : public MeshFile3D_Interface
{
public:
    int formatType() const override;
    bool isAscii() const override { return false; }
    // The file must start with the main chunk.
    bool detectMode() override;
    void parseBinary() override;
};

} // namespace bvk
