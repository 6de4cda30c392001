// Offset engine, second half: the input faces cut at the open boundary become fans through
// the inserted nodes, the band's border becomes one vertex per crossed cell and one
// quadrilateral per crossed grid edge, the vertices relax toward least-squares points of the
// crossings, and the quadrilaterals are split into triangles.
#include "bv_offset/bv_offset.h"

#include "ClosestPointModel.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <utility>

namespace bv {
namespace {

// Cells around a grid edge, as offsets from its lower node, per axis; their order makes the
// quadrilateral turn counter-clockwise about the axis.
constexpr int CELL_OFFSETS[3][4][3] = {
    {{0, -1, -1}, {0, 0, -1}, {0, 0, 0}, {0, -1, 0}},
    {{-1, 0, -1}, {-1, 0, 0}, {0, 0, 0}, {0, 0, -1}},
    {{-1, -1, 0}, {0, -1, 0}, {0, 0, 0}, {-1, 0, 0}},
};
// At most this many faces of a vertex feed its least-squares point.
constexpr int QEF_SAMPLES = 10;
constexpr int NORMAL_SWEEPS = 5;
// Singular values this far below the largest carry no direction the samples pin down.
constexpr double QEF_RATIO = 0.05;
constexpr double SVD_TOLERANCE = 1e-6;

// The index is read after the append, so numbering starts at 1 and follows list order.
MeshNode* new_node(MeshPatch* patch, const Eigen::Vector3d& at)
{
    MeshNode* n = new MeshNode;
    n->SetPosition(at);
    n->owner = patch;
    patch->nodes.Append(n);
    n->index = patch->nodes.Count();
    return n;
}

// Creates the edge and puts it in the patch, no more. AddTriangle and AddQuad append it to the
// edge lists of both end nodes, where they look for an edge to share.
MeshEdge* new_edge(MeshPatch* patch, MeshNode* from, MeshNode* to)
{
    MeshEdge* e = new MeshEdge;
    e->start = from;
    e->end = to;
    e->owner = patch;
    patch->edges.Append(e);
    e->index = patch->edges.Count();
    return e;
}

// Sets the edge's face on the side the face runs along.
inline void link_side(MeshFace* f, int i)
{
    (f->directions[i] ? f->edges[i]->left : f->edges[i]->right) = f;
}

// The face on the other side of side i, or null.
inline MeshFace* face_across(const MeshFace* f, int i)
{
    return f->directions[i] ? f->edges[i]->right : f->edges[i]->left;
}

// flags[7] on a contour face means GenerateQuads took its normal from the distance field. Such a
// face keeps that normal through the sweeps and does not feed its neighbours' averages.
inline bool is_smoothed(const MeshFace* f)
{
    return f->type == OffsetMeshPatch::TYPE_CONTOUR && !f->flags[7];
}

} // namespace

// Replaces the faces on cut edges with fans. The order matters: mark, sort the inserted nodes,
// take faces and edges out, unlink them, and only then build, because the fans look up shared
// edges in the node lists. Taken elements are handed over in the two vectors, not deleted. Both
// vectors should be empty on entry, since the later loops run over their whole contents.
void OffsetMeshPatch::RetriangulateCutFaces(MeshPatch* patch, std::vector<MeshFace*>& removed_faces,
                                            std::vector<MeshEdge*>& removed_edges)
{
    for (MeshFace* f : patch->faces)
        f->flags[7] = false;
    for (MeshEdge* e : patch->edges) {
        e->flags[7] = !e->attached.IsEmpty();
        if (e->flags[7]) {
            if (e->left != nullptr)
                e->left->flags[7] = true;
            if (e->right != nullptr)
                e->right->flags[7] = true;
        }
    }
    // A face can list a side without being the edge's left or right face (a third face on an
    // edge); it must go too, or it would keep an edge that is about to be deleted.
    for (MeshFace* f : patch->faces)
        for (int i = 0; i < f->edge_count && !f->flags[7]; ++i)
            f->flags[7] = f->edges[i]->flags[7];

    for (MeshEdge* e : patch->edges) {
        if (!e->flags[7])
            continue;
        const Eigen::Vector3d from = e->start->Position();
        const Eigen::Vector3d along = e->end->Position() - from;
        std::vector<std::pair<double, MeshNode*>> keyed;
        for (MeshNode* n : e->attached) {
            // A node attached to several edges enters the patch once: the first edge sets its
            // owner and later edges find it set.
            if (n->owner == nullptr) {
                n->owner = patch;
                patch->nodes.Append(n);
                n->index = patch->nodes.Count();
            }
            // The key is the unnormalised projection on the edge, which is enough for ordering.
            // For an edge from (0,0,0) to (2,0,0), nodes at x = 1.5 and 0.5 get keys 3 and 1, so
            // the list ends up running from start to end, as the polygon walk below expects.
            keyed.emplace_back((n->Position() - from).dot(along), n);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        e->attached.Clear();
        for (const auto& k : keyed)
            e->attached.Append(k.second);
    }

    for (auto pos = patch->faces.Head(); pos != nullptr;) {
        auto here = pos;
        MeshFace* f = GLObList<MeshFace>::Next(pos);
        if (f->flags[7])
            removed_faces.push_back(patch->faces.RemoveNode(here));
    }
    for (auto pos = patch->edges.Head(); pos != nullptr;) {
        auto here = pos;
        MeshEdge* e = GLObList<MeshEdge>::Next(pos);
        if (e->flags[7])
            removed_edges.push_back(patch->edges.RemoveNode(here));
    }

    // The nodes' lists keep only what stays in the patch. They were filled in list order,
    // so removing the taken items leaves them as a rebuild from the kept elements would; only
    // nodes of taken elements are touched.
    for (MeshFace* f : removed_faces) {
        for (int i = 0; i < f->edge_count; ++i) {
            f->Vertex(i)->faces.RemoveItem(f);
            // Clearing these sides frees the uncut edges of a taken face, because AddTriangle
            // joins a triangle to an edge only where the side it needs is null.
            MeshEdge* e = f->edges[i];
            if (e->left != nullptr && e->left->flags[7])
                e->left = nullptr;
            if (e->right != nullptr && e->right->flags[7])
                e->right = nullptr;
        }
    }
    // AddTriangle searches these lists, so a taken edge left in one could be picked up by a new
    // triangle.
    for (MeshEdge* e : removed_edges) {
        e->start->edges.RemoveItem(e);
        e->end->edges.RemoveItem(e);
    }

    std::vector<MeshNode*> polygon;
    for (MeshFace* f : removed_faces) {
        polygon.clear();
        // Walks the sides in the face's own direction, adding the starting corner and then the
        // inserted nodes; the closing corner comes with the next side. A side run backwards starts
        // at its end node and reads its nodes from the tail. Triangle A, B, C with n1, n2 on AB
        // and m on CA gives A, n1, n2, B, C, m.
        for (int i = 0; i < f->edge_count; ++i) {
            MeshEdge* e = f->edges[i];
            if (f->directions[i]) {
                polygon.push_back(e->start);
                for (MeshNode* n : e->attached)
                    polygon.push_back(n);
            } else {
                polygon.push_back(e->end);
                for (auto pos = e->attached.Tail(); pos != nullptr;)
                    polygon.push_back(GLObList<MeshNode>::Prev(pos));
            }
            if (e->left == f)
                e->left = nullptr;
            if (e->right == f)
                e->right = nullptr;
        }
        FanFillPolygon(polygon, patch);
    }
}

// Puts a node at the mean of the polygon's nodes and joins it to the sides, so six nodes make six
// triangles. Inserted nodes count like corners and draw the centre toward a side that has many. An
// empty polygon adds nothing and returns null.
MeshNode* OffsetMeshPatch::FanFillPolygon(const std::vector<MeshNode*>& polygon, MeshPatch* patch)
{
    if (polygon.empty())
        return nullptr;
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const MeshNode* n : polygon)
        sum += n->Position();
    MeshNode* centre = new_node(patch, sum / double(polygon.size()));
    const size_t n = polygon.size();
    // This corner order runs the outer side from polygon[j] to polygon[j + 1], so the fan keeps
    // the orientation of the face it replaces.
    for (size_t j = 0; j + 1 < n; ++j)
        AddTriangle(polygon[j + 1], centre, polygon[j], patch, TYPE_FAN);
    AddTriangle(polygon[0], centre, polygon[n - 1], patch, TYPE_FAN);
    return centre;
}

// Reuses an edge only if the side it needs is free: left when the triangle runs along the edge,
// right when it runs against it. Neighbours with the same orientation therefore share one edge,
// while a third face, or one running the same way, gets a new edge between the same two nodes.
MeshFace* OffsetMeshPatch::AddTriangle(MeshNode* a, MeshNode* b, MeshNode* c, MeshPatch* patch, int32_t type)
{
    MeshNode* const corners[3] = {a, b, c};
    MeshEdge* sides[3];
    bool dirs[3];
    for (int i = 0; i < 3; ++i) {
        MeshNode* u = corners[i];
        MeshNode* w = corners[(i + 1) % 3];
        sides[i] = nullptr;
        // Newest edges first: a fan or hole triangle usually closes against the one just made.
        for (auto pos = u->edges.Tail(); pos != nullptr;) {
            MeshEdge* e = GLObList<MeshEdge>::Prev(pos);
            if (e->end == w && e->left == nullptr) {
                sides[i] = e;
                dirs[i] = true;
                break;
            }
            if (e->start == w && e->right == nullptr) {
                sides[i] = e;
                dirs[i] = false;
                break;
            }
        }
        if (sides[i] == nullptr) {
            sides[i] = new_edge(patch, u, w);
            u->edges.Append(sides[i]);
            w->edges.Append(sides[i]);
            dirs[i] = true;
        }
    }
    MeshFace* f = new MeshFace;
    f->type = type;
    f->owner = patch;
    patch->faces.Append(f);
    f->index = patch->faces.Count();
    f->edge_count = 3;
    for (int i = 0; i < 3; ++i) {
        f->edges[i] = sides[i];
        f->directions[i] = dirs[i];
        link_side(f, i);
    }
    for (MeshNode* n : corners)
        n->faces.Append(f);
    // flags[0] marks an edge that has a face on one side only, so the mark goes away when a second
    // triangle closes the edge.
    for (MeshEdge* e : sides)
        e->flags[0] = e->left == nullptr || e->right == nullptr;
    f->ComputePlane();
    return f;
}

MeshFace* OffsetMeshPatch::AddQuad(MeshNode* const w[4], MeshPatch* patch)
{
    MeshFace* f = new MeshFace;
    f->owner = patch;
    patch->faces.Append(f);
    f->index = patch->faces.Count();
    f->edge_count = 4;
    for (int i = 0; i < 4; ++i) {
        MeshNode* from = w[i];
        MeshNode* to = w[(i + 1) % 4];
        MeshEdge* side = nullptr;
        bool dir = true;
        for (MeshEdge* e : from->edges) {
            if (e->end == to && e->left == nullptr) {
                side = e;
                dir = true;
                break;
            }
            if (e->start == to && e->right == nullptr) {
                side = e;
                dir = false;
                break;
            }
        }
        if (side == nullptr) {
            side = new_edge(patch, from, to);
            from->edges.Append(side);
            to->edges.Append(side);
        }
        f->edges[i] = side;
        f->directions[i] = dir;
        link_side(f, i);
    }
    f->ComputePlane();
    for (int i = 0; i < 4; ++i)
        w[i]->faces.Append(f);
    f->type = TYPE_CONTOUR;
    return f;
}

// Along axis 0 from node (4, 2, 3) the cells are (4, 1, 2), (4, 2, 2), (4, 2, 3) and (4, 1, 3).
// The node's other two coordinates must be at least 1, or a cell index becomes -1.
void OffsetMeshPatch::CellsAroundEdge(int axis, const int64_t node[3], int64_t cells[4][3]) const
{
    for (int c = 0; c < 4; ++c)
        for (int a = 0; a < 3; ++a)
            cells[c][a] = node[a] + CELL_OFFSETS[axis][c][a];
}

// Starting l and k at 1 and stopping before resolution leaves out edges on the grid's outer
// border, which lack some of their four cells. The axes rotate: for axis 1 with index 2, l = 5 and
// k = 7, the lower node is (7, 2, 5).
template <class Body>
void OffsetMeshPatch::ForEachInnerCrossing(const Body& body) const
{
    for (int axis = 0; axis < 3; ++axis) {
        for (int64_t k = 1; k < resolution; ++k) {
            for (int64_t l = 1; l < resolution; ++l) {
                for (const EdgeCrossing* c = crossings[axis][size_t(CrossingListIndex(l, k))]; c != nullptr;
                     c = c->next) {
                    int64_t node[3];
                    node[axis] = c->index;
                    node[(axis + 1) % 3] = l;
                    node[(axis + 2) % 3] = k;
                    body(axis, node, *c);
                }
            }
        }
    }
}

// Places new cell vertices at the mean of their crossing points. During the walk a vertex's
// position holds the sum and its weight the count: points at x = 1 and x = 3 leave 4 and 2, which
// the last loop turns into 2. A second run would add points to finished means.
void OffsetMeshPatch::PlaceCellVertices(MeshPatch* patch)
{
    ForEachInnerCrossing([&](int axis, const int64_t node[3], const EdgeCrossing& c) {
        const Eigen::Vector3d p = NodePosition(node[0], node[1], node[2]);
        Eigen::Vector3d q = p;
        q[axis] += cell;
        const Eigen::Vector3d x = (1.0 - c.t) * p + c.t * q;
        int64_t cells[4][3];
        CellsAroundEdge(axis, node, cells);
        for (const auto& at : cells) {
            CellVertexEntry* entry = FindCellVertex(at[0], at[1], at[2]);
            if (entry == nullptr) {
                MeshNode* v = new_node(patch, Eigen::Vector3d::Zero());
                v->weight = 0.0;
                entry = PushCellVertex(at[0], at[1], int32_t(at[2]), v, false);
            }
            // The vertex of a boundary cell is an input node and must stay put, or the band would
            // part from the input surface.
            if (!entry->boundary_cell) {
                entry->vertex->SetPosition(entry->vertex->Position() + x);
                entry->vertex->weight += 1.0;
            }
        }
    });
    for (CellVertexEntry* head : columns)
        for (CellVertexEntry* c = head; c != nullptr; c = c->next)
            if (c->vertex->weight > 0.0)
                c->vertex->SetPosition(c->vertex->Position() / c->vertex->weight);
}

void OffsetMeshPatch::GenerateQuads(MeshPatch* patch, const details::ClosestPointModel& model, int mode)
{
    ForEachInnerCrossing([&](int axis, const int64_t node[3], const EdgeCrossing& c) {
        int64_t cells[4][3];
        CellsAroundEdge(axis, node, cells);
        // No null test is needed, provided PlaceCellVertices has run: it walks the same crossings
        // and leaves an entry in these four cells.
        MeshNode* w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = FindCellVertex(cells[i][0], cells[i][1], cells[i][2])->vertex;
        const bool inside = samples[size_t(SampleIndex(node[0], node[1], node[2]))].inside;
        // Unswapped, the corners face along the positive axis. With mode 0 and the lower node
        // inside, that points out of the inside region and is kept; with the lower node outside,
        // the order is reversed. Any other mode turns both cases round.
        if (inside != (mode == 0)) {
            std::swap(w[0], w[3]);
            std::swap(w[1], w[2]);
        }
        // An input node on a grid plane is the vertex of every boundary cell around it, so
        // two neighbouring corners can be one node: that side is left out (a triangle), or
        // the face altogether when fewer than three corners remain.
        MeshNode* ring[4];
        // Corners A, A, B, C give the ring A, B, C and a triangle; A, A, B, B leave two corners
        // and no face. The comparison is cyclic, so an equal first and last corner also merge.
        int corners = 0;
        for (int i = 0; i < 4; ++i)
            if (w[i] != w[(i + 3) % 4])
                ring[corners++] = w[i];
        if (corners < 3)
            return;
        MeshFace* f = corners == 4 ? AddQuad(w, patch) : AddTriangle(ring[0], ring[1], ring[2], patch, TYPE_CONTOUR);

        const Eigen::Vector3d p = NodePosition(node[0], node[1], node[2]);
        Eigen::Vector3d q = p;
        q[axis] += cell;
        f->sample_point = (1.0 - c.t) * p + c.t * q;
        f->flags[7] = false;
        if (c.offset_level) {
            // On the offset level the field's own gradient is the surface normal.
            const SignedDistanceResult r = SignedDistance(model, f->sample_point);
            const Eigen::Vector3d n = f->sample_point - r.closest;
            // The sign of this normal has no effect on the vertices: SolveCellQef multiplies it by
            // itself in its sums, and the sweeps leave these faces out. A length of 1e-8 or less
            // gives no reliable direction, so the plane normal is used below.
            const double length = n.norm();
            if (length > 1e-8) {
                f->sample_normal = n / length;
                f->flags[7] = true;
            }
        }
        if (!f->flags[7])
            f->sample_normal = f->normal;
    });
}

// Each pass averages neighbouring normals, then moves the vertices toward the point that best fits
// the planes through their crossings; the crossing points stay fixed. The closing loop clears
// flags[7] even with no passes, which forgets the normals taken from the distance field, so a
// second call would smooth those faces too.
void OffsetMeshPatch::SmoothSurface(MeshPatch* patch, int passes, double factor)
{
    struct Moving
    {
        MeshNode* vertex;
        int64_t i, j, k;
    };
    // Vertices of boundary cells are left out and so keep their place. The cell index is stored
    // because SolveCellQef confines its result to that cell.
    std::vector<Moving> moving;
    for (int64_t j = 0; j < resolution; ++j)
        for (int64_t i = 0; i < resolution; ++i)
            for (const CellVertexEntry* c = columns[size_t(ColumnIndex(i, j))]; c != nullptr; c = c->next)
                if (!c->boundary_cell)
                    moving.push_back({c->vertex, i, j, c->k});

    // Which faces are smoothed does not change during the passes; the input side, as large
    // as the input, is skipped once here instead of in every sweep.
    std::vector<MeshFace*> smoothed;
    for (MeshFace* f : patch->faces)
        if (is_smoothed(f))
            smoothed.push_back(f);

    for (int r = 1; r <= passes; ++r) {
        for (int sweep = 0; sweep < NORMAL_SWEEPS; ++sweep) {
            for (MeshFace* f : smoothed) {
                // The face's own normal weighs as much as one neighbour's: (0,0,1) with a single
                // neighbour (1,0,0) becomes about (0.707,0,0.707). Updates are in place, so the
                // result depends on face order. Normals that cancel out leave the old one
                // standing.
                Eigen::Vector3d sum = f->sample_normal;
                for (int i = 0; i < f->edge_count; ++i) {
                    const MeshFace* other = face_across(f, i);
                    if (other != nullptr && is_smoothed(other))
                        sum += other->sample_normal;
                }
                const double length = sum.norm();
                if (length > 1e-8)
                    f->sample_normal = sum / length;
            }
        }

        Eigen::Vector3d points[QEF_SAMPLES];
        Eigen::Vector3d normals[QEF_SAMPLES];
        for (const Moving& m : moving) {
            int count = 0;
            for (auto pos = m.vertex->faces.Head(); pos != nullptr && count < QEF_SAMPLES;) {
                const MeshFace* f = GLObList<MeshFace>::Next(pos);
                if (f->type != TYPE_CONTOUR)
                    continue;
                points[count] = f->sample_point;
                normals[count] = f->sample_normal;
                ++count;
            }
            if (count == 0)
                continue;
            const Eigen::Vector3d q = SolveCellQef(m.i, m.j, m.k, points, normals, count);
            m.vertex->SetPosition((1.0 - factor) * m.vertex->Position() + factor * q);
        }

        // The vertices have moved, so the next pass starts from fresh plane normals. The last pass
        // can skip this because the loop below recomputes the planes.
        if (r < passes) {
            for (MeshFace* f : smoothed) {
                f->ComputePlane();
                f->sample_normal = f->normal;
            }
        }
    }
    for (MeshFace* f : patch->faces) {
        f->flags[7] = false;
        f->ComputePlane();
    }
}

// Minimises the summed squared distances to the sample planes, stepping from the samples' mean.
// Points (1,0,0) and (0,1,0) with normals along x and y have the mean (0.5,0.5,0); the step
// (0.5,0.5,0) leads to (1,1,0), where the planes meet. count must be above zero, as the mean is
// divided by it.
Eigen::Vector3d OffsetMeshPatch::SolveCellQef(int64_t i, int64_t j, int64_t k, const Eigen::Vector3d* points,
                                              const Eigen::Vector3d* normals, int count) const
{
    const Eigen::Vector3d centre = NodePosition(i, j, k) + Eigen::Vector3d::Constant(cell / 2.0);
    const double half = cell / 2.0;
    Eigen::Vector3d mass = Eigen::Vector3d::Zero();
    for (int m = 0; m < count; ++m)
        mass += points[m];
    mass /= double(count);

    // Normal equations of the fit, written relative to the mean, so a direction dropped further
    // down leaves the point at the mean instead of pulling it toward the origin.
    double a_rows[3][3] = {};
    double b[3] = {};
    for (int m = 0; m < count; ++m) {
        const Eigen::Vector3d& n = normals[m];
        const double along = n.dot(points[m] - mass);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                a_rows[r][c] += n[r] * n[c];
            b[r] += n[r] * along;
        }
    }
    double u_rows[3][3] = {};
    double vt_rows[3][3] = {};
    double ut_rows[3][3] = {};
    double v_rows[3][3] = {};
    double* a[3] = {a_rows[0], a_rows[1], a_rows[2]};
    double* u[3] = {u_rows[0], u_rows[1], u_rows[2]};
    double* vt[3] = {vt_rows[0], vt_rows[1], vt_rows[2]};
    double* ut[3] = {ut_rows[0], ut_rows[1], ut_rows[2]};
    double* v[3] = {v_rows[0], v_rows[1], v_rows[2]};
    dense::svd(a, 3, 3, u, vt, SVD_TOLERANCE);
    dense::transpose(u, 3, 3, ut);
    dense::transpose(vt, 3, 3, v);

