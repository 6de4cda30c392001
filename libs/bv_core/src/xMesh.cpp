/*
 * Keeps an indexed mesh as parallel arrays and handles their copying, moving, filling and growth.
 * points is paired with v_flags and faces with f_flags; resize, add_data and move_in give each
 * pair one length again. They also drop topology_built and manifold_flag, because the link arrays
 * describe the lists as they were. delete_v walks those links, so they must be filled for the
 * current lists before it is called.
 */
#include "bv_core/bv_core.h"

#include "ParallelLoops.h"

#include <utility>

namespace bv {

const size_t xMesh::INVALID;

xMesh::xMesh() = default;

xMesh::xMesh(const xMesh& other) = default;

// Vector move construction already leaves the source vectors empty, so no clearing follows here as
// it does in the move assignment.
xMesh::xMesh(xMesh&& other)
    : points(std::move(other.points)),
      v_flags(std::move(other.v_flags)),
      faces(std::move(other.faces)),
      f_flags(std::move(other.f_flags)),
      topology_built(other.topology_built),
      manifold_flag(other.manifold_flag),
      ff_links(std::move(other.ff_links)),
      vf_heads(std::move(other.vf_heads)),
      vf_links(std::move(other.vf_links))
{
}

xMesh::~xMesh() = default;

xMesh& xMesh::operator=(const xMesh& other)
{
    if (this != &other) {
        points = other.points;
        v_flags = other.v_flags;
        faces = other.faces;
        f_flags = other.f_flags;
        topology_built = other.topology_built;
        manifold_flag = other.manifold_flag;
        ff_links = other.ff_links;
        vf_heads = other.vf_heads;
        vf_links = other.vf_links;
    }
    return *this;
}

xMesh& xMesh::operator=(xMesh&& other)
{
    // Without this test a self-move would run into the clears below and empty the mesh.
    if (this != &other) {
        points = std::move(other.points);
        v_flags = std::move(other.v_flags);
        faces = std::move(other.faces);
        f_flags = std::move(other.f_flags);
        topology_built = other.topology_built;
        manifold_flag = other.manifold_flag;
        ff_links = std::move(other.ff_links);
        vf_heads = std::move(other.vf_heads);
        vf_links = std::move(other.vf_links);
        // A moved-from vector is only guaranteed valid; the source must come back empty.
        other.points.clear();
        other.v_flags.clear();
        other.faces.clear();
        other.f_flags.clear();
        other.ff_links.clear();
        other.vf_heads.clear();
        other.vf_links.clear();
    }
    return *this;
}

void xMesh::clear()
{
    points.clear();
    v_flags.clear();
    faces.clear();
    f_flags.clear();
    ff_links.clear();
    vf_heads.clear();
    vf_links.clear();
    topology_built = false;
    manifold_flag = false;
}

void xMesh::resize(size_t nv, size_t nf)
{
    points.resize(nv);
    v_flags.resize(nv, 0);
    faces.resize(nf);
    f_flags.resize(nf, 0);
    topology_built = false;
    manifold_flag = false;
}

// Face indices are appended unchanged, so fcs must already count from the start of the combined
// point list: with 100 points present, the first new point is 100.
void xMesh::add_data(const std::vector<Eigen::Vector3f>& pts, const std::vector<Face>& fcs)
{
    points.insert(points.end(), pts.begin(), pts.end());
    faces.insert(faces.end(), fcs.begin(), fcs.end());
    v_flags.resize(points.size(), 0);
    f_flags.resize(faces.size(), 0);
    topology_built = false;
    manifold_flag = false;
}

void xMesh::move_in(std::vector<Eigen::Vector3f>& pts, std::vector<Face>& fcs)
{
    // Emptying first means the swaps hand the caller empty vectors, not the old mesh.
    clear();
    points.swap(pts);
    faces.swap(fcs);
    details::assign_zeros(v_flags, points.size());
    details::assign_zeros(f_flags, faces.size());
}

void xMesh::move_out(std::vector<Eigen::Vector3f>& pts, std::vector<Face>& fcs)
{
    points.swap(pts);
    faces.swap(fcs);
    // Whatever the caller's vectors held has been swapped in here and is discarded now.
    clear();
}

namespace {

// v.reserve(n), with the new storage's pages for v's entries faulted in on all threads before
// the entries are copied over.
template <class T>
void reserve_faulted(std::vector<T>& v, size_t n)
{
    if (v.capacity() >= n)
        return;
    std::vector<T> grown;
    details::reserve_large(grown, n);
    details::prefault_parallel(grown.data(), v.size() * sizeof(T));
    grown.assign(v.begin(), v.end());
    v.swap(grown);
}

} // namespace

void xMesh::require_more_capacity()
{
    const size_t nv = points.empty() ? 10240 : points.size();
    // Grows when capacity is below one and a half times the size: 1000 points with capacity 1400
    // give 1.4 and reserve 2000, while capacity 1500 stays. An empty mesh counts as 10240 points
    // and reserves 20480.
    if (static_cast<float>(points.capacity()) / static_cast<float>(nv) < 1.5f) {
        reserve_faulted(points, 2 * nv);
        reserve_faulted(v_flags, 2 * nv);
        reserve_faulted(vf_heads, 2 * nv);
    }
    const size_t nf = faces.empty() ? 2 * nv : faces.size();
    if (static_cast<float>(faces.capacity()) / static_cast<float>(nf) < 1.5f) {
        reserve_faulted(faces, 2 * nf);
        reserve_faulted(f_flags, 2 * nf);
        reserve_faulted(ff_links, 2 * nf);
        reserve_faulted(vf_links, 2 * nf);
    }
}

// Flags the faces around v by following its corner list, where c[0] is a face and c[1] a corner in
// it, up to INVALID. Nothing is erased, so indices stay valid.
void xMesh::delete_v(size_t v)
{
    v_flags[v] = 1;
    for (CornerRef c = vf_heads[v]; c[0] != INVALID; c = vf_links[c[0]][c[1]])
        f_flags[c[0]] = 1;
}

} // namespace bv
