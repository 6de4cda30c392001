#pragma once

// The slicer: turns the layout into a sliced job folder as the process's one background job.
// Stages run one callback per layer on the parallel workers; meanwhile the slicer's own thread
// writes the queued layer files; between runs it loads single layers for the slice view.
//
// Threads: startSlicing, requestLayer and the slots on the GUI thread; runSlicePipeline and the
// stages on the background job's thread; the layer callbacks on the workers; run on the
// slicer's thread. loadQueue is guarded by resultMutex; g_partParams and the run's settings
// copy change only on the GUI thread while no run is active.

#include "geometry/Point.h"
#include "slicing/LayersManager.h"
#include "slicing/ScanOrder.h"
#include "slicing/ScanPlanner.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace bvk {
class Part3D;
class ProcessParam;
} // namespace bvk

struct JobLaser;
struct LaserScanItem;
struct MeshFileData;
struct SliceBufferEntry;

// The parts of a run and the slice plan of each (the default plan for parts the library lacks).
extern std::map<bvk::Part3D*, bvk::ProcessParam*> g_partParams;

// The settings a run reads, copied on the GUI thread when it starts.
struct SliceRunSettings {
    int32_t thickness = 30; // um
    int32_t threads = 1;    // parallel threads: max(cpu_core - 1, 1)
    LayerCutOptions cut;
    QString material;
    QString bench;
    QString jobDir;
    QString bufferDir;
    bvk::ScanPlanOptions scan;     // the planner's settings and platform values
    bvk::ScanSortOptions scanSort; // the layer scan order
    int8_t dynam = 0;              // platform "dynam": field cuts of the job (1) or per layer (2)

    // From SliceSettings, the current platform and the buffer settings (GUI thread).
    void capture();
    // A new job entry's thickness, material, platform and start height: the multi-thickness
    // start when that mode is on (a reopened job restores it), else 0.
    void fillEntry(SliceBufferEntry& entry) const;
};

namespace bvk {

class Slicer2D : public LayersManager
{
    Q_OBJECT
public:
    static Slicer2D* instance(QObject* parent = nullptr);
    ~Slicer2D() override;

    void reset();
    // Drops the shown result once the settings it was made with changed (layer thickness,
    // material): the view and the slice page show no layers until the next run. Refused (false)
    // while a run is active. The job folder stays in the slice cache.
    bool dropResult();
    // Bit 1 slices the parts, bit 2 plans scan paths. True when the job started.
    bool startSlicing(int mode);
    // The layer is loaded by the thread (mode 1 contours, 2 scan data); of the requests that
    // arrive while it loads, only the last one is served.
    void requestLayer(int mode, int layer);
    void finishPipeline(int mode);

    // A cached job (SliceView.cpp): its settings, memory mode, folder and layers, then the parts
    // and the loading job; null reloads the current job folder. False when there is no part.
    bool loadSliceBuffer(const SliceBufferEntry* entry);
    // partIds from g_partParams, colour keys and layer colours; false when there is no part.
    bool refreshParts();
    // Colour keys and layer colours again after the scan fields or the colour choice changed.
    void syncScanFields();
    // Makes layer n current for the slice view, or asks the thread for it when its data of the
    // shown kind is held on disk.
    void showLayer(int layer);
    // The current layer's scan display list and its dot count (dotsChanged).
    void showScanDots();
    void setShownDots(int count);
    // The slice view's paint (LayerDraw.cpp, the view's GL context current).
    void draw();
    // Distance tool: a press sets the first point, then the second; a third starts again.
    void addDistPoint(const Point<3, float>& p);
    // The moving point; with only the first point set, says the length ("L: 1.000 mm").
    void hoverDistPoint(const Point<3, float>& p);
    static bool isDistPointSet(const Point<3, float>& p) { return p.x != kNoDistPoint; }
    static constexpr float kNoDistPoint = 1.1000001e20f;

    // g_partParams for the parts of a run; true when any part is listed.
    bool collectPartParams(bool fromCache);
    // The part-slicing stage.
    void sliceParts();
    // The scan-planning stage: one scan file per layer with contours (ScanStages.cpp).
    void planScanPaths();
    // The sort-index stage: part ranks, every layer's scan order, sort.idx.
    void sortScanIndex();
    // The sort-index stage again as its own background job, then the layers' orders and the
    // shown layer's display list. False when the job was refused (nothing changed).
    bool updateSortIndex();
    // The lattice stage (slicing/LatticeStage.cpp); true when the latticed contours replaced
    // the contour folder.
    bool designLattice();
    // The tool-clipping stage (slicing/ToolClipping.cpp); true when it ran.
    bool clipContours();

