#pragma once

// The base of every support family's generator: holds the support design between Analyse and
// Generate, designs it on the workers, takes hand edits and turns the design into support
// parts. A family decides only its support object class and its parameter set.
//
// The layout view's switches live on ViewState under the names of the settings group; the
// generator writes them as follows:
//   partRectPick -> multiSelect   (a rubber band selects parts)
//   opRectPick   -> pickCursor    (the rubber band goes to the operation)
//   handType     -> supportMode   (0 add, 1 pivots, 2 regions, 3 batches, 4 rubber band)
//   addType      -> supportHand   (1 point, 2 line, 3 freehand, 4 polygon, 5 face area)
//   facePick     -> faceEvents    (hovers and clicks go to the operation as face events)
//   pressPick    -> facePick      (the face is picked on the press itself)
//   overlayOnTop -> pointPick     (the hand overlay and picked point are drawn over the scene)
//   pickMarkColor -> FacePick3D::hitColor

#include "geometry/Mesh3D.h"
#include "scene/GlMeshBuffer.h"
#include "supports/SprtPart_.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bvk {

class CameraGL;
class Parameter;
class Part3D;
class SynchMP;

class SprtGenerator_ : public virtual SprtRootData_
{
public:
    // Keyed by part id, not by address: the order is stable from run to run, and an entry
    // whose part has gone can be found and dropped.
    std::map<uint16_t, SprtPart_*> supportMap; // owned
    // The mesh each owner had when its object was designed: the store hands a freed id to the
    // next new part, which must not inherit the supports of the removed one.
    std::map<uint16_t, std::string> ownerMeshes;
    std::vector<OutlinePoint> handPath;        // world coordinates until applied
    Point<3, float> hoverPoint;
    bool additivePick = false;
    GlMeshBuffer overhangBuffer;
    Mesh3D overhangMesh; // support frame; emptied once uploaded
    // After Analyse: the overhang area (mm²) that no support carries, every object's
    // SprtPart_::uncoveredOverPart summed.
    float uncoveredArea = 0.0f;
    // Of those, the batch with the most bare overhang of any object, its centre on the platform.
    SprtPart_::BareOverhang widestBare;

    SprtGenerator_() = default;
    SprtGenerator_(const SprtGenerator_&) = delete;
    SprtGenerator_& operator=(const SprtGenerator_&) = delete;

    virtual SprtPart_* newSupportPart() = 0;
    // Clears and deletes every support object.
    virtual ~SprtGenerator_();
    // Copies param into the family's own set and makes it current; false for a set the
    // family cannot take.
    virtual bool setSupportParam(Parameter* param) = 0;

    // Job. One support object per part, or with shared supports the objects designed in
    // parallel and merged into one under the part with the highest top. progress may be null.
    void buildSupports(const std::vector<Part3D*>& parts, SynchMP* progress);
    // Job. With grid or edge supports the pivots of every batch in parallel, then every
    // object rebuilt; the view switches follow the hand state.
    void finishSupports(SynchMP* progress, const QString& title);
    // Job. Every object's solid, hollow and thin columns as sub-parts of mesh types 3, 1 and 0
    // under their part, then clearAll; true when a part was added.
    bool createSupportParts(SynchMP* progress);
    void clearAll();
    // No support object, or no current support parameter set.
    bool isEmpty() const;
    // Overhang faces, then every support object (GUI thread, context current).
    void draw();
    // The hand polyline; returns polygonClosable.
    bool drawHand();
    void syncViewFlags();
    void setHandType(int handType, int addType);

    bool clickFace(Part3D* part, const Point<3, float>& point, const Point<3, float>& normal);
    bool hoverFace(Part3D* part, const Point<3, float>& point, const Point<3, float>& normal);
    // Applies handPath to the part's support object; applied points are emptied.
    bool addHandPolygon(Part3D* part);
    // More than two hand points and hoverPoint within 0.1 of the first on each axis.
    bool polygonClosable() const;
    void addFaceArea(Part3D*, const std::vector<int>&) {}

    // Hand types 1 to 3: the object under the point, by its pick colour, is picked (context
    // current); true when one took the id.
    bool pressLeft(CameraGL* camera, const QPoint& point);
    void drawPickColors();
    // Unless additivePick, every selection is cleared first.
    void pickInRect(const std::vector<uint32_t>& ids);
    void clearHand();
    void invertPick();
    // True when something was deleted; the ids are renumbered only then.
    bool deleteSelected();
    void refreshPickIds();

    // Disposes of the objects whose part is no longer in the part store, or whose id now
    // names a part with another mesh.
    void dropMissingParts();
    // With shared supports the first object whatever the part, else the part's own; null
    // without one.
    SprtPart_* supportFor(const Part3D* part);

    // The batches of every support object, collected by finishSupports; not owning.
    static std::vector<SprtBatch_*>& supportWorkList();
};

} // namespace bvk

// The part whose box top is highest; only tops above 0 count, the first of equal tops wins;
// null when no top is above 0.
bvk::Part3D* gf_largestItem(const std::vector<bvk::Part3D*>& parts);
