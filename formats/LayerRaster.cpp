#include "formats/LayerRaster.h"

#include "foundation/TaskRunners.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

LayerRaster::LayerRaster(int32_t width, int32_t height, int32_t level, const QColor& fillColor,
                         const QColor& backgroundColor)
    : fill(fillColor), background(backgroundColor), outWidth(width), outHeight(height)
{
    const int32_t k = gf_supersamplingFactor(level);
    // Sizes no picture can have stay within int32 rather than overflow; drawing then gives a
    // null picture.
    canvasWidth = int32_t(std::min<int64_t>(int64_t(k) * width, INT32_MAX));
    canvasHeight = int32_t(std::min<int64_t>(int64_t(k) * height, INT32_MAX));
    originX = float(canvasWidth) * 0.5f;
    originY = float(canvasHeight) * 0.5f;
}

int32_t gf_supersamplingFactor(int32_t level)
{
    return std::clamp(level, 1, 3);
}

int gf_layerThreadCount()
{
    return std::max(1, int(bvk::SynchMP::instance()->threadCount));
}

LayerProgress::LayerProgress(int layerCount)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    hub->progressMax = layerCount;
    hub->progress = 0;
    hub->cancellable = true;
}

bool LayerProgress::step(int done)
{
    bvk::SynchMP::instance()->progress = done;
    return !cancelled();
}

bool LayerProgress::cancelled() const
{
    return bvk::SynchMP::instance()->cancelled;
}

namespace {

using P2 = bvk::Point<2, float>;

// Coverage of one pixel over one whole output row.
constexpr int32_t kFull = 1 << 16;
// Sample rows per output row with antialiasing; the area along a row is measured exactly.
constexpr int kSubRows = 16;
// Rows and pixels beyond any picture: coordinates are clamped here before the integer casts.
constexpr float kFar = 1.0e9f;

// An edge that is not horizontal, top (smaller y) first, in output pixels.
struct Edge {
    float yTop, yBottom, xTop, slope;
    int8_t wind; // winding it adds to the right of it
    float xAt(float y) const { return xTop + (y - yTop) * slope; }
};

// Every edge of one layer and the ones that cross the current output row. A ring adds +1 to
// the winding inside it when it is solid and -1 when it is a hole, whatever its direction, so
// the solid pixels are those of positive winding: the union of every part's solid area, in any
// order of the parts.
struct EdgeSet {
    std::vector<Edge> edges; // by yTop after sort()
    std::vector<uint32_t> active;
    size_t next = 0;

    // wind: what the edge adds when it runs downwards.
    void add(P2 a, P2 b, int8_t wind)
    {
        if (a.y == b.y)
            return;
        if (a.y > b.y) {
            std::swap(a, b);
            wind = int8_t(-wind);
        }
        edges.push_back({a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y), wind});
    }
    // A closed ring adding inside to the winding within it; nothing for a ring without area.
    void addRing(const P2* ring, size_t count, int8_t inside)
    {
        double area = 0;
        for (size_t i = 0; i < count; ++i) {
            const P2& a = ring[i];
            const P2& b = ring[(i + 1) % count];
            area += double(a.x) * b.y - double(b.x) * a.y;
        }
        if (area == 0 || !std::isfinite(area))
            return;
        // With y downwards a ring of positive area runs up its left side.
        const int8_t wind = int8_t(area > 0 ? -inside : inside);
        for (size_t i = 0; i < count; ++i)
            add(ring[i], ring[(i + 1) % count], wind);
    }
    void sort()
    {
        std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.yTop < b.yTop; });
    }
    // The edges that can cross row y (y .. y + 1).
    void enterRow(int32_t y)
    {
        const float top = float(y), bottom = float(y + 1);
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](uint32_t e) { return edges[e].yBottom <= top; }),
                     active.end());
        while (next < edges.size() && edges[next].yTop < bottom) {
            if (edges[next].yBottom > top)
                active.push_back(uint32_t(next));
            ++next;
        }
    }
};

// Per-row coverage: exact partial pixels at the span ends and a running delta for the covered
// pixels between them.
struct RowCover {
    std::vector<int32_t> cover, delta;
    int32_t lo = INT32_MAX, hi = -1; // pixels touched, inclusive