    // The export run (ScanExport.cpp), on the background job thread: the exporter's records
    // from the layer store; with write, the job files into the buffer folder's "scan" folder
    // (emptied first). False when that folder was refused or a job file was not written.
    bool writeScanData(bool write);
    // The scan-data job (ExportJobs.cpp): the export run, then with writeFiles the buffer
    // folder's "scan" folder packed into the archive target. The export-running flag
    // (UiSettings::jobRunning) is on while it runs; a refused job leaves it off. True when started.
    bool exportScanData(const QString& target, const QString& title, bool writeFiles);
    // The same run without files, for the print-time estimate.
    bool triggerEstimate();
    // One slice file at path with the listed parts' layers; the record's stack flag picks
    // contours (0) or scan paths. Nothing happens for an empty path or list; a path whose
    // suffix names no slice format is refused with a message that says so.
    bool exportSlices(MeshFileData* record, const QString& path, const std::vector<int>& partIds, int option);
    // One slice file per listed part that still exists, in folder, with format's suffix.
    bool exportPartSlices(MeshFileData* record, const QString& folder, const std::vector<int>& partIds, int format,
                          int option);
    // The layout box, part records (top mesh parts), laser records and the id remap of parts
    // under a mesh root.
    void fillExportRecords();
    // The part's laser records per region and line kind from its slice plan.
    static void fillLaserRecords(uint16_t partId, const ProcessParam& plan);
    // The record of key (made when missing) takes the item's power, speed, ringx and skyw.
    static JobLaser& setLaserRecord(uint32_t key, const LaserScanItem& item);

    // The frame of a stage that writes layer files: data size 0, the thread writing, body
    // (progress, parallel loops), the memory decision, size.dat value which (1 contours,
    // 2 scan data) and the wait until every queued file is on disk. Sets and returns the stage's
    // on-disk flag.
    bool runStage(int which, const std::function<void()>& body);
    // Says a failed write (layer file, size.dat, info.db) once per run through the hub.
    void reportWriteFailure();
    // Returns when the slicer's thread has ended (what it did is then visible here).
    void waitForThread();
    // The run's start: every failure is reported again.
    void resetWriteFailure() { m_failureReported = false; }
    // Failed layer-file writes of the last stage.
    size_t stageWriteFailures() const { return m_writeFailures.load(); }
    // The last run or scan-data export ended whole: not cancelled, nothing failed to write.
    bool lastRunOk() const { return m_runOk.load(); }
    bool lastExportOk() const { return m_exportOk.load(); }
    void setExportOk(bool ok) { m_exportOk = ok; }
    void setRunOk(bool ok) { m_runOk = ok; }
    bool writeFailed() const { return m_failureReported.load(); }

    SliceLayer* currentLayer = nullptr;
    std::vector<uint16_t> partIds;
    bool contoursOnDisk = false;
    int32_t shownDots = 0;
    std::vector<int32_t> loadQueue; // under resultMutex
    Point<3, float> distPoints[3];
    bool scanOnDisk = false;
    std::atomic<uint8_t> threadMode{0};

    SliceRunSettings runSettings;
    // Called on the slicer's thread with the layer index before a layer is loaded.
    std::function<void(int)> beforeLayerLoad;

signals:
    void updateGL();
    void dotsChanged(int dotNum);
    void dataUpdated(int lyrId = 0);

public slots:
    void refreshGL(bool isCl);
    void enableDist(bool val);

protected:
    void run() override;

private:
    explicit Slicer2D(QObject* parent);
    void loadRequestedLayers();
    void startThread();
    // GUI thread, after a load burst of the thread: a scan layer read from disk gets its dot
    // count and display list, as one held in memory gets them in showLayer.
    void afterLoadBurst();
    // GUI thread, after parts were removed: a shown result that holds a part no longer in the
    // layout is dropped, so that the slice page never shows layers of parts that are gone.
    void dropResultOfRemovedParts(bool removed);

    std::atomic<bool> m_failureReported{false};
    std::atomic<bool> m_runActive{false};  // from the start of a run to the end of finishPipeline
    std::atomic<bool> m_runOk{false};
    std::atomic<bool> m_exportOk{false};
    std::atomic<size_t> m_writeFailures{0}; // failed layer-file writes of the current stage
    bool m_loading = false;                 // under resultMutex: a load burst will see new requests
    std::atomic<int> m_loadedMode{0};       // the kind the last load burst read, until afterLoadBurst
};

} // namespace bvk

// The body of the background job of a run.
void runSlicePipeline(bvk::Slicer2D* slicer, int mode);

// The distance tool of the slice view is on.
extern std::atomic<bool> g_sliceDistTool;
// The slice view shows contours (1) or scan paths (2).
extern std::atomic<int32_t> g_sliceViewMode;

// Where the memory decision asks for the available physical memory; null: gf_availableMemory.
using AvailableMemoryFn = quint64 (*)();
void gf_setAvailableMemorySource(AvailableMemoryFn fn);
// Data of size bytes stays on disk when it needs more than a third of the available memory.
bool gf_keepOnDisk(uint64_t size);

// "info.db" in folder.
QString gf_sliceInfoPath(const QString& folder);
// size.dat of the current job folder: the first value (which bit 1) or the second replaced, the
// other kept; a missing file counts as zeros. True when the 16 bytes were written.
bool gf_writeSizeDat(uint64_t size, int which);
// The two values of folder's size.dat; false, out (0, 0), when it cannot be read.
bool gf_readSizeDat(std::pair<uint64_t, uint64_t>& out, const QString& folder);
// The entry's info table ("EntryIndex") into the SQLite file; true when its row was written.
bool writeSliceInfo(const SliceBufferEntry& entry, const QString& path);
// Empties the scan folder of the job folder jobDir; refused (false) for an empty path, a root,
// or a folder that is not inside bufferDir.
bool gf_clearJobScanDir(const QString& jobDir, const QString& bufferDir);
