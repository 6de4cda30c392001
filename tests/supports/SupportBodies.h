#pragma once

// The bodies of a support soup, judged without the support code: triangles that share a corner,
// or whose shells touch or cross, belong to one body. A body stands when one of its corners lies
// on the platform or, where the caller allows it, on an upward floor of the part.

#include "geometry/TriangleSoup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace supports_test {

struct BodyReport {
    size_t bodies = 0;
    size_t floating = 0;              // bodies that stand nowhere
    std::array<double, 3> where{};    // the lowest corner of the first floating body
    size_t floatingTriangles = 0;     // triangles of the first floating body
};

class SupportBodies
{
public:
    using V = std::array<double, 3>;

    explicit SupportBodies(const bvk::TriangleSoup& soup) : m_soup(soup)
    {
        // Corners welded by their exact coordinates.
        std::unordered_map<std::array<uint32_t, 3>, int, KeyHash> ids;
        m_corner.resize(soup.size() * 3);
        for (size_t t = 0; t < soup.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                const auto key = keyOf(soup[t].v[k]);
                const auto it = ids.emplace(key, int(m_points.size()));
                if (it.second)
                    m_points.push_back({soup[t].v[k].x, soup[t].v[k].y, soup[t].v[k].z});
                m_corner[t * 3 + size_t(k)] = it.first->second;
            }
        m_parent.resize(m_points.size());
        std::iota(m_parent.begin(), m_parent.end(), 0);
        for (size_t t = 0; t < soup.size(); ++t) {
            unite(m_corner[t * 3], m_corner[t * 3 + 1]);
            unite(m_corner[t * 3], m_corner[t * 3 + 2]);
        }
        joinTouching();
    }

    // stands(p) tells whether a corner away from the platform stands on the part; crosses(p, q),
    // asked only of bodies none of whose corners stands, whether an edge meets the part's floor.
    BodyReport judge(const std::function<bool(const V&)>& stands,
                     const std::function<bool(const V&, const V&)>& crosses = nullptr)
    {
        BodyReport out;
        std::unordered_map<int, bool> standing;
        std::unordered_map<int, V> lowest;
        for (size_t i = 0; i < m_points.size(); ++i) {
            const int root = find(int(i));
            const V& p = m_points[i];
            auto low = lowest.find(root);
            if (low == lowest.end())
                lowest.emplace(root, p);
            else if (p[2] < low->second[2])
                low->second = p;
            bool& s = standing[root];
            if (!s)
                s = p[2] <= 0.01 || (stands && stands(p));
        }
        if (crosses)
            for (size_t t = 0; t < m_soup.size(); ++t) {
                bool& s = standing[find(m_corner[t * 3])];
                for (int k = 0; k < 3 && !s; ++k)
                    s = crosses(m_points[size_t(m_corner[t * 3 + size_t(k)])],
                                m_points[size_t(m_corner[t * 3 + size_t((k + 1) % 3)])]);
            }
        out.bodies = standing.size();
        int first = -1;
        for (size_t i = 0; i < m_points.size(); ++i) {
            const int root = find(int(i));
            if (standing[root] || root != int(i))
                continue;
            ++out.floating;
            if (first < 0) {
                first = root;
                out.where = lowest[root];
            }
        }
        for (size_t t = 0; t < m_soup.size() && first >= 0; ++t) {
            out.floatingTriangles += find(m_corner[t * 3]) == first;
        }
        return out;
    }

    // A corner's exact coordinates as a key.
    static std::array<uint32_t, 3> keyOf(const bvk::Point<3, float>& p)
    {
        std::array<uint32_t, 3> k;
        const float c[3] = {p.x, p.y, p.z};
        std::memcpy(k.data(), c, sizeof c);
        return k;
    }
    struct KeyHash {
        size_t operator()(const std::array<uint32_t, 3>& k) const
        {
            return size_t(k[0]) * 73856093u ^ size_t(k[1]) * 19349663u ^ size_t(k[2]) * 83492791u;
        }
    };

private:
    int find(int i)
    {
        while (m_parent[size_t(i)] != i) {
            m_parent[size_t(i)] = m_parent[size_t(m_parent[size_t(i)])];
            i = m_parent[size_t(i)];
        }
        return i;
    }
    void unite(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            m_parent[size_t(std::max(a, b))] = std::min(a, b);
    }

