#include "geometry/MeshBlob.h"

#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkFolders.h"
#include "geometry/Mesh3D.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kMeshTag = 3;
// Tag, box, vertex count and face count.
constexpr size_t kMeshHeader = 1 + 24 + 4 + 4;
// Vertices or faces one parallel piece of a blob writes.
constexpr size_t kBlobPiece = 65536;
// Vertices or faces of one piece of a blob handed out in order (about 1 MB).
constexpr size_t kStreamItems = 87381;
constexpr size_t kStreamBytes = size_t(1) << 20;
// From this many bytes a blob's cache file is written on the thread of the cache writes.
constexpr size_t kBlobLater = size_t(4) << 20;

// A cache file: this mark, the blob, then the blob's sum (u64). Files of earlier versions hold
// the blob alone (its tag, 2 or 3, is never the mark's first byte).
const char kCacheMark[8] = {'L', 'a', 'm', 'B', 'l', 'o', 'b', '1'};
constexpr size_t kCacheExtra = sizeof kCacheMark + 8;

// Sum of a cache file's blob, fed piece by piece: a check against a file the system did not
// write out whole before a crash (zeroed or missing pages, a cut end), not against forgery.
class BlobSum
{
public:
    void add(const char* data, size_t n)
    {
        m_length += n;
        while (n > 0 && m_pending > 0) {
            m_word[m_pending++] = *data++;
            --n;
            if (m_pending == 8) {
                mix(m_word);
                m_pending = 0;
            }
        }
        for (; n >= 8; data += 8, n -= 8)
            mix(data);
        for (; n > 0; --n)
            m_word[m_pending++] = *data++;
    }

    uint64_t value() const
    {
        char tail[8] = {};
        std::memcpy(tail, m_word, m_pending);
        uint64_t h = step(m_state, load(tail)) ^ m_length;
        // The final mix of MurmurHash3, so that every input bit reaches every output bit.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ULL;
        return h ^ (h >> 33);
    }

private:
    static uint64_t load(const char* p)
    {
        uint64_t w = 0;
        for (int i = 7; i >= 0; --i)
            w = (w << 8) | uint8_t(p[i]);
        return w;
    }
    static uint64_t step(uint64_t h, uint64_t w)
    {
        h = (h ^ w) * 0x9e3779b97f4a7c15ULL;
        return h ^ (h >> 29);
    }
    void mix(const char* p) { m_state = step(m_state, load(p)); }

    uint64_t m_state = 0x2545f4914f6cdd1dULL;
    uint64_t m_length = 0;
    char m_word[8] = {};
    size_t m_pending = 0;
};

void putU64(char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = char(uint8_t(value >> (8 * i)));
}

// Writes the marked and summed blob to temporary and renames it over path; nothing is left
// behind when a step fails.
bool writeCacheFile(const QString& path, const QString& temporary, size_t size,
                    const std::function<bool(const BlobPieceFn&)>& write)
{
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << QStringLiteral("Cannot open file [%1]").arg(temporary);
        return false;
    }
    BlobSum sum;
    size_t written = 0;
    bool ok = file.write(kCacheMark, sizeof kCacheMark) == qint64(sizeof kCacheMark) &&
              write([&](const char* data, size_t n) {
                  sum.add(data, n);
                  written += n;
                  return file.write(data, qint64(n)) == qint64(n);
              });
    char tail[8];
    putU64(tail, sum.value());
    ok = ok && written == size && file.write(tail, 8) == 8 && file.flush();
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    if (ok && gf_renameOver(temporary, path))
        return true;
    QFile::remove(temporary);
    // A full disk, most often: the file is built again from its source when next asked for.
    qDebug().noquote() << QStringLiteral("Cannot write file [%1]").arg(path);
    return false;
}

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
    const QString path = gf_meshFilePathIn(gf_settingsSnapshot().bufferDir, QByteArray::fromStdString(name));
    // A file still being written on the thread of the cache writes is looked at once it is done.
    gf_awaitCacheFile(path);
    return path;
}

