#pragma once

// What the format fuzz targets share: a scratch buffer folder (memory-backed where the machine
// has one) with the input file, a silent debug log, and the checks every load must pass.

#include "formats/MeshFile3D_Interface.h"
#include "formats/MeshLists3D.h"
#include "foundation/PathHelpers.h"
#include "foundation/WorkSettings.h"
#include "geometry/MeshBlob.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Scratch {
    QTemporaryDir dir;
    QString file;

    explicit Scratch(const QString& suffix)
        : dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
              QStringLiteral("/format-fuzz-XXXXXX"))
    {
        qInstallMessageHandler(quiet);
        BufferSettings::instance().setDir(dir.path());
        BufferSettings::instance().makeDirs(false);
        file = dir.path() + QStringLiteral("/in.") + suffix;
    }
};

// A mesh a reader accepted names only its own vertices, all at finite positions.
inline void checkMesh(const bvk::Mesh3D& mesh)
{
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        for (uint32_t c : f.corners)
            if (c >= mesh.vertices.size())
                std::abort();
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        if (!gf_finitePoint(v.position))
            std::abort();
}

// checkMesh for an accepted load, and the digest is that of the file as the format read it (a
// text read turns CR LF into LF and pads with zeros). The cache file goes, so that the next
// input with the same content is parsed too.
inline void checkLoad(bvk::MeshFile3D_Interface& format, bool loaded, const QByteArray& bytes)
{
    if (loaded)
        checkMesh(format.mesh);
    if (format.digest.empty())
        return;
    QByteArray read = bytes;
    if (format.isAscii()) {
        read.replace("\r\n", "\n");
        read.append(QByteArray(bytes.size() - read.size(), '\0'));
    }
    if (format.digest != gf_contentDigest(read.constData(), size_t(read.size()), format.formatType()))
        std::abort();
    QFile::remove(gf_bufferFilePath(format.digest));
}

} // namespace fuzz
