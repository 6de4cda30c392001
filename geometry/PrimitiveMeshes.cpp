/*
 * Builds triangle soups for parametric solids and sheets, and picks one of them from a kind number
 * and a text of separated fields. Most solids start as closed 2D rings that are extruded, or
 * lifted and lofted, and then capped. The void make functions append to the soup and add nothing
 * when a ring is refused. The bool ones clear the soup first and return whether it ended up with
 * triangles, so they cannot be used to accumulate shapes.
 */
#include "geometry/PrimitiveMeshes.h"

#include "foundation/TextHelpers.h"
#include "geometry/RingTools.h"

#include <algorithm>
#include <cmath>

using bvk::Point;
using bvk::Primitive;
using bvk::TriangleSoup;
using Ring2 = std::vector<Point<2, float>>;
using Ring3 = std::vector<Point<3, float>>;

namespace {

bool isFinite(float a, float b, float c = 0.0f)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// value() yields an empty token for an index past the end, so a short list does not fault. Text
// the parser refuses reads as 0.
float readFloat(const QByteArrayList& tokens, int index)
{
    double v = 0.0;
    if (!gf_parseDouble(tokens.value(index), v))
        return 0.0f;
    return float(v);
}

int32_t readInt(const QByteArrayList& tokens, int index)
{
    qint64 v = 0;
    if (!gf_parseInt64(tokens.value(index), v))
        return 0;
    // Keeps the low 32 bits instead of clamping: 4294967297 reads as 1 and 4294967295 as -1.
    return int32_t(uint32_t(uint64_t(v)));
}

void rotateZ(TriangleSoup& soup, float c, float s)
{
    for (Primitive<3, 3, float>& t : soup)
        for (Point<3, float>& p : t.v) {
            // The new x waits in a local because the next line still needs the old p.x.
            const float x = c * p.x - s * p.y;
            p.y = s * p.x + c * p.y;
            p.x = x;
        }
}

// Octant of the unit sphere (x, y, z >= 0), n subdivisions: rings of latitude lofted from the
// equator up, closed to the pole by a fan. n (2n - 1) triangles.
void sphereOctant(TriangleSoup& out, int n)
{
    out.clear();
    if (n <= 0)
        return;
    // The n - 1 bands between rings take 2n triangles each and the pole fan takes n. For n = 2
    // that is 4 + 2 = 6, the same as 2 * 3.
    out.reserve(size_t(n) * size_t(2 * n - 1));
    const double step = 1.5707963268 / n;
    std::vector<double> cosJ(size_t(n) + 1), sinJ(size_t(n) + 1);
    for (int j = 0; j < n; ++j) {
        cosJ[size_t(j)] = std::cos(j * step);
        sinJ[size_t(j)] = std::sin(j * step);
    }
    // The last longitude is exactly a quarter turn, so that mirrored octants share their seam
    // bit for bit and weld.
    cosJ[size_t(n)] = 0.0;
    sinJ[size_t(n)] = 1.0;
    Ring3 previous, ring;
    // The last ring lies one step below the pole, which is a single point and is closed by the
    // fan. With n = 1 the equator is the only ring, nothing is lofted and the octant is one
    // triangle.
    for (int i = 0; i < n; ++i) {
        const double c = std::cos(i * step);
        const float z = float(std::sin(i * step));
        ring.clear();
        for (int j = 0; j <= n; ++j)
            ring.emplace_back(float(cosJ[size_t(j)] * c), float(sinJ[size_t(j)] * c), z);
        // The higher ring goes first, the same order as in torusHalf and makeTaperedPrism.
        if (i > 0)
            gf_loftRings(out, ring, previous);
        // Hands this ring to the next pass and recycles the older buffer.
        previous.swap(ring);
    }
    const Point<3, float> pole(0.0f, 0.0f, 1.0f);
    // After the last swap previous holds the highest ring, and each of its n edges forms one
    // triangle with the pole.
    for (int j = 0; j < n; ++j)
        out.push_back({{previous[size_t(j)], previous[size_t(j) + 1], pole}});
}

// One half of the tube, from its top (angle 0) over its outermost or innermost line down to
// angle m * step, each ring lofted to the one before; the inner half's rings run clockwise so
// that its wall faces the axis. last receives the final ring. False when a ring is refused or
// is so small that closing it merged its last corner into the first: the lofts need equal
// counts.
bool torusHalf(TriangleSoup& out, Ring3& last, bool outer, const Point<2, float>& ring, int ringSides,
               const Point<2, float>& tube, int tubeSides)
{
    const double step = 6.2831853072 / tubeSides;
    // Rounds down: 8 sides give 4 steps of 45 degrees and end at the bottom, while 7 sides give 3
    // steps and end at about 154 degrees.
    const int m = int(float(tubeSides) * 0.5f);
    Ring2 flat;
    Ring3 previous, current;
    for (int i = 0; i <= m; ++i) {
        // Ring sizes are full widths, so moving the wall by half a tube on both sides changes them
        // by the whole tube.x, while z is measured from the tube's centre and takes half of
        // tube.y. For a ring of 20, a tube of 4 and 8 tube sides, the outer half widens to 24 and
        // the inner half narrows to 16.
        const float s = float(tube.x * std::sin(i * step));
        const float z = float(tube.y / 2 * std::cos(i * step));
        const float grow = outer ? s : -s;
        // A closed ring repeats its first corner, hence the one extra point in the expected count.
        if (!gf_ringPolygon2f(flat, ring.x + grow, ring.y + grow, ringSides, true) ||
            flat.size() != size_t(ringSides) + 1)
            return false;
        if (!outer)
            std::reverse(flat.begin(), flat.end());
        gf_liftRing2f(current, flat, z);
        if (i > 0)
            gf_loftRings(out, previous, current);
        previous.swap(current);
    }
    // The loop ends with a swap, so the final ring is in previous, not in current.
    last.swap(previous);
    return true;
}

} // namespace

