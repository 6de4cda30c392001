// Booleans of the geometry wrapper, alone in this file: corefinement dominates compile time.
#include "external/cgal/CgalMeshImpl.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Polygon_mesh_processing/compute_normal.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/boost/graph/Euler_operations.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/property_map.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

namespace PMP = CGAL::Polygon_mesh_processing;
using bvk::CgalMesh3D;
using bvk::cgal_mesh::Point3;
using bvk::cgal_mesh::SurfaceMesh;
using bvk::cgal_mesh::reportFailure;

namespace {

enum class Op { Union, Difference, Intersection };

// Corefinement is defined only for closed, self-intersection-free surfaces bounding a volume;
// CGAL checks this only in debug builds, and on other input its result means nothing. An
// inside-out part would count as the space around it (a difference then grows the part), so
// the outer shell must face outward.
bool closedOutward(const SurfaceMesh& m)
{
    return m.number_of_faces() > 0 && CGAL::is_triangle_mesh(m) && CGAL::is_closed(m) && PMP::does_bound_a_volume(m) &&
           PMP::is_outward_oriented(m);
}

bool boundsVolume(const SurfaceMesh& m)
{
    return closedOutward(m) && !PMP::does_self_intersect(m);
}

// Rounding repair: passes of sliver removal before giving up. A face with a height or an edge
// below the caller's shift is a cap to flip or a needle to collapse.
constexpr int kRoundingPasses = 16;
// The share of a result's volume its dropped slivers may hold.
constexpr double kSliverShare = 0.01;

using Face = SurfaceMesh::Face_index;
using Vertex = SurfaceMesh::Vertex_index;
using Halfedge = SurfaceMesh::Halfedge_index;
using Fault = CgalMesh3D::Fault;

// The nearest float, as a double. Through a volatile: GCC 12 vectorises the conversion of two
// neighbouring coordinates to float and back into nothing.
double singlePrecision(double value)
{
    volatile float rounded = float(value);
    return double(rounded);
}

Point3 floatPoint(const Point3& p)
{
    return Point3(singlePrecision(p.x()), singlePrecision(p.y()), singlePrecision(p.z()));
}

// Signed volume (the sum of the faces' cones from the origin) and area of a set of faces.
struct Measure {
    double volume = 0.0;
    double area = 0.0;
};

void addFace(Measure& sum, const SurfaceMesh& m, Face f)
{
    const Halfedge h = m.halfedge(f);
    const Point3& a = m.point(m.source(h));
    const Point3& b = m.point(m.target(h));
    const Point3& c = m.point(m.target(m.next(h)));
    sum.volume += CGAL::determinant(a - CGAL::ORIGIN, b - CGAL::ORIGIN, c - CGAL::ORIGIN) / 6.0;
    sum.area += std::sqrt(CGAL::squared_area(a, b, c));
}

Measure measure(const SurfaceMesh& m)
{
    Measure sum;
    for (Face f : m.faces())
        addFace(sum, m, f);
    return sum;
}

// Edge-connected shells: the shell of every face, and their count.
size_t shellsOf(const SurfaceMesh& m, std::vector<size_t>& shellOfFace)
{
    shellOfFace.assign(m.num_faces(), 0);
    auto map = CGAL::make_property_map(shellOfFace);
    return PMP::connected_components(m, map);
}

// A mesh of the shells whose average thickness (3 |volume| / area) reaches minThickness; the
// others are dropped whole. Points are copied as they are: shells that touch stay apart.
size_t dropSlivers(SurfaceMesh& m, double minThickness)
{
    std::vector<size_t> shellOfFace;
    const size_t count = shellsOf(m, shellOfFace);
    std::vector<Measure> shells(count);
    for (Face f : m.faces())
        addFace(shells[shellOfFace[f.idx()]], m, f);
    std::vector<bool> kept(count);
    size_t keptCount = 0;
    for (size_t i = 0; i < count; ++i) {
        kept[i] = 3.0 * std::fabs(shells[i].volume) >= minThickness * shells[i].area && shells[i].area > 0.0;
        keptCount += kept[i] ? 1 : 0;
    }
    if (keptCount == count)
        return count;
    std::vector<Point3> points;
    std::vector<std::vector<size_t>> polygons;
    std::vector<size_t> number(m.num_vertices(), SIZE_MAX);
    for (Face f : m.faces()) {
        if (!kept[shellOfFace[f.idx()]])
            continue;
        std::vector<size_t> polygon;
        for (Vertex v : CGAL::vertices_around_face(m.halfedge(f), m)) {
            if (number[v.idx()] == SIZE_MAX) {
                number[v.idx()] = points.size();
                points.push_back(m.point(v));
            }
            polygon.push_back(number[v.idx()]);
        }
        polygons.push_back(std::move(polygon));
    }
    SurfaceMesh out;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, out);
    m = std::move(out);
    return keptCount;
}

