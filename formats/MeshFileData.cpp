#include "formats/MeshFileData.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFile3D_3DS.h"
#include "formats/MeshFile3D_3MF.h"
#include "formats/MeshFile3D_AMF.h"
#include "formats/MeshFile3D_OBJ.h"
#include "formats/MeshFile3D_OFF.h"
#include "formats/MeshFile3D_PLY.h"
#include "formats/MeshFile3D_STL.h"
#include "formats/MeshFile3D_VTK.h"
#include "formats/MeshFile3D_X3D.h"
#include "formats/PolyFile2D_CLI.h"
#include "formats/PolyFile2D_GOO.h"
#include "formats/PolyFile2D_JPG.h"
#include "formats/PolyFile2D_SLC.h"
#include "formats/PolyFile2D_SVG.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/Zip7z.h"
#include "geometry/MeshBlob.h"

#include <QObject>

#include <algorithm>

namespace {

// What a format object reads or writes: the mesh of a mesh format, the layers of a slice
// format, which also takes the export options before its layers.
void takeData(MeshFileData& record, bvk::MeshFile3D_Interface& file)
{
    record.mesh.swap(file.mesh);
}

void takeData(MeshFileData& record, bvk::PolyFile2D_Interface& file)
{
    record.layers.swap(file.layers);
}

void giveData(MeshFileData& record, bvk::MeshFile3D_Interface& file)
{
    file.mesh.swap(record.mesh);
}

void giveData(MeshFileData& record, bvk::PolyFile2D_Interface& file)
{
    file.setOptions(record.options);
    file.layers.swap(record.layers);
}

// One load; the object lives only inside this call. A slice format starts with the hatch
// flag cleared, so slice files bring outlines and open polylines only.
template <class Format>
void loadWith(MeshFileData& record, const QString& path)
{
    Format file;
    if (file.loadFile(path))
        takeData(record, file);
    record.digest = file.digest;
    record.fault = file.loadFault;
}

template <class Format>
bool saveWith(MeshFileData& record, const QString& path, int mode)
{
    Format file;
    giveData(record, file);
    record.workFolder = file.workFolder();
    return file.saveFile(path, mode);
}

// Loads path with the format of id into the record; false for a format that reads nothing.
bool loadWithFormat(MeshFileData& record, int id, const QString& path)
{
    switch (id) {
    case kFormatStl:
        loadWith<bvk::MeshFile3D_STL>(record, path);
        return true;
    case kFormatSlc:
        loadWith<bvk::PolyFile2D_SLC>(record, path);
        return true;
    case kFormatCli:
        loadWith<bvk::PolyFile2D_CLI>(record, path);
        return true;
    case kFormatObj:
        loadWith<bvk::MeshFile3D_OBJ>(record, path);
        return true;
    case kFormatOff:
        loadWith<bvk::MeshFile3D_OFF>(record, path);
        return true;
    case kFormatPly:
        loadWith<bvk::MeshFile3D_PLY>(record, path);
        return true;
    case kFormat3ds:
        loadWith<bvk::MeshFile3D_3DS>(record, path);
        return true;
    case kFormatVtk:
        loadWith<bvk::MeshFile3D_VTK>(record, path);
        return true;
    case kFormatAmf:
        loadWith<bvk::MeshFile3D_AMF>(record, path);
        return true;
    case kFormat3mf:
        loadWith<bvk::MeshFile3D_3MF>(record, path);
        return true;
    case kFormatX3d:
        loadWith<bvk::MeshFile3D_X3D>(record, path);
        return true;
    default:
        return false;
    }
}

void resetForLoad(MeshFileData& record)
{
    record.options.clear();
    record.digest.clear();
    record.fault = bvk::LoadFine;
    record.layers.layers.clear();
    record.mesh.clear();
}

// The record after a load that gave nothing: no digest, and a reason.
int failedLoad(MeshFileData& record, bvk::LoadFault fallback)
{
    record.digest.clear();
    if (record.fault == bvk::LoadFine)
        record.fault = fallback;
    return 0;
}

} // namespace

