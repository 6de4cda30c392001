#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"

#include <QDebug>

namespace bvk {

namespace {

Point<3, float> unitCross(const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c)
{
    Point<3, float> n = gf_cross3f(b - a, c - a);
    n.normalize(1.0f);
    return n;
}

// Boundary included: the three edge cross products point the same way (or vanish).
bool inTriangle(const Point<3, float>& p, const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c)
{
    const Point<3, float> d1 = gf_cross3f(b - a, p - a);
    const Point<3, float> d2 = gf_cross3f(c - b, p - b);
    const Point<3, float> d3 = gf_cross3f(a - c, p - c);
    return gf_dot3f(d1, d2) >= 0 && gf_dot3f(d2, d3) >= 0 && gf_dot3f(d1, d3) >= 0;
}

bool isEar(const EarClipPolygon& work, size_t pos)
{
    const std::vector<int>& idx = work.indices;
    const size_t n = idx.size();
    const size_t prev = (pos + n - 1) % n;
    const size_t next = (pos + 1) % n;
    const Point<3, float>& a = work.points[idx[prev]];
    const Point<3, float>& b = work.points[idx[pos]];
    const Point<3, float>& c = work.points[idx[next]];
    if (!(gf_dot3f(unitCross(a, b, c), work.normal) > 0))
        return false;
    for (size_t q = 0; q < n; ++q) {
        if (q != prev && q != pos && q != next && inTriangle(work.points[idx[q]], a, b, c))
            return false;
    }
    return true;
}

} // namespace

void earClipTriangulate(EarClipPolygon& work)
{
    std::vector<int>& idx = work.indices;
    if (idx.size() < 3 || !work.points || !work.triangles)
        return;
    const size_t count = idx.size();
    Point<3, float> normal;
    for (size_t k = 0; k < count; ++k) {
        const Point<3, float> c = unitCross(work.points[idx[(k + count - 2) % count]],
                                            work.points[idx[(k + count - 1) % count]], work.points[idx[k]]);
        normal.x += c.x;
        normal.y += c.y;
        normal.z += c.z;
    }
    normal.normalize(1.0f);
    work.normal = normal;

    std::vector<int>& out = *work.triangles;
    out.reserve(out.size() + 3 * (count - 2));
    while (idx.size() > 3) {
        const size_t n = idx.size();
        // Position n - 1 first, then 0, 1, ..., n - 2.
        size_t ear = n;
        for (size_t t = 0; t < n && ear == n; ++t) {
            const size_t pos = t == 0 ? n - 1 : t - 1;
            if (isEar(work, pos))
                ear = pos;
        }
        if (ear == n) {
            qDebug().noquote() << "Ear-Clip: Triangulation failed";
            ear = n - 2; // the last corner tested, so that n points still give n - 2 triangles
        }
        out.push_back(idx[(ear + n - 1) % n]);
        out.push_back(idx[ear]);
        out.push_back(idx[(ear + 1) % n]);
        idx.erase(idx.begin() + std::ptrdiff_t(ear));
    }
    out.insert(out.end(), idx.begin(), idx.end());
}

} // namespace bvk
