#pragma once

#include "formats/MeshFile3D_Interface.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bvk {

// Legacy VTK files holding POLYDATA points and polygons, in text ("ASCII") or binary
// ("BINARY"). Binary numbers are little-endian, unlike the published legacy format: files
// written here rely on it. Other sections are ignored.
class MeshFile3D_VTK : public MeshFile3D_Interface
{
public:
    int formatType() const override;
    // Needs "vtk" and then "ASCII" (text) or "BINARY" in the head.
    bool detectMode() override;
    void parseText() override;
    void formatText() override;
    void parseBinary() override;
    void formatBinary() override;

private:
    struct Section {
        int64_t count = 0;   // 0 when the keyword or its numbers are missing
        std::string type;    // the third word of the keyword's line
        size_t data = 0;     // just after the keyword's line
    };
    // The section keyword searched from the POLYDATA word; false without POLYDATA.
    bool findSection(Section& out, const char* keyword, size_t end) const;
    void writeHeader(bool binary);
};

} // namespace bvk
