// Slices a generated closed mesh of one million triangles (a tube along a (2,3) torus knot)
// into 1000 layers through the layer-contour path: cut every crossed face, chain the
// segments and finish the contour. Layers run through the foundation's parallel loop on 1
// and on 8 threads; the rate is triangle-layers per second. The same layers through a oneTBB
// loop show how the layer work itself scales, without the runner's staggered worker start.

// oneTBB before Qt: Qt defines emit as a macro.
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "foundation/TaskRunners.h"
#include "geometry/SegmentChainer.h"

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

constexpr int kAlong = 4000;  // rings along the knot
constexpr int kAround = 125;  // vertices per ring: 2 * 4000 * 125 = 1,000,000 triangles
constexpr int kLayers = 1000;
constexpr float kScale = 10000.f; // tenths of a micrometre, as the slicer cuts

using P3 = bvk::Point<3, float>;

P3 knotPoint(double t)
{
    const double s = 20.0, r = std::cos(3 * t) + 2.0;
    return {float(s * r * std::cos(2 * t)), float(s * r * std::sin(2 * t)), float(-s * std::sin(3 * t))};
}

struct SliceInput
{
    bvk::Mesh3D mesh;
    std::vector<std::array<int32_t, 3>> vertices;
    std::vector<int32_t> heights;
    // Faces crossed by each layer, in face order.
    std::vector<uint32_t> layerStart;
    std::vector<uint32_t> layerFaces;
    bvk::SliceCutOptions options;
};

void buildMesh(bvk::Mesh3D& mesh)
{
    const double tube = 3.0;
    std::vector<P3> points;
    points.reserve(size_t(kAlong) * kAround);
    for (int i = 0; i < kAlong; ++i) {
        const double t = 2 * M_PI * i / kAlong, h = 1e-4;
        const P3 c = knotPoint(t), a = knotPoint(t - h), b = knotPoint(t + h);
        double T[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double lt = std::sqrt(T[0] * T[0] + T[1] * T[1] + T[2] * T[2]);
        for (double& v : T)
            v /= lt;
        // N = T x z is never degenerate: the knot always moves in the plane.
        double N[3] = {T[1], -T[0], 0.0};
        const double ln = std::hypot(N[0], N[1]);
        N[0] /= ln;
        N[1] /= ln;
        const double B[3] = {T[1] * N[2] - T[2] * N[1], T[2] * N[0] - T[0] * N[2], T[0] * N[1] - T[1] * N[0]};
        for (int j = 0; j < kAround; ++j) {
            const double u = 2 * M_PI * j / kAround, cu = std::cos(u) * tube, su = std::sin(u) * tube;
            points.push_back({float(c.x + cu * N[0] + su * B[0]), float(c.y + cu * N[1] + su * B[1]),
                              float(c.z + cu * N[2] + su * B[2])});
        }
    }
    std::vector<bvk::Mesh3D::Face> faces;
    faces.reserve(size_t(kAlong) * kAround * 2);
    auto at = [](int i, int j) { return uint32_t((i % kAlong) * kAround + (j % kAround)); };
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j < kAround; ++j) {
            bvk::Mesh3D::Face f, g;
            f.corners[0] = at(i, j), f.corners[1] = at(i + 1, j), f.corners[2] = at(i + 1, j + 1);
            g.corners[0] = at(i, j), g.corners[1] = at(i + 1, j + 1), g.corners[2] = at(i, j + 1);
            faces.push_back(f);
            faces.push_back(g);
        }
    mesh.assignLists(points, faces);
    mesh.rebuildTopology(nullptr);
    if (mesh.signedVolume() < 0)
        mesh.flipFaces();
}