bool gf_saveBlobFile(const std::string& name, size_t size, bool force, const std::function<bool(const BlobPieceFn&)>& write)
{
    const QString path = gf_bufferFilePath(name);
    if (path.isEmpty())
        return false;
    if (!force && gf_fileSize(path) == qint64(size + kCacheExtra))
        return true;
    // Written beside and renamed over, without a sync: a cache file is rebuilt from its source,
    // and an import of tens of thousands of parts spent most of its time waiting on one sync
    // each. A file a crash left torn fails its sum when read and is dropped.
    return writeCacheFile(path, gf_temporaryPathBeside(path), size, write);
}

bool gf_loadBlobFile(QByteArray& out, const std::string& name)
{
    out.clear();
    const QString path = gf_bufferFilePath(name);
    // No cache file is the usual case for a new mesh: nothing to read, nothing to report.
    if (path.isEmpty() || !QFileInfo::exists(path) || !gf_readBinaryFile(out, path))
        return false;
    // A blob alone: written whole and synced by an earlier version.
    if (!out.startsWith(QByteArray::fromRawData(kCacheMark, sizeof kCacheMark)))
        return true;
    const size_t size = size_t(out.size());
    if (size >= kCacheExtra) {
        BlobSum sum;
        sum.add(out.constData() + sizeof kCacheMark, size - kCacheExtra);
        char tail[8];
        putU64(tail, sum.value());
        if (std::memcmp(tail, out.constData() + size - 8, 8) == 0) {
            out.chop(8);
            out.remove(0, int(sizeof kCacheMark));
            return true;
        }
    }
    // Torn: never read back as content, and gone, so that the next save writes it anew.
    out.clear();
    QFile::remove(path);
    return false;
}

bool gf_meshBlobMatches(const bvk::Mesh3D& mesh, const char* data, size_t size)
{
    if (!mesh.isPresent() || size != mesh.blobSize())
        return false;
    // The box's bytes follow the tag; every other byte must be the same.
    constexpr size_t kBoxEnd = 1 + 24;
    size_t at = 0;
    return mesh.blobPieces(mesh.box, [&](const char* piece, size_t n) {
        const size_t from = at == 0 ? kBoxEnd : 0;
        const bool same = (at != 0 || piece[0] == data[0]) && std::memcmp(piece + from, data + at + from, n - from) == 0;
        at += n;
        return same;
    });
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
    gf_fillMeshBlob(*this, &out[0]);
    return isPresent();
}

} // namespace bvk

void gf_fillMeshBlob(const bvk::Mesh3D& mesh, char* out)
{
    const auto& vertices = mesh.vertices;
    const auto& faces = mesh.faces;
    const bvk::Primitive<3, 2, float>& box = mesh.box;
    const size_t size = mesh.blobSize();
    // The bytes of writeBlob: the header, then the vertices and the faces at their own offsets,
    // written in parallel pieces.
    ByteWriter header(out, size);
    header.write<uint8_t>(kMeshTag);
    for (float f : {box.x0, box.y0, box.z0, box.x1, box.y1, box.z1})
        header.write(f);
    header.write(uint32_t(vertices.size()));
    const size_t vertexAt = kMeshHeader - 4;
    const size_t faceAt = vertexAt + 12 * vertices.size() + 4;
    ByteWriter(out, size, faceAt - 4).write(uint32_t(faces.size()));
    gf_runRanges(vertices.size(), kBlobPiece, [&](size_t begin, size_t end) {
        ByteWriter w(out, size, vertexAt + 12 * begin);
        for (size_t i = begin; i < end; ++i) {
            const bvk::Point<3, float>& p = vertices[i].position;
            w.write(p.x);
            w.write(p.y);
            w.write(p.z);
        }
    });
    gf_runRanges(faces.size(), kBlobPiece, [&](size_t begin, size_t end) {
        ByteWriter w(out, size, faceAt + 12 * begin);
        for (size_t i = begin; i < end; ++i)
            for (uint32_t c : faces[i].corners)
                w.write(c);
    });
}

