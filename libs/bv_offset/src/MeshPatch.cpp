// The offset engine's polygon mesh: construction from arrays, planes, normals, flipping.
#include "bv_offset/bv_offset.h"

#include <Eigen/Geometry>

#include <vector>

namespace bv {

// The cross product's length is twice the triangle's area, so anything under 1e-8 counts as
// degenerate: legs of 1e-5 at a right angle give 1e-10 and false. On false, normal holds the raw,
// unnormalised product.
bool TriangleNormal(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                    Eigen::Vector3d& normal)
{
    normal = (p1 - p0).cross(p2 - p0);
    const double length = normal.norm();
    if (length < 1e-8)
        return false;
    normal /= length;
    return true;
}

// Each face counts equally, whatever its size or angle at the node. With no faces, or normals that
// cancel exactly, the result is the zero vector, not a unit one.
Eigen::Vector3d MeshNode::ComputeNormal() const
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const MeshFace* f : faces)
        sum += f->normal;
    const double length = sum.norm();
    return length > 0.0 ? Eigen::Vector3d(sum / length) : sum;
}

// Adds the normal at every run of three consecutive corners, then normalises. A flat triangle
// gives the same unit vector three times, so sq is 9 and the sum is divided by 3.
void MeshFace::ComputePlane()
{
    const int k = edge_count;
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (int i = 0; i < k; ++i) {
        Eigen::Vector3d n;
        // The result is ignored on purpose of the sum: a degenerate corner adds a vector shorter
        // than 1e-8, which hardly turns it.
        TriangleNormal(VertexPosition(i), VertexPosition((i + 1) % k), VertexPosition((i + 2) % k), n);
        sum += n;
    }
    const double sq = sum.squaredNorm();
    normal = sq < 1e-10 ? sum : Eigen::Vector3d(sum / std::sqrt(sq));
}

MeshPatch::~MeshPatch()
{
    DeleteAll();
}

// Deletes just what the lists still hold; whoever takes an element out of them must delete it, as
// ExtractSurface does.
void MeshPatch::DeleteAll()
{
    for (MeshFace* f : faces)
        delete f;
    faces.Clear();
    for (MeshEdge* e : edges)
        delete e;
    edges.Clear();
    for (MeshNode* n : nodes)
        delete n;
    nodes.Clear();
}

// Appends to whatever the patch already holds. The indices given out start at 1, while triples
// count from 0 within this call's nodes.
void MeshPatch::BuildFromArrays(int node_count, const float* coordinates, int face_count, const int* triples)
{
    std::vector<MeshNode*> made;
    made.reserve(node_count > 0 ? size_t(node_count) : 0);
    for (int i = 0; i < node_count; ++i) {
        MeshNode* node = new MeshNode;
        node->x = coordinates[3 * i];
        node->y = coordinates[3 * i + 1];
        node->z = coordinates[3 * i + 2];
        node->owner = this;
        nodes.Append(node);
        node->index = nodes.Count();
        made.push_back(node);
    }

    std::vector<MeshFace*> built;
    built.reserve(face_count > 0 ? size_t(face_count) : 0);
    for (int f = 0; f < face_count; ++f) {
        const int* t = triples + 3 * f;
        // A triangle naming a node out of range is dropped, so the patch can end up with fewer
        // faces than face_count.
        if (t[0] < 0 || t[0] >= node_count || t[1] < 0 || t[1] >= node_count || t[2] < 0 || t[2] >= node_count)
            continue;
        MeshFace* face = new MeshFace;
        face->owner = this;
        faces.Append(face);
        face->index = faces.Count();
        // Until the edges exist, attached carries the corners; it is emptied again once they are
        // linked.
        for (int c = 0; c < 3; ++c)
            face->attached.Append(made[size_t(t[c])]);
        built.push_back(face);
    }

    for (MeshFace* face : built) {
        const int k = face->attached.Count();
        MeshNode* corners[MeshFace::MAX_SIDES];
        int c = 0;
        for (MeshNode* node : face->attached)
            corners[c++] = node;
        face->edge_count = k;
        for (int i = 0; i < k; ++i)
            corners[i]->faces.Append(face);
        for (int i = 0; i < k; ++i) {
            MeshNode* from = corners[i];
            MeshNode* to = corners[(i + 1) % k];
            // The last matching edge wins, so a face repeating an earlier face's side in the
            // same direction takes that side over.
            MeshEdge* found = nullptr;
            bool same = false;
            // Searching one end is enough, since a new edge is listed at both of its nodes.
            for (MeshEdge* e : from->edges) {
                if (e->start == from && e->end == to) {
                    found = e;
                    same = true;
                } else if (e->start == to && e->end == from) {
                    found = e;
                    same = false;
                }
            }
            if (found == nullptr) {
                found = new MeshEdge;
                found->start = from;
                found->end = to;
                found->owner = this;
                edges.Append(found);
                found->index = edges.Count();
                from->edges.Append(found);
                to->edges.Append(found);
                same = true;
            }
            // The left face runs from start to end, the right one back. Triangles (0,1,2) and
            // (2,1,3) share the edge 1 to 2: the first made it and is left, the second becomes
            // right.
            face->edges[i] = found;
            face->directions[i] = same;
            (same ? found->left : found->right) = face;
        }
        face->attached.Clear();
    }

    for (MeshFace* face : built)
        face->ComputePlane();

    for (MeshEdge* e : edges) {
        const bool boundary = e->left == nullptr || e->right == nullptr;
        e->flags[0] = boundary;
        if (boundary) {
            e->start->flags[0] = true;
            e->end->flags[0] = true;
        }
    }
}

// Turns every face over; a second call restores the orientation, which PrepareField uses to undo
// it on failure.
void MeshPatch::Flip()
{
    for (MeshFace* f : faces) {
        const int k = f->edge_count;
        MeshEdge* sides[MeshFace::MAX_SIDES];
        bool dirs[MeshFace::MAX_SIDES];
        for (int i = 0; i < k; ++i) {
            // Sides e0, e1, e2 around corners 0, 1, 2 become e2, e1, e0 run backwards, giving
            // corners 0, 2, 1.
            sides[i] = f->edges[k - 1 - i];
            dirs[i] = !f->directions[k - 1 - i];
        }
        for (int i = 0; i < k; ++i) {
            f->edges[i] = sides[i];
            f->directions[i] = dirs[i];
        }
        f->ComputePlane();
    }
    for (MeshNode* n : nodes)
        n->edges.Clear();
    for (MeshEdge* e : edges) {
        // Cleared first, because a boundary edge's only face changes sides and would otherwise
        // stay on both.
        e->left = nullptr;
        e->right = nullptr;
        e->start->edges.Append(e);
        e->end->edges.Append(e);
    }
    for (MeshFace* f : faces)
        for (int i = 0; i < f->edge_count; ++i)
            (f->directions[i] ? f->edges[i]->left : f->edges[i]->right) = f;
}

} // namespace bv
