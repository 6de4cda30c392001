#pragma once

// A fresh buffer folder and the debug log for the format tests, and STL bytes built by hand.

#include "formats/FileXD_Interface.h"
#include "formats/FormatRegistry.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "geometry/Mesh3D.h"
#include "geometry/MeshBlob.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using Tri = std::array<float, 9>;

inline QStringList& formatLog()
{
    static QStringList log;
    return log;
}

// Jobs log from their worker threads, several at once.
inline void collectFormatLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    formatLog().append(message);
}

class FormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString buffer = m_dir.path() + QStringLiteral("/buffer");
        ASSERT_TRUE(QDir().mkpath(buffer));
        BufferSettings::instance().setDir(buffer);
        BufferSettings::instance().makeDirs(false);
        formatLog().clear();
        m_previous = qInstallMessageHandler(collectFormatLog);
    }

    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        BufferSettings::instance().setDir(QString());
    }

    QString path(const char* name) const { return m_dir.path() + QLatin1Char('/') + QLatin1String(name); }
    QString bufferDir() const { return m_dir.path() + QStringLiteral("/buffer"); }
    // Once the cache writes running beside the loads are done.
    QStringList cacheFiles() const
    {
        gf_awaitCacheFiles();
        return QDir(bufferDir() + QStringLiteral("/mesh")).entryList(QDir::Files);
    }
    // Loads of a content seen before come from the cache; tests that load one content twice
    // through the parser empty it in between.
    void clearCache() const
    {
        for (const QString& name : cacheFiles())
            QFile::remove(bufferDir() + QStringLiteral("/mesh/") + name);
    }

    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void writeAll(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // The mesh-cache key of a file's bytes read as format (gf_contentDigest).
    static std::string fileDigest(const QByteArray& bytes, int format)
    {
        return gf_contentDigest(bytes.constData(), size_t(bytes.size()), format);
    }

    static std::string md5(const QByteArray& bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
    }

private:
    QTemporaryDir m_dir;
    QtMessageHandler m_previous = nullptr;
};

// Binary STL: 80 header bytes, the stated count, the facets given and extra trailing bytes.
inline QByteArray binaryStl(const std::vector<Tri>& tris, uint32_t count, int trailing = 0,
                            const QByteArray& header = QByteArray(80, 'h'))
{
    QByteArray out = header.leftJustified(80, ' ', true);
    out.append(reinterpret_cast<const char*>(&count), 4);
    for (const Tri& t : tris) {
        const float normal[3] = {0.f, 0.f, 1.f};
        out.append(reinterpret_cast<const char*>(normal), 12);
        out.append(reinterpret_cast<const char*>(t.data()), 36);
        out.append(2, '\0');
    }
    out.append(trailing, '\x7f');
    return out;
}

// Text STL with the given separator between words and numbers and the given line end.
inline QByteArray textStl(const std::vector<Tri>& tris, const char* sep = " ", const char* eol = "\n")
{
    QByteArray out = QByteArray("solid test") + eol;
    for (const Tri& t : tris) {
        out += QByteArray("facet") + sep + "normal" + sep + "0" + sep + "0" + sep + "1" + eol;
        out += QByteArray("outer") + " " + "loop" + eol;
        for (int k = 0; k < 3; ++k) {
            out += "vertex";
            for (int c = 0; c < 3; ++c)
                out += sep + QByteArray::number(double(t[size_t(3 * k + c)]), 'g', 9);
            out += eol;
        }
        out += QByteArray("endloop") + eol + "endfacet" + eol;
    }
    out += QByteArray("endsolid test") + eol;
    return out;
}

// Corner positions of every face, in face order.
inline std::vector<Tri> faceCorners(const bvk::Mesh3D& mesh)
{
    std::vector<Tri> out;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        Tri t;
        for (int k = 0; k < 3; ++k) {
            const bvk::Point<3, float>& p = mesh.vertices[f.corners[k]].position;
            t[size_t(3 * k)] = p.x;
            t[size_t(3 * k + 1)] = p.y;
            t[size_t(3 * k + 2)] = p.z;
        }
        out.push_back(t);
    }
    return out;
}

// Two triangles sharing the edge (1,0,0)-(0,1,0).
inline std::vector<Tri> twoTriangles()
{
    return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 1, 0}};
}