double length(const SurfaceMesh& m, Halfedge h)
{
    return std::sqrt(CGAL::squared_distance(m.point(m.source(h)), m.point(m.target(h))));
}

// What the mending may spend, in halfedges visited around vertices: a fixed multiple of the
// mesh's size, so that it ends on any input. Each move walks the fans of its edge's ends, and
// corefinement fans hundreds of cut points from one corner; a mesh that would need more is
// refused.
constexpr size_t kMendingStepsPerHalfedge = 256;

// Where bodies touch, one vertex can join two or more fans of faces. Walking around such a
// vertex, as the moves do, sees one fan only, and an edge collapse moves only that fan's
// halfedges onto the vertex it keeps: the other fans would be left on a removed vertex.
struct Mending {
    SurfaceMesh& m;
    double maxShift;
    SurfaceMesh::Property_map<Vertex, bool> moved;
    SurfaceMesh::Property_map<Vertex, bool> marked;
    SurfaceMesh::Property_map<Vertex, bool> pinched;
    size_t stepsLeft = 0;
    bool exhausted = false;

    // Marks the vertices with more than one fan: more halfedges end at them than one walk
    // around them meets.
    void findPinched()
    {
        std::vector<size_t> ending(m.num_vertices(), 0);
        for (Halfedge h : m.halfedges())
            ++ending[m.target(h).idx()];
        for (Vertex v : m.vertices())
            pinched[v] = ending[v.idx()] != m.degree(v);
    }

    // The neighbours of v in order around it; false (exhausted) past the budget or past every
    // halfedge of the mesh, which only a broken mesh would reach.
    bool neighbours(Vertex v, std::vector<Vertex>& out)
    {
        out.clear();
        const size_t cap = m.number_of_halfedges();
        const Halfedge start = m.halfedge(v);
        if (start == SurfaceMesh::null_halfedge()) {
            exhausted = true;
            return false;
        }
        Halfedge h = start;
        do {
            if (stepsLeft == 0 || out.size() > cap) {
                exhausted = true;
                return false;
            }
            --stepsLeft;
            out.push_back(m.source(h));
            h = m.opposite(m.next(h));
        } while (h != start);
        return true;
    }

    // The neighbours of v in all its fans: of a pinched vertex, found among all halfedges.
    bool allNeighbours(Vertex v, std::vector<Vertex>& out)
    {
        if (!pinched[v])
            return neighbours(v, out);
        out.clear();
        if (stepsLeft < m.number_of_halfedges()) {
            exhausted = true;
            return false;
        }
        stepsLeft -= m.number_of_halfedges();
        for (Halfedge h : m.halfedges())
            if (m.target(h) == v)
                out.push_back(m.source(h));
        return true;
    }

