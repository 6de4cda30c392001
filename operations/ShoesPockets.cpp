// The pocket stages of the shoe hollowing: cell heights under the part's top, the tapered
// pockets, the floor at z 0 and the kept faces.

#include "operations/ShoesPart3D.h"

#include "foundation/TaskRunners.h"
#include "geometry/PointHelpers.h"
#include "operations/CapTriangulation.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace bvk {

void ShoesPart3D::EvacNode_3D::candidateFaces(std::vector<uint32_t>& out) const
{
    out.clear();
    const float g = halfSize() + job->param.shell + 0.005f;
    const float cx = float(centre.x) * 0.001f;
    const float cy = float(centre.y) * 0.001f;
    const std::vector<SprtFace>& topFaces = job->topFaces;
    for (size_t k = 0; k < topFaces.size(); ++k) {
        const SprtFace& f = topFaces[k];
        if (std::fabs(f.normal().z) < 0.001f)
            continue;
        const Primitive<3, 2, float> box = f.box();
        if (cx - g > box.x1 || cy - g > box.y1 || cx + g < box.x0 || cy + g < box.y0)
            continue;
        out.push_back(uint32_t(k));
    }
}

float ShoesPart3D::EvacNode_3D::clearanceAbove(const Point<3, float>& p, const std::vector<uint32_t>& cand,
                                               float offset) const
{
    std::map<int, float> above;
    Point<3, float> q;
    for (uint32_t k : cand) {
        if (job->topFaces[k].projectPoint(q, p))
            above[int((q.z - p.z) * 1000.0f)] = q.z;
    }
    const float thick = job->param.thick;
    for (const auto& e : above) {
        if (e.first > 0 && e.second - thick + offset > p.z)
            return e.second - thick + offset;
    }
    return 0.0f;
}

void ShoesPart3D::EvacNode_3D::roofSamples(std::list<RoofSample>& out, const Point64& corner,
                                           const Point<3, float>& apex) const
{
    out.clear();
    const float vx = float(corner.x) * 0.001f;
    const float vy = float(corner.y) * 0.001f;
    const float e = std::hypot(vx - apex.x, vy - apex.y);
    const float f = std::max(e, job->param.shell);
    const float g = job->param.error;
    if (g <= 0.0f)
        return;
    const int n = int(f / g + 1.0f);
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            const float dx = float(i) * g;
            const float dy = float(j) * g;
            if (std::sqrt(dx * dx + dy * dy) >= f)
                continue;
            RoofSample s;
            s.point = Point<3, float>(vx + dx, vy + dy, 0.0f);
            const float w = std::hypot(s.point.x - apex.x, s.point.y - apex.y);
            if (w >= e + job->param.shell)
                continue;
            s.offset = e < w ? job->roofHeight : w * job->roofHeight / e;
            out.push_back(s);
        }
    }
}

namespace {

// The candidate faces binned by box over the cell square, each bin in candidate order: a point
// is projected only onto the faces whose box can hold it, and in the same order as over all
// candidates, so the clearance is the same.
class FaceBins
{
public:
    FaceBins(const std::vector<SprtFace>& faces, const std::vector<uint32_t>& cand, float x0, float y0, float extent)
        : m_cand(cand), m_x0(x0), m_y0(y0)
    {
        m_n = std::max(1, std::min(64, int(extent / 0.5f)));
        m_step = extent / float(m_n);
        if (!(m_step > 0.0f)) {
            m_n = 0;
            return;
        }
        m_bins.resize(size_t(m_n) * size_t(m_n));
        for (uint32_t k : cand) {
            const auto b = faces[k].box();
            const int i0 = clamped(b.x0 - m_x0), i1 = clamped(b.x1 - m_x0);
            const int j0 = clamped(b.y0 - m_y0), j1 = clamped(b.y1 - m_y0);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i)
                    m_bins[size_t(j) * size_t(m_n) + size_t(i)].push_back(k);
        }
    }
    // The faces to try at p: its bin, or every candidate outside the square.
    const std::vector<uint32_t>& at(const Point<3, float>& p) const
    {
        const float fx = (p.x - m_x0) / m_step;
        const float fy = (p.y - m_y0) / m_step;
        if (m_n == 0 || !(fx >= 0.0f && fx < float(m_n) && fy >= 0.0f && fy < float(m_n)))
            return m_cand;
        return m_bins[size_t(clamped(p.y - m_y0)) * size_t(m_n) + size_t(clamped(p.x - m_x0))];
    }

private:
    int clamped(float offset) const
    {
        const float f = std::floor(offset / m_step);
        if (!(f >= 0.0f))
            return 0;
        return f >= float(m_n - 1) ? m_n - 1 : int(f);
    }