void gf_readFloatPair(float out[2], const QByteArrayList& tokens, int& index)
{
    // A token that cannot be read still uses up its place, so the fields after it stay aligned.
    out[0] = readFloat(tokens, index);
    out[1] = readFloat(tokens, index + 1);
    index += 2;
}

void gf_readFloatTriple(float out[3], const QByteArrayList& tokens, int& index)
{
    out[0] = readFloat(tokens, index);
    out[1] = readFloat(tokens, index + 1);
    out[2] = readFloat(tokens, index + 2);
    index += 3;
}

bool gf_annulusCap(TriangleSoup& soup, Ring2& outerRing, Ring2& innerRing, const Point<2, float>& outer,
                   int outerSides, const Point<3, float>& inner, int innerSides, bool top, bool bottom)
{
    // The rings share a centre, so a difference of 0.1 leaves a wall of 0.05 on each side. An
    // outer size of 10 with an inner size of 9.95 is refused, and 9.8 passes. Both axes have to
    // pass.
    if (outer.x - inner.x < 0.1f || outer.y - inner.y < 0.1f)
        return false;
    // Working on local rings leaves the caller's rings and the soup untouched when either ring is
    // refused.
    Ring2 o, i;
    if (!gf_ringPolygon2f(o, outer.x, outer.y, outerSides, true) || !gf_ringPolygon2f(i, inner.x, inner.y, innerSides, true))
        return false;
    // Clockwise, so that the triangulation leaves it open and its wall faces the hole.
    std::reverse(i.begin(), i.end());
    gf_capRings(soup, {&o, &i}, inner.z, top, bottom);
    outerRing.swap(o);
    innerRing.swap(i);
    return true;
}

void gf_appendAnnulusTop(TriangleSoup& soup, const Point<2, float>& outer, int outerSides, const Point<3, float>& inner,
                         int innerSides)
{
    Ring2 o, i;
    // Only the cap triangles are wanted, so the rings are discarded. A refused annulus appends
    // nothing, and the caller is not told.
    gf_annulusCap(soup, o, i, outer, outerSides, inner, innerSides, true, false);
}

void gf_appendTubeSolid(TriangleSoup& soup, float outerWidth, float outerDepth, int outerSides, float innerWidth,
                        float innerDepth, float z, int innerSides)
{
    // Appends just the flat top face at height z, without walls or underside.
    gf_appendAnnulusTop(soup, {outerWidth, outerDepth}, outerSides, {innerWidth, innerDepth, z}, innerSides);
}

