#pragma once

// The layout document: the one object through which the program sees the parts on the platform.
// It keeps the layout and selection boxes, runs its own thread pass that recomputes part boxes,
// checks the parts against the platform and records undo snapshots, makes the synchronous edits
// and emits the signals the views, the part tree and the operations listen to.
//
// Threads: the GUI thread, the layout thread (the pass) and the one background job share the
// part map and the mesh store. Every change or walk of them holds sceneLock() (recursive), and
// only briefly: no GL call and no signal emission under it; signals follow the unlock. The
// request counter and the two request flags are atomics. A request made while a pass runs is
// served by that pass, which re-reads the counter after each request.

#include "geometry/Contour.h"
#include "geometry/Point.h"
#include "geometry/Primitive.h"
#include "scene/PartsManager.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <vector>

namespace bvk {

class CameraGL;
class SynchMP;

// A 4x4 float matrix, column-major.
using Matrix4 = std::array<float, 16>;

// One placed part for the slicer: id and box minimum in micrometres.
struct PartPosition {
    uint16_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
};

class Layout3D : public PartsManager
{
    Q_OBJECT

public:
    // Written by jobs and the refresh pass under sceneLock; other threads read the boxes and the
    // count through layoutBounds(), selectionBox() and selectionCount().
    Primitive<3, 2, float> layoutBox;
    Primitive<3, 2, float> selectBox;
    double selectVolume = 0;
    uint32_t selectCount = 0;
    SynchMP* synch = nullptr;
    std::atomic<int32_t> pendingCount{0};
    std::atomic<bool> boxesDirty{false};
    std::atomic<bool> keepHistory{true};
    // Set while an operation's job runs that ends with commitChange: passes requested meanwhile
    // (removeParts, addPart) check the platform but record no snapshot, since the commit records
    // the one snapshot of the change.
    std::atomic<bool> snapshotByCommit{false};

    static Layout3D* instance(QObject* parent = nullptr);
    ~Layout3D() override;

    // Held while the part map or the mesh store is changed or walked.
    static std::recursive_mutex& sceneLock();

    // Queue one refresh request.
    void schedule(bool dirtyBoxes, bool withHistory);
    // Ends an operation that changed the scene: one platform check (now, or by the running
    // pass), exactly one snapshot, busy flags cleared, updateGL.
    void commitChange(bool purgeMeshes, bool syncNow);
    void updateSelectionBox(bool notify);
    // Copies of selectBox, layoutBox and selectCount taken under sceneLock.
    Primitive<3, 2, float> selectionBox() const;
    Primitive<3, 2, float> layoutBounds() const;
    uint32_t selectionCount() const;
    void renumberCopies(bool withHistory);
    // GUI thread, right after starting a background job: the hub's thread count from the
    // slicing cores setting, then the modal progress until the job ends.
    void setProgressText(const QString& text, int total);
    // "正在打开零件文件" or "正在保存零件文件".
    QString partFileText(bool open);
    // Waits until no pass runs (tests and shutdown).
    void waitForPass();

    Part3D* addPart(Mesh3D& mesh, const QString& name, bool notify);
    MeshData3D* replaceMesh(int partId, Mesh3D& mesh, bool resetTransform);
    void removeParts(const std::vector<int>& ids);
    void resetBenchIndex();
    void resetTransform(int partId);
    void translateSelected(const Point<3, float>& offset);
    void setSelectedHeight(float z);
    void rotateSelected(int axis, double radians);
    void groupSelected(const QString& name);
    // Records a snapshot unless snapshotByCommit is set.
    bool moveToGroup(int partId, int groupId);
    void attachByNamePrefix(const QString& prefix);
    MeshData3D* setLayerThickness(int partId, int micrometres);

    QStringList namesWithTallChildren();
    bool hasRootedToolParts();
    bool hasFieldAssignments();
    bool hasUntypedParts();
    void partPositions(std::list<PartPosition>& out, bool topOnly);
    size_t toolPartsByRoot(std::map<uint16_t, std::vector<Part3D*>>& out);
    bool outlineUnion(Contour<2, int>& out);
    void assignScanFields();

    // Selection, picking and drawing (LayoutSelect.cpp): GUI thread, the view's context current.
    // Every selection change ends with updateSelectionBox(true).
    void selectPart(int partId, bool select);
    // rect: x, y, width, height in window pixels; under 5 pixels either way nothing happens.
    void selectInRect(CameraGL* camera, const Primitive<2, 2, int>& rect);
    void pickPart(CameraGL* camera, const int point[2], bool exclusive);
    // Fills the face-pick record; ends with faceClicked or faceHovered unless the colour under
    // point belongs to no part.
    bool pickFace(CameraGL* camera, const int point[2], bool click);
    bool emitFaceClicked();
    // Skipped while a job holds the scene (the busy flag); the job's commit repaints.
    void draw();
    void drawScene();

