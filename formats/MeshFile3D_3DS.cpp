#include "formats/MeshFile3D_3DS.h"

#include "formats/FormatRegistry.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"

#include <cmath>
#include <list>
#include <vector>

namespace bvk {

namespace {

constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kObject = 0x4000;
constexpr uint16_t kTriangleMesh = 0x4100;
constexpr uint16_t kVertexList = 0x4110;
constexpr uint16_t kFaceList = 0x4120;
constexpr uint16_t kLocalAxes = 0x4160;
constexpr size_t kHeader = 6;
constexpr float kObjectGap = 5.0f;

} // namespace

int MeshFile3D_3DS::formatType() const
{
    return kFormat3ds;
}

bool MeshFile3D_3DS::detectMode()
{
    if (!gf_readBinaryFile(fileData, filePath, kHeader) || fileData.size() < kHeader)
        return false;
    uint16_t id = 0;
    gf_detail::copyLittleEndian<uint16_t>(&id, fileData.data());
    if (id != kMain)
        return false;
    mode = 2;
    return true;
}

// A walk over the chunk tree. Entered chunks (main, editor, object, triangle mesh, and the
// vertex and face lists, whose sub-chunks follow their records) bound their children: a chunk
// shorter than its header or running past its parent ends the walk, so a damaged length can
// neither stall it nor read past the data.
void MeshFile3D_3DS::parseBinary()
{
    const size_t size = fileData.size();
    std::list<Mesh3D> objects;
    Mesh3D* current = nullptr;
    std::vector<size_t> parentEnds{size};
    size_t offset = 0;
    while (true) {
        while (parentEnds.size() > 1 && offset >= parentEnds.back())
            parentEnds.pop_back();
        const size_t limit = parentEnds.back();
        if (offset >= limit || limit - offset < kHeader)
            break;
        ByteReader in(fileData.data(), limit, offset);
        uint16_t id = 0;
        uint32_t length = 0;
        in.read(id);
        in.read(length);
        if (length < kHeader || length > limit - offset)
            break;
        const size_t chunkEnd = offset + length;
        // The reader of a chunk's records stops at the chunk's end.
        ByteReader data(fileData.data(), chunkEnd, offset + kHeader);
        size_t next = chunkEnd;
        switch (id) {
        case kMain:
        case kEditor:
        case kTriangleMesh:
            next = offset + kHeader;
            break;
        case kObject: {
            // An object without both vertices and faces is left out of the merge anyway: its
            // slot takes the next object, so that chunks of empty objects cost no memory.
            if (!current || current->isPresent())
                objects.emplace_back();
            current = &objects.back();
            current->clear();
            // The name runs up to and including a zero byte. Exporters write names longer than
            // the ten characters of the original format, so no fixed limit applies.
            size_t name = 0;
            uint8_t c = 1;
            while (c != 0 && data.read(c))
                ++name;
            next = offset + kHeader + name;
            break;
        }
        case kVertexList:
        case kFaceList: {
            const bool vertexPart = id == kVertexList;
            uint16_t count = 0;
            const size_t recordBytes = vertexPart ? 12 : 8;
            if (!current || !data.read(count) || size_t(count) * recordBytes > data.remaining()) {
                reportCrashedData(vertexPart);
                return;
            }
            if (vertexPart) {
                current->vertices.assign(count, Mesh3D::Vertex());
                for (Mesh3D::Vertex& v : current->vertices) {
                    data.read(v.position.x);
                    data.read(v.position.y);
                    data.read(v.position.z);
                }
            } else {
                // Indices name the object's own vertices but are checked only after the merge.
                current->faces.assign(count, Mesh3D::Face());
                for (Mesh3D::Face& f : current->faces) {
                    uint16_t corner[4] = {0, 0, 0, 0};
                    for (uint16_t& k : corner)
                        data.read(k);
                    for (int k = 0; k < 3; ++k)
                        f.corners[k] = corner[k];
                }
            }
            next = data.position();
            break;
        }
        case kLocalAxes: {
            float axes[12];
            bool complete = true;
            for (float& v : axes)
                complete = data.read(v) && complete;
            if (current && complete) {
                // Columns: the x, y and z axes and the origin.
                const float m[16] = {axes[0], axes[1],  axes[2],  0, axes[3], axes[4], axes[5],   0,
                                     axes[6], axes[7],  axes[8],  0, axes[9], axes[10], axes[11], 1};
                current->applyMatrix(m);
            }
            break;
        }
        default:
            break;
        }
        if (next < chunkEnd)
            parentEnds.push_back(chunkEnd);
        offset = next;
    }
    mesh.appendMeshes(objects, kObjectGap);
    // Positions or axes that are not finite.
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
            mesh.clear();
            reportCrashedData(true);
            return;
        }
    }
}

} // namespace bvk