    const std::vector<uint32_t>& m_cand;
    std::vector<std::vector<uint32_t>> m_bins;
    float m_x0, m_y0, m_step = 0.0f;
    int m_n = 0;
};

} // namespace

bool ShoesPart3D::EvacNode_3D::computeHeights()
{
    std::vector<uint32_t> cand;
    candidateFaces(cand);
    // The square candidateFaces filtered by.
    const float g = halfSize() + job->param.shell + 0.005f;
    const FaceBins bins(job->topFaces, cand, float(centre.x) * 0.001f - g, float(centre.y) * 0.001f - g, 2.0f * g);
    const Point<3, float> apex(float(anchor.x) * 0.001f, float(anchor.y) * 0.001f, 0.0f);
    const float faceTop = job->faceTop;
    const float roofHeight = job->roofHeight;
    top = std::max(clearanceAbove(apex, bins.at(apex), 0.0f), faceTop);
    heights.assign(polygon.size(), 0.0f);
    std::list<RoofSample> samples;
    for (size_t i = 0; i < polygon.size(); ++i) {
        roofSamples(samples, polygon[i], apex);
        float h = 1.1e20f;
        bool counted = false;
        for (const RoofSample& s : samples) {
            const float c = clearanceAbove(s.point, bins.at(s.point), s.offset);
            if (c > 0.0f) {
                h = std::min(h, c);
                counted = true;
            }
        }
        if (!counted)
            h = faceTop;
        heights[i] = std::max(0.0f, std::max(faceTop, std::min(top, h)) - roofHeight);
    }
    // On a 10 µm grid, corners closer than the pocket's 5 µm tolerance share one height, so the
    // roof facets of two edges meet the apex at one point; smoothing after it keeps the grid.
    for (float& h : heights)
        h = float(std::lround(double(h) * 100.0)) / 100.0f;
    smoothHeights();
    return true;
}

void ShoesPart3D::EvacNode_3D::smoothHeights()
{
    const size_t count = heights.size();
    if (count < 3)
        return;
    for (size_t i = 0; i < count; ++i) {
        const float a = heights[(i + count - 1) % count];
        const float b = heights[(i + 1) % count];
        if (heights[i] - a > 0.001f && heights[i] - b > 0.001f)
            heights[i] = std::max(a, b);
    }
}

void ShoesPart3D::EvacNode_3D::appendEdgePocket(TriangleSoup& soup, size_t i, size_t n) const
{
    const float px = float(polygon[i].x) * 0.001f, py = float(polygon[i].y) * 0.001f;
    const float qx = float(polygon[n].x) * 0.001f, qy = float(polygon[n].y) * 0.001f;
    const float tx = float(anchor.x) * 0.001f, ty = float(anchor.y) * 0.001f;
    const float L = heights[i], M = heights[n], r = job->roofHeight;
    auto P = [&](float h) { return Point<3, float>(px, py, h); };
    auto Q = [&](float h) { return Point<3, float>(qx, qy, h); };
    auto T = [&](float h) { return Point<3, float>(tx, ty, h); };
    auto add = [&soup](const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c) {
        Primitive<3, 3, float> t;
        t.v[0] = a;
        t.v[1] = b;
        t.v[2] = c;
        soup.push_back(t);
    };
    if (std::fabs(double(L) - double(M)) < 0.005) {
        add(Q(0), P(0), Q(M));
        add(P(0), P(L), Q(M));
        add(T(L + r), Q(M), P(L));
    } else if (L > M) {
        add(Q(0), P(0), Q(M));
        add(P(0), P(M), Q(M));
        add(T(M + r), Q(M), P(M));
        add(T(L + r), T(M + r), P(L));
        add(T(M + r), P(M), P(L));
    } else {
        add(Q(0), P(0), Q(L));
        add(P(0), P(L), Q(L));
        add(P(L), T(L + r), Q(L));
        add(T(L + r), T(M + r), Q(L));
        add(T(M + r), Q(M), Q(L));
    }
}

