/*
 * Grows, compacts and repairs a triangle mesh whose faces and vertices point straight into two
 * vectors. Operations that may move or renumber elements first turn the affected pointers into
 * indices, then change the storage, then rebuild the pointers. Deletion takes two steps: an
 * element is flagged and the live count lowered, and a later compaction squeezes the flagged ones
 * out. The counts vn and fn therefore track live elements, while the vector sizes also include
 * flagged ones. Vertex splitting walks the face-face links, so those must be built first.
 */
#include "bv_core/bv_core.h"

#include "ParallelLoops.h"

#include <algorithm>
#include <limits>

namespace bv {

TriMesh::~TriMesh() = default;

// The counts and the box are reset with the vectors because compaction compares vn and fn with the
// vector sizes.
void TriMesh::Clear()
{
    vert.clear();
    face.clear();
    vn = 0;
    fn = 0;
    bbox.setEmpty();
}

namespace tri {
namespace {

// Stands for a null pointer in index form, as 0 is a valid element index.
constexpr size_t kNone = std::numeric_limits<size_t>::max();

// The pointer must point into v's current array, so indices have to be taken before the vector
// moves.
template <class T> size_t index_of(const std::vector<T>& v, const T* p)
{
    return p ? size_t(p - v.data()) : kNone;
}

template <class T> T* pointer_at(std::vector<T>& v, size_t i)
{
    return i == kNone ? nullptr : v.data() + i;
}

// Every face-to-vertex pointer as an index, so that vert may move.
std::vector<size_t> vertex_refs(const TriMesh& m)
{
    std::vector<size_t> refs(m.face.size() * 3);
    for (size_t f = 0; f < m.face.size(); ++f)
        for (int k = 0; k < 3; ++k)
            refs[3 * f + k] = index_of(m.vert, m.face[f].V(k));
    return refs;
}

struct FaceRefs
{
    // ff and vf hold three entries per face, corner k of face f at 3 * f + k; vertex_vf holds one
    // per vertex.
    std::vector<size_t> ff, vf, vertex_vf;
};

// Every pointer to a face (face-face, vertex-face of faces and vertices) as an index.
FaceRefs face_refs(const TriMesh& m)
{
    FaceRefs r;
    r.ff.resize(m.face.size() * 3);
    r.vf.resize(m.face.size() * 3);
    r.vertex_vf.resize(m.vert.size());
    for (size_t f = 0; f < m.face.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            r.ff[3 * f + k] = index_of(m.face, m.face[f].FFp(k));
            r.vf[3 * f + k] = index_of(m.face, m.face[f].VFp(k));
        }
    for (size_t v = 0; v < m.vert.size(); ++v)
        r.vertex_vf[v] = index_of(m.face, m.vert[v].VFp());
    return r;
}

// An element that was dropped has kNone in remap, so links to it end up null.
size_t remap_index(const std::vector<size_t>& remap, size_t i)
{
    return (i == kNone || i >= remap.size()) ? kNone : remap[i];
}

// A null remap means the faces kept their indices, as after growth; compaction passes its
// old-to-new table.
void restore_face_refs(TriMesh& m, const FaceRefs& r, const std::vector<size_t>* remap)
{
    auto map = [&](size_t i) { return remap ? remap_index(*remap, i) : i; };
    // Elements added after the indices were taken keep their null links.
    for (size_t f = 0; f < r.ff.size() / 3; ++f)
        for (int k = 0; k < 3; ++k) {
            m.face[f].FFp(k) = pointer_at(m.face, map(r.ff[3 * f + k]));
            m.face[f].VFp(k) = pointer_at(m.face, map(r.vf[3 * f + k]));
        }
    for (size_t v = 0; v < r.vertex_vf.size(); ++v)
        m.vert[v].VFp() = pointer_at(m.face, map(r.vertex_vf[v]));
}

// Moves v to storage for at least first + n entries, grown as the vector's own growth would,
// and faults in the new entries' pages on all threads, so that the serial construction of a
// large mesh's elements only writes memory the kernel has already cleared.
template <class T> void grow_storage(std::vector<T>& v, size_t first, size_t n)
{
    // Capacity at least doubles: with 100 elements, adding 10 reserves 200, while adding 300
    // reserves 400.
    details::reserve_large(v, first + std::max(first, n));
    details::prefault_parallel(v.data() + first, n * sizeof(T));
}

} // namespace

// Appends n vertices and returns the index of the first. Vertex pointers held by a caller may
// dangle afterwards; the faces' own pointers are repaired here.
size_t add_vertices(TriMesh& m, size_t n)
{
    const size_t first = m.vert.size();
    if (first + n > m.vert.capacity()) {
        // Must come before the storage moves, since the indices are measured from the old array's
        // start.
        const std::vector<size_t> refs = vertex_refs(m);
        grow_storage(m.vert, first, n);
        m.vert.resize(first + n);
        for (size_t f = 0; f < m.face.size(); ++f)
            for (int k = 0; k < 3; ++k)
                m.face[f].V(k) = pointer_at(m.vert, refs[3 * f + k]);
    } else {
        // Within capacity resize leaves the elements in place, so no pointer needs repair.
        m.vert.resize(first + n);
    }
    m.vn += int(n);
    return first;
}

size_t add_faces(TriMesh& m, size_t n)
{
    const size_t first = m.face.size();
    if (first + n > m.face.capacity()) {
        // Face addresses are held by the faces themselves and by the vertices, so both sets are
        // saved. V pointers are unaffected, as vert does not move.
        const FaceRefs refs = face_refs(m);
        grow_storage(m.face, first, n);
        m.face.resize(first + n);
        restore_face_refs(m, refs, nullptr);
    } else {
        m.face.resize(first + n);
    }
    m.fn += int(n);
    return first;
}

void compact_vertex_vector(TriMesh& m)
{
    // Relies on vn being exact: equality means there is nothing flagged to squeeze out.
    if (size_t(m.vn) == m.vert.size())
        return;
    const std::vector<size_t> refs = vertex_refs(m);
    std::vector<size_t> remap(m.vert.size(), kNone);
    size_t live = 0;
    for (size_t v = 0; v < m.vert.size(); ++v) {
        if (m.vert[v].IsD())
            continue;
        remap[v] = live;
        // live never exceeds v, so copying forward cannot overwrite a vertex still to be read.
        // With vertex 1 of 0, 1, 2 deleted, remap is 0, kNone, 1 and vertex 2 lands in slot 1.
        if (live != v)
            m.vert[live] = m.vert[v];
        ++live;
    }
    m.vert.resize(live);
    for (size_t f = 0; f < m.face.size(); ++f)
        for (int k = 0; k < 3; ++k)
            m.face[f].V(k) = pointer_at(m.vert, remap_index(remap, refs[3 * f + k]));
    m.vn = int(live);
}

void compact_face_vector(TriMesh& m)
{
    if (size_t(m.fn) == m.face.size())
        return;
    FaceRefs refs = face_refs(m);
    std::vector<size_t> remap(m.face.size(), kNone);
    size_t live = 0;
    for (size_t f = 0; f < m.face.size(); ++f) {
        if (m.face[f].IsD())
            continue;
        remap[f] = live;
        if (live != f) {
            // The copied links still hold old addresses; restore_face_refs overwrites them below.
            m.face[live] = m.face[f];
            for (int k = 0; k < 3; ++k) {
                // The rows of refs move with their faces, but the values in them stay old indices
                // until remap translates them.
                refs.ff[3 * live + k] = refs.ff[3 * f + k];
                refs.vf[3 * live + k] = refs.vf[3 * f + k];
            }
        }
        ++live;
    }
    m.face.resize(live);
    // restore_face_refs takes its face count from ff, so leftover rows would make it write past
    // the shortened face vector.
    refs.ff.resize(3 * live);
    refs.vf.resize(3 * live);
    restore_face_refs(m, refs, &remap);
    m.fn = int(live);
}

// Only flags the vertices and returns how many; compact_vertex_vector removes them. Vertices used
// by deleted faces alone count as unreferenced.
int remove_unreferenced_vertex(TriMesh& m)
{
    std::vector<char> used(m.vert.size(), 0);
    for (const Face& f : m.face) {
        if (f.IsD())
            continue;
        for (int k = 0; k < 3; ++k)
            if (f.V(k))
                used[index_of(m.vert, f.V(k))] = 1;
    }
    int removed = 0;
    for (size_t v = 0; v < m.vert.size(); ++v) {
        if (m.vert[v].IsD() || used[v])
            continue;
        m.vert[v].SetD();
        // Without this, compact_vertex_vector would see equal counts and return early.
        --m.vn;
        ++removed;
    }
    return removed;
}

// Threads a linked list of incident faces through the mesh: the vertex holds the head, and each
// face corner holds the next face and the corner there. Live faces need three non-null vertices.
void update_topology_vertex_face(TriMesh& m)
{
    for (Vertex& v : m.vert) {
        v.VFp() = nullptr;
        v.VFi() = 0;
    }
    for (Face& f : m.face) {
        if (f.IsD())
            continue;
        for (int k = 0; k < 3; ++k) {
            Vertex* v = f.V(k);
            // Pushes the face at the front, so the old head becomes its successor. If faces 2 and
            // 5 share v, v leads to 5, then 2, then null.
            f.VFp(k) = v->VFp();
            f.VFi(k) = int8_t(v->VFi());
            v->VFp() = &f;
            v->VFi() = k;
        }
    }
}

namespace {

int corner_of(const Face* f, const Vertex* v)
{
    for (int k = 0; k < 3; ++k)
        if (f->V(k) == v)
            return k;
    return -1;
}

// The faces reachable from start across the edges that meet at v.
std::vector<Face*> fan_at(Face* start, Vertex* v)
{
    std::vector<Face*> fan{start};
    // The visited flag keeps a face from entering the fan twice. It must be clear on entry, and is
    // cleared again before returning.
    start->SetV();
    // Indexed because push_back may reallocate the fan while it is being walked.
    for (size_t i = 0; i < fan.size(); ++i) {
        Face* f = fan[i];
        const int c = corner_of(f, v);
        // Edge e joins corners e and e + 1, so corner c touches edges c and c + 2 modulo 3: for
        // corner 0, edges 0 and 2.
        for (int e : {c, (c + 2) % 3}) {
            Face* g = f->FFp(e);
            // A border edge links a face to itself, hence the g == f test.
            if (!g || g == f || g->IsD() || g->IsV() || corner_of(g, v) < 0)
                continue;
            g->SetV();
            fan.push_back(g);
        }
    }
    for (Face* f : fan)
        f->ClearV();
    return fan;
}

} // namespace

// Gives a separate vertex to one fan wherever the faces at a vertex are not all connected through
// edges meeting there. Returns the number of vertices added.
int split_non_manifold_vertex(TriMesh& m, float move_threshold)
{
    std::vector<int> face_count(m.vert.size(), 0);
    for (const Face& f : m.face) {
        if (f.IsD())
            continue;
        for (int k = 0; k < 3; ++k)
            ++face_count[index_of(m.vert, f.V(k))];
    }
    struct Split
    {
        // An index, since add_vertices may move vert.
        size_t vertex;
        std::vector<size_t> fan;
    };
    std::vector<Split> splits;
    std::vector<char> seen(m.vert.size(), 0);
    for (Face& f : m.face) {
        if (f.IsD())
            continue;
        for (int k = 0; k < 3; ++k) {
            const size_t v = index_of(m.vert, f.V(k));
            if (seen[v])
                continue;
            seen[v] = 1;
            const std::vector<Face*> fan = fan_at(&f, f.V(k));
            // A fan holding every face at the vertex needs no split. Where two cones of 6 faces
            // touch at their tips, the count is 12 but the fan has 6, so it is recorded.
            if (int(fan.size()) >= face_count[v])
                continue;
            Split s{v, {}};
            for (Face* g : fan)
                s.fan.push_back(index_of(m.face, g));
            splits.push_back(std::move(s));
        }
    }
    if (splits.empty())
        return 0;
    const size_t first = add_vertices(m, splits.size());
    for (size_t i = 0; i < splits.size(); ++i) {
        Vertex* old_v = &m.vert[splits[i].vertex];
        Vertex* new_v = &m.vert[first + i];
        Eigen::Vector3f offset = Eigen::Vector3f::Zero();
        for (size_t fi : splits[i].fan) {
            Face& g = m.face[fi];
            offset += (g.P(0) + g.P(1) + g.P(2)) / 3.0f - old_v->P();
        }
        // Shifts the copy towards the mean of the fan's face centres: with a threshold of 0.2 and
        // a mean offset of (1, 0, 0), it moves by 0.2 in x. Faces outside the fan keep the old
        // vertex.
        new_v->P() = old_v->P() + move_threshold * offset / float(splits[i].fan.size());
        for (size_t fi : splits[i].fan)
            for (int k = 0; k < 3; ++k)
                if (m.face[fi].V(k) == old_v)
                    m.face[fi].V(k) = new_v;
    }
    return int(splits.size());
}

} // namespace tri
} // namespace bv
