// Slices a generated closed mesh of one million triangles (a tube along a (2,3) torus knot)
// into 1000 layers through the layer-contour path: cut every crossed face, chain the
// segments and finish the contour. Layers run through the foundation's parallel loop on 1
// and on 8 threads; the rate is triangle-layers per second. The same layers through a oneTBB
// loop show how the layer work itself scales, without the runner's staggered worker start.

// oneTBB before Qt: Qt defines emit as a macro.
#include <tbb/parallel_for.h>

#include "BenchSupport.h"
#include "foundation/TaskRunners.h"
#include "KnotSlices.h"
#include "RatioReporter.h"

#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLayers = 1000;

using knot::SliceInput;

const SliceInput& input()
{
    static const SliceInput in = knot::makeSliceInput([](double) { return kLayers; });
    return in;
}

size_t sliceLayer(const SliceInput& in, int layer)
{
    bvk::Contour<2, int> contour;
    return knot::sliceLayer(in, layer, contour);
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds of all threads per run: equal on 1 and 8 threads when the layer work scales
// and only the machine's other load holds the wall time back.
void countCpu(benchmark::State& state, double cpuSeconds)
{
    state.counters["all_threads_cpu_s"] = cpuSeconds / double(state.iterations());
}

void countLayers(benchmark::State& state, const SliceInput& in, const std::vector<size_t>& polygons)
{
    size_t total = 0, empty = 0;
    for (size_t p : polygons) {
        total += p;
        empty += p == 0;
    }
    state.counters["polygons"] = double(total);
    state.counters["empty_layers"] = double(empty);
    state.counters["tri-layers/s"] = benchmark::Counter(double(in.mesh.faces.size()) * kLayers,
                                                        benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SliceLayers(benchmark::State& state)
{
    const SliceInput& in = input();
    const BenchThreads limit(int(state.range(0)));
    std::vector<int> ids(kLayers);
    for (int k = 0; k < kLayers; ++k)
        ids[size_t(k)] = k;
    std::vector<size_t> polygons(kLayers);
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        bvk::MultiTaskMP task;
        task.reset();
        task.job = [&in, &polygons](int32_t k) { polygons[size_t(k)] = sliceLayer(in, k); };
        if (task.setItems(ids))
            gf_runParallel(&task);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    countCpu(state, processCpuSeconds() - cpu0);
    countLayers(state, in, polygons);
}
BENCHMARK(BM_SliceLayers)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SliceLayersTbb(benchmark::State& state)
{
    const SliceInput& in = input();
    const BenchThreads limit(int(state.range(0)));
    std::vector<size_t> polygons(kLayers);
    const double cpu0 = processCpuSeconds();
    for (auto _ : state)
        tbb::parallel_for(0, kLayers, [&in, &polygons](int k) { polygons[size_t(k)] = sliceLayer(in, k); });
    countCpu(state, processCpuSeconds() - cpu0);
    countLayers(state, in, polygons);
}
BENCHMARK(BM_SliceLayersTbb)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gf_printLoad();
    std::printf("mesh: %zu triangles, %d layers\n", input().mesh.faces.size(), kLayers);
    RatioReporter reporter("Tbb");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int kind : {0, 1}) {
        const double one = reporter.seconds[{kind, 1}], eight = reporter.seconds[{kind, 8}];
        if (one > 0 && eight > 0)
            std::printf("%s: 1000 layers in %.3f s on 1 thread, %.3f s on 8 threads, speed-up %.2fx\n",
                        kind ? "oneTBB loop" : "gf_runParallel", one, eight, one / eight);
    }
    benchmark::Shutdown();
    return 0;
}
