#pragma once
// Nesting in the build volume: the volume becomes a voxel occupancy grid at the nesting
// parameter's cell edge; each selected part, largest volume first, is voxelised at every
// allowed rotation about X, Y and Z and slid over the grid for the free offset whose voxel box
// touches the most occupied voxels. The best rotation is stamped into the grid and the part
// turned and moved there; parts that fit nowhere are lined up beside the platform.
//
// Threads: runNesting runs on the background job thread; gf_nestRotationTask on the parallel
// workers, each writing only its own rotation's result slot. The job thread merges the results in
// rotation order, so the layout does not depend on the thread count. The section spacing is the
// job's own (passed to the mesh cutter), never the process-wide layer thickness. The parts'
// colour marks belong to the GUI thread: execute sets the waiting mark, execNested_ (queued by
// the job for each part it nested) and clear take it off.

#include "geometry/Point.h"
#include "geometry/VoxelGrid3D.h"
#include "operations/Function3D.h"

#include <QString>

#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

namespace bvk {

class Mesh3D;
class Part3D;
class PknestParam;

struct NestCandidate
{
    int32_t nx = 0, ny = 0, nz = 0; // size of the part's voxel grid
    float rx = 0.f, ry = 0.f, rz = 0.f;
    int32_t x = 0, y = 0, z = 0; // voxel offset in the occupancy grid
    float score = 0.f;           // below 0.001 in magnitude: none

    bool hasScore() const;
    // Inside one search: the offset (cx, cy, cz) is lower, or at equal height nearer the origin.
    bool isCloser(int32_t cx, int32_t cy, int32_t cz) const;
    // Across rotations: higher score; within 0.001 the lower top, then the smaller part grid.
    bool isBetter(const NestCandidate& b) const;
    // World position of the centre of the part's voxel box, mm.
    Point<3, float> targetCentre(float cell, const Point<3, float>& origin) const;
};

struct NestState
{
    VoxelGrid3D grid; // 0 free, 2 blocked or occupied
    std::vector<Point<3, float>> rotations;
    VoxelGrid3D bestGrid;
    NestCandidate best;
    Point<3, float> origin; // world position of voxel (0, 0, 0), mm
    // Per rotation of the part being placed; written only by that rotation's item.
    std::vector<NestCandidate> results;
    std::atomic<int32_t> lowestPlaced{INT32_MAX};
    const Part3D* part = nullptr;
    float partMatrix[16];
    // Occupied cells of grid summed over the box from the origin to each corner, (sizeX + 1) x
    // (sizeY + 1) x (sizeZ + 1), made by gf_sumOccupiedCells for the part being placed: a window
    // without occupied cells is counted without reading it. Empty: every window is read.
    std::vector<int32_t> occupiedSums;
};


class PackNest3D : public Function3D
{
    Q_OBJECT
public:
    bool dentalMode = false;
    // The scaffold panel's options "左右两列" and "左列镜像" (read only in dental mode).
    bool twoColumns = false;
    bool mirrorLeft = false;

    static PackNest3D* instance(QObject* parent = nullptr);
    ~PackNest3D() override;

    // Copies p into the current parameters, shortens PackSettings::sizeZ by its height and
    // checks the grid: false when an axis exceeds 1024 voxels or the cell edge is not above 0
    // (the parameters are then kept but execute refuses to run).
    static bool setParam(const PknestParam* p);
    // "检测到存在内存溢出风险，请修改%1设置" with the spacing setting's bracketed label.
    static QString refusedText();

    bool isMultiSelect() override;
    void activate() override;
    void execute(bool backup) override;
    void clear() override;

    // The job (background thread; tests call it directly). True when the layout changed.
    // It never writes a part's colour mark: each nested part's is taken off by execNested_.
    bool runNesting(std::vector<Part3D*> parts);

private slots:
    // A part the job nested loses its waiting mark (GUI thread; gone parts are skipped).
    void execNested_(int partId);

private:
    explicit PackNest3D(QObject* parent);
};

// The current nesting parameters.
PknestParam& gf_currentPknestParam();

} // namespace bvk

// While set, the nesting job calls the hook on its own thread with the id of each part it has
// placed, the scene lock released (tests pause the job there). An empty function removes it; set
// it only while no job runs.
void gf_setNestPlacedHook(std::function<void(int)> hook);
// Grid, rotations and origin for the current settings; false when the grid cannot be allocated.
bool gf_prepareNestGrid(bvk::NestState& state);
// Every (rx, ry, rz) of the three axes' steps, X slowest, Z fastest, radians.
void gf_nestRotations(std::vector<bvk::Point<3, float>>& out, const bvk::PknestParam& p);
bool gf_nestPart(bvk::NestState& state, bvk::Part3D* part);
void gf_nestRotationTask(bvk::NestState& state, int index);
// V := the part's voxels under matrix; false when the part is too large for size or has none.
bool gf_voxelizePart(bvk::VoxelGrid3D& out, const bvk::Part3D* part, const float matrix[16], const int size[3],
                     const bvk::PknestParam& p);
// The voxels of the mesh's sections (spacing p.precs) under matrix.
bool gf_partVoxelCells(std::vector<bvk::Point<3, int>>& out, const bvk::Mesh3D& mesh, const float matrix[16],
                       const bvk::PknestParam& p);
// state.occupiedSums of state.grid as it is now; left empty when it would not fit in memory.
void gf_sumOccupiedCells(bvk::NestState& state);
bool gf_searchNest(const bvk::NestState& state, bvk::NestCandidate& c, const bvk::VoxelGrid3D& part);
// About the world axes in the order X, Y, Z; angles below 0.001 in magnitude are skipped.
void gf_applyEulerRotation(float matrix[16], const bvk::Point<3, float>& angles);
// The column x = int(nx / 2) blocked on every row and layer.
void gf_blockMiddleColumn(bvk::NestState& state);
