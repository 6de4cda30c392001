#pragma once

// Format ids, suffixes, names and dialog filters, and the option texts the export hands to the
// slice formats. Nothing outside this layer names a format class.

#include "geometry/Primitive.h"
#include "params/NumberLists.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

// Ids 0-8 are mesh formats, 9-13 slice formats; the order is the order of the filters.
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

// The format of the path's suffix, in any letter case; kFormatNone when none takes it.
FileFormatType gf_formatTypeOfPath(const QString& path);
// Lower-case suffix; empty for kFormatNone and any other value.
QString gf_formatSuffix(int id);
QString gf_formatDisplayName(int id);
// "Display name (*.suffix)".
QString gf_formatFilterText(int id);
// One filter over every readable suffix, then (unless compact) one entry per readable format.
QStringList gf_openFileFilter(bool compact);
// False for the read-only 3DS and for kFormatNone.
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
