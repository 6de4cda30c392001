#include "geometry/Mesh3D.h"

#include "geometry/Math3D.h"

#include <algorithm>
#include <cmath>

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
    box.reset();
    for (const Vertex& v : vertices)
        box.extend(v.position);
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
    soup.reserve(soup.size() + faces.size());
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
    for (Vertex& v : vertices)
        v.faces.clear();
    for (size_t i = 0; i < faces.size(); ++i) {
        for (uint32_t c : faces[i].corners)
            vertices[c].faces.push_back(uint32_t(i));
    }
    uint32_t loose = 0;
    for (Vertex& v : vertices) {
        v.faces.shrink_to_fit();
        if (v.faces.empty())
            ++loose;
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
    if (candidates.empty()) {
        // T-junction: a face at a with a corner on the line through a and b.
        const Point<3, float> ab = vertices[b].position - vertices[a].position;
        for (uint32_t f : around) {
            if (f == face)
                continue;
            for (uint32_t c : faces[f].corners) {
                if (c == a)
                    continue;
                const Point<3, float> x = gf_cross3f(vertices[c].position - vertices[a].position, ab);
                if (std::fabs(x.x) < kLineTolerance && std::fabs(x.y) < kLineTolerance &&
                    std::fabs(x.z) < kLineTolerance) {
                    candidates.push_back(f);
                    break;
                }
            }
        }
    }
    if (candidates.empty())
        return -1;
    if (candidates.size() == 1)
        return int(candidates.front());
    // A fan: the face whose normal is closest, ignoring those folded back; ties keep the lowest index.
    int best = -1;
    float bestDot = 0.0f;
    for (uint32_t f : candidates) {
        const float d = gf_dot3f(faces[f].normal, self.normal);
        if (double(d) + kFoldLimit < 0)
            continue;
        if (best < 0 || d > bestDot) {
            best = int(f);
            bestDot = d;
        }
    }
    return best;
}

void Mesh3D::linkEdges(int& folded, int& open)
{
    faces.shrink_to_fit();
    for (size_t i = 0; i < faces.size(); ++i) {
        for (int j = 0; j < 3; ++j) {
            EdgeLink& link = faces[i].edges[j];
            link = EdgeLink();
            link.neighbour = findNeighbour(uint32_t(i), j);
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
