#pragma once

// How deep support material lies inside a part, judged without the support code: samples on
// every support triangle are tested against the part's closed triangles by a winding count along
// a ray in a generic direction, and a sample inside gets its distance to the nearest part
// triangle. Samples close to an upward part face count as standing on the part.

#include "geometry/TriangleSoup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace supports_test {

struct DepthReport {
    double maxDepth = 0.0;       // mm; 0 when nothing lies inside
    std::array<double, 3> where{}; // the deepest sample
    size_t samples = 0;
    size_t inside = 0;           // samples inside the part
    size_t onUpperFaces = 0;     // samples resting on an upward part face, touching no downward one
};

class SolidDepth
{
public:
    // The part's triangles, closed and outward, in the coordinates of the supports.
    explicit SolidDepth(const bvk::TriangleSoup& part)
    {
        // A rotation no edge of an axis-aligned part lines up with: the winding ray never runs
        // along a face or through an edge of the boxes the scenes are made of.
        const double a = 0.3717, b = 0.2113, c = 0.1291;
        const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                     sc = std::sin(c);
        // Rz(a) * Ry(b) * Rx(c)
        m_r = {{{ca * cb, ca * sb * sc - sa * cc, ca * sb * cc + sa * sc},
                {sa * cb, sa * sb * sc + ca * cc, sa * sb * cc - ca * sc},
                {-sb, cb * sc, cb * cc}}};
        for (const auto& t : part) {
            Tri tri;
            for (int k = 0; k < 3; ++k) {
                tri.w[k] = {t.v[k].x, t.v[k].y, t.v[k].z};
                tri.r[k] = rotate(tri.w[k]);
            }
            const V e1 = sub(tri.w[1], tri.w[0]), e2 = sub(tri.w[2], tri.w[0]);
            V n = cross(e1, e2);
            const double len = std::sqrt(dot(n, n));
            if (len < 1e-12)
                continue;
            tri.nz = n[2] / len;
            for (int a = 0; a < 3; ++a) {
                tri.lo[a] = std::min({tri.w[0][size_t(a)], tri.w[1][size_t(a)], tri.w[2][size_t(a)]});
                tri.hi[a] = std::max({tri.w[0][size_t(a)], tri.w[1][size_t(a)], tri.w[2][size_t(a)]});
            }
            const V re1 = sub(tri.r[1], tri.r[0]), re2 = sub(tri.r[2], tri.r[0]);
            tri.rnz = cross(re1, re2)[2];
            m_tris.push_back(tri);
        }
        buildGrids();
        m_seen.assign(m_tris.size(), 0u);
    }

