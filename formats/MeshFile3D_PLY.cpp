/*
 * Reads PLY text or binary data into vertex, face and colour lists, and writes a mesh in either
 * form. detectMode() sets mode and byteOrder from the file's head. The parse methods then have
 * gf_plyParseHeader() turn the header into elements whose role positions tell coordinates, colours
 * and face lists apart. They walk the elements in header order, as the records lie in the data,
 * and hand the lists to fromLists() at the end, so a damaged file is reported before that call. On
 * saving, beginSave() comes first: it restarts fileData and sizes vertexColors.
 */
#include "formats/MeshFile3D_PLY.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshLists3D.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/XmlStream.h"
#include "params/NumberLists.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace bvk {

namespace {

constexpr size_t kHeadBytes = 1024;
constexpr size_t kVertexRecord = 28; // six float32 and four colour bytes
constexpr size_t kFaceRecord = 13;   // uint8 3 and three uint32
constexpr uint32_t kNewColour = 0xFF000000u; // black, opaque

uint64_t keep(uint64_t v)
{
    return v;
}

// Bits above the low 16 are masked off: 0x1234 becomes 0x3412.
uint64_t swap2(uint64_t v)
{
    return ((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu);
}

// Each half is swapped by itself and the halves trade places: 0x11223344 gives 0x4433 for the
// upper half and 0x2211 for the lower, so 0x44332211.
uint64_t swap4(uint64_t v)
{
    return (swap2(v & 0xFFFFu) << 16) | swap2((v >> 16) & 0xFFFFu);
}

uint64_t swap8(uint64_t v)
{
    return (swap4(v & 0xFFFFFFFFu) << 32) | swap4(v >> 32);
}

// Casts that are undefined outside the target's range saturate instead.
int32_t truncateToInt(double v)
{
    // Comparisons with not-a-number are false, so without this test it would pass both range
    // checks and reach the cast.
    if (std::isnan(v))
        return std::numeric_limits<int32_t>::min();
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(v);
}

uint64_t truncateToCount(double v)
{
    if (std::isnan(v))
        return 0;
    // This is 2^64, the first double too large for the result. The largest uint64_t itself has no
    // exact double, so it cannot be the bound.
    if (v >= 18446744073709551616.0)
        return std::numeric_limits<uint64_t>::max();
    if (v <= -9223372036854775808.0)
        return uint64_t(std::numeric_limits<int64_t>::min());
    // Negative values go through int64_t, so -1.0 becomes 2^64 - 1, the same result a signed
    // integer count of -1 gives in readUInt().
    return v < 0 ? uint64_t(int64_t(v)) : uint64_t(v);
}

bool isSigned(int type)
{
    return type == 0 || type == 2 || type == 4 || type == 7;
}

// Sign-extended value of a signed integer type's bits.
int64_t signedValue(int type, uint64_t bits)
{
    // The cast to the narrow unsigned type drops the upper bits, and the signed type of the same
    // width then supplies the sign: 0xFF as type 0 is -1. Callers ask isSigned() first, which
    // leaves type 7 for the default.
    switch (type) {
    case 0:
        return int8_t(uint8_t(bits));
    case 2:
        return int16_t(uint16_t(bits));
    case 4:
        return int32_t(uint32_t(bits));
    default:
        return int64_t(bits);
    }
}

double realValue(int type, uint64_t bits)
{
    // The bits are copied, not converted, because they already are the float's representation.
    // Type 6 uses the low 32 bits; anything else is taken as a 64-bit double, so callers check
    // isReal() first.
    if (type == 6) {
        float f;
        const uint32_t b = uint32_t(bits);
        std::memcpy(&f, &b, 4);
        return double(f);
    }
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

bool isReal(int type)
{
    return type == 6 || type == 9;
}

// Smallest record of an element: lists may be empty but always hold their count.
uint64_t minimalRecordBytes(const PlyElement& element)
{
    // For three scalars of type 6 this is 12; a list adds just the size of its count.
    // parseBinary() divides by the result, so an element without properties, which gives 0, must
    // not get there.
    uint64_t bytes = 0;
    for (const PlyProperty& p : element.properties)
        bytes += uint64_t(gf_plyTypeSize(p.isScalar ? p.valueType : p.countType));
    return bytes;
}

// Packs red into the lowest byte: 10, 20, 30, 255 becomes 0xFF1E140A. The writers unpack with
// shifts of 0, 8, 16 and 24 and so depend on this order.
uint32_t colourOf(const uint8_t rgba[4])
{
    return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
}

// The normalised sum of the face normals at every vertex, faces in ascending order.
std::vector<Point<3, float>> vertexNormals(const Mesh3D& mesh)
{
    std::vector<Point<3, float>> out(mesh.vertices.size());
    for (const Mesh3D::Face& f : mesh.faces) {
        // Corners index out directly, so each must be below the vertex count. The face normal is
        // added as stored, with no weight for area or angle.
        for (uint32_t c : f.corners) {
            out[c].x += f.normal.x;
            out[c].y += f.normal.y;
            out[c].z += f.normal.z;
        }
    }
    for (Point<3, float>& n : out)
        n.normalize(1.0f);
    return out;
}

// The roles the element's last property plays.
void assignRoles(PlyElement& element)
{
    // Must run right after each push_back, as it looks at the last property alone. The index fits
    // a byte because parseHeaderLine() stops at 254 properties, which makes 253 the highest.
    const uint8_t k = uint8_t(element.properties.size() - 1);
    const PlyProperty& p = element.properties.back();
    if (element.name == "vertex" && p.isScalar) {
        struct Role { const char* name; uint8_t PlyElement::*field; };
        static const Role roles[] = {{"x", &PlyElement::x},         {"y", &PlyElement::y},
                                     {"z", &PlyElement::z},         {"red", &PlyElement::red},
                                     {"green", &PlyElement::green}, {"blue", &PlyElement::blue},
                                     {"alpha", &PlyElement::alpha}};
        for (const Role& r : roles) {
            if (p.name == r.name)
                element.*r.field = k; // a repeated role keeps the last
        }
    } else if (element.name == "face" && !p.isScalar && element.faceList == PlyElement::kNoRole &&
               p.name.size() > 3 && p.name.find("vert") != std::string::npos) {
        // Unlike the scalar roles, the first matching list stays: the test for kNoRole above bars
        // later ones. A name such as "vertex_indices" matches through "vert".
        element.faceList = k;
    }
}

// Adds what one lower-case header line declares. False refuses the whole header; a line with
// neither keyword, such as "ply" or the format line, returns true and changes nothing.
bool parseHeaderLine(std::vector<PlyElement>& elements, const QByteArray& line)
{
    QByteArrayList pieces;
    if (line.size() >= 7 && line.contains("element")) {
        gf_splitText(pieces, line, ' ');
        PlyElement element;
        if (pieces.size() >= 3) {
            element.name = pieces[1].toStdString();
            qint64 count = 0;
            gf_parseInt64(pieces[2], count);
            // The count is stored in 32 bits, so a larger one is refused here: 4294967296 would
            // otherwise be cut to 0.
            if (count < 0 || count > qint64(std::numeric_limits<uint32_t>::max()))
                return false;
            element.count = uint32_t(count);
        }
        // An element line with too few words is still added, with no name and a count of 0, so
        // that the properties after it do not land on the element before.
        elements.push_back(std::move(element));
        return true;
    }
    if (line.size() >= 8 && line.contains("property")) {
        // A property belongs to the element declared last, so one that comes before any element
        // has no owner and refuses the header.
        if (elements.empty())
            return false;
        PlyElement& element = elements.back();
        // Roles are byte positions with 255 meaning none.
        if (element.properties.size() + 1 >= PlyElement::kNoRole)
            return false;
        gf_splitText(pieces, line, ' ');
        PlyProperty property;
        if (pieces.size() >= 3 && pieces[1] == "list") {
            // A list without both types cannot be passed over.
            if (pieces.size() < 5)
                return false;
            property.isScalar = 0;
            property.countType = gf_plyTypeCode(pieces[2]);
            property.valueType = gf_plyTypeCode(pieces[3]);
            property.name = pieces[4].toStdString();
        } else if (pieces.size() >= 3) {
            property.valueType = gf_plyTypeCode(pieces[1]);
            property.name = pieces[2].toStdString();
        } else {
            return false;
        }
        element.properties.push_back(std::move(property));
        // The property has to be in the list by now, since its index there is what gets stored as
        // the role.
        assignRoles(element);
    }
    return true;
}

// Checks what the parsers take for granted: they index tokens by x, y and z without looking for
// kNoRole. A file needs both a vertex and a face element, so a header that declares points alone
// is refused.
bool hasRoles(const std::vector<PlyElement>& elements)
{
    bool vertex = false;
    bool face = false;
    for (const PlyElement& e : elements) {
        if (e.name == "vertex") {
            if (e.x == PlyElement::kNoRole || e.y == PlyElement::kNoRole || e.z == PlyElement::kNoRole)
                return false;
            vertex = true;
        } else if (e.name == "face") {
            if (e.faceList == PlyElement::kNoRole)
                return false;
            face = true;
        }
    }
    return vertex && face;
}

// Advances the caller's pointer past the value. There is no bounds check, so the buffer must
// already have its full size, as formatBinary() arranges.
void putFloat(char*& at, float v)
{
    gf_detail::copyLittleEndian<float>(at, &v);
    at += 4;
}

void putUInt(char*& at, uint32_t v)
{
    gf_detail::copyLittleEndian<uint32_t>(at, &v);
    at += 4;
}

} // namespace

const PlyByteOrder& gf_plyLittleEndian()
{
    static const PlyByteOrder order = {keep, keep, keep, keep};
    return order;
}

const PlyByteOrder& gf_plyBigEndian()
{
    // The first entry stays keep because a single byte has no order to reverse.
    static const PlyByteOrder order = {keep, swap2, swap4, swap8};
    return order;
}

bool PlyBinaryCursor::readRaw(int type, const PlyByteOrder& order, uint64_t& bits)
{
    // Cleared first, so that a failed read leaves 0. A value that is read is zero-extended to 64
    // bits; applying the sign is left to the callers.
    bits = 0;
    // The size picks both the width read and the matching entry of order: 1, 2, 4 and 8 bytes use
    // entries 0, 1, 2 and 3.
    switch (gf_plyTypeSize(type)) {
    case 1: {
        uint8_t v = 0;
        if (!read(v))
            return false;
        bits = order[0](v);
        return true;
    }
    case 2: {
        uint16_t v = 0;
        if (!read(v))
            return false;
        bits = order[1](v);
        return true;
    }
    case 4: {
        uint32_t v = 0;
        if (!read(v))
            return false;
        bits = order[2](v);
        return true;
    }
    default: {
        uint64_t v = 0;
        if (!read(v))
            return false;
        bits = order[3](v);
        return true;
    }
    }
}

int32_t PlyBinaryCursor::readInt(int type, const PlyByteOrder& order)
{
    uint64_t bits = 0;
    if (!readRaw(type, order, bits))
        return 0;
    if (isReal(type))
        return truncateToInt(realValue(type, bits));
    // The bytes 0xFFFF give -1 in a signed 16-bit type, but 65535 in an unsigned one, which takes
    // the last line instead.
    if (isSigned(type) && gf_plyTypeSize(type) < 4)
        return int32_t(signedValue(type, bits));
    return int32_t(uint32_t(bits)); // zero-extended, or the low 32 bits
}

float PlyBinaryCursor::readFloat(int type, const PlyByteOrder& order)
{
    uint64_t bits = 0;
    if (!readRaw(type, order, bits))
        return 0.0f;
    if (isReal(type))
        return gf_saturateFloat(realValue(type, bits));
    // Integers keep their value and are not scaled to a 0 to 1 range: an unsigned 255 becomes
    // 255.0. From 2^24 on, neighbouring integers may round to the same float.
    if (isSigned(type))
        return float(signedValue(type, bits));
    return float(bits);
}

uint64_t PlyBinaryCursor::readUInt(int type, const PlyByteOrder& order)
{
    uint64_t bits = 0;
    if (!readRaw(type, order, bits))
        return 0;
    if (isReal(type))
        return truncateToCount(realValue(type, bits));
    if (isSigned(type))
        return uint64_t(signedValue(type, bits));
    return bits;
}

bool PlyBinaryCursor::skipProperty(const PlyProperty& property, const PlyByteOrder& order)
{
    const uint64_t size = uint64_t(gf_plyTypeSize(property.valueType));
    if (property.isScalar)
        return skip(size_t(size));
    const uint64_t count = readUInt(property.countType, order);
    // ok() has to be asked, because a count that could not be read comes back as 0 and would pass
    // for an empty list. Dividing avoids a product that wraps: 2^62 entries of 4 bytes would
    // multiply to 0. A count of -1 arrives as 2^64 - 1 and fails here too.
    if (!ok() || count > remaining() / size)
        return skip(remaining() + 1); // fails and marks the cursor
    return skip(size_t(count * size));
}

int MeshFile3D_PLY::formatType() const
{
    return kFormatPly;
}

void MeshFile3D_PLY::clear()
{
    MeshFile3D_Interface::clear();
    vertexColors.clear();
}

bool MeshFile3D_PLY::detectMode()
{
    if (!gf_readTextFile(fileData, filePath, kHeadBytes))
        return false;
    if (fileData.compare(0, 3, "ply") != 0)
        return false;
    const size_t format = fileData.find("format");
    if (format == std::string::npos)
        return false;
    // Sets mode to 1 for text and 2 for binary. Whatever does not name "ascii" is taken as binary,
    // and as big-endian unless the little-endian name is found.
    if (fileData.find("ascii", format) != std::string::npos) {
        mode = 1;
    } else {
        mode = 2;
        if (fileData.find("binary_little_endian", format) == std::string::npos)
            byteOrder = gf_plyBigEndian();
    }
    return true;
}

void MeshFile3D_PLY::parseText()
{
    std::vector<PlyElement> elements;
    const size_t start = gf_plyParseHeader(elements, fileData);
    XmlStream stream(&fileData);
    stream.cursor = start;
    // A refused header gives no elements and a start at the end of the data, so the loop below
    // does not run. The maximum keeps the end from falling before the start.
    stream.end = std::max(start, textLength());
    MeshLists3D lists;
    std::string line;
    QByteArrayList tokens;
    for (const PlyElement& e : elements) {
        const bool isVertex = e.name == "vertex";
        // One line per record.
        if (e.count > gf_linesLeft(fileData, stream.cursor, stream.end)) {
            reportCrashedData(isVertex);
            return;
        }
        // Reserving comes after the check on the lines left, so the memory asked for is bounded by
        // what the file holds and not by the header's claim.
        if (isVertex) {
            gf_reserveLarge(lists.vertices, lists.vertices.size() + e.count);
            vertexColors.reserve(vertexColors.size() + e.count);
        }
        for (uint32_t i = 0; i < e.count; ++i) {
            if (!stream.readUntil(line, '\n')) {
                reportCrashedData(isVertex);
                return;
            }
            if (isVertex) {
                Point<3, float> p;
                uint8_t rgba[4] = {0, 0, 0, 255};
                gf_splitText(tokens, QByteArray::fromStdString(line), ' ');
                // A line with too few words still adds a vertex, with opaque black as its colour.
                // Dropping it would shift the index of every later vertex and make faces point at
                // the wrong ones. The check also keeps the role lookups inside tokens, as roles
                // are property indices.
                if (size_t(tokens.size()) >= e.properties.size()) {
                    p = {gf_toFloat(tokens[e.x], 0.f), gf_toFloat(tokens[e.y], 0.f), gf_toFloat(tokens[e.z], 0.f)};
                    const uint8_t roles[4] = {e.red, e.green, e.blue, e.alpha};
                    for (int c = 0; c < 4; ++c) {
                        if (roles[c] != PlyElement::kNoRole)
                            rgba[c] = uint8_t(gf_toInt(tokens[roles[c]], 0));
                    }
                }
                lists.vertices.push_back(p);
                vertexColors.push_back(colourOf(rgba));
            } else if (e.name == "face") {
                // Lines of other elements are read and dropped, which brings the stream to the
                // next element's first line.
                lists.addCountedFace(line, ' ', e.faceList);
            }
        }
    }
    fromLists(lists);
}

void MeshFile3D_PLY::parseBinary()
{
    std::vector<PlyElement> elements;
    const size_t start = gf_plyParseHeader(elements, fileData);
    PlyBinaryCursor cursor(fileData.data(), fileData.size(), start);
    MeshLists3D lists;
    for (const PlyElement& e : elements) {
        const bool isVertex = e.name == "vertex";
        const bool isFace = e.name == "face";
        if (e.properties.empty())
            continue; // its records hold nothing
        // Refuses a count the remaining bytes cannot hold, before anything is reserved: with 100
        // bytes left and records of at least 12, more than 8 records fail. Lists may make records
        // longer, so the reads below still check.
        if (uint64_t(e.count) > cursor.remaining() / minimalRecordBytes(e)) {
            reportCrashedData(isVertex);
            return;
        }
        if (isVertex) {
            gf_reserveLarge(lists.vertices, lists.vertices.size() + e.count);
            vertexColors.reserve(vertexColors.size() + e.count);
        } else if (isFace) {
            lists.faces.reserve(lists.faces.size() + e.count);
        }
        const uint8_t colourRoles[4] = {e.red, e.green, e.blue, e.alpha};
        for (uint32_t i = 0; i < e.count && cursor.ok(); ++i) {
            Point<3, float> p;
            uint8_t rgba[4] = {0, 0, 0, 255};
            for (size_t k = 0; k < e.properties.size() && cursor.ok(); ++k) {
                const PlyProperty& property = e.properties[k];
                if (isVertex && (k == e.x || k == e.y || k == e.z)) {
                    (k == e.x ? p.x : k == e.y ? p.y : p.z) = cursor.readFloat(property.valueType, byteOrder);
                    continue;
                }
                // Compares the property index with the four colour positions; the end pointer
                // means no match. Channels that are missing hold 255, which k cannot reach, as an
                // element has at most 254 properties.
                const uint8_t* colour = isVertex ? std::find(colourRoles, colourRoles + 4, k) : colourRoles + 4;
                if (colour != colourRoles + 4) {
                    // By its declared type: a float or 16-bit colour takes its own bytes.
                    rgba[colour - colourRoles] = uint8_t(cursor.readUInt(property.valueType, byteOrder));
                    continue;
                }
                if (isFace && k == e.faceList) {
                    const uint64_t n = cursor.readUInt(property.countType, byteOrder);
                    // The records after a negative count cannot be found: the file is refused.
                    if (isSigned(property.countType) && int64_t(n) < 0) {
                        noteFault(LoadNegativeCount);
                        reportError(QStringLiteral("A face list of %1 corners").arg(qlonglong(n)));
                        return;
                    }
                    // Checked before the vector is made, so its size is bounded by the bytes left.
                    // Negative counts of real types also end here, since they come back as huge
                    // values.
                    if (n > cursor.remaining() / uint64_t(gf_plyTypeSize(property.valueType))) {
                        reportCrashedData(false);
                        return;
                    }
                    std::vector<int> face(size_t(n), 0);
                    for (int& index : face)
                        index = cursor.readInt(property.valueType, byteOrder);
                    lists.faces.push_back(std::move(face));
                    continue;
                }
                // Properties without a role, such as normals, still have to be stepped over, or
                // the next read would start in the middle of the record.
                cursor.skipProperty(property, byteOrder);
            }
            // A vertex cut off by the end of the data is not added; the failed cursor also ends
            // the loop and is reported below.
            if (isVertex && cursor.ok()) {
                lists.vertices.push_back(p);
                vertexColors.push_back(colourOf(rgba));
            }
        }
        if (!cursor.ok()) {
            reportCrashedData(isVertex);
            return;
        }
    }
    fromLists(lists);
}

void MeshFile3D_PLY::beginSave(bool binary)
{
    // Colours already there are kept, and vertices beyond them get opaque black. The writers index
    // vertexColors by vertex, so the sizes must agree.
    vertexColors.resize(mesh.vertices.size(), kNewColour);
    fileData = "ply\nformat ";
    fileData += binary ? "binary_little_endian" : "ascii";
    fileData += " 1.0\nelement vertex ";
    // The newline separator is what ends the two count lines; the text appended after each count
    // does not start with one.
    TextListWriter writer(fileData, '\n');
    gf_appendDecimal(writer, mesh.vertices.size());
    // The order and types declared here must match what formatText() and formatBinary() write for
    // each vertex, and kVertexRecord: six floats and four bytes make 28.
    for (const char* name : {"x", "y", "z", "nx", "ny", "nz"})
        fileData.append("property float ").append(name).append("\n");
    for (const char* name : {"red", "green", "blue", "alpha"})
        fileData.append("property uchar ").append(name).append("\n");
    fileData += "element face ";
    gf_appendDecimal(writer, mesh.faces.size());
    fileData += "property list uchar uint vertex_indices\nend_header\n";
}

void MeshFile3D_PLY::formatText()
{
    beginSave(false);
    // The 80 and 24 bytes are estimates that save regrowth; longer lines still fit, as the string
    // grows when needed.
    gf_reserveLarge(fileData, fileData.size() + 80 * mesh.vertices.size() + 24 * mesh.faces.size());
    const std::vector<Point<3, float>> normals = vertexNormals(mesh);
    TextListWriter writer(fileData, ' ');
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Point<3, float>& p = mesh.vertices[i].position;
        for (float v : {p.x, p.y, p.z, normals[i].x, normals[i].y, normals[i].z})
            writer.addExactReal(v);
        // Going up from the lowest byte gives red, green, blue, alpha, the order in the header.
        for (int shift = 0; shift < 32; shift += 8)
            writer.addUInt((vertexColors[i] >> shift) & 0xFFu);
        writer.endLine();
    }
    for (const Mesh3D::Face& f : mesh.faces)
        gf_appendCountedFace(writer, f.corners);
}

void MeshFile3D_PLY::formatBinary()
{
    beginSave(true);
    const size_t body = fileData.size();
    // The exact size of the file: 8 vertices and 12 faces take 224 + 156 = 380 bytes after the
    // header.
    const size_t size = body + kVertexRecord * mesh.vertices.size() + kFaceRecord * mesh.faces.size();
    gf_reserveLarge(fileData, size);
    fileData.resize(size, '\0');
    const std::vector<Point<3, float>> normals = vertexNormals(mesh);
    // Taken after the last resize, since growing the string could move its bytes and leave the
    // pointer dangling. The loops below advance it by exactly the bytes counted in size.
    char* at = &fileData[body];
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Point<3, float>& p = mesh.vertices[i].position;
        for (float v : {p.x, p.y, p.z, normals[i].x, normals[i].y, normals[i].z})
            putFloat(at, v);
        for (int shift = 0; shift < 32; shift += 8)
            *at++ = char((vertexColors[i] >> shift) & 0xFFu);
    }
    // Each face must have exactly three corners: the count byte is a fixed 3, and kFaceRecord
    // leaves room for no more.
    for (const Mesh3D::Face& f : mesh.faces) {
        *at++ = 3;
        for (uint32_t corner : f.corners)
            putUInt(at, corner);
    }
}

} // namespace bvk

