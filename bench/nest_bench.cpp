// Nesting of 50, 100 and 200 generated parts (boxes, cylinders and L brackets of about 5k
// triangles each) in a 200 x 200 x 150 mm volume at 1 mm voxels with 90 degree steps about X, Y
// and Z, parts stacked in height; and the scaffold orientation of 100 parts of about 10k
// triangles at the 5 degree box-search step (5831 rotations each). Both on 1 and 8 threads: each
// run restores the parts' start transforms; the program checks that both thread counts give
// byte-equal transforms and prints parts/second and the 8-thread speed-up.

#include "BenchSupport.h"
#include "ProcessMemory.h"
#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"
#include "operations/PackNest3D.h"
#include "operations/PackRasters.h"
#include "operations/ScaffoldPart3D.h"
#include "params/PackParams.h"
#include "params/ScaffoldParam.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using P3 = bvk::Point<3, float>;
using Layout = std::vector<std::vector<float>>;

// Measures nesting and scaffold orientation on generated parts and compares the results of one and
// eight threads. The scene builder fills the parts manager and notes each part's start transform,
// which is put back before every timed run. Nesting and scaffold runs leave their seconds and
// final transforms in a global map, and main pairs the entries once all benchmarks are done. The
// starter nesting run reports counters only and stays out of that comparison. Platform and nesting
// parameters live in shared objects, so each benchmark sets them up before it runs.
struct Scene {
    std::string key;
    // Made by PartsManager and removed through it, never deleted here; entry i belongs to
    // start[i].
    std::vector<bvk::Part3D*> parts;
    Layout start;
};

// (operation, parts, threads) -> seconds and transforms; operation 0 nesting, 1 scaffold.
std::map<std::tuple<int, int, int>, std::pair<double, Layout>> g_runs;

// One face of a box as an n x n grid of quads; u x v points outwards.
void addGridFace(bvk::TriangleSoup& soup, const P3& o, const P3& u, const P3& v, int n)
{
    // Neighbouring quads get a shared corner from the same i and j, so its coordinates are equal
    // bit for bit.
    const auto at = [&](int i, int j) {
        const float s = float(i) / float(n), t = float(j) / float(n);
        return P3(o.x + u.x * s + v.x * t, o.y + u.y * s + v.y * t, o.z + u.z * s + v.z * t);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const P3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            bvk::Primitive<3, 3, float> t1, t2;
            // Both triangles turn the same way: a, b, c goes along u and then v, and a, c, d keeps
            // that turn, so both normals point along u x v.
            t1.v[0] = a, t1.v[1] = b, t1.v[2] = c;
            t2.v[0] = a, t2.v[1] = c, t2.v[2] = d;
            soup.push_back(t1);
            soup.push_back(t2);
        }
}

// The box lo .. lo + size with 12 n^2 triangles.
void addGridBox(bvk::TriangleSoup& soup, const P3& lo, const P3& size, int n)
{
    const float a = size.x, b = size.y, c = size.z;
    const P3 X(a, 0, 0), Y(0, b, 0), Z(0, 0, c), O(0, 0, 0);
    // Built in a soup of its own, so that translate(lo) does not move what the caller's soup
    // already holds, such as the first half of a bracket.
    bvk::TriangleSoup box;
    // The order of the two edge vectors picks the side: Y x X points to -Z for the bottom, X x Y
    // to +Z for the top. Swapping a pair would turn that face inwards.
    addGridFace(box, O, Y, X, n);
    addGridFace(box, Z, X, Y, n);
    addGridFace(box, O, X, Z, n);
    addGridFace(box, Y, Z, X, n);
    addGridFace(box, O, Z, Y, n);
    addGridFace(box, X, Y, Z, n);
    box.translate(lo);
    soup.insert(soup.end(), box.begin(), box.end());
}

bvk::Part3D* addPart(const bvk::TriangleSoup& soup, int i)
{
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    bvk::Part3D* part = bvk::PartsManager::addPartForMesh(std::move(mesh), QStringLiteral("p%1.stl").arg(i));
    if (!part)
        return nullptr;
    // Beside the platform, one after the other.
    part->translate({300.f + 40.f * float(i % 20), 40.f * float(i / 20), 0.f});
    // The box depends on the transform, so it is computed again after the move. Part 45 starts at
    // x = 300 + 40 * 5 = 500 and y = 40 * 2 = 80.
    part->computeBox(part->box, part->trfm);
    bvk::PartsManager::setSelected(part->id, true);
    return part;
}

