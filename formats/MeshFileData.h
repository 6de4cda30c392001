#pragma once

#include "geometry/Mesh3D.h"
#include "geometry/SliceLayers2D.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <string>

// The record every mesh or slice file passes through: the load dispatcher reads a file chosen
// by its suffix into it (through the mesh cache), the save dispatcher writes and consumes its
// mesh or layers. No other code constructs a format class.
struct MeshFileData
{
    std::string options;        // export option text of the slice formats
    bvk::SliceLayers2D layers;  // slice stack read or to be written
    bvk::Mesh3D mesh;           // indexed mesh read or to be written
    std::string digest;         // after a load: MD5 of the content, the mesh id; empty on failure
    QString workFolder;         // after a save: the work folder of the format that wrote
    int32_t fault = 0;          // after a failed load: why (bvk::LoadFault)
    // After a load: faces the reader left out of what it read, and why (bvk::LoadFault).
    uint64_t facesLeftOut = 0;
    int32_t leftOutReason = 0;

    // 0 failed (fault says why), 1 content known by its digest (the record holds what its
    // cache file gave), 2 slice layers read, 3 mesh read. A file that gives neither data nor
    // a cache file is a failure, never 1 with an empty record.
    int loadMeshFile(const QString& path);
    // The user's text for the fault of the last load of path, e.g. "文件中没有三角面片".
    QString faultText(const QString& path) const;
    // The notice of a load that left faces out, e.g. "[ a.obj ] 已导入，但有 2 个面片未导入：文件中面
    // 片的顶点编号超出顶点数量".
    QString leftOutText(const QString& path) const;
    // mode 1 text, 2 binary. The mesh or layers move into the format and are gone afterwards,
    // whatever the result; false for read-only formats and unknown suffixes (record untouched).
    bool saveMeshFile(const QString& path, int mode);
};

// The message line's text for a file an import refused: its bracketed name and the reason.
QString gf_importFailureText(const QString& path, const QString& reason);
// The same for a file read refused with the fault (bvk::LoadFault), e.g. "[ a.lyf ] 导入失败：文件
// 内容不是LYF格式".
QString gf_readRefusalText(const QString& path, int32_t fault);
// The fault of a read that threw: LoadOutOfMemory for std::bad_alloc, else LoadDamaged.
int32_t gf_faultOfException(const std::exception& e);