    // The link condition of the edge of h in a closed mesh: p and q share no neighbour but the
    // apexes of their two faces, and the edge is no tetrahedron's nor a two-face pillow's. The
    // collapse removes the source of the edge's own halfedge, which must have a single fan; its
    // target may have more, all of whose neighbours count.
    bool collapsible(Halfedge h, std::vector<Vertex>& aroundP, std::vector<Vertex>& aroundQ)
    {
        const Halfedge own = m.halfedge(m.edge(h));
        const Vertex removed = m.source(own);
        if (pinched[removed] || !neighbours(removed, aroundP) || !allNeighbours(m.target(own), aroundQ))
            return false;
        const Halfedge o = m.opposite(h);
        if (CGAL::is_tetrahedron(h, m) ||
            (m.next(h) == m.opposite(m.prev(o)) && m.prev(h) == m.opposite(m.next(o))))
            return false;
        const Vertex left = m.target(m.next(h));
        const Vertex right = m.target(m.next(o));
        bool ok = true;
        for (Vertex k : aroundP)
            marked[k] = true;
        for (Vertex k : aroundQ)
            ok = ok && (!marked[k] || k == left || k == right);
        for (Vertex k : aroundP)
            marked[k] = false;
        return ok;
    }

    // Whether an edge joins a and b (true when that cannot be told): looked for around whichever
    // has a single fan.
    bool joined(Vertex a, Vertex b, std::vector<Vertex>& around)
    {
        if (pinched[a])
            std::swap(a, b);
        return !allNeighbours(a, around) || std::find(around.begin(), around.end(), b) != around.end();
    }

    // Collapses the face's shortest edge when it is below maxShift, keeping the end that was a
    // float before the rounding when there is one; else flips the face's longest edge when the
    // face is a cap lower than maxShift. Only moves that keep the mesh manifold are made.
    bool mendFace(Face f)
    {
        Halfedge hs[3];
        hs[0] = m.halfedge(f);
        hs[1] = m.next(hs[0]);
        hs[2] = m.next(hs[1]);
        double lengths[3];
        for (int i = 0; i < 3; ++i)
            lengths[i] = length(m, hs[i]);
        std::vector<Vertex> aroundP;
        std::vector<Vertex> aroundQ;
        const int shortest = int(std::min_element(lengths, lengths + 3) - lengths);
        if (lengths[shortest] <= maxShift) {
            const Halfedge h = hs[shortest];
            if (collapsible(h, aroundP, aroundQ)) {
                // collapse_edge walks the fans of both ends.
                stepsLeft -= std::min(stepsLeft, aroundP.size() + aroundQ.size());
                const Vertex keep = moved[m.target(h)] && !moved[m.source(h)] ? m.source(h) : m.target(h);
                const Point3 at = m.point(keep);
                const bool wasMoved = moved[keep];
                const Vertex v = CGAL::Euler::collapse_edge(m.edge(h), m);
                m.point(v) = at;
                moved[v] = wasMoved;
                return true;
            }
            if (exhausted)
                return false;
        }
        const int longest = int(std::max_element(lengths, lengths + 3) - lengths);
        const Halfedge h = hs[longest];
        const Point3& a = m.point(m.source(h));
        const Point3& b = m.point(m.target(h));
        const Point3& c = m.point(m.target(m.next(h)));
        const double height = lengths[longest] > 0.0 ? 2.0 * std::sqrt(CGAL::squared_area(a, b, c)) / lengths[longest] : 0.0;
        if (height > maxShift || m.is_border(m.opposite(h)))
            return false;
        const Vertex apex = m.target(m.next(h));
        const Vertex across = m.target(m.next(m.opposite(h)));
        if (apex == across || joined(apex, across, aroundP))
            return false;
        CGAL::Euler::flip_edge(h, m);
        return true;
    }
};

