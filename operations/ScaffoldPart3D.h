#pragma once

// Dental scaffold orientation: every selected part is turned into a standard pose (the rotation
// of smallest axis-aligned box, its smallest extent vertical, upside down when more faces look up
// than down, a quarter or half turn about Z from the mirror symmetry of its footprint), then the
// parts are lined up in rows beside the platform. Also the panel's plain turns of the selection.
//
// Threads: execute, adjustParts and the slots run on the GUI thread. runScaffoldJob runs on the
// background job thread; orientPartTask on the parallel workers, one part per item, each with its
// own search record and rasters. A task reads only its own part and writes its transform under the
// result lock, so the poses do not depend on the thread count. The current scaffold parameters
// are only read during the job.

#include "geometry/Point.h"
#include "geometry/Primitive.h"
#include "operations/Function3D.h"

#include <cstdint>
#include <vector>

namespace bvk {

struct Mesh3D;
struct RasterGrid2D;
class Part3D;
class ScaffoldParam;

// The work record of one part's pose search.
struct PoseSearch {
    Primitive<3, 2, float> box;         // of points
    std::vector<Point<3, float>> points; // the part's vertices, world, then turned
    const Mesh3D* mesh = nullptr;
    float matrix[16];                   // the turns found so far, column-major

    PoseSearch();
    // cells := the raster cells (edge cell micrometres) of the up-facing faces' outline in XY;
    // returns flip: fewer faces look down than up.
    bool footprintCells(std::vector<Point<2, int>>& cells, int32_t cell) const;
};

// The result of one mirror-symmetry test of a footprint.
struct MirrorScore {
    bool secondHalfLarger = false;
    float ratio = 0.f;
};

class ScaffoldPart3D : public Function3D
{
    Q_OBJECT

public:
    static ScaffoldPart3D* instance(QObject* parent = nullptr);
    ~ScaffoldPart3D() override;

    // The current scaffold parameters := defaults, then param (nothing copied from null or a
    // set of another type).
    static void setParam(const ScaffoldParam* param);
    static ScaffoldParam& param();

    bool isMultiSelect() override;
    // Orients the selected 3D parts in one background job and lines them up in rows; the
    // backup flag is ignored.
    void execute(bool backup) override;
    // No visible, selected top-level 3D mesh part.
    bool isEmpty() override;

    // The selection tilted about X by the parameter angle, each part about its box centre.
    void adjustParts();

    // The job (background thread; tests call it directly): orients the parts in parallel, then
    // lines all of them up, also after a cancel. True: the layout changed.
    bool runScaffoldJob(const std::vector<Part3D*>& parts);
    // One item of the job: the pose of parts[index] composed onto it, then one progress step.
    static void orientPartTask(const std::vector<Part3D*>& parts, int index);
    // M := the standard-pose rotation of the part (about the world origin); the identity
    // without a mesh. step: the box search's angle step in degrees (none when <= 0 or > 45);
    // error: the footprint cell edge, mm.
    static void computePartPose(float m[16], const Part3D* part, int step, float error);

public slots:
    void rotateXBy180();
    void rotateZBy90();

private:
    explicit ScaffoldPart3D(QObject* parent);
};

} // namespace bvk

// p := m p for every point.
void gf_transformPoints(std::vector<bvk::Point<3, float>>& points, const float m[16]);
// Product of the three extents; 0 for an empty box.
float gf_boxVolume(const bvk::Primitive<3, 2, float>& box);
// m := R(axis, radians) m when |radians| >= 0.001; axis 0 X, 1 Y, 2 Z.
void gf_rotateMatrixAxis(float m[16], int axis, double radians);
// How alike the two halves of the raster's set cells are when one is mirrored onto the other:
// axis 0 the left and right columns, axis 1 the top and bottom rows; a middle column or row of
// an odd size belongs to neither half.
bvk::MirrorScore gf_mirrorSymmetry(const bvk::RasterGrid2D& raster, int axis);
