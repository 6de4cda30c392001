#pragma once

// Mesh offset library: the offset engine's own polygon mesh, its small dense linear algebra,
// the sampled signed distance field, the surface contoured from it with its topology repair,
// the entry that replaces a triangle mesh by its offset surface, and the exact inset of planar
// regions.

#include <Eigen/Core>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#if defined(_WIN32)
#  if defined(BV_OFFSET_BUILDING)
#    define BV_OFFSET_API __declspec(dllexport)
#  else
#    define BV_OFFSET_API __declspec(dllimport)
#  endif
#else
#  define BV_OFFSET_API __attribute__((visibility("default")))
#endif

namespace bv {

// ---------------------------------------------------------------------------------------------
// Polygon mesh of the offset engine.
// ---------------------------------------------------------------------------------------------

struct GLObject
{
};

// Doubly linked list of item pointers in append order; it never owns its items. A position
// is a list node. Iterating with Next (or a range-for) may remove the current item, because
// the position has moved on before the item is handed out. Nodes of removed items are kept
// for the next appends: the engine clears and refills its lists many times over.
template <class T>
class GLObList
{
public:
    struct Node
    {
        Node* next = nullptr;
        Node* prev = nullptr;
        T* item = nullptr;
    };
    using Position = Node*;

    GLObList() = default;
    GLObList(const GLObList&) = delete;
    GLObList& operator=(const GLObList&) = delete;
    ~GLObList()
    {
        Clear();
        FreeChain(spare);
    }

    Node* Head() const { return head; }
    Node* Tail() const { return tail; }
    int32_t Count() const { return count; }
    bool IsEmpty() const { return head == nullptr; }

    Node* Append(T* item)
    {
        Node* node = spare;
        if (node != nullptr)
            spare = node->next;
        else
            node = new Node;
        node->next = nullptr;
        node->item = item;
        node->prev = tail;
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        return node;
    }

    void AppendList(const GLObList& other)
    {
        // Bounded by the count taken first, so appending a list to itself ends.
        Node* pos = other.head;
        for (int32_t i = other.count; i > 0 && pos != nullptr; --i, pos = pos->next)
            Append(pos->item);
    }

    // Moves other's nodes behind this list's tail; other must then be emptied with Release.
    void SpliceTail(GLObList& other)
    {
        if (other.head == nullptr || &other == this)
            return;
        other.head->prev = tail;
        if (tail != nullptr)
            tail->next = other.head;
        else
            head = other.head;
        tail = other.tail;
        count += other.count;
    }

    void Release()
    {
        head = nullptr;
        tail = nullptr;
        count = 0;
    }

    // Empties the list; its nodes wait for the next appends.
    void Clear()
    {
        if (tail != nullptr) {
            tail->next = spare;
            spare = head;
        }
        Release();
    }

    T* First() const { return head->item; }
    T* Last() const { return tail->item; }

    static T* Next(Position& pos)
    {
        T* item = pos->item;
        pos = pos->next;
        return item;
    }

    static T* Prev(Position& pos)
    {
        T* item = pos->item;
        pos = pos->prev;
        return item;
    }

    void RemoveItem(const T* item)
    {
        for (Node* node = head; node != nullptr; node = node->next) {
            if (node->item == item) {
                RemoveNode(node);
                return;
            }
        }
    }

    T* RemoveNode(Node* node)
    {
        if (node->prev != nullptr)
            node->prev->next = node->next;
        else
            head = node->next;
        if (node->next != nullptr)
            node->next->prev = node->prev;
        else
            tail = node->prev;
        --count;
        T* item = node->item;
        node->next = spare;
        spare = node;
        return item;
    }

    T* PopTail() { return tail != nullptr ? RemoveNode(tail) : nullptr; }

    // Range-for in the manner of Next: the current item may be removed inside the loop.
    class Iterator
    {
    public:
        Iterator() = default;
        explicit Iterator(Node* first) : pos(first) { ++*this; }
        T* operator*() const { return item; }
        Iterator& operator++()
        {
            valid = pos != nullptr;
            if (valid)
                item = Next(pos);
            return *this;
        }
        bool operator!=(const Iterator& other) const { return valid != other.valid; }

