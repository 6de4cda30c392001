#pragma once

// The exact section of a closed mesh by a horizontal plane, for judging layer contours, made
// without any step of the slicer. Heights are taken on the slicer's input grid, trunc(10000 z)
// tenths of a micrometre (a float times 10000 is exact in double): near a tangent plane the
// section moves by far more than a tenth of a micrometre sideways, and only the grid the slicer
// reads can be judged there. A vertex counts as above the plane when its height is h or more,
// so every edge is crossed or not without doubt and a face lying in the plane gives nothing. Each crossed face gives one segment from
// the edge where its boundary goes down through the plane to the edge where it comes up, so
// that the solid lies to its left; segments are joined by the mesh edge they share, never by
// coordinates. Points and areas are in double precision, in tenths of a micrometre.

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plane_section {

struct Loop {
    std::vector<std::array<double, 2>> points;
    double area = 0;          // signed: positive counter-clockwise seen from above
    double box[4] = {0, 0, 0, 0}; // x0, y0, x1, y1
};

struct Section {
    std::vector<Loop> loops;
    double area = 0;   // sum of the loops' signed areas
    bool closed = true; // every chain came back to its start
};

// Points are (x, y, z) in millimetres as the mesh holds them (floats); h in tenths of a micrometre.
inline Section cut(const std::vector<std::array<float, 3>>& points, const std::vector<std::array<uint32_t, 3>>& faces,
                   int64_t h)
{
    const auto height = [&](uint32_t v) { return std::trunc(double(points[v][2]) * 10000.0); };
    const auto above = [&](uint32_t v) { return height(v) >= double(h); };
    const auto key = [](uint32_t a, uint32_t b) { return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a); };
    // The plane's point on edge a-b, computed from its lower end whichever face asks.
    const auto crossing = [&](uint32_t a, uint32_t b) {
        if (height(b) < height(a))
            std::swap(a, b);
        const double za = height(a), zb = height(b);
        const double t = (double(h) - za) / (zb - za);
        std::array<double, 2> p;
        for (int k = 0; k < 2; ++k) {
            const double ca = double(points[a][k]) * 10000.0, cb = double(points[b][k]) * 10000.0;
            p[size_t(k)] = ca + (cb - ca) * t;
        }
        return p;
    };
    struct Segment {
        uint64_t from, to;
        std::array<double, 2> start;
        bool used = false;
    };
    std::vector<Segment> segments;
    std::unordered_multimap<uint64_t, size_t> byStart;
    for (const auto& f : faces) {
        uint64_t down = 0, up = 0;
        std::array<double, 2> start{};
        int crossings = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = f[size_t(k)], b = f[size_t((k + 1) % 3)];
            const bool ua = above(a), ub = above(b);
            if (ua == ub)
                continue;
            ++crossings;
            if (ua) {
                down = key(a, b);
                start = crossing(a, b);
            } else {
                up = key(a, b);
            }
        }
        if (crossings != 2)
            continue;
        byStart.emplace(down, segments.size());
        segments.push_back({down, up, start});
    }
    Section out;
    for (size_t s = 0; s < segments.size(); ++s) {
        if (segments[s].used)
            continue;
        Loop loop;
        size_t at = s;
        for (;;) {
            Segment& seg = segments[at];
            seg.used = true;
            loop.points.push_back(seg.start);
            size_t next = segments.size();
            const auto range = byStart.equal_range(seg.to);
            for (auto it = range.first; it != range.second; ++it)
                if (!segments[it->second].used || it->second == s) {
                    next = it->second;
                    if (next != s)
                        break;
                }
            if (next == segments.size()) {
                out.closed = false;
                break;
            }
            if (next == s)
                break;
            at = next;
        }
        const size_t n = loop.points.size();
        loop.box[0] = loop.box[2] = loop.points[0][0];
        loop.box[1] = loop.box[3] = loop.points[0][1];
        for (size_t i = 0; i < n; ++i) {
            const auto& p = loop.points[i];
            const auto& q = loop.points[(i + 1) % n];
            loop.area += 0.5 * (p[0] * q[1] - q[0] * p[1]);
            loop.box[0] = std::min(loop.box[0], p[0]);
            loop.box[1] = std::min(loop.box[1], p[1]);
            loop.box[2] = std::max(loop.box[2], p[0]);
            loop.box[3] = std::max(loop.box[3], p[1]);
        }
        out.area += loop.area;
        out.loops.push_back(std::move(loop));
    }
    return out;
}

} // namespace plane_section
