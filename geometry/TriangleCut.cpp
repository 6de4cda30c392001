#include "geometry/TriangleCut.h"

#include <utility>

namespace bvk {

namespace {

// (x, y) of the point at height z on apex-x, computed from the apex side.
void pointAtZ(int32_t& outX, int32_t& outY, const int32_t* apex, const int32_t* x, int32_t z)
{
    if (x[2] == apex[2]) {
        outX = apex[0];
        outY = apex[1];
        return;
    }
    // Always from the lower end: the two faces of an edge then cut it at the same point,
    // whichever of them calls it the apex.
    const int32_t* from = apex;
    const int32_t* to = x;
    if (to[2] < from[2])
        std::swap(from, to);
    const int64_t num = int64_t(z) - from[2];
    const int64_t den = int64_t(to[2]) - from[2];
    outX = int32_t(from[0] + (int64_t(to[0]) - from[0]) * num / den);
    outY = int32_t(from[1] + (int64_t(to[1]) - from[1]) * num / den);
}

Point<3, float> toMm(const int32_t* c)
{
    return {float(c[0]) * 0.001f, float(c[1]) * 0.001f, float(c[2]) * 0.001f};
}

Primitive<3, 3, float> triangle(const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c)
{
    Primitive<3, 3, float> t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    return t;
}

} // namespace

void edgePointsAtZ(Primitive<2, 2, int>& out, const int32_t* apex, const int32_t* b, const int32_t* c, int32_t z)
{
    pointAtZ(out.x0, out.y0, apex, b, z);
    pointAtZ(out.x1, out.y1, apex, c, z);
}

int32_t cutTriangleAtZ(CutSegment& out, const Mesh3D::Face& face, const int32_t* c0, const int32_t* c1,
                       const int32_t* c2, int32_t z)
{
    out.endVertex = -1;
    out.cutCorners = -1;
    const int32_t* c[3] = {c0, c1, c2};
    int below = 0, above = 0;
    for (int i = 0; i < 3; ++i) {
        below |= (c[i][2] < z) << i;
        above |= (c[i][2] > z) << i;
    }

    // One vertex below, the others on or above: apex i, start on i-(i+2), end on i-(i+1);
    // two below and the third strictly above: apex that vertex, start on i-(i+1), end on i-(i+2).
    int apex = -1;
    bool oneBelow = false;
    switch (below) {
    case 1: apex = 0; oneBelow = true; break;
    case 2: apex = 1; oneBelow = true; break;
    case 4: apex = 2; oneBelow = true; break;
    case 6: apex = (above & 1) ? 0 : -1; break;
    case 5: apex = (above & 2) ? 1 : -1; break;
    case 3: apex = (above & 4) ? 2 : -1; break;
    default: break;
    }
    if (apex < 0)
        return -1;

    const int next = (apex + 1) % 3, prev = (apex + 2) % 3;
    Primitive<2, 2, int> box;
    if (oneBelow) {
        edgePointsAtZ(box, c[apex], c[prev], c[next], z);
        if (c[next][2] == z)
            out.endVertex = int32_t(face.corners[next]);
        out.cutCorners = apex | prev << 2 | next << 4;
        if (c[prev][2] == z)
            out.cutCorners |= CutSegment::kStartAtCorner;
        if (c[next][2] == z)
            out.cutCorners |= CutSegment::kEndAtCorner;
    } else {
        edgePointsAtZ(box, c[apex], c[next], c[prev], z);
        out.cutCorners = apex | next << 2 | prev << 4;
    }
    out.x0 = box.x0;
    out.y0 = box.y0;
    out.x1 = box.x1;
    out.y1 = box.y1;
    // The end lies on edge apex-next (that edge's index is apex) or on prev-apex (index prev).
    return oneBelow ? apex : prev;
}

void sliceTriangleAtZ(std::vector<Primitive<3, 3, float>>& above, std::vector<Primitive<3, 3, float>>& below,
                      const Mesh3D::Face& face, const int32_t* c0, const int32_t* c1, const int32_t* c2, int32_t z)
{
    const int32_t* c[3] = {c0, c1, c2};
    int nBelow = 0, nAbove = 0;
    for (int i = 0; i < 3; ++i) {
        nBelow += c[i][2] < z;
        nAbove += c[i][2] > z;
    }
    const Point<3, float> p0 = toMm(c0), p1 = toMm(c1), p2 = toMm(c2);
    if (nBelow == 0 && nAbove == 0) {
        (face.normal.z > 0.5f ? below : above).push_back(triangle(p0, p1, p2));
        return;
    }
    if (nBelow == 0) {
        above.push_back(triangle(p0, p1, p2));
        return;
    }
    if (nAbove == 0) {
        below.push_back(triangle(p0, p1, p2));
        return;
    }

    int a = 0;
    for (int i = 0; i < 3; ++i)
        if (nBelow == 1 ? c[i][2] < z : c[i][2] > z)
            a = i;
    const int b = (a + 1) % 3, cc = (a + 2) % 3;
    Primitive<2, 2, int> cut;
    edgePointsAtZ(cut, c[a], c[b], c[cc], z);
    const float zf = float(z) * 0.001f;
    const Point<3, float> pb(float(cut.x0) * 0.001f, float(cut.y0) * 0.001f, zf);
    const Point<3, float> pc(float(cut.x1) * 0.001f, float(cut.y1) * 0.001f, zf);
    const Point<3, float> pa = toMm(c[a]), qb = toMm(c[b]), qc = toMm(c[cc]);

    std::vector<Primitive<3, 3, float>>& apexSide = nBelow == 1 ? below : above;
    std::vector<Primitive<3, 3, float>>& otherSide = nBelow == 1 ? above : below;
    apexSide.push_back(triangle(pa, pb, pc));
    otherSide.push_back(triangle(pb, qb, qc));
    otherSide.push_back(triangle(qc, pc, pb));
}

} // namespace bvk
