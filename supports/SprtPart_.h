#pragma once

// The support object of one part: its faces in the support frame, its overhang batches, the
// regions added by hand, and what the families share of design, rebuild and output.

#include "geometry/Contour.h"
#include "geometry/Mesh3D.h"
#include "supports/SprtBatch_.h"
#include "supports/SprtFace.h"
#include "supports/SprtGrid_.h"
#include "supports/SprtParallel.h"
#include "supports/SprtPartJudge.h"
#include "supports/SprtRegion_.h"

#include <map>
#include <vector>

namespace bvk {

class Part3D;
class SynchMP;

// Cuts a mesh, its positions moved by m, into layer contours keyed by mid-height
// (micrometres) at a thickness in millimetres. The slicing layer, which sits above this one,
// registers its slicer; support design and a slicing run never run at once.
using MeshLayerSlicer = void (*)(std::map<int, Contour<2, int>>& out, const Mesh3D& mesh, const float m[16],
                                 float thickness, bool parallel);
void gf_setMeshLayerSlicer(MeshLayerSlicer slicer);

class SprtPart_ : public virtual SprtRootData_
{
public:
    SprtFaceList faces;
    std::vector<SprtRegion_*> freeRegions; // owned; added by hand
    std::vector<Point<3, float>> handPoints; // re-added on rebuild
    std::vector<int> upFaces;                // faces whose normal z is above 0
    Contour<2, int> footprint;
    std::map<int, Contour<2, int>> layers; // layer mid-height (micrometres) -> contour
    std::vector<SprtBatch_*> batches;      // owned

    SprtPart_() = default;
    SprtPart_(const SprtPart_&) = delete;
    SprtPart_& operator=(const SprtPart_&) = delete;

    // Deletes batches and free regions a missed clear left behind.
    virtual ~SprtPart_();
    // Empties every container; batches and free regions cleared and deleted.
    virtual void clear();
    // Columns rebuilt in the support frame (in parallel, the steps counted on progress), hand
    // points re-added, emptied free regions deleted. Stops early once the operation is
    // cancelled.
    virtual void rebuild(SynchMP* progress = nullptr);
    // With edge supports: (with simplified edges, boxes grown by mdist and near pivots of
    // overlapping batches merged) near pivots merged within every batch.
    virtual void growBatchBoxes();
    // Every batch's regions, then every free region, append their columns.
    virtual void collectGeometry(Mesh3D out[3], const Primitive<3, 2, float>& box);
    // Free regions, then batches (GUI thread, context current).
    virtual void draw();
    // Clears, then finds the overhang faces of the placed part in the support frame: their
    // triangles go to the soup, each large enough connected area becomes a batch (only with
    // edge or grid supports). False only for a null part.
    virtual bool designOnMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, Part3D* part);
    virtual void finishDesign(Part3D* part) = 0;
    // Takes over the other object's faces, up faces, batches (face ids shifted), layers and
    // footprint; its free regions and hand points stay. Nothing for null.
    virtual void mergeFrom(SprtPart_* other);
    virtual bool addPivotAt(const Point<3, float>& point, const Point<3, float>& normal) = 0;
    virtual bool addPivotsAlong(std::vector<OutlinePoint>& points) = 0;
    virtual SprtBatch_* newBatch() = 0;
    // Each cell's column reaches the highest batch box top over it (one work item per cell;
    // tops of 0.001 or less are not taken), then the unsampled columns are filled.
    virtual void sampleGridHeights(SprtGrid_* grid, std::vector<SprtGrid_::Cell>& cells);
    virtual void buildGrid() {}
    // The grid fitted over the footprint at the cell size (millimetres), its columns kept on
    // the platform and their tops sampled from the batches.
    void initGrid(SprtGrid_& grid, float cellSize, float platformStep);
    // cells := the footprint's cells at s micrometres, shifted to start at 0; the grid's extent
    // and origin follow, then only cells on the platform are kept.
    void fitGrid(SprtGrid_& grid, std::vector<SprtGrid_::Cell>& cells, int s, float platformStep);
    // Whether a layer of the part between the column's foot and its tip reaches deeper into the
    // column's section (tip and foot cones, body) than the tips embed (gf_tipEmbedding). This,
    // checkPivots and uncoveredOverPart live with the other judges in SprtPartJudge.cpp.
    virtual bool blockedAt(const SprtPivot_* pivot, const std::map<int, LayerBoxes>& layerBoxes) const;

