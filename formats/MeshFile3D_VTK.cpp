/*
 * Reads and writes legacy VTK meshes as text and as binary. Sections are not parsed in file order:
 * findSection searches fileData for a keyword from the data set word on, and the Section it fills
 * gives the count, type word and start offset to a NumberStream for text or a PlyBinaryCursor for
 * binary. Both readers collect points and faces in a MeshLists3D and pass it to fromLists only
 * when points and cells fit their counts. The writers go the other way: writeHeader starts
 * fileData afresh, then the points and triangles of mesh are appended.
 */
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
// Most bytes of a keyword's line that are split into words. In a binary file the next line feed
// may be megabytes away, and the bytes up to it are no words.
constexpr size_t kKeywordLine = 256;

// The numbers of a text block, across line ends: blanks and line feeds separate them. The
// stream ends at the end of the data or at a word that is not a number (the next keyword).
class NumberStream
{
public:
    // Keeps a reference, so the text must outlive the stream and stay unchanged. from must not be
    // beyond end, as bytesLeft subtracts unsigned values.
    NumberStream(const std::string& text, size_t from, size_t end) : m_text(text), m_at(from), m_end(end) {}

    // Bytes left: a number with its separator takes at least two of them.
    size_t bytesLeft() const { return m_end - m_at; }
    size_t position() const { return m_at; }