namespace bvk {

void makeCubeMesh(TriangleSoup& soup, const Point<3, float>& size, bool top, bool bottom)
{
    Ring2 ring;
    if (!gf_ringRectangle2f(ring, size.x, size.y, true))
        return;
    // The flags govern the caps alone. With both false the walls still remain, as an open sleeve.
    gf_extrudeRing(soup, ring, size.z);
    gf_capRing(soup, ring, size.z, top, bottom);
}

void makeCylinderMesh(TriangleSoup& soup, const Point<3, float>& size, int sides, bool top, bool bottom)
{
    Ring2 ring;
    if (!gf_ringPolygon2f(ring, size.x, size.y, sides, true))
        return;
    gf_extrudeRing(soup, ring, size.z);
    gf_capRing(soup, ring, size.z, top, bottom);
}

void makeConeMesh(TriangleSoup& soup, const Point<3, float>& size, int sides, bool bottom)
{
    Ring2 ring;
    // The height goes straight into the apex point, so it has to be tested here before any
    // triangle is made.
    if (!std::isfinite(size.z) || !gf_ringPolygon2f(ring, size.x, size.y, sides, true))
        return;
    const Point<3, float> apex(0.0f, 0.0f, size.z);
    // The ring ends with its first corner again, so neighbouring pairs cover the closing side
    // without wrapping the index.
    for (size_t i = 1; i < ring.size(); ++i)
        soup.push_back({{{ring[i - 1].x, ring[i - 1].y, 0.0f}, {ring[i].x, ring[i].y, 0.0f}, apex}});
    // The top cap is off because the sides already meet in the apex.
    gf_capRing(soup, ring, size.z, false, bottom);
}

void makeEllipsoidMesh(TriangleSoup& soup, const Point<3, float>& size, int subdivisions)
{
    // An absent axis would give a flat shell of no volume.
    if (!gf_isShapeSize(size.x) || !gf_isShapeSize(size.y) || !gf_isShapeSize(size.z))
        return;
    // The unit octant is computed once, then scaled and mirrored into the eight sign combinations.
    TriangleSoup octant;
    sphereOctant(octant, subdivisions);
    if (octant.empty())
        return;
    soup.reserve(soup.size() + 8 * octant.size());
    // The factors are signed half sizes, so the solid is centred on the origin in z too, unlike
    // the cone, whose base is at z = 0. For a width of 10 the unit x of 1 lands on -5 and on 5.
    for (const float fx : {-size.x / 2, size.x / 2})
        for (const float fy : {-size.y / 2, size.y / 2})
            for (const float fz : {-size.z / 2, size.z / 2}) {
                // A mirror copy turns its triangles over; turn them back.
                const bool mirrored = ((fx < 0) + (fy < 0) + (fz < 0)) % 2 == 1;
                for (const Primitive<3, 3, float>& t : octant) {
                    Primitive<3, 3, float> c;
                    for (int k = 0; k < 3; ++k)
                        c.v[k] = {t.v[k].x * fx, t.v[k].y * fy, t.v[k].z * fz};
                    if (mirrored)
                        std::swap(c.v[0], c.v[2]);
                    soup.push_back(c);
                }
            }
}

// Makes one rectangle of two triangles. A width near zero gives an upright sheet in the plane x =
// 0, a depth near zero gives one in y = 0, and otherwise the sheet lies flat at z = 0 and ignores
// the height. The size (0, 10, 5) spans y from -5 to 5 and z from 0 to 5.
void makeFaceMesh(TriangleSoup& soup, const Point<3, float>& size)
{
    const float a = size.x / 2;
    const float b = size.y / 2;
    const float h = size.z;
    if (!isFinite(a, b))
        return;
    // The limit applies to the half size, so widths below 0.002 count as zero. Width is tested
    // before depth and wins when both are near zero.
    if (std::fabs(a) < 0.001) {
        if (!std::isfinite(h))
            return;
        // The sheets are one-sided. With positive sizes this one faces +x, the one in y = 0 faces
        // -y and the flat one faces +z.
        soup.push_back({{{0, -b, 0}, {0, b, 0}, {0, -b, h}}});
        soup.push_back({{{0, b, 0}, {0, b, h}, {0, -b, h}}});
    } else if (std::fabs(b) < 0.001) {
        if (!std::isfinite(h))
            return;
        soup.push_back({{{-a, 0, 0}, {a, 0, 0}, {-a, 0, h}}});
        soup.push_back({{{a, 0, 0}, {a, 0, h}, {-a, 0, h}}});
    } else {
        soup.push_back({{{-a, -b, 0}, {a, -b, 0}, {-a, b, 0}}});
        soup.push_back({{{a, -b, 0}, {a, b, 0}, {-a, b, 0}}});
    }
}

void makeCrossMesh(TriangleSoup& soup, const Point<3, float>& size, int bars)
{
    if (bars <= 0)
        return;
    TriangleSoup bar;
    // A bar without thickness has no volume to extrude, so it becomes a single upright sheet.
    if (std::fabs(size.y) < 0.001) {
        makeFaceMesh(bar, size);
    } else {
        Ring2 ring;
        if (gf_ringRectangle2f(ring, size.x, size.y, true)) {
            gf_extrudeRing(bar, ring, size.z);
            gf_capRing(bar, ring, size.z, true, true);
        }
    }
    if (bar.empty())
        return;
    // Each bar reaches across the centre to both sides, so the bars share a half turn, not a full
    // one: 2 bars stand 90 degrees apart and 3 bars 60 degrees.
    const double angle = 3.1415926536 / bars;
    const float c = float(std::cos(angle));
    const float s = float(std::sin(angle));
    soup.reserve(soup.size() + size_t(bars) * bar.size());
    for (int k = 0; k < bars; ++k) {
        soup.insert(soup.end(), bar.begin(), bar.end());
        // Turning after the insert leaves the first bar along x; the rotation builds up in bar
        // from one copy to the next.
        rotateZ(bar, c, s);
    }
}

void makeDiskMesh(TriangleSoup& soup, const Point<2, float>& outer, int outerSides, const Point<3, float>& inner,
                  int innerSides, bool top, bool bottom)
{
    Ring2 o, i;
    // Needed even with both caps off, because it supplies the two rings for the walls. The inner
    // ring comes back clockwise, so its extruded wall faces the hole.
    if (!gf_annulusCap(soup, o, i, outer, outerSides, inner, innerSides, top, bottom))
        return;
    gf_extrudeRing(soup, o, inner.z);
    gf_extrudeRing(soup, i, inner.z);
}

void makeTorusMesh(TriangleSoup& soup, const Point<2, float>& ring, int ringSides, const Point<2, float>& tube,
                   int tubeSides)
{
    // Fewer than 3 tube sides cannot enclose a cross-section.
    if (tubeSides < 3 || !isFinite(ring.x, ring.y) || !gf_isShapeSize(tube.x) || !gf_isShapeSize(tube.y))
        return;
    // Built aside: a refused ring (the tube reaching the axis) refuses the whole torus rather
    // than lofting a stale ring again.
    TriangleSoup body;
    Ring3 outerLast, innerLast;
    // Both halves begin with the same ring at the top of the tube, where the sine is 0. With an
    // even side count they meet again at the bottom.
    if (!torusHalf(body, outerLast, true, ring, ringSides, tube, tubeSides) ||
        !torusHalf(body, innerLast, false, ring, ringSides, tube, tubeSides))
        return;
    // With an odd count both halves stop one step short of the bottom, at the same height:
    // the inner half's last ring is joined to the outer half's by a flat strip facing down.
    if (tubeSides % 2 == 1) {
        // The outer ring runs counter-clockwise and the inner one clockwise, so one is reversed to
        // make their corners pair up in the loft.
        std::reverse(outerLast.begin(), outerLast.end());
        gf_loftRings(body, innerLast, outerLast);
    }
    soup.insert(soup.end(), body.begin(), body.end());
}

void makeStarMesh(TriangleSoup& soup, const Point<2, float>& outer, const Point<3, float>& inner, int points, bool top,
                  bool bottom)
{
    Ring2 ring;
    const float h = inner.z;
    if (!std::isfinite(h) || !gf_starRing2f(ring, outer.x, outer.y, inner.x, inner.y, points, true))
        return;
    // Asking for either cap gives a straight prism with walls. With neither, the star outline sits
    // at half height and every edge runs to a peak above and one below: for h = 10 the outline is
    // at 5 and the peaks are at 10 and 0.
    if (top || bottom) {
        gf_extrudeRing(soup, ring, h);
        gf_capRing(soup, ring, h, top, bottom);
        return;
    }
    const float mid = h / 2;
    const Point<3, float> upper(0.0f, 0.0f, h);
    const Point<3, float> lower(0.0f, 0.0f, 0.0f);
    for (size_t i = 1; i < ring.size(); ++i) {
        const Point<3, float> a(ring[i - 1].x, ring[i - 1].y, mid);
        const Point<3, float> b(ring[i].x, ring[i].y, mid);
        soup.push_back({{a, b, upper}});
        // The edge is taken backwards so that the lower triangles face down and outward.
        soup.push_back({{b, a, lower}});
    }
}

void makeTaperedPrism(TriangleSoup& soup, const Point<2, float>& base, const Point<3, float>& topAndHeight, int sides,
                      bool top, bool bottom)
{
    Ring2 upper, lower;
    const float h = topAndHeight.z;
    if (!std::isfinite(h) || !gf_ringPolygon2f(upper, topAndHeight.x, topAndHeight.y, sides, true) ||
        !gf_ringPolygon2f(lower, base.x, base.y, sides, true))
        return;
    // A ring so small that closing it merged its last corner has no wall to join: refuse
    // rather than leave caps without walls.
    if (upper.size() != lower.size())
        return;
    // The ends differ in size, so each ring gets its own call with the other end switched off.
    gf_capRing(soup, upper, h, top, false);
    gf_capRing(soup, lower, h, false, bottom);
    Ring3 upper3, lower3;
    gf_liftRing2f(upper3, upper, h);
    gf_liftRing2f(lower3, lower, 0.0f);
    gf_loftRings(soup, upper3, lower3);
}

void makeCalibGridMesh(TriangleSoup& soup, const Point<2, float>& cross, const Point<3, float>& pitchAndHeight, int nx,
                       int ny)
{
    const float gx = pitchAndHeight.x;
    const float gy = pitchAndHeight.y;
    if (nx <= 0 || ny <= 0 || !isFinite(gx, gy))
        return;
    TriangleSoup element;
    // The zero depth and then the zero width select the two upright sheets of makeFaceMesh, which
    // cross at the origin as a plus sign.
    makeFaceMesh(element, {cross.x, 0.0f, pitchAndHeight.z});
    makeFaceMesh(element, {0.0f, cross.y, pitchAndHeight.z});
    soup.reserve(soup.size() + size_t(nx) * size_t(ny) * element.size());
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            // Offsets start at 0, so the first cross stays at the origin: with gx = 10 and nx = 3
            // the centres are at 0, 10 and 20. Multiplying by the index keeps rounding errors from
            // adding up across the grid.
            const float dx = float(i) * gx;
            const float dy = float(j) * gy;
            // Taken by value, so the element stays at the origin for the next cell.
            for (Primitive<3, 3, float> t : element) {
                for (Point<3, float>& p : t.v) {
                    p.x += dx;
                    p.y += dy;
                }
                soup.push_back(t);
            }
        }
}

