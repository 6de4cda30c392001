/*
 * Loads a mesh or slice file into one record, saves it again and puts load faults into words for
 * the user. A load picks the reader by the path's suffix; the reader fills the digest and, unless
 * the content is to come from the cache, the layers or the mesh. An empty digest means the read
 * failed, while a digest without data sends the load to the cache file named by it. The fault
 * codes set on the way are turned into text by faultText(), which the notice and refusal texts
 * reuse.
 */
#include "formats/MeshFileData.h"

#include "formats/FileXD_Interface.h"
#include "formats/FormatRegistry.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/Zip7z.h"
#include "geometry/MeshBlob.h"

#include <QObject>

#include <algorithm>
#include <exception>
#include <new>

namespace {

// Loads path with the format of id into the record; false for a format that reads nothing.
bool loadWithFormat(MeshFileData& record, int id, const QString& path)
{
    const FormatReader read = gf_formatReader(id);
    if (!read)
        return false;
    read(record, path);
    return true;
}

void resetForLoad(MeshFileData& record)
{
    // Results of an earlier load must not be taken for those of this one. Only the layer list is
    // emptied, so other members of layers, such as flag, keep what the caller set, and workFolder
    // stays because it belongs to a save.
    record.options.clear();
    record.digest.clear();
    record.fault = bvk::LoadFine;
    record.facesLeftOut = 0;
    record.leftOutReason = bvk::LoadFine;
    record.layers.layers.clear();
    record.mesh.clear();
}

// The record after a load that gave nothing: no digest, and a reason.
int failedLoad(MeshFileData& record, bvk::LoadFault fallback)
{
    record.digest.clear();
    // A fault the reader has set names the cause more closely than the fallback and is kept.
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
    // The reader reports failure through the empty digest, not through a return value.
    if (digest.empty())
        return failedLoad(*this, bvk::LoadUnreadable);
    const int kind = layers.dataKind(mesh);
    // Data straight from the reader ends the load here with 2 or 3; from here on only the digest
    // is known.
    if (kind != 0)
        return kind;
    // Asked before the load, which removes a torn file.
    const bool cached = gf_fileExists(gf_bufferFilePath(digest));
    if (layers.loadBlobFile(mesh, digest) == 0 && cached) {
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
    // Also reached when there was no cache file at all: the content was read but gave neither mesh
    // nor layers.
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
    case bvk::LoadNotThisFormat: {
        // Layout and project files are no registered format: their own suffix names them.
        const QString suffix = id != kFormatNone ? gf_formatSuffix(id) : gf_fileSuffix(path);
        return QObject::tr("文件内容不是%1格式").arg(suffix.toUpper());
    }
    case bvk::LoadDamaged:
        return QObject::tr("文件数据已损坏或不完整");
    case bvk::LoadNonFinite:
        return QObject::tr("文件中有无效的坐标值");
    case bvk::LoadTooLarge:
        return QObject::tr("网格顶点数量超出上限");
    case bvk::LoadNoData:
        return gf_formatHas(id, kSliceFormat) ? QObject::tr("文件中没有切层轮廓") : QObject::tr("文件中没有三角面片");
    case bvk::LoadUnknownFormat:
        return QObject::tr("不支持此文件格式");
    case bvk::LoadOutOfMemory:
        // A negative size is raised to 0 first, as the unsigned cast would turn -1 into an
        // enormous number.
        return QObject::tr("文件过大（%1），可用内存不足以读取").arg(gf_byteSizeText(quint64(std::max<qint64>(gf_fileSize(path), 0)), 1));
    case bvk::LoadArchiveTooLarge:
        return QObject::tr("压缩包要解压的内容超过 %1 的上限").arg(gf_byteSizeText(bvk::Zip7z::kMaxExtractBytes, 0));
    case bvk::LoadNoSpace:
        return QObject::tr("磁盘剩余空间不足（解压后须保留 %1 空闲），无法解压文件").arg(gf_byteSizeText(bvk::Zip7z::kSpareBytes, 0));
    case bvk::LoadArchiveLies:
        return QObject::tr("解压出的内容超过压缩包记录的大小");
    case bvk::LoadWideText:
        return QObject::tr("文件是UTF-16编码的文本，请另存为ASCII或UTF-8编码");
    case bvk::LoadNegativeCount:
        return QObject::tr("文件中有为负数的数量");
    case bvk::LoadOversizePolygon:
        return QObject::tr("文件中有角点数超过其记录所含编号的多边形");
    case bvk::LoadIndexOutOfRange:
        return QObject::tr("文件中面片的顶点编号超出顶点数量");
    case bvk::LoadIllegalName:
        return QObject::tr("文件名含有压缩工具当作通配符的字符（* 或 ?）");
    case bvk::LoadUncountedRecords:
        return QObject::tr("文件中的面片多于其记录的数量");
    default:
        return QString();
    }
}

QString MeshFileData::leftOutText(const QString& path) const
{
    // faultText() reads only fault, so a temporary record carrying the left-out reason gets the
    // same wording without touching this one.
    MeshFileData reason;
    reason.fault = leftOutReason;
    return QObject::tr("%1已导入，但有 %2 个面片未导入：%3")
        .arg(gf_bracketed(gf_fileName(path)))
        .arg(qulonglong(facesLeftOut))
        .arg(reason.faultText(path))
        .trimmed();
}

bool MeshFileData::saveMeshFile(const QString& path, int mode)
{
    // Unknown suffixes and read-only formats write nothing.
    const FormatWriter write = gf_formatWriter(gf_formatTypeOfPath(path));
    // A null writer ends the expression before the call, so the record keeps its mesh and layers.
    return write && write(*this, path, mode);
}

QString gf_importFailureText(const QString& path, const QString& reason)
{
    // One arg() call fills both places in a single pass, so a "%2" within the file name is not
    // replaced by the reason.
    return QObject::tr("%1导入失败：%2").arg(gf_bracketed(gf_fileName(path)), reason).trimmed();
}

QString gf_readRefusalText(const QString& path, int32_t fault)
{
    MeshFileData record;
    record.fault = fault;
    return gf_importFailureText(path, record.faultText(path));
}

int32_t gf_faultOfException(const std::exception& e)
{
    // The pointer form of dynamic_cast gives null for other types instead of throwing. Classes
    // derived from std::bad_alloc, such as std::bad_array_new_length, count as out of memory too.
    return dynamic_cast<const std::bad_alloc*>(&e) ? bvk::LoadOutOfMemory : bvk::LoadDamaged;
}
