#pragma once

// Cache files of mesh and slice blobs in the buffer folder, named by content digest.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>

namespace bvk {
struct Mesh3D;
}

// Exactly 32 lower-case hexadecimal digits, as gf_md5Hex gives.
bool gf_isDigestName(const std::string& name);
// The name's ".3d" file in the "mesh" folder of the buffer folder; empty for a name that is
// not a digest, so that nothing else reaches a path.
QString gf_bufferFilePath(const std::string& name);
// Takes a blob's bytes piece by piece, in order; false stops the writing.
using BlobPieceFn = std::function<bool(const char* data, size_t size)>;

// Writes the blob of size bytes that write hands to its argument to the cache file of name,
// marked and summed; unless force, a file of that blob's size is taken as written and nothing
// is built. No sync: a file torn by a crash fails its sum when read.
bool gf_saveBlobFile(const std::string& name, size_t size, bool force, const std::function<bool(const BlobPieceFn&)>& write);
// The bytes of mesh.toBlob at out (mesh.blobSize() of them), written in parallel pieces.
void gf_fillMeshBlob(const bvk::Mesh3D& mesh, char* out);
// mesh.saveBlobFile(name, false) for a small blob; a large one is copied and its file written on
// the thread of the cache writes (gf_writeCacheFileLater): a look-up of the name waits for it.
bool gf_saveMeshBlobFileLater(const bvk::Mesh3D& mesh, const std::string& name);
// Reads the blob of the cache file of name; false for a bad name or an unreadable file, and
// for a torn one, which is removed.
bool gf_loadBlobFile(QByteArray& out, const std::string& name);
// True when data is the mesh's blob whatever box it stores (the box is derived from the
// vertices): the same vertices and faces, so the same Mesh3D::md5Hex. Compared piece by piece,
// without a copy of the blob.
bool gf_meshBlobMatches(const bvk::Mesh3D& mesh, const char* data, size_t size);
