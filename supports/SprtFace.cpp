/*
 * Answers vertical questions about support faces: what lies below or above a point, and where a
 * column from it ends. rayHit tests one face; gf_castDown and gf_castUp run it over many and
 * choose among the hits through a map sorted by distance in micrometres. gf_crossSamples widens a
 * point into as many as five, which gf_findFaceAbove tries in turn, and findBasesAlong turns a
 * whole seed line into top and base pairs.
 */
#include "supports/SprtFace.h"

#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/RayTests.h"
#include "supports/SprtFaceGrid.h"

#include <algorithm>
#include <cmath>
#include <map>

using bvk::Point;
using bvk::SprtFace;

SprtFace::SprtFace(const Point<3, float>& pa, const Point<3, float>& pb, const Point<3, float>& pc)
    : a(pa), b(pb), c(pc)
{
}

Point<3, float> SprtFace::normal() const
{
    Point<3, float> n;
    gf_triangleNormal3f(n, a, b, c, false);
    const float length = std::sqrt(gf_dot3f(n, n));
    if (length >= 1e-6f)
        n = {n.x / length, n.y / length, n.z / length};
    return n;
}

void gf_growSprtBox(bvk::Primitive<3, 2, float>& box, float d)
{
    // An empty box is first set to the origin, since growing its inverted limits by d would not
    // give a usable box.
    if (box.isEmpty()) {
        box = {};
        box.x0 = box.y0 = box.z0 = 0.0f;
        box.x1 = box.y1 = box.z1 = 0.0f;
    }
    box.x0 -= d;
    box.y0 -= d;
    box.z0 -= d;
    box.x1 += d;
    box.y1 += d;
    box.z1 += d;
}

// The direction has length 1, so t is the distance: from z = 5 downward, t = 2 gives a hit at z =
// 3. Anything below -0.5 counts as a miss, and from there up to 0.001 as touching. out is written
// only for a hit.
int SprtFace::rayHit(Point<3, float>& out, const Point<3, float>& p, bool up) const
{
    const double o[3] = {p.x, p.y, p.z};
    const double d[3] = {0.0, 0.0, up ? 1.0 : -1.0};
    const double k0[3] = {a.x, a.y, a.z};
    const double k1[3] = {b.x, b.y, b.z};
    const double k2[3] = {c.x, c.y, c.z};
    double u = 0.0, v = 0.0;
    const double t = gf_rayTriangleIntersect(u, v, o, d, k0, k1, k2);
    if (t < -0.5)
        return 0;
    if (t < 0.001)
        return 2;
    out = {p.x, p.y, float(up ? p.z + t : p.z - t)};
    return 1;
}

bool SprtFace::projectPoint(Point<3, float>& out, const Point<3, float>& p) const
{
    const Primitive<3, 2, float> box = this->box();
    if (p.x < box.x0 || p.x > box.x1 || p.y < box.y0 || p.y > box.y1 || p.z > box.z1)
        return false;
    float uv[2] = {0.0f, 0.0f};
    if (!gf_pointInTriangle2f(uv, {p.x, p.y}, {a.x, a.y}, {b.x, b.y}, {c.x, c.y}))
        return false;
    // uv weighs b and c, and the rest of 1 goes to a: with uv (0.25, 0.5) and corner heights 0, 0
    // and 4 the point lies at z = 2.
    const float w = 1.0f - uv[0] - uv[1];
    out = {w * a.x + uv[0] * b.x + uv[1] * c.x, w * a.y + uv[0] * b.y + uv[1] * c.y,
           w * a.z + uv[0] * b.z + uv[1] * c.z};
    return true;
}

void gf_crossSamples(std::vector<Point<3, float>>& out, const Point<3, float>& p, float r)
{
    out.clear();
    out.push_back(p);
    // Written as a negation so that a NaN radius also yields only p.
    if (!(r >= 0.001f))
        return;
    out.push_back({p.x - r, p.y, p.z});
    out.push_back({p.x + r, p.y, p.z});
    out.push_back({p.x, p.y - r, p.z});
    out.push_back({p.x, p.y + r, p.z});
}

namespace {

// Whether a ray straight down from p surely misses f: the face lies wholly above p, or beside
// it in x or y by more than the ray test's edge slack (under 1e-6 of the ray's length).
bool missesDown(const SprtFace& f, const Point<3, float>& p)
{
    const float low = std::min({f.a.z, f.b.z, f.c.z});
    if (low > p.z)
        return true;
    // The margin grows with the ray's length: 0.0011 for a face reaching 100 below p.
    const float margin = 0.001f + 1e-6f * (p.z - low);
    return p.x < std::min({f.a.x, f.b.x, f.c.x}) - margin || p.x > std::max({f.a.x, f.b.x, f.c.x}) + margin ||
           p.y < std::min({f.a.y, f.b.y, f.c.y}) - margin || p.y > std::max({f.a.y, f.b.y, f.c.y}) + margin;
}

} // namespace