    // designOnMesh on a mesh with its topology, its positions moved by m into the support
    // frame; the object is expected cleared.
    void designFromMesh(std::vector<Primitive<3, 3, float>>& overhangSoup, const Mesh3D& mesh, const float m[16]);
    // The part's outline seen from above (its upward faces united, micrometres), simplified
    // and offset by delta micrometres: positive insets, negative grows.
    void buildFootprint(Part3D* part, int delta);

    // layers := the part sliced in the support frame at the thickness (mm) by the registered
    // slicer; empty without one, so that nothing is blocked.
    void sliceLayers(Part3D* part, float thickness);
    // Hand points along the islands narrower than 2 mdist that start in a layer with nothing
    // of the part below them: rows at mdist spacing, 0.05 above the layer.
    void addLowestPoints();
    // Pivots of the batches' regions that the part blocks are removed, whatever their reset
    // keeps. The boxes are the part's own layers, not grown. The tests run in parallel, counted
    // on progress; false, nothing removed, when the operation was cancelled.
    bool checkPivots(const std::map<int, LayerBoxes>& layerBoxes, SynchMP* progress = nullptr);
    // Every layer offset by delta micrometres (miter): positive insets, negative grows.
    void offsetLayers(int delta);
    // Every batch refreshes its face pointer and ground faces, one work item per batch.
    void prepareBatches();
    // The overhang area (mm²) of the batches that no pivot carries: none within one spacing in
    // x and y whose top lies within one spacing of the point's height and not below the part's
    // surface under the point (where supports may not stand on the part, or found no room).
    // The batch with the most bare overhang: its bare area (mm²), the bare parts' centre (area
    // weighted, support frame) and their mean height above the surface under them; over the part
    // when most of that area lies over the part rather than the platform. shortest is the
    // family's shortestOnPart.
    struct BareOverhang {
        Point<3, float> at;
        float area = 0.0f;
        float clearance = 0.0f;
        float shortest = 0.0f;
        bool overPart = false;
    };
    float uncoveredOverPart(BareOverhang* widest = nullptr) const;
    // The shortest column the family builds standing on the part; 0 when it names none.
    virtual float shortestOnPart() const { return 0.0f; }
    // How far beside a pivot's top its column spreads within a spacing below it: half the rod
    // size (the tip widens to the full column within its cone height); none for the families
    // whose pivots are joined by walls of no thickness.
    virtual float columnHalfWidth() const;
    // Support material reaches the pivot's top once the columns are built: a live pivot.
    virtual bool pivotCarries(const SprtPivot_& pivot) const { return pivot.flags != 0; }
    // A straight member of the support from a to b, its level sections' half widths at both ends.
    struct CarryingMember {
        Point<3, float> a, b;
        float halfA = 0.0f, halfB = 0.0f;
    };
    // The members beside the pivots' columns that carry the overhang above them too
    // (uncoveredOverPart): none but for the families whose members lean under it.
    virtual void carryingMembers(std::vector<CarryingMember>& out) const { out.clear(); }

    // Moves each pivot's top onto the downward face above it closest to its own height.
    void snapToFaces(std::vector<SprtPivot_*>& pivots) const;
    // The stick family's adjoining hand line: points lifted onto the faces above them, bases
    // found (none may hang on the part unless allowed), then makeRegion turns the (top, base)
    // line into a region that joins the free regions. The points are emptied in every case.
    bool addAdjoinLine(std::vector<OutlinePoint>& points,
                       SprtRegion_* (*makeRegion)(SprtPart_& part, std::vector<OutlinePoint>& ends));

    // Pick ids (GUI thread). The counters are process-wide, shared by every support object:
    // the generator resets them once, then renumbers each object in turn.
    static void resetPickIds();
    // Free regions, then each batch and its regions; a region's pivots follow the region.
    void renumberPickIds();
    // Every pickable pivot in its pick colour, the id as RGBA bytes (context current).
    virtual void drawPickColors();
    // By the hand type: toggles a pivot (1, 4), a region (2, or 3 for a hand region) or a
    // batch's regions (3); true when the id matched.
    bool pickById(uint32_t id);
    // Selects every pivot of a visible region whose id is listed; unselects nothing.
    void pickInRect(const std::vector<uint32_t>& ids);
    void clearSelection();
    void invertSelection();
    // Clears the selected pivots of visible regions, then removes the regions and batches left
    // empty; true when a pivot was cleared.
    bool deleteSelected();
    // Set whenever a deletion cleared a pivot; the generator reads and resets it.
    static bool pivotsDeleted;

private:
    void allFaceIds(std::vector<int>& out) const;
    // The mesh of a mesh part's entry and m := its placement into the support frame; null
    // without one.
    static const Mesh3D* placedMesh(const Part3D* part, float m[16]);
};

} // namespace bvk
