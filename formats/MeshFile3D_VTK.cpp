#include "formats/MeshFile3D_VTK.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFile3D_PLY.h"
#include "formats/MeshLists3D.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "params/NumberLists.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace bvk {

namespace {

constexpr size_t kHeadBytes = 1024;
constexpr size_t kKeywordLine = 256;

// The numbers of a text block, across line ends: blanks and line feeds separate them. The
// stream ends at the end of the data or at a word that is not a number (the next keyword).
class NumberStream
{
public:
    NumberStream(const std::string& text, size_t from, size_t end) : m_text(text), m_at(from), m_end(end) {}

    // Bytes left: a number with its separator takes at least two of them.
    size_t bytesLeft() const { return m_end - m_at; }

    // False also for a number that is not finite: the block is then as broken as a short one.
    bool nextReal(float& out)
    {
        if (!nextToken())
            return false;
        out = gf_toFloat(m_token.c_str(), std::numeric_limits<float>::quiet_NaN());
        return std::isfinite(out);
    }

    bool nextInteger(int64_t& out)
    {
        qint64 v = 0;
        if (!nextToken() || !gf_parseInt64(m_token.c_str(), v))
            return false;
        out = v;
        return true;
    }

private:
    bool nextToken()
    {
        while (m_at < m_end && (m_text[m_at] == ' ' || m_text[m_at] == '\n'))
            ++m_at;
        const size_t start = m_at;
        while (m_at < m_end && m_text[m_at] != ' ' && m_text[m_at] != '\n')
            ++m_at;
        m_token.assign(m_text, start, m_at - start);
        return !m_token.empty();
    }