    void resize(int32_t width)
    {
        cover.assign(size_t(width) + 1, 0);
        delta.assign(size_t(width) + 2, 0);
    }
    // A part of a pixel (0..1) of unit, rounded.
    static int32_t share(float part, int32_t unit) { return int32_t(part * float(unit) + 0.5f); }
    void touch(int32_t a, int32_t b)
    {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    // The span [x0, x1) on one sample row worth unit of a whole row.
    void addArea(float x0, float x1, int32_t width, int32_t unit)
    {
        x0 = std::max(x0, 0.0f);
        x1 = std::min(x1, float(width));
        if (!(x1 > x0))
            return;
        const int32_t i0 = int32_t(x0), i1 = std::min(int32_t(x1), width - 1);
        if (i0 >= i1) {
            cover[size_t(i0)] += share(x1 - x0, unit);
        } else {
            cover[size_t(i0)] += share(float(i0 + 1) - x0, unit);
            delta[size_t(i0) + 1] += unit;
            delta[size_t(i1)] -= unit;
            cover[size_t(i1)] += share(x1 - float(i1), unit);
        }
        touch(i0, i1);
    }
    // Pixels whose centre lies in (x0, x1].
    void addCentres(float x0, float x1, int32_t width)
    {
        const int32_t i0 = int32_t(std::max(std::floor(x0 - 0.5f) + 1.0f, 0.0f));
        const int32_t i1 = int32_t(std::min(std::floor(x1 - 0.5f), float(width - 1)));
        if (i1 < i0)
            return;
        delta[size_t(i0)] += kFull;
        delta[size_t(i1) + 1] -= kFull;
        touch(i0, i1);
    }
};

struct Crossing {
    float x;
    int8_t wind;
    bool operator<(const Crossing& o) const { return x < o.x; }
};

bool finite(const P2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

P2 clampFar(P2 p)
{
    return {std::clamp(p.x, -kFar, kFar), std::clamp(p.y, -kFar, kFar)};
}

// The band of an open line: a solid quad along every segment, square caps at both ends, and
// bevel triangles on the outer side of every corner. Each piece is solid on its own, so
// overlapping pieces stay solid.
void stroke(EdgeSet& set, const std::vector<P2>& points, float half)
{
    const size_t segments = points.size() - 1;
    std::vector<P2> along(segments); // unit directions
    for (size_t i = 0; i < segments; ++i) {
        const P2& a = points[i];
        const P2& b = points[i + 1];
        const float dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        along[i] = {dx / length, dy / length};
    }
    for (size_t i = 0; i < segments; ++i) {
        P2 a = points[i], b = points[i + 1];
        const P2 d = along[i];
        if (i == 0)
            a = {a.x - d.x * half, a.y - d.y * half};
        if (i == segments - 1)
            b = {b.x + d.x * half, b.y + d.y * half};
        const P2 side{-d.y * half, d.x * half};
        const P2 quad[4] = {{a.x + side.x, a.y + side.y},
                            {b.x + side.x, b.y + side.y},
                            {b.x - side.x, b.y - side.y},
                            {a.x - side.x, a.y - side.y}};
        set.addRing(quad, 4, 1);
    }
    for (size_t i = 1; i < segments; ++i) {
        const P2 d1 = along[i - 1], d2 = along[i];
        const float turn = d1.x * d2.y - d1.y * d2.x;
        if (turn == 0.0f)
            continue;
        // The outer side is the one the path turns away from.
        const float s = turn > 0 ? -half : half;
        const P2 v = points[i];
        const P2 tri[3] = {v, {v.x - d1.y * s, v.y + d1.x * s}, {v.x - d2.y * s, v.y + d2.x * s}};
        set.addRing(tri, 3, 1);
    }
}

// Adds one polyline (millimetres) in output pixels: a closed one as a ring, solid when it is an
// outer loop, a hole otherwise; an open one as a band one pixel wide. False when it draws
// nothing: too few points or a point that is not finite.
bool addPolyline(EdgeSet& set, const bvk::Polyline<2, float>& polyline, P2 scale, P2 centre)
{
    const bool closed = polyline.isClosed();
    if (polyline.points.size() < (closed ? 3u : 2u))
        return false;
    std::vector<P2> all;
    all.reserve(polyline.points.size());
    for (const P2& q : polyline.points) {
        const P2 at{scale.x * q.x + centre.x, scale.y * q.y + centre.y};
        if (!finite(at))
            return false;
        all.push_back(clampFar(at));
    }
    if (closed) {
        set.addRing(all.data(), all.size(), (polyline.kind & bvk::kPolylineCcw) ? 1 : -1);
        return true;
    }
    // The band skips repeated points: they have no direction.
    std::vector<P2> distinct;
    distinct.reserve(all.size());
    for (const P2& p : all)
        if (distinct.empty() || p.x != distinct.back().x || p.y != distinct.back().y)
            distinct.push_back(p);
    if (distinct.size() < 2)
        return false;
    stroke(set, distinct, 0.5f);
    return true;
}

// Crossings of the current row, one list per sample row.
struct SampleRows {
    std::vector<Crossing> rows[kSubRows];
};

// Coverage of row y into cover: the spans of positive winding on every sample row. An edge
// crosses the sample rows at heights in (yTop, yBottom].
void coverRow(RowCover& cover, EdgeSet& set, int32_t y, bool antialiased, int32_t width, SampleRows& samples)
{
    set.enterRow(y);
    if (set.active.empty())
        return;
    const int rows = antialiased ? kSubRows : 1;
    const int32_t unit = kFull / rows;
    auto height = [&](int s) { return float(y) + (float(s) + 0.5f) / float(rows); };
    for (int s = 0; s < rows; ++s)
        samples.rows[s].clear();
    for (uint32_t e : set.active) {
        const Edge& edge = set.edges[e];
        // The first sample row below the edge's top, found from an estimate and then the exact test.
        int s = std::clamp(int((edge.yTop - float(y)) * float(rows) - 0.5f), 0, rows);
        while (s > 0 && edge.yTop < height(s - 1))
            --s;
        while (s < rows && !(edge.yTop < height(s)))
            ++s;
        for (; s < rows; ++s) {
            const float at = height(s);
            if (at > edge.yBottom)
                break;
            samples.rows[s].push_back({edge.xAt(at), edge.wind});
        }
    }
    for (int s = 0; s < rows; ++s) {
        std::vector<Crossing>& crossings = samples.rows[s];
        if (crossings.size() < 2)
            continue;
        std::sort(crossings.begin(), crossings.end());
        int wind = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            wind += crossings[i].wind;
            if (wind <= 0 || !(crossings[i + 1].x > crossings[i].x))
                continue;
            // One span over every crossing that keeps the winding positive.
            size_t j = i + 1;
            int after = wind;
            while (j + 1 < crossings.size() && after + crossings[j].wind > 0) {
                after += crossings[j].wind;
                ++j;
            }
            if (antialiased)
                cover.addArea(crossings[i].x, crossings[j].x, width, unit);
            else
                cover.addCentres(crossings[i].x, crossings[j].x, width);
            wind = after;
            i = j - 1;
        }
    }
}

} // namespace

