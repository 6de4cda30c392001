#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace bvk {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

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

bool samePoint(const Point<3, float>& a, const Point<3, float>& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool pointLess(const Point<3, float>& a, const Point<3, float>& b)
{
    return std::memcmp(&a, &b, sizeof(a)) < 0;
}

// The corners of the polygon by their place on its plane: a grid of the distinct positions,
// each with the list positions that are still in the polygon. Corners that repeat one place are
// tested once, so a polygon that passes a thousand times through one point costs no more than
// one that passes once.
class CornerGrid
{
public:
    CornerGrid(const EarClipPolygon& work, const Point<3, float>& normal) : m_work(work)
    {
        const std::vector<int>& idx = work.indices;
        const size_t n = idx.size();
        // Any two directions across the normal; the x and y axes for a polygon without one.
        m_u = {1.0f, 0.0f, 0.0f};
        m_v = {0.0f, 1.0f, 0.0f};
        if (gf_dot3f(normal, normal) > 0.5f) {
            const Point<3, float> seed = std::fabs(normal.x) < 0.6f ? Point<3, float>{1, 0, 0} : Point<3, float>{0, 1, 0};
            m_u = gf_cross3f(normal, seed);
            m_u.normalize(1.0f);
            m_v = gf_cross3f(normal, m_u);
        }
        std::vector<uint32_t> order(n);
        for (uint32_t k = 0; k < n; ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](uint32_t l, uint32_t r) {
            const Point<3, float>&a = point(l), &b = point(r);
            return samePoint(a, b) ? l < r : pointLess(a, b);
        });
        m_placeOf.resize(n);
        m_slotOf.resize(n);
        for (uint32_t k : order) {
            if (m_places.empty() || !samePoint(point(m_places.back().corners.front()), point(k)))
                m_places.push_back(Place{{}, 0.0f, 0.0f});
            Place& place = m_places.back();
            m_placeOf[k] = uint32_t(m_places.size() - 1);
            m_slotOf[k] = uint32_t(place.corners.size());
            place.corners.push_back(k);
        }
        float s0 = INFINITY, s1 = -INFINITY, t0 = INFINITY, t1 = -INFINITY;
        for (Place& place : m_places) {
            const Point<3, float>& p = point(place.corners.front());
            place.s = gf_dot3f(p, m_u);
            place.t = gf_dot3f(p, m_v);
            s0 = std::min(s0, place.s);
            s1 = std::max(s1, place.s);
            t0 = std::min(t0, place.t);
            t1 = std::max(t1, place.t);
        }
        m_side = std::max<size_t>(1, size_t(std::sqrt(double(m_places.size()))));
        m_s0 = s0;
        m_t0 = t0;
        const float extent = std::max(s1 - s0, t1 - t0);
        m_margin = 1e-5f * extent + 1e-12f;
        m_cellS = (s1 - s0) / float(m_side) + m_margin;
        m_cellT = (t1 - t0) / float(m_side) + m_margin;
        if (!std::isfinite(m_cellS) || !std::isfinite(m_cellT) || !(m_cellS > 0) || !(m_cellT > 0))
            m_side = 1;
        m_cellStart.assign(m_side * m_side + 1, 0);
        for (const Place& place : m_places)
            ++m_cellStart[cellOf(place.s, place.t) + 1];
        for (size_t c = 1; c < m_cellStart.size(); ++c)
            m_cellStart[c] += m_cellStart[c - 1];
        m_cellPlaces.resize(m_places.size());
        std::vector<uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
        for (uint32_t i = 0; i < m_places.size(); ++i)
            m_cellPlaces[fill[cellOf(m_places[i].s, m_places[i].t)]++] = i;
    }

    const Point<3, float>& point(uint32_t k) const { return m_work.points[m_work.indices[k]]; }

    void remove(uint32_t k)
    {
        std::vector<uint32_t>& corners = m_places[m_placeOf[k]].corners;
        const uint32_t slot = m_slotOf[k];
        corners[slot] = corners.back();
        m_slotOf[corners[slot]] = slot;
        corners.pop_back();
    }

    // A corner still in the polygon, other than a, b and c, that lies in the triangle (a, b, c),
    // or kNone.
    uint32_t blocker(uint32_t a, uint32_t b, uint32_t c) const
    {
        const Point<3, float>&pa = point(a), &pb = point(b), &pc = point(c);
        const auto offer = [&](const Place& place) {
            for (uint32_t k : place.corners) {
                if (k != a && k != b && k != c)
                    return inTriangle(point(k), pa, pb, pc) ? k : kNone;
            }
            return kNone;
        };
        // A place of the triangle's own corners that holds another corner: that corner lies on
        // the triangle. Polygons that pass through one point again and again stop here.
        for (uint32_t k : {a, b, c}) {
            const uint32_t found = offer(m_places[m_placeOf[k]]);
            if (found != kNone)
                return found;
        }
        // A triangle of nearly one line passes the test for points far beyond its box, by
        // rounding: those are searched among all corners, as a corner-by-corner search would.
        const Point<3, float> ab = pb - pa, ac = pc - pa, n = gf_cross3f(ab, ac);
        if (double(gf_dot3f(n, n)) <= 1e-8 * double(gf_dot3f(ab, ab)) * double(gf_dot3f(ac, ac))) {
            for (const Place& place : m_places) {
                const uint32_t found = offer(place);
                if (found != kNone)
                    return found;
            }
            return kNone;
        }
        const float s[3] = {gf_dot3f(pa, m_u), gf_dot3f(pb, m_u), gf_dot3f(pc, m_u)};
        const float t[3] = {gf_dot3f(pa, m_v), gf_dot3f(pb, m_v), gf_dot3f(pc, m_v)};
        const float lowS = std::min({s[0], s[1], s[2]}) - m_margin, highS = std::max({s[0], s[1], s[2]}) + m_margin;
        const float lowT = std::min({t[0], t[1], t[2]}) - m_margin, highT = std::max({t[0], t[1], t[2]}) + m_margin;
        const size_t j0 = axisCell(lowT, m_t0, m_cellT), j1 = axisCell(highT, m_t0, m_cellT);
        // Row by row, only the cells the triangle (grown by the margin) crosses: a long thin
        // triangle across a fine polygon meets a few cells of each row, not its whole box.
        for (size_t j = j0; j <= j1; ++j) {
            const float rowLow = j == 0 ? -INFINITY : m_t0 + float(j) * m_cellT - m_margin;
            const float rowHigh = j + 1 == m_side ? INFINITY : m_t0 + float(j + 1) * m_cellT + m_margin;
            float spanLow = INFINITY, spanHigh = -INFINITY;
            const auto take = [&](float value) {
                spanLow = std::min(spanLow, value);
                spanHigh = std::max(spanHigh, value);
            };
            for (int e = 0; e < 3; ++e) {
                const int f = (e + 1) % 3;
                if (t[e] >= rowLow && t[e] <= rowHigh)
                    take(s[e]);
                for (float y : {rowLow, rowHigh}) {
                    if (std::min(t[e], t[f]) < y && y < std::max(t[e], t[f]))
                        take(s[e] + (y - t[e]) * (s[f] - s[e]) / (t[f] - t[e]));
                }
            }
            if (spanLow > spanHigh)
                continue;
            const float fromS = std::max(lowS, spanLow - m_margin), toS = std::min(highS, spanHigh + m_margin);
            const size_t i0 = axisCell(fromS, m_s0, m_cellS), i1 = axisCell(toS, m_s0, m_cellS);
            for (size_t i = i0; i <= i1; ++i) {
                const size_t cell = j * m_side + i;
                for (uint32_t at = m_cellStart[cell]; at < m_cellStart[cell + 1]; ++at) {
                    const Place& place = m_places[m_cellPlaces[at]];
                    if (place.s < lowS || place.s > highS || place.t < lowT || place.t > highT)
                        continue;
                    const uint32_t found = offer(place);
                    if (found != kNone)
                        return found;
                }
            }
        }
        return kNone;
    }

private:
    struct Place {
        std::vector<uint32_t> corners; // list positions still in the polygon
        float s;
        float t;
    };

    size_t axisCell(float value, float origin, float cell) const
    {
        if (m_side == 1 || !(value > origin))
            return 0;
        return std::min(m_side - 1, size_t((value - origin) / cell));
    }

    size_t cellOf(float s, float t) const { return axisCell(t, m_t0, m_cellT) * m_side + axisCell(s, m_s0, m_cellS); }

    const EarClipPolygon& m_work;
    Point<3, float> m_u, m_v;
    std::vector<Place> m_places;
    std::vector<uint32_t> m_placeOf;
    std::vector<uint32_t> m_slotOf;
    size_t m_side = 1;
    float m_s0 = 0, m_t0 = 0, m_cellS = 1, m_cellT = 1, m_margin = 0;
    std::vector<uint32_t> m_cellStart;
    std::vector<uint32_t> m_cellPlaces;
};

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
    if (count == 3) {
        out.insert(out.end(), idx.begin(), idx.end());
        return;
    }

    // The remaining polygon is a list in the original order, so list positions compare as the
    // original ones do. An ear stays an ear while its triangle stays (removing corners only
    // removes blockers); a corner that is no ear keeps that verdict while its triangle and the
    // corner found inside it (its witness) stay. So each step tests only the corners whose
    // triangle or witness went, and the search order stays: the last corner, then the first,
    // the second and so on.
    CornerGrid grid(work, normal);
    const uint32_t n = uint32_t(count);
    std::vector<uint32_t> prev(n), next(n), witness(n, kNone);
    std::vector<std::vector<uint32_t>> watchers(n);
    for (uint32_t k = 0; k < n; ++k) {
        prev[k] = (k + n - 1) % n;
        next[k] = (k + 1) % n;
    }
    enum : uint8_t { Unknown, Ear, NoEar };
    std::vector<uint8_t> state(n, Unknown);
    std::vector<uint8_t> alive(n, 1);
    std::set<uint32_t> ears, unknown;
    for (uint32_t k = 0; k < n; ++k)
        unknown.insert(k);
    uint32_t head = 0;
    uint32_t tail = n - 1;

    auto evaluate = [&](uint32_t k) {
        unknown.erase(k);
        const Point<3, float>& a = grid.point(prev[k]);
        const Point<3, float>& b = grid.point(k);
        const Point<3, float>& c = grid.point(next[k]);
        if (!(gf_dot3f(unitCross(a, b, c), normal) > 0)) {
            state[k] = NoEar;
            witness[k] = kNone;
            return;
        }
        const uint32_t inside = grid.blocker(prev[k], k, next[k]);
        if (inside == kNone) {
            state[k] = Ear;
            ears.insert(k);
            return;
        }
        state[k] = NoEar;
        witness[k] = inside;
        watchers[inside].push_back(k);
    };
    auto reopen = [&](uint32_t k) {
        if (state[k] == Ear)
            ears.erase(k);
        state[k] = Unknown;
        unknown.insert(k);
    };

    bool failed = false;
    for (uint32_t remaining = n; remaining > 3; --remaining) {
        if (state[tail] == Unknown)
            evaluate(tail);
        uint32_t ear = state[tail] == Ear ? tail : kNone;
        while (ear == kNone) {
            const uint32_t e = ears.empty() ? kNone : *ears.begin();
            const uint32_t u = unknown.empty() ? kNone : *unknown.begin();
            if (u != kNone && (e == kNone || u < e)) {
                evaluate(u);
                continue;
            }
            if (e == kNone)
                break;
            ear = e;
        }
        if (ear == kNone) {
            // Said once per polygon, however many corners are clipped this way.
            if (!failed)
                qDebug().noquote() << "Ear-Clip: Triangulation failed";
            failed = true;
            ear = prev[tail]; // the last corner tested, so that n points still give n - 2 triangles
        }
        const uint32_t a = prev[ear], c = next[ear];
        out.push_back(idx[a]);
        out.push_back(idx[ear]);
        out.push_back(idx[c]);
        if (state[ear] == Ear)
            ears.erase(ear);
        unknown.erase(ear);
        grid.remove(ear);
        alive[ear] = 0;
        next[a] = c;
        prev[c] = a;
        if (ear == head)
            head = c;
        if (ear == tail)
            tail = a;
        reopen(a);
        reopen(c);
        for (uint32_t k : watchers[ear]) {
            if (alive[k] && state[k] == NoEar && witness[k] == ear && k != a && k != c)
                reopen(k);
        }
        std::vector<uint32_t>().swap(watchers[ear]);
        state[ear] = NoEar;
        witness[ear] = kNone;
    }
    const std::vector<int> last{idx[head], idx[next[head]], idx[next[next[head]]]};
    out.insert(out.end(), last.begin(), last.end());
    idx = last;
}

} // namespace bvk
