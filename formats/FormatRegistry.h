#pragma once

// Format ids and their one table (suffix, name, kind, reader and writer, encodings), dialog
// filters, and the option texts the export hands to the slice formats. Nothing outside this
// layer names a format class. A new format is one row in FormatRegistry.cpp; callers ask for
// traits, never for ranges of ids.

#include "geometry/Primitive.h"
#include "params/NumberLists.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

// The ids are stored in settings and files: never renumber. The order is the order of the filters.
enum FileFormatType : int {
    kFormatStl = 0,
    kFormatObj = 1,
    kFormatAmf = 2,
    kFormat3mf = 3,
    kFormatOff = 4,
    kFormatPly = 5,
    kFormatX3d = 6,
    kFormat3ds = 7,
    kFormatVtk = 8,
    kFormatSlc = 9,
    kFormatCli = 10,
    kFormatSvg = 11,
    kFormatJpg = 12,
    kFormatGoo = 13,
    kFormatNone = 14, // a suffix no format takes
};
// Ids 0 .. kFormatCount - 1 are formats.
constexpr int kFormatCount = kFormatNone;

// What a format is and does; a format has exactly one of kMeshFormat and kSliceFormat.
enum FormatTrait : unsigned {
    kMeshFormat = 1,  // a triangle mesh
    kSliceFormat = 2, // a stack of layers
    kReadable = 4,    // has a reader
    kWritable = 8,    // has a writer
    kWholeStack = 16, // writes the layers of all parts into one file (a fixed export way)
};

// Encoding flags of the export page: what the writer is asked for.
enum FormatEncoding : int {
    kEncodeBinary = 1,
    kEncodeBinary16 = 2, // 16-bit binary (CLI)
    kEncodeBinaryZip = 4,
    kEncodeText = 8,
    kEncodeTextZip = 16,
};

struct MeshFileData;
// One load into the record (digest and fault included); one save that consumes its data.
using FormatReader = void (*)(MeshFileData& record, const QString& path);
using FormatWriter = bool (*)(MeshFileData& record, const QString& path, int mode);

// False for kFormatNone and any value that is no format.
bool gf_formatHas(int id, unsigned trait);
// The reader or writer of the format; null when it has none.
FormatReader gf_formatReader(int id);
FormatWriter gf_formatWriter(int id);
// The encoding flags the writer offers, ascending; empty when it writes nothing.
std::vector<int> gf_formatEncodings(int id);

// The format of the path's suffix, in any letter case; kFormatNone when none takes it.
FileFormatType gf_formatTypeOfPath(const QString& path);
// Lower-case suffix; empty for kFormatNone and any other value.
QString gf_formatSuffix(int id);
QString gf_formatDisplayName(int id);
// "Display name (*.suffix)".
QString gf_formatFilterText(int id);
// One filter over every readable suffix, then (unless compact) one entry per readable format.
QStringList gf_openFileFilter(bool compact);
// False for the read-only 3DS and for kFormatNone; true for values outside the table.
bool gf_isWritableFormat(int id);
// Filters of the mesh formats that can be written.
QStringList gf_meshWriteFormatNames();
// Suffix of a layer-image kind: 0 raw, 1 JPEG, 2 BMP.
QString gf_sliceImageSuffix(int kind);

// Option texts: every value followed by ",".
void gf_cliOptionText(std::string& out, float scale, float originX, float originY);
void gf_svgOptionText(std::string& out, int offsetX, int offsetY, float scale);
void gf_imageOptionText(std::string& out, uint32_t fill, uint32_t background, int width, int height, float dpi,
                        float pixelsPerMm, int supersampling, uint8_t kind, uint8_t greyLevels);

// Pixels per millimetre that fit the box's x and y extent into width x height; 1 for an empty box.
float gf_fitImageScale(int width, int height, const bvk::Primitive<3, 2, float>& box);
