// Shoe hollowing on a generated sole of about 200k triangles: a 280 x 100 mm rounded outline,
// 25 to 35 mm high with a curved top. Cell size 4 at a 5 mm pitch, square and hexagonal cells, on
// 1 and 8 threads. Each stage's seconds are counters: outline and cell layout, heights, pockets,
// side holes, floor with drain holes; closed says whether the hollow mesh welds into a closed
// edge-manifold shell. After the runs, the heights and side-hole speed-ups and whether 1 and 8
// threads gave the same meshes are printed.

#include "BenchSupport.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "operations/ShoesPart3D.h"
#include "scene/Layout3D.h"
#include "tests/operations/SoleMeshes.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

// BM_ShoeHollow also uses this count to pick faces 0 to 999 of the sole, so it depends on the
// order in which soleMesh emits its faces as well as on the outline's fineness.
constexpr int kOutlinePoints = 1000;
constexpr int kRings = 100;

// Built on the first call, which main makes for its printf, so no benchmark run pays for it. All
// runs share this one mesh: a change made to it in one run would carry into the next and spoil the
// comparison between thread counts.
bvk::Mesh3D& sole()
{
    static bvk::Mesh3D mesh = [] {
        bvk::Mesh3D m = soleMesh(280.0f, 100.0f, 25.0f, 35.0f, kOutlinePoints, kRings);
        m.rebuildTopology(nullptr);
        return m;
    }();
    return mesh;
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// What main needs after the runs: mean seconds of two stages, and the last iteration's meshes as
// plain coordinates.
struct Run {
    double heights = 0, holes = 0;
    std::vector<float> corners;
};
std::map<std::pair<int, int>, Run> g_runs; // (shape, threads)

// Nine floats per triangle, in face order. Two meshes therefore compare equal only if their
// triangles come in the same order with the same positions, while the numbering of the vertices
// does not matter.
void appendCorners(std::vector<float>& out, const bvk::Mesh3D& mesh)
{
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        for (uint32_t v : f.corners) {
            const bvk::Point<3, float>& p = mesh.vertices[v].position;
            out.insert(out.end(), {p.x, p.y, p.z});
        }
}

void BM_ShoeHollow(benchmark::State& state)
{
    const int shape = int(state.range(0));
    const int threads = int(state.range(1));
    const BenchThreads limit(threads);
    FuncSettings::instance().shoe_angle = false;
    bvk::ShoesParam p;
    // The defaults come first, as they would overwrite the values set below; p.thick keeps its
    // default and is read for faceTop.
    p.resetDefaults();
    p.size = 4.0f;
    p.space = 5.0f;
    p.shape = uint8_t(shape);
    bvk::ShoesPart3D* op = bvk::ShoesPart3D::instance();
    op->setParam(&p);

    bvk::Mesh3D& mesh = sole();
    double outline = 0, heights = 0, pockets = 0, holes = 0, floor = 0;
    bool closed = false;
    size_t cells = 0, leakFaces = 0;
    Run run;
    for (auto _ : state) {
        state.PauseTiming();
        // The operation is a single shared instance, so what an earlier run left in it is dropped
        // before the pick and positions are filled.
        op->resetData();
        bvk::ShoesJob job;
        op->pick.mesh = &mesh;
        op->pick.faces.clear();
        for (uint32_t f = 0; f < uint32_t(kOutlinePoints); ++f)
            op->pick.faces.push_back(f);
        op->positions.clear();
        for (const auto& v : mesh.vertices)
            op->positions.push_back(v.position);
        // 25 is the sole's lowest height as passed to soleMesh; a thick of 2, for example, would
        // give 23.
        bvk::ShoesPart3D::faceTop = 25.0f - p.thick;
        op->prepareJob(job);
        bvk::Mesh3D hollow, leaks;
        std::list<std::vector<bvk::Point<2, int>>> rings;
        state.ResumeTiming();

        // The stages hand data on, so their order is fixed: rings from buildPockets and leaks from
        // buildSideHoles both go into buildFloorAndLeaks. Restarting t0 before each stage keeps
        // the earlier ones out of its figure.
        auto t0 = std::chrono::steady_clock::now();
        job.layoutCells();
        outline += since(t0);
        t0 = std::chrono::steady_clock::now();
        job.computeCellHeights();
        heights += since(t0);
        t0 = std::chrono::steady_clock::now();
        job.buildPockets(hollow, rings);
        pockets += since(t0);
        t0 = std::chrono::steady_clock::now();
        job.buildSideHoles(leaks);
        holes += since(t0);
        t0 = std::chrono::steady_clock::now();
        job.buildFloorAndLeaks(hollow, leaks, rings);
        job.appendKeptFaces(hollow);
        floor += since(t0);

        state.PauseTiming();
        cells = job.cells.size();
        leakFaces = leaks.faces.size();
        // Welded before the corners are copied, so the compared data is the mesh as the weld
        // leaves it.
        closed = bvk::ShoesPart3D::weldClosedManifold(hollow);
        // Without this, a second iteration would append to the first one's corners.
        run.corners.clear();
        appendCorners(run.corners, hollow);
        appendCorners(run.corners, leaks);
        job.release();
        op->resetData();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["outline_s"] = outline / n;
    state.counters["heights_s"] = heights / n;
    state.counters["pockets_s"] = pockets / n;
    state.counters["side_holes_s"] = holes / n;
    state.counters["floor_leaks_s"] = floor / n;
    state.counters["cells"] = double(cells);
    state.counters["leak_faces"] = double(leakFaces);
    state.counters["closed"] = closed ? 1 : 0;
    run.heights = heights / n;
    run.holes = holes / n;
    g_runs[{shape, threads}] = std::move(run);
}
// Four runs, each shape on each thread count. Real time is used because the default CPU time
// covers the main thread alone and would miss the workers.
BENCHMARK(BM_ShoeHollow)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bvk::Layout3D::instance();
    std::printf("sole: %zu triangles\n", sole().faces.size());
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int shape = 0; shape < 2; ++shape) {
        const auto one = g_runs.find({shape, 1});
        const auto eight = g_runs.find({shape, 8});
        // A run left out by a benchmark filter has no entry, and its shape is then skipped.
        if (one == g_runs.end() || eight == g_runs.end())
            continue;
        // One thread's seconds over eight threads': 0.8 s against 0.2 s prints 4.00x. The corners
        // are compared exactly, with no tolerance.
        std::printf("%s cells: heights speed-up %.2fx, side holes %.2fx, meshes %s on 1 and 8 threads\n",
                    shape ? "hexagonal" : "square", one->second.heights / eight->second.heights,
                    one->second.holes / eight->second.holes,
                    one->second.corners == eight->second.corners ? "equal" : "DIFFERENT");
    }
    return 0;
}
