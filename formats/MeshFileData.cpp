#include "formats/MeshFileData.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFile3D_3MF.h"
#include "formats/MeshFile3D_AMF.h"
#include "formats/MeshFile3D_STL.h"
#include "formats/MeshFile3D_X3D.h"
#include "foundation/PathHelpers.h"
#include "geometry/MeshBlob.h"

namespace {

// One load through a mesh format; the object lives only inside this call.
template <class Format>
void loadMesh(MeshFileData& record, const QString& path)
{
    Format file;
    if (file.loadFile(path))
        record.mesh.swap(file.mesh);
    record.digest = file.digest;
}

template <class Format>
bool saveMesh(MeshFileData& record, const QString& path, int mode)
{
    Format file;
    file.mesh.swap(record.mesh);
    record.workFolder = file.workFolder();
    return file.saveFile(path, mode);
}

// Loads path with the format of id into the record; false for a format that reads nothing.
bool loadWithFormat(MeshFileData& record, int id, const QString& path)
{
    switch (id) {
    case kFormatStl:
        loadMesh<bvk::MeshFile3D_STL>(record, path);
        return true;
    case kFormatAmf:
        loadMesh<bvk::MeshFile3D_AMF>(record, path);
        return true;
    case kFormat3mf:
        loadMesh<bvk::MeshFile3D_3MF>(record, path);
        return true;
    case kFormatX3d:
        loadMesh<bvk::MeshFile3D_X3D>(record, path);
        return true;
    default:
        return false;
    }
}

void resetForLoad(MeshFileData& record)
{
    record.options.clear();
    record.digest.clear();
    record.layers.layers.clear();
    record.mesh.clear();
}

} // namespace

int MeshFileData::loadMeshFile(const QString& path)
{
    resetForLoad(*this);
    const int id = gf_formatTypeOfPath(path);
    if (!loadWithFormat(*this, id, path) || digest.empty())
        return 0;
    const int kind = layers.dataKind(mesh);
    if (kind != 0)
        return kind;
    if (layers.loadBlobFile(mesh, digest) == 0 && gf_fileExists(gf_bufferFilePath(digest))) {
        // A cache file that does not load would hide this content for good: it goes, and the
        // file is parsed again, which writes a new one.
        gf_removeFile(gf_bufferFilePath(digest));
        loadWithFormat(*this, id, path);
        if (digest.empty())
            return 0;
        const int again = layers.dataKind(mesh);
        if (again != 0)
            return again;
        // Another load may have cached the content meanwhile.
        layers.loadBlobFile(mesh, digest);
    }
    return 1;
}

bool MeshFileData::saveMeshFile(const QString& path, int mode)
{
    switch (gf_formatTypeOfPath(path)) {
    case kFormatStl:
        return saveMesh<bvk::MeshFile3D_STL>(*this, path, mode);
    case kFormatAmf:
        return saveMesh<bvk::MeshFile3D_AMF>(*this, path, mode);
    case kFormat3mf:
        return saveMesh<bvk::MeshFile3D_3MF>(*this, path, mode);
    case kFormatX3d:
        return saveMesh<bvk::MeshFile3D_X3D>(*this, path, mode);
    default:
        // The read-only 3DS, unknown suffixes, and formats not built yet.
        return false;
    }
}
