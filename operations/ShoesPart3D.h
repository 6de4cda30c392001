#pragma once

// Shoe-mould hollowing: the operator picks the flat base of a part standing on the platform;
// one background job lays square or hexagonal evacuation cells over the base outline, cuts
// them as pockets from below and adds drain and side holes, which go to a tool part grouped
// under the hollowed part.
//
// Threads: setParam, checkBaseFace, execute and the slots run on the GUI thread, and they alone
// touch the operation's members and static values (the panel writes them again on a second Okay
// press while a job runs). execute copies them into a ShoesJob that the job alone reads and
// writes, with its cells and shapes; the cells read their job's values through their job pointer.

#include "external/ClipPath64.h"
#include "geometry/Contour.h"
#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "operations/Function3D.h"
#include "params/ShoesParam.h"
#include "supports/SprtFace.h"

#include <cstdint>
#include <list>
#include <map>
#include <vector>

namespace bvk {

class ShoesJob;

class ShoesPart3D : public Function3D
{
    Q_OBJECT

public:
    // One cell of the grid, in micrometres. Sizes come from its job's parameters.
    class EvacNode_3D
    {
    public:
        const ShoesJob* job = nullptr; // set by ShoesJob::newCell
        Point64 anchor;           // apex of the roof, inside the clipped cell
        Point64 centre;           // grid centre
        Path64 polygon;           // counter-clockwise; after clipping the surviving piece
        std::vector<float> heights; // wall height per polygon point, mm
        float top = 0.0f;         // apex clearance height, mm

        virtual ~EvacNode_3D() = default;
        virtual void buildPolygon() = 0;
        virtual Primitive<2, 2, int> bounds() const = 0;
        // out := the grid centres, keyed (column << 32) | row, whose cells overlap box.
        virtual void layoutGrid(std::map<int64_t, Point64>& out, const Primitive<2, 2, int>& box) const = 0;
        virtual void neighbourKeys(std::vector<int64_t>& out, int64_t key) const;
        virtual float halfSize() const = 0;
        // The wall between two neighbouring cells, mm.
        virtual float wallThickness() const = 0;
        // Rotation (radians) of a side hole running along the unit direction dir.
        virtual double holeAngle(const Point<2, float>& dir) const = 0;

        // A point of a corner's roof disc (mm, z 0) and how far the roof has risen there.
        struct RoofSample {
            Point<3, float> point;
            float offset = 0.0f;
        };
        // Indexes into topFaces whose box meets the cell square; vertical faces never.
        void candidateFaces(std::vector<uint32_t>& out) const;
        // The lowest roof point allowed above p under the first face above it; 0 when none.
        float clearanceAbove(const Point<3, float>& p, const std::vector<uint32_t>& cand, float offset) const;
        void roofSamples(std::list<RoofSample>& out, const Point64& corner, const Point<3, float>& apex) const;
        // top and heights of this cell; runs on a worker and writes only this cell.
        bool computeHeights();
        // Lowers single-corner spikes to the higher neighbour.
        void smoothHeights();
        // The wall, roof facet and step of the edge from corner i to corner n, normals into the cavity.
        void appendEdgePocket(TriangleSoup& soup, size_t i, size_t n) const;

        // The usable height (mm) of the wall this cell shares with other, 0 when the facing
        // edges are too short for a full hole or the cells do not touch. pos.x stays above 1e20
        // unless the edges still take a base wedge, which then stands near pos (mm).
        float sharedWall(const EvacNode_3D& other, Point<2, float>& pos) const;
        // The side hole bodies through the wall shared with other, from the prepared shapes.
        void appendSideHoles(TriangleSoup& soup, const EvacNode_3D& other) const;
    };

    class SqrEvacNode_3D : public EvacNode_3D
    {
    public:
        void buildPolygon() override;
        Primitive<2, 2, int> bounds() const override;
        void layoutGrid(std::map<int64_t, Point64>& out, const Primitive<2, 2, int>& box) const override;
        float halfSize() const override;
        float wallThickness() const override;
        double holeAngle(const Point<2, float>& dir) const override;
    };

    class HexEvacNode_3D : public EvacNode_3D
    {
    public:
        void buildPolygon() override;
        Primitive<2, 2, int> bounds() const override;
        void layoutGrid(std::map<int64_t, Point64>& out, const Primitive<2, 2, int>& box) const override;
        void neighbourKeys(std::vector<int64_t>& out, int64_t key) const override;
        float halfSize() const override;
        float wallThickness() const override;
        double holeAngle(const Point<2, float>& dir) const override;
    };

    PickRecord pick;                        // the base region; point: part box centre x, y and min z
    std::vector<Point<3, float>> positions; // the part's world vertices, mm, as checkBaseFace made them

    // Process-wide values, one set for the program: written by setParam and the panel on the
    // GUI thread; a job reads its copies (prepareJob).
    static ShoesParam& param();
    static float roofHeight;
    static float sideRoofHeight;
    static float faceTop; // lowest allowed apex height; the panel writes it, 0 means automatic
    // The func setting shoe_angle as setParam found it: turn the base to its smallest box.
    static bool alignBase;

    static ShoesPart3D* instance(QObject* parent = nullptr);
    ~ShoesPart3D() override;

    void setParam(const ShoesParam* p);
    // False with error empty when no region is picked; false with a message when the base
    // does not lie on the platform or the parameters or the part leave no pocket height.
    bool checkBaseFace(QString& error);
    bool isOffOrigin();