bool gf_drawLayerRows(const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines, int32_t level,
                      float scale, const LayerRowSink& sink)
{
    return gf_drawLayerRows(raster, polylines, level, scale, scale, sink);
}

bool gf_drawLayerRows(const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines, int32_t level,
                      float scaleX, float scaleY, const LayerRowSink& sink)
{
    const int32_t width = raster.outWidth, height = raster.outHeight;
    if (width <= 0 || height <= 0 || raster.canvasWidth >= INT32_MAX || raster.canvasHeight >= INT32_MAX)
        return false;
    const bool antialiased = level >= 1;
    // The layer origin at the picture's centre at every level, for odd sizes too.
    const P2 centre{float(width) * 0.5f, float(height) * 0.5f};
    EdgeSet set;
    std::vector<uint8_t> row;
    RowCover cover;
    try {
        row.assign(size_t(width), 0);
        cover.resize(width);
        for (const bvk::Polyline<2, float>& polyline : polylines)
            addPolyline(set, polyline, P2{scaleX, scaleY}, centre);
    } catch (const std::bad_alloc&) {
        return false;
    }
    set.sort();
    SampleRows crossings;
    for (int32_t y = 0; y < height; ++y) {
        coverRow(cover, set, y, antialiased, width, crossings);
        int32_t begin = 0, end = 0;
        if (cover.hi >= cover.lo) {
            int32_t run = 0;
            for (int32_t x = cover.lo; x <= cover.hi; ++x) {
                run += cover.delta[size_t(x)];
                const int64_t c = std::clamp(cover.cover[size_t(x)] + run, 0, kFull);
                row[size_t(x)] = uint8_t((c * 255 + kFull / 2) >> 16);
                cover.cover[size_t(x)] = 0;
                cover.delta[size_t(x)] = 0;
            }
            cover.delta[size_t(cover.hi) + 1] = 0;
            begin = cover.lo;
            end = cover.hi + 1;
            cover.lo = INT32_MAX;
            cover.hi = -1;
        }
        sink(y, row.data(), begin, end);
        std::fill(row.begin() + begin, row.begin() + end, uint8_t(0));
    }
    return true;
}

