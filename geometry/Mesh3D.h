#pragma once

#include "foundation/MemoryHints.h"
#include "geometry/MeshFaceSets.h"
#include "geometry/Primitive.h"
#include "geometry/TriangleSoup.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

class ByteReader;
class ByteWriter;

namespace bvk {

struct CutSegment;
// A vertex in an integer unit (micrometres or tenths of them), and a face's (min, max) height.
using IntVertex = std::array<int32_t, 3>;
using IntRange = std::array<int32_t, 2>;

// Counts filled by Mesh3D::rebuildTopology.
struct MeshCheckStats {
    int32_t degenerate = 0;   // faces whose normal had to be replaced
    int32_t folded = 0;       // edges whose two faces point nearly opposite ways
    int32_t open = 0;         // edges without a neighbour; written only when more than 2
    int32_t looseVertices = 0; // vertices that no face uses
};

// Why Mesh3D::autoFix gave the mesh back unrepaired: what the repaired mesh would still have
// been, or what kept the repair from finishing.
enum class RepairFailure : int32_t {
    None,
    NoMesh,           // nothing to repair
    Open,             // holes stayed open
    NonManifold,      // edges of more than two faces stayed
    SelfIntersecting, // self-intersections stayed
    Inward,           // shells stayed turned inward
    Emptied,          // nothing would be left
    Error,            // a step broke down (memory, a geometric computation)
};

// Indexed triangle mesh in millimetres with derived topology (vertex face lists, edge
// neighbours, normals) that rebuildTopology restores after any change.
struct Mesh3D
{
    static constexpr uint32_t kNoVertex = 0xFFFFFFFFu;
    // Edge value of an edge never examined.
    static constexpr float kUnsetValue = -2.0f;

    struct Face;

    struct Vertex {
        Point<3, float> position;
        std::vector<uint32_t> faces; // ascending; empty until the topology is rebuilt

        // Sum of the normals of v's faces, of unit length unless it is zero.
        static void normal(Point<3, float>& out, const Vertex& v, const std::vector<Face>& faces);
    };

    // Edge i runs from corner i to corner (i + 1) mod 3.
    struct EdgeLink {
        int32_t neighbour = -1;
        float value = kUnsetValue; // dot product of the two unit normals
    };

    struct Face {
        uint32_t corners[3] = {kNoVertex, kNoVertex, kNoVertex}; // counter-clockwise seen from outside
        EdgeLink edges[3];
        Point<3, float> normal;
    };

    Primitive<3, 2, float> box;
    std::vector<Vertex> vertices;
    std::vector<Face> faces;

    // At least one vertex and one face.
    bool isPresent() const { return !vertices.empty() && !faces.empty(); }

    // Empties the box and the vertices; the faces stay.
    void reset();
    // Empties everything and releases the storage.
    void clear();
    static void copyAssign(Mesh3D& dst, const Mesh3D& src);
    void swap(Mesh3D& other) noexcept;
    // Appends positions and shifted indices of a present mesh; derived data goes stale.
    void append(const Mesh3D& other);
    // Appends points as vertices and the indices of faces, shifted by the former vertex count.
    void assignLists(const std::vector<Point<3, float>>& points, const std::vector<Face>& faceList);
    // Appends every present mesh of the list; with |gap| >= 0.001 the listed meshes are first
    // moved along x where they would overlap what is already placed.
    void appendMeshes(std::list<Mesh3D>& list, float gap);
    // Rebuilds from a reader's points and per-face index lists: triangles first, then the
    // ear-clipped polygons. Lists with an index outside the points are dropped.
    void fromIndexedLists(const std::vector<Point<3, float>>& points, const std::vector<std::vector<int>>& faceLists);
    // Face count := size / perFace, filled from consecutive index triples; other fields kept.
    void setFaceIndices(std::vector<uint32_t>&& indices, int perFace);
    // Box from the positions; the vertex storage is shrunk to fit.
    void updateBox();
    // Every position becomes m p (column-major) and the box is recomputed; nothing happens
    // for a matrix within 1e-6 of the identity.
    void applyMatrix(const float m[16]);
    // The same for any matrix, the identity included.
    void transform(const float m[16]);
    // Appends the three corner positions of every face, in face order.
    void appendTriangles(std::vector<Primitive<3, 3, float>>& soup) const;
    void faceTriangle(Primitive<3, 3, float>& out, size_t face) const;
    // Reverses every face, keeping edge records and normals consistent.
    void flipFaces();