namespace bvk {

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
    gf_reserveFaulted(readVertices, vertexCount);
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
    gf_reserveFaulted(readFaces, faceCount);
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

bool Mesh3D::blobPieces(const Primitive<3, 2, float>& stored, const BlobPieceFn& take) const
{
    std::string piece(kMeshHeader - 4, '\0');
    ByteWriter header(&piece[0], piece.size());
    header.write<uint8_t>(kMeshTag);
    for (float f : {stored.x0, stored.y0, stored.z0, stored.x1, stored.y1, stored.z1})
        header.write(f);
    header.write(uint32_t(vertices.size()));
    if (!take(piece.data(), piece.size()))
        return false;
    for (size_t begin = 0; begin < vertices.size(); begin += kStreamItems) {
        const size_t end = std::min(vertices.size(), begin + kStreamItems);
        piece.resize(12 * (end - begin));
        ByteWriter w(&piece[0], piece.size());
        for (size_t i = begin; i < end; ++i) {
            const Point<3, float>& p = vertices[i].position;
            w.write(p.x);
            w.write(p.y);
            w.write(p.z);
        }
        if (!take(piece.data(), piece.size()))
            return false;
    }
    piece.resize(4);
    ByteWriter(&piece[0], piece.size()).write(uint32_t(faces.size()));
    if (!take(piece.data(), piece.size()))
        return false;
    for (size_t begin = 0; begin < faces.size(); begin += kStreamItems) {
        const size_t end = std::min(faces.size(), begin + kStreamItems);
        piece.resize(12 * (end - begin));
        ByteWriter w(&piece[0], piece.size());
        for (size_t i = begin; i < end; ++i) {
            for (uint32_t c : faces[i].corners)
                w.write(c);
        }
        if (!take(piece.data(), piece.size()))
            return false;
    }
    return true;
}

bool Mesh3D::saveBlobFile(const std::string& name, bool force) const
{
    if (!isPresent())
        return false;
    // In pieces: a copy of the whole blob would add the file's size to the peak of a load.
    return gf_saveBlobFile(name, blobSize(), force, [this](const BlobPieceFn& take) { return blobPieces(box, take); });
}

} // namespace bvk

bool gf_saveMeshBlobFileLater(const bvk::Mesh3D& mesh, const std::string& name)
{
    if (!mesh.isPresent())
        return false;
    const size_t size = mesh.blobSize();
    if (size < kBlobLater)
        return mesh.saveBlobFile(name, false);
    const QString path = gf_bufferFilePath(name);
    if (path.isEmpty())
        return false;
    if (gf_fileSize(path) == qint64(size + kCacheExtra))
        return true;
    // The copy is filled on the workers without being cleared first, its fresh pages first
    // touched by the workers that fill them; the write has it to itself.
    auto bytes = std::make_shared<UnfilledVector<char>>();
    bytes->resize(size);
    gf_fillMeshBlob(mesh, bytes->data());
    const QString temporary = gf_temporaryPathBeside(path);
    gf_writeCacheFileLater(path, size, [path, temporary, bytes] {
        writeCacheFile(path, temporary, bytes->size(), [&bytes](const BlobPieceFn& take) {
            for (size_t at = 0; at < bytes->size(); at += kStreamBytes) {
                if (!take(bytes->data() + at, std::min(kStreamBytes, bytes->size() - at)))
                    return false;
            }
            return true;
        });
    });
    return true;
}

namespace bvk {

void Mesh3D::md5Hex(std::string& out) const
{
    // The stored box is derived from the vertices and may be stale until the store analyses
    // the mesh: the digest takes the box the vertices give, so that it names the cache file.
    Primitive<3, 2, float> fresh;
    fresh.reset();
    for (const Vertex& v : vertices)
        fresh.extend(v.position);
    QCryptographicHash hash(QCryptographicHash::Md5);
    blobPieces(fresh, [&hash](const char* data, size_t n) {
        hash.addData(data, int(n));
        return true;
    });
    out = hash.result().toHex().toStdString();
}

} // namespace bvk
