#include "supports/SprtSegment.h"

#include "foundation/TextHelpers.h"
#include "geometry/Math3D.h"
#include "geometry/RingTools.h"
#include "supports/SprtPivot_.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <list>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

using bvk::Mesh3D;
using bvk::Point;
using bvk::Primitive;
using bvk::SprtSegment;
using bvk::TriangleSoup;

namespace {

using Ring = std::vector<Point<3, float>>;

enum Arm { MinusX = 0, PlusX = 1, MinusY = 2, PlusY = 3 };

// The twelve outline points Q0..Q11 of one end, counter-clockwise from above.
void crossOutline(Point<3, float> q[12], const SprtSegment::End& end, float h)
{
    const float x = end.point.x, y = end.point.y, z = end.point.z, s = end.size;
    const float xy[12][2] = {{x + h, y + h}, {x + h, y + s}, {x - h, y + s}, {x - h, y + h},
                             {x - s, y + h}, {x - s, y - h}, {x - h, y - h}, {x - h, y - s},
                             {x + h, y - s}, {x + h, y - h}, {x + s, y - h}, {x + s, y + h}};
    for (int k = 0; k < 12; ++k)
        q[k] = {xy[k][0], xy[k][1], z};
}

// Ring and cap triangles of one end; a missing arm is replaced by the side of the centre square.
void crossRing(Ring& ring, TriangleSoup& caps, const SprtSegment& seg, const SprtSegment::End& end, float h)
{
    Point<3, float> q[12];
    crossOutline(q, end, h);
    // Arms in ring order: +y after Q0, -x after Q3, -y after Q6, +x after Q9.
    const int order[4] = {PlusY, MinusX, MinusY, PlusX};
    ring.clear();
    for (int k = 0; k < 4; ++k) {
        const int c = 3 * k; // the square corner that starts this quarter
        ring.push_back(q[c]);
        if (seg.arms[order[k]]) {
            ring.push_back(q[c + 1]);
            ring.push_back(q[c + 2]);
            if (end.capped) {
                const int next = (c + 3) % 12;
                caps.push_back({{q[c], q[c + 1], q[next]}});
                caps.push_back({{q[c + 1], q[c + 2], q[next]}});
            }
        }
    }
    ring.push_back(q[0]);
    if (end.capped) {
        caps.push_back({{q[0], q[3], q[9]}});
        caps.push_back({{q[3], q[6], q[9]}});
    }
}

Point<3, float> moved(const Point<3, float>& p, int axis, float d)
{
    Point<3, float> r = p;
    (axis == 0 ? r.x : r.y) += d;
    return r;
}

// Splits every triangle edge that passes through a corner of another triangle, keeping the
// winding.
class JunctionSplitter
{
public:
    explicit JunctionSplitter(const TriangleSoup& soup)
    {
        for (const Primitive<3, 3, float>& t : soup)
            for (const Point<3, float>& p : t.v)
                m_points.push_back(p);
        std::sort(m_points.begin(), m_points.end(), [](const Point<3, float>& a, const Point<3, float>& b) {
            return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        });
        m_points.erase(std::unique(m_points.begin(), m_points.end(),
                                   [](const Point<3, float>& a, const Point<3, float>& b) {
                                       return a.x == b.x && a.y == b.y && a.z == b.z;
                                   }),
                       m_points.end());
        for (size_t i = 0; i < m_points.size(); ++i) {
            int64_t key = 0;
            if (cellKey(key, cellOf(m_points[i].x), cellOf(m_points[i].y), cellOf(m_points[i].z)))
                m_cells[key].push_back(uint32_t(i));
        }
    }

    void split(TriangleSoup& out, const TriangleSoup& soup) const
    {
        out.clear();
        std::vector<Primitive<3, 3, float>> stack;
        std::vector<std::pair<float, uint32_t>> inner;
        for (const Primitive<3, 3, float>& triangle : soup) {
            stack.push_back(triangle);
            while (!stack.empty()) {
                const Primitive<3, 3, float> t = stack.back();
                stack.pop_back();
                int edge = 0;
                for (; edge < 3; ++edge) {
                    innerPoints(inner, t.v[edge], t.v[(edge + 1) % 3]);
                    if (!inner.empty())
                        break;
                }
                if (edge == 3) {
                    out.push_back(t);
                    continue;
                }
                const Point<3, float>& a = t.v[edge];
                const Point<3, float>& b = t.v[(edge + 1) % 3];
                const Point<3, float>& c = t.v[(edge + 2) % 3];
                Point<3, float> from = a;
                for (const auto& entry : inner) {
                    stack.push_back({{from, m_points[entry.second], c}});
                    from = m_points[entry.second];
                }
                stack.push_back({{from, b, c}});
            }
        }
    }

private:
    static constexpr float kCell = 0.5f;
    static constexpr float kTolerance = 1e-4f;