    static V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
    static double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    static V cross(const V& a, const V& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
    V corner(size_t t, int k) const { return m_points[size_t(m_corner[t * 3 + size_t(k)])]; }

    // Distance from p to the triangle's plane when p lies over the triangle, else a large value;
    // with the distances to its corners that is close enough for touching within kTouch.
    double planeGap(const V& p, size_t t) const
    {
        const V a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
        const V n = cross(sub(b, a), sub(c, a));
        const double len = std::sqrt(dot(n, n));
        if (!(len > 1e-12))
            return 1e30;
        const double d = dot(sub(p, a), n) / len;
        const V q = {p[0] - n[0] / len * d, p[1] - n[1] / len * d, p[2] - n[2] / len * d};
        // Barycentric test of q.
        const V e0 = sub(b, a), e1 = sub(c, a), e2 = sub(q, a);
        const double d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1), d20 = dot(e2, e0), d21 = dot(e2, e1);
        const double den = d00 * d11 - d01 * d01;
        if (!(std::fabs(den) > 0.0))
            return 1e30;
        const double v = (d11 * d20 - d01 * d21) / den, w = (d00 * d21 - d01 * d20) / den;
        const double slack = 1e-6;
        if (v < -slack || w < -slack || v + w > 1.0 + slack)
            return 1e30;
        return std::fabs(d);
    }

    // The segment from p to q crosses the triangle.
    bool crosses(const V& p, const V& q, size_t t) const
    {
        const V a = corner(t, 0), b = corner(t, 1), c = corner(t, 2);
        const V d = sub(q, p), e1 = sub(b, a), e2 = sub(c, a);
        const V h = cross(d, e2);
        const double det = dot(e1, h);
        if (std::fabs(det) < 1e-15)
            return false;
        const V s = sub(p, a);
        const double u = dot(s, h) / det;
        if (u < 0.0 || u > 1.0)
            return false;
        const V qv = cross(s, e1);
        const double v = dot(d, qv) / det;
        if (v < 0.0 || u + v > 1.0)
            return false;
        const double f = dot(e2, qv) / det;
        return f >= 0.0 && f <= 1.0;
    }

    // Shells that touch (a corner on the other's triangle) or cross (an edge through the other's
    // triangle) join, found through a grid of triangle boxes.
    void joinTouching()
    {
        std::unordered_map<long long, std::vector<int>> cells;
        const auto cellOf = [](double v) { return long(std::floor(v / kCell)); };
        const auto key = [](long i, long j, long k) {
            return (static_cast<long long>(i) + (1 << 20)) << 42 ^ (static_cast<long long>(j) + (1 << 20)) << 21 ^
                   (static_cast<long long>(k) + (1 << 20));
        };
        std::vector<std::array<double, 6>> boxes(m_soup.size());
        for (size_t t = 0; t < m_soup.size(); ++t) {
            auto& b = boxes[t];
            b = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
            for (int k = 0; k < 3; ++k) {
                const V p = corner(t, k);
                for (int a = 0; a < 3; ++a) {
                    b[size_t(a)] = std::min(b[size_t(a)], p[size_t(a)] - kTouch);
                    b[size_t(a) + 3] = std::max(b[size_t(a) + 3], p[size_t(a)] + kTouch);
                }
            }
            for (long i = cellOf(b[0]); i <= cellOf(b[3]); ++i)
                for (long j = cellOf(b[1]); j <= cellOf(b[4]); ++j)
                    for (long k = cellOf(b[2]); k <= cellOf(b[5]); ++k)
                        cells[key(i, j, k)].push_back(int(t));
        }
        const auto overlaps = [&](size_t t, const std::array<double, 6>& b) {
            const auto& o = boxes[t];
            return o[0] <= b[3] && b[0] <= o[3] && o[1] <= b[4] && b[1] <= o[4] && o[2] <= b[5] && b[2] <= o[5];
        };
        for (size_t t = 0; t < m_soup.size(); ++t) {
            const auto& b = boxes[t];
            for (long i = cellOf(b[0]); i <= cellOf(b[3]); ++i)
                for (long j = cellOf(b[1]); j <= cellOf(b[4]); ++j)
                    for (long k = cellOf(b[2]); k <= cellOf(b[5]); ++k) {
                        const auto cell = cells.find(key(i, j, k));
                        if (cell == cells.end())
                            continue;
                        for (int other : cell->second) {
                            const size_t o = size_t(other);
                            if (o <= t || find(m_corner[t * 3]) == find(m_corner[o * 3]) || !overlaps(o, b))
                                continue;
                            if (meets(t, o) || meets(o, t))
                                unite(m_corner[t * 3], m_corner[o * 3]);
                        }
                    }
        }
    }

    // A corner of t lies on o, or an edge of t crosses o.
    bool meets(size_t t, size_t o) const
    {
        for (int k = 0; k < 3; ++k) {
            const V p = corner(t, k);
            if (planeGap(p, o) <= kTouch)
                return true;
            if (crosses(p, corner(t, (k + 1) % 3), o))
                return true;
        }
        return false;
    }

    static constexpr double kCell = 1.0;
    static constexpr double kTouch = 0.002;
    const bvk::TriangleSoup& m_soup;
    std::vector<V> m_points;
    std::vector<int> m_corner; // per triangle corner, the welded point
    std::vector<int> m_parent;
};

} // namespace supports_test
