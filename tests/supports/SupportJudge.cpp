/*
 * Judges a support soup against the part it was made for, using geometry alone. The constructor
 * prepares two lookups from the part, a solid depth query and a grid of its surfaces seen from
 * above, and the later calls only read them. One call gathers depth, floating bodies and unwanted
 * contacts into a verdict; the other samples supports and overhang and adds up the overhang area
 * that has no support close beneath it.
 */
#include "tests/supports/SupportJudge.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace supports_test {

namespace {

constexpr double kSpacing = 0.3;
constexpr double kContact = 0.1;
// With hanging supports off a corner nearer to the part than this touches it.
constexpr double kTouching = 0.05;

// a := the triangle's first corner, e1 and e2 := the edges from it to the other two.
void cornerEdges(const bvk::Primitive<3, 3, float>& t, double a[3], double e1[3], double e2[3])
{
    // Widened to double before subtracting, so the edges are not rounded to float.
    const double p[3][3] = {{t.v[0].x, t.v[0].y, t.v[0].z}, {t.v[1].x, t.v[1].y, t.v[1].z}, {t.v[2].x, t.v[2].y, t.v[2].z}};
    for (int c = 0; c < 3; ++c) {
        a[c] = p[0][c];
        e1[c] = p[1][c] - p[0][c];
        e2[c] = p[2][c] - p[0][c];
    }
}

} // namespace

// The part's triangles binned by their x-y boxes in 1 mm cells: the highest surface under a
// point, seen straight down.
struct PartJudge::Floors {
    static constexpr double kCell = 1.0;
    std::vector<std::array<double, 9>> tris;
    std::unordered_map<long long, std::vector<int>> cells;

    // The mask keeps a negative j out of the half that holds i: j = -1 becomes 0xffffffff, while
    // its sign bits would otherwise flip all of the upper half. bareArea uses the same key for
    // cells one reach wide.
    static long long key(long i, long j) { return (static_cast<long long>(i) << 32) ^ (j & 0xffffffffLL); }

    explicit Floors(const bvk::TriangleSoup& part)
    {
        for (const auto& t : part) {
            std::array<double, 9> w{};
            for (int k = 0; k < 3; ++k) {
                w[size_t(3 * k)] = t.v[k].x;
                w[size_t(3 * k + 1)] = t.v[k].y;
                w[size_t(3 * k + 2)] = t.v[k].z;
            }
            const int id = int(tris.size());
            tris.push_back(w);
            // floor rather than truncation puts -0.5 in cell -1, not 0. A triangle from x = 0.4 to
            // 2.1 enters columns 0, 1 and 2.
            const long i0 = long(std::floor(std::min({w[0], w[3], w[6]}) / kCell)),
                       i1 = long(std::floor(std::max({w[0], w[3], w[6]}) / kCell)),
                       j0 = long(std::floor(std::min({w[1], w[4], w[7]}) / kCell)),
                       j1 = long(std::floor(std::max({w[1], w[4], w[7]}) / kCell));
            for (long i = i0; i <= i1; ++i)
                for (long j = j0; j <= j1; ++j)
                    cells[key(i, j)].push_back(id);
        }
    }

    // The highest part surface below z at (x, y); 0 (the platform) when there is none.
    double below(double x, double y, double z) const
    {
        // One cell is enough, because the constructor enters a triangle in every cell its x-y box
        // meets.
        const auto cell = cells.find(key(long(std::floor(x / kCell)), long(std::floor(y / kCell))));
        double best = 0.0;
        if (cell == cells.end())
            return best;
        for (int id : cell->second) {
            const std::array<double, 9>& w = tris[size_t(id)];
            const double ax = w[0], ay = w[1], bx = w[3] - ax, by = w[4] - ay, cx = w[6] - ax, cy = w[7] - ay;
            // Twice the signed area of the triangle seen from above. It is zero for a vertical
            // triangle, which has no single height at a point; either sign passes, so faces turned
            // down count as well.
            const double d = bx * cy - cx * by;
            if (d == 0.0)
                continue;
            const double u = ((x - ax) * cy - cx * (y - ay)) / d, v = (bx * (y - ay) - (x - ax) * by) / d;
            if (u < 0.0 || v < 0.0 || u + v > 1.0)
                continue;
            // The height is interpolated from the corners. With hits at 2 and 6 and z = 5 the
            // result is 2.
            const double h = w[2] + u * (w[5] - w[2]) + v * (w[8] - w[2]);
            if (h < z && h > best)
                best = h;
        }
        return best;
    }
};

PartJudge::PartJudge(const bvk::TriangleSoup& part)
    : depth_(std::make_unique<SolidDepth>(part)), floors_(std::make_unique<Floors>(part))
{
}

// Defined here because deleting floors_ needs the complete Floors type, which only this file has.
PartJudge::~PartJudge() = default;

// Without hanging both callbacks answer false, so a body stands only through a corner on the
// platform. With hanging the contact count is skipped, since standing on the part is then allowed.
SupportVerdict PartJudge::judge(const bvk::TriangleSoup& supports, bool hanging, double tipEmbedding) const
{
    const SolidDepth& part = *depth_;
    SupportVerdict v;
    v.depth = part.judge(supports, kSpacing, kContact);
    SupportBodies bodies(supports);
    v.bodies = bodies.judge([&](const SupportBodies::V& p) { return hanging && part.onUpwardFace(p, kContact); },
                            [&](const SupportBodies::V& p, const SupportBodies::V& q) {
                                return hanging && part.crossesUpwardFace(p, q);
                            });
    if (hanging)
        return v;
    const double reach = tipEmbedding + kContact;
    std::unordered_set<std::array<uint32_t, 3>, SupportBodies::KeyHash> seen;
    for (const auto& t : supports)
        for (const auto& c : t.v) {
            // Corners shared by several triangles count once; equality is by exact coordinates, as
            // in the welding of SupportBodies.
            if (!seen.insert(SupportBodies::keyOf(c)).second)
                continue;
            const SupportBodies::V p{c.x, c.y, c.z};
            const SolidDepth::Touch touch = part.touch(p, kTouching, reach);
            // The counter rises only when the first two conditions hold, and its old value of 0
            // marks the first contact, whose place is kept.
            if (touch.onOrIn && !touch.underCeiling && v.touching++ == 0)
                v.touchingAt = p;
        }
    return v;
}