    private:
        Node* pos = nullptr;
        T* item = nullptr;
        bool valid = false;
    };

    Iterator begin() const { return Iterator(head); }
    Iterator end() const { return Iterator(); }

private:
    static void FreeChain(Node* node)
    {
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    int32_t count = 0;
    // Unused nodes, linked through next.
    Node* spare = nullptr;
};

class MeshPatch;
class MeshEdge;
class MeshFace;

// A vertex of the patch. Flag 0: boundary node; flag 7: scratch mark.
class BV_OFFSET_API MeshNode : public GLObject
{
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    int32_t index = 0;
    bool flags[8] = {};
    // Number of points summed into the position while it is an average.
    double weight = 0.0;
    MeshPatch* owner = nullptr;
    GLObList<MeshFace> faces;
    GLObList<MeshEdge> edges;

    Eigen::Vector3d Position() const { return {x, y, z}; }
    void SetPosition(const Eigen::Vector3d& p)
    {
        x = p.x();
        y = p.y();
        z = p.z();
    }
    // Direction of the sum of the plane normals of the node's faces; zero without faces
    // or when they cancel.
    Eigen::Vector3d ComputeNormal() const;
};

// Flag 0: boundary edge (a face missing on a side); flags 3 and 7: scratch marks.
class BV_OFFSET_API MeshEdge : public GLObject
{
public:
    int32_t index = 0;
    bool flags[8] = {};
    MeshNode* start = nullptr;
    MeshNode* end = nullptr;
    // The face running along the edge from start to end, and the one running back.
    MeshFace* left = nullptr;
    MeshFace* right = nullptr;
    MeshPatch* owner = nullptr;
    // Points inserted on the edge where it crosses boundary cells of the grid.
    GLObList<MeshNode> attached;
};

// A polygon of up to MAX_SIDES sides. Flag 1: input side of a running offset; flags 5 and 7:
// marks of the contouring and repair passes.
class BV_OFFSET_API MeshFace : public GLObject
{
public:
    static constexpr int MAX_SIDES = 10;
    // -1 input face, 1 fan triangle of the filling steps, 2 face of the offset surface.
    int32_t type = -1;
    int32_t index = 0;
    bool flags[8] = {};
    MeshEdge* edges[MAX_SIDES] = {};
    // True when the face runs along side i from its start node to its end node.
    bool directions[MAX_SIDES] = {};
    int32_t edge_count = 0;
    MeshPatch* owner = nullptr;
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
    Eigen::Vector3d sample_point = Eigen::Vector3d::Zero();
    Eigen::Vector3d sample_normal = Eigen::Vector3d::Zero();
    // The vertex nodes while the patch is being built from arrays; empty otherwise.
    GLObList<MeshNode> attached;

    // Side i runs from Vertex(i) to Vertex(i + 1).
    MeshNode* Vertex(int i) const { return directions[i] ? edges[i]->start : edges[i]->end; }
    Eigen::Vector3d VertexPosition(int i) const { return Vertex(i)->Position(); }
    // Sum of the corner normals, divided by its length unless it is almost zero (a face
    // without area keeps its tiny sum).
    void ComputePlane();
};

// The patch owns every node, edge and face in its lists.
class BV_OFFSET_API MeshPatch : public GLObject
{
public:
    GLObList<MeshFace> faces;
    GLObList<MeshEdge> edges;
    GLObList<MeshNode> nodes;

    MeshPatch() = default;
    MeshPatch(const MeshPatch&) = delete;
    MeshPatch& operator=(const MeshPatch&) = delete;
    ~MeshPatch();