Point<3, float> gf_castDown(const Point<3, float>& p, const SprtFace* faces, const std::vector<int>& ids)
{
    return gf_castDown(p, faces, ids.data(), ids.data() + ids.size());
}

Point<3, float> gf_castDown(const Point<3, float>& p, const SprtFace* faces, const int* begin, const int* end,
                            bool allUp)
{
    // Keyed by depth in whole micrometres: a later face at the same depth replaces the earlier.
    std::map<int, Point<3, float>> hits;
    Point<3, float> hit;
    for (const int* id = begin; id != end; ++id) {
        const SprtFace& f = faces[*id];
        if (missesDown(f, p))
            continue;
        if (!allUp && !(f.normal().z > 0.0f))
            continue;
        // A hit 2.5 below p gets the key 2500. Key 0 sorts first, so a touched face beats the
        // deeper ones, and max keeps a rounded depth from sorting ahead of it.
        const int kind = f.rayHit(hit, p, false);
        // A point on an upward face has material right below it: that face is its surface.
        if (kind == 2)
            hits[0] = p;
        else if (kind == 1)
            hits[std::max(0, int((p.z - hit.z) * 1000.0f))] = hit;
    }
    return hits.empty() ? Point<3, float>(p.x, p.y, 0.0f) : hits.begin()->second;
}

Point<3, float> gf_castUp(const Point<3, float>& p, const SprtFace* faces, const std::vector<int>& ids, float refZ)
{
    std::map<int, Point<3, float>> hits;
    Point<3, float> hit;
    for (int id : ids) {
        const SprtFace& f = faces[id];
        if (f.normal().z < -0.001f && f.rayHit(hit, p, true) == 1)
            hits[int((hit.z - p.z) * 1000.0f)] = hit;
    }
    Point<3, float> best(p.x, p.y, 0.0f);
    float bestDistance = 1.1000001e20f;
    // upper_bound(0) passes over hits less than a micrometre above p. Among the rest the height
    // closest to refZ wins, the lower one on a tie: heights 4 and 9 with refZ 8 give 9.
    for (auto it = hits.upper_bound(0); it != hits.end(); ++it) {
        const float distance = std::fabs(it->second.z - refZ);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = it->second;
        }
    }
    return best;
}

Point<3, float> gf_findBase(const Point<3, float>& top, const SprtFace* faces, const std::vector<int>& ids, float r)
{
    return gf_findBase(top, bvk::SprtFaceGrid(faces, ids), r);
}

Point<3, float> gf_findFaceAbove(const Point<3, float>& p, const SprtFace* faces, const std::vector<int>& ids, float r,
                                 float refZ)
{
    std::vector<Point<3, float>> samples;
    gf_crossSamples(samples, p, r);
    // The first sample that finds a face wins, beginning with p itself, and the result keeps p's x
    // and y. gf_castUp reports a miss as z = 0, which fails the test for a p on or above the
    // platform.
    for (const Point<3, float>& s : samples) {
        const Point<3, float> h = gf_castUp(s, faces, ids, refZ);
        if (h.z > p.z + 0.05f)
            return {p.x, p.y, h.z};
    }
    return p;
}

bool findBasesAlong(std::vector<bvk::OutlinePoint>& line, const SprtFace* faces, const std::vector<int>& ids, float r,
                    float maxBaseZ)
{
    return findBasesAlong(line, bvk::SprtFaceGrid(faces, ids), r, maxBaseZ);
}

bool findBasesAlong(std::vector<bvk::OutlinePoint>& line, const bvk::SprtFaceGrid& ground, float r, float maxBaseZ)
{
    const bool allowHanging = SprtSettings::instance().allowHanging;
    // The pairs are collected apart and swapped in only at the end, so a refused base leaves line
    // as it was.
    std::vector<bvk::OutlinePoint> ends;
    ends.reserve(line.size());
    for (const bvk::OutlinePoint& point : line) {
        const Point<3, float> base = gf_findBase(point.position, ground, r);
        if (base.z > maxBaseZ && !allowHanging)
            return false;
        // The base takes the normal's place (PivotEnds layout).
        ends.push_back({point.position, base});
    }
    line.swap(ends);
    return true;
}