    // Samples of every triangle, steps at most `spacing` long along two of its edges; a sample within `contact` of an upward
    // floor (normal z above 0.7) with no support material deeper below counts as standing on it.
    DepthReport judge(const bvk::TriangleSoup& supports, double spacing, double contact) const
    {
        DepthReport out;
        // Contacts with an upward face, and the lowest inside sample per 0.2 mm column: a contact
        // over support material that goes on deeper into the part is a member passing the edge
        // of a ledge, not a foot standing on it.
        std::vector<V> contacts;
        std::unordered_map<long long, double> lowestInside;
        // A corner shared by several triangles is judged once.
        std::unordered_set<std::array<uint32_t, 3>, CornerHash> corners;
        for (const auto& t : supports) {
            const V q[3] = {{t.v[0].x, t.v[0].y, t.v[0].z}, {t.v[1].x, t.v[1].y, t.v[1].z}, {t.v[2].x, t.v[2].y, t.v[2].z}};
            const auto steps = [spacing](const V& from, const V& to) {
                const V d = sub(to, from);
                return std::clamp(int(std::ceil(std::sqrt(dot(d, d)) / spacing)), 1, 200);
            };
            // Steps at most `spacing` long along the two edges from one corner; the corner that
            // needs the fewest samples, so that a long thin triangle is not sampled across its
            // width as densely as along its length.
            int o = 0, n1 = 0, n2 = 0;
            for (int k = 0; k < 3; ++k) {
                const int e1 = steps(q[k], q[(k + 1) % 3]), e2 = steps(q[k], q[(k + 2) % 3]);
                if (k == 0 || e1 * e2 < n1 * n2) {
                    o = k;
                    n1 = e1;
                    n2 = e2;
                }
            }
            const V& a = q[o];
            const V& b = q[(o + 1) % 3];
            const V& c = q[(o + 2) % 3];
            for (int i = 0; i <= n1; ++i)
                for (int j = 0; j <= n2 && i * n2 + j * n1 <= n1 * n2; ++j) {
                    const int corner = i == 0 && j == 0 ? o : j == 0 && i == n1 ? (o + 1) % 3 : i == 0 && j == n2 ? (o + 2) % 3 : -1;
                    if (corner >= 0 && !corners.insert(cornerKey(t.v[corner])).second)
                        continue;
                    const double u = double(i) / n1, v = double(j) / n2, w = 1.0 - u - v;
                    const V p{w * a[0] + u * b[0] + v * c[0], w * a[1] + u * b[1] + v * c[1],
                              w * a[2] + u * b[2] + v * c[2]};
                    ++out.samples;
                    bool nearUp = false, nearDown = false;
                    const double near = nearest(p, contact, &nearUp, &nearDown);
                    // A tip touches a downward face; a foot stands on an upward one alone.
                    if (nearUp && !nearDown)
                        contacts.push_back(p);
                    if (!inside(p))
                        continue;
                    ++out.inside;
                    const long long key = columnKey(p[0], p[1]);
                    const auto low = lowestInside.find(key);
                    if (low == lowestInside.end() || p[2] < low->second)
                        lowestInside[key] = p[2];
                    const double d = near <= contact ? near : nearest(p, 1e9, nullptr, nullptr);
                    if (d > out.maxDepth) {
                        out.maxDepth = d;
                        out.where = p;
                    }
                }
        }
        for (const V& c : contacts) {
            bool deeper = false;
            const long i0 = long(std::floor(c[0] / kColumn)), j0 = long(std::floor(c[1] / kColumn));
            for (long i = i0 - 1; i <= i0 + 1 && !deeper; ++i)
                for (long j = j0 - 1; j <= j0 + 1 && !deeper; ++j) {
                    const auto low = lowestInside.find(key3(i, j, 0));
                    deeper = low != lowestInside.end() && low->second < c[2] - 2.0 * contact - 0.05;
                }
            if (!deeper)
                ++out.onUpperFaces;
        }
        return out;
    }

    // How a support point meets the part: on or in it (inside, or within contact of its
    // surface), and whether a downward face lies within tipReach (where a tip touches).
    struct Touch {
        bool onOrIn = false;
        bool underCeiling = false;
    };
    Touch touch(const std::array<double, 3>& p, double contact, double tipReach) const
    {
        Touch t;
        t.onOrIn = nearest(p, contact, nullptr, nullptr) <= contact || inside(p);
        bool unused = false;
        nearest(p, tipReach, &unused, &t.underCeiling);
        return t;
    }
    // A face of the part that faces up at all (a floor or a slope a foot can stand on) lies
    // within contact of p.
    bool onUpwardFace(const std::array<double, 3>& p, double contact) const
    {
        const long ci = long(std::floor(p[0] / kCell)), cj = long(std::floor(p[1] / kCell)),
                   ck = long(std::floor(p[2] / kCell));
        const long reach = long(std::ceil(contact / kCell));
        for (long i = ci - reach; i <= ci + reach; ++i)
            for (long j = cj - reach; j <= cj + reach; ++j)
                for (long k = ck - reach; k <= ck + reach; ++k) {
                    const auto cell = m_cells.find(key3(i, j, k));
                    if (cell == m_cells.end())
                        continue;
                    for (int id : cell->second) {
                        const Tri& t = m_tris[size_t(id)];
                        if (t.nz > 0.05 && boxDistance2(t, p) <= contact * contact && pointTriangle(p, t) <= contact)
                            return true;
                    }
                }
        return false;
    }