QRgb gf_mixLayerColour(const LayerRaster& raster, uint8_t share)
{
    const QRgb f = raster.fill.rgb(), b = raster.background.rgb();
    auto mix = [share](int fc, int bc) { return (fc * share + bc * (255 - share) + 127) / 255; };
    return qRgb(mix(qRed(f), qRed(b)), mix(qGreen(f), qGreen(b)), mix(qBlue(f), qBlue(b)));
}

namespace {

// A picture of the output size, format and resolution of the layer; null when it cannot be had.
QImage layerPicture(const LayerRaster& raster, QImage::Format format, float dpi)
{
    if (raster.outWidth <= 0 || raster.outHeight <= 0 || raster.canvasWidth >= INT32_MAX ||
        raster.canvasHeight >= INT32_MAX)
        return QImage();
    QImage picture(raster.outWidth, raster.outHeight, format);
    if (picture.isNull())
        return picture;
    const int dotsPerMetre = int(dpi / 25.4f * 1000.0f);
    picture.setDotsPerMeterX(dotsPerMetre);
    picture.setDotsPerMeterY(dotsPerMetre);
    return picture;
}

// Draws into picture through the value of every share; pixels left of and right of the drawn
// span of a row take the value of share 0.
template <class Pixel>
void drawInto(QImage& out, QImage& picture, const LayerRaster& raster,
              const std::vector<bvk::Polyline<2, float>>& polylines, int32_t level, float scale, const Pixel (&value)[256])
{
    if (picture.isNull())
        return;
    const int32_t width = raster.outWidth;
    const bool drawn = gf_drawLayerRows(raster, polylines, level, scale,
                                        [&](int32_t y, const uint8_t* share, int32_t begin, int32_t end) {
                                            Pixel* line = reinterpret_cast<Pixel*>(picture.scanLine(y));
                                            std::fill(line, line + begin, value[0]);
                                            for (int32_t x = begin; x < end; ++x)
                                                line[x] = value[share[x]];
                                            std::fill(line + end, line + width, value[0]);
                                        });
    if (drawn)
        out = picture;
}

} // namespace

void gf_renderLayerImage(QImage& out, const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines,
                         int32_t level, float scale, float dpi)
{
    out = QImage();
    QImage picture = layerPicture(raster, QImage::Format_RGB32, dpi);
    QRgb colours[256];
    for (int s = 0; s < 256; ++s)
        colours[s] = gf_mixLayerColour(raster, uint8_t(s));
    drawInto(out, picture, raster, polylines, level, scale, colours);
}

void gf_renderLayerGrey(QImage& out, const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines,
                        int32_t level, float scale, float dpi)
{
    out = QImage();
    QImage picture = layerPicture(raster, QImage::Format_Grayscale8, dpi);
    // Qt's own conversion of the 256 colours, so the grey picture is the converted colour one.
    QImage colours(256, 1, QImage::Format_RGB32);
    for (int s = 0; s < 256; ++s)
        colours.setPixel(s, 0, gf_mixLayerColour(raster, uint8_t(s)));
    const QImage converted = colours.convertToFormat(QImage::Format_Grayscale8);
    uint8_t greys[256];
    for (int s = 0; s < 256; ++s)
        greys[s] = converted.constScanLine(0)[s];
    drawInto(out, picture, raster, polylines, level, scale, greys);
}