    double largest = 0.0;
    for (int d = 0; d < 3; ++d)
        if (std::fabs(a_rows[d][d]) > std::fabs(largest))
            largest = a_rows[d][d];
    double ut_b[3];
    dense::multiply(ut, 3, 3, b, ut_b);
    // The diagonal of a_rows now holds the singular values. For 4, 1 and 0.1 the ratios are 1,
    // 0.25 and 0.025, so the third direction is dropped. If the largest is below 1e-6, none is
    // kept and the result is the mean.
    for (int d = 0; d < 3; ++d) {
        const double s = a_rows[d][d];
        const bool kept = std::fabs(largest) >= 1e-6 && std::fabs(s / largest) >= QEF_RATIO;
        ut_b[d] = kept ? ut_b[d] / s : 0.0;
    }
    double w_raw[3];
    dense::multiply(v, 3, 3, ut_b, w_raw);
    const Eigen::Vector3d w(w_raw[0], w_raw[1], w_raw[2]);

    // Shorten the step, not the point, so the result stays on the line the samples chose.
    double d = 1.0;
    // With the mean at x = 0.5, a step of 1 and a cell from 0 to 1, d becomes 0.5. Later tests use
    // the d already shortened. Steps of 1e-5 or less are not tested, which avoids dividing by a
    // tiny number.
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(w[axis]) > 1e-5 && mass[axis] + d * w[axis] > centre[axis] + half)
            d = (centre[axis] + half - mass[axis]) / w[axis];
    for (int axis = 0; axis < 3; ++axis)
        if (std::fabs(w[axis]) > 1e-5 && mass[axis] + d * w[axis] < centre[axis] - half)
            d = (centre[axis] - half - mass[axis]) / w[axis];
    return mass + d * w;
}

