#pragma once

// One entry of the layout: a mesh part, a slice part or a group. It names its geometry by mesh
// id only and caches the address of the mesh-store entry; it serialises itself as the key=value
// text of one part-table row.
//
// No lock of its own: while a job runs, records are read and changed under the layout's scene
// lock (Layout3D::sceneLock).

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

class KeyValueConfig;

namespace bvk {

class CgalMesh3D;
struct MeshData3D;
struct Mesh3D;
struct TriangleSoup;
struct FacePick3D;

// What drawing a part in the layout view needs, copied from the record under the scene lock so
// that the GL calls run after the unlock while a job moves parts (Layout3D::drawScene). The
// mesh entry stays: the store frees an entry only once no part binds it.
struct PartDrawing {
    MeshData3D* entry = nullptr;
    float trfm[16];
    int colour = 0;
    uint8_t mode = 0;
    // 0 without edges, 1 with edges, 2 two-sided with edges.
    uint8_t style = 0;

    void draw() const;
};

// Bits of Part3D::matches; a set bit rejects the parts it names.
enum PartFilter : int {
    FilterNoParent = 1,
    FilterTopMesh = 2,
    FilterNoGroup = 4,
    FilterGroupOnly = 8,
    FilterVisible = 16,
    FilterSelected = 32,
    Filter3DOnly = 64,
    FilterProblem = 128,
};

enum PartDim : uint8_t { DimGroup = 0, DimSlice = 2, DimMesh = 3 };

// Id, dim and tag of a part, as a record holds its parent's.
struct PartHeader {
    uint16_t id = 0;
    uint8_t dim = 0;
    uint8_t tag = 0;
};

class Part3D
{
public:
    uint16_t id = 0;
    uint8_t dim = DimGroup;
    uint8_t tag = 0; // MeshData3D::MeshType
    std::string mesh;
    double volumeValue = 0;
    double areaValue = 0;
    uint8_t areaDirty = 1;
    uint8_t volumeDirty = 1;
    QString name;
    std::vector<uint16_t> childs;
    Primitive<3, 2, float> box;
    float trfm[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    QString param;
    PartHeader root;
    uint16_t count = 0;
    uint8_t draw = 0;
    uint8_t slct = 0;
    uint8_t hide = 0;
    uint8_t digit = 255;
    uint8_t bench = 0;
    uint8_t tool = 0;
    uint8_t colorMode = 0;
    MeshData3D* entry = nullptr;
    uint16_t copyNo = 0;
    uint32_t pickFirst = 0;
    uint32_t pickCount = 0;

    explicit Part3D(uint16_t partId = 0) : id(partId) {}

    // Placement, tree links and user state back to their defaults; id, kind, type, names,
    // the parent's dim and tag, the entry and the pick range stay.
    void reset();
    // Every stored field but the entry, the copy number and the pick range.
    void swap(Part3D& other) noexcept;
    // reset: a fresh binding that takes kind, type and name from the entry; otherwise only the
    // mesh changes. A null entry makes a group on the empty mesh entry.
    void setMesh(MeshData3D* boundEntry, bool reset);
    // Base name of the file name plus its lower-case suffix; groups take "asm", a name without
    // suffix ".2d" (slice part) or ".3d".
    void setName(const QString& path);
    // The cached entry; looked up first when refresh is set or nothing is cached.
    MeshData3D* meshEntry(bool refresh);

    // The child takes this part as its parent (and its selection under a top mesh part).
    void attachChild(Part3D* child);
    bool detachChild(uint16_t childId);

    QString displayName(uint16_t copy) const;
    QString fileName(bool withCopy) const;

    // Box of the cached entry's vertices under m; empty without an entry.
    void computeBox(Primitive<3, 2, float>& out, const float m[16]) const;
    void applyMatrix(const float m[16]);
    void translate(const Point<3, float>& t);
    // Cached measures, recomputed while marked dirty and an entry is cached.
    double volume();
    double area();

    bool isTopMesh() const { return dim != 0 && !hangsUnderMesh(); }
    bool isRootedMesh() const { return dim != 0 && hangsUnderMesh(); }
    bool isRootedTool() const { return isRootedMesh() && tool != 0; }
    bool isRootedSheet() const { return isRootedMesh() && tag == 0; }
    // A fresh lookup for mesh and slice parts; no children for groups.
    bool isGroupEmpty() const;
    bool hasOpenEdges() const;
    bool matches(int filter) const;
    // A top mesh part with a listed child that reaches higher; looks the children up in the
    // part map.
    bool hasTallChild() const;

    // Geometry in world coordinates (PartGeometry.cpp), from the cached entry under trfm;
    // none changes the part. Matrices are column-major, "m, then t" is t * m.
    //
    // One position per vertex of the entry's mesh; empty without an entry.
    void worldPositions(std::vector<Point<3, float>>& out) const;
    // Appends the placed mesh of a mesh part with an entry (face indices shifted by the vertices
    // already there); with clear, out is emptied first. True when out holds vertices and faces.
    bool worldMesh(Mesh3D& out, bool clear) const;
    // hull := the convex hull of the world positions (empty when they span no volume); with
    // hullVertices, the hull's vertices, or every world position when it has none.
    void convexHull(CgalMesh3D& hull, std::vector<Point<3, float>>* hullVertices) const;
    // The turn about the vertical line through the box centre that lays the smallest footprint
    // rectangle along the axes, its long side along X (or along Y when longSideAlongX is false).
    void footprintMatrix(float out[16], bool longSideAlongX) const;
    // Turns about the box centre: an oriented-box axis upright (the one nearest the vertical,
    // tilted to within about 25 degrees of it, or the longest), then the half turn about X.
    void orientMatrix(float out[16], bool flip, bool uprightNearest, bool uprightLongest) const;
    // The rotation about the origin that aligns the oriented box with the axes: the axis
    // nearest the vertical onto Z, then the one nearest X onto X. Identity without a box.
    void boxAlignMatrix(float out[16]) const;
    // Surface of the cavity that leaves a wall of thickness wall (mm) inside a closed mesh part,
    // on voxels of size step (mm): the points whose distance to the part's surface is at least
    // the wall, to within half a voxel; skipBelow carries the cavity straight down through the
    // part's bottom (for the caller to cut out). Holds the process-wide voxel grid meanwhile.
    // True when out is not empty; false for an open part or when the operation is cancelled.
    // progress, when given, hears the share of the grid walked (0 to 1).
    bool shellSurface(TriangleSoup& out, float wall, float step, bool skipBelow,
                      const std::function<void(double)>& progress = {}) const;
    // What shelling the part on voxels of size step (mm), its wall simplified or not, holds at
    // its peak, in bytes (gf_shellMemoryBytes); 0 for a part without a mesh.
    uint64_t shellMemoryBytes(float step, bool simplified) const;
    // The finest voxel size, no finer than step, whose shell needs at most budget bytes; 0 when
    // none would (a part without a mesh, or one too large at any voxel below its own size).
    float shellStepWithin(uint64_t budget, float step, bool simplified) const;
    // XY boundary rings (mm) of the regions whose world normal points up.
    void topOutlineRings(std::list<std::vector<Point<2, float>>>& out) const;

    // prefix + "dim", "tag" and, with withId, "id" of a header: the record's own or its root.
    static void writeHeader(const PartHeader& header, KeyValueConfig& cfg, const std::string& prefix, bool withId);
    static void readHeader(PartHeader& header, KeyValueConfig& cfg, const std::string& prefix, bool withId);
    void writeConfig(KeyValueConfig& cfg, const std::string& prefix) const;
    // Reads the stored keys only; missing keys give their defaults. A mesh text that is not a
    // mesh id is read as none.
    void readConfig(KeyValueConfig& cfg, const std::string& prefix);
    // Decimal id, then the config text with the empty prefix.
    void writeRow(std::vector<std::string>& row) const;
    // The id (0 when text 0 is not a number), then the config; returns the id.
    int readRow(const std::vector<std::string>& row);

    // Drawing and colour-id picking (GUI thread, context current). Groups, hidden parts and parts
    // without a cached entry draw nothing.
    //
    // In the layout view by colour mode: 0 "pick"/"idle", 1 "subj", 2 "tool", 3 "back" without
    // edges; any other mode draws nothing (operations draw such parts themselves). Not named
    // draw: that is the draw-mode field.
    void drawPart();
    // drawPart's calls in out; false when it would draw nothing. Reads the record only.
    bool drawing(PartDrawing& out) const;
    void drawColored(uint32_t rgb, uint8_t drawMode, bool edges);
    // Placed by trfm, then by m, lit and filled in one colour.
    void drawPreview(const float m[16], uint32_t rgb);
    // In 0xFF000000 | id.
    void drawPickColor();
    bool matchesPickColor(uint32_t colour) const;
    // Selected parts only: faces in the ids counter + 1 ... counter + face count, remembered as
    // the part's pick range.
    void pickColorFaces(int& counter);
    // Fills part, face, world triangle and unit normal when id lies in this part's range.
    bool pickFace(FacePick3D& pick, uint32_t faceId) const;

private:
    bool drawable() const;
    bool hangsUnderMesh() const { return root.id != 0 && root.dim != 0; }
};

} // namespace bvk

// One item's tri-state check value into flags (0 sets flags[0], 2 sets flags[1]); true for a
// partial check, which settles the parent.
bool gf_tallyCheckItem(int state, bool flags[2]);
// 1 with both flags, 2 with only flags[1], else 0.
int gf_tallyCheckState(const bool flags[2]);
