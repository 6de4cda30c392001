#include "geometry/Mesh3D.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace bvk {

namespace {

// Tetrahedron factor as the stored volumes have it: the float 0.166667, not exactly 1/6.
constexpr float kSixth = 0.166667f;
// Two faces whose normals have a dot product below -0.99 point nearly opposite ways.
constexpr double kFoldLimit = 0.99;
// Cross-product components below this put a corner on an edge's line.
constexpr float kLineTolerance = 0.001f;

double tetraTerm(const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c)
{
    const float det = b.x * c.y * a.z - c.x * b.y * a.z + c.x * a.y * b.z - a.x * c.y * b.z + b.y * a.x * c.z -
                      b.x * a.y * c.z;
    return double(det * kSixth);
}

// Replacement normal of a face whose cross product n is shorter than 1e-6.
Point<3, float> degenerateNormal(const Point<3, float>& n)
{
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
        return {0.57735026f, 0.57735026f, 0.57735026f};
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    if (ax > ay && ax > az)
        return {n.x < 0 ? -1.0f : 1.0f, 0.0f, 0.0f};
    if (ay > ax && ay > az)
        return {0.0f, n.y < 0 ? -1.0f : 1.0f, 0.0f};
    return {0.0f, 0.0f, n.z < 0 ? -1.0f : 1.0f};
}

bool hasCorner(const Mesh3D::Face& f, uint32_t v)
{
    return f.corners[0] == v || f.corners[1] == v || f.corners[2] == v;
}

void moveX(Mesh3D& mesh, float w)
{
    mesh.box.x0 += w;
    mesh.box.x1 += w;
    for (Mesh3D::Vertex& v : mesh.vertices)
        v.position.x += w;
}

bool overlaps3(const Primitive<3, 2, float>& a, const Primitive<3, 2, float>& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1 && a.z0 <= b.z1 && b.z0 <= a.z1;
}

void growBox(Primitive<3, 2, float>& box, const Primitive<3, 2, float>& by)
{
    box.extend({by.x0, by.y0, by.z0});
    box.extend({by.x1, by.y1, by.z1});
}

} // namespace

void Mesh3D::reset()
{
    box.reset();
    for (Vertex& v : vertices)
        std::vector<uint32_t>().swap(v.faces);
    vertices.clear();
}

void Mesh3D::clear()
{
    reset();
    std::vector<Face>().swap(faces);
    reset();
    std::vector<Vertex>().swap(vertices);
}

void Mesh3D::copyAssign(Mesh3D& dst, const Mesh3D& src)
{
    dst.box = src.box;
    if (&dst == &src)
        return;
    dst.vertices = src.vertices;
    dst.faces = src.faces;
}

void Mesh3D::swap(Mesh3D& other) noexcept
{
    std::swap(box, other.box);
    vertices.swap(other.vertices);
    faces.swap(other.faces);
}

namespace {

// Room for extra more items; grows by at least half again, so that many small appends (one
// per support region) copy the lists a logarithmic number of times, not once per append.
template <typename T>
void reserveMore(std::vector<T>& list, size_t extra)
{
    const size_t needed = list.size() + extra;
    if (needed > list.capacity())
        list.reserve(std::max(needed, list.capacity() + list.capacity() / 2));
}

} // namespace

void Mesh3D::append(const Mesh3D& other)
{
    if (!other.isPresent())
        return;
    const uint32_t base = uint32_t(vertices.size());
    reserveMore(vertices, other.vertices.size());
    for (const Vertex& v : other.vertices)
        vertices.push_back(Vertex{v.position, {}});
    reserveMore(faces, other.faces.size());
    for (const Face& f : other.faces) {
        Face added;
        for (int k = 0; k < 3; ++k)
            added.corners[k] = f.corners[k] + base;
        faces.push_back(added);
    }
}