    static int64_t cellOf(float v) { return int64_t(std::floor(double(v) / kCell)); }
    static bool cellKey(int64_t& key, int64_t i, int64_t j, int64_t k)
    {
        const int64_t limit = int64_t(1) << 20;
        if (std::abs(i) >= limit || std::abs(j) >= limit || std::abs(k) >= limit)
            return false;
        key = ((i + limit) << 42) | ((j + limit) << 21) | (k + limit);
        return true;
    }

    // The corners strictly inside the edge a -> b, ordered from a.
    void innerPoints(std::vector<std::pair<float, uint32_t>>& out, const Point<3, float>& a,
                     const Point<3, float>& b) const
    {
        out.clear();
        const Point<3, float> ab = b - a;
        const float length2 = gf_dot3f(ab, ab);
        if (!(length2 > 4.0f * kTolerance * kTolerance) || !std::isfinite(length2))
            return;
        const float length = std::sqrt(length2);
        const int64_t i0 = cellOf(std::min(a.x, b.x) - kTolerance), i1 = cellOf(std::max(a.x, b.x) + kTolerance);
        const int64_t j0 = cellOf(std::min(a.y, b.y) - kTolerance), j1 = cellOf(std::max(a.y, b.y) + kTolerance);
        const int64_t k0 = cellOf(std::min(a.z, b.z) - kTolerance), k1 = cellOf(std::max(a.z, b.z) + kTolerance);
        for (int64_t i = i0; i <= i1; ++i)
            for (int64_t j = j0; j <= j1; ++j)
                for (int64_t k = k0; k <= k1; ++k) {
                    int64_t key = 0;
                    if (!cellKey(key, i, j, k))
                        continue;
                    const auto cell = m_cells.find(key);
                    if (cell == m_cells.end())
                        continue;
                    for (uint32_t index : cell->second) {
                        const Point<3, float> ap = m_points[index] - a;
                        const float along = gf_dot3f(ap, ab) / length;
                        if (along <= kTolerance || along >= length - kTolerance)
                            continue;
                        const Point<3, float> off = gf_cross3f(ap, ab);
                        if (gf_dot3f(off, off) < kTolerance * kTolerance * length2)
                            out.push_back({along, index});
                    }
                }
        std::sort(out.begin(), out.end());
    }

    std::vector<Point<3, float>> m_points;
    std::unordered_map<int64_t, std::vector<uint32_t>> m_cells;
};

} // namespace

bool SprtSegment::isPoint() const
{
    const Point<3, float> d = top.point - bottom.point;
    return std::fabs(d.x) < 1e-6f && std::fabs(d.y) < 1e-6f && std::fabs(d.z) < 1e-6f;
}

void SprtSegment::appendSolid(TriangleSoup& soup, float thick) const
{
    const float h = thick * 0.5f;
    Ring upper, lower;
    TriangleSoup topCaps, bottomCaps;
    crossRing(upper, topCaps, *this, top, h);
    crossRing(lower, bottomCaps, *this, bottom, h);
    soup.insert(soup.end(), topCaps.begin(), topCaps.end());
    for (Primitive<3, 3, float>& t : bottomCaps) {
        std::swap(t.v[0], t.v[2]);
        soup.push_back(t);
    }
    gf_loftRings(soup, upper, lower);
}

void SprtSegment::appendPlates(TriangleSoup& soup, int axis) const
{
    const bool n = arms[axis == 0 ? MinusX : MinusY] != 0;
    const bool p = arms[axis == 0 ? PlusX : PlusY] != 0;
    const Point<3, float>& t = top.point;
    const Point<3, float>& u = bottom.point;
    const Point<3, float> a = moved(t, axis, -top.size), a2 = moved(t, axis, top.size);
    const Point<3, float> b = moved(u, axis, -bottom.size), b2 = moved(u, axis, bottom.size);
    if (n && p) {
        soup.push_back({{a, b, a2}});
        soup.push_back({{b, b2, a2}});
    } else if (n) {
        soup.push_back({{a, b, t}});
        soup.push_back({{b, u, t}});
    } else if (p) {
        soup.push_back({{t, u, a2}});
        soup.push_back({{u, b2, a2}});
    }
}

