#include "formats/MeshFile3D_OFF.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshLists3D.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlStream.h"
#include "params/NumberLists.h"

#include <QByteArray>

#include <algorithm>

namespace bvk {

namespace {

constexpr size_t kHeadBytes = 10;

} // namespace

int MeshFile3D_OFF::formatType() const
{
    return kFormatOff;
}

bool MeshFile3D_OFF::detectMode()
{
    if (gf_readTextFile(fileData, filePath, kHeadBytes)) {
        const QByteArray head = gf_toLowerBytes(fileData.data(), fileData.size());
        if (head.contains("off"))
            mode = 1;
    }
    // Every file with the suffix goes on to be read.
    return true;
}

bool MeshFile3D_OFF::nextLine(XmlStream& stream, std::string& line)
{
    while (stream.readUntil(line, '\n')) {
        if (line[0] != '#')
            return true;
    }
    return false;
}

void MeshFile3D_OFF::parseText()
{
    XmlStream stream(&fileData);
    stream.end = textLength();
    std::string line;
    QByteArrayList pieces;
    // The first line with two numbers holds the counts. The keyword ("OFF", "COFF", ...) is
    // no number: alone on its line it is passed over, and counts after it on the same line (as
    // openscad writes them) are the counts. Counts are read in 64 bits: a count that only fits
    // after wrapping is refused below rather than read as a small one.
    qint64 vertexCount = 0;
    qint64 faceCount = 0;
    bool first = true;
    while (nextLine(stream, line)) {
        gf_splitText(pieces, QByteArray::fromStdString(line), ' ');
        if (first && !pieces.isEmpty() && gf_toLowerBytes(pieces.front().constData(), size_t(pieces.front().size())).endsWith("off"))
            pieces.removeFirst();
        first = false;
        if (pieces.size() >= 2) {
            gf_parseInt64(pieces[0], vertexCount);
            gf_parseInt64(pieces[1], faceCount);
            break;
        }
    }

    MeshLists3D lists;
    // Each record takes a line of its own: a count beyond the lines left ends early anyway,
    // and is refused before anything is reserved for it.
    if (vertexCount < 0 || uint64_t(vertexCount) > gf_linesLeft(fileData, stream.cursor, stream.end)) {
        reportCrashedData(true);
        return;
    }
    gf_reserveLarge(lists.vertices, size_t(vertexCount));
    for (qint64 i = 0; i < vertexCount; ++i) {
        if (!nextLine(stream, line)) {
            reportCrashedData(true);
            return;
        }
        // A line without three numbers still takes its vertex slot.
        gf_parsePoint3Tokens(lists.vertices, line, ' ', 0);
    }
    if (faceCount < 0 || uint64_t(faceCount) > gf_linesLeft(fileData, stream.cursor, stream.end)) {
        reportCrashedData(false);
        return;
    }
    lists.faces.reserve(size_t(faceCount));
    for (qint64 i = 0; i < faceCount; ++i) {
        if (!nextLine(stream, line)) {
            reportCrashedData(false);
            return;
        }
        lists.addCountedFace(line, ' ', 0);
    }
    fromLists(lists);
}

void MeshFile3D_OFF::formatText()
{
    fileData = "OFF\n";
    gf_reserveLarge(fileData, 32 + 40 * mesh.vertices.size() + 24 * mesh.faces.size());
    TextListWriter writer(fileData, ' ');
    gf_appendDecimal(writer, mesh.vertices.size());
    gf_appendDecimal(writer, mesh.faces.size());
    writer.addInt(0);
    writer.endLine();
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        writer.addExactReal(v.position.x);
        writer.addExactReal(v.position.y);
        writer.addExactReal(v.position.z);
        writer.endLine();
    }
    for (const Mesh3D::Face& f : mesh.faces)
        gf_appendCountedFace(writer, f.corners);
}

} // namespace bvk
