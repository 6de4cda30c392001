#pragma once

// How far points lie from the nearest exposed mark (a hatch vector, a contour, a stub line):
// marks are kept in square buckets, so that a point looks at the marks of its own bucket only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace coverage_test {

class MarkGrid
{
public:
    // Distances up to reach are exact; beyond it a point sees reach or more.
    explicit MarkGrid(double reach) : m_reach(reach), m_bucket(std::max(4.0 * reach, 50.0)) {}

    void add(double x0, double y0, double x1, double y1)
    {
        const size_t index = m_marks.size();
        const double lx = x1 - x0, ly = y1 - y0, l2 = lx * lx + ly * ly;
        m_marks.push_back({x0, y0, lx, ly, l2 > 0 ? 1.0 / l2 : 0.0});
        // Every bucket within reach of the mark's box.
        const int64_t bx0 = key(std::min(x0, x1) - m_reach), bx1 = key(std::max(x0, x1) + m_reach);
        const int64_t by0 = key(std::min(y0, y1) - m_reach), by1 = key(std::max(y0, y1) + m_reach);
        const double dx = x1 - x0, dy = y1 - y0, l = std::hypot(dx, dy);
        for (int64_t bx = bx0; bx <= bx1; ++bx)
            for (int64_t by = by0; by <= by1; ++by) {
                // Skip buckets the segment passes farther than reach from (their centre's
                // distance to the line less half the bucket's diagonal).
                const double cx = (double(bx) + 0.5) * m_bucket, cy = (double(by) + 0.5) * m_bucket;
                if (l > 0 && std::fabs((cx - x0) * dy - (cy - y0) * dx) / l > m_reach + m_bucket * 0.7072)
                    continue;
                m_buckets[pack(bx, by)].push_back(index);
            }
    }

    // The distance from (x, y) to the nearest mark, at most reach.
    double nearest(double x, double y) const
    {
        const auto it = m_buckets.find(pack(key(x), key(y)));
        double best = m_reach * m_reach;
        if (it == m_buckets.end())
            return m_reach;
        for (size_t i : it->second) {
            const Mark& m = m_marks[i];
            const double px = x - m.x, py = y - m.y;
            double t = (px * m.dx + py * m.dy) * m.inverse;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double ex = px - t * m.dx, ey = py - t * m.dy;
            const double d2 = ex * ex + ey * ey;
            if (d2 < best)
                best = d2;
        }
        return std::sqrt(best);
    }

    bool empty() const { return m_marks.empty(); }

private:
    int64_t key(double v) const { return int64_t(std::floor(v / m_bucket)); }
    static uint64_t pack(int64_t bx, int64_t by) { return (uint64_t(bx) << 32) ^ (uint64_t(by) & 0xffffffffu); }

    struct Mark {
        double x, y, dx, dy, inverse; // start, direction, 1 / squared length (0 for a point)
    };

    double m_reach;
    double m_bucket;
    std::vector<Mark> m_marks;
    std::unordered_map<uint64_t, std::vector<size_t>> m_buckets;
};

} // namespace coverage_test