void SprtSegment::appendSoup(TriangleSoup& soup, float thick) const
{
    if (isPoint())
        return;
    if (thick > 0.001f) {
        appendSolid(soup, thick);
        return;
    }
    appendPlates(soup, 0);
    appendPlates(soup, 1);
}

void SprtSegment::appendPlate(TriangleSoup& soup, int axis) const
{
    if (isPoint())
        return;
    const bool n = arms[axis == 0 ? MinusX : MinusY] != 0;
    const bool p = arms[axis == 0 ? PlusX : PlusY] != 0;
    const Point<3, float> a = moved(top.point, axis, -top.size), a2 = moved(top.point, axis, top.size);
    if (!n && !p) {
        soup.push_back({{a, bottom.point, a2}});
        return;
    }
    const Point<3, float> b = n ? moved(bottom.point, axis, -bottom.size) : bottom.point;
    const Point<3, float> b2 = p ? moved(bottom.point, axis, bottom.size) : bottom.point;
    soup.push_back({{a, b, a2}});
    soup.push_back({{b, b2, a2}});
}

void SprtSegment::appendSpreadPlates(TriangleSoup& soup, uint8_t side) const
{
    if (isPoint())
        return;
    // The plate across the side spreads at its foot; the other one narrows to the foot point.
    const int spread = (side & 0x01) ? 0 : 1;
    const int other = 1 - spread;
    const Point<3, float>& u = bottom.point;
    Point<3, float> b1 = u, b2 = u;
    if (side & 0x04)
        (spread == 0 ? b1.x : b1.y) -= bottom.size;
    else
        (spread == 0 ? b2.x : b2.y) += bottom.size;
    const Point<3, float> m = moved(top.point, spread, -top.size), p = moved(top.point, spread, top.size);
    soup.push_back({{m, b1, p}});
    soup.push_back({{b1, b2, p}});
    soup.push_back({{moved(top.point, other, -top.size), u, moved(top.point, other, top.size)}});
}

void gf_appendPivotColumn(TriangleSoup& soup, const bvk::SprtPivot_& pivot, const float rebar[3], float thick)
{
    const float size = rebar[0], cone = rebar[1], height = rebar[2];
    SprtSegment seg;
    seg.top = {true, size * cone * 0.5f, pivot.endPoint(0)};
    if (pivot.columnLength() < height + 0.5f) {
        seg.bottom = {true, size * 0.5f, pivot.endPoint(2)};
        seg.appendSoup(soup, thick);
        return;
    }
    // The cone down to its start, then the body to the foot.
    const Point<3, float> start = pivot.endPoint(1);
    seg.bottom = {false, size * 0.5f, start};
    seg.appendSoup(soup, thick);
    seg.top = {false, size * 0.5f, start};
    seg.bottom = {true, size * 0.5f, pivot.endPoint(2)};
    seg.appendSoup(soup, thick);
}

void gf_appendPivotStraight(TriangleSoup& soup, const bvk::SprtPivot_& pivot, const float rebar[3], float thick)
{
    const float tip = rebar[0] * rebar[1] * 0.5f;
    SprtSegment seg;
    seg.top = {true, tip, pivot.endPoint(0)};
    seg.bottom = {true, tip, pivot.endPoint(2)};
    seg.appendSoup(soup, thick);
}

void gf_appendSegmentPlates(TriangleSoup& soup, const Point<3, float>& a, float sizeA, const Point<3, float>& b,
                            float sizeB)
{
    SprtSegment seg;
    seg.top = {true, sizeA, a};
    seg.bottom = {true, sizeB, b};
    seg.appendSoup(soup, 0.0f);
}

bool gf_isSteepDrop(const Point<3, float>& upper, const Point<3, float>& lower)
{
    if (lower.z > upper.z)
        return false;
    const Point<3, float> d = upper - lower;
    double s = 1.0;
    gf_normalizeScale(s, double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z, 1.0);
    // 0.75: at most about 41.4 degrees from the vertical.
    return (upper.z - lower.z) * s > 0.75;
}