    // Whether the segment a-b crosses a face of the part that faces up at all: a foot cut across
    // a sloped floor, one end above it and one in the material, stands on it.
    bool crossesUpwardFace(const std::array<double, 3>& a, const std::array<double, 3>& b) const
    {
        long c0[3], c1[3];
        for (int d = 0; d < 3; ++d) {
            c0[d] = long(std::floor(std::min(a[d], b[d]) / kCell));
            c1[d] = long(std::floor(std::max(a[d], b[d]) / kCell));
        }
        for (long i = c0[0]; i <= c1[0]; ++i)
            for (long j = c0[1]; j <= c1[1]; ++j)
                for (long k = c0[2]; k <= c1[2]; ++k) {
                    const auto cell = m_cells.find(key3(i, j, k));
                    if (cell == m_cells.end())
                        continue;
                    for (int id : cell->second) {
                        const Tri& t = m_tris[size_t(id)];
                        if (t.nz > 0.05 && segmentCrosses(a, b, t))
                            return true;
                    }
                }
        return false;
    }

    // Whether p lies inside the part (winding number of a ray in the generic direction).
    bool inside(const std::array<double, 3>& world) const
    {
        const V p = rotate(world);
        const auto cell = m_flat.find(flatKey(p[0], p[1]));
        if (cell == m_flat.end())
            return false;
        int winding = 0;
        for (int id : cell->second) {
            const Tri& t = m_tris[size_t(id)];
            double z = 0.0;
            if (!coversXY(t, p, z) || z <= p[2])
                continue;
            winding += t.rnz > 0 ? 1 : -1;
        }
        return winding != 0;
    }

private:
    using V = std::array<double, 3>;
    struct Tri {
        V w[3]; // world
        V r[3]; // rotated
        double nz = 0.0;  // world normal z of the unit normal
        double rnz = 0.0; // rotated normal z (unnormalised)
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}; // world box
    };
    struct CornerHash {
        size_t operator()(const std::array<uint32_t, 3>& k) const
        {
            return size_t(k[0]) * 73856093u ^ size_t(k[1]) * 19349663u ^ size_t(k[2]) * 83492791u;
        }
    };
    template <typename P>
    static std::array<uint32_t, 3> cornerKey(const P& p)
    {
        std::array<uint32_t, 3> k;
        const float c[3] = {p.x, p.y, p.z};
        std::memcpy(k.data(), c, sizeof c);
        return k;
    }
    // Squared distance from p to the triangle's box: no point of the triangle is nearer.
    static double boxDistance2(const Tri& t, const V& p)
    {
        double d2 = 0.0;
        for (int a = 0; a < 3; ++a) {
            const double e = p[size_t(a)] < t.lo[a] ? t.lo[a] - p[size_t(a)] : p[size_t(a)] > t.hi[a] ? p[size_t(a)] - t.hi[a] : 0.0;
            d2 += e * e;
        }
        return d2;
    }

    static V sub(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
    static double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    static V cross(const V& a, const V& b)
    {
        return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
    V rotate(const V& p) const
    {
        return {dot(m_r[0], p), dot(m_r[1], p), dot(m_r[2], p)};
    }

    // Seen along z, the triangle (a, b, c) covers p; z := its height there.
    static bool coversAlongZ(const V& a, const V& b, const V& c, const V& p, double& z)
    {
        const double d = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
        if (d == 0.0)
            return false;
        const double u = ((p[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (p[1] - a[1])) / d;
        const double v = ((b[0] - a[0]) * (p[1] - a[1]) - (p[0] - a[0]) * (b[1] - a[1])) / d;
        if (u < 0.0 || v < 0.0 || u + v > 1.0)
            return false;
        z = a[2] + u * (b[2] - a[2]) + v * (c[2] - a[2]);
        return true;
    }

    // The triangle covers p seen along the rotated z axis; z := its height there.
    static bool coversXY(const Tri& t, const V& p, double& z) { return coversAlongZ(t.r[0], t.r[1], t.r[2], p, z); }

    // The triangle lies straight above or below p (world z) within limit, p seen along z at
    // least a micrometre inside it: a member that only grazes the rim of a floor (touching the
    // wall under it) does not stand on it.
    static bool coversBelow(const Tri& t, const V& p, double limit)
    {
        double z = 0.0;
        if (!coversAlongZ(t.w[0], t.w[1], t.w[2], p, z) || std::fabs(z - p[2]) > limit)
            return false;
        for (int k = 0; k < 3; ++k) {
            const V& a = t.w[k];
            const V& b = t.w[(k + 1) % 3];
            const double ex = b[0] - a[0], ey = b[1] - a[1], length = std::hypot(ex, ey);
            if (length > 0.0 && std::fabs(ex * (p[1] - a[1]) - ey * (p[0] - a[0])) < 1e-3 * length)
                return false;
        }
        return true;
    }

    // Closest distance from p to the triangle (world).
    // Whether the segment a-b meets the triangle t (its ends on opposite sides of t's plane, or
    // on it, and the crossing inside t).
    static bool segmentCrosses(const V& a, const V& b, const Tri& t)
    {
        const auto sub = [](const V& p, const V& q) { return V{p[0] - q[0], p[1] - q[1], p[2] - q[2]}; };
        const auto cross = [](const V& p, const V& q) {
            return V{p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
        };
        const auto dot = [](const V& p, const V& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
        const V n = cross(sub(t.w[1], t.w[0]), sub(t.w[2], t.w[0]));
        const double da = dot(n, sub(a, t.w[0])), db = dot(n, sub(b, t.w[0]));
        if ((da > 0.0 && db > 0.0) || (da < 0.0 && db < 0.0) || da == db)
            return false;
        const double f = da / (da - db);
        const V x{a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
        for (int i = 0; i < 3; ++i)
            if (dot(cross(sub(t.w[(i + 1) % 3], t.w[i]), sub(x, t.w[i])), n) < 0.0)
                return false;
        return true;
    }

    static double pointTriangle(const V& p, const Tri& t)
    {
        const V& a = t.w[0];
        const V& b = t.w[1];
        const V& c = t.w[2];
        const V ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
        const double d1 = dot(ab, ap), d2 = dot(ac, ap);
        V q;
        if (d1 <= 0 && d2 <= 0) {
            q = a;
        } else {
            const V bp = sub(p, b);
            const double d3 = dot(ab, bp), d4 = dot(ac, bp);
            const V cp = sub(p, c);
            const double d5 = dot(ab, cp), d6 = dot(ac, cp);
            const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
            if (d3 >= 0 && d4 <= d3) {
                q = b;
            } else if (d6 >= 0 && d5 <= d6) {
                q = c;
            } else if (vc <= 0 && d1 >= 0 && d3 <= 0) {
                const double v = d1 / (d1 - d3);
                q = {a[0] + v * ab[0], a[1] + v * ab[1], a[2] + v * ab[2]};
            } else if (vb <= 0 && d2 >= 0 && d6 <= 0) {
                const double w = d2 / (d2 - d6);
                q = {a[0] + w * ac[0], a[1] + w * ac[1], a[2] + w * ac[2]};
            } else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
                const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
                q = {b[0] + w * (c[0] - b[0]), b[1] + w * (c[1] - b[1]), b[2] + w * (c[2] - b[2])};
            } else {
                const double denom = 1.0 / (va + vb + vc);
                const double v = vb * denom, w = vc * denom;
                q = {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
            }
        }
        const V d = sub(p, q);
        return std::sqrt(dot(d, d));
    }

    // Distance to the nearest triangle when it is at most limit (else above limit); up := a
    // floor (a triangle facing up, normal z above 0.7) lies straight above or below p within limit; down
    // := a triangle facing down (below -0.3) lies within limit.
    double nearest(const V& p, double limit, bool* up, bool* down) const
    {
        const long ci = long(std::floor(p[0] / kCell)), cj = long(std::floor(p[1] / kCell)),
                   ck = long(std::floor(p[2] / kCell));
        double best = 1e30;
        const bool flags = up != nullptr || down != nullptr;
        // A triangle listed in several cells is measured once per call.
        if (++m_stamp == 0) {
            std::fill(m_seen.begin(), m_seen.end(), 0u);
            m_stamp = 1;
        }
        for (long ring = 0;; ++ring) {
            // Every triangle in a farther ring is at least ring cells away.
            if ((up == nullptr && best <= double(ring - 1) * kCell) || double(ring - 1) * kCell > limit ||
                ring > m_maxRing)
                break;
            for (long i = ci - ring; i <= ci + ring; ++i)
                for (long j = cj - ring; j <= cj + ring; ++j)
                    for (long k = ck - ring; k <= ck + ring; ++k) {
                        if (std::max({std::labs(i - ci), std::labs(j - cj), std::labs(k - ck)}) != ring)
                            continue;
                        const auto cell = m_cells.find(key3(i, j, k));
                        if (cell == m_cells.end())
                            continue;
                        for (int id : cell->second) {
                            if (m_seen[size_t(id)] == m_stamp)
                                continue;
                            m_seen[size_t(id)] = m_stamp;
                            const Tri& t = m_tris[size_t(id)];
                            // Flags need every triangle within limit; the distance alone only
                            // those that may beat the best so far.
                            const double reach = flags ? limit : std::min(limit, best);
                            if (boxDistance2(t, p) > reach * reach)
                                continue;
                            const double d = pointTriangle(p, t);
                            best = std::min(best, d);
                            if (d <= limit && up != nullptr && t.nz > 0.7 && coversBelow(t, p, limit))
                                *up = true;
                            if (d <= limit && down != nullptr && t.nz < -0.3)
                                *down = true;
                        }
                    }
        }
        return best;
    }

    static long long key3(long i, long j, long k)
    {
        return (static_cast<long long>(i) + (1 << 20)) << 42 ^ (static_cast<long long>(j) + (1 << 20)) << 21 ^
               (static_cast<long long>(k) + (1 << 20));
    }
    static long long columnKey(double x, double y)
    {
        return key3(long(std::floor(x / kColumn)), long(std::floor(y / kColumn)), 0);
    }
    long long flatKey(double x, double y) const
    {
        return key3(long(std::floor(x / kFlatCell)), long(std::floor(y / kFlatCell)), 0);
    }

    void buildGrids()
    {
        long lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        bool first = true;
        for (size_t id = 0; id < m_tris.size(); ++id) {
            const Tri& t = m_tris[id];
            double mn[3], mx[3];
            for (int a = 0; a < 3; ++a) {
                mn[a] = std::min({t.w[0][a], t.w[1][a], t.w[2][a]});
                mx[a] = std::max({t.w[0][a], t.w[1][a], t.w[2][a]});
            }
            long c0[3], c1[3];
            for (int a = 0; a < 3; ++a) {
                c0[a] = long(std::floor(mn[a] / kCell));
                c1[a] = long(std::floor(mx[a] / kCell));
                lo[a] = first ? c0[a] : std::min(lo[a], c0[a]);
                hi[a] = first ? c1[a] : std::max(hi[a], c1[a]);
            }
            first = false;
            for (long i = c0[0]; i <= c1[0]; ++i)
                for (long j = c0[1]; j <= c1[1]; ++j)
                    for (long k = c0[2]; k <= c1[2]; ++k)
                        m_cells[key3(i, j, k)].push_back(int(id));
            double rx0 = std::min({t.r[0][0], t.r[1][0], t.r[2][0]}), rx1 = std::max({t.r[0][0], t.r[1][0], t.r[2][0]});
            double ry0 = std::min({t.r[0][1], t.r[1][1], t.r[2][1]}), ry1 = std::max({t.r[0][1], t.r[1][1], t.r[2][1]});
            for (long i = long(std::floor(rx0 / kFlatCell)); i <= long(std::floor(rx1 / kFlatCell)); ++i)
                for (long j = long(std::floor(ry0 / kFlatCell)); j <= long(std::floor(ry1 / kFlatCell)); ++j)
                    m_flat[key3(i, j, 0)].push_back(int(id));
        }
        // Far enough to reach every cell of the part from anywhere near it.
        m_maxRing = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) + 2000;
    }

    static constexpr double kCell = 1.0;
    static constexpr double kFlatCell = 0.5;
    static constexpr double kColumn = 0.2;
    std::array<V, 3> m_r;
    std::vector<Tri> m_tris;
    std::unordered_map<long long, std::vector<int>> m_cells;
    std::unordered_map<long long, std::vector<int>> m_flat;
    long m_maxRing = 0;
    // The call stamp each triangle was last measured in (nearest); the judge runs on one thread.
    mutable std::vector<uint32_t> m_seen;
    mutable uint32_t m_stamp = 0;
};

} // namespace supports_test
