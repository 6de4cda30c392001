// Offset engine, topology repair: where the contour's side walls meet the input side the joins
// can be non-manifold, doubled or open. The patch's links are rebuilt, boundary nodes with
// several fans are split, faces around what is still wrong are peeled away, and the holes
// left are closed by minimum-area triangulations.
#include "bv_offset/bv_offset.h"

#include <Eigen/Geometry>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bv {
namespace {

// Index into a face's flags. PeelBadBoundary sets it on faces that must go and RemoveMarkedFaces
// deletes them. Only SplitNonManifoldBoundaryNodes clears it here, so a mark left from elsewhere
// would make the first peel delete that face too.
constexpr int REMOVE_FLAG = 5;

// Also true for an edge with no face at all; callers that care about that case test both sides
// themselves.
inline bool misses_face(const MeshEdge* e)
{
    return e->left == nullptr || e->right == nullptr;
}

// Sets flag 0 on an edge that misses a face and on both its end nodes; true when it does.
bool flag_if_open(MeshEdge* e)
{
    // A closed edge returns here without its flags being cleared, so callers reset flag 0
    // beforehand or assign the result to the edge.
    if (!misses_face(e))
        return false;
    e->flags[0] = true;
    e->start->flags[0] = true;
    e->end->flags[0] = true;
    return true;
}

// The node must be an end of the edge, since any other node yields start. An edge joining a node
// to itself yields that same node.
inline MeshNode* other_end(const MeshEdge* e, const MeshNode* n)
{
    return e->start == n ? e->end : e->start;
}

void print_hanging_edge()
{
    std::fputs("Warning: hanging edge is found!!!\n", stdout);
}

// Removes the edge from both end nodes' lists (twice from a node it joins to itself).
void unlink_from_nodes(MeshEdge* e)
{
    e->start->edges.RemoveItem(e);
    e->end->edges.RemoveItem(e);
}

// A true direction means the face runs along the edge from start to end and lies on its left;
// false puts it on the right. If two faces claim the same side, the later one replaces the
// earlier.
void set_face_on_sides(MeshFace* f)
{
    for (int i = 0; i < f->edge_count; ++i)
        (f->directions[i] ? f->edges[i]->left : f->edges[i]->right) = f;
}

} // namespace

// Derives all links from two sources only: the faces' edge and direction arrays and the edges' end
// nodes. Indices are renumbered from 1 in list order.
void OffsetMeshPatch::RebuildTopology(MeshPatch* patch)
{
    int32_t number = 0;
    for (MeshNode* n : patch->nodes) {
        n->index = ++number;
        n->faces.Clear();
        n->edges.Clear();
        n->flags[0] = false;
    }
    number = 0;
    for (MeshEdge* e : patch->edges) {
        e->index = ++number;
        e->left = nullptr;
        e->right = nullptr;
        e->flags[0] = false;
    }
    number = 0;
    for (MeshFace* f : patch->faces) {
        f->index = ++number;
        f->type = TYPE_INPUT;
        set_face_on_sides(f);
        for (int i = 0; i < f->edge_count; ++i)
            f->Vertex(i)->faces.Append(f);
    }
    // Runs after the face pass because flag_if_open reads left and right, which are complete only
    // once every face has registered itself.
    for (MeshEdge* e : patch->edges) {
        e->start->edges.Append(e);
        e->end->edges.Append(e);
        e->attached.Clear();
        flag_if_open(e);
    }
}

// Flood fill over the faces around one node, crossing only edges that end at it, so faces meeting
// merely at the node stay in separate groups. The type doubles as the visited mark: TYPE_INPUT
// means not reached yet. The group number must therefore differ from TYPE_INPUT, or faces would be
// pushed again without end.
void OffsetMeshPatch::GroupFan(MeshFace* face, const MeshNode* node, int32_t group)
{
    // Depth first with an explicit stack: a fan can be as large as the node's valence.
    std::vector<MeshFace*> pending{face};
    face->type = group;
    while (!pending.empty()) {
        MeshFace* f = pending.back();
        pending.pop_back();
        for (int i = 0; i < f->edge_count; ++i) {
            const MeshEdge* e = f->edges[i];
            if (e->start != node && e->end != node)
                continue;
            // A true direction places f on the left, so the neighbour is on the right, and the
            // reverse.
            MeshFace* across = f->directions[i] ? e->right : e->left;
            if (across != nullptr && across->type == TYPE_INPUT) {
                across->type = group;
                pending.push_back(across);
            }
        }
    }
}