double PartJudge::bareArea(const bvk::TriangleSoup& overhang, const bvk::TriangleSoup& supports, double reach) const
{
    // Written as a negation so that NaN is turned away too; reach is a divisor in cellOf.
    if (!(reach > 0.0))
        return 0.0;
    // Support samples at most kStep apart along two edges of every triangle, binned in x-y cells
    // one reach wide, each cell's heights sorted.
    constexpr double kStep = 0.3;
    struct Sample {
        double z, x, y;
        bool operator<(const Sample& o) const { return z < o.z; }
    };
    std::unordered_map<long long, std::vector<Sample>> cells;
    const auto cellOf = [reach](double v) { return long(std::floor(v / reach)); };
    for (const auto& t : supports) {
        double a[3], e1[3], e2[3];
        cornerEdges(t, a, e1, e2);
        // An edge of length 1 gets ceil(3.33) = 4 steps of 0.25. The lower bound keeps a
        // zero-length edge from dividing by zero, and the upper one limits the samples on huge
        // triangles.
        const int n1 = std::clamp(int(std::ceil(std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]) / kStep)), 1, 400);
        const int n2 = std::clamp(int(std::ceil(std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]) / kStep)), 1, 400);
        // The inner condition is u + v <= 1 in whole numbers, so samples on the third edge are not
        // lost to rounding.
        for (int i = 0; i <= n1; ++i)
            for (int j = 0; j <= n2 && i * n2 + j * n1 <= n1 * n2; ++j) {
                const double u = double(i) / n1, v = double(j) / n2;
                const Sample p{a[2] + u * e1[2] + v * e2[2], a[0] + u * e1[0] + v * e2[0], a[1] + u * e1[1] + v * e2[1]};
                cells[Floors::key(cellOf(p.x), cellOf(p.y))].push_back(p);
            }
    }
    // The binary search in carried relies on this order.
    for (auto& cell : cells)
        std::sort(cell.second.begin(), cell.second.end());
    const auto carried = [&](double x, double y, double z) {
        // Resting on the platform.
        if (z <= 0.05)
            return true;
        // The 0.01 keeps the overhang's own surface at z from being taken for the floor beneath
        // it.
        const double floor = floors_->below(x, y, z - 0.01);
        // Support below the nearest floor cannot carry this point. With z = 10 and reach = 2, a
        // floor at 9 gives 8.95, and no floor gives 7.95.
        const double low = std::max(floor, z - reach) - 0.05;
        // Cells are one reach wide, so the neighbouring cells cover the whole circle of that
        // radius.
        for (long i = cellOf(x) - 1; i <= cellOf(x) + 1; ++i)
            for (long j = cellOf(y) - 1; j <= cellOf(y) + 1; ++j) {
                const auto cell = cells.find(Floors::key(i, j));
                if (cell == cells.end())
                    continue;
                const std::vector<Sample>& list = cell->second;
                for (auto it = std::lower_bound(list.begin(), list.end(), Sample{low, 0, 0});
                     it != list.end() && it->z <= z; ++it)
                    if ((it->x - x) * (it->x - x) + (it->y - y) * (it->y - y) <= reach * reach)
                        return true;
            }
        return false;
    };
    // Each overhang triangle cut into k x k similar parts, each standing for its share of the area.
    constexpr double kPart = 0.25;
    double bare = 0.0;
    for (const auto& t : overhang) {
        double a[3], u[3], v[3];
        cornerEdges(t, a, u, v);
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double longest = std::sqrt(std::max({u[0] * u[0] + u[1] * u[1] + u[2] * u[2], v[0] * v[0] + v[1] * v[1] + v[2] * v[2],
                                                   (u[0] - v[0]) * (u[0] - v[0]) + (u[1] - v[1]) * (u[1] - v[1]) +
                                                       (u[2] - v[2]) * (u[2] - v[2])}));
        if (!(area > 0.0))
            continue;
        // A longest side of 1 gives k = 4, hence 16 parts of a sixteenth of the area each.
        const int k = std::clamp(int(std::ceil(longest / kPart)), 1, 400);
        const double share = area / (double(k) * k);
        // Upright and turned parts together number k * k, so the shares add up to the area: for k
        // = 4 there are 10 upright and 6 turned.
        for (int i = 0; i < k; ++i)
            for (int j = 0; i + j < k; ++j)
                for (int turned = 0; turned < (i + j + 1 < k ? 2 : 1); ++turned) {
                    // The centroid of the part, a third of a step in for an upright one and two
                    // thirds for a turned one.
                    const double s0 = (i + (turned ? 2.0 : 1.0) / 3.0) / k, s1 = (j + (turned ? 2.0 : 1.0) / 3.0) / k;
                    if (!carried(a[0] + u[0] * s0 + v[0] * s1, a[1] + u[1] * s0 + v[1] * s1, a[2] + u[2] * s0 + v[2] * s1))
                        bare += share;
                }
    }
    return bare;
}

} // namespace supports_test