// Faces that cross another face, or are degenerate (paired with themselves).
std::vector<Face> foldedFaces(const SurfaceMesh& m)
{
    std::vector<std::pair<Face, Face>> pairs;
    PMP::self_intersections(m, std::back_inserter(pairs));
    std::vector<Face> faces;
    faces.reserve(2 * pairs.size());
    for (const auto& pair : pairs) {
        faces.push_back(pair.first);
        faces.push_back(pair.second);
    }
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

// The faces with a corner on one of the given faces, these excluded, in index order.
std::vector<Face> facesAroundCorners(const SurfaceMesh& m, const std::vector<Face>& faces)
{
    std::vector<Face> out;
    for (Face f : faces)
        for (Vertex v : CGAL::vertices_around_face(m.halfedge(f), m))
            for (Face g : CGAL::faces_around_target(m.halfedge(v), m))
                if (g != SurfaceMesh::null_face())
                    out.push_back(g);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    std::vector<Face> sorted = faces;
    std::sort(sorted.begin(), sorted.end());
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&sorted](Face g) { return std::binary_search(sorted.begin(), sorted.end(), g); }),
              out.end());
    return out;
}

// Whether the surface only meets itself at points: every pair of faces that CGAL reports
// shares a point (at distinct vertices, or a face degenerate to an edge paired with itself).
// Bodies that touch, or that a neck thinner than the rounding joins, come out so.
bool onlyTouching(const SurfaceMesh& m)
{
    std::vector<std::pair<Face, Face>> pairs;
    PMP::self_intersections(m, std::back_inserter(pairs));
    for (const auto& pair : pairs) {
        bool shared = false;
        for (Vertex u : CGAL::vertices_around_face(m.halfedge(pair.first), m))
            for (Vertex v : CGAL::vertices_around_face(m.halfedge(pair.second), m))
                shared = shared || (u != v && m.point(u) == m.point(v));
        if (!shared)
            return false;
    }
    return !pairs.empty();
}

// m rounded to float and mended; fault says why not.
bool roundMesh(SurfaceMesh& m, double maxShift, Fault& fault)
{
    fault = Fault::Rounding;
    if (maxShift > 0.0) {
        const double whole = std::fabs(measure(m).volume);
        if (dropSlivers(m, maxShift) == 0) {
            fault = Fault::Empty;
            return false;
        }
        // Slivers along a cut hold next to nothing; where they hold more, the result is mostly
        // what no float solid can keep (faces of the operands nearly coinciding).
        if (std::fabs(measure(m).volume) < (1.0 - kSliverShare) * whole) {
            fault = Fault::Slivers;
            return false;
        }
    }
    if (m.number_of_faces() == 0 || !CGAL::is_triangle_mesh(m) || !CGAL::is_closed(m))
        return false;
    std::vector<size_t> shellOfFace;
    const size_t shells = shellsOf(m, shellOfFace);
    const Measure before = measure(m);
    Mending mending{m, maxShift, m.add_property_map<Vertex, bool>("v:rounding_moved", false).first,
                    m.add_property_map<Vertex, bool>("v:rounding_marked", false).first,
                    m.add_property_map<Vertex, bool>("v:rounding_pinched", false).first,
                    kMendingStepsPerHalfedge * m.number_of_halfedges()};
    mending.findPinched();
    for (Vertex v : m.vertices()) {
        const Point3 p = floatPoint(m.point(v));
        mending.moved[v] = p != m.point(v);
        m.point(v) = p;
    }
    // A shift of 0 mends nothing.
    const int passes = maxShift > 0.0 ? kRoundingPasses : 0;
    std::vector<Face> folded = foldedFaces(m);
    for (int pass = 0; pass < passes && !folded.empty() && !mending.exhausted; ++pass) {
        bool changed = false;
        for (size_t i = 0; i < folded.size() && !mending.exhausted; ++i)
            if (!m.is_removed(folded[i]))
                changed = mending.mendFace(folded[i]) || changed;
        // A fold whose own edges cannot go (near-twin vertices around it break the link
        // condition) is mended through the faces around its corners.
        if (!changed && !mending.exhausted) {
            const std::vector<Face> around = facesAroundCorners(m, folded);
            for (size_t i = 0; i < around.size() && !mending.exhausted; ++i)
                if (!m.is_removed(around[i]))
                    changed = mending.mendFace(around[i]) || changed;
        }
        if (!changed || mending.exhausted)
            break;
        m.collect_garbage();
        folded = foldedFaces(m);
    }
    if (mending.exhausted)
        return false;
    if (!folded.empty()) {
        if (onlyTouching(m))
            fault = Fault::Touching;
        return false;
    }
    m.remove_property_map(mending.moved);
    m.remove_property_map(mending.marked);
    m.remove_property_map(mending.pinched);
    if (!closedOutward(m) || shellsOf(m, shellOfFace) != shells)
        return false;
    // Every point moved by less than maxShift: the volume cannot change by more than the
    // area swept so far. More means a shell was lost or folded inside out.
    const Measure after = measure(m);
    return std::fabs(after.volume - before.volume) <= before.area * maxShift + 1e-9 * std::fabs(before.volume);
}

