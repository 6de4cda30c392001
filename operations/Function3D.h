#pragma once

// The base of every interactive part operation, the process-wide operation state and the pick
// record an operation keeps of a picked point, edge, face or face region.
//
// One object per operation class, made by its instance() and kept for the process. The layout
// document's signals reach the slots of every operation object; a slot calls its virtual
// operation only while the object's type id is the current operation id, so operations sharing
// an id (the two packers) react together, and CountPart3D (id 0) follows the selection whenever
// no operation is current.
//
// The layout view's switches an operation writes, on ViewState:
//   multiSelect -> multiSelect  (the rubber band and Ctrl-click select parts)
//   rectPicking -> pickCursor   (the rubber band goes to the operation)
//   facePicking -> faceEvents   (hovers pick faces, a click confirms them)
//   pickOnClick -> facePick     (a left press makes a fresh face pick; ViewState::reset keeps it)
//   pointPicking -> pointPick   (overlays draw the picked point)
//   edgePicking -> edgePick     (the face pick also records the triangle edge under the cursor)
//
// Threads: everything here runs on the GUI thread. A job started through startJob works on
// copies taken by execute and reaches the scene only through the layout document; it never
// writes OperationState, FacePick3D or ViewState. A selection change or an activation that
// arrives while any background job runs reaches updateParts (and activate's choice of the first
// part) only after that job has ended (AfterJobUpdate), since the job may remove the parts
// updateParts would list.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QKeyEvent;
class QPoint;

namespace bvk {

class AfterJobUpdate;
class CameraGL;
class Function3D;
class Part3D;
struct Mesh3D;

// Operation type ids; also the values of the current operation id (0: none).
enum E_FUNC_TYPE : int {
    FUNC_COUNT = 0,
    FUNC_TRANSFORM = 1,
    FUNC_SUPPORT = 2,
    FUNC_PACKING = 3,
    FUNC_ALIGN = 4,
    FUNC_ARRAY = 5,
    FUNC_BOOLEAN = 6,
    FUNC_CLIP = 7,
    FUNC_DRILL = 8,
    FUNC_EXTRACT = 9,
    FUNC_FORTIFY = 10,
    FUNC_LABEL = 11,
    FUNC_MEASURE = 12,
    FUNC_MODIFY = 13,
    FUNC_REPAIR = 14,
    FUNC_STRETCH = 15,
    FUNC_SHOES = 16,
    FUNC_SCAFFOLD = 17,
    FUNC_SPLIT = 18,
    FUNC_EXFOLIATE = 19,
    FUNC_HOLLOW = 20,
    FUNC_FILTER = 21,
    FUNC_MERGE = 22,
};

// Connection flags of the constructor.
enum FunctionFlags : int {
    FollowSelection = 1, // selectChanged -> updateParts
    FollowClicks = 2,    // faceClicked -> updateFaces
    FollowHover = 4,     // faceHovered -> updateHover
};

// The process-wide operation state. currentType is the scene's one current operation id
// (bvk::currentOperationType) and title the process state's operation title, not copies.
struct OperationState {
    int& currentType;
    Function3D* current = nullptr; // the operation last activated
    Part3D* pickedPart = nullptr;  // the part the current operation works on
    QRect pickRect;                // the last rubber band, widget pixels, y from the top
    bool rectPending = false;      // pickRect waits for finishRectPick
    float growAngle = 15.0f;       // face-growing angle, degrees
    float growCos = 0.0f;          // cos(growAngle), written only by setAngle
    QString& title;

    static OperationState& instance();

private:
    OperationState();
};

class Function3D : public QObject
{
    Q_OBJECT

public:
    const int type;

    // Makes sure the layout document and the progress hub exist, then connects the layout's
    // signals by flags (FunctionFlags); partsChanged always reaches execClear_.
    Function3D(int type, int flags, QObject* parent);
    ~Function3D() override = default;

    // type becomes the current id; the face pick, colour modes, x-ray plane, transparency and
    // the view switches go back to their defaults (pickOnClick stays).
    static void beginFunction(int type);
    // beginFunction(0), then the layout's updateGL.
    static void endFunction();
    // Translated titles; empty for ids without one.
    static QString shortTitle(int type);
    static QString fullTitle(int type);

    // The virtual operations, in this order.
    virtual void resetData();
    // pickedPart := the first visible, selected top-level mesh part (PartFilter 50), or null.
    virtual void updateParts();
    virtual void updateFaces(bool isOk);
    virtual void updateHover(bool isOk);
    virtual bool isMultiSelect();
    virtual bool pickInRect(CameraGL* camera);
    // Makes this the current operation; a single-select operation keeps only the first
    // selected top-level part selected, unless the dental automatic job is on. That selection
    // waits for the end of a background job that runs (AfterJobUpdate), as does the part list
    // of an operation that asks for it here (requestPartsUpdate).
    virtual void activate();
    // The plain scene.
    virtual void draw();
    virtual void execute(bool backup);
    // The face pick, colour modes and pickedPart reset, then resetData.
    virtual void clear();
    virtual bool isEmpty();
    // pickInRect when a rubber band is pending (and no longer), else false.
    virtual bool finishRectPick(CameraGL* camera);
    virtual void beginRectPick(bool append);
    virtual void keyPress(QKeyEvent* event);
    virtual bool pressLeft(CameraGL* camera, const QPoint& pos);
    virtual bool hoverMove(CameraGL* camera, const QPoint& pos);
    virtual bool dragLeft(CameraGL* camera, const QPoint& pos);
    virtual bool releaseButton(CameraGL* camera, const QPoint& pos);
    // growAngle and growCos, and face picking on.
    virtual void setAngle(float degrees);

