#include "geometry/MeshBlob.h"

#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkFolders.h"
#include "geometry/Mesh3D.h"

#include <QFileInfo>

namespace {

constexpr uint8_t kMeshTag = 3;
// Tag, box, vertex count and face count.
constexpr size_t kMeshHeader = 1 + 24 + 4 + 4;
// Vertices or faces one parallel piece of a blob writes.
constexpr size_t kBlobPiece = 65536;

} // namespace

bool gf_isDigestName(const std::string& name)
{
    if (name.size() != 32)
        return false;
    for (char c : name) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QString gf_bufferFilePath(const std::string& name)
{
    if (!gf_isDigestName(name))
        return QString();
    // Loads and saves run on worker threads: the folder comes from the published settings.
    return gf_meshFilePathIn(gf_settingsSnapshot().bufferDir, QByteArray::fromStdString(name));
}

bool gf_saveBlobFile(const std::string& name, size_t size, bool force, const std::function<void(std::string&)>& build)
{
    const QString path = gf_bufferFilePath(name);
    if (path.isEmpty())
        return false;
    if (!force && gf_fileSize(path) == qint64(size))
        return true;
    std::string bytes;
    build(bytes);
    return gf_writeBinaryFile(QByteArray::fromRawData(bytes.data(), int(bytes.size())), path);
}

bool gf_loadBlobFile(QByteArray& out, const std::string& name)
{
    out.clear();
    const QString path = gf_bufferFilePath(name);
    // No cache file is the usual case for a new mesh: nothing to read, nothing to report.
    return !path.isEmpty() && QFileInfo::exists(path) && gf_readBinaryFile(out, path);
}

namespace bvk {

size_t Mesh3D::blobSize() const
{
    return kMeshHeader + 12 * vertices.size() + 12 * faces.size();
}

bool Mesh3D::writeBlob(ByteWriter& out) const
{
    out.write<uint8_t>(kMeshTag);
    for (float f : {box.x0, box.y0, box.z0, box.x1, box.y1, box.z1})
        out.write(f);
    out.write(uint32_t(vertices.size()));
    for (const Vertex& v : vertices) {
        out.write(v.position.x);
        out.write(v.position.y);
        out.write(v.position.z);
    }
    out.write(uint32_t(faces.size()));
    for (const Face& f : faces) {
        for (uint32_t c : f.corners)
            out.write(c);
    }
    return out.ok();
}

bool Mesh3D::toBlob(std::string& out) const
{
    out.clear();
    gf_reserveFaulted(out, blobSize());
    out.resize(blobSize(), '\0');
    // The bytes of writeBlob: the header, then the vertices and the faces at their own offsets,
    // written in parallel pieces.
    ByteWriter header(&out[0], out.size());
    header.write<uint8_t>(kMeshTag);
    for (float f : {box.x0, box.y0, box.z0, box.x1, box.y1, box.z1})
        header.write(f);
    header.write(uint32_t(vertices.size()));
    const size_t vertexAt = kMeshHeader - 4;
    const size_t faceAt = vertexAt + 12 * vertices.size() + 4;
    ByteWriter(&out[0], out.size(), faceAt - 4).write(uint32_t(faces.size()));
    char* bytes = &out[0];
    gf_runRanges(vertices.size(), kBlobPiece, [&](size_t begin, size_t end) {
        ByteWriter w(bytes, out.size(), vertexAt + 12 * begin);
        for (size_t i = begin; i < end; ++i) {
            const Point<3, float>& p = vertices[i].position;
            w.write(p.x);
            w.write(p.y);
            w.write(p.z);
        }
    });
    gf_runRanges(faces.size(), kBlobPiece, [&](size_t begin, size_t end) {
        ByteWriter w(bytes, out.size(), faceAt + 12 * begin);
        for (size_t i = begin; i < end; ++i)
            for (uint32_t c : faces[i].corners)
                w.write(c);
    });
    return isPresent();
}

bool Mesh3D::fromBlob(ByteReader& in)
{
    reset();
    faces.clear();
    uint8_t tag = 0;
    if (!in.read(tag) || tag != kMeshTag)
        return false;
    Primitive<3, 2, float> stored;
    uint32_t vertexCount = 0;
    bool ok = in.read(stored.x0) && in.read(stored.y0) && in.read(stored.z0) && in.read(stored.x1) &&
              in.read(stored.y1) && in.read(stored.z1) && in.read(vertexCount);
    // Counts are checked against the bytes left before anything is allocated.
    if (!ok || in.remaining() / 12 < vertexCount)
        return false;
    std::vector<Vertex> readVertices;
    gf_reserveLarge(readVertices, vertexCount);
    readVertices.resize(vertexCount);
    for (Vertex& v : readVertices) {
        in.read(v.position.x);
        in.read(v.position.y);
        in.read(v.position.z);
    }
    uint32_t faceCount = 0;
    if (!in.read(faceCount) || in.remaining() / 12 < faceCount)
        return false;
    std::vector<Face> readFaces;
    gf_reserveLarge(readFaces, faceCount);
    readFaces.resize(faceCount);
    for (Face& f : readFaces) {
        for (uint32_t& c : f.corners) {
            if (!in.read(c) || c >= vertexCount)
                return false;
        }
    }
    if (!in.ok())
        return false;
    box = stored;
    vertices.swap(readVertices);
    faces.swap(readFaces);
    if (isPresent())
        return true;
    reset();
    faces.clear();
    return false;
}

bool Mesh3D::saveBlobFile(const std::string& name, bool force) const
{
    if (!isPresent())
        return false;
    return gf_saveBlobFile(name, blobSize(), force, [this](std::string& bytes) { toBlob(bytes); });
}

void Mesh3D::md5Hex(std::string& out) const
{
    std::string bytes;
    toBlob(bytes);
    // The stored box is derived from the vertices and may be stale until the store analyses
    // the mesh: the digest takes the box the vertices give, so that it names the cache file.
    Primitive<3, 2, float> fresh;
    fresh.reset();
    for (const Vertex& v : vertices)
        fresh.extend(v.position);
    ByteWriter writer(&bytes[0], bytes.size(), 1);
    for (float f : {fresh.x0, fresh.y0, fresh.z0, fresh.x1, fresh.y1, fresh.z1})
        writer.write(f);
    out = gf_md5Hex(bytes.data(), bytes.size()).toStdString();
}

} // namespace bvk