// Corefinement numbers its output in an order that hangs on where its work lists lie in memory
// (it breaks ties between boxes by their addresses), and the rounding mends faces in index
// order: the same operands gave differently numbered, and now and then differently mended,
// results from run to run. m is rebuilt with its faces sorted by their corners' coordinates
// (each face started at its least corner) and its vertices numbered as the sorted faces first
// use them; isolated vertices are dropped. False, m unchanged, when m is no triangle mesh or
// will not rebuild.
bool sortByCoordinates(SurfaceMesh& m)
{
    struct Triangle {
        Vertex corners[3];
    };
    std::vector<Triangle> triangles;
    triangles.reserve(m.number_of_faces());
    const auto lessCorners = [&m](const Vertex* a, const Vertex* b) {
        for (int k = 0; k < 3; ++k) {
            if (m.point(a[k]) != m.point(b[k]))
                return m.point(a[k]) < m.point(b[k]);
        }
        return false;
    };
    for (Face f : m.faces()) {
        const Halfedge h = m.halfedge(f);
        if (m.next(m.next(m.next(h))) != h)
            return false;
        const Vertex around[3] = {m.source(h), m.target(h), m.target(m.next(h))};
        Triangle best{{around[0], around[1], around[2]}};
        for (int r = 1; r < 3; ++r) {
            const Triangle turned{{around[r], around[(r + 1) % 3], around[(r + 2) % 3]}};
            if (lessCorners(turned.corners, best.corners))
                best = turned;
        }
        triangles.push_back(best);
    }
    std::stable_sort(triangles.begin(), triangles.end(),
                     [&lessCorners](const Triangle& a, const Triangle& b) { return lessCorners(a.corners, b.corners); });
    SurfaceMesh out;
    out.reserve(m.number_of_vertices(), m.number_of_edges(), m.number_of_faces());
    std::vector<Vertex> renumbered(m.num_vertices(), SurfaceMesh::null_vertex());
    for (Triangle& t : triangles) {
        for (Vertex& v : t.corners) {
            if (renumbered[v.idx()] == SurfaceMesh::null_vertex())
                renumbered[v.idx()] = out.add_vertex(m.point(v));
            v = renumbered[v.idx()];
        }
        if (out.add_face(t.corners[0], t.corners[1], t.corners[2]) == SurfaceMesh::null_face())
            return false;
    }
    m = std::move(out);
    return true;
}