    // Vertex face lists, normals, edge neighbours and box; fills out when given.
    void rebuildTopology(MeshCheckStats* out);
    // Unit normal of every face; returns the number of degenerate faces.
    uint32_t computeNormals();
    void vertexNormal(Point<3, float>& out, size_t vertex) const;

    // mm^3: positive for an outward-oriented closed mesh.
    double signedVolume() const;
    // shell: the volume of a 0.2 mm shell; m (column-major, may be null) used only when it scales.
    double volume(const float* m, bool shell) const;
    double surfaceArea(const float* m) const;

    // Mesh blob: tag 3, box, vertex positions, face indices (little-endian).
    size_t blobSize() const;
    bool writeBlob(ByteWriter& out) const;
    // False (blob still written) for a mesh that is not present.
    bool toBlob(std::string& out) const;
    // Reads a mesh blob at the reader's position. A short, malformed or lying blob, or a face
    // index outside the vertices, leaves an empty mesh and gives false.
    bool fromBlob(ByteReader& in);
    // Writes the blob to the cache file of name (a digest); unless force, a file of the blob's
    // size is taken as written.
    bool saveBlobFile(const std::string& name, bool force) const;
    // The bytes of toBlob, with stored as the box, handed to take in pieces of about 1 MB;
    // false when take refused one.
    bool blobPieces(const Primitive<3, 2, float>& stored, const std::function<bool(const char*, size_t)>& take) const;
    // Lower-case hex MD5 of the mesh blob, its box taken from the vertices.
    void md5Hex(std::string& out) const;

    // Callbacks of the mesh exchange record of the facade library; user is the Mesh3D. Getters
    // and setters touch only the element at their index, so distinct indices may run at once.
    // Resizing discards the content and gives default vertices and faces.
    static bool apiResize(void* user, uint32_t nV, uint32_t nF);
    static std::array<float, 3> apiGetVertex(void* user, uint32_t i);
    static std::array<uint32_t, 3> apiGetFace(void* user, uint32_t i);
    static void apiSetVertex(const float* value, void* user, uint32_t i);
    static void apiSetFace(const uint32_t* value, void* user, uint32_t i);

    // Face marks hold one byte per face: 0 free, 1 in the set, 2 visited. A caller's marks act
    // as barriers: fills enter only faces marked 0. Arrays shorter than the face list are
    // widened with zeros. No walk recurses, so region size is not bounded by the stack.
    //
    // Flood fill from seed across edges whose value (cosine of the bend) exceeds c; out gets,
    // ascending, every face then marked 1, and those marks become 2. Nothing for a seed
    // outside the faces.
    void growRegion(std::vector<uint32_t>& out, std::vector<uint8_t>& marks, uint32_t seed, float c) const;
    // growRegion where no face is marked 1 before the call (each region grown is closed with
    // 2): the same faces, ascending, found without a walk over the whole mesh.
    void growFreshRegion(std::vector<uint32_t>& out, std::vector<uint8_t>& marks, uint32_t seed, float c) const;
    // out := the regions growFreshRegion grows from every face still marked 0, taken in face
    // order: each region ascending, regions in order of their lowest face; all of them end
    // marked 2. Labelled on the workers when every crossing is open from both of its faces,
    // else grown one region at a time.
    void growFreshRegions(std::vector<std::vector<uint32_t>>& out, std::vector<uint8_t>& marks, float c) const;
    void markRegion(std::vector<uint32_t>& out, uint32_t seed, float c) const;
    // One soup per edge-connected shell, in order of its lowest face, transformed by m.
    void splitShells(std::list<TriangleSoup>& out, const float m[16]) const;
    // One boundary-edge map per connected region of the faces marked 1 (marked 2 on the way).
    void markedFacesList(std::list<EdgeMap>& out, std::vector<uint8_t>& marks) const;
    // Boundary loops of every region of the listed faces as (vertex, face) pairs; a closed
    // loop ends by repeating its first vertex.
    void boundaryEdges(std::list<BoundaryLoop>& out, const std::vector<uint32_t>& faces) const;
    // out := one ring per boundary loop of the faces, the (x, y) of positions at the loop's
    // vertices in loop order (a closed loop repeats its first point).
    void boundaryRingsXY(std::list<std::vector<Point<2, float>>>& out, const std::vector<uint32_t>& faces,
                         const std::vector<Point<3, float>>& positions) const;
    void boundaryLoopPoints(LoopList& out, std::vector<uint8_t>& marks, const VertexPositionFn& positions) const;
    // A wall of thickness width around the patch, pushed sideways along its summed normal.
    void extrudeFacesSideways(TriangleSoup& out, const std::vector<uint32_t>& faces, float width) const;
    // Every face split by the plane z into the parts above and below, from integer vertices;
    // with out, one cut record per face the plane crosses.
    void sliceAt(std::vector<CutSegment>* out, TriangleSoup& above, TriangleSoup& below, const IntVertex* vertices,
                 int32_t z) const;
    // Cut records of the faces whose height range (min != max) holds z; true when any.
    bool sliceFacesAtZ(std::vector<CutSegment>& out, const IntVertex* vertices, const IntRange* zRange,
                       int32_t z) const;