    // Deletes every face, then every edge, then every node.
    void DeleteAll();
    // Nodes from node_count x 3 coordinates, triangles from face_count vertex triples
    // numbered from 0. Sides shared by faces become one edge; boundary edges and their
    // nodes get flag 0. Triples naming a node outside the array are skipped.
    void BuildFromArrays(int node_count, const float* coordinates, int face_count, const int* triples);
    // Reverses every face and relinks the edges' faces; indexes and node face lists stay.
    void Flip();
};

// Unit normal of the triangle; when the cross product is shorter than 1e-8 it is returned
// unscaled and the result is false.
// What the machine has free now (MemAvailable of /proc/meminfo), in bytes; 0 when unknown.
BV_OFFSET_API uint64_t available_memory_bytes();

BV_OFFSET_API bool TriangleNormal(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, const Eigen::Vector3d& p2,
                                  Eigen::Vector3d& normal);

// ---------------------------------------------------------------------------------------------
// Dense linear algebra: matrices as arrays of row pointers, allocated by the caller.
// ---------------------------------------------------------------------------------------------

namespace dense {

// rows x cols matrix of zeros.
BV_OFFSET_API double** allocate_matrix(int rows, int cols);
// Frees the rows and the row array; matrix becomes null.
BV_OFFSET_API void free_matrix(double**& matrix, int rows);
// out (rows) = matrix (rows x cols) * v (cols).
BV_OFFSET_API void multiply(const double* const* matrix, int rows, int cols, const double* v, double* out);
// out (cols x rows) = transpose of in (rows x cols).
BV_OFFSET_API void transpose(const double* const* in, int rows, int cols, double** out);
// Plane rotation in the manner of BLAS drotg: (a, b) becomes (r, z), with c and s out.
BV_OFFSET_API void rotate_plane(double& a, double& b, double& c, double& s);
// Singular value decomposition of a (m x n) by Householder bidiagonalisation and shifted QR
// sweeps. The values, non-negative and decreasing, end on a's diagonal; u (m x m) receives
// the left vectors as columns and v (n x n) the right vectors as rows (V transposed).
// Entries are negligible at tolerance relative to their neighbours. False when one value
// took more than 60 sweeps; the outputs are then as far as they got.
BV_OFFSET_API bool svd(double** a, int m, int n, double** u, double** v, double tolerance);

} // namespace dense

// ---------------------------------------------------------------------------------------------
// Offset engine: grid and distance field.
// ---------------------------------------------------------------------------------------------

class TriMesh;

namespace details {
class ClosestPointModel;
}

// One grid node's sample. inside: the node lies in the band (-offset <= d <= 0 and the
// nearest surface point is not on the open boundary).
struct GridSample
{
    bool inside;
    bool on_boundary;
    bool computed;
    uint8_t spare;
    float distance;
};
static_assert(sizeof(GridSample) == 8, "one grid sample is eight bytes");

// Where the band's border crosses the grid edge from node index `index` to index + 1 along
// the list's axis, at t in [0, 1]; offset_level when the distance passes -offset there.
struct EdgeCrossing
{
    int32_t index;
    double t;
    bool offset_level;
    EdgeCrossing* next;
};

// The vertex of cell (i, j, k) in the list of column (i, j).
struct CellVertexEntry
{
    int32_t k;
    MeshNode* vertex;
    // Placed on the surface's open boundary by AssignBoundaryCells.
    bool boundary_cell;
    CellVertexEntry* next;
};

struct GridBox
{
    Eigen::Vector3d min;
    Eigen::Vector3d max;
};

struct SignedDistanceResult
{
    double distance;
    Eigen::Vector3d closest;
    bool on_boundary;
};

class BV_OFFSET_API OffsetMeshPatch
{
public:
    // Smallest grid: the field is sampled in 4 x 4 x 4 blocks of at least one cell.
    static constexpr int MIN_RESOLUTION = 4;
    static constexpr int SAMPLE_BLOCKS = 64;
    // Face flag that marks the input side from the re-triangulation to the final face types.
    static constexpr int INPUT_SIDE_FLAG = 1;
    // Face types while the engine runs (the repair reuses the type as a fan group number).
    static constexpr int32_t TYPE_INPUT = -1;
    static constexpr int32_t TYPE_FAN = 1;
    static constexpr int32_t TYPE_CONTOUR = 2;