size_t gf_plyParseHeader(std::vector<bvk::PlyElement>& elements, const std::string& text)
{
    elements.clear();
    // Searched before anything is lowered, so the keyword itself has to be in lower case, while
    // the header lines above it may use any.
    const size_t keyword = text.find("end_header");
    if (keyword == std::string::npos)
        return text.size();
    // The body starts after the character that ends the keyword's line, or after CR LF.
    size_t start = keyword + 11;
    // With the keyword at 100, its ten letters end at 109. A lone line feed at 110 puts the body
    // at 111; CR LF fills 110 and 111, so the body starts at 112. A binary body read one byte off
    // would be garbage throughout.
    if (start < text.size() && text[keyword + 10] == '\r' && text[start] == '\n')
        ++start;
    // A file that ends right after the keyword would otherwise give a start past its end.
    start = std::min(start, text.size());

    const QByteArray header = gf_toLowerBytes(text.data(), keyword);
    QByteArrayList lines;
    gf_splitText(lines, header, '\n');
    // A CR left on the line would make the name "x\r", which matches no role, and the header would
    // be refused for lacking coordinates.
    for (QByteArray& line : lines) {
        // CR LF headers of binary files: the CR is no part of the last word.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!bvk::parseHeaderLine(elements, line)) {
            elements.clear();
            return text.size();
        }
    }
    // Comes after all lines are read, as roles may be declared in any order. Clearing the elements
    // keeps a caller from using a header that was refused.
    if (!bvk::hasRoles(elements)) {
        elements.clear();
        return text.size();
    }
    return start;
}
