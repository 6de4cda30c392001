#pragma once

#include "formats/MeshFile3D_Interface.h"
#include "formats/MeshFile3D_PLY.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace bvk {

// Legacy VTK files holding POLYDATA points and polygons, or an UNSTRUCTURED_GRID's points and
// its triangle, quad and polygon cells, in text ("ASCII") or binary ("BINARY"); cells as
// records of a count and its corners, or (version 5, VTK 9's default) as OFFSETS and
// CONNECTIVITY arrays. Binary numbers are big-endian, as the published legacy format has them;
// a binary file that only fits when read little-endian (as this program wrote them before) is
// read so. Other sections are ignored.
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
        std::string type;    // the third word of the keyword's line (a cell section's total)
        size_t data = 0;     // just after the keyword's line
    };
    // The data set word (POLYDATA, else UNSTRUCTURED_GRID) before end; grid for the latter.
    bool findDataset(size_t end, size_t& at, bool& grid) const;
    // The section keyword searched from the data set word; false without one.
    bool findSection(Section& out, const char* keyword, size_t end) const;
    // The text cells as polygon lists (grid cells that are no faces left out); false when they
    // are missing, cut short or do not fit their counts.
    bool readTextCells(MeshLists3D& lists, size_t end) const;
    // The binary points and polygon records in one byte order: 0 when they fit (badIndices
    // counts corners outside the points), 1 when the points do not, 2 when the records do not.
    int readBinaryLists(const PlyByteOrder& order, MeshLists3D& lists, size_t& badIndices) const;
    void writeHeader(bool binary);
};

} // namespace bvk