    OffsetMeshPatch();
    OffsetMeshPatch(const OffsetMeshPatch&) = delete;
    OffsetMeshPatch& operator=(const OffsetMeshPatch&) = delete;
    ~OffsetMeshPatch();

    // Why DoPatchOffset gave false.
    enum class Failure { none, no_faces, no_grid, empty, unresolved, too_fine, too_large };
    // An outward offset of a closed patch is sampled on cells no wider than this share of the
    // offset: on coarser cells the part's thin features and edges fall between the nodes and
    // the surface comes out inside the part. The grid is refined up to MAX_FINE_RESOLUTION
    // cells per side (513^3 samples, about 1.2 GB); beyond that the offset is refused as
    // too_fine, with needed_resolution the grid it would take.
    static constexpr double OUTWARD_CELL_SHARE = 1.0;
    static constexpr int MAX_FINE_RESOLUTION = 512;
    // Peak bytes of an offset on a grid of `resolution` cells a side over a patch of `faces`
    // triangles and `area`: the samples, the crossing and column tables, and the extracted
    // surface with its repair, at about one quadrilateral per cell the surface passes.
    static uint64_t GridMemoryBytes(int resolution, double cell, double area, size_t faces);
    // Bytes the grid may take; 0 reads what the machine has free (available_memory_bytes).
    // A grid whose GridMemoryBytes passes it is refused as too_large before anything is
    // allocated, with needed_memory, the free figure in memory_limit_used and in
    // needed_resolution the finest grid that would fit (0 when none would).
    uint64_t memory_limit = 0;
    uint64_t needed_memory = 0;
    uint64_t memory_limit_used = 0;

    // The whole offset: the patch becomes the input side (type -1), the surface at |offset|
    // behind it and, for an open patch, the side walls (type 2). False, with the patch
    // untouched and `failure` set, when it has no faces or the grid cannot be allocated, and
    // for a closed patch when the offset leaves nothing of the body or more than a negligible
    // part of it thinner than the grid holds (CheckBodyLeft; a negligible such part is left
    // out of the surface).
    bool DoPatchOffset(MeshPatch* patch, double offset, int resolution);

    // The stages of DoPatchOffset in their order.
    // Boundary pass, flip for a negative offset, grid, distance model, sampling, empty
    // crossing and column lists, boundary cells. False as DoPatchOffset.
    bool PrepareField(MeshPatch* patch, double offset, int resolution);
    // Re-triangulation of the cut input faces, crossings, cell vertices, quadrilaterals,
    // smoothing; frees the field; splits the quadrilaterals.
    void ExtractSurface(MeshPatch* patch);
    // Topology rebuild, non-manifold split, peeling, hole filling, renumbering.
    void RepairTopology(MeshPatch* patch);
    // Type 2 for every face, -1 for those of the input side still present.
    static void AssignFaceTypes(MeshPatch* patch);
    // Frees the model, samples, crossings, columns and face table.
    void ReleaseField();
    // For a closed patch, on the fresh samples and again after ResolveAmbiguousCells (whose
    // changes can cut a few samples off the body): the samples beyond the offset level (what the
    // offset leaves of the body), in groups joined across grid edges. A group that never
    // reaches RESOLVED_DEPTH cells beyond the level is a sliver thinner than the grid holds,
    // whose contour would come out as scattered specks far from its volume. none when no group
    // is shallow, or when the shallow ones hold at most NEGLIGIBLE_SHARE of the deep ones'
    // samples: those are moved to the near side of the level (thin fins and edges of a part
    // that the offset all but consumes). empty without samples beyond the level; unresolved,
    // with the samples untouched, when the shallow groups hold more or no group is deep (then
    // needed_resolution names the grid that would resolve them, or 0 when none would).
    Failure CheckBodyLeft();