    // The execute pattern (GUI thread): sets the busy flag, starts job as the background job
    // and shows the progress "正在处理" + title with steps steps until it ends. job returns
    // whether it changed the scene: then the layout's commitChange records exactly one undo
    // snapshot (the job does not commit itself); otherwise the busy flag is cleared with no
    // snapshot, and a job that sent no message of its own gets "没有零件被改变" on the message
    // line. With clearAfter, clear()
    // of this operation follows on the GUI thread, queued behind the execClear_ that the job's
    // partsChanged(true) queued. A refused start (an earlier job still runs) leaves no busy
    // flag of its own (the flag is set only once the start is accepted), opens no progress
    // window and returns false.
    bool startJob(const std::function<bool()>& job, int steps, bool clearAfter);
    // What an accepted operation job start sets (the prepare step of gf_startBackgroundJob):
    // cancel cleared, snapshots left to the job's commit, the busy flag.
    static void markJobAccepted();

public slots:
    void execUpdateParts_();
    void execUpdateFaces_(bool isOk);
    void execUpdateHover_(bool isOk);
    void execClear_(bool isDel);

protected:
    // updateParts now, or after the background job that runs; for activate.
    void requestPartsUpdate();

private slots:
    // startJob's clear after the job.
    void execClearAfterJob_();

private:
    bool isCurrentType() const;
    void keepFirstSelected();

    // activate's selection; made first, so that after a job it runs before the part list.
    AfterJobUpdate* m_firstSelected;
    // Runs updateParts for selection changes and activation; held while a background job runs.
    AfterJobUpdate* m_partsUpdate;
};

// One pick of a part. Kinds: 1 point, 2 edge, 4 one face, 8 and 16 a face region grown by the
// face-growing angle.
struct PickRecord {
    static constexpr float kEmpty = 1.1000001e20f;

    Mesh3D* mesh = nullptr;       // not owned
    std::vector<uint32_t> faces;  // face indices of mesh
    float matrix[16];             // the part's transform at pick time
    Point<3, float> normal;       // unit; for an edge the unit edge direction
    Point<3, float> point;        // world, mm
    Primitive<3, 2, float> edge;  // start (x0, y0, z0) and end (x1, y1, z1), world

    PickRecord();
    // Every field empty; the face list keeps its capacity.
    void reset();
    // From FacePick3D; true when not empty for kind. centre: a region's point and normal are
    // its box centre and area-weighted normal.
    bool pick(int kind, bool centre);
    bool isEmpty(int kind) const;
    // colour: red in the lowest byte. GUI thread, context current.
    void draw(const uint32_t& colour, int kind) const;
    // mm^2 of the faces under matrix; 0 without a mesh.
    float area() const;
    // The faces of pickedPart inside pickRect and the hit point under its centre.
    bool pickFacesInRect(CameraGL* camera);
};

} // namespace bvk

// Box and area-weighted unit normal of the faces under matrix; returns box.
bvk::Primitive<3, 2, float>& gf_facesBoxAndNormal(bvk::Primitive<3, 2, float>& box, bvk::Point<3, float>& normal,
                                                  const bvk::Mesh3D& mesh, const float matrix[16],
                                                  const std::vector<uint32_t>& faces);
// After the caller's own colour-id pass: the distinct non-zero ids inside pickRect and the hit
// point on pickedPart under its centre; true when background pixels were inside.
bool gf_facesInRect(std::vector<uint32_t>& ids, bvk::Point<3, float>& hit, bvk::CameraGL* camera);
// The first visible, selected top-level mesh part into slot, coloured mark; the previous one
// back to colour mode 0. 0 none, 2 it is other (slot null), 1 taken.
int gf_pickSelectedPart(bvk::Part3D*& slot, int mark, const bvk::Part3D* other);
// After pickedPart was replaced by new parts: keep emits partsChanged(true), otherwise the
// part is removed (which emits it).
void gf_refreshPickedPart(bool keep);

// Edges without a neighbour; the mesh's topology must be current.
size_t gf_openEdgeCount(const bvk::Mesh3D& mesh);
// A mesh rebuilt in world coordinates becomes the part's mesh with the identity transform
// (background job, takes the scene lock). One without vertices or faces is never stored. One
// that has open edges where the part's mesh had none is stored all the same (the operator asked
// for it) and reported in one line. True when stored.
bool gf_storeWorldMesh(int partId, bvk::Mesh3D& mesh);

// Faces ids of mesh (the part's) filled front and back in colour (0xBBGGRR), lit, under the part's
// matrix (GL thread).
void gf_drawPartFaces(const bvk::Part3D* part, const bvk::Mesh3D& mesh, const std::set<int>& ids, uint32_t colour);