// Cuts four-sided faces, whatever their type, along the diagonal that leaves the halves flatter. f
// is reused for one half and g is new.
void OffsetMeshPatch::SplitQuads(MeshPatch* patch)
{
    const auto unit_normal = [](const MeshNode* a, const MeshNode* b, const MeshNode* c) {
        Eigen::Vector3d n;
        if (!TriangleNormal(a->Position(), b->Position(), c->Position(), n))
            n.setZero();
        return n;
    };
    // New halves wait in their own list so that the loop does not visit them. base carries the
    // numbering on: with 10 faces in the patch, the first new one gets 11.
    GLObList<MeshFace> added;
    const int32_t base = patch->faces.Count();
    for (MeshFace* f : patch->faces) {
        if (f->edge_count != 4)
            continue;
        MeshNode* const v0 = f->Vertex(0);
        MeshNode* const v1 = f->Vertex(1);
        MeshNode* const v2 = f->Vertex(2);
        MeshNode* const v3 = f->Vertex(3);
        // Cosine of the angle between the two halves, for either diagonal; larger means flatter. A
        // half without a usable normal contributes a zero vector and makes the cosine 0. On a tie
        // the shorter diagonal wins.
        const double g1 = unit_normal(v0, v1, v2).dot(unit_normal(v0, v2, v3));
        const double g2 = unit_normal(v0, v1, v3).dot(unit_normal(v1, v2, v3));
        bool first_diagonal = g1 > g2;
        if (g1 == g2)
            first_diagonal = (v0->Position() - v2->Position()).norm() < (v1->Position() - v3->Position()).norm();

        MeshEdge* const s[4] = {f->edges[0], f->edges[1], f->edges[2], f->edges[3]};
        const bool d[4] = {f->directions[0], f->directions[1], f->directions[2], f->directions[3]};
        MeshFace* g = new MeshFace;
        g->type = f->type;
        g->owner = patch;
        added.Append(g);
        g->index = added.Count() + base;
        g->edge_count = 3;
        f->edge_count = 3;
        // f keeps v0, v1, v2 and closes from v2 to v0 against the diagonal, while g takes v0, v2,
        // v3 and runs along it. The halves thus lie on opposite sides of the diagonal and keep the
        // quadrilateral's orientation.
        if (first_diagonal) {
            MeshEdge* diagonal = new_edge(patch, v0, v2);
            f->edges[2] = diagonal;
            f->directions[2] = false;
            g->edges[0] = diagonal;
            g->directions[0] = true;
            g->edges[1] = s[2];
            g->directions[1] = d[2];
            g->edges[2] = s[3];
            g->directions[2] = d[3];
        } else {
            MeshEdge* diagonal = new_edge(patch, v1, v3);
            f->edges[0] = diagonal;
            f->directions[0] = false;
            f->edges[1] = s[1];
            f->directions[1] = d[1];
            f->edges[2] = s[2];
            f->directions[2] = d[2];
            g->edges[0] = diagonal;
            g->directions[0] = true;
            g->edges[1] = s[3];
            g->directions[1] = d[3];
            g->edges[2] = s[0];
            g->directions[2] = d[0];
        }
        // Sides handed to g still name f as their face; this points them at g and fills both sides
        // of the diagonal.
        for (int i = 0; i < 3; ++i) {
            link_side(f, i);
            link_side(g, i);
        }
        f->ComputePlane();
        g->ComputePlane();
    }
    patch->faces.SpliceTail(added);
    added.Release();
}

} // namespace bv
