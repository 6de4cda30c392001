#pragma once

#include "formats/MeshFile3D_Interface.h"

namespace bvk {

// Wavefront OBJ, always text: "v" positions and "f" polygons are read, every other line is
// ignored; positions and triangles are written.
class MeshFile3D_OBJ : public MeshFile3D_Interface
{
public:
    int formatType() const override;
    bool isAscii() const override { return true; }
    // Takes every file with the suffix, without looking at it.
    bool detectMode() override;
    void parseText() override;
    void formatText() override;
};

} // namespace bvk