// Works on copies: corefinement cuts its inputs, and a failure half way must not leave the
// caller's meshes cut. result may be either operand.
bool apply(const CgalMesh3D::Impl& first, const CgalMesh3D::Impl& second, CgalMesh3D::Impl& result, Op op)
{
    try {
        SurfaceMesh a = first.mesh;
        SurfaceMesh b = second.mesh;
        // How corefinement triangulates a cut face follows the order of its operands' faces.
        sortByCoordinates(a);
        sortByCoordinates(b);
        if (!boundsVolume(a) || !boundsVolume(b)) {
            result.fault = boundsVolume(a) ? Fault::SecondOperand : Fault::FirstOperand;
            return false;
        }
        SurfaceMesh out;
        bool done = false;
        switch (op) {
        case Op::Union:
            done = PMP::corefine_and_compute_union(a, b, out);
            break;
        case Op::Difference:
            done = PMP::corefine_and_compute_difference(a, b, out);
            break;
        case Op::Intersection:
            done = PMP::corefine_and_compute_intersection(a, b, out);
            break;
        }
        // Corefinement gives no result only where it would not be a manifold.
        if (!done) {
            result.fault = Fault::Touching;
            return false;
        }
        out.collect_garbage();
        sortByCoordinates(out);
        result.mesh = std::move(out);
        result.fault = result.mesh.number_of_faces() == 0 ? Fault::Empty : Fault::None;
        return true;
    } catch (const std::exception& e) {
        reportFailure("boolean", e.what());
    } catch (...) {
        reportFailure("boolean", "unknown exception");
    }
    result.fault = Fault::Error;
    return false;
}

using Vector3 = bvk::cgal_mesh::Kernel::Vector_3;
using FaceTree = CGAL::AABB_tree<CGAL::AABB_traits<bvk::cgal_mesh::Kernel, CGAL::AABB_face_graph_triangle_primitive<SurfaceMesh>>>;

// Contact points sampled for the directions: enough to see a seam, few enough to stay cheap.
constexpr size_t kContactSamples = 64;

// The sum of the unit normals of the faces of m that pass within reach of p (every face of a
// vertex or an edge that p lies on), and their count.
size_t addNormalsAt(const SurfaceMesh& m, const FaceTree& tree, const Point3& p, double reach, Vector3& sum)
{
    const Vector3 r(reach, reach, reach);
    std::vector<FaceTree::Primitive_id> near;
    tree.all_intersected_primitives(bvk::cgal_mesh::Kernel::Iso_cuboid_3(p - r, p + r), std::back_inserter(near));
    size_t count = 0;
    for (Face f : near) {
        const Halfedge h = m.halfedge(f);
        const bvk::cgal_mesh::Kernel::Triangle_3 t(m.point(m.source(h)), m.point(m.target(h)), m.point(m.target(m.next(h))));
        if (t.is_degenerate() || CGAL::squared_distance(p, t) > reach * reach)
            continue;
        sum = sum + PMP::compute_face_normal(f, m);
        ++count;
    }
    return count;
}

// Directions that may part b from a where they meet, best first: the mean of a's outward
// normals there and b's inward ones, then each of the two alone. Empty when they do not meet.
std::vector<Vector3> partingDirections(const SurfaceMesh& a, const SurfaceMesh& b, double reach)
{
    std::vector<std::vector<Point3>> polylines;
    PMP::surface_intersection(a, b, std::back_inserter(polylines));
    std::vector<Point3> points;
    for (const std::vector<Point3>& line : polylines)
        points.insert(points.end(), line.begin(), line.end());
    std::vector<Vector3> directions;
    if (points.empty())
        return directions;
    const FaceTree treeA(faces(a).first, faces(a).second, a);
    const FaceTree treeB(faces(b).first, faces(b).second, b);
    Vector3 outA = CGAL::NULL_VECTOR;
    Vector3 outB = CGAL::NULL_VECTOR;
    size_t countA = 0;
    size_t countB = 0;
    const size_t stride = std::max<size_t>(1, points.size() / kContactSamples);
    for (size_t i = 0; i < points.size(); i += stride) {
        countA += addNormalsAt(a, treeA, points[i], reach, outA);
        countB += addNormalsAt(b, treeB, points[i], reach, outB);
    }
    const auto unit = [](const Vector3& v, Vector3& out) {
        const double length = std::sqrt(v.squared_length());
        if (!(length > 0.0))
            return false;
        out = v / length;
        return true;
    };
    Vector3 na = CGAL::NULL_VECTOR;
    Vector3 nb = CGAL::NULL_VECTOR;
    const bool hasA = countA > 0 && unit(outA, na);
    const bool hasB = countB > 0 && unit(-outB, nb);
    Vector3 both;
    if (hasA && hasB && unit(na + nb, both))
        directions.push_back(both);
    if (hasA)
        directions.push_back(na);
    if (hasB)
        directions.push_back(nb);
    return directions;
}