void gf_thickenWalls(TriangleSoup& out, const bvk::Mesh3D& wall, float thick, std::vector<size_t>* patchEnds)
{
    std::vector<uint8_t> marks(wall.faces.size(), 0);
    std::vector<uint32_t> region;
    TriangleSoup patch;
    for (uint32_t f = 0; f < wall.faces.size(); ++f) {
        if (marks[f] != 0)
            continue;
        // 0.9994: faces coplanar within about 2 degrees form one patch.
        wall.growFreshRegion(region, marks, f, 0.9994f);
        wall.extrudeFacesSideways(patch, region, thick);
        out.insert(out.end(), patch.begin(), patch.end());
        if (patchEnds != nullptr)
            patchEnds->push_back(out.size());
    }
}

void gf_linkEdgesExactly(bvk::Mesh3D& mesh)
{
    // As the wall patches are grown: within about 2 degrees.
    constexpr float kCoplanar = 0.9994f;
    std::unordered_map<uint64_t, std::vector<std::pair<uint32_t, int>>> directed;
    auto key = [](uint32_t a, uint32_t b) { return (uint64_t(a) << 32) | b; };
    for (uint32_t f = 0; f < mesh.faces.size(); ++f)
        for (int i = 0; i < 3; ++i) {
            bvk::Mesh3D::Face& face = mesh.faces[f];
            face.edges[i].neighbour = -1;
            directed[key(face.corners[i], face.corners[(i + 1) % 3])].push_back({f, i});
        }
    // Coplanar partners first: where a perpendicular wall meets the edge too, a face visited
    // early must not take the partner of the face beside it in its own plane.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t f = 0; f < mesh.faces.size(); ++f)
            for (int i = 0; i < 3; ++i) {
                bvk::Mesh3D::Face& face = mesh.faces[f];
                if (face.edges[i].neighbour >= 0)
                    continue;
                const auto reversed = directed.find(key(face.corners[(i + 1) % 3], face.corners[i]));
                if (reversed == directed.end())
                    continue;
                int best = -1;
                float bestValue = -2.0f;
                for (size_t k = 0; k < reversed->second.size(); ++k) {
                    const auto& other = reversed->second[k];
                    if (other.first == f || mesh.faces[other.first].edges[other.second].neighbour >= 0)
                        continue;
                    const float value = gf_dot3f(face.normal, mesh.faces[other.first].normal);
                    if (value > bestValue && (pass == 1 || value > kCoplanar)) {
                        best = int(k);
                        bestValue = value;
                    }
                }
                if (best < 0)
                    continue;
                const auto& other = reversed->second[size_t(best)];
                face.edges[i] = {int32_t(other.first), bestValue};
                mesh.faces[other.first].edges[other.second] = {int32_t(f), bestValue};
            }
}

void gf_splitWallJunctions(TriangleSoup& out, const TriangleSoup& soup)
{
    JunctionSplitter(soup).split(out, soup);
}

void gf_thickenedWallShells(Mesh3D& out, const TriangleSoup& wall, float thick)
{
    TriangleSoup conforming;
    gf_splitWallJunctions(conforming, wall);
    Mesh3D walls;
    walls.fromTriangleSoup(conforming);
    walls.rebuildTopology(nullptr);
    gf_linkEdgesExactly(walls);
    TriangleSoup soup;
    std::vector<size_t> ends;
    gf_thickenWalls(soup, walls, thick, &ends);
    std::vector<TriangleSoup> pieces;
    pieces.reserve(ends.size());
    size_t from = 0;
    for (size_t end : ends) {
        pieces.emplace_back().assign(soup.begin() + std::ptrdiff_t(from), soup.begin() + std::ptrdiff_t(end));
        from = end;
    }
    out.clear();
    gf_appendShells(out, pieces);
    out.updateBox();
}

void gf_appendShells(Mesh3D& out, const std::vector<TriangleSoup>& soups)
{
    std::list<Mesh3D> shells;
    for (const TriangleSoup& soup : soups)
        if (!soup.empty())
            shells.emplace_back().fromTriangleSoup(soup);
    out.appendMeshes(shells, 0.0f);
}
