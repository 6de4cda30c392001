// The powder channels of the shoe hollowing: side holes through the walls between neighbouring
// cells and drain holes through the outer wall at the ends of every row. Every hole is a closed
// prism in the leak mesh; the hollow mesh is never cut.

#include "operations/ShoesPart3D.h"

#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "geometry/RingTools.h"
#include "geometry/ScanLines2D.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace bvk {

namespace {

// Side walls between the two rings and both end caps from the index triples of the closed
// ring. The profiles are counter-clockwise, so the loft and the caps face outward as built.
void appendPrism(TriangleSoup& soup, const Point<2, float>* profile, int count, float c, const int (*caps)[3],
                 int capCount)
{
    // The first ring lies at x = c and the second at x = -c. Repeating the first point at the end
    // lets the loft close the last side wall and gives the cap indices their closing corner.
    std::vector<Point<3, float>> ring1, ring2;
    gf_profileRings(ring1, ring2, profile, count, c);
    if (ring1.empty())
        return;
    ring1.push_back(ring1.front());
    ring2.push_back(ring2.front());
    gf_loftRings(soup, ring1, ring2);
    // Reversing turns the second cap round so that it faces the other way with the same index
    // triples. For three points the closed ring becomes p0, p2, p1, p0, and (1, 2, 3) reads p2,
    // p1, p0. It must follow the loft, which needs both rings in step.
    std::reverse(ring2.begin(), ring2.end());
    for (int k = 0; k < capCount; ++k) {
        const int* t = caps[k];
        soup.push_back({{ring1[size_t(t[0])], ring1[size_t(t[1])], ring1[size_t(t[2])]}});
        soup.push_back({{ring2[size_t(t[0])], ring2[size_t(t[1])], ring2[size_t(t[2])]}});
    }
}

// Works on copies of the triangles, so one soup can be placed again at several heights.
void liftSoup(TriangleSoup& dst, const TriangleSoup& src, float z)
{
    dst.reserve(dst.size() + src.size());
    for (Primitive<3, 3, float> t : src) {
        for (Point<3, float>& v : t.v)
            v.z += z;
        dst.push_back(t);
    }
}

} // namespace

void gf_profileRings(std::vector<Point<3, float>>& ring1, std::vector<Point<3, float>>& ring2,
                     const Point<2, float>* profile, int count, float c)
{
    ring1.clear();
    ring2.clear();
    for (int i = 0; i < count; ++i) {
        // The profile's x and y become Y and Z, so an unturned prism runs along X. The hole angles
        // are measured from that direction.
        ring1.emplace_back(c, profile[i].x, profile[i].y);
        ring2.emplace_back(-c, profile[i].x, profile[i].y);
    }
}

void gf_sideHoleShape(TriangleSoup& soup, float a, float b, float c, int kind)
{
    soup.clear();
    const float ha = a * 0.5f, hb = b * 0.5f;
    const float qa = float(double(a) * 0.25), qb = float(double(b) * 0.25);
    Point<2, float> profile[4];
    int count = 3;
    switch (kind) {
    case 0:
        profile[0] = {0.0f, -hb};
        profile[1] = {ha, 0.0f};
        profile[2] = {0.0f, hb};
        profile[3] = {-ha, 0.0f};
        count = 4;
        break;
    case 1:
        profile[0] = {-ha, -qb};
        profile[1] = {-qa, 0.0f};
        profile[2] = {-ha, qb};
        break;
    case 2:
        profile[0] = {ha, -qb};
        profile[1] = {ha, qb};
        profile[2] = {qa, 0.0f};
        break;
    case 3:
        profile[0] = {-ha, 0.0f};
        profile[1] = {-qa, 0.0f};
        profile[2] = {-ha, qb};
        break;
    case 4:
        profile[0] = {ha, 0.0f};
        profile[1] = {ha, qb};
        profile[2] = {qa, 0.0f};
        break;
    case 5:
        profile[0] = {-qa, 0.0f};
        profile[1] = {qa, 0.0f};
        profile[2] = {0.0f, qb};
        break;
    default:
        return;
    }
    // Index 3 is the closing copy of point 0: a three-point profile needs only (1, 2, 3).
    static const int caps[2][3] = {{1, 2, 3}, {0, 1, 3}};
    appendPrism(soup, profile, count, c, caps, count == 4 ? 2 : 1);
}