    // Cells per side: the request rounded up to a power of two, at least MIN_RESOLUTION;
    // then the cubic grid around the patch's box grown by offset.
    void SetupGrid(const MeshPatch* patch, int requested_resolution, double offset);
    // Model of the patch's triangles, id = face number from 0 (faces are renumbered); null
    // without faces.
    const details::ClosestPointModel* BuildDistanceModel(MeshPatch* patch);
    const details::ClosestPointModel* DistanceModel() const { return field_model.get(); }
    SignedDistanceResult SignedDistance(const details::ClosestPointModel& model, const Eigen::Vector3d& point) const;
    // All 64 blocks, in parallel.
    void SampleField(const details::ClosestPointModel& model);
    void SampleBlock(const details::ClosestPointModel& model, int x0, int y0, int z0, int x1, int y1, int z1);
    // edges: boundary edges overlapping the cube of `size` cells at (x0, y0, z0).
    void AssignBoundaryCells(MeshPatch* patch, std::vector<MeshEdge*> edges, int x0, int y0, int z0, int size);
    void FindEdgeCrossings(const details::ClosestPointModel& model, bool refine);

    static void ClipSegmentToBox(const GridBox& box, Eigen::Vector3d& a, Eigen::Vector3d& b);
    // Separating axes: the box's three and their cross products with the segment; touching
    // counts as overlap.
    static bool SegmentOverlapsBox(const GridBox& box, const Eigen::Vector3d& a, const Eigen::Vector3d& b);

    // Surface extraction.
    // Takes the faces along the open boundary that carry inserted nodes out of the patch
    // (with the edges that carry them) and fills each with a fan through its inserted nodes.
    // The taken elements stay alive for the caller to delete.
    static void RetriangulateCutFaces(MeshPatch* patch, std::vector<MeshFace*>& removed_faces,
                                      std::vector<MeshEdge*>& removed_edges);
    // Fan of type-1 triangles around a new node at the polygon's average, in its orientation.
    static MeshNode* FanFillPolygon(const std::vector<MeshNode*>& polygon, MeshPatch* patch);
    // Triangle (a, b, c) on edges whose matching side is free, or on new edges.
    static MeshFace* AddTriangle(MeshNode* a, MeshNode* b, MeshNode* c, MeshPatch* patch, int32_t type);
    static MeshFace* AddQuad(MeshNode* const w[4], MeshPatch* patch);
    // One vertex per cell around a crossing, at the mean of its crossings.
    void PlaceCellVertices(MeshPatch* patch);
    // mode 0: faces turned away from the band; mode 1: toward it.
    void GenerateQuads(MeshPatch* patch, const details::ClosestPointModel& model, int mode);
    void SmoothSurface(MeshPatch* patch, int passes, double factor);
    // Least-squares point of the planes (points[m], normals[m]) around their mass point, kept
    // in cell (i, j, k).
    Eigen::Vector3d SolveCellQef(int64_t i, int64_t j, int64_t k, const Eigen::Vector3d* points,
                                 const Eigen::Vector3d* normals, int count) const;
    static void SplitQuads(MeshPatch* patch);
    // The column entry of cell (i, j, k), or null.
    CellVertexEntry* FindCellVertex(int64_t i, int64_t j, int64_t k) const;

    // Topology repair.
    static void RebuildTopology(MeshPatch* patch);
    static void SplitNonManifoldBoundaryNodes(MeshPatch* patch);
    static void PeelBadBoundary(MeshPatch* patch);
    static void FillHoles(MeshPatch* patch);
    static void FinalRenumber(MeshPatch* patch);
    // Gives `face` and every face joined to it across a side at `node` the type `group`.
    static void GroupFan(MeshFace* face, const MeshNode* node, int32_t group);
    // Deletes the faces with the flag, the edges and nodes only they used; true when a face went.
    static bool RemoveMarkedFaces(MeshPatch* patch, int flag);
    // Minimum-area triangulation of the hole (nodes in walking order).
    static void TriangulateHole(const std::vector<MeshNode*>& hole, MeshPatch* patch, int32_t type);
    static double TriangleArea(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c);

