// Clean-ups, copies and vertex clustering on TriMesh.
#include "bv_core/bv_core.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace bv::tri {

void compact_every_vector(TriMesh& m)
{
    compact_vertex_vector(m);
    compact_face_vector(m);
}

Eigen::AlignedBox3f update_bounding_box(TriMesh& m)
{
    m.bbox.setEmpty();
    for (const Vertex& v : m.vert)
        if (!v.IsD())
            m.bbox.extend(v.P());
    return m.bbox;
}

void update_normal_per_face(TriMesh& m)
{
    for (Face& f : m.face)
        if (!f.IsD())
            f.N() = (f.P(1) - f.P(0)).cross(f.P(2) - f.P(0));
}

int remove_duplicate_vertex(TriMesh& m, bool remove_degenerate_faces)
{
    std::vector<Vertex*> order;
    for (Vertex& v : m.vert)
        if (!v.IsD())
            order.push_back(&v);
    // Lexicographic by position, then by address, so that each run starts with its lowest index.
    std::sort(order.begin(), order.end(), [](const Vertex* a, const Vertex* b) {
        const Eigen::Vector3f& p = a->P();
        const Eigen::Vector3f& q = b->P();
        if (p.x() != q.x())
            return p.x() < q.x();
        if (p.y() != q.y())
            return p.y() < q.y();
        if (p.z() != q.z())
            return p.z() < q.z();
        return a < b;
    });
    std::vector<Vertex*> target(m.vert.size(), nullptr);
    int merged = 0;
    for (size_t i = 0; i < order.size();) {
        size_t j = i + 1;
        while (j < order.size() && order[j]->P() == order[i]->P()) {
            target[size_t(order[j] - m.vert.data())] = order[i];
            order[j]->SetD();
            --m.vn;
            ++merged;
            ++j;
        }
        i = j;
    }
    for (Face& f : m.face) {
        if (f.IsD())
            continue;
        for (int k = 0; k < 3; ++k)
            if (f.V(k))
                if (Vertex* t = target[size_t(f.V(k) - m.vert.data())])
                    f.V(k) = t;
        if (remove_degenerate_faces && (f.V(0) == f.V(1) || f.V(1) == f.V(2) || f.V(2) == f.V(0))) {
            f.SetD();
            --m.fn;
        }
    }
    return merged;
}

void mesh_copy(TriMesh& dst, const TriMesh& src)
{
    dst.Clear();
    std::vector<size_t> remap(src.vert.size(), 0);
    size_t nv = 0, nf = 0;
    for (size_t v = 0; v < src.vert.size(); ++v)
        if (!src.vert[v].IsD())
            remap[v] = nv++;
    for (const Face& f : src.face)
        nf += f.IsD() ? 0 : 1;
    add_vertices(dst, nv);
    add_faces(dst, nf);
    for (size_t v = 0; v < src.vert.size(); ++v) {
        if (src.vert[v].IsD())
            continue;
        Vertex& out = dst.vert[remap[v]];
        const Vertex& in = src.vert[v];
        out.P() = in.P();
        out.N() = in.N();
        out.C() = in.C();
        out.Flags() = in.Flags();
    }
    size_t next = 0;
    for (const Face& f : src.face) {
        if (f.IsD())
            continue;
        Face& out = dst.face[next++];
        out.N() = f.N();
        out.Flags() = f.Flags();
        for (int k = 0; k < 3; ++k)
            out.V(k) = &dst.vert[remap[size_t(f.V(k) - src.vert.data())]];
    }
}

namespace {

using CellKey = std::array<int64_t, 3>;

struct Cell
{
    Eigen::Vector3d position_sum = Eigen::Vector3d::Zero();
    Eigen::Vector3f normal_sum = Eigen::Vector3f::Zero();
    int corners = 0;
    size_t order = 0;
};

// The three cells of a face, rotated to start at the smallest cell id so that a face keeps its
// orientation; sorted instead when orientation does not count.
std::array<size_t, 3> face_key(std::array<size_t, 3> c, bool keep_orientation)
{
    if (!keep_orientation) {
        std::sort(c.begin(), c.end());
        return c;
    }
    const size_t first = size_t(std::min_element(c.begin(), c.end()) - c.begin());
    return {c[first], c[(first + 1) % 3], c[(first + 2) % 3]};
}

} // namespace

void clustering(TriMesh& m, const Eigen::AlignedBox3f& box, float cell_size, bool duplicate_faces)
{
    if (!(cell_size > 0.f) || !std::isfinite(cell_size) || box.isEmpty())
        return;
    // One spare cell around the box keeps boundary corners off the grid's edge. In double, so
    // that the box's own low corner lands inside its cell, not on the rounded edge below.
    const Eigen::Vector3d origin = box.min().cast<double>() - Eigen::Vector3d::Constant(double(cell_size));
    std::map<CellKey, Cell> cells;
    auto cell_of = [&](const Eigen::Vector3f& p) -> Cell& {
        CellKey key;
        // Clamped so that a tiny cell over a wide box cannot overflow the key.
        for (int c = 0; c < 3; ++c)
            key[size_t(c)] =
                int64_t(std::clamp(std::floor((double(p[c]) - origin[c]) / double(cell_size)), -9e18, 9e18));
        auto [it, added] = cells.try_emplace(key);
        if (added)
            it->second.order = cells.size() - 1;
        return it->second;
    };
    std::vector<std::array<size_t, 3>> faces;
    std::map<std::array<size_t, 3>, size_t> seen_faces;
    for (const Face& f : m.face) {
        if (f.IsD())
            continue;
        std::array<size_t, 3> c;
        for (int k = 0; k < 3; ++k) {
            Cell& cell = cell_of(f.P(k));
            cell.position_sum += f.P(k).cast<double>();
            cell.normal_sum += f.N();
            ++cell.corners;
            c[size_t(k)] = cell.order;
        }
        if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])
            continue;
        if (seen_faces.emplace(face_key(c, duplicate_faces), faces.size()).second)
            faces.push_back(c);
    }
    m.Clear();
    add_vertices(m, cells.size());
    add_faces(m, faces.size());
    for (const auto& entry : cells) {
        const Cell& cell = entry.second;
        Vertex& v = m.vert[cell.order];
        v.P() = (cell.position_sum / double(cell.corners)).cast<float>();
        v.N() = cell.normal_sum / float(cell.corners);
    }
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k)
            m.face[i].V(k) = &m.vert[faces[i][size_t(k)]];
}

} // namespace bv::tri
