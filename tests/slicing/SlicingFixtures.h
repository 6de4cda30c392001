#pragma once

// Shared helpers of the slicing tests: little-endian byte builders, sample contours and a job
// folder in a temporary directory.

#include "foundation/SettingsSnapshot.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "slicing/LayersManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace slicing_test {

using Box = bvk::Primitive<2, 2, int>;

// Hand-written file bytes, one field at a time.
struct Bytes {
    std::string s;
    template <typename T>
    Bytes& le(T v)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            s.push_back(char((uint64_t(v) >> (8 * i)) & 0xff));
        return *this;
    }
    Bytes& u8(uint8_t v) { return le(v); }
    Bytes& i16(int16_t v) { return le(uint16_t(v)); }
    Bytes& i32(int32_t v) { return le(uint32_t(v)); }
    Bytes& u32(uint32_t v) { return le(v); }
    Bytes& u64(uint64_t v) { return le(v); }
    Bytes& f32(float v)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        return le(bits);
    }
    Bytes& box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { return i32(x0).i32(y0).i32(x1).i32(y1); }
};

// The slice settings of a whole slicer run in a test: 30 um layers on 4 cores, material "M",
// no plan chosen, the library in the buffer folder; published.
inline void useSlicerRunSettings(const QString& bufferDir)
{
    SliceSettings& s = SliceSettings::instance();
    s.thickness = 30;
    s.cpu_core = 4;
    s.ignore_hide = false;
    s.multiSlice = false;
    s.mater = QStringLiteral("M");
    s.param.clear();
    s.jobDir.clear();
    BufferSettings::instance().lib_db = bufferDir + QStringLiteral("/param.db");
    gf_publishSettings();
}

inline bvk::Polyline<2, int> polyline(std::initializer_list<bvk::Point<2, int>> points, uint8_t kind, int16_t tag)
{
    bvk::Polyline<2, int> p;
    p.points.assign(points.begin(), points.end());
    p.kind = kind;
    p.tag = tag;
    p.normalize();
    if (kind == bvk::kPolylineLine)
        p.updateBox();
    return p;
}

// A square of side s at (x, y).
inline bvk::Polyline<2, int> square(int x, int y, int s, uint8_t kind, int16_t tag)
{
    if (kind == bvk::kPolylineInner)
        return polyline({{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}}, kind, tag);
    return polyline({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}, kind, tag);
}

// Two squares (one with two holes) and two open lines.
inline bvk::Contour<2, int> richContour()
{
    bvk::Contour<2, int> c;
    c.flag = 0;
    bvk::Polygon<2, int> a;
    a.outer = square(0, 0, 10000, bvk::kPolylineOuter, 1);
    a.holes.push_back(square(1000, 1000, 2000, bvk::kPolylineInner, 2));
    a.holes.push_back(square(5000, 5000, 3000, bvk::kPolylineInner, 3));
    c.polygons.push_back(a);
    bvk::Polygon<2, int> b;
    b.outer = square(20000, -500, 700, bvk::kPolylineOuter, 4);
    c.polygons.push_back(b);
    c.lines.push_back(polyline({{-100, -100}, {-2000, 300}, {-2500, 800}}, bvk::kPolylineLine, 5));
    c.lines.push_back(polyline({{7, 8}, {9, 10}}, bvk::kPolylineLine, 6));
    c.refreshBox(false);
    return c;
}

inline bvk::Contour<2, int> squareContour(int x, int side)
{
    bvk::Contour<2, int> c;
    bvk::Polygon<2, int> p;
    p.outer = square(x, 0, side, bvk::kPolylineOuter, 0);
    c.polygons.push_back(p);
    c.refreshBox(false);
    return c;
}

inline LayerScanPath scanPath(uint64_t tag, std::initializer_list<LayerScanPoint> points)
{
    LayerScanPath p;
    p.tag = tag;
    p.points.assign(points.begin(), points.end());
    p.updateBox();
    return p;
}

// A job folder of its own with the given thickness, published for the layer files; the store
// and its queue start empty.
class JobFolder {
public:
    explicit JobFolder(int thickness = 30)
    {
        SliceSettings& s = SliceSettings::instance();
        s.thickness = thickness;
        s.jobDir = m_dir.path() + QStringLiteral("/job");
        for (const char* sub : {"", "/cntr", "/temp", "/scan"})
            QDir().mkpath(s.jobDir + QLatin1String(sub));
        gf_publishSettings();
        bvk::LayersManager::resetStore();
        g_stageRunning = false;
    }
    ~JobFolder() { bvk::LayersManager::resetStore(); }
    QString path() const { return SliceSettings::instance().jobDir; }

private:
    QTemporaryDir m_dir;
};

inline std::string fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray b = f.readAll();
    return std::string(b.constData(), size_t(b.size()));
}

inline bool writeFile(const QString& path, const std::string& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

} // namespace slicing_test