    // Placement (LayoutPlacement.cpp). Columns beside the platform's +X side, widest first.
    void arrangeInRows(const std::vector<Part3D*>& parts, float gap, bool withHistory);
    // The parts left of x = 0 turned half a turn in place, their Y range mirrored about y = 0.
    void mirrorLeftColumn();
    // One copy of every part's subtree per matrix from index first on.
    void arrayParts(const std::vector<Part3D*>& parts, const std::vector<Matrix4>& matrices,
                    const std::vector<QString>& paramNames, size_t first);
    void copyPart(int partId, const Matrix4& matrix);

    // Background operations (LayoutJobs.cpp). Each starter checks its input, sets the busy
    // flag, starts the one background job and returns only when that job has ended: the
    // progress window waits in its modal loop, and without one a local event loop waits for
    // the hub's finished. Callers may hand in their own objects (tool and lattice meshes).
    using PartsManager::saveLayout;
    void openPartFiles(const QStringList& paths);
    bool openLayout(const QString& path, bool asProject);
    void restoreLayout(const QString& path);
    // True when the file was written whole; a failure is told on the message line with its cause.
    bool saveLayout(const QString& path);
    // A project file: first writes the header and parameter tables into the fresh temporary file,
    // the layout tables follow, and the whole file replaces path at once (saveLayoutFile).
    bool saveProject(const QString& path, const std::function<bool(const QString& temporary)>& first);
    // saveMode 1 text, 2 binary.
    void exportPartsMerged(const QString& path, const std::vector<int>& ids, int saveMode);
    // One file per part in dir, named after the part; names are made safe first.
    void exportPartsEach(const QString& dir, const std::vector<int>& ids, int format, int saveMode);
    void repairParts(Part3D* part);
    // op 0 union, 1 intersection, else difference (first minus second). Both wait for their job.
    // A boolean that gives no solid changes nothing, records no undo snapshot and sends its
    // reason (an operand that is no closed solid, an empty result); the tool mesh is emptied
    // only when its result was stored.
    void booleanPartWithMesh(const QString& opText, const QString& namePrefix, Part3D* part, Mesh3D* tool, int op,
                             bool keepSource);
    void booleanParts(const QString& opText, Part3D* first, Part3D* second, int op, bool keepSource);
    // A slice part's layers back into a mesh part of edge length edge (mm).
    void rebuildPart(int partId, float edge);
    // "The shell at voxel size step needs about need bytes of the have available".
    static QString shellMemoryText(uint64_t need, uint64_t have, float step);
    // innerMode 0 no core, 1 solid core, 2 core intersected with lattice. A shell whose voxel
    // grid and meshes would need more memory than the machine has is refused at once, with the
    // figure and the finest voxel size that would fit.
    void shellPart(Part3D* part, Mesh3D* lattice, float thickness, float error, float simplify, int innerMode,
                   bool removeBottom, bool keepSource);
    void rotateAdjust(bool flip, bool minHeight, bool maxHeight, bool minArea);
    bool undoRedo(const QString& text, bool undo);
    // Whether there are parts that differ (PartsManager::layoutDigest) from the layout or
    // project last saved, or opened into an empty layout: what quitting would lose.
    bool hasUnsavedChanges() const;
    // The visible, selected top-level 3D parts sliced every step (mm) and searched layer by
    // layer for two that overlap; true with message set when a pair was found.
    bool detectCollisions(QString& message, float step);

    // Test hook: called by the pass with 0 when it starts and with 1 before each platform check.
    static void setPassHook(std::function<void(int)> hook);
    // Test hook: called on the job's threads after each item of a job (a file, a part, a layer
    // bucket) with the item's index or key.
    static void setJobHook(std::function<void(int)> hook);
    static void jobItemDone(int item);

public slots:
    void clear(bool noSgl = true);
    void inverseSelect();

signals:
    void updateGL();
    void partsChanged(bool isDel = false);
    void selectChanged();
    void paramChanged(ushort pId, QString snm);
    void faceClicked(bool isOk);
    void faceHovered(bool isOk);

protected:
    void run() override;

private:
    explicit Layout3D(QObject* parent);

    // Starts the thread unless a pass is active; the caller has counted its request.
    void startPass();
    // The first step of a commit: groups, copy numbers, boxes, selection box and one platform
    // check, now or by the running pass; no snapshot.
    void syncRefresh();
    // The end of a job that moves within the layouts recorded (restore, undo, redo): the sync
    // refresh, the busy flag cleared, updateGL and partsChanged, no snapshot.
    void endWithoutSnapshot(bool isDel);
    // Steps 3 and 4 of every starter: the job, then the progress until it has ended.
    void runJob(const std::function<void()>& job, const QString& title, int total);
    // Refresh request after a structural change.
    void requestRefresh();
    // Under sceneLock: the move rule shared by moveToGroup and attachByNamePrefix.
    bool moveLocked(Part3D* part, Part3D* target);
    void updateSelectionBoxLocked();
    void renumberCopiesLocked();

    std::mutex m_startMutex;
    bool m_passActive = false;
    // The layout digest of the last save or open; written and read under sceneLock.
    QByteArray m_savedDigest;
    // Requests of a commit made during a pass: the pass checks for them but records no snapshot,
    // since the commit records its own.
    std::atomic<int32_t> m_checkOnly{0};
};

} // namespace bvk
