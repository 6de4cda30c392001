#include "formats/MeshFile3D_OBJ.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshLists3D.h"
#include "foundation/MemoryHints.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlStream.h"
#include "params/NumberLists.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace bvk {

namespace {

// One index list from "f" and its tokens; a/b/c tokens give a (strtoll stops at the slash).
// Indices count from 1, negative ones back from the vertices read so far; 0 names no vertex.
void addFace(MeshLists3D& lists, const QByteArrayList& tokens)
{
    if (tokens.size() < 4)
        return;
    const int64_t read = int64_t(lists.vertices.size());
    std::vector<int> face;
    face.reserve(size_t(tokens.size() - 1));
    for (int i = 1; i < tokens.size(); ++i) {
        qint64 v = 0;
        gf_parseInt64(tokens[i], v); // saturates, so the arithmetic below cannot overflow
        const int64_t index = v >= 0 ? v - 1 : read + v;
        // Clamped, not wrapped: a huge index stays out of range.
        face.push_back(int(std::clamp<int64_t>(index, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    }
    lists.faces.push_back(std::move(face));
}

} // namespace

int MeshFile3D_OBJ::formatType() const
{
    return kFormatObj;
}

bool MeshFile3D_OBJ::detectMode()
{
    mode = 1;
    return true;
}

void MeshFile3D_OBJ::parseText()
{
    XmlStream stream(&fileData);
    stream.end = textLength();
    MeshLists3D lists;
    std::string line;
    QByteArrayList tokens;
    while (stream.readUntil(line, '\n')) {
        if (line.size() < 2 || line[1] != ' ')
            continue;
        if (line[0] == 'v') {
            gf_parsePoint3Tokens(lists.vertices, line, ' ', 1);
        } else if (line[0] == 'f') {
            gf_splitText(tokens, QByteArray::fromStdString(line), ' ');
            addFace(lists, tokens);
        }
    }
    fromLists(lists);
}

void MeshFile3D_OBJ::formatText()
{
    fileData = "# Unit for vertex coordinates is millimeter\n\n";
    gf_reserveLarge(fileData, fileData.size() + 40 * mesh.vertices.size() + 24 * mesh.faces.size() + 1);
    TextListWriter writer(fileData, ' ');
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        fileData += "v ";
        writer.addExactReal(v.position.x);
        writer.addExactReal(v.position.y);
        writer.addExactReal(v.position.z);
        writer.endLine();
    }
    fileData += '\n';
    for (const Mesh3D::Face& f : mesh.faces) {
        fileData += "f ";
        for (uint32_t corner : f.corners)
            writer.addUInt(corner + 1);
        writer.endLine();
    }
}

} // namespace bvk
