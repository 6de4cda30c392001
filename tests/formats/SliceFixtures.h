#pragma once

// Slice stacks for the slice-format tests: hand-made polylines and seeded random stacks whose
// coordinates are whole micrometres below 1000 mm, so "%g" prints them exactly.

#include "geometry/SliceLayers2D.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

using FloatPolyline = bvk::Polyline<2, float>;

// Little-endian fields appended to bytes; Self adds the records of one format.
template <class Self>
struct LittleEndianFields {
    QByteArray data;

    template <class T>
    Self& put(T v)
    {
        data.append(reinterpret_cast<const char*>(&v), sizeof(T));
        return static_cast<Self&>(*this);
    }
    Self& u16(int v) { return put(uint16_t(v)); }
    Self& u32(uint32_t v) { return put(v); }
    Self& i32(int v) { return put(int32_t(v)); }
    Self& f32(float v) { return put(v); }
};

inline FloatPolyline slicePolyline(uint8_t kind, int16_t tag, std::initializer_list<std::pair<float, float>> points)
{
    FloatPolyline p;
    p.kind = kind;
    p.tag = tag;
    for (const auto& q : points)
        p.points.emplace_back(q.first, q.second);
    return p;
}

// Axis-aligned square, counter-clockwise unless cw.
inline FloatPolyline sliceSquare(float x, float y, float side, bool cw, int16_t tag = 0)
{
    FloatPolyline p = slicePolyline(cw ? bvk::kPolylineInner : bvk::kPolylineOuter, tag,
                                    {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
    if (cw)
        std::swap(p.points[1], p.points[3]);
    return p;
}

inline bool writtenAsLoop(const FloatPolyline& p)
{
    return p.kind == bvk::kPolylineOuter || p.kind == bvk::kPolylineInner;
}

// Polylines with too few points to be written.
inline bool tooShort(const FloatPolyline& p)
{
    return p.points.size() < (writtenAsLoop(p) ? 3u : 2u);
}

// Layers 1..layerCount at 0.05 mm steps (every fifth one empty) holding outer loops, holes,
// open lines of kinds 1 and 5, hatches (one with an odd point count) and polylines too short to
// be written. All values stay below limit millimetres.
inline bvk::SliceLayers2D randomSliceStack(unsigned seed, int layerCount, float limit = 200.0f)
{
    std::mt19937 rng(seed);
    const int span = int(limit * 1000.0f) - 20000;
    std::uniform_int_distribution<int> coordinate(0, span);
    std::uniform_int_distribution<int> tag(0, 65535);
    std::uniform_int_distribution<int> count(2, 9);
    auto mm = [&]() { return float(coordinate(rng)) / 1000.0f; };
    // Corners from whole micrometres: a sum of floats would fall between printed values.
    auto square = [&](int side, bool cw) {
        const int x = coordinate(rng), y = coordinate(rng);
        FloatPolyline p = slicePolyline(cw ? bvk::kPolylineInner : bvk::kPolylineOuter, int16_t(tag(rng)), {});
        for (const auto& c : {std::make_pair(x, y), std::make_pair(x + side, y), std::make_pair(x + side, y + side),
                              std::make_pair(x, y + side)})
            p.points.emplace_back(float(c.first) / 1000.0f, float(c.second) / 1000.0f);
        if (cw)
            std::swap(p.points[1], p.points[3]);
        return p;
    };

    bvk::SliceLayers2D stack;
    stack.thickness = 0.05f;
    for (int id = 1; id <= layerCount; ++id) {
        bvk::SliceLayers2D::Layer& layer = stack.layers[id];
        layer.z = float(id * 50) / 1000.0f;
        if (id % 5 == 0)
            continue;
        const int side = 1 + coordinate(rng) % 9000;
        layer.polylines.push_back(square(side + 1000, false));
        layer.polylines.push_back(square(side, true));
        for (uint8_t kind : {bvk::kPolylineLine, bvk::kPolylineUnset, bvk::kPolylineHatch}) {
            FloatPolyline p;
            p.kind = kind;
            p.tag = int16_t(tag(rng));
            const int n = kind == bvk::kPolylineHatch ? 2 * count(rng) + (id % 2) : count(rng);
            for (int k = 0; k < n; ++k)
                p.points.emplace_back(mm(), mm());
            layer.polylines.push_back(p);
        }
        layer.polylines.push_back(slicePolyline(bvk::kPolylineOuter, 3, {{1, 1}, {2, 2}}));
        layer.polylines.push_back(slicePolyline(bvk::kPolylineLine, 4, {{1, 1}}));
    }
    return stack;
}

// A stack read from a file cut at size bytes holds a prefix of what the whole file gives: no
// extra layer, no more polylines per layer, and every polyline it keeps whole.
inline void expectPrefixOf(const bvk::SliceLayers2D& cut, const bvk::SliceLayers2D& whole, int size)
{
    ASSERT_LE(cut.layers.size(), whole.layers.size()) << size;
    for (const auto& entry : cut.layers) {
        ASSERT_TRUE(whole.layers.count(entry.first)) << size;
        const auto& all = whole.layers.at(entry.first).polylines;
        const auto& some = entry.second.polylines;
        ASSERT_LE(some.size(), all.size()) << size;
        for (size_t i = 0; i < some.size(); ++i)
            ASSERT_EQ(some[i].points.size(), all[i].points.size()) << size;
    }
}