namespace {

// Walls and steps of unequal heights meet on the corner verticals and the apex line at
// different points: split every vertical edge of the cell's triangles (from first on) at the
// cell's corners lying inside it, so the pocket has no T-junctions.
void splitVerticalJunctions(TriangleSoup& soup, size_t first)
{
    std::vector<Point<3, float>> points;
    for (size_t k = first; k < soup.size(); ++k)
        points.insert(points.end(), soup[k].v, soup[k].v + 3);
    TriangleSoup work(soup.begin() + std::ptrdiff_t(first), soup.end());
    soup.resize(first);
    for (size_t k = 0; k < work.size(); ++k) {
        const Primitive<3, 3, float> t = work[k];
        bool split = false;
        for (int e = 0; e < 3 && !split; ++e) {
            const Point<3, float>& a = t.v[e];
            const Point<3, float>& b = t.v[(e + 1) % 3];
            const Point<3, float>& c = t.v[(e + 2) % 3];
            if (a.x != b.x || a.y != b.y || a.z == b.z)
                continue;
            const float lo = std::min(a.z, b.z), hi = std::max(a.z, b.z);
            for (const Point<3, float>& p : points) {
                if (p.x == a.x && p.y == a.y && p.z > lo && p.z < hi) {
                    work.push_back({{a, p, c}});
                    work.push_back({{p, b, c}});
                    split = true;
                    break;
                }
            }
        }
        if (!split)
            soup.push_back(t);
    }
}

} // namespace

void ShoesJob::collectTopFaces()
{
    topFaces.clear();
    // A face that cannot lower a roof below faceTop still stops the look upwards: without it a
    // pocket under a cavity's floor would rise through the cavity to the next face above.
    const float limit = faceTop;
    topFaces.reserve(mesh.faces.size());
    for (const Mesh3D::Face& f : mesh.faces) {
        if (f.corners[0] >= positions.size() || f.corners[1] >= positions.size() || f.corners[2] >= positions.size())
            continue;
        const Point<3, float>& a = positions[f.corners[0]];
        const Point<3, float>& b = positions[f.corners[1]];
        const Point<3, float>& c = positions[f.corners[2]];
        if (a.z > limit || b.z > limit || c.z > limit)
            topFaces.emplace_back(a, b, c);
    }
    topFaces.shrink_to_fit();
}

void ShoesJob::computeCellHeights()
{
    if (cells.empty())
        return;
    collectTopFaces();
    std::vector<EvacNode_3D*> list;
    list.reserve(cells.size());
    for (const auto& c : cells)
        list.push_back(c.second);
    MultiTaskMP task;
    task.countsProgress = false;
    task.job = [&list](int32_t k) { list[size_t(k)]->computeHeights(); };
    std::vector<int> ids(list.size());
    for (size_t k = 0; k < ids.size(); ++k)
        ids[k] = int(k);
    if (task.setItems(ids))
        gf_runParallel(&task);
}

void ShoesJob::buildPockets(Mesh3D& hollow, std::list<std::vector<Point<2, int>>>& rings)
{
    rings.clear();
    TriangleSoup soup;
    for (auto& c : cells) {
        EvacNode_3D* cell = c.second;
        if (cell->polygon.empty()) {
            cell->heights.clear();
            continue;
        }
        // A cell never measured (a cancelled run) keeps top 0 and falls here too.
        if (cell->top - roofHeight < 0.005f || cell->heights.size() != cell->polygon.size()) {
            cell->polygon.clear();
            cell->heights.clear();
            continue;
        }
        const size_t count = cell->polygon.size();
        const size_t first = soup.size();
        for (size_t i = 0; i < count; ++i)
            cell->appendEdgePocket(soup, i, (i + 1) % count);
        splitVerticalJunctions(soup, first);
        rings.emplace_back();
        gf_pointsFromPath64(rings.back(), cell->polygon);
        std::reverse(rings.back().begin(), rings.back().end());
    }
    hollow.appendTriangleSoup(soup);
    for (auto it = cells.begin(); it != cells.end();) {
        if (it->second->polygon.empty()) {
            delete it->second;
            it = cells.erase(it);
        } else {
            ++it;
        }
    }
}