int MeshFileData::loadMeshFile(const QString& path)
{
    resetForLoad(*this);
    const int id = gf_formatTypeOfPath(path);
    if (!loadWithFormat(*this, id, path))
        return failedLoad(*this, bvk::LoadUnknownFormat);
    if (digest.empty())
        return failedLoad(*this, bvk::LoadUnreadable);
    const int kind = layers.dataKind(mesh);
    if (kind != 0)
        return kind;
    if (layers.loadBlobFile(mesh, digest) == 0 && gf_fileExists(gf_bufferFilePath(digest))) {
        // A cache file that does not load would hide this content for good: it goes, and the
        // file is parsed again, which writes a new one.
        gf_removeFile(gf_bufferFilePath(digest));
        loadWithFormat(*this, id, path);
        if (digest.empty())
            return failedLoad(*this, bvk::LoadUnreadable);
        const int again = layers.dataKind(mesh);
        if (again != 0)
            return again;
        // Another load may have cached the content meanwhile.
        layers.loadBlobFile(mesh, digest);
    }
    if (layers.dataKind(mesh) == 0)
        return failedLoad(*this, bvk::LoadNoData);
    return 1;
}

QString MeshFileData::faultText(const QString& path) const
{
    const int id = gf_formatTypeOfPath(path);
    switch (fault) {
    case bvk::LoadUnreadable:
        return QObject::tr("文件无法读取");
    case bvk::LoadEmptyFile:
        return QObject::tr("文件为空");
    case bvk::LoadNotThisFormat:
        return QObject::tr("文件内容不是%1格式").arg(gf_formatSuffix(id).toUpper());
    case bvk::LoadDamaged:
        return QObject::tr("文件数据已损坏或不完整");
    case bvk::LoadNonFinite:
        return QObject::tr("文件中有无效的坐标值");
    case bvk::LoadTooLarge:
        return QObject::tr("网格顶点数量超出上限");
    case bvk::LoadNoData:
        return id == kFormatSlc || id == kFormatCli ? QObject::tr("文件中没有切层轮廓") : QObject::tr("文件中没有三角面片");
    case bvk::LoadUnknownFormat:
        return QObject::tr("不支持此文件格式");
    case bvk::LoadOutOfMemory:
        return QObject::tr("文件过大（%1），可用内存不足以读取").arg(gf_byteSizeText(quint64(std::max<qint64>(gf_fileSize(path), 0)), 1));
    case bvk::LoadArchiveTooLarge:
        return QObject::tr("压缩包要解压的内容超过 %1 的上限").arg(gf_byteSizeText(bvk::Zip7z::kMaxExtractBytes, 0));
    case bvk::LoadNoSpace:
        return QObject::tr("磁盘剩余空间不足，无法解压文件");
    case bvk::LoadArchiveLies:
        return QObject::tr("解压出的内容超过压缩包记录的大小");
    default:
        return QString();
    }
}

bool MeshFileData::saveMeshFile(const QString& path, int mode)
{
    switch (gf_formatTypeOfPath(path)) {
    case kFormatStl:
        return saveWith<bvk::MeshFile3D_STL>(*this, path, mode);
    case kFormatSlc:
        return saveWith<bvk::PolyFile2D_SLC>(*this, path, mode);
    case kFormatCli:
        return saveWith<bvk::PolyFile2D_CLI>(*this, path, mode);
    case kFormatSvg:
        return saveWith<bvk::PolyFile2D_SVG>(*this, path, mode);
    case kFormatObj:
        return saveWith<bvk::MeshFile3D_OBJ>(*this, path, mode);
    case kFormatOff:
        return saveWith<bvk::MeshFile3D_OFF>(*this, path, mode);
    case kFormatPly:
        return saveWith<bvk::MeshFile3D_PLY>(*this, path, mode);
    case kFormatVtk:
        return saveWith<bvk::MeshFile3D_VTK>(*this, path, mode);
    case kFormatAmf:
        return saveWith<bvk::MeshFile3D_AMF>(*this, path, mode);
    case kFormat3mf:
        return saveWith<bvk::MeshFile3D_3MF>(*this, path, mode);
    case kFormatX3d:
        return saveWith<bvk::MeshFile3D_X3D>(*this, path, mode);
    case kFormat3ds:
        return false; // read only: the record keeps its mesh
    case kFormatJpg:
        return saveWith<bvk::PolyFile2D_JPG>(*this, path, mode);
    case kFormatGoo:
        return saveWith<bvk::PolyFile2D_GOO>(*this, path, mode);
    default:
        // Unknown suffixes and formats not built yet.
        return false;
    }
}

QString gf_importFailureText(const QString& path, const QString& reason)
{
    return QObject::tr("%1导入失败：%2").arg(gf_bracketed(gf_fileName(path)), reason).trimmed();
}