    void resetData() override;
    void updateFaces(bool isOk) override;
    void updateHover(bool isOk) override;
    bool isMultiSelect() override;
    bool pickInRect(CameraGL* camera) override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;
    void beginRectPick(bool append) override;
    void keyPress(QKeyEvent* event) override;
    bool pressLeft(CameraGL* camera, const QPoint& pos) override;
    bool hoverMove(CameraGL* camera, const QPoint& pos) override;
    bool dragLeft(CameraGL* camera, const QPoint& pos) override;
    bool releaseButton(CameraGL* camera, const QPoint& pos) override;

    // job := copies of the values above, the picked mesh and its region (GUI thread).
    void prepareJob(ShoesJob& job) const;

    // The job: true when the scene changed. partId and name are the picked part's, taken by
    // execute on the GUI thread.
    bool buildShoesResult(ShoesJob& job, bool backup, int partId, const QString& name);
    // Stores the meshes: a new "hollow_" part (backup) or the part's mesh replaced, then the
    // leak part as a tool part under it when the leak mesh has faces. False when nothing was
    // stored.
    bool storeShoesResult(bool backup, int partId, const QString& name, Mesh3D& hollow, Mesh3D& leaks);

    // Welds corners within a micrometre into one indexed mesh; true when then every edge
    // bounds exactly two faces running it opposite ways.
    static bool weldClosedManifold(Mesh3D& mesh);

signals:
    void syncFace(bool isOk);
    void getFaceZ(float val);

private:
    explicit ShoesPart3D(QObject* parent);
};

// What one shoe job works on: copies of the operation's values taken on the GUI thread when it
// starts, the picked part's mesh and region, and what the stages build. Owned by that job; its
// parallel stages write only what their item owns.
class ShoesJob
{
public:
    using EvacNode_3D = ShoesPart3D::EvacNode_3D;

    ShoesParam param;
    float roofHeight = 0.0f;
    float sideRoofHeight = 0.0f;
    float faceTop = 0.0f;
    bool alignBase = false;
    Mesh3D mesh;                            // the picked part's mesh
    std::vector<uint32_t> faces;            // the base region, face indices of mesh
    std::vector<Point<3, float>> positions; // mesh's world vertices, mm; the alignment turns them

    Contour<2, int> outline;                // base outline, µm
    std::map<int64_t, EvacNode_3D*> cells;  // owned
    std::vector<SprtFace> topFaces;         // faces that may lie over a roof
    TriangleSoup sideHoleDiamond;
    TriangleSoup sideHoleNotches;
    TriangleSoup sideHoleBaseNotches;
    TriangleSoup sideHoleBase;

    ShoesJob() = default;
    ShoesJob(const ShoesJob&) = delete;
    ShoesJob& operator=(const ShoesJob&) = delete;
    ~ShoesJob();
    // Frees the mesh, the cells and every list.
    void release();

    // Cells.
    EvacNode_3D* newCell() const;
    // Fills the four side-hole soups for the shape of cell.
    void prepareHoleShapes(const EvacNode_3D& cell);
    void buildOutline(Contour<2, int>& inner);
    void layoutCells();
    void clearCells();

    // The pocket and hole stages.
    void collectTopFaces();
    void computeCellHeights();
    void buildPockets(Mesh3D& hollow, std::list<std::vector<Point<2, int>>>& rings);
    void buildSideHoles(Mesh3D& leaks);
    void buildFloorAndLeaks(Mesh3D& hollow, Mesh3D& leaks, const std::list<std::vector<Point<2, int>>>& rings);
    // Drain holes through the outer wall at the ends of every row of cells; rings bound the
    // region the scan lines cross (outer loops of the outline, then the cell openings).
    void buildLeakHoles(Mesh3D& leaks, const std::vector<const std::vector<Point<2, int>>*>& rings);
    void appendKeptFaces(Mesh3D& hollow);
};

// The floor at z 0, facing down: the region the rings bound (odd nesting is inside).
void gf_floorCap(TriangleSoup& soup, const std::vector<const std::vector<Point<2, int>>*>& rings);

// Hole bodies are closed prisms facing outward: a profile (u across, v up) placed at x = +c and
// x = -c, so the hole runs along x with half length c.
void gf_profileRings(std::vector<Point<3, float>>& ring1, std::vector<Point<3, float>>& ring2,
                     const Point<2, float>* profile, int count, float c);
// soup := the prism of side-hole kind 0 (diamond), 1 / 2 (left / right notch), 3 / 4 (their
// upper halves standing on v 0) or 5 (middle wedge on v 0), width a, height b.
void gf_sideHoleShape(TriangleSoup& soup, float a, float b, float c, int kind);
// soup := the drain prism: a house whose roof slopes at the taper angle, or a triangle when
// the hole is too low for eaves (or the angle gives no slope).
void gf_leakHoleShape(TriangleSoup& soup, const ShoesParam& p, float c);
// out := centres of holes h tall with gaps g, stacked from `from` while the next one ends below `to`.
void gf_stackHeights(std::vector<float>& out, float from, float to, float height, float gap);
// out := soup with every corner times the column-major matrix m.
void gf_transformSoup(TriangleSoup& out, const TriangleSoup& soup, const float m[16]);
// The first and the last inside run of the horizontal line at y over the rings; false with
// fewer than two runs.
bool gf_firstLastRuns(Primitive<2, 2, int>& first, Primitive<2, 2, int>& last,
                      const std::vector<const std::vector<Point<2, int>>*>& rings, int y);
// One drain hole through the wall the three runs (lines below, through and above the row)
// cross, unless the wall is thicker than two shells.
void appendLeakHole(TriangleSoup& soup, const ShoesParam& p, const Primitive<2, 2, int> runs[3]);

// The slot holding item, appended when absent.
template <typename T>
T* gf_appendUnique(std::vector<T>& v, const T& item)
{
    for (T& slot : v)
        if (slot == item)
            return &slot;
    v.push_back(item);
    return &v.back();
}

} // namespace bvk