// Cubes, cylinders and L brackets; scale 2 doubles the triangles; tilt turns every part by a
// random angle about X and Y (the scaffold's input).
Scene& scene(int count, int scale, bool tilt)
{
    // One scene is kept at a time: a call with other arguments refills this object, which earlier
    // references also point to.
    static Scene s;
    const std::string key = std::to_string(count) + "/" + std::to_string(scale) + "/" + std::to_string(tilt);
    if (s.key == key)
        return s;
    std::lock_guard<std::recursive_mutex> lock(bvk::Layout3D::sceneLock());
    std::vector<uint16_t> ids;
    // Ids are gathered first, so that parts are not removed from the container while it is being
    // walked. Everything in the manager goes, not only the last scene's parts.
    for (auto& p : bvk::PartsManager::parts())
        ids.push_back(p.first);
    for (uint16_t id : ids)
        bvk::PartsManager::removePart(id);
    s = Scene();
    s.key = key;
    // With a fixed seed, a scene rebuilt for the same key gets the same sizes and angles, so runs
    // on different thread counts start from equal input.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> size(8.f, 22.f), angle(-0.7f, 0.7f);
    // At 12 n^2 triangles a box has 4800 for n = 20 and 10092 for n = 29, about double.
    const int grid = scale == 1 ? 20 : 29;
    for (int i = 0; i < count; ++i) {
        bvk::TriangleSoup soup;
        const float a = size(rng), b = size(rng), c = size(rng) * 0.6f;
        switch (i % 3) {
        case 0:
            addGridBox(soup, {0, 0, 0}, {a, b, c}, grid);
            break;
        case 1:
            makeCylinderMesh(soup, {a, a, c}, 1250 * scale, true, true);
            break;
        default:
            // Two touching boxes form the L, the second starting at y = 4 where the first ends.
            // With 14 cells an edge each has 2352 triangles, 4704 together, close to the 4800 of a
            // single box.
            addGridBox(soup, {0, 0, 0}, {a, 4, c}, grid * 7 / 10);
            addGridBox(soup, {0, 4, 0}, {4, b, c}, grid * 7 / 10);
            break;
        }
        bvk::Part3D* part = addPart(soup, i);
        if (!part)
            continue;
        // Up to 0.7 rad, about 40 degrees, either way. The tilt comes before the start transform
        // is stored, so restore() returns to the tilted pose.
        if (tilt) {
            float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            gf_rotateMatrixAxis(r, 0, angle(rng));
            gf_rotateMatrixAxis(r, 1, angle(rng));
            part->applyMatrix(r);
        }
        s.parts.push_back(part);
        s.start.emplace_back(part->trfm, part->trfm + 16);
    }
    return s;
}

void restore(Scene& s)
{
    std::lock_guard<std::recursive_mutex> lock(bvk::Layout3D::sceneLock());
    for (size_t i = 0; i < s.parts.size(); ++i) {
        std::memcpy(s.parts[i]->trfm, s.start[i].data(), sizeof(float) * 16);
        // Without this the box would still describe the pose from the previous run.
        s.parts[i]->computeBox(s.parts[i]->box, s.parts[i]->trfm);
        s.parts[i]->colorMode = 0;
    }
}

// Defaults are restored before single fields are set, so that values of an earlier benchmark, such
// as the starter run's height of 120, do not carry over.
void setUpVolume()
{
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bvk::BenchParam& p = bench->param;
    p.resetDefaults();
    p.numX = p.numY = 1;
    p.sizeX = p.sizeY = 200.f;
    p.bolts.clear();
    bench->rebuild();
    bvk::PackSettings& s = bvk::PackSettings::instance();
    s = bvk::PackSettings();
    s.setArea(0, 0);
    s.sizeZ = 150.f;
    bvk::PknestParam nest;
    nest.dist = 1.f;
    nest.height = 0.f;
    nest.margin = 0.f;
    nest.orient = false;
    nest.hole = false;
    nest.axisX = nest.axisY = nest.axisZ = {-90, 90, 90};
    nest.precs = 1.f;
    nest.moveZ = true;
    nest.lazyXY = false;
    bvk::PackNest3D::setParam(&nest);
}

// Keeps the order of s.parts, so two layouts of the same scene can be compared entry by entry.
Layout transforms(const Scene& s)
{
    Layout layout;
    for (const bvk::Part3D* part : s.parts)
        layout.emplace_back(part->trfm, part->trfm + 16);
    return layout;
}