bool makeArrowMesh(TriangleSoup& soup, float d, float length, int sides)
{
    soup.clear();
    if (!std::isfinite(length))
        return false;
    // The shaft is left open at the top, where the wider head with its own base covers it.
    makeCylinderMesh(soup, {d, d, length}, sides, false, true);
    TriangleSoup head;
    // The head scales with the shaft diameter. For d = 2 and length 20 it is 5 wide and 15 high,
    // and its tip ends at z = 35.
    makeConeMesh(head, {2.5f * d, 2.5f * d, 7.5f * d}, sides, true);
    head.translate({0.0f, 0.0f, length});
    soup.insert(soup.end(), head.begin(), head.end());
    return !soup.empty();
}

bool makeBoxOfMesh(TriangleSoup& soup, const Mesh3D& mesh)
{
    soup.clear();
    const Primitive<3, 2, float>& box = mesh.box;
    Point<3, float> size;
    if (!box.isEmpty())
        size = {box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0};
    makeCubeMesh(soup, size, true, true);
    if (soup.empty())
        return false;
    // Measuring the finished cuboid makes the placement independent of where makeCubeMesh puts it.
    // The shift brings the minimum corners together: from -5 to 20 it is 25.
    Primitive<3, 2, float> own;
    own.addSoup(soup);
    soup.translate({box.x0 - own.x0, box.y0 - own.y0, box.z0 - own.z0});
    return true;
}