void Mesh3D::assignLists(const std::vector<Point<3, float>>& points, const std::vector<Face>& faceList)
{
    const uint32_t base = uint32_t(vertices.size());
    reserveMore(vertices, points.size());
    for (const Point<3, float>& p : points)
        vertices.push_back(Vertex{p, {}});
    reserveMore(faces, faceList.size());
    for (const Face& f : faceList) {
        Face added;
        for (int k = 0; k < 3; ++k)
            added.corners[k] = f.corners[k] + base;
        faces.push_back(added);
    }
}

void Mesh3D::appendMeshes(std::list<Mesh3D>& list, float gap)
{
    size_t vertexCount = vertices.size();
    size_t faceCount = faces.size();
    for (const Mesh3D& m : list) {
        if (m.isPresent()) {
            vertexCount += m.vertices.size();
            faceCount += m.faces.size();
        }
    }
    if (std::fabs(gap) >= 0.001f) {
        updateBox();
        Primitive<3, 2, float> running = box;
        for (Mesh3D& m : list) {
            if (!m.isPresent())
                continue;
            m.updateBox();
            if (running.isEmpty()) {
                running = m.box;
                continue;
            }
            if (m.box.isEmpty() || !overlaps3(running, m.box))
                continue; // stays where it is and leaves the running box alone
            const float w = std::fabs(running.x1 - m.box.x1) > std::fabs(running.x0 - m.box.x0)
                                ? running.x0 - m.box.x1 - gap
                                : running.x1 - m.box.x0 + gap;
            moveX(m, w);
            growBox(running, m.box);
        }
    }
    vertices.reserve(vertexCount);
    faces.reserve(faceCount);
    for (const Mesh3D& m : list)
        append(m);
}

void Mesh3D::fromIndexedLists(const std::vector<Point<3, float>>& points,
                              const std::vector<std::vector<int>>& faceLists)
{
    reset();
    faces.clear();
    const int64_t pointCount = int64_t(points.size());
    auto inRange = [pointCount](const std::vector<int>& list) {
        return std::all_of(list.begin(), list.end(), [pointCount](int i) { return i >= 0 && i < pointCount; });
    };
    std::vector<int> triples;
    for (const std::vector<int>& list : faceLists) {
        if (list.size() == 3 && inRange(list))
            triples.insert(triples.end(), list.begin(), list.end());
    }
    for (const std::vector<int>& list : faceLists) {
        if (list.size() < 4 || !inRange(list))
            continue;
        EarClipPolygon work;
        work.points = points.data();
        work.indices = list;
        work.triangles = &triples;
        earClipTriangulate(work);
    }
    vertices.reserve(points.size());
    for (const Point<3, float>& p : points)
        vertices.push_back(Vertex{p, {}});
    faces.reserve(triples.size() / 3);
    for (size_t i = 0; i + 2 < triples.size(); i += 3) {
        const int a = triples[i], b = triples[i + 1], c = triples[i + 2];
        if (a == b || b == c || a == c)
            continue;
        Face f;
        f.corners[0] = uint32_t(a);
        f.corners[1] = uint32_t(b);
        f.corners[2] = uint32_t(c);
        faces.push_back(f);
    }
}

void Mesh3D::setFaceIndices(std::vector<uint32_t>&& indices, int perFace)
{
    const std::vector<uint32_t> owned(std::move(indices));
    if (perFace <= 0)
        return;
    faces.resize(owned.size() / size_t(perFace));
    for (size_t i = 0; i < faces.size() && 3 * i + 2 < owned.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            faces[i].corners[k] = owned[3 * i + size_t(k)];
    }
}