// The largest magnitude of any coordinate of the mesh.
double reach(const SurfaceMesh& m)
{
    double r = 0.0;
    for (Vertex v : m.vertices()) {
        const Point3& p = m.point(v);
        r = std::max({r, std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.z())});
    }
    return r;
}

bool touchingUnion(const SurfaceMesh& a, const SurfaceMesh& b, double maxShift, SurfaceMesh& out)
{
    if (!boundsVolume(a) || !boundsVolume(b))
        return false;
    // Two units in the last place of the largest coordinate: the first step tried, and how
    // far from a contact point a face may pass and still count as meeting there.
    const double ulp = std::max(reach(a), reach(b)) * std::ldexp(1.0, -23);
    for (const Vector3& direction : partingDirections(a, b, 2.0 * ulp)) {
        // Doubling up to the bound.
        for (double step = 2.0 * ulp; step <= maxShift; step *= 2.0) {
            SurfaceMesh moved = b;
            for (Vertex v : moved.vertices())
                moved.point(v) = floatPoint(moved.point(v) + step * direction);
            if (PMP::does_self_intersect(moved) ||
                PMP::do_intersect(a, moved, CGAL::parameters::do_overlap_test_of_bounded_sides(true),
                                  CGAL::parameters::do_overlap_test_of_bounded_sides(true)))
                continue;
            out = a;
            out.join(moved);
            return true;
        }
    }
    return false;
}

} // namespace

namespace bvk {

bool CgalMesh3D::execUnion(CgalMesh3D& result, CgalMesh3D& other)
{
    return apply(*d, *other.d, *result.d, Op::Union);
}

bool CgalMesh3D::execDifference(CgalMesh3D& result, CgalMesh3D& other)
{
    return apply(*d, *other.d, *result.d, Op::Difference);
}

bool CgalMesh3D::execIntersection(CgalMesh3D& result, CgalMesh3D& other)
{
    return apply(*d, *other.d, *result.d, Op::Intersection);
}

bool CgalMesh3D::execTouchingUnion(CgalMesh3D& result, CgalMesh3D& other, double maxShift)
{
    try {
        SurfaceMesh out;
        if (maxShift > 0.0 && touchingUnion(d->mesh, other.d->mesh, maxShift, out)) {
            result.d->mesh = std::move(out);
            result.d->fault = Fault::None;
            return true;
        }
        result.d->fault = Fault::Touching;
        return false;
    } catch (const std::exception& e) {
        reportFailure("touching union", e.what());
    } catch (...) {
        reportFailure("touching union", "unknown exception");
    }
    result.d->fault = Fault::Error;
    return false;
}

bool CgalMesh3D::boundsVolume() const
{
    try {
        return ::boundsVolume(d->mesh);
    } catch (const std::exception& e) {
        reportFailure("volume check", e.what());
    } catch (...) {
        reportFailure("volume check", "unknown exception");
    }
    return false;
}

bool CgalMesh3D::roundToFloat(double maxShift)
{
    d->fault = Fault::Rounding;
    if (!(maxShift >= 0.0))
        return false;
    try {
        SurfaceMesh m = d->mesh;
        Fault fault = Fault::Rounding;
        if (!roundMesh(m, maxShift, fault)) {
            d->fault = fault;
            return false;
        }
        d->mesh = std::move(m);
        d->fault = Fault::None;
        return true;
    } catch (const std::exception& e) {
        reportFailure("rounding", e.what());
    } catch (...) {
        reportFailure("rounding", "unknown exception");
    }
    d->fault = Fault::Error;
    return false;
}

CgalMesh3D::Fault CgalMesh3D::fault() const
{
    return d->fault;
}

} // namespace bvk