bool makePrismMesh(TriangleSoup& soup, float width, float depth, float height, int sides, bool top, bool bottom)
{
    soup.clear();
    makeCylinderMesh(soup, {width, depth, height}, sides, top, bottom);
    return !soup.empty();
}

bool makePlaneMesh(TriangleSoup& soup, const Point<3, float>& sizes)
{
    soup.clear();
    makeFaceMesh(soup, sizes);
    return !soup.empty();
}

bool makeFrustumMesh(TriangleSoup& soup, float bottomWidth, float bottomDepth, float topWidth, float topDepth,
                     float height, int sides, bool top, bool bottom)
{
    soup.clear();
    makeTaperedPrism(soup, {bottomWidth, bottomDepth}, {topWidth, topDepth, height}, sides, top, bottom);
    return !soup.empty();
}

bool makeSphereMesh(TriangleSoup& soup, float diameter, int subdivisions)
{
    soup.clear();
    // The subdivisions count per quarter turn: 4 give 28 triangles per octant and 224 for the
    // whole sphere.
    makeEllipsoidMesh(soup, {diameter, diameter, diameter}, subdivisions);
    return !soup.empty();
}

bool makeTubeMesh(TriangleSoup& soup, float ringWidth, float ringDepth, float tubeDiameter, int ringSegments,
                  int tubeSegments)
{
    soup.clear();
    // Using one diameter for both tube axes gives the tube equal width and height.
    makeTorusMesh(soup, {ringWidth, ringDepth}, ringSegments, {tubeDiameter, tubeDiameter}, tubeSegments);
    return !soup.empty();
}

