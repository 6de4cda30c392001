#pragma once

#include "formats/MeshFile3D_Interface.h"

namespace bvk {

// X3D scenes in their XML encoding. Writes one IndexedTriangleSet (X3D 3.3, Interchange);
// reads every IndexedFaceSet and IndexedTriangleSet with the Coordinate after it and sets
// shapes that would overlap side by side. Transforms, DEF/USE and appearances are not read.
class MeshFile3D_X3D : public MeshFile3D_Interface
{
public:
    int formatType() const override;
    bool isAscii() const override { return true; }
    // A tag named X3D (any letter case) within the first 1024 bytes.
    bool detectMode() override;
    void parseText() override;
    void formatText() override;
};

} // namespace bvk