void Mesh3D::updateBox()
{
    // Each piece's own box, joined in piece order: the same box as one walk in vertex order
    // (extend passes over NaN, and of equal values the first met stays).
    constexpr size_t kPiece = 65536;
    box.reset();
    if (vertices.size() <= kPiece) {
        for (const Vertex& v : vertices)
            box.extend(v.position);
        vertices.shrink_to_fit();
        return;
    }
    std::vector<Primitive<3, 2, float>> pieces((vertices.size() + kPiece - 1) / kPiece);
    gf_runRanges(vertices.size(), kPiece, [&](size_t begin, size_t end) {
        // Grown apart and stored once: neighbouring pieces' boxes share a cache line.
        Primitive<3, 2, float> b;
        b.reset();
        for (size_t i = begin; i < end; ++i)
            b.extend(vertices[i].position);
        pieces[begin / kPiece] = b;
    });
    using Box = Primitive<3, 2, float>;
    for (const Box& b : pieces) {
        for (float Box::*low : {&Box::x0, &Box::y0, &Box::z0})
            box.*low = std::min(box.*low, b.*low);
        for (float Box::*high : {&Box::x1, &Box::y1, &Box::z1})
            box.*high = std::max(box.*high, b.*high);
    }
    vertices.shrink_to_fit();
}

void Mesh3D::applyMatrix(const float m[16])
{
    if (!gf_isIdentity4(m))
        transform(m);
}

void Mesh3D::transform(const float m[16])
{
    for (Vertex& v : vertices)
        v.position = gf_transformPoint4(m, v.position);
    updateBox();
}

void Mesh3D::appendTriangles(std::vector<Primitive<3, 3, float>>& soup) const
{
    reserveMore(soup, faces.size());
    Primitive<3, 3, float> t;
    for (size_t f = 0; f < faces.size(); ++f) {
        faceTriangle(t, f);
        soup.push_back(t);
    }
}

void Mesh3D::faceTriangle(Primitive<3, 3, float>& out, size_t face) const
{
    const Face& f = faces[face];
    for (int k = 0; k < 3; ++k)
        out.v[k] = vertices[f.corners[k]].position;
}

void Mesh3D::flipFaces()
{
    for (Face& f : faces) {
        std::swap(f.corners[0], f.corners[2]);
        std::swap(f.edges[0], f.edges[1]);
        f.normal = {-f.normal.x, -f.normal.y, -f.normal.z};
    }
}

uint32_t Mesh3D::buildVertexFaces()
{
    vertices.shrink_to_fit();
    // Counted first, so that each list is allocated once at its size: a list grown by
    // doubling would hold up to twice its faces, and its shrinking would copy it once more.
    std::vector<uint32_t> counts(vertices.size(), 0);
    for (const Face& f : faces) {
        for (uint32_t c : f.corners)
            ++counts[c];
    }
    uint32_t loose = 0;
    for (size_t v = 0; v < vertices.size(); ++v) {
        std::vector<uint32_t>& list = vertices[v].faces;
        if (list.capacity() != counts[v])
            std::vector<uint32_t>().swap(list);
        list.clear();
        // The list of a vertex shared by millions of faces is faulted in on several threads.
        gf_reserveFaulted(list, counts[v]);
        if (counts[v] == 0)
            ++loose;
    }
    std::vector<uint32_t>().swap(counts);
    for (size_t i = 0; i < faces.size(); ++i) {
        for (uint32_t c : faces[i].corners)
            vertices[c].faces.push_back(uint32_t(i));
    }
    return loose;
}

uint32_t Mesh3D::computeNormals()
{
    uint32_t degenerate = 0;
    for (Face& f : faces) {
        Point<3, float> n;
        gf_triangleNormal3f(n, vertices[f.corners[0]].position, vertices[f.corners[1]].position,
                            vertices[f.corners[2]].position, false);
        const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
        if (length < 1e-6) {
            ++degenerate;
            f.normal = degenerateNormal(n);
        } else {
            n.normalize(1.0f);
            f.normal = n;
        }
    }
    return degenerate;
}