bool makePrimitiveMesh(TriangleSoup& soup, int kind, const std::string& text, char separator, bool top, bool bottom)
{
    soup.clear();
    QByteArrayList tokens;
    gf_splitText(tokens, QByteArray::fromStdString(text), separator);
    int index = 0;
    if (kind >= 0 && kind <= 5) {
        // The fields are three sizes and a count. The cube and the face ignore the count, but it
        // has to be present for them as well.
        if (tokens.size() < 4)
            return false;
        float s[3];
        gf_readFloatTriple(s, tokens, index);
        const Point<3, float> size(s[0], s[1], s[2]);
        const int n = readInt(tokens, 3);
        switch (kind) {
        case 0: makeCubeMesh(soup, size, top, bottom); break;
        case 1: makeCylinderMesh(soup, size, n, top, bottom); break;
        case 2: makeConeMesh(soup, size, n, bottom); break;
        case 3: makeEllipsoidMesh(soup, size, n); break;
        case 4: makeCrossMesh(soup, size, n); break;
        default: makeFaceMesh(soup, size); break;
        }
    } else if (kind >= 6 && kind <= 9) {
        // The fields are two outer sizes, three inner values and two counts. The star and the
        // tapered prism use the first count only, yet the seventh field is still required.
        if (tokens.size() < 7)
            return false;
        float o[2], i[3];
        gf_readFloatPair(o, tokens, index);
        gf_readFloatTriple(i, tokens, index);
        const Point<2, float> outer(o[0], o[1]);
        const Point<3, float> inner(i[0], i[1], i[2]);
        const int n1 = readInt(tokens, 5);
        const int n2 = readInt(tokens, 6);
        switch (kind) {
        case 6: makeDiskMesh(soup, outer, n1, inner, n2, top, bottom); break;
        // dy is the tube's vertical size; HZ is not used.
        case 7: makeTorusMesh(soup, outer, n1, {inner.x, inner.y}, n2); break;
        case 8: makeStarMesh(soup, outer, inner, n1, top, bottom); break;
        default: makeTaperedPrism(soup, outer, inner, n1, top, bottom); break;
        }
    } else if (kind == 12) {
        // The fields are two cross sizes, the pitch in x and y, the height, the two grid counts
        // and the value handed to crossReplicate.
        if (tokens.size() < 8)
            return false;
        float c[2], g[3];
        gf_readFloatPair(c, tokens, index);
        gf_readFloatTriple(g, tokens, index);
        makeCalibGridMesh(soup, {c[0], c[1]}, {g[0], g[1], g[2]}, readInt(tokens, 5), readInt(tokens, 6));
        // Runs after the grid is complete, so it works on the whole grid and not on a single
        // cross.
        soup.crossReplicate(readFloat(tokens, 7));
    }
    // Kinds 10 and 11 and numbers outside the handled ranges reach this line with an empty soup
    // and give false.
    return !soup.empty();
}

} // namespace bvk
