#pragma once

#include "formats/PolyFile2D_Interface.h"
#include "geometry/Point.h"

#include <cstdint>
#include <string>

namespace bvk {

// Common Layer Interface slice stacks, text ("ASCII") and binary form. Binary values are
// 32-bit (f32 coordinates, i32 counts) or 16-bit unsigned with a scale and an origin.
// Hatch records are read only while the stack's hatch flag is set.
class PolyFile2D_CLI : public PolyFile2D_Interface
{
public:
    PolyFile2D_CLI();

    int formatType() const override;
    // Loops oriented by their kind, then thickness and the cache file.
    void checkData() override;
    // The 16-bit form also needs every written value inside 0..65535: otherwise false and a
    // log line, and nothing is written.
    bool prepareSave() override;
    // Text when "$$ASCII" occurs within the first 2048 bytes.
    bool detectMode() override;
    // A record with fewer values than its count, or no "$$GEOMETRYEND" (a file cut short),
    // refuses the whole file; so do more than kMaxLayers layers.
    void parseText() override;
    void formatText() override;
    // A record cut short or with a negative count, or fewer layers than "$$LAYERS" lists,
    // refuses the whole file.
    void parseBinary() override;
    void formatBinary() override;
    // "scale,originX,originY," selects the 16-bit form; anything shorter the 32-bit form.
    void setOptions(const std::string& options) override;

    Point<2, float> origin;   // mm, added before scaling in the 16-bit form
    int64_t valueBytes = 4;   // 4 or 2

private:
    // Unit factor, the offset where the geometry starts and the layer count the header lists
    // (0 without one). False, the file refused, for a unit that is not a positive number.
    bool readHeader(float& unitFactor, size_t& dataStart, int64_t& listedLayers, size_t end);
    // sixteenBits: DIMENSION is the box as the 16-bit values give it back, origin included.
    void appendHeader(const char* form, float unitFactor, bool sixteenBits);
    // For a binary file whose header lists no layer count: false, the file refused, when its
    // layers end more than half a layer below the top of the header's dimension.
    bool reachesListedTop();
    bool fitsSixteenBits() const;

    float m_listedTop = 0.0f; // mm, the top of the header's dimension; NaN without one
};

} // namespace bvk