// Builds the drain prism: a house with straight walls and a sloping roof if the height allows,
// else a plain triangle. A width of 4.1 gives b = 2; at 45 degrees and a height of 5 the roof
// takes 2 mm, so the walls are f = 3 mm high. At a height of 2 nothing is left for walls and the
// triangle is used.
void gf_leakHoleShape(TriangleSoup& soup, const ShoesParam& p, float c)
{
    soup.clear();
    const float b = p.hole_wxy * 0.5f - 0.05f;
    const float d = p.hole_hz;
    const double t = std::tan(double(p.angle) * 0.01745329252);
    // Within the 0.05 mm margin on each side nothing is left to drain through.
    if (!(b > 0.0f) || !(d > 0.0f))
        return;
    // A taper of 0 (or past 90 degrees) gives no sloping roof: the triangle, never a division by 0.
    if (t > 0.0 && std::isfinite(t) && double(d) > double(b) / t + 0.005) {
        const float f = float(double(d) - double(b) / t);
        const Point<2, float> house[5] = {{-b, 0.0f}, {b, 0.0f}, {b, f}, {0.0f, d}, {-b, f}};
        static const int caps[3][3] = {{0, 1, 2}, {0, 2, 4}, {2, 3, 4}};
        appendPrism(soup, house, 5, c, caps, 3);
    } else {
        const Point<2, float> triangle[3] = {{-b, 0.0f}, {b, 0.0f}, {0.0f, d}};
        static const int caps[1][3] = {{0, 1, 2}};
        appendPrism(soup, triangle, 3, c, caps, 1);
    }
}

// Returns the centre heights of as many steps as fit strictly below to. From 0 to 10 with height 2
// and gap 1 the step is 3 and the result is 1.5, 4.5, 7.5; a fourth step would need more than 12.
void gf_stackHeights(std::vector<float>& out, float from, float to, float height, float gap)
{
    out.clear();
    const float step = height + gap;
    // A step of nothing would never leave the wall.
    if (!(step > 0.0f))
        return;
    while (to > from + step) {
        out.push_back(from + step / 2);
        from += step;
    }
}

void gf_transformSoup(TriangleSoup& out, const TriangleSoup& soup, const float m[16])
{
    // Building into a local soup allows out and soup to be the same object.
    TriangleSoup result;
    TriangleSoup::appendTransformed(result, soup, m);
    out.swap(result);
}

// Prepares the shapes once, centred on the origin; appendSideHoles then turns and moves copies of
// them into the walls. sideRoofHeight has to be set before.
void ShoesJob::prepareHoleShapes(const EvacNode_3D& cell)
{
    const ShoesParam& p = param;
    const float a = p.side_wxy - 0.02f;
    // The prism sticks out 0.02 mm on both sides, so that it opens into both cells instead of
    // ending flush with them: a wall of 1 mm gets a prism 1.04 mm long.
    const float c = cell.wallThickness() * 0.5f + 0.02f;
    const float base = 2.0f * p.side_dis + sideRoofHeight;
    // A hole no wider than the 0.02 mm margin would be a prism turned inside out: none.
    if (!(a > 0.0f)) {
        sideHoleDiamond.clear();
        sideHoleNotches.clear();
        sideHoleBaseNotches.clear();
        sideHoleBase.clear();
        return;
    }
    // gf_sideHoleShape clears its target, so the right-hand wedge is built here and then joined to
    // the left one.
    TriangleSoup second;
    gf_sideHoleShape(sideHoleDiamond, a, sideRoofHeight, c, 0);
    gf_sideHoleShape(sideHoleNotches, a, sideRoofHeight, c, 1);
    gf_sideHoleShape(second, a, sideRoofHeight, c, 2);
    sideHoleNotches.insert(sideHoleNotches.end(), second.begin(), second.end());
    gf_sideHoleShape(sideHoleBaseNotches, a, base, c, 3);
    gf_sideHoleShape(second, a, base, c, 4);
    sideHoleBaseNotches.insert(sideHoleBaseNotches.end(), second.begin(), second.end());
    gf_sideHoleShape(sideHoleBase, a, base, c, 5);
}

