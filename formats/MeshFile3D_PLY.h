#pragma once

#include "formats/MeshFile3D_Interface.h"
#include "foundation/TextHelpers.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bvk {

// Entry k turns a raw value of 1, 2, 4 or 8 bytes (k = 0..3), read as little-endian, into
// the value the file meant: unchanged for little-endian files, byte-reversed for big-endian.
using PlyByteOrder = std::array<uint64_t (*)(uint64_t), 4>;

const PlyByteOrder& gf_plyLittleEndian();
const PlyByteOrder& gf_plyBigEndian();

struct PlyProperty {
    uint8_t isScalar = 1;
    int32_t valueType = 0; // type codes of gf_plyTypeCode
    int32_t countType = 0; // lists only
    std::string name;      // lower case
};

// Role positions are property indices; kNoRole when no property plays the role.
struct PlyElement {
    static constexpr uint8_t kNoRole = 255;

    std::vector<PlyProperty> properties;
    std::string name; // lower case
    uint32_t count = 0;
    uint8_t x = kNoRole, y = kNoRole, z = kNoRole;
    uint8_t red = kNoRole, green = kNoRole, blue = kNoRole, alpha = kNoRole;
    uint8_t faceList = kNoRole;
};

// Typed reads of a binary body. A read that would run past the end gives 0, leaves the cursor
// where it was and clears ok().
class PlyBinaryCursor : public ByteReader
{
public:
    using ByteReader::ByteReader;

    // Integers in 32 bits: narrower ones extended by their sign, wider ones cut to the low
    // 32 bits, reals truncated toward zero (saturating; not-a-number gives INT32_MIN).
    int32_t readInt(int type, const PlyByteOrder& order);
    float readFloat(int type, const PlyByteOrder& order);
    // Counts: signed types sign-extended, so a negative count is huge and refused by size.
    uint64_t readUInt(int type, const PlyByteOrder& order);
    // Moves past a property of one record; false when it runs past the end.
    bool skipProperty(const PlyProperty& property, const PlyByteOrder& order);

private:
    bool readRaw(int type, const PlyByteOrder& order, uint64_t& bits);
};

// PLY polygon files: reads the ascii form and both binary byte orders, writes ascii or
// little-endian binary with positions, vertex normals and RGBA colours.
class MeshFile3D_PLY : public MeshFile3D_Interface
{
public:
    int formatType() const override;
    // Needs "ply" first and a format line; big-endian files switch byteOrder.
    bool detectMode() override;
    void parseText() override;
    void formatText() override;
    void parseBinary() override;
    void formatBinary() override;
    void clear() override;

    std::vector<uint32_t> vertexColors; // red in the lowest byte, then green, blue, alpha
    PlyByteOrder byteOrder = gf_plyLittleEndian();

private:
    // Colours grown to the vertex count, and the header of the written form.
    void beginSave(bool binary);
};

} // namespace bvk

// Fills elements from the header of text and returns where the body starts; text.size()
// with no element when the header is missing or refused.
size_t gf_plyParseHeader(std::vector<bvk::PlyElement>& elements, const std::string& text);