    int64_t SampleIndex(int64_t i, int64_t j, int64_t k) const
    {
        const int64_t side = int64_t(resolution) + 1;
        return i + side * (j + side * k);
    }
    Eigen::Vector3d NodePosition(int64_t i, int64_t j, int64_t k) const
    {
        return origin + cell * Eigen::Vector3d(double(i), double(j), double(k));
    }
    GridBox CellBox(int64_t i, int64_t j, int64_t k, int64_t size = 1) const
    {
        return {NodePosition(i, j, k), NodePosition(i + size, j + size, k + size)};
    }
    // List of the grid line of `axis` at coordinate l on axis + 1 and k on axis + 2 (mod 3).
    int64_t CrossingListIndex(int64_t l, int64_t k) const { return l + k * (int64_t(resolution) + 1); }
    int64_t ColumnIndex(int64_t i, int64_t j) const { return i + int64_t(resolution) * j; }
    bool InBand(double distance, bool on_boundary) const
    {
        return distance <= 0.0 && !on_boundary && distance >= -offset;
    }
    // The side a sample counts on: the band for an open surface. Behind a closed surface the
    // band reaches through the surface to the whole solid side, so the offset level is the
    // only border and the contour closes even where the band is thinner than a cell.
    bool InsideLabel(double distance, bool on_boundary) const
    {
        return closed_surface ? distance >= -offset : InBand(distance, on_boundary);
    }
    // Changes the fewest, least certain samples so that no cell face has its inside corners
    // on one diagonal and no cell its only inside (or only outside) corners on a space
    // diagonal: the one-vertex-per-cell contour of such samples is a 2-manifold. Each sample
    // changes at most once; false when some configuration is left.
    bool ResolveAmbiguousCells();

    // Cells a group of samples beyond the offset level must reach past it to be kept: a body
    // left thinner than about four cells comes out of the contour more than 5 % off in volume.
    static constexpr double RESOLVED_DEPTH = 2.0;
    // Share of the deep groups' samples up to which the shallow groups are dropped: well inside
    // the 5 % the contour of the deep groups keeps to.
    static constexpr double NEGLIGIBLE_SHARE = 0.01;

    Failure failure = Failure::none;
    // The grid used by the last DoPatchOffset, or the one a refused offset would take: for
    // unresolved, the grid on which the deepest thin part reaches RESOLVED_DEPTH cells, 0 when
    // no grid up to MAX_FINE_RESOLUTION does; for too_large the finest grid that fits.
    int needed_resolution = 0;
    int32_t resolution = 0;
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    double cell = 0.0;
    double offset = 0.0;
    std::vector<GridSample> samples;
    std::vector<EdgeCrossing*> crossings[3];
    std::vector<CellVertexEntry*> columns;
    int32_t face_count = 0;
    std::vector<MeshFace*> face_table;
    // The patch had no open edge when the field was prepared.
    bool closed_surface = false;

private:
    void StoreSample(int64_t i, int64_t j, int64_t k, const SignedDistanceResult& r);
    void PushCrossing(int axis, int64_t line, int32_t m, double t, bool offset_level);
    CellVertexEntry* PushCellVertex(int64_t i, int64_t j, int32_t k, MeshNode* vertex, bool boundary_cell);
    // Calls body(axis, lower grid node, crossing) for the crossings on grid lines whose four
    // surrounding cells all exist.
    template <class Body>
    void ForEachInnerCrossing(const Body& body) const;
    // The four cells around the grid edge of `axis` from `node`, in quadrilateral order.
    void CellsAroundEdge(int axis, const int64_t node[3], int64_t cells[4][3]) const;

    std::unique_ptr<details::ClosestPointModel> field_model;
    std::deque<EdgeCrossing> crossing_pool;
    std::deque<CellVertexEntry> column_pool;
};

// ---------------------------------------------------------------------------------------------
// Mesh offset entry.
// ---------------------------------------------------------------------------------------------

// Replaces a caller's triangle mesh by its offset surface. Holds only the mesh's address and
// never owns the mesh.
class BV_OFFSET_API mesh_offset_impl
{
public:
    mesh_offset_impl() = default;
    mesh_offset_impl(const mesh_offset_impl&) = default;
    // Copy and move both copy the mesh address.
    mesh_offset_impl& operator=(const mesh_offset_impl& other);
    mesh_offset_impl& operator=(mesh_offset_impl&& other);