// Gives each fan of faces around a boundary node its own node at the same position. It rebuilds
// the node lists itself but takes left and right as they stand, so the edges' sides must be valid
// on entry.
void OffsetMeshPatch::SplitNonManifoldBoundaryNodes(MeshPatch* patch)
{
    for (MeshNode* n : patch->nodes) {
        n->flags[0] = false;
        n->flags[7] = false;
        n->faces.Clear();
        n->edges.Clear();
    }
    for (MeshEdge* e : patch->edges) {
        e->flags[0] = false;
        e->flags[7] = false;
        e->start->edges.Append(e);
        e->end->edges.Append(e);
        flag_if_open(e);
        if (e->left == nullptr && e->right == nullptr)
            print_hanging_edge();
    }
    for (MeshFace* f : patch->faces) {
        f->type = TYPE_INPUT;
        for (int i = 0; i < f->edge_count; ++i)
            f->Vertex(i)->faces.Append(f);
        f->flags[REMOVE_FLAG] = false;
    }

    // Gathered before any splitting, because the split appends copies to patch->nodes.
    std::vector<MeshNode*> collected;
    for (MeshNode* n : patch->nodes) {
        if (!n->flags[0])
            continue;
        int boundary = 0;
        for (const MeshEdge* e : n->edges)
            boundary += e->flags[0];
        // One open fan has two open edges at its node. Two fans touching only at that node give
        // four, so the node is collected.
        if (boundary > 2)
            collected.push_back(n);
    }

    std::vector<MeshEdge*> edges;
    std::vector<MeshFace*> faces;
    std::vector<MeshNode*> fan_nodes;
    for (MeshNode* n : collected) {
        n->flags[7] = true;
        edges.clear();
        faces.clear();
        for (MeshEdge* e : n->edges) {
            edges.push_back(e);
            e->flags[7] = true;
        }
        for (MeshFace* f : n->faces)
            faces.push_back(f);
        n->edges.Clear();
        n->faces.Clear();

        int32_t groups = 0;
        // Each face still at TYPE_INPUT starts a new fan and GroupFan marks the rest of it, so
        // groups ends as the number of fans and every listed face carries a number from 1 to
        // groups.
        for (MeshFace* f : faces)
            if (f->type == TYPE_INPUT)
                GroupFan(f, n, ++groups);

        // More than two open edges need not mean several fans, as faceless edges count as open
        // too. With a single fan the lists are put back unchanged.
        if (groups <= 1) {
            for (MeshFace* f : faces)
                n->faces.Append(f);
            for (MeshEdge* e : edges)
                n->edges.Append(e);
        } else {
            // Fan g uses fan_nodes[g - 1]: the original node keeps fan 1 and the copies take the
            // others. Three fans thus add two nodes.
            fan_nodes.assign(1, n);
            for (int32_t g = 2; g <= groups; ++g) {
                MeshNode* copy = new MeshNode;
                copy->SetPosition(n->Position());
                copy->flags[0] = true;
                copy->owner = patch;
                patch->nodes.Append(copy);
                // The count after appending is the new node's own place, which continues numbering
                // that starts at 1.
                copy->index = patch->nodes.Count();
                fan_nodes.push_back(copy);
            }
            for (MeshFace* f : faces)
                fan_nodes[size_t(f->type - 1)]->faces.Append(f);
            for (MeshEdge* e : edges) {
                // An edge without faces stays with the first fan; it is deleted below.
                const MeshFace* owner_face = e->right != nullptr ? e->right : e->left;
                MeshNode* target = owner_face != nullptr && owner_face->type >= 1 && owner_face->type <= groups
                                       ? fan_nodes[size_t(owner_face->type - 1)]
                                       : n;
                // The split takes effect by moving edge ends; the faces' edge arrays are left
                // alone. Both ends are tested so that an edge joining the node to itself moves as
                // a whole.
                if (e->start == n)
                    e->start = target;
                if (e->end == n)
                    e->end = target;
                target->edges.Append(e);
            }
        }
        // Restores the unvisited mark, because a face can also belong to the next collected node
        // and must be groupable again there.
        for (MeshFace* f : faces)
            f->type = TYPE_INPUT;
        for (MeshEdge* e : edges)
            e->flags[7] = false;
    }

    // Faceless edges are deleted only when at least one node was collected; otherwise they stay in
    // the patch.
    if (collected.empty())
        return;
    // Next moves pos on before the element is removed, so deleting the current one does not break
    // the walk. The other removal loops rely on the same order.
    for (auto pos = patch->edges.Head(); pos != nullptr;) {
        auto here = pos;
        MeshEdge* e = GLObList<MeshEdge>::Next(pos);
        if (e->left != nullptr || e->right != nullptr)
            continue;
        // The nodes must not keep the edge either.
        unlink_from_nodes(e);
        patch->edges.RemoveNode(here);
        delete e;
    }
}

