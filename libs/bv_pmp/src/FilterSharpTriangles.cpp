// Sharp-triangle filter on the pointer-linked mesh: caps are flipped, needles collapsed.
#include "bv_pmp/bv_pmp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bv {

// State carried from detection to a pass and on to rebuild. Its indices and pointers refer to the
// mesh's current face and vertex arrays, so they hold only until rebuild compacts those.
struct filter_sharp_triangles_v2::Impl
{
    // Zero until set_filter_params runs; no squared height is below zero, so detection then
    // reports nothing.
    double length_sq = 0.0;
    double cos_angle = 0.0;
    // Squares of 0.125 and 0.875, as Apex::s is squared too: a foot in the middle three quarters
    // of the edge makes a cap, one nearer an end a needle.
    double foot_sq_min = 0.015625;
    double foot_sq_max = 0.765625;
    int iterations = 2;
    TriMesh* tri_mesh = nullptr;
    std::vector<int> sharp_faces;
    // Indexed by mesh face, not by position in sharp_faces.
    std::vector<int> apex_corner;
    std::vector<Face*> doomed_faces;
    std::vector<std::array<Vertex*, 3>> new_faces;
};

namespace {

// Squared distance from corner i to the line of the other two, rounded as the filter needs.
float corner_height_sq(const Face& f, int i)
{
    const Eigen::Vector3d p = f.P(i).cast<double>();
    const Eigen::Vector3d a = f.P((i + 1) % 3).cast<double>();
    const Eigen::Vector3d b = f.P((i + 2) % 3).cast<double>();
    const double len_sq = (b - a).squaredNorm();
    // t is not clamped, so the foot may fall beyond the edge; when a and b coincide, the foot is a
    // itself.
    const double t = len_sq > 0.0 ? (p - a).dot(b - a) / len_sq : 0.0;
    const Eigen::Vector3f foot = (a + t * (b - a)).cast<float>();
    return (f.P(i) - foot).squaredNorm();
}

// The apex P, the edge B-A opposite it, P's foot F on that edge and the squared foot parameter s.
struct Apex
{
    Vertex* p;
    Vertex* b;
    Vertex* a;
    Eigen::Vector3d foot;
    double s;
};

Apex apex_of(Face& f, int corner)
{
    Apex x;
    x.p = f.V(corner);
    x.b = f.V((corner + 1) % 3);
    x.a = f.V((corner + 2) % 3);
    const Eigen::Vector3d p = x.p->P().cast<double>();
    const Eigen::Vector3d b = x.b->P().cast<double>();
    const Eigen::Vector3d a = x.a->P().cast<double>();
    const float edge_sq = (x.a->P() - x.b->P()).squaredNorm();
    const double u = edge_sq > 0.f ? (p - b).dot(a - b) / (a - b).squaredNorm() : 0.0;
    x.foot = b + u * (a - b);
    // Measured from b: with b at 0, a at 8 and the foot at 2, u is 0.25 and s is 4 / 64 = 0.0625,
    // which is a cap.
    x.s = edge_sq > 0.f ? (x.foot - b).squaredNorm() / double(edge_sq) : 0.0;
    return x;
}

void select_with_neighbours(Face* f)
{
    f->SetS();
    for (int k = 0; k < 3; ++k)
        if (f->FFp(k))
            f->FFp(k)->SetS();
}

void select_around(Vertex* v)
{
    Face* f = v->VFp();
    int z = v->VFi();
    while (f) {
        f->SetS();
        // Both links belong to the old f and z, so next is read before z changes.
        Face* next = f->VFp(z);
        z = f->VFi(z);
        f = next;
    }
}

} // namespace

filter_sharp_triangles_v2::filter_sharp_triangles_v2() : impl(new Impl()) {}

filter_sharp_triangles_v2::~filter_sharp_triangles_v2()
{
    delete impl;
}

void filter_sharp_triangles_v2::set_mesh_data(TriMesh& mesh)
{
    impl->tri_mesh = &mesh;
    // Clearing the flags would bring deleted faces back.
    tri::compact_face_vector(mesh);
    tri::compact_vertex_vector(mesh);
    // This leaves the work lists empty, so the rebuild after it only merges coincident vertices
    // and drops the faces that collapse.
    prepare();
    rebuild();
}

void filter_sharp_triangles_v2::set_filter_params(double length, double angle_degrees)
{
    impl->length_sq = length * length;
    impl->cos_angle = std::cos(angle_degrees / 180.0 * 3.141592653589793);
}

void filter_sharp_triangles_v2::set_iter_num(int n)
{
    impl->iterations = n;
}

void filter_sharp_triangles_v2::prepare()
{
    TriMesh& m = *impl->tri_mesh;
    for (Face& f : m.face) {
        // This also clears the last pass's selection, so faces skipped then can be treated now.
        f.Flags() = 0;
        Eigen::Vector3f n = (f.P(1) - f.P(0)).cross(f.P(2) - f.P(0));
        const float len = n.norm();
        // A face without area keeps a zero normal; its dot product with a neighbour is 0, which
        // counts as a crease for limits under 90 degrees.
        if (len > 0.f)
            n /= len;
        f.N() = n;
    }
    tri::update_topology_face_face(m);
    tri::update_topology_vertex_face(m);
    impl->doomed_faces.clear();
    impl->new_faces.clear();
    impl->sharp_faces.clear();
    impl->apex_corner.clear();
}