// Compares the corners of two cells to find the edges that face each other. Returns the height
// usable for a full-width hole, or 0 if there is none; pos then tells whether a wedge still fits.
float ShoesPart3D::EvacNode_3D::sharedWall(const EvacNode_3D& other, Point<2, float>& pos) const
{
    // Marks that no position was found; appendSideHoles tests for values below 1e20.
    pos.x = 1.1000001e20f;
    const Path64& a = polygon;
    const Path64& b = other.polygon;
    auto dist2 = [](const Point64& p, const Point64& q) {
        const int64_t dx = p.x - q.x;
        const int64_t dy = p.y - q.y;
        return dx * dx + dy * dy;
    };
    const size_t none = size_t(-1);
    auto nearest = [&](size_t skip, size_t& bi, size_t& bk) {
        // In squared µm, this start value means that corners more than about 1048 mm apart are not
        // matched.
        int64_t best = 0xFFFFFFFFFFLL;
        bi = bk = none;
        for (size_t i = 0; i < a.size(); ++i) {
            if (i == skip)
                continue;
            for (size_t k = 0; k < b.size(); ++k) {
                const int64_t d = dist2(a[i], b[k]);
                if (d < best) {
                    best = d;
                    bi = i;
                    bk = k;
                }
            }
        }
        return best;
    };
    size_t i1, k1, i2, k2;
    const int64_t d1 = nearest(none, i1, k1);
    // Skips the first corner of this cell but not that of the other. If both searches end on the
    // same corner there, o is 0 and neither a hole nor a wedge results.
    nearest(i1, i2, k2);
    if (i1 == none || i2 == none)
        return 0.0f;
    // Cells further apart than 1.1 wall thicknesses do not share a wall. This also sorts out the
    // surplus pairs that the hexagon's neighbourKeys proposes.
    const int64_t limit = int64_t(wallThickness() * 1.1f * 1000.0f);
    if (d1 > limit * limit)
        return 0.0f;
    const int64_t s = int64_t((job->param.side_wxy - 0.02f) * 0.5f * 1000.0f);
    const int64_t l = dist2(a[i1], a[i2]);
    const int64_t o = dist2(b[k1], b[k2]);
    // Both edges must be longer than half the hole for a wedge, and longer than its full width, 4
    // * s * s in squares, for a full hole. With s = 1000 an edge of 1500 µm passes the first test
    // but not the second.
    if (s * s < l && s * s < o) {
        pos.x = float(int64_t((float(a[i1].x) + float(b[k1].x)) * 0.5f)) * 0.001f;
        pos.y = float(int64_t((float(a[i1].y) + float(b[k1].y)) * 0.5f)) * 0.001f;
    }
    // Heights of cells a cancelled stage never measured do not match their corners.
    if (4 * s * s < l && 4 * s * s < o && heights.size() == a.size() && other.heights.size() == b.size())
        return std::min(std::min(heights[i1], heights[i2]), std::min(other.heights[k1], other.heights[k2]));
    return 0.0f;
}

