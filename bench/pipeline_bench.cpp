// A whole slice-and-scan run on slice_bench's mesh (one million triangles, a tube along a torus
// knot) at 1000 layers with 100 um chessboard hatching: the part-slicing stage (cut, chain,
// offsets, encode, write), the scan-planning stage (regions, hatch, order, encode, write) and
// the sort-index stage (load, sort, sort.idx), each timed, on 1 and 8 threads.
//
// Beside it one dense layer: a 250 x 250 mm solid square, 5 mm chessboard at 100 um (about
// 125 000 vectors) planned on one thread, and eight such layers on 1 and 8 threads, so that the
// laser slot table and the random sources show whether they serialise the workers.

#include "BenchSupport.h"
#include "KnotSlices.h"
#include "foundation/MemoryHints.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "params/ProcessParam.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "slicing/PartSlicer.h"
#include "slicing/PathOrder.h"
#include "slicing/Slicer2D.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <string>

namespace {

// Runs the slicer's three stages over one shared knot part and, separately, the layer planner
// alone on a solid square. The knot part is built once and reused for each thread count, so
// building the mesh stays out of the timings. The stages take their input from shared state: the
// settings singleton, g_partParams and the Slicer2D instance must be filled first, and cutting,
// planning and sorting must run in that order. The square needs none of this, since it hands its
// contour, plan and options straight to planLayer.
constexpr int kLayers = 1000;

const knot::SliceInput& input()
{
    // The callback ignores the mesh height and returns kLayers, so the stack has the same count
    // whatever the mesh's size.
    static const knot::SliceInput in = knot::makeSliceInput([](double) { return kLayers; });
    return in;
}

// A plan that hatches every layer as the normal region: no initial layers, no skins.
void chessboard(bvk::ProcessParam& plan, int cell)
{
    plan.init_layer = 0;
    plan.upsk.refer = 0;
    plan.dwsk.refer = 0;
    plan.nrml.fill.cell = 0;
    plan.nrml.fill.size = cell;
    plan.nrml.fill.dist = 100;
}

// part.entry points at the entry member of the same object, so a KnotPart must not be copied or
// moved: the copy would still refer to the old mesh.
struct KnotPart {
    bvk::MeshData3D entry;
    bvk::Part3D part;
    bvk::ProcessParam plan;
    int thickness = 0;

    KnotPart()
    {
        const knot::SliceInput& in = input();
        entry.mesh = in.mesh;
        part.id = 10001;
        part.dim = bvk::DimMesh;
        part.tag = bvk::MeshData3D::TypeSolid;
        part.entry = &entry;
        // Shifts the part by its lowest z, so that its underside lies at height zero.
        part.trfm[14] = -in.mesh.box.z0;
        // Millimetres to whole micrometres per layer, rounded down: a height of 60.5 mm gives
        // 60.5, hence 60. The stack can therefore come out slightly above kLayers, here at about
        // 1008.
        thickness = int(std::floor((in.mesh.box.z1 - in.mesh.box.z0) * 1000.f / kLayers));
        chessboard(plan, 5000);
    }
};

KnotPart& knotPart()
{
    static KnotPart p;
    return p;
}

void BM_WholeScanRun(benchmark::State& state)
{
    KnotPart& knot = knotPart();
    QTemporaryDir dir;
    SliceSettings& settings = SliceSettings::instance();
    settings.thickness = knot.thickness;
    settings.jobDir = dir.path();
    // Publishing follows both assignments, so that what is published carries this run's thickness
    // and folder.
    gf_publishSettings();
    // Needs a name: an unnamed temporary would be destroyed at once, before the first iteration.
    const BenchThreads limit(int(state.range(0)));
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    slicer->runSettings.scan = bvk::ScanPlanOptions();
    slicer->runSettings.scan.hatch = &bvk::ScanPlanner::hatchWithCells;
    g_partParams.clear();
    // The table is keyed by the part's address, the same one given to prepareMeshPart below.
    g_partParams[&knot.part] = &knot.plan;
    double seconds[3] = {0, 0, 0};
    size_t layers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        slicer->reset();
        // Each iteration starts from an empty job folder. Its contour and scan folders are made
        // again here, untimed, because the removal takes them too.
        QDir(dir.path()).removeRecursively();
        for (const QString& sub : {gf_jobContourDir(dir.path()), gf_jobScanDir(dir.path())})
            QDir().mkpath(sub);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        slicer->runStage(1, [&] {
            PartSliceJob job;
            job.thickness = knot.thickness;
            job.scratch.cut.thickness = knot.thickness;
            bvk::MultiTaskMP task;
            if (!prepareMeshPart(job, &knot.part, &knot.plan))
                return;
            // The closure holds job by reference and runs once per layer height. Declaring job
            // before task keeps it alive until the task is destroyed.
            task.job = [&job](int32_t height) { sliceMeshLayer(job, height); };
            if (task.setItems(std::vector<int>(job.scratch.layerHeights.begin(), job.scratch.layerHeights.end())))
                gf_runParallel(&task);
        });
        seconds[0] += timer.nsecsElapsed() * 1e-9;
        timer.restart();
        slicer->planScanPaths();
        seconds[1] += timer.nsecsElapsed() * 1e-9;
        timer.restart();
        slicer->sortScanIndex();
        seconds[2] += timer.nsecsElapsed() * 1e-9;
        // No event loop runs here, so objects given to deleteLater would pile up. The call falls
        // outside the three stage sums but inside the benchmark's own time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        layers = size_t(bvk::LayersManager::lastLayerIndex());
    }
    const double runs = double(state.iterations());
    state.counters["layers"] = double(layers);
    // seconds sums over all iterations, hence the factor runs: 1000 layers, 2 runs and 4 s give
    // 500 layers/s.
    state.counters["slice layers/s"] = double(layers) * runs / seconds[0];
    state.counters["plan layers/s"] = double(layers) * runs / seconds[1];
    state.counters["sort layers/s"] = double(layers) * runs / seconds[2];
    state.counters["layers/s"] = benchmark::Counter(double(layers), benchmark::Counter::kIsIterationInvariantRate);
    g_partParams.clear();
}
// Wall time is needed because the default, the main thread's processor time, misses work done on
// other threads.
BENCHMARK(BM_WholeScanRun)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