// Deletes the faces carrying the given flag, then the edges and nodes nothing else uses. Returns
// true when at least one face went. Node lists must be current, as they decide which nodes
// survive.
bool OffsetMeshPatch::RemoveMarkedFaces(MeshPatch* patch, int flag)
{
    // Flag 3 starts as true and is cleared by every face that stays. What remains marked is used
    // by doomed faces only, or by none.
    for (MeshEdge* e : patch->edges)
        e->flags[3] = true;
    for (const MeshFace* f : patch->faces)
        if (!f->flags[flag])
            for (int i = 0; i < f->edge_count; ++i)
                f->edges[i]->flags[3] = false;

    // Decided while the doomed faces still exist, since their flags are read here. A node with
    // empty lists also counts as unused.
    for (MeshNode* n : patch->nodes) {
        bool unused = true;
        for (const MeshFace* f : n->faces)
            unused = unused && f->flags[flag];
        for (const MeshEdge* e : n->edges)
            unused = unused && e->flags[3];
        n->flags[7] = unused;
    }

    bool removed = false;
    for (auto pos = patch->faces.Head(); pos != nullptr;) {
        auto here = pos;
        MeshFace* f = GLObList<MeshFace>::Next(pos);
        if (!f->flags[flag])
            continue;
        for (int i = 0; i < f->edge_count; ++i) {
            MeshEdge* e = f->edges[i];
            e->flags[0] = true;
            // The side is cleared only if it still names this face; another face may have taken
            // the same side.
            if (e->left == f)
                e->left = nullptr;
            if (e->right == f)
                e->right = nullptr;
        }
        for (int i = 0; i < f->edge_count; ++i)
            f->Vertex(i)->faces.RemoveItem(f);
        patch->faces.RemoveNode(here);
        delete f;
        removed = true;
    }

    // Edges go before nodes, because unlinking an edge reaches into both of its end nodes.
    for (auto pos = patch->edges.Head(); pos != nullptr;) {
        auto here = pos;
        MeshEdge* e = GLObList<MeshEdge>::Next(pos);
        if (e->flags[3]) {
            unlink_from_nodes(e);
            patch->edges.RemoveNode(here);
            delete e;
            continue;
        }
        // Assigning the result also clears the flag on an edge that has both faces. Node flags are
        // only set here; PeelBadBoundary drops stale ones.
        e->flags[0] = flag_if_open(e);
    }

    for (auto pos = patch->nodes.Head(); pos != nullptr;) {
        auto here = pos;
        MeshNode* n = GLObList<MeshNode>::Next(pos);
        if (!n->flags[7])
            continue;
        patch->nodes.RemoveNode(here);
        delete n;
    }
    return removed;
}

// Repeats until every flagged node has exactly two open edges and no two open edges join the same
// pair of nodes, or nothing more can be removed. Removing faces opens new edges around them, so
// each pass must look at the boundary afresh.
void OffsetMeshPatch::PeelBadBoundary(MeshPatch* patch)
{
    for (MeshNode* n : patch->nodes)
        n->flags[0] = false;
    for (MeshEdge* e : patch->edges) {
        e->flags[0] = flag_if_open(e);
    }

    // Returns false for an edge without faces, so that a pass with nothing to delete does not
    // count as progress.
    const auto flag_faces = [](const MeshEdge* e) {
        bool any = false;
        for (MeshFace* f : {e->left, e->right}) {
            if (f != nullptr) {
                f->flags[REMOVE_FLAG] = true;
                any = true;
            }
        }
        return any;
    };

    // Every pass that flags a face removes it, so the loop ends at the latest when the faces
    // run out.
    while (!patch->faces.IsEmpty()) {
        bool flagged = false;
        for (MeshNode* n : patch->nodes) {
            if (!n->flags[0])
                continue;
            int boundary = 0;
            for (const MeshEdge* e : n->edges)
                boundary += e->flags[0];
            // The flag is left over from an earlier pass whose open edges here have since been
            // deleted.
            if (boundary == 0) {
                n->flags[0] = false;
                continue;
            }
            if (boundary != 2) {
                for (MeshFace* f : n->faces) {
                    f->flags[REMOVE_FLAG] = true;
                    flagged = true;
                }
            }
            for (const MeshEdge* e : n->edges) {
                if (!e->flags[0])
                    continue;
                const MeshNode* s = other_end(e, n);
                bool doubled = false;
                // Looks from the far node for a second open edge back to n. Such a pair encloses a
                // hole of two nodes, which no triangle can fill, so the faces on both edges are
                // given up.
                for (const MeshEdge* twin : s->edges) {
                    if (twin == e || !twin->flags[0] || other_end(twin, s) != n)
                        continue;
                    // The call stands before the || so that it still runs, and marks the faces,
                    // when flagged is already true.
                    flagged = flag_faces(twin) || flagged;
                    doubled = true;
                }
                if (doubled)
                    flagged = flag_faces(e) || flagged;
            }
        }
        if (!flagged || !RemoveMarkedFaces(patch, REMOVE_FLAG))
            break;
    }
}