namespace {

// Fans of more faces than this are chosen from through FanChoice, not face by face.
constexpr size_t kSmallFan = 32;
// The T-junction search looks at every face of a vertex for every open edge there: at a vertex
// of more faces than this (a crafted or broken file, never a T-junction) it is skipped.
constexpr size_t kJunctionScanFaces = 256;
// Beyond this many distinct normals around one edge (a crafted book of pages, never a real
// fan), only the normals nearest in angle around the edge are compared.
constexpr size_t kExactNormals = 256;
constexpr size_t kAngleWindow = 8;

bool sameNormal(const Point<3, float>& a, const Point<3, float>& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool normalLess(const Point<3, float>& a, const Point<3, float>& b)
{
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

// The fan rule over candidates: folded ones (dot + 0.99 < 0) drop out, the largest dot wins,
// then the lowest face index. best < 0 while nothing qualified.
struct FanPick {
    int best = -1;
    float bestDot = 0.0f;

    void offer(uint32_t f, float d)
    {
        if (double(d) + kFoldLimit < 0)
            return;
        if (best < 0 || d > bestDot || (d == bestDot && int(f) < best)) {
            best = int(f);
            bestDot = d;
        }
    }
};

// The only candidate, or of a fan the face whose normal is closest to normal, ignoring those
// folded back; ties keep the lowest index. -1 without candidates.
int closestOf(const std::vector<Mesh3D::Face>& faces, const std::vector<uint32_t>& candidates,
              const Point<3, float>& normal)
{
    if (candidates.size() == 1)
        return int(candidates.front());
    FanPick pick;
    for (uint32_t f : candidates)
        pick.offer(f, gf_dot3f(faces[f].normal, normal));
    return pick.best;
}

// The neighbour choice across one edge of many faces. Faces of equal normals form a group and
// all choose alike, but for the group's lowest face, which cannot take itself: N copies of one
// facet cost N and not N^2 to link, and nothing per face is kept beside the member list.
class FanChoice
{
public:
    // members: the faces through the edge, each once, ascending; left sorted by normal, then
    // by index, so that each group is a run.
    FanChoice(const std::vector<Mesh3D::Face>& faces, uint32_t* members, size_t count, const Point<3, float>& axis)
        : m_faces(faces), m_members(members)
    {
        const auto byNormal = [&faces](uint32_t l, uint32_t r) {
            const Point<3, float>& a = faces[l].normal;
            const Point<3, float>& b = faces[r].normal;
            return sameNormal(a, b) ? l < r : normalLess(a, b);
        };
        // Copies of one facet come in order already.
        if (!std::is_sorted(members, members + count, byNormal))
            std::sort(members, members + count, byNormal);
        for (size_t i = 0; i < count; ++i) {
            if (i == 0 || !sameNormal(faces[members[i - 1]].normal, faces[members[i]].normal))
                m_groups.push_back({uint32_t(i), uint32_t(i), -1, -1, 0.0f});
            m_groups.back().end = uint32_t(i + 1);
        }
        const size_t n = m_groups.size();
        if (n <= kExactNormals) {
            for (Group& g : m_groups) {
                Picks picks;
                for (const Group& h : m_groups)
                    offer(picks, g, h);
                picks.store(g);
            }
            return;
        }
        // The normals of faces through one edge lie across the edge: their angle around it
        // orders them, and the largest dot product is among the nearest angles.
        Point<3, float> u = gf_cross3f(axis, {1.0f, 0.0f, 0.0f});
        if (gf_dot3f(u, u) < 1e-6f)
            u = gf_cross3f(axis, {0.0f, 1.0f, 0.0f});
        const Point<3, float> v = gf_cross3f(axis, u);
        for (Group& g : m_groups) {
            const Point<3, float>& normal = normalOf(g);
            g.angle = std::atan2(gf_dot3f(normal, v), gf_dot3f(normal, u));
        }
        std::vector<uint32_t> byAngle(n);
        for (uint32_t i = 0; i < n; ++i)
            byAngle[i] = i;
        std::sort(byAngle.begin(), byAngle.end(), [&](uint32_t l, uint32_t r) {
            const Group &gl = m_groups[l], &gr = m_groups[r];
            return gl.angle != gr.angle ? gl.angle < gr.angle : lowestOf(gl) < lowestOf(gr);
        });
        for (size_t at = 0; at < n; ++at) {
            Group& g = m_groups[byAngle[at]];
            Picks picks;
            for (size_t k = 0; k <= 2 * kAngleWindow; ++k)
                offer(picks, g, m_groups[byAngle[(at + n + k - kAngleWindow) % n]]);
            picks.store(g);
        }
    }

    // visit(face, neighbour) for every member.
    template <class Visit>
    void forEachChoice(Visit&& visit) const
    {
        for (const Group& g : m_groups) {
            for (uint32_t i = g.begin; i < g.end; ++i)
                visit(m_members[i], i == g.begin ? g.forLowest : g.forOthers);
        }
    }

private:
    struct Group {
        uint32_t begin; // the group's run of members
        uint32_t end;
        int forOthers;  // the choice of every member but the lowest
        int forLowest;
        float angle;
    };

    struct Picks {
        FanPick others;
        FanPick lowest;

        void store(Group& g) const
        {
            g.forOthers = others.best;
            g.forLowest = lowest.best;
        }
    };

    uint32_t lowestOf(const Group& g) const { return m_members[g.begin]; }
    const Point<3, float>& normalOf(const Group& g) const { return m_faces[lowestOf(g)].normal; }

    // h's candidate for the members of g: its lowest face, and for g's own lowest face the
    // second of g (the normals of a group are equal, and so are their dot products).
    void offer(Picks& picks, const Group& g, const Group& h) const
    {
        const float d = gf_dot3f(normalOf(h), normalOf(g));
        picks.others.offer(lowestOf(h), d);
        if (&h != &g)
            picks.lowest.offer(lowestOf(h), d);
        else if (h.end - h.begin > 1)
            picks.lowest.offer(m_members[h.begin + 1], d);
    }

    const std::vector<Mesh3D::Face>& m_faces;
    uint32_t* m_members;
    std::vector<Group> m_groups;
};

} // namespace

int Mesh3D::findNeighbour(uint32_t face, int edge) const
{
    const Face& self = faces[face];
    const uint32_t a = self.corners[edge];
    const uint32_t b = self.corners[(edge + 1) % 3];
    const std::vector<uint32_t>& around = vertices[a].faces;

    std::vector<uint32_t> candidates;
    for (uint32_t f : around) {
        if (f != face && hasCorner(faces[f], b))
            candidates.push_back(f);
    }
    if (candidates.empty())
        return junctionNeighbour(face, edge);
    return closestOf(faces, candidates, self.normal);
}

int Mesh3D::junctionNeighbour(uint32_t face, int edge) const
{
    // T-junction: a face at a with a corner on the line through a and b.
    const Face& self = faces[face];
    const uint32_t a = self.corners[edge];
    const uint32_t b = self.corners[(edge + 1) % 3];
    const std::vector<uint32_t>& around = vertices[a].faces;
    if (around.size() > kJunctionScanFaces)
        return -1;
    std::vector<uint32_t> candidates;
    const Point<3, float> ab = vertices[b].position - vertices[a].position;
    for (uint32_t f : around) {
        if (f == face)
            continue;
        for (uint32_t c : faces[f].corners) {
            if (c == a)
                continue;
            const Point<3, float> x = gf_cross3f(vertices[c].position - vertices[a].position, ab);
            if (std::fabs(x.x) < kLineTolerance && std::fabs(x.y) < kLineTolerance && std::fabs(x.z) < kLineTolerance) {
                candidates.push_back(f);
                break;
            }
        }
    }
    return closestOf(faces, candidates, self.normal);
}

namespace {

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// Calls visit(f) for every face of a vertex once (a face with the vertex at two corners is
// listed twice, side by side).
template <class Visit>
void forEachOnce(const std::vector<uint32_t>& around, Visit&& visit)
{
    for (size_t k = 0; k < around.size(); ++k) {
        if (k == 0 || around[k - 1] != around[k])
            visit(around[k]);
    }
}

} // namespace

// Buffers of linkLargeFan, kept from one vertex to the next.
struct Mesh3D::FanScratch {
    std::vector<uint32_t> slotOf;  // per vertex: its slot while it ends an edge from the fan's vertex
    std::vector<uint32_t> ends;    // the vertex of each slot
    std::vector<uint32_t> start;   // the faces through slot k: members[start[k], start[k + 1])
    std::vector<uint32_t> members;
    std::vector<uint32_t> others;  // the candidates of one edge of a small fan
};

void Mesh3D::linkLargeFan(uint32_t a, FanScratch& s)
{
    // Every edge that starts at a, its candidates grouped by the edge's other end: the faces at
    // a with that corner (all faces at a for an edge from a to itself). Only ends of edges from
    // a get a slot, so that the copies of one facet list each face once and not twice.
    const std::vector<uint32_t>& around = vertices[a].faces;
    s.ends.clear();
    bool loops = false;
    forEachOnce(around, [&](uint32_t f) {
        const uint32_t* c = faces[f].corners;
        for (int j = 0; j < 3; ++j) {
            if (c[j] != a)
                continue;
            const uint32_t b = c[(j + 1) % 3];
            if (b == a) {
                loops = true;
            } else if (s.slotOf[b] == kNoSlot) {
                s.slotOf[b] = uint32_t(s.ends.size());
                s.ends.push_back(b);
            }
        }
    });
    // Each face once per slotted corner, however often it has that corner.
    const auto forEachSlot = [&](uint32_t f, auto&& visit) {
        const uint32_t* c = faces[f].corners;
        for (int k = 0; k < 3; ++k) {
            if (c[k] != a && (k == 0 || c[k] != c[0]) && (k < 2 || c[k] != c[1]) && s.slotOf[c[k]] != kNoSlot)
                visit(s.slotOf[c[k]]);
        }
    };
    s.start.assign(s.ends.size() + 1, 0);
    forEachOnce(around, [&](uint32_t f) { forEachSlot(f, [&](uint32_t slot) { ++s.start[slot + 1]; }); });
    for (size_t k = 1; k < s.start.size(); ++k)
        s.start[k] += s.start[k - 1];
    s.members.resize(s.start.back());
    forEachOnce(around, [&](uint32_t f) { forEachSlot(f, [&](uint32_t slot) { s.members[s.start[slot]++] = f; }); });
    // The fill moved every start to the next slot's.
    for (size_t k = s.start.size() - 1; k > 0; --k)
        s.start[k] = s.start[k - 1];
    s.start[0] = 0;
    for (size_t k = 0; k < s.ends.size(); ++k)
        linkFanEdges(a, s.ends[k], s.members.data() + s.start[k], s.start[k + 1] - s.start[k], s.others);
    for (uint32_t b : s.ends)
        s.slotOf[b] = kNoSlot;
    if (loops) {
        s.members.clear();
        forEachOnce(around, [&](uint32_t f) { s.members.push_back(f); });
        linkFanEdges(a, a, s.members.data(), s.members.size(), s.others);
    }
}

void Mesh3D::linkFanEdges(uint32_t a, uint32_t b, uint32_t* members, size_t count, std::vector<uint32_t>& others)
{
    const auto link = [&](uint32_t f, auto&& choose) {
        const uint32_t* c = faces[f].corners;
        for (int j = 0; j < 3; ++j) {
            if (c[j] == a && c[(j + 1) % 3] == b)
                faces[f].edges[j].neighbour = choose(j);
        }
    };
    if (count <= 1) {
        for (size_t i = 0; i < count; ++i)
            link(members[i], [&](int j) { return junctionNeighbour(members[i], j); });
    } else if (count <= kSmallFan + 1) {
        // As findNeighbour: a lone candidate is taken even when folded back.
        for (size_t i = 0; i < count; ++i) {
            const uint32_t f = members[i];
            link(f, [&](int) {
                others.clear();
                for (size_t k = 0; k < count; ++k) {
                    if (members[k] != f)
                        others.push_back(members[k]);
                }
                return closestOf(faces, others, faces[f].normal);
            });
        }
    } else {
        const FanChoice choice(faces, members, count, vertices[b].position - vertices[a].position);
        choice.forEachChoice([&](uint32_t f, int neighbour) { link(f, [neighbour](int) { return neighbour; }); });
    }
}

void Mesh3D::linkEdges(int& folded, int& open)
{
    faces.shrink_to_fit();
    for (Face& f : faces) {
        for (EdgeLink& link : f.edges)
            link = EdgeLink();
    }
    // Each edge is linked at the vertex it starts from; a vertex of many faces looks its
    // candidates up instead of scanning all of its faces for every edge.
    FanScratch scratch;
    for (uint32_t a = 0; a < uint32_t(vertices.size()); ++a) {
        const std::vector<uint32_t>& around = vertices[a].faces;
        if (around.size() > kSmallFan) {
            if (scratch.slotOf.empty())
                scratch.slotOf.assign(vertices.size(), kNoSlot);
            linkLargeFan(a, scratch);
            continue;
        }
        forEachOnce(around, [&](uint32_t f) {
            for (int j = 0; j < 3; ++j) {
                if (faces[f].corners[j] == a)
                    faces[f].edges[j].neighbour = findNeighbour(f, j);
            }
        });
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        for (int j = 0; j < 3; ++j) {
            EdgeLink& link = faces[i].edges[j];
            if (link.neighbour < 0) {
                ++open;
                continue;
            }
            link.value = gf_dot3f(faces[size_t(link.neighbour)].normal, faces[i].normal);
            if (double(link.value) + kFoldLimit < 0)
                ++folded;
        }
    }
}

void Mesh3D::rebuildTopology(MeshCheckStats* out)
{
    const uint32_t loose = buildVertexFaces();
    // Normals first: the neighbour choice and the edge values use them.
    const uint32_t degenerate = computeNormals();
    int folded = 0;
    int open = 0;
    linkEdges(folded, open);
    updateBox();
    if (!out)
        return;
    out->degenerate = int32_t(degenerate);
    // Each folded edge was seen from both of its faces.
    out->folded = folded / 2;
    if (open > 2)
        out->open = open;
    out->looseVertices = int32_t(loose);
}

void Mesh3D::Vertex::normal(Point<3, float>& out, const Vertex& v, const std::vector<Face>& faces)
{
    out = Point<3, float>();
    for (uint32_t f : v.faces) {
        out.x += faces[f].normal.x;
        out.y += faces[f].normal.y;
        out.z += faces[f].normal.z;
    }
    out.normalize(1.0f);
}

void Mesh3D::vertexNormal(Point<3, float>& out, size_t vertex) const
{
    Vertex::normal(out, vertices[vertex], faces);
}

double Mesh3D::signedVolume() const
{
    double sum = 0.0;
    for (const Face& f : faces)
        sum += tetraTerm(vertices[f.corners[0]].position, vertices[f.corners[1]].position,
                         vertices[f.corners[2]].position);
    return sum;
}

double Mesh3D::transformedVolume(const float* m) const
{
    double sum = 0.0;
    for (const Face& f : faces)
        sum += tetraTerm(gf_transformPoint4(m, vertices[f.corners[0]].position),
                         gf_transformPoint4(m, vertices[f.corners[1]].position),
                         gf_transformPoint4(m, vertices[f.corners[2]].position));
    return sum;
}

double Mesh3D::volume(const float* m, bool shell) const
{
    if (shell)
        return 0.2 * surfaceArea(m);
    if (m && gf_isScaled4(m))
        return transformedVolume(m);
    return signedVolume();
}

double Mesh3D::surfaceArea(const float* m) const
{
    const bool scaled = m && gf_isScaled4(m);
    double sum = 0.0;
    for (const Face& f : faces) {
        Point<3, float> p[3];
        for (int k = 0; k < 3; ++k) {
            const Point<3, float>& v = vertices[f.corners[k]].position;
            p[k] = scaled ? gf_transformPoint4(m, v) : v;
        }
        sum += gf_triangleArea3f(p[0], p[1], p[2]);
    }
    return sum;
}

} // namespace bvk