struct DenseSquare {
    bvk::Part3D part{10001};
    bvk::ProcessParam plan;
    bvk::ScanPlanOptions options;

    DenseSquare()
    {
        part.dim = bvk::DimMesh;
        part.tag = bvk::MeshData3D::TypeSolid;
        chessboard(plan, 5000);
        plan.nrml.fill.poly = 1;
        options.hatch = &bvk::ScanPlanner::hatchWithCells;
        options.galva = 2;
        // Reports every requested layer as absent, so planning rests on the contour passed in and
        // reads no files.
        options.readLayer = [](bvk::Contour<2, int>&, uint16_t, int) { return false; };
    }
    bvk::Contour<2, int> square() const
    {
        bvk::Contour<2, int> c;
        c.polygons.emplace_back();
        // Corners in micrometres, counter-clockwise about the origin, with the first one not
        // repeated at the end.
        c.polygons.back().outer.points = {{-125000, -125000}, {125000, -125000}, {125000, 125000}, {-125000, 125000}};
        c.polygons.back().outer.kind = bvk::kPolylineOuter;
        c.polygons.back().outer.normalize();
        c.refreshBox(false);
        return c;
    }
    // Plans one layer and returns its vector count. The contour map and output list are local and
    // the members are only read, so several threads may call it on one DenseSquare.
    size_t plan1(int layer) const
    {
        std::map<uint16_t, bvk::Contour<2, int>> contours;
        contours[part.id] = square();
        std::list<LayerScanPath> out;
        bvk::ScanPlanner::planLayer(
            layer, contours,
            [this](uint16_t) { return std::pair<const bvk::Part3D*, const bvk::ProcessParam*>(&part, &plan); },
            options, out);
        // Counts points flagged 1. The expected size follows from the plan: 50 x 50 cells of 50
        // vectors each make 125 000.
        size_t vectors = 0;
        for (const LayerScanPath& p : out)
            for (const LayerScanPoint& q : p.points)
                vectors += q.flag == 1;
        return vectors;
    }
};

void BM_DenseLayer(benchmark::State& state)
{
    const BenchThreads limit(1);
    const DenseSquare dense;
    bvk::gf_resetSlotTable(2);
    size_t vectors = 0;
    for (auto _ : state)
        vectors = dense.plan1(10);
    state.counters["vectors"] = double(vectors);
    state.counters["vectors/s"] = benchmark::Counter(double(vectors), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DenseLayer)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EightDenseLayers(benchmark::State& state)
{
    const DenseSquare dense;
    const BenchThreads limit(int(state.range(0)));
    std::atomic<size_t> vectors{0};
    for (auto _ : state) {
        bvk::gf_resetSlotTable(2);
        // Cleared each time so that the total covers one iteration; the rate counter multiplies by
        // the iteration count itself.
        vectors = 0;
        bvk::MultiTaskMP task;
        // plan1 counts locally and adds once per layer, so the atomic itself hardly slows the
        // threads.
        task.job = [&](int32_t layer) { vectors += dense.plan1(layer); };
        if (task.setItems({10, 11, 12, 13, 14, 15, 16, 17}))
            gf_runParallel(&task);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["vectors/s"] =
        benchmark::Counter(double(vectors.load()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EightDenseLayers)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    gf_tuneAllocator(); // as the program does at start-up
    QCoreApplication app(argc, argv);
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