// Adds the channels through the wall shared with one neighbour, using the prepared shapes. The
// result depends on sharedWall: a stack or a single base hole with enough height, one shifted
// wedge when the edges are short, or nothing.
void ShoesPart3D::EvacNode_3D::appendSideHoles(TriangleSoup& soup, const EvacNode_3D& other) const
{
    const ShoesParam& p = job->param;
    float dx = float(other.centre.x - centre.x) * 0.001f;
    float dy = float(other.centre.y - centre.y) * 0.001f;
    double scale;
    // holeAngle expects a unit direction.
    gf_normalizeScale(scale, double(dx) * dx + double(dy) * dy, 1.0);
    dx = float(dx * scale);
    dy = float(dy * scale);
    const double theta = holeAngle(Point<2, float>(dx, dy));
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (std::fabs(theta) >= 0.001) {
        const float c = float(std::cos(theta));
        const float s = float(std::sin(theta));
        // Column-major turn about Z; the translation in elements 12 and 13 follows once the
        // position is known.
        m[0] = c;
        m[1] = s;
        m[4] = -s;
        m[5] = c;
    }
    Point<2, float> pos;
    // The small deduction also makes a returned 0 negative, which leads to the wedge branch.
    const float w = sharedWall(other, pos) - 0.005f;
    const float mx = float(double(centre.x + other.centre.x) * 0.5 * 0.001);
    const float my = float(double(centre.y + other.centre.y) * 0.5 * 0.001);
    TriangleSoup moved;
    if (w > 0.0f) {
        m[12] = mx;
        m[13] = my;
        if (p.side_max) {
            gf_transformSoup(moved, job->sideHoleBaseNotches, m);
            soup.insert(soup.end(), moved.begin(), moved.end());
            std::vector<float> zs;
            // The diamonds stay below the lowest measured corner of the wall, because w limits the
            // stack.
            gf_stackHeights(zs, 0.0f, w, job->sideRoofHeight, p.side_dis);
            gf_transformSoup(moved, job->sideHoleDiamond, m);
            for (float z : zs)
                liftSoup(soup, moved, z);
            // These wedges sit halfway between neighbouring diamonds, so at least two are needed:
            // centres at 1.5 and 4.5 put them at 3.
            if (zs.size() >= 2) {
                gf_transformSoup(moved, job->sideHoleNotches, m);
                for (size_t k = 1; k < zs.size(); ++k)
                    liftSoup(soup, moved, (zs[k - 1] + zs[k]) / 2);
            }
        } else {
            gf_transformSoup(moved, job->sideHoleBase, m);
            soup.insert(soup.end(), moved.begin(), moved.end());
        }
    } else if (pos.x < 1e20f) {
        // Edges too short for the full hole still take a wedge, moved off the corner into the wall.
        const float ex = mx - pos.x;
        const float ey = my - pos.y;
        const float len = std::hypot(ex, ey);
        // The shift is a quarter of the hole width, just over the wedge's half width of (side_wxy
        // - 0.02) / 4, so the wedge clears the corner. From a corner at (10, 0) towards a middle
        // at (10, 3), a width of 2 gives (10, 0.5). A length of 0 means no shift rather than a
        // division by zero.
        const float step = len > 0.0f ? p.side_wxy * 0.25f / len : 0.0f;
        const float px = pos.x + ex * step;
        const float py = pos.y + ey * step;
        if (!(std::fabs(px) < 0.001f && std::fabs(py) < 0.001f)) {
            m[12] = px;
            m[13] = py;
        }
        gf_transformSoup(moved, job->sideHoleBase, m);
        soup.insert(soup.end(), moved.begin(), moved.end());
    }
}