    // Face sets. Matrices are column-major; a null matrix is the identity. Selections are a
    // face list or one bit per face; indices outside the faces are ignored.
    //
    // exclude: every face but the listed ones; otherwise only the listed ones.
    void copyFaces(TriangleSoup& out, const std::vector<uint32_t>& faces, const float m[16], bool exclude) const;
    void copySelectedFaces(TriangleSoup& out, const std::vector<bool>& bits, const float m[16]) const;
    // Appends the set faces with corners from the caller's positions (one per vertex).
    void facesToSoup(TriangleSoup& out, const std::vector<bool>& bits, const std::vector<Point<3, float>>& positions) const;
    // trunc(scale * m p) per vertex in single precision, clamped to int32 (NaN gives 0).
    void verticesToUm(std::vector<IntVertex>& out, const float m[16], float scale) const;
    // The same into a list whose fresh room is first touched by the workers that fill it.
    void verticesToUm(UnfilledVector<IntVertex>& out, const float m[16], float scale) const;
    void transformedPositions(std::vector<Point<3, float>>& out, const float m[16]) const;
    // Faces whose unit normal has a positive (counts[0]) or negative (counts[1]) component on
    // axis, ignoring those within 1e-6 of 0; the boundary loops of the positive ones, with the
    // axis dropped, are appended to loops.
    void countFacesBySign(int32_t counts[2], std::list<std::vector<Point<2, float>>>& loops,
                          const std::vector<Point<3, float>>& positions, int axis) const;
    // Chains the map (emptied) and appends one loop per chain, positions from the function.
    void appendEdgeLoops(LoopList& out, EdgeMap& map, const VertexPositionFn& positions) const;
    // The same over (key, edge) entries in map order (gf_chainEdgeList); the list is kept.
    void appendEdgeLoops(LoopList& out, const std::vector<std::pair<uint64_t, EdgeMapEntry>>& edges,
                         const VertexPositionFn& positions) const;
    void forEachFaceGroup(LoopList& out, EdgeMap& map, const float m[16]) const;
    // Tidied boundary loops of the listed faces.
    void selectFacesFromList(LoopList& out, const std::vector<uint32_t>& faces, const float m[16]) const;
    void boundaryOfFaces(LoopList& out, const std::vector<uint32_t>& faces, const VertexPositionFn& positions) const;
    // The same with the caller's mark buffer, all 0 (or shorter) on entry and all 0 again on
    // return: many small face sets of one large mesh need no buffer of its size each.
    void boundaryOfFaces(LoopList& out, const std::vector<uint32_t>& faces, const VertexPositionFn& positions,
                         std::vector<uint8_t>& zeroMarks) const;
    // boundaryOfFaces of one region of growFreshRegions (ascending, each face reached from its
    // lowest one over links inside it): the same loops, the boundary edges found on the workers
    // (walked as boundaryOfFaces walks them where an edge is met twice).
    void boundaryOfRegion(LoopList& out, const std::vector<uint32_t>& region, const VertexPositionFn& positions,
                          std::vector<uint8_t>& zeroMarks) const;