void gf_floorCap(TriangleSoup& soup, const std::vector<const std::vector<Point<2, int>>*>& rings)
{
    std::vector<Primitive<2, 3, int>> caps;
    if (triangulateRings(caps, rings))
        liftTriangles(soup, caps, 0.0f, true);
}

void ShoesJob::buildFloorAndLeaks(Mesh3D& hollow, Mesh3D& leaks, const std::list<std::vector<Point<2, int>>>& rings)
{
    std::vector<const std::vector<Point<2, int>>*> all;
    outline.collectPoints(all, true);
    for (const auto& r : rings)
        all.push_back(&r);
    TriangleSoup soup;
    gf_floorCap(soup, all);
    hollow.appendTriangleSoup(soup);

    if (param.hole_hz <= 0.005f)
        return;
    // The drains cross the outer wall only: the outline's holes stay out of the scan.
    std::vector<const std::vector<Point<2, int>>*> region;
    for (const Polygon<2, int>& polygon : outline.polygons)
        region.push_back(&polygon.outer.points);
    for (const auto& r : rings)
        region.push_back(&r);
    buildLeakHoles(leaks, region);
}

void ShoesJob::appendKeptFaces(Mesh3D& hollow)
{
    if (!mesh.isPresent())
        return;
    std::vector<bool> bits(mesh.faces.size(), true);
    for (uint32_t f : faces) {
        if (f < bits.size())
            bits[f] = false;
    }
    // The floor meets the kept walls on the outline, whose corners were cut to whole
    // micrometres: put the base's corners on the same grid, or the weld misses them by up to 1 µm.
    std::vector<Point<3, float>> snapped(positions);
    for (uint32_t f : faces) {
        if (f >= mesh.faces.size())
            continue;
        for (uint32_t c : mesh.faces[f].corners) {
            if (c >= snapped.size())
                continue;
            snapped[c].x = float(int64_t(positions[c].x * 1000.0f)) * 0.001f;
            snapped[c].y = float(int64_t(positions[c].y * 1000.0f)) * 0.001f;
        }
    }
    TriangleSoup soup;
    mesh.facesToSoup(soup, bits, snapped);
    hollow.appendTriangleSoup(soup);
}

bool ShoesPart3D::weldClosedManifold(Mesh3D& mesh)
{
    if (!mesh.isPresent())
        return false;
    // Pieces appended apart share no vertices, and the floor's corners come from the µm
    // outline: weld corners that round to one micrometre onto the first of them.
    using Key = std::tuple<long long, long long, long long>;
    std::map<Key, Point<3, float>> first;
    TriangleSoup soup;
    soup.reserve(mesh.faces.size());
    for (const Mesh3D::Face& f : mesh.faces) {
        Primitive<3, 3, float> t;
        for (int c = 0; c < 3; ++c) {
            const Point<3, float>& p = mesh.vertices[f.corners[c]].position;
            const Key k(std::llround(double(p.x) * 1000.0), std::llround(double(p.y) * 1000.0),
                        std::llround(double(p.z) * 1000.0));
            t.v[c] = first.emplace(k, p).first->second;
        }
        soup.push_back(t);
    }
    mesh.fromTriangleSoup(soup);
    if (!mesh.isPresent())
        return false;
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (const Mesh3D::Face& f : mesh.faces) {
        for (int e = 0; e < 3; ++e) {
            if (++directed[{f.corners[e], f.corners[(e + 1) % 3]}] > 1)
                return false;
        }
    }
    for (const auto& d : directed) {
        if (directed.find({d.first.second, d.first.first}) == directed.end())
            return false;
    }
    return true;
}

} // namespace bvk