    // False also for a number that is not finite: the block is then as broken as a short one.
    bool nextReal(float& out)
    {
        if (!nextToken())
            return false;
        // A word that is no number yields the NaN given as fallback, so the one finite test
        // refuses it together with an infinity.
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

// Saturates instead of cutting off high bits: 4294967296 becomes 2147483647, where a plain cast
// would give 0 and name a real point.
int clampIndex(int64_t v)
{
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Cell types of an unstructured grid that are faces: triangle, polygon, quad.
bool isFaceCell(int64_t type)
{
    return type == 5 || type == 7 || type == 9;
}

// The scalar type of a type word, the sized names of version 5 ("vtktypeint64") included.
int typeCodeOf(const std::string& word)
{
    const std::string prefix = "vtktype";
    if (word.compare(0, prefix.size(), prefix) == 0)
        return gf_plyTypeCode(QByteArray::fromStdString(word.substr(prefix.size())));
    return gf_plyTypeCode(QByteArray::fromStdString(word));
}

// at may equal the text's size, which gives false, but must not exceed it, since compare then
// throws. A remainder shorter than word simply differs.
bool startsWithAt(const std::string& text, size_t at, const char* word)
{
    return text.compare(at, std::strlen(word), word) == 0;
}

// Offsets of version 5 cells: from 0, never falling, ending at the connectivity's size.
bool validOffsets(const std::vector<int64_t>& offsets, int64_t total)
{
    // Offsets 0, 3, 7 with a total of 7 describe two cells, of three and four corners. Start, end
    // and order together keep each offset within 0 to total, so a caller may index the corners by
    // them.
    if (offsets.empty() || offsets.front() != 0 || offsets.back() != total)
        return false;
    for (size_t i = 1; i < offsets.size(); ++i) {
        if (offsets[i] < offsets[i - 1])
            return false;
    }
    return true;
}

// Legacy VTK binary data is big-endian, whatever machine wrote it.
void writeBigEndian(ByteWriter& out, uint32_t bits)
{
    out.write(qToBigEndian(bits));
}

void writeBigEndian(ByteWriter& out, float value)
{
    // The bytes are swapped as an integer, because a swapped pattern held in a float may be a NaN
    // that a copy alters. 1.0f is written as 3F 80 00 00.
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

bool MeshFile3D_VTK::findDataset(size_t end, size_t& at, bool& grid) const
{
    if (end <= 7)
        return false;
    // POLYDATA wins when both words occur, whichever comes first. at and grid stay untouched on
    // false, so callers set them beforehand.
    for (const char* kind : {"POLYDATA", "UNSTRUCTURED_GRID"}) {
        const size_t found = fileData.find(kind);
        if (found != std::string::npos && found < end) {
            at = found;
            grid = kind[0] == 'U';
            return true;
        }
    }
    return false;
}

bool MeshFile3D_VTK::findSection(Section& out, const char* keyword, size_t end) const
{
    // Three results: false without a data set word, true with an empty Section when the keyword is
    // missing, true with a filled one. "CELLS 2 8" gives count 2 and type "8". An empty Section
    // has data at 0, the start of the file, so callers must test count before they read there.
    out = Section();
    size_t dataset = 0;
    bool grid = false;
    if (!findDataset(end, dataset, grid))
        return false;
    const size_t at = fileData.find(keyword, dataset);
    if (at == std::string::npos || at >= end)
        return true;
    const size_t lineEnd = std::min(fileData.find('\n', at), end);
    // The words that matter are at the start of the line; binary bytes may follow without a line feed.
    QByteArrayList tokens;
    gf_splitText(tokens, QByteArray(fileData.data() + at, int(std::min<size_t>(lineEnd - at, kKeywordLine))), ' ');
    if (tokens.size() < 2)
        return true;
    qint64 count = 0;
    gf_parseInt64(tokens[1], count);
    out.count = count;
    out.type = tokens.size() >= 3 ? tokens[2].toStdString() : std::string();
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
        // true says that the points failed, false that the cells did; parseBinary keeps to the
        // same split.
        reportCrashedData(true);
        return;
    }
    MeshLists3D lists;
    // The test above bounds this reserve by the bytes really left: 600 of them allow at most 101
    // points. The extra one is for a last number without a separator, as in "0 0 0" with its five
    // bytes.
    gf_reserveLarge(lists.vertices, size_t(points.count));
    for (int64_t i = 0; i < points.count; ++i) {
        Point<3, float> p;
        if (!numbers.nextReal(p.x) || !numbers.nextReal(p.y) || !numbers.nextReal(p.z)) {
            reportCrashedData(true);
            return;
        }
        lists.vertices.push_back(p);
    }

    if (!readTextCells(lists, end)) {
        reportCrashedData(false);
        return;
    }
    fromLists(lists);
}

// Collects one face per cell first, then empties the grid cells that are no faces, and only at the
// end drops faces with fewer than three corners. The order matters: CELL_TYPES matches cells by
// position, so none may leave the list earlier.
bool MeshFile3D_VTK::readTextCells(MeshLists3D& lists, size_t end) const
{
    size_t dataset = 0;
    bool grid = false;
    findDataset(end, dataset, grid);
    Section cells;
    findSection(cells, grid ? "CELLS " : "POLYGONS ", end);
    if (cells.count <= 0)
        return false;
    std::vector<std::vector<int>> faces;
    std::vector<int> face;
    if (startsWithAt(fileData, cells.data, "OFFSETS")) {
        // Version 5: the cells' offsets, then their corners in one connectivity array.
        qint64 total = 0;
        // In version 5 the keyword's line gives the number of offsets, one more than the cells,
        // and the number of corners: "POLYGONS 3 7" goes with offsets 0, 3, 7 and makes two faces.
        gf_parseInt64(QByteArray::fromStdString(cells.type), total);
        NumberStream offsetsIn(fileData, std::min(fileData.find('\n', cells.data), end), end);
        if (total < 0 || uint64_t(cells.count) > offsetsIn.bytesLeft() / 2 + 1)
            return false;
        std::vector<int64_t> offsets(size_t(cells.count));
        for (int64_t& offset : offsets) {
            if (!offsetsIn.nextInteger(offset))
                return false;
        }
        const size_t connectivity = fileData.find("CONNECTIVITY", offsetsIn.position());
        if (connectivity == std::string::npos || connectivity >= end || !validOffsets(offsets, total))
            return false;
        NumberStream corners(fileData, std::min(fileData.find('\n', connectivity), end), end);
        if (uint64_t(total) > corners.bytesLeft() / 2 + 1)
            return false;
        faces.reserve(offsets.size() - 1);
        for (size_t i = 0; i + 1 < offsets.size(); ++i) {
            face.clear();
            // The cells lie one after another from offset 0, so the corners are read straight
            // through and k only counts them.
            for (int64_t k = offsets[i]; k < offsets[i + 1]; ++k) {
                int64_t index = 0;
                if (!corners.nextInteger(index))
                    return false;
                face.push_back(clampIndex(index));
            }
            faces.push_back(face);
        }
    } else {
        NumberStream records(fileData, cells.data, end);
        if (uint64_t(cells.count) > records.bytesLeft() / 2 + 1)
            return false;
        faces.reserve(size_t(cells.count));
        for (int64_t i = 0; i < cells.count; ++i) {
            int64_t corners = 0;
            if (!records.nextInteger(corners) || corners < 0 || uint64_t(corners) > records.bytesLeft() / 2 + 1)
                return false;
            face.clear();
            for (int64_t k = 0; k < corners; ++k) {
                int64_t index = 0;
                if (!records.nextInteger(index))
                    return false;
                face.push_back(clampIndex(index));
            }
            faces.push_back(face);
        }
    }
    if (grid) {
        // A grid's cells are faces only where their type says so.
        Section types;
        findSection(types, "CELL_TYPES ", end);
        NumberStream typesIn(fileData, types.data, end);
        // Compared with the faces built, not with cells.count, which in version 5 is one higher.
        if (types.count != int64_t(faces.size()))
            return false;
        for (std::vector<int>& f : faces) {
            int64_t type = 0;
            if (!typesIn.nextInteger(type))
                return false;
            if (!isFaceCell(type))
                f.clear();
        }
    }
    for (std::vector<int>& f : faces) {
        if (f.size() >= 3)
            lists.faces.push_back(std::move(f));
    }
    return true;
}

// The keyword lines are text and read alike in both byte orders; only the numbers after them
// change. So parseBinary can call this twice on the same data, and each call starts with empty
// lists and a zero count.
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
    // Dividing the bytes left avoids a product that could wrap for a huge count: with float points
    // of 12 bytes, 120 bytes allow ten. The test rests on the text header alone, so result 1 is
    // the same in both byte orders.
    if (points.count <= 0 || uint64_t(points.count) > in.remaining() / pointBytes)
        return 1;
    gf_reserveLarge(lists.vertices, size_t(points.count));
    for (int64_t i = 0; i < points.count; ++i) {
        const float x = in.readFloat(type, order);
        const float y = in.readFloat(type, order);
        lists.vertices.push_back({x, y, in.readFloat(type, order)});
    }

    size_t dataset = 0;
    bool grid = false;
    findDataset(end, dataset, grid);
    Section cells;
    findSection(cells, grid ? "CELLS " : "POLYGONS ", end);
    if (cells.count <= 0)
        return 2;
    const int int32 = gf_plyTypeCode(QByteArrayLiteral("int"));
    auto checkedIndex = [&](uint64_t value) {
        // Wider indices are counted, not cut to a small one that names a real point.
        const int index = value > uint64_t(std::numeric_limits<int>::max()) ? -1 : int(value);
        // With 8 points, index 7 passes and 8 is counted. Bad corners are kept in the face, and
        // parseBinary uses their number to compare the two byte orders.
        badIndices += index < 0 || index >= points.count ? 1 : 0;
        return index;
    };
    std::vector<std::vector<int>> faces;
    if (startsWithAt(fileData, cells.data, "OFFSETS")) {
        // Version 5: "OFFSETS <type>" and the cells' offsets, "CONNECTIVITY <type>" and the corners.
        qint64 total = 0;
        gf_parseInt64(QByteArray::fromStdString(cells.type), total);
        size_t at = cells.data;
        std::vector<uint64_t> offsets;
        std::vector<uint64_t> corners;
        for (const char* block : {"OFFSETS", "CONNECTIVITY"}) {
            if (!startsWithAt(fileData, at, block))
                return 2;
            const size_t lineEnd = std::min(fileData.find('\n', at), end);
            QByteArrayList words;
            gf_splitText(words, QByteArray(fileData.data() + at, int(std::min<size_t>(lineEnd - at, kKeywordLine))), ' ');
            const int type = typeCodeOf(words.size() >= 2 ? words[1].toStdString() : std::string());
            PlyBinaryCursor values(fileData.data(), end, std::min(lineEnd + 1, end));
            const uint64_t count = block[0] == 'O' ? uint64_t(cells.count) : uint64_t(std::max<qint64>(total, 0));
            // Tested before the resize, so that a count in the file cannot ask for more values
            // than there are bytes for.
            if (count > values.remaining() / uint64_t(gf_plyTypeSize(type)))
                return 2;
            std::vector<uint64_t>& out = block[0] == 'O' ? offsets : corners;
            out.resize(size_t(count));
            for (uint64_t& v : out)
                v = values.readUInt(type, order);
            // The next block starts on the line after the values.
            at = values.position() < end && fileData[values.position()] == '\n' ? values.position() + 1 : values.position();
        }
        std::vector<int64_t> signedOffsets(offsets.begin(), offsets.end());
        // An offset above the int64 range turns negative in the signed copy and fails the order
        // test. After this, each k below is a valid index into corners.
        if (!validOffsets(signedOffsets, int64_t(corners.size())))
            return 2;
        faces.reserve(offsets.size() - 1);
        for (size_t i = 0; i + 1 < offsets.size(); ++i) {
            std::vector<int> face;
            face.reserve(size_t(offsets[i + 1] - offsets[i]));
            for (uint64_t k = offsets[i]; k < offsets[i + 1]; ++k)
                face.push_back(checkedIndex(corners[size_t(k)]));
            faces.push_back(std::move(face));
        }
    } else {
        PlyBinaryCursor records(fileData.data(), end, cells.data);
        // A record is at least its corner count.
        if (uint64_t(cells.count) > records.remaining() / 4)
            return 2;
        faces.reserve(size_t(cells.count));
        for (int64_t i = 0; i < cells.count; ++i) {
            // A negative count reads as huge and is refused by the size check.
            const uint64_t corners = records.readUInt(int32, order);
            if (!records.ok() || corners > records.remaining() / 4)
                return 2;
            std::vector<int> face(static_cast<size_t>(corners));
            for (int& index : face)
                index = checkedIndex(uint64_t(uint32_t(records.readInt(int32, order))));
            faces.push_back(std::move(face));
        }
    }
    if (grid) {
        Section types;
        findSection(types, "CELL_TYPES ", end);
        PlyBinaryCursor typesIn(fileData.data(), end, types.data);
        if (types.count != int64_t(faces.size()) || uint64_t(types.count) > typesIn.remaining() / 4)
            return 2;
        for (std::vector<int>& f : faces) {
            if (!isFaceCell(typesIn.readInt(int32, order)))
                f.clear();
        }
    }
    lists.faces = std::move(faces);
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
        // A 3 stored little-endian reads as 50331648 in the other order, which the record's size
        // check refuses unless some 200 MB follow. The second try fills its own lists, so the
        // first result survives when the second does not fit or has no fewer bad indices; a tie
        // stays big-endian. Result 1 is not retried, as byte order does not affect it.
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

// Replaces what fileData held, so it must come first in a writer. It ends after a line such as
// "POINTS 8 float", right where the coordinates begin.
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
        writer.addExactReal(v.position.x);
        writer.addExactReal(v.position.y);
        writer.addExactReal(v.position.z);
        writer.endLine();
    }
    fileData += "\nPOLYGONS ";
    gf_appendDecimal(writer, mesh.faces.size());
    // The second number counts all integers that follow, a corner count and three corners per
    // face: 12 triangles give "POLYGONS 12 48". The cast keeps the product from wrapping where
    // size_t has 32 bits.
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
    // The string is grown first and then filled in place: 8 vertices take 96 bytes. points holds a
    // raw pointer into it, so it must be finished before the next append, which may move the
    // buffer.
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
    // A new writer is needed, since the appends and the resize above may have moved the string's
    // buffer.
    ByteWriter faces(&fileData[0], fileData.size(), facesAt);
    for (const Mesh3D::Face& f : mesh.faces) {
        writeBigEndian(faces, uint32_t(3));
        for (uint32_t corner : f.corners)
            writeBigEndian(faces, corner);
    }
    fileData += '\n';
}

} // namespace bvk