    // Why the last apply gave false: no mesh set or no faces; an offset that is not finite;
    // triangles that do not turn one way; a grid that cannot be allocated; an offset that
    // leaves nothing of a closed mesh, or more than a negligible part of it thinner than the
    // grid holds; a result that would not close; an outward offset of a closed mesh narrower
    // than a cell of the finest grid it may use (too_fine; resolution_used says what it needs).
    // A grid whose memory would pass what the machine has free is refused before it is
    // allocated (too_large; resolution_used names the finest grid that fits, 0 when none does).
    enum class failure_reason { none, no_mesh, bad_value, not_oriented, no_grid, empty, unresolved, not_closed, too_fine, too_large };

    void set_ori_mesh_data(TriMesh& mesh);
    // The surface at |offset| behind the mesh (in front of it for a negative offset) with side
    // walls along open borders, oriented away from the band between them; the input faces
    // are gone. The resolution is truncated, then raised to a power of two of at least 4.
    // False, with the mesh as it was and failure() saying why, when no mesh is set, it has no
    // faces, two of its triangles run along one side in the same direction (a triangle turned
    // over, or a side of more than two triangles), the offset is not finite or the grid cannot
    // be allocated; for a closed mesh when the offset leaves nothing of it or more than a
    // negligible part thinner than the grid holds (a negligible one is left out); and when the
    // input side, walls and offset surface do not close into one 2-manifold shell or no offset
    // surface is left, so the surface handed back is never open or pinched apart from the
    // input's own open border.
    // An outward offset of a closed mesh is sampled on cells no wider than the offset: the
    // resolution is raised for it, up to OffsetMeshPatch::MAX_FINE_RESOLUTION.
    bool apply(float offset, float resolution);
    failure_reason failure() const { return last_failure; }
    // Cells per side of the grid the last apply used, or would have needed (too_fine; for
    // unresolved the grid that would resolve the thin parts, 0 when none would).
    int resolution_used() const { return used_resolution; }
    // The bytes the grid may take instead of what the machine has free (0: the machine's).
    void set_memory_limit(uint64_t bytes) { limit = bytes; }
    // After too_large: the bytes the grid would take and the free figure it was held against.
    uint64_t memory_needed() const { return needed_bytes; }
    uint64_t memory_available() const { return available_bytes; }

private:
    TriMesh* mesh = nullptr;
    uint64_t limit = 0;
    uint64_t needed_bytes = 0;
    uint64_t available_bytes = 0;
    failure_reason last_failure = failure_reason::none;
    int used_resolution = 0;
};


// ---------------------------------------------------------------------------------------------
// Exact 2D inset of a region given as one outer ring and hole rings.
// ---------------------------------------------------------------------------------------------

// Shrinks a planar region by a distance with rounded corners: the outer ring moves inwards,
// every hole grows outwards. Rings are closed implicitly (the last point is not a copy of the
// first); self-crossing rings are repaired first under the non-zero winding rule. The work is
// exact; arcs of the result are sampled at most 20 degrees apart.
class BV_OFFSET_API line2d_inset
{
public:
    using Polyline = std::vector<Eigen::Vector2d>;

    line2d_inset();
    line2d_inset(const line2d_inset&) = delete;
    line2d_inset& operator=(const line2d_inset&) = delete;
    ~line2d_inset();

    // Keeps the absolute value of distance.
    void set_data(const Polyline& outer, const std::vector<Polyline>& holes, double distance);
    // False, with earlier results kept, for an empty outer ring or a zero distance. A region
    // that vanishes gives true and no polygon. Prints two diagnostic lines to standard output.
    bool apply_inset();
    // One outer polyline per result polygon, and its holes at the same index.
    void get_data(std::vector<Polyline>& outers, std::vector<std::vector<Polyline>>& holes);

private:
    struct Impl;
    Impl* impl;
};

} // namespace bv