void BM_Nest(benchmark::State& state)
{
    const int count = int(state.range(0)), threads = int(state.range(1));
    setUpVolume();
    Scene& s = scene(count, 1, false);
    // Made after the scene, so building the parts is not under the limit.
    const BenchThreads limit(threads);
    double seconds = 0;
    for (auto _ : state) {
        restore(s);
        const auto t0 = std::chrono::steady_clock::now();
        bvk::PackNest3D::instance()->runNesting(s.parts);
        // Only runNesting lies between the two clock readings; restore() and the wait do not count
        // in this figure. The assignment keeps the last iteration, which is the only one here.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bvk::Layout3D::instance()->waitForPass();
    }
    int inside = 0;
    const bvk::Primitive<3, 2, float> plate = bvk::currentBenchParam->box();
    for (const bvk::Part3D* part : s.parts)
        inside += part->box.x1 <= plate.x1 ? 1 : 0;
    g_runs[{0, count, threads}] = {seconds, transforms(s)};
    state.counters["parts_per_s"] = double(count) / seconds;
    state.counters["in_volume"] = inside;
}
// Main compares 1 thread with 8, so both have to stay in this list.
BENCHMARK(BM_Nest)->ArgsProduct({{50, 100, 200}, {1, 8}})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// 20 blocks of 20 mm with the starter nesting set's values (1 mm cells, 0.1 mm sections, 45 degree
// steps about X, Y and Z: 125 rotations, no stacking) on the starter platform, 140 x 140 x 120 mm:
// the seconds, the blocks placed and the peak memory the run adds.
void BM_NestStarter(benchmark::State& state)
{
    const int threads = int(state.range(0));
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    // Unlike setUpVolume(), this leaves the platform at the size resetDefaults() gives it.
    bench->param.resetDefaults();
    bench->param.numX = bench->param.numY = 1;
    bench->param.bolts.clear();
    bench->rebuild();
    bvk::PackSettings& settings = bvk::PackSettings::instance();
    settings = bvk::PackSettings();
    settings.setArea(0, 0);
    settings.sizeZ = 120.f;
    const bvk::PknestParam starter;
    bvk::PackNest3D::setParam(&starter);
    static Scene blocks;
    // Made in the first run and used again by the next. Numbers from 1000 put the blocks in a row
    // at y = 40 * 50 = 2000, clear of the 200-part scene, whose last row starts at y = 360.
    if (blocks.parts.empty()) {
        std::lock_guard<std::recursive_mutex> lock(bvk::Layout3D::sceneLock());
        for (int i = 0; i < 20; ++i) {
            bvk::TriangleSoup soup;
            addGridBox(soup, {0, 0, 0}, {20, 20, 20}, 1);
            if (bvk::Part3D* part = addPart(soup, 1000 + i)) {
                blocks.parts.push_back(part);
                blocks.start.emplace_back(part->trfm, part->trfm + 16);
            }
        }
    }
    const BenchThreads limit(threads);
    double seconds = 0, peak = 0;
    for (auto _ : state) {
        restore(blocks);
        // Reset after restore() and before the base reading, so that the figure covers the nesting
        // call: 300 MB before and a high mark of 420 MB give 120.
        gf_resetPeakMemory();
        const double before = gf_statusMb("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        bvk::PackNest3D::instance()->runNesting(blocks.parts);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peak = gf_statusMb("VmHWM:") - before;
        bvk::Layout3D::instance()->waitForPass();
    }
    int inside = 0;
    const bvk::Primitive<3, 2, float> plate = bvk::currentBenchParam->box();
    // The margin of 0.001 lets a block that ends right at the limit count despite float rounding.
    for (const bvk::Part3D* part : blocks.parts)
        inside += part->box.x1 <= plate.x1 + 1e-3f ? 1 : 0;
    state.counters["seconds"] = seconds;
    state.counters["placed"] = inside;
    state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_NestStarter)->Arg(2)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_Scaffold(benchmark::State& state)
{
    const int count = int(state.range(0)), threads = int(state.range(1));
    setUpVolume();
    bvk::ScaffoldPart3D::setParam(nullptr);
    Scene& s = scene(count, 2, true);
    const BenchThreads limit(threads);
    double seconds = 0;
    for (auto _ : state) {
        restore(s);
        const auto t0 = std::chrono::steady_clock::now();
        bvk::ScaffoldPart3D::instance()->runScaffoldJob(s.parts);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bvk::Layout3D::instance()->waitForPass();
    }
    // Operation 1 keeps this entry apart from the nesting run, which also has a case of 100 parts.
    g_runs[{1, count, threads}] = {seconds, transforms(s)};
    state.counters["parts_per_s"] = double(count) / seconds;
}
BENCHMARK(BM_Scaffold)->ArgsProduct({{100}, {1, 8}})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt expects the application object before other Qt objects, so it comes ahead of the layout.
    QCoreApplication app(argc, argv);
    bvk::Layout3D::instance();
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& run : g_runs) {
        const int op = std::get<0>(run.first), count = std::get<1>(run.first);
        // Each pair is reported once, from its one-thread entry. If a filter left out the
        // eight-thread run, the entry is skipped.
        if (std::get<2>(run.first) != 1)
            continue;
        const auto eight = g_runs.find({op, count, 8});
        if (eight == g_runs.end())
            continue;
        // Floats are compared with ==, so 0 and -0 count as equal and a NaN gives DIFFERENT. The
        // outcome is printed and does not change the exit code.
        const bool equal = run.second.second == eight->second.second;
        // For 100 parts, 50 s against 10 s prints 2.00 and 10.00 parts/s and a speed-up of 5.00x.
        std::printf("%s, %d parts: %.2f parts/s on 1 thread, %.2f on 8, speed-up %.2fx, transforms %s\n",
                    op == 0 ? "nesting" : "scaffold", count, count / run.second.first, count / eight->second.first,
                    run.second.first / eight->second.first, equal ? "equal" : "DIFFERENT");
    }
    return 0;
}
