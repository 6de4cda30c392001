// The part-slicing stage on slice_bench's mesh (one million triangles, a tube along a torus
// knot) at 1000 layers: per layer cut, chain, finish, encode and queue, with the slicer's thread
// writing the layer files behind the workers, inside the stage frame, on 1 and 8 threads. Beside
// it the cut-chain-finish of slice_bench through the same runner, so the ratio shows what the
// stage adds (its own face filter, the plan's corrections, encoding, queueing, writing).

#include "BenchSupport.h"
#include "KnotSlices.h"
#include "RatioReporter.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "params/ProcessParam.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "slicing/PartSlicer.h"
#include "slicing/Slicer2D.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr int kLayers = 1000;

const knot::SliceInput& input()
{
    // Built on the first call and shared by both benchmarks. The lambda ignores its argument, so
    // the layer count is always kLayers.
    static const knot::SliceInput in = knot::makeSliceInput([](double) { return kLayers; });
    return in;
}

// The knot as a part standing on the platform, at the thickness that gives 1000 layers.
struct KnotPart {
    // part.entry points at this member, so a copied KnotPart would still refer to the original's
    // mesh entry. knotPart() therefore hands out a reference to one static object.
    bvk::MeshData3D entry;
    bvk::Part3D part;
    int thickness = 0;

    KnotPart()
    {
        const knot::SliceInput& in = input();
        entry.mesh = in.mesh;
        part.id = 10001;
        part.dim = bvk::DimMesh;
        part.tag = bvk::MeshData3D::TypeSolid;
        part.entry = &entry;
        // Element 14 is the z shift: a mesh whose lowest point is at -5 is raised by 5 and stands
        // on z = 0.
        part.trfm[14] = -in.mesh.box.z0;
        // Whole micrometres, rounded down, so the layers can slightly exceed 1000: a height of
        // 40.5 mm gives 40 um and about 1012 layers.
        thickness = int(std::floor((in.mesh.box.z1 - in.mesh.box.z0) * 1000.f / kLayers));
    }
};

KnotPart& knotPart()
{
    static KnotPart p;
    return p;
}

void BM_PartSlicingStage(benchmark::State& state)
{
    KnotPart& knot = knotPart();
    QTemporaryDir dir;
    SliceSettings& settings = SliceSettings::instance();
    settings.thickness = knot.thickness;
    settings.jobDir = dir.path();
    QDir().mkpath(gf_jobContourDir(dir.path()));
    gf_publishSettings();
    const BenchThreads limit(int(state.range(0)));
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    bvk::ProcessParam plan;
    size_t layers = 0;
    for (auto _ : state) {
        // Clearing the last round's layer files is kept out of the measured time.
        state.PauseTiming();
        slicer->reset();
        QDir(gf_jobContourDir(dir.path())).removeRecursively();
        QDir().mkpath(gf_jobContourDir(dir.path()));
        state.ResumeTiming();
        slicer->runStage(1, [&] {
            // task.job holds a reference to job, so job must outlive the parallel run; both live
            // inside this stage body.
            PartSliceJob job;
            job.thickness = knot.thickness;
            job.scratch.cut.thickness = knot.thickness;
            bvk::MultiTaskMP task;
            if (!prepareMeshPart(job, &knot.part, &plan))
                return;
            task.job = [&job](int32_t height) { sliceMeshLayer(job, height); };
            // The layer heights are read only after prepareMeshPart has succeeded. Each one
            // becomes an item and reaches sliceMeshLayer as its height.
            if (task.setItems(std::vector<int>(job.scratch.layerHeights.begin(), job.scratch.layerHeights.end())))
                gf_runParallel(&task);
        });
        // No event loop runs here, so objects released with deleteLater would pile up between
        // rounds. The other benchmark makes the same call, which keeps the two comparable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        layers = size_t(bvk::LayersManager::lastLayerIndex());
    }
    state.counters["layers"] = double(layers);
    // The library multiplies the value by the iterations and divides by the time: 1000 layers, 2
    // rounds and 4 s give 500 layers/s.
    state.counters["layers/s"] = benchmark::Counter(double(layers), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PartSlicingStage)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_KnotLayersSameRunner(benchmark::State& state)
{
    const knot::SliceInput& in = input();
    const BenchThreads limit(int(state.range(0)));
    std::vector<int> ids(kLayers);
    // Items here are layer indexes from 0 to 999, not heights as in the stage.
    for (int k = 0; k < kLayers; ++k)
        ids[size_t(k)] = k;
    for (auto _ : state) {
        bvk::MultiTaskMP task;
        task.job = [&in](int32_t k) {
            // Each call has its own contour, so workers share nothing but the constant input.
            bvk::Contour<2, int> contour;
            knot::sliceLayer(in, k, contour);
        };
        if (task.setItems(ids))
            gf_runParallel(&task);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["layers/s"] = benchmark::Counter(double(kLayers), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KnotLayersSameRunner)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gf_printLoad();
    // Calling input() and knotPart() here builds the mesh before any benchmark is timed.
    std::printf("mesh: %zu triangles, layer thickness %d um\n", input().mesh.faces.size(), knotPart().thickness);
    RatioReporter reporter("Knot");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int threads : {1, 8}) {
        // A run left out by a filter reads as 0 and its line is skipped. With 4 s for the stage
        // and 2 s for the layers, the output is 250 and 500 layers/s and 2.00x.
        const double stage = reporter.seconds[{0, threads}], layers = reporter.seconds[{1, threads}];
        if (stage > 0 && layers > 0)
            std::printf("%d thread(s): stage %.0f layers/s, slice_bench layers %.0f layers/s, stage takes %.2fx\n",
                        threads, kLayers / stage, kLayers / layers, stage / layers);
    }
    benchmark::Shutdown();
    return 0;
}