double OffsetMeshPatch::TriangleArea(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c)
{
    // The small constant makes a run of collinear nodes cost something, so the programme
    // prefers fewer slivers among equal areas.
    return (b - a).cross(c - a).norm() / 2.0 + 1e-8;
}

// The nodes are given in walking order without repeating the first. The list must not be empty,
// since n - 1 below would wrap around; FillHoles passes at least one node.
void OffsetMeshPatch::TriangulateHole(const std::vector<MeshNode*>& hole, MeshPatch* patch, int32_t type)
{
    const size_t n = hole.size();
    if (n == 1) {
        std::fputs("An incorrect hole with only one nodes is found!\n", stdout);
        return;
    }
    if (n == 2) {
        std::fputs("An incorrect hole with only two nodes is found!\n", stdout);
        int printed = 0;
        for (const MeshNode* node : hole) {
            for (const MeshEdge* e : node->edges) {
                if (!e->flags[0])
                    continue;
                std::printf("%d ", e->index);
                // Left and right as seen walking away from this node.
                const bool from_start = e->start == node;
                if (e->left != nullptr)
                    std::printf(from_start ? "left(%d) " : "right(%d) ", e->left->index);
                else if (e->right != nullptr)
                    std::printf(from_start ? "right(%d) " : "left(%d) ", e->right->index);
                std::printf("%d-%d\n", e->start->index, e->end->index);
                ++printed;
            }
        }
        std::printf("%d edges\n", printed);
        return;
    }
    if (n == 3) {
        AddTriangle(hole[0], hole[1], hole[2], patch, type);
        return;
    }

    std::vector<Eigen::Vector3d> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = hole[i]->Position();
    // cost and split of the sub-polygon from node i to node k; adjacent nodes cost nothing.
    std::vector<double> cost(n * n, 0.0);
    std::vector<uint32_t> split(n * n, 0);
    const auto at = [n](size_t i, size_t k) { return i * n + k; };
    for (size_t i = 0; i + 2 < n; ++i)
        cost[at(i, i + 2)] = TriangleArea(p[i], p[i + 1], p[i + 2]);
    // Parts are solved by growing gap, so both halves of a split are already known. For a unit
    // square, part (0, 3) costs the same with m = 1 and m = 2; the strict comparison keeps m = 1.
    for (size_t gap = 3; gap < n; ++gap) {
        for (size_t i = 0; i + gap < n; ++i) {
            const size_t k = i + gap;
            double best = 1e32;
            for (size_t m = i + 1; m < k; ++m) {
                const double total = cost[at(i, m)] + cost[at(m, k)] + TriangleArea(p[i], p[m], p[k]);
                if (total < best) {
                    best = total;
                    split[at(i, k)] = uint32_t(m);
                }
            }
            cost[at(i, k)] = best;
        }
    }

    // The triangles in the order of a recursion that emits the part (i, m), then the triangle
    // (i, m, k), then the part (m, k); a stack of pending steps keeps deep holes off the call
    // stack.
    struct Step
    {
        size_t i, m, k;
        bool triangle;
    };
    std::vector<Step> pending{{0, 0, n - 1, false}};
    while (!pending.empty()) {
        const Step s = pending.back();
        pending.pop_back();
        if (s.triangle) {
            AddTriangle(hole[s.i], hole[s.m], hole[s.k], patch, type);
            continue;
        }
        // The split table is not filled for parts of three nodes, where the middle node is the
        // only choice.
        const size_t m = s.k == s.i + 2 ? s.i + 1 : split[at(s.i, s.k)];
        // Pushed in reverse, as the last step pushed runs first. Parts of two adjacent nodes hold
        // no triangle and are skipped. The square above yields (0, 1, 3), then (1, 2, 3).
        if (s.k != m + 1)
            pending.push_back({m, 0, s.k, false});
        pending.push_back({s.i, m, s.k, true});
        if (m != s.i + 1)
            pending.push_back({s.i, 0, m, false});
    }
}