    const std::string& m_text;
    size_t m_at;
    size_t m_end;
    std::string m_token;
};

int clampIndex(int64_t v)
{
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Legacy VTK binary data is big-endian, whatever machine wrote it.
void writeBigEndian(ByteWriter& out, uint32_t bits)
{
    out.write(qToBigEndian(bits));
}

void writeBigEndian(ByteWriter& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    writeBigEndian(out, bits);
}

} // namespace

int MeshFile3D_VTK::formatType() const
{
    return kFormatVtk;
}

bool MeshFile3D_VTK::detectMode()
{
    if (!gf_readTextFile(fileData, filePath, kHeadBytes))
        return false;
    if (fileData.find("vtk") == std::string::npos)
        return false;
    if (fileData.find("ASCII") != std::string::npos)
        mode = 1;
    else if (fileData.find("BINARY") != std::string::npos)
        mode = 2;
    else
        return false;
    return true;
}

bool MeshFile3D_VTK::findSection(Section& out, const char* keyword, size_t end) const
{
    out = Section();
    if (end <= 7)
        return false;
    const size_t polydata = fileData.find("POLYDATA");
    if (polydata == std::string::npos || polydata >= end)
        return false;
    const size_t at = fileData.find(keyword, polydata);
    if (at == std::string::npos || at >= end)
        return true;
    const size_t lineEnd = std::min(fileData.find('\n', at), end);
    // The words that matter are at the start of the line; binary bytes may follow without a line feed.
    QByteArrayList tokens;
    gf_splitText(tokens, QByteArray(fileData.data() + at, int(std::min<size_t>(lineEnd - at, kKeywordLine))), ' ');
    if (tokens.size() < 3)
        return true;
    qint64 count = 0;
    gf_parseInt64(tokens[1], count);
    out.count = count;
    out.type = tokens[2].toStdString();
    out.data = std::min(lineEnd + 1, end);
    return true;
}

void MeshFile3D_VTK::parseText()
{
    const size_t end = textLength();
    Section points;
    if (!findSection(points, "POINTS ", end))
        return;
    NumberStream numbers(fileData, points.data, end);
    // Three numbers need at least six bytes.
    if (points.count <= 0 || uint64_t(points.count) > numbers.bytesLeft() / 6 + 1) {
        reportCrashedData(true);
        return;
    }
    MeshLists3D lists;
    gf_reserveLarge(lists.vertices, size_t(points.count));
    for (int64_t i = 0; i < points.count; ++i) {
        Point<3, float> p;
        if (!numbers.nextReal(p.x) || !numbers.nextReal(p.y) || !numbers.nextReal(p.z)) {
            reportCrashedData(true);
            return;
        }
        lists.vertices.push_back(p);
    }

    Section polygons;
    findSection(polygons, "POLYGONS ", end);
    NumberStream records(fileData, polygons.data, end);
    if (polygons.count <= 0 || uint64_t(polygons.count) > records.bytesLeft() / 2 + 1) {
        reportCrashedData(false);
        return;
    }
    lists.faces.reserve(size_t(polygons.count));
    std::vector<int> face;
    for (int64_t i = 0; i < polygons.count; ++i) {
        int64_t corners = 0;
        if (!records.nextInteger(corners) || corners < 0 || uint64_t(corners) > records.bytesLeft() / 2 + 1) {
            reportCrashedData(false);
            return;
        }
        face.clear();
        for (int64_t k = 0; k < corners; ++k) {
            int64_t index = 0;
            if (!records.nextInteger(index)) {
                reportCrashedData(false);
                return;
            }
            face.push_back(clampIndex(index));
        }
        if (face.size() >= 3)
            lists.faces.push_back(face);
    }
    fromLists(lists);
}

int MeshFile3D_VTK::readBinaryLists(const PlyByteOrder& order, MeshLists3D& lists, size_t& badIndices) const
{
    lists = MeshLists3D();
    badIndices = 0;
    const size_t end = fileData.size();
    Section points;
    findSection(points, "POINTS ", end);
    const int type = gf_plyTypeCode(QByteArray::fromStdString(points.type));
    const uint64_t pointBytes = 3 * uint64_t(gf_plyTypeSize(type));
    PlyBinaryCursor in(fileData.data(), end, points.data);
    if (points.count <= 0 || uint64_t(points.count) > in.remaining() / pointBytes)
        return 1;
    gf_reserveLarge(lists.vertices, size_t(points.count));
    for (int64_t i = 0; i < points.count; ++i) {
        const float x = in.readFloat(type, order);
        const float y = in.readFloat(type, order);
        lists.vertices.push_back({x, y, in.readFloat(type, order)});
    }

    Section polygons;
    findSection(polygons, "POLYGONS ", end);
    PlyBinaryCursor records(fileData.data(), end, polygons.data);
    // A record is at least its corner count.
    if (polygons.count <= 0 || uint64_t(polygons.count) > records.remaining() / 4)
        return 2;
    const int int32 = gf_plyTypeCode(QByteArrayLiteral("int"));
    lists.faces.reserve(size_t(polygons.count));
    for (int64_t i = 0; i < polygons.count; ++i) {
        // A negative count reads as huge and is refused by the size check.
        const uint64_t corners = records.readUInt(int32, order);
        if (!records.ok() || corners > records.remaining() / 4)
            return 2;
        std::vector<int> face(static_cast<size_t>(corners));
        for (int& index : face) {
            index = records.readInt(int32, order);
            badIndices += index < 0 || index >= points.count ? 1 : 0;
        }
        lists.faces.push_back(std::move(face));
    }
    return 0;
}

void MeshFile3D_VTK::parseBinary()
{
    Section points;
    if (!findSection(points, "POINTS ", fileData.size()))
        return;
    MeshLists3D lists;
    size_t badIndices = 0;
    int failed = readBinaryLists(gf_plyBigEndian(), lists, badIndices);
    // Files this program wrote before it followed the published byte order are little-endian:
    // read that way they fit where the big-endian reading does not (counts of 50 million
    // corners, indices beyond the points).
    if (failed == 2 || (failed == 0 && badIndices > 0)) {
        MeshLists3D little;
        size_t littleBad = 0;
        const bool fits = readBinaryLists(gf_plyLittleEndian(), little, littleBad) == 0;
        if (fits && (failed != 0 || littleBad < badIndices)) {
            lists = std::move(little);
            failed = 0;
        }
    }
    if (failed != 0) {
        reportCrashedData(failed == 1);
        return;
    }
    fromLists(lists);
}

void MeshFile3D_VTK::writeHeader(bool binary)
{
    fileData = "# vtk DataFile Version 2.0\n";
    // A line break in a file name would end the title line early and shift every header line.
    QByteArray title = gf_fileName(filePath).toLocal8Bit();
    title.replace('\n', ' ').replace('\r', ' ');
    fileData.append(title.constData(), size_t(title.size()));
    fileData += binary ? "\nBINARY\n" : "\nASCII\n";
    fileData += "DATASET POLYDATA\nPOINTS ";
    TextListWriter writer(fileData, ' ');
    gf_appendDecimal(writer, mesh.vertices.size());
    fileData += "float\n";
}

void MeshFile3D_VTK::formatText()
{
    writeHeader(false);
    gf_reserveLarge(fileData, fileData.size() + 40 * mesh.vertices.size() + 32 * mesh.faces.size() + 64);
    TextListWriter writer(fileData, ' ');
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        writer.addReal(v.position.x);
        writer.addReal(v.position.y);
        writer.addReal(v.position.z);
        writer.endLine();
    }
    fileData += "\nPOLYGONS ";
    gf_appendDecimal(writer, mesh.faces.size());
    gf_appendDecimal(writer, 4 * uint64_t(mesh.faces.size()));
    writer.endLine();
    for (const Mesh3D::Face& f : mesh.faces)
        gf_appendCountedFace(writer, f.corners);
    fileData += '\n';
}

void MeshFile3D_VTK::formatBinary()
{
    writeHeader(true);
    gf_reserveLarge(fileData, fileData.size() + 12 * mesh.vertices.size() + 16 * mesh.faces.size() + 64);
    const size_t pointsAt = fileData.size();
    fileData.resize(pointsAt + 12 * mesh.vertices.size(), '\0');
    ByteWriter points(&fileData[0], fileData.size(), pointsAt);
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        writeBigEndian(points, v.position.x);
        writeBigEndian(points, v.position.y);
        writeBigEndian(points, v.position.z);
    }
    fileData += "\nPOLYGONS ";
    TextListWriter writer(fileData, ' ');
    gf_appendDecimal(writer, mesh.faces.size());
    gf_appendDecimal(writer, 4 * uint64_t(mesh.faces.size()));
    writer.endLine();
    const size_t facesAt = fileData.size();
    fileData.resize(facesAt + 16 * mesh.faces.size(), '\0');
    ByteWriter faces(&fileData[0], fileData.size(), facesAt);
    for (const Mesh3D::Face& f : mesh.faces) {
        writeBigEndian(faces, uint32_t(3));
        for (uint32_t corner : f.corners)
            writeBigEndian(faces, corner);
    }
    fileData += '\n';
}

} // namespace bvk