const SliceInput& input()
{
    static const SliceInput in = [] {
        SliceInput s;
        buildMesh(s.mesh);
        for (const bvk::Mesh3D::Vertex& v : s.mesh.vertices)
            s.vertices.push_back({int32_t(v.position.x * kScale), int32_t(v.position.y * kScale),
                                  int32_t(v.position.z * kScale)});
        const int32_t z0 = int32_t(s.mesh.box.z0 * kScale), z1 = int32_t(s.mesh.box.z1 * kScale);
        const double dz = double(z1 - z0) / kLayers;
        for (int k = 0; k < kLayers; ++k)
            s.heights.push_back(int32_t(z0 + (k + 0.5) * dz));

        // Face lists per layer: the slicer's selection, done once outside the timing.
        std::vector<std::vector<uint32_t>> lists(kLayers);
        for (size_t f = 0; f < s.mesh.faces.size(); ++f) {
            const uint32_t* c = s.mesh.faces[f].corners;
            const int32_t lo = std::min({s.vertices[c[0]][2], s.vertices[c[1]][2], s.vertices[c[2]][2]});
            const int32_t hi = std::max({s.vertices[c[0]][2], s.vertices[c[1]][2], s.vertices[c[2]][2]});
            if (lo == hi)
                continue;
            const auto first = std::lower_bound(s.heights.begin(), s.heights.end(), lo);
            for (auto it = first; it != s.heights.end() && *it <= hi; ++it)
                lists[size_t(it - s.heights.begin())].push_back(uint32_t(f));
        }
        s.layerStart.push_back(0);
        for (const auto& l : lists) {
            s.layerFaces.insert(s.layerFaces.end(), l.begin(), l.end());
            s.layerStart.push_back(uint32_t(s.layerFaces.size()));
        }
        s.options.platform = {-1000000, -1000000, 1000000, 1000000};
        return s;
    }();
    return in;
}

// One layer: cut, chain, finish. Returns the number of polygons.
size_t sliceLayer(const SliceInput& in, int layer)
{
    const int32_t z = in.heights[size_t(layer)];
    bvk::SegmentChainer chainer;
    chainer.segments.reserve(in.layerStart[size_t(layer) + 1] - in.layerStart[size_t(layer)]);
    for (uint32_t k = in.layerStart[size_t(layer)]; k < in.layerStart[size_t(layer) + 1]; ++k) {
        const uint32_t f = in.layerFaces[k];
        const bvk::Mesh3D::Face& face = in.mesh.faces[f];
        bvk::CutSegment s;
        const int32_t edge = bvk::cutTriangleAtZ(s, face, in.vertices[face.corners[0]].data(),
                                                 in.vertices[face.corners[1]].data(),
                                                 in.vertices[face.corners[2]].data(), z);
        if (edge < 0)
            continue;
        s.face = int32_t(f);
        s.nextFace = face.edges[edge].neighbour;
        chainer.segments.push_back(s);
    }
    chainer.simplify = 1;
    bvk::Contour<2, int> contour;
    contour.flag = 1;
    // Offset, union and closing of open chains.
    chainer.build(contour, in.mesh, 3, in.options, z);
    chainer.reset();
    return contour.polygons.size();
}

// Wall seconds per run, by loop kind (0 the foundation's runner, 1 oneTBB) and thread count.
std::map<std::pair<int, int>, double> g_seconds;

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
    const int threads = int(state.range(0));
    bvk::SynchMP::instance()->threadCount = uint8_t(threads);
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
    const int threads = int(state.range(0));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    std::vector<size_t> polygons(kLayers);
    const double cpu0 = processCpuSeconds();
    for (auto _ : state)
        tbb::parallel_for(0, kLayers, [&in, &polygons](int k) { polygons[size_t(k)] = sliceLayer(in, k); });
    countCpu(state, processCpuSeconds() - cpu0);
    countLayers(state, in, polygons);
}
BENCHMARK(BM_SliceLayersTbb)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Keeps the wall time per run of each thread count for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.run_name.args.empty())
                g_seconds[{r.run_name.function_name.find("Tbb") != std::string::npos, std::stoi(r.run_name.args)}] =
                    r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("mesh: %zu triangles, %d layers\n", input().mesh.faces.size(), kLayers);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int kind : {0, 1}) {
        const double one = g_seconds[{kind, 1}], eight = g_seconds[{kind, 8}];
        if (one > 0 && eight > 0)
            std::printf("%s: 1000 layers in %.3f s on 1 thread, %.3f s on 8 threads, speed-up %.2fx\n",
                        kind ? "oneTBB loop" : "gf_runParallel", one, eight, one / eight);
    }
    benchmark::Shutdown();
    return 0;
}