// Walks each chain of open edges into a node list and triangulates it. It relies on current node
// edge lists and sides, and expects the boundary to have been split and peeled so that the way on
// from a node is unambiguous.
void OffsetMeshPatch::FillHoles(MeshPatch* patch)
{
    for (MeshNode* n : patch->nodes) {
        n->flags[0] = false;
        n->flags[7] = false;
    }
    // A snapshot of the open edges, so the walk does not depend on patch->edges while triangles
    // are being added.
    std::vector<MeshEdge*> boundary;
    for (MeshEdge* e : patch->edges) {
        e->flags[0] = false;
        e->flags[7] = false;
        if (flag_if_open(e))
            boundary.push_back(e);
        if (e->left == nullptr && e->right == nullptr)
            print_hanging_edge();
    }

    bool filled = false;
    std::vector<MeshNode*> hole;
    // Edges are only ever marked, so the first unmarked one never lies before this cursor.
    size_t next = 0;
    while (true) {
        while (next < boundary.size() && boundary[next]->flags[7])
            ++next;
        if (next == boundary.size())
            break;
        MeshEdge* first = boundary[next];
        first->flags[7] = true;
        hole.clear();
        MeshNode* p;
        // The walk runs with the missing side on its left. An edge whose left is taken is
        // therefore followed from end to start, which gives the new triangles the opposite
        // direction to the existing face.
        if (first->left != nullptr) {
            hole = {first->end, first->start};
            p = first->start;
        } else {
            hole = {first->start, first->end};
            p = first->end;
        }
        while (true) {
            MeshEdge* found = nullptr;
            for (MeshEdge* e : p->edges) {
                if (!e->flags[0] || e->flags[7])
                    continue;
                // Accepts only an edge that leaves p with its empty side on the left, matching the
                // first edge. Any other open edge is reported and the search goes on.
                if ((e->left == nullptr && e->start == p) || (e->right == nullptr && e->end == p)) {
                    found = e;
                    break;
                }
                std::fputs("Error: incorrect topology of hole is found!!!\n", stdout);
            }
            if (found == nullptr)
                break;
            found->flags[7] = true;
            p = other_end(found, p);
            hole.push_back(p);
        }
        // A closed walk ends on its first node again: a, b, c, a becomes a, b, c. An edge with no
        // continuation leaves a single node, which TriangulateHole reports.
        hole.pop_back();
        filled = filled || hole.size() >= 3;
        TriangulateHole(hole, patch, TYPE_INPUT);
        for (MeshNode* n : hole)
            n->flags[0] = false;
    }
    if (!filled)
        std::fputs("**************************************************\n"
                   "Note that - No hole filling step is needed!\n"
                   "**************************************************\n",
                   stdout);

    // flag_if_open never clears, so all edges are reset first; those still open after filling then
    // mark themselves and their nodes again.
    for (MeshEdge* e : patch->edges)
        e->flags[0] = false;
    for (MeshEdge* e : patch->edges) {
        flag_if_open(e);
    }
}

// Renumbers from 1 and refills the node lists. Unlike RebuildTopology it does not empty left and
// right first, so a side that no face claims keeps its value.
void OffsetMeshPatch::FinalRenumber(MeshPatch* patch)
{
    int32_t number = 0;
    for (MeshNode* n : patch->nodes) {
        n->index = ++number;
        n->faces.Clear();
        n->edges.Clear();
        n->flags[7] = false;
    }
    number = 0;
    for (MeshEdge* e : patch->edges) {
        e->index = ++number;
        e->start->edges.Append(e);
        e->end->edges.Append(e);
        // Equal sides cover an edge with no faces and one with the same face on both sides. The
        // next call adds edges missing just one face.
        e->flags[0] = e->left == e->right;
        flag_if_open(e);
    }
    number = 0;
    for (MeshFace* f : patch->faces) {
        f->index = ++number;
        f->ComputePlane();
        set_face_on_sides(f);
        for (int i = 0; i < f->edge_count; ++i)
            f->Vertex(i)->faces.Append(f);
    }
}

} // namespace bv