// Collects the neighbouring pairs, builds their holes in parallel and appends them in one go. The
// cells are only read here, and their heights must already be measured, or sharedWall finds no
// full hole.
void ShoesJob::buildSideHoles(Mesh3D& leaks)
{
    if (cells.size() <= 1)
        return;
    std::map<int64_t, std::vector<int64_t>> neighbours;
    {
        // Serves only to answer neighbourKeys for the current cell shape.
        const std::unique_ptr<EvacNode_3D> prototype(newCell());
        std::vector<int64_t> keys;
        for (const auto& c : cells) {
            prototype->neighbourKeys(keys, c.first);
            for (int64_t q : keys) {
                if (q == c.first || cells.find(q) == cells.end())
                    continue;
                // Filing a pair under its smaller key makes both directions meet in one entry, so
                // a wall that is found from both sides gets its holes once.
                gf_appendUnique(neighbours[std::min(c.first, q)], std::max(c.first, q));
            }
        }
    }
    std::vector<std::pair<int64_t, int64_t>> pairs;
    for (const auto& n : neighbours)
        for (int64_t q : n.second)
            pairs.emplace_back(n.first, q);

    // One soup per pair, joined in pair order afterwards: the mesh does not depend on which
    // worker finishes first.
    std::vector<TriangleSoup> parts(pairs.size());
    MultiTaskMP task;
    task.countsProgress = false;
    // A task writes only to its own slot, and parts has its final size already, so no lock is
    // needed.
    task.job = [this, &pairs, &parts](int32_t k) {
        const auto a = cells.find(pairs[size_t(k)].first);
        const auto b = cells.find(pairs[size_t(k)].second);
        if (a != cells.end() && b != cells.end())
            a->second->appendSideHoles(parts[size_t(k)], *b->second);
    };
    std::vector<int> ids(pairs.size());
    for (size_t k = 0; k < ids.size(); ++k)
        ids[k] = int(k);
    if (task.setItems(ids))
        gf_runParallel(&task);

    TriangleSoup all;
    for (const TriangleSoup& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    leaks.appendTriangleSoup(all);
}

// Finds the outermost solid stretches along one horizontal line, taking the crossings of all rings
// together. Fewer than two runs means there are no separate walls at the two ends; first and last
// are then left untouched.
bool gf_firstLastRuns(Primitive<2, 2, int>& first, Primitive<2, 2, int>& last,
                      const std::vector<const std::vector<Point<2, int>>*>& rings, int y)
{
    ScanLines2D lines; // horizontal: the line of offset -y
    std::vector<Point<2, int>> crossings;
    for (const std::vector<Point<2, int>>* ring : rings)
        if (ring)
            lines.cutPolylineAt(crossings, *ring, -y, true);
    std::vector<Primitive<2, 2, int>> runs;
    lines.pairCrossings(runs, crossings);
    if (runs.size() < 2)
        return false;
    first = runs.front();
    last = runs.back();
    return true;
}

// Places one drain hole through an outer wall, given that wall's runs on three lines across the
// hole's width.
void appendLeakHole(TriangleSoup& soup, const ShoesParam& p, const Primitive<2, 2, int> runs[3])
{
    Primitive<2, 2, int> box;
    for (int k = 0; k < 3; ++k) {
        box.extend(runs[k].x0, runs[k].y0);
        box.extend(runs[k].x1, runs[k].y1);
    }
    const float width = float(int64_t(box.x1) - box.x0) * 0.001f;
    // A wide box means the wall is slanted or solid here, and the channel would get too long. With
    // a shell of 2 mm, anything over 4 mm is left out.
    if (width > 2.0f * p.shell)
        return;
    TriangleSoup local;
    // Half the wall width plus 1 mm lets the prism stand out 1 mm on both sides: a wall 3 mm wide
    // gets a prism 5 mm long.
    gf_leakHoleShape(local, p, width * 0.5f + 1.0f);
    const float x = float(int((float(box.x0) + float(box.x1)) * 0.5f)) * 0.001f;
    const float y = float(int((float(box.y0) + float(box.y1)) * 0.5f)) * 0.001f;
    local.translate(Point<3, float>(x, y, 0.0f));
    soup.insert(soup.end(), local.begin(), local.end());
}

// Works through the grid rows by rising y and drains them at their ends, with the rings giving the
// solid outline to cut through.
void ShoesJob::buildLeakHoles(Mesh3D& leaks, const std::vector<const std::vector<Point<2, int>>*>& rings)
{
    const ShoesParam& p = param;
    // Cells of one grid row share their centre's y.
    std::map<int, int> rows;
    // Dividing by 100 groups centres by tenths of a millimetre, so small rounding differences
    // rarely split a row.
    for (const auto& c : cells)
        rows[int(c.second->centre.y / 100)] = int(c.second->centre.y);
    const int h = int(p.hole_wxy * 0.5f * 1000.0f);
    TriangleSoup soup;
    int n = 0;
    for (const auto& row : rows) {
        Primitive<2, 2, int> first[3], last[3];
        bool ok = true;
        // Samples the lower edge, middle and upper edge of the hole: y = 6000 with h = 1500 gives
        // 4500, 6000 and 7500. If one line fails, the row gets no hole at either end.
        for (int k = 0; k < 3 && ok; ++k)
            ok = gf_firstLastRuns(first[k], last[k], rings, row.second + (k - 1) * h);
        if (ok) {
            // When alternating, even rows drain at the first end and odd rows at the last;
            // otherwise both ends are drained.
            if (!(p.altern && n % 2 == 1))
                appendLeakHole(soup, p, first);
            if (!(p.altern && n % 2 == 0))
                appendLeakHole(soup, p, last);
        }
        // Skipped rows count too, so the alternation follows the row's position and not the number
        // of holes made.
        ++n;
    }
    leaks.appendTriangleSoup(soup);
}

} // namespace bvk
