// Voxel remeshing of a generated slice stack: 1000 layers, 0.1 mm apart, of a 50 mm part (a
// disc with an off-centre hole whose radii and centre drift with height) at a 0.1 mm voxel,
// about 500^3 cells. The layer stage (size the grid, unite and rasterise every layer, mark
// the cells) and the marching-cubes stage are timed apart on 1 and 8 threads. Each stage
// also reports the CPU seconds of all threads: equal CPU on 1 and 8 threads means the work
// divides and only the machine's other load holds the wall time back.

#include "BenchSupport.h"
#include "foundation/TaskRunners.h"
#include "geometry/VoxelGrid3D.h"

#include <QCoreApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace {

constexpr int kLayers = 1000;
constexpr float kThickness = 0.1f;
constexpr float kVoxel = 0.1f;
constexpr int kRingPoints = 720;

using Layers = std::map<int, bvk::SliceLayers2D::Layer>;

bvk::Polyline<2, float> ring(float cx, float cy, float r, bool ccw)
{
    bvk::Polyline<2, float> line;
    line.kind = ccw ? bvk::kPolylineOuter : bvk::kPolylineInner;
    for (int i = 0; i < kRingPoints; ++i) {
        const double a = 2.0 * M_PI * (ccw ? i : -i) / kRingPoints;
        // A wavy rim gives the surface something to follow besides the layer steps.
        const double rr = r * (1.0 + 0.03 * std::sin(7.0 * a));
        line.points.emplace_back(cx + float(rr * std::cos(a)), cy + float(rr * std::sin(a)));
    }
    line.refreshBox();
    return line;
}

const Layers& stack()
{
    static const Layers layers = [] {
        Layers out;
        for (int k = 1; k <= kLayers; ++k) {
            const double t = double(k) / kLayers;
            bvk::SliceLayers2D::Layer& layer = out[k];
            layer.z = float(k) * kThickness;
            layer.polylines.push_back(ring(0.0f, 0.0f, float(23.0 + 1.5 * std::sin(6.0 * t)), true));
            layer.polylines.push_back(ring(float(6.0 * std::cos(4.0 * t)), float(6.0 * std::sin(4.0 * t)),
                                           float(7.0 + 3.0 * std::cos(5.0 * t)), false));
        }
        return out;
    }();
    return layers;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct StageTimes
{
    double layerWall = 0, layerCpu = 0, cubeWall = 0, cubeCpu = 0;
};
std::map<int, StageTimes> g_times;

void BM_VoxelRemesh(benchmark::State& state)
{
    const Layers& layers = stack();
    const int threads = int(state.range(0));
    const BenchThreads limit(threads);
    StageTimes sum;
    size_t triangles = 0;
    for (auto _ : state) {
        const double w0 = wallSeconds(), c0 = cpuSeconds();
        if (!gf_voxelizeLayers(layers, kVoxel)) {
            state.SkipWithError("the grid could not be sized");
            return;
        }
        const double w1 = wallSeconds(), c1 = cpuSeconds();
        bvk::TriangleSoup soup;
        bvk::VoxelGrid3D::instance().fillLayers(soup);
        const double w2 = wallSeconds(), c2 = cpuSeconds();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        triangles = soup.size();
        sum.layerWall += w1 - w0;
        sum.layerCpu += c1 - c0;
        sum.cubeWall += w2 - w1;
        sum.cubeCpu += c2 - c1;
        state.SetIterationTime(w2 - w0);
    }
    const double n = double(state.iterations());
    StageTimes& t = g_times[threads];
    t = {sum.layerWall / n, sum.layerCpu / n, sum.cubeWall / n, sum.cubeCpu / n};
    state.counters["layers_s"] = t.layerWall;
    state.counters["layers_cpu_s"] = t.layerCpu;
    state.counters["cubes_s"] = t.cubeWall;
    state.counters["cubes_cpu_s"] = t.cubeCpu;
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_VoxelRemesh)->Arg(1)->Arg(8)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gf_printLoad();
    std::printf("stack: %d layers of %d-point rings, voxel %.2f mm\n", kLayers, kRingPoints, double(kVoxel));
    benchmark::RunSpecifiedBenchmarks();
    const StageTimes one = g_times[1], eight = g_times[8];
    if (one.layerWall > 0 && eight.layerWall > 0 && eight.cubeWall > 0) {
        std::printf("layer stage: %.3f s on 1 thread, %.3f s on 8 threads, speed-up %.2fx\n", one.layerWall,
                    eight.layerWall, one.layerWall / eight.layerWall);
        std::printf("marching cubes: %.3f s on 1 thread, %.3f s on 8 threads, speed-up %.2fx\n", one.cubeWall,
                    eight.cubeWall, one.cubeWall / eight.cubeWall);
        std::printf("whole remesh on 8 threads: %.3f s\n", eight.layerWall + eight.cubeWall);
    }
    benchmark::Shutdown();
    return 0;
}
