// Flat packing of 50, 100 and 200 generated parts (boxes, L plates, discs, square rings whose
// holes take the small parts) on a 300 x 300 mm platform, cell edge 1.0 and 0.5 mm, 10 degree
// rotation steps, on 1 and 8 threads. Each run restores the parts' start transforms; the
// program checks that both thread counts give byte-equal layouts and prints parts/second and
// the 8-thread speed-up.

#include "BenchSupport.h"
#include "foundation/TaskRunners.h"
#include "geometry/PrimitiveMeshes.h"
#include "operations/PackFlat2D.h"
#include "operations/PackRasters.h"
#include "params/PackParams.h"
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
#include <tuple>
#include <vector>

namespace {

using Layout = std::vector<std::vector<float>>;

// parts and start run in parallel: start[i] holds the 16 floats of parts[i]->trfm. The pointers
// come from PartsManager and are never freed here.
struct Scene {
    int count = 0;
    std::vector<bvk::Part3D*> parts;
    Layout start;
};

// (parts, dist x 10, threads) -> seconds and layout.
std::map<std::tuple<int, int, int>, std::pair<double, Layout>> g_runs;

// Appends to soup instead of replacing it, so several calls build one L plate or ring. Only x and
// y are moved; z stays where the generator put it.
void addBox(bvk::TriangleSoup& soup, float x0, float y0, float x1, float y1, float h)
{
    // A separate soup keeps the minimum and the shift below away from triangles that earlier calls
    // added.
    bvk::TriangleSoup box;
    makeCubeMesh(box, {x1 - x0, y1 - y0, h}, true, true);
    // Wherever the generator puts it, its minimum corner goes to (x0, y0).
    float mx = 1e30f, my = 1e30f;
    for (const auto& t : box)
        for (const auto& v : t.v) {
            mx = std::min(mx, v.x);
            my = std::min(my, v.y);
        }
    for (auto& t : box)
        for (auto& v : t.v) {
            // If the generator centred a box 10 wide, mx would be -5; with x0 = 4 the shift is 9
            // and the box spans 4 to 14.
            v.x += x0 - mx;
            v.y += y0 - my;
        }
    soup.insert(soup.end(), box.begin(), box.end());
}

bvk::Part3D* addPart(const bvk::TriangleSoup& soup, int i)
{
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    bvk::Part3D* part = bvk::PartsManager::addPartForMesh(std::move(mesh), QStringLiteral("p%1.stl").arg(i));
    if (!part)
        return nullptr;
    // Off the platform, one beside the other.
    const float t[3] = {400.f + 45.f * float(i % 20), 45.f * float(i / 20), 0.f};
    // Part 27, for example, moves by x = 400 + 45 * 7 = 715 and y = 45.
    part->translate({t[0], t[1], t[2]});
    part->computeBox(part->box, part->trfm);
    bvk::PartsManager::setSelected(part->id, true);
    return part;
}

// Keeps just the last scene built. A call with another count removes the old parts and refills the
// same static object, so pointers taken from it earlier must not be used afterwards.
Scene& scene(int count)
{
    static Scene s;
    if (s.count == count)
        return s;
    {
        std::lock_guard<std::recursive_mutex> lock(bvk::Layout3D::sceneLock());
        // The ids are copied first so that removePart does not change the container while it is
        // being walked.
        std::vector<uint16_t> ids;
        for (auto& p : bvk::PartsManager::parts())
            ids.push_back(p.first);
        for (uint16_t id : ids)
            bvk::PartsManager::removePart(id);
        s = Scene();
        // This is the requested count, not parts.size(): a refused mesh leaves parts shorter, yet
        // the next call with the same count still finds the scene ready.
        s.count = count;
        // A fixed seed on each rebuild gives the same shapes again, so the 1-thread and 8-thread
        // layouts stay comparable even when another count was built in between.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> size(6.f, 24.f), small(3.f, 6.f);
        for (int i = 0; i < count; ++i) {
            bvk::TriangleSoup soup;
            // Both values are drawn for each part, whether its shape uses them or not. Adding or
            // dropping a draw changes the sizes of the parts that follow.
            const float a = size(rng), b = size(rng);
            switch (i % 5) {
            case 0: // box
                addBox(soup, 0, 0, a, b, 5);
                break;
            case 1: // L plate
                addBox(soup, 0, 0, a, 4, 3);
                addBox(soup, 0, 4, 4, 4 + b, 3);
                break;
            case 2: // disc
                makePrismMesh(soup, a, a, 4, 24, true, true);
                break;
            case 3: { // square ring: a hole of side a that small parts can use
                // With a = 10, o is 16: the lower and upper bars cover y 0 to 3 and 13 to 16, the
                // side bars fill y 3 to 13, and the hole is 10 x 10.
                const float w = 3, o = a + 2 * w;
                addBox(soup, 0, 0, o, w, 4);
                addBox(soup, 0, o - w, o, o, 4);
                addBox(soup, 0, w, w, o - w, 4);
                addBox(soup, o - w, w, o, o - w, 4);
                break;
            }
            default: { // small part
                // c is at most 6 and a ring's hole at least 6 wide, so no small part is wider than
                // a hole.
                const float c = small(rng);
                addBox(soup, 0, 0, c, c, 3);
                break;
            }
            }
            // A refused part gets no entry in either vector, which keeps their indexes matched.
            if (bvk::Part3D* part = addPart(soup, i)) {
                s.parts.push_back(part);
                s.start.emplace_back(part->trfm, part->trfm + 16);
            }
        }
    }
    return s;
}

void restore(Scene& s)
{
    std::lock_guard<std::recursive_mutex> lock(bvk::Layout3D::sceneLock());
    for (size_t i = 0; i < s.parts.size(); ++i) {
        std::memcpy(s.parts[i]->trfm, s.start[i].data(), sizeof(float) * 16);
        // The box follows from the transform, so it is computed after the copy.
        s.parts[i]->computeBox(s.parts[i]->box, s.parts[i]->trfm);
        s.parts[i]->colorMode = 0;
    }
}

void setUp(float dist)
{
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bvk::BenchParam& p = bench->param;
    p.resetDefaults();
    p.numX = p.numY = 1;
    p.sizeX = p.sizeY = 300.f;
    p.bolts.clear();
    bench->rebuild();
    bvk::PackSettings& s = bvk::PackSettings::instance();
    // Assigning a default object wipes earlier settings, so it has to come before setArea.
    s = bvk::PackSettings();
    s.setArea(0, 0);
    bvk::PkflatParam flat;
    flat.dist = dist;
    flat.angle = 10;
    flat.hole = true;
    bvk::PackFlat2D::setParam(&flat);
}

void BM_PackFlat(benchmark::State& state)
{
    // Benchmark arguments are integers, hence the cell edge in tenths: 5 becomes 0.5 mm.
    const int count = int(state.range(0)), tenths = int(state.range(1)), threads = int(state.range(2));
    setUp(float(tenths) / 10.f);
    Scene& s = scene(count);
    const BenchThreads limit(threads);
    double seconds = 0;
    for (auto _ : state) {
        restore(s);
        const auto t0 = std::chrono::steady_clock::now();
        bvk::PackFlat2D::instance()->runPacking();
        // This clock covers runPacking alone; the time the library reports also includes restore
        // and waitForPass.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bvk::Layout3D::instance()->waitForPass();
    }
    Layout layout;
    int inside = 0;
    const bvk::Primitive<3, 2, float> plate = bvk::currentBenchParam->box();
    for (const bvk::Part3D* part : s.parts) {
        layout.emplace_back(part->trfm, part->trfm + 16);
        // Only the right edge is compared, because the parts start off to the right of the
        // platform.
        inside += part->box.x1 <= plate.x1 ? 1 : 0;
    }
    g_runs[{count, tenths, threads}] = {seconds, layout};
    state.counters["parts_per_s"] = double(count) / seconds;
    state.counters["on_platform"] = inside;
}
BENCHMARK(BM_PackFlat)
    ->ArgsProduct({{50, 100, 200}, {10, 5}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bvk::Layout3D::instance();
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& run : g_runs) {
        const int count = std::get<0>(run.first), tenths = std::get<1>(run.first);
        // Each pair is printed once, from its 1-thread entry; a filtered run without its 8-thread
        // partner is skipped.
        if (std::get<2>(run.first) != 1)
            continue;
        const auto eight = g_runs.find({count, tenths, 8});
        if (eight == g_runs.end())
            continue;
        // Floats are compared without tolerance, so a tiny change in one matrix entry prints
        // DIFFERENT. The exit code stays 0 either way.
        const bool equal = run.second.second == eight->second.second;
        std::printf("%d parts at %.1f mm: %.2f parts/s on 1 thread, %.2f on 8, speed-up %.2fx, layouts %s\n", count,
                    tenths / 10.0, count / run.second.first, count / eight->second.first,
                    run.second.first / eight->second.first, equal ? "equal" : "DIFFERENT");
    }
    return 0;
}