void filter_sharp_triangles_v2::detect_sharp_triangles(std::vector<int>& out)
{
    out.clear();
    if (!impl->tri_mesh)
        return;
    prepare();
    TriMesh& m = *impl->tri_mesh;
    impl->apex_corner.assign(size_t(m.fn), 0);
    for (size_t i = 0; i < m.face.size() && i < impl->apex_corner.size(); ++i) {
        const Face& f = m.face[i];
        int apex = 0;
        float lowest = corner_height_sq(f, 0);
        for (int k = 1; k < 3; ++k) {
            const float h = corner_height_sq(f, k);
            // The lowest height stands on the longest edge; among equal heights the first corner
            // wins.
            if (h < lowest) {
                lowest = h;
                apex = k;
            }
        }
        impl->apex_corner[i] = apex;
        bool has_neighbour = false;
        double crease = 0.0;
        for (int k = 0; k < 3; ++k) {
            const Face* g = f.FFp(k);
            if (!g || g == &f)
                continue;
            const double d = f.N().dot(g->N());
            crease = has_neighbour ? std::min(crease, d) : d;
            has_neighbour = true;
        }
        // Both tests must hold: at 60 degrees cos_angle is 0.5, so a low face with a neighbour at
        // 0.3 is reported. A face without neighbours is not.
        if (has_neighbour && double(lowest) < impl->length_sq && crease < impl->cos_angle)
            out.push_back(int(i));
    }
    impl->sharp_faces = out;
}

void filter_sharp_triangles_v2::pass_caps()
{
    TriMesh& m = *impl->tri_mesh;
    for (const int i : impl->sharp_faces) {
        Face* f = &m.face[size_t(i)];
        if (f->IsS())
            continue;
        const int corner = impl->apex_corner[size_t(i)];
        const Apex x = apex_of(*f, corner);
        if (!(x.s > impl->foot_sq_min && x.s < impl->foot_sq_max))
            continue;
        const int edge = (corner + 1) % 3;
        Face* e = f->FFp(edge);
        // On a border edge there is nothing to flip with: the cap stays, so the surface never
        // opens.
        if (!e || e == f)
            continue;
        // The corner of e off the shared edge.
        Vertex* far = e->V((f->FFi(edge) + 2) % 3);
        x.p->P() = ((x.p->P().cast<double>() + x.foot) / 2.0).cast<float>();
        // Selecting both faces and their neighbours makes later caps in this pass skip them, as
        // their adjacency still describes the surface before the flip.
        select_with_neighbours(f);
        impl->doomed_faces.push_back(f);
        select_with_neighbours(e);
        impl->doomed_faces.push_back(e);
        // In the quad p, b, far, a the diagonal b-a is replaced by p-far, and both new faces turn
        // the way f did.
        impl->new_faces.push_back({x.p, x.b, far});
        impl->new_faces.push_back({x.p, far, x.a});
    }
}

void filter_sharp_triangles_v2::pass_needles()
{
    TriMesh& m = *impl->tri_mesh;
    for (const int i : impl->sharp_faces) {
        Face* f = &m.face[size_t(i)];
        if (f->IsS())
            continue;
        const Apex x = apex_of(*f, impl->apex_corner[size_t(i)]);
        Vertex* u;
        Vertex* w;
        // With an edge of 8 and the foot 0.5 from b, s is about 0.0039, so p and b merge; near the
        // other end it is a and p.
        if (x.s <= impl->foot_sq_min) {
            u = x.p;
            w = x.b;
        } else if (x.s >= impl->foot_sq_max) {
            u = x.a;
            w = x.p;
        } else {
            continue;
        }
        // With the faces around both ends selected, no later needle in this pass moves u or w
        // again.
        select_around(u);
        select_around(w);
        const Eigen::Vector3f mid = (u->P() + w->P()) / 2.f;
        // Only positions change here; rebuild joins the two vertices because they now coincide
        // exactly.
        u->P() = mid;
        w->P() = mid;
    }
}

void filter_sharp_triangles_v2::rebuild()
{
    TriMesh& m = *impl->tri_mesh;
    // Deletion comes before add_faces, which may move the face array and leave these pointers
    // dangling.
    for (Face* f : impl->doomed_faces) {
        if (f->IsD())
            continue;
        f->SetD();
        --m.fn;
    }
    if (!impl->new_faces.empty()) {
        const size_t first = tri::add_faces(m, impl->new_faces.size());
        for (size_t i = 0; i < impl->new_faces.size(); ++i)
            for (int k = 0; k < 3; ++k)
                m.face[first + i].V(k) = impl->new_faces[i][size_t(k)];
    }
    impl->doomed_faces.clear();
    impl->new_faces.clear();
    // Merging comes first: it gives a collapsed needle a repeated corner, which the loop below
    // looks for. Vertices left without a face go next, then the arrays are compacted.
    tri::remove_duplicate_vertex(m, true);
    for (Face& f : m.face) {
        if (f.IsD())
            continue;
        if (f.V(0) == f.V(1) || f.V(1) == f.V(2) || f.V(2) == f.V(0)) {
            f.SetD();
            --m.fn;
        }
    }
    tri::remove_unreferenced_vertex(m);
    tri::compact_face_vector(m);
    tri::compact_vertex_vector(m);
}

bool filter_sharp_triangles_v2::apply_resolve_sharp_triangles()
{
    if (!impl->tri_mesh)
        return true;
    std::vector<int> sharp;
    for (int it = 0; it < impl->iterations; ++it) {
        // Two rounds, as the first skips faces selected beside a change. Each detects afresh
        // because rebuild renumbers faces; two iterations make 2 * (2 + 2) = 8 detections.
        for (int k = 0; k < 2; ++k) {
            detect_sharp_triangles(sharp);
            pass_caps();
            rebuild();
        }
        for (int k = 0; k < 2; ++k) {
            detect_sharp_triangles(sharp);
            pass_needles();
            rebuild();
        }
    }
    return true;
}

} // namespace bv
