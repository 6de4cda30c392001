/*
 * Turns a cursor pixel and the projected corners of a picked triangle into a world point, and
 * draws the result. The caller fills in the triangle first; resolveHit then runs locateHit, which
 * tries the corners, then the edges, then the interior, and finishes the point itself when an edge
 * was chosen. draw and pickedEdge only read what that left behind.
 */
#include <GL/glew.h>

#include "scene/FacePick3D.h"

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/PointHelpers.h"
#include "scene/GlHelpers.h"

#include <cmath>
#include <cstdlib>

namespace bvk {

uint32_t FacePick3D::hitColor = 0xFF000000u;
uint8_t FacePick3D::snapEdges = 0;

namespace {

void setColour(uint32_t c)
{
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
}

// The tolerance is a square with a strict bound: tol 5 accepts offsets up to 4 pixels on each
// axis, and tol 0 accepts nothing, not even the same pixel.
bool within(const int a[2], const int b[2], int tol)
{
    return std::abs(a[0] - b[0]) < tol && std::abs(a[1] - b[1]) < tol;
}

Point<3, float> lerp(const Point<3, float>& a, const Point<3, float>& b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

} // namespace

FacePick3D::FacePick3D()
{
    // An x of kEmpty makes the triangle and point helpers draw nothing until a pick fills the
    // record.
    triangle.v[0].x = kEmpty;
    hit.x = kEmpty;
}

FacePick3D& FacePick3D::instance()
{
    static FacePick3D record;
    return record;
}

void FacePick3D::clear()
{
    part = 0;
    hit.x = kEmpty;
    face = -1;
    edgeA = 255;
}

int FacePick3D::locateHit(const int m[2], const int p[3][2])
{
    const int tol = GlSettings::instance().bit;
    for (int i = 0; i < 3; ++i) {
        if (within(m, p[i], tol)) {
            hit = triangle.v[i];
            return 1;
        }
    }
    edgeA = 255;
    auto choose = [this](int a, int b) {
        edgeA = uint8_t(a);
        edgeB = uint8_t(b);
    };
    // A face seen edge-on shows as a segment: any hit on it is a hit on that edge.
    if (within(p[0], p[1], tol) || within(p[1], p[2], tol)) {
        // Corner 1 coincides with corner 0 or with corner 2, so the edge from 2 to 0 spans the
        // visible segment.
        choose(2, 0);
    } else if (within(p[0], p[2], tol)) {
        choose(0, 1);
    } else if (snapEdges) {
        const Point<2, int> mp(m[0], m[1]);
        auto distance = [&](int a, int b) {
            return gf_pointLineDistance2i(mp, Point<2, int>(p[a][0], p[a][1]), Point<2, int>(p[b][0], p[b][1]));
        };
        // The first edge within the tolerance wins, in this order, even if a later one is nearer.
        if (distance(0, 1) < tol)
            choose(0, 1);
        else if (distance(0, 2) < tol)
            choose(2, 0);
        else if (distance(1, 2) < tol)
            choose(1, 2);
    }
    if (edgeA != 255)
        return 2;

    // Barycentric weights in window pixels, valid in world space because the projection is
    // orthographic. For corners (0, 0), (10, 0), (0, 10) and cursor (2, 5), det is 100, u 0.2 and
    // v 0.5, which leaves 0.3 for corner 0. The 64-bit type keeps the products from overflowing.
    // When the corners lie on one line det is 0, and the hit becomes corner 0.
    const int64_t e1x = int64_t(p[1][0]) - p[0][0];
    const int64_t e1y = int64_t(p[1][1]) - p[0][1];
    const int64_t e2x = int64_t(p[2][0]) - p[0][0];
    const int64_t e2y = int64_t(p[2][1]) - p[0][1];
    const int64_t dx = int64_t(m[0]) - p[0][0];
    const int64_t dy = int64_t(m[1]) - p[0][1];
    const int64_t det = e2y * e1x - e2x * e1y;
    float u = 0;
    float v = 0;
    if (det != 0) {
        u = float(dx * e2y - dy * e2x) / float(det);
        v = float(dy * e1x - dx * e1y) / float(det);
    }
    const Point<3, float>* c = triangle.v;
    hit = {(1 - u - v) * c[0].x + u * c[1].x + v * c[2].x, (1 - u - v) * c[0].y + u * c[1].y + v * c[2].y,
           (1 - u - v) * c[0].z + u * c[1].z + v * c[2].z};
    return 0;
}

void FacePick3D::resolveHit(const int m[2], const int p[3][2])
{
    const int r = locateHit(m, p);
    if (r == 1) {
        hitColor = PartSettings::instance().vert;
        return;
    }
    hitColor = 0xFF000000u;
    if (r != 2)
        return;
    const int a = edgeA;
    const int b = edgeB;
    // The ratio of two pixel distances from the edge's first end places the hit. With ends (0, 0)
    // and (30, 40) and the cursor at (12, 16), along is 20, length 50 and t 0.4.
    const int along = int(std::hypot(double(m[0] - p[a][0]), double(m[1] - p[a][1])));
    const int length = int(std::hypot(double(p[b][0] - p[a][0]), double(p[b][1] - p[a][1])));
    // An edge shrunk to under a pixel has no ratio: the hit stays on its first end.
    const float t = length == 0 ? 0.0f : float(along) / float(length);
    hit = lerp(triangle.v[a], triangle.v[b], t);
}

bool FacePick3D::pickedEdge(Point<3, float> out[2]) const
{
    if (edgeA == 255)
        return false;
    out[0] = triangle.v[edgeA];
    out[1] = triangle.v[edgeB];
    return true;
}

void FacePick3D::draw(int what) const
{
    if (part == 0 || face == -1)
        return;
    if (what == 0) {
        setColour(PartSettings::instance().face);
        gf_glTriangleBothSides(triangle, normal);
    } else if (what == 1) {
        setColour(hitColor);
        gf_glPoint(hit);
    } else if (edgeA != 255) {
        glLineWidth(3.0f);
        setColour(PartSettings::instance().vert);
        gf_glLine(triangle.v[edgeA], triangle.v[edgeB]);
    }
}

} // namespace bvk