    // Welds corners with equal coordinates into an indexed mesh (positions and indices only);
    // returns the number of triangles dropped as degenerate.
    uint32_t fromTriangleSoup(const TriangleSoup& soup);
    // The same, consuming the soup: it is freed before the welded mesh is filled, so the two
    // never take memory at once (the soup is empty afterwards whatever the result).
    uint32_t fromTriangleSoup(TriangleSoup&& soup);
    // The same from `triangles` triangles stride bytes apart from first, each nine floats in the
    // host's byte order at any alignment (a binary STL's facets past their normals). Once the
    // weld no longer reads them, and before the mesh is filled, release is called: it may free
    // them; when it answers false nothing is filled (the mesh stays empty).
    uint32_t fromTriangleBytes(const char* first, size_t stride, size_t triangles, const std::function<bool()>& release);
    void appendTriangleSoup(const TriangleSoup& soup);
    // Repair through the facade library. Flag bits: 0 outward orientation, 1 holes,
    // 2 non-manifold vertices, 3 self-intersections, 4 small parts, 5 decimation.
    // True when the repaired mesh was written back. A library repair that cannot end with a
    // closed, outward solid free of self-intersections leaves the mesh as it was (the turn
    // included) and says why in failure (RepairFailure::None otherwise).
    bool autoFix(uint32_t flags, RepairFailure* failure = nullptr);

private:
    uint32_t buildVertexFaces();
    void linkEdges(int& folded, int& open);
    int findNeighbour(uint32_t face, int edge) const;
    // The T-junction fallback of findNeighbour for an edge no other face shares.
    int junctionNeighbour(uint32_t face, int edge) const;
    struct FanScratch;
    // Links every edge that starts at a, a vertex of many faces.
    void linkLargeFan(uint32_t a, FanScratch& scratch);
    // Links the edges from a to b of the faces through both (members: each once, ascending;
    // reordered).
    void linkFanEdges(uint32_t a, uint32_t b, uint32_t* members, size_t count, std::vector<uint32_t>& others);
    // The face's neighbour across edge, or -1 (also for a stale link outside the faces).
    int32_t neighbourOf(size_t face, int edge) const;
    void floodFill(std::vector<uint8_t>& marks, uint32_t seed, float c, std::vector<uint32_t>& reached) const;
    // The neighbour a fill from face crosses to over edge (marked 0, bend value above c), or -1.
    int32_t crossingOf(const std::vector<uint8_t>& marks, size_t face, int edge, float c) const;
    std::vector<uint8_t> marksOf(const std::vector<uint32_t>& faces) const;
    // markedFacesList's walk of the region of seed (marked 1), appended to out.
    void walkMarkedRegion(std::list<EdgeMap>& out, std::vector<uint8_t>& marks, uint32_t seed,
                          std::vector<std::pair<uint32_t, uint8_t>>& stack) const;
    // markedFacesList where only the listed faces are marked 1 (marksOf): seeds taken from the
    // list in ascending order instead of a walk over the whole mesh, with the same result.
    void markedRegionsOf(std::list<EdgeMap>& out, std::vector<uint8_t>& marks, const std::vector<uint32_t>& list) const;
    // Triangles of the listed faces; corners from transformed when given, else moved by m.
    void soupOfFaces(TriangleSoup& out, const std::vector<uint32_t>& list, const float m[16],
                     const std::vector<Point<3, float>>* transformed) const;
    double transformedVolume(const float* m) const;
};

// Work record of the ear clipping of one polygon face.
struct EarClipPolygon {
    Point<3, float> normal;
    const Point<3, float>* points = nullptr;
    std::vector<int> indices; // remaining polygon
    std::vector<int>* triangles = nullptr; // output index triples are appended here
};

// Triangulates the polygon into count - 2 index triples (none below 3 points).
void earClipTriangulate(EarClipPolygon& work);

} // namespace bvk
