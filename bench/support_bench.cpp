// Stick supports on a plate of about one million triangles: a 120 x 120 mm plate at 8 mm whose
// underside carries 20 x 20 downward cones. Stick defaults with grid and edge supports; Analyse
// (design with slicing and layer boxes, then pivots and rebuild) and Generate on 1 and 8 threads,
// Analyse checking that both thread counts give the same pivots and columns. Each stage's seconds
// are counters of the Analyse run and of a run stage by stage. The first Analyse in a fresh
// process, as a user meets it after opening the program, on 1, 2, 4 and 8 threads: each
// iteration starts this program anew, builds the plate and times its first Analyse
// (BM_StickAnalyseFresh, the figure to quote; BM_StickAnalyse averages later runs). Tree supports: Analyse on the same plate,
// and the branch growth alone on a hand-made grid, on 1 and 8 threads, each checking that both
// thread counts give the same node links, scales and branch mesh. Truss supports on the same
// plate: Analyse and Generate (link recount, liveness, walls thickened by 0.3 mm, end-node
// columns) on 1 and 8 threads, each checking that both thread counts give the same lattice and
// meshes. Net supports on a 50 x 50 mm slab of about 755,000 triangles: Analyse and Generate on
// 1 and 8 threads, both giving the same meshes.
//
// "N threads" is the core setting and oneTBB's limit together (BenchThreads). Notes quote the
// "Time" column (wall time), the lowest of the repetitions, beside the printed load average.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "params/NettyParam.h"
#include "params/RebarParam.h"
#include "params/TreedParam.h"
#include "params/TrussParam.h"
#include "scene/Bench3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"
#include "slicing/PartSlicer.h"
#include "supports/NetsSprt3D.h"
#include "supports/StickSprt3D.h"
#include "supports/SupportFrame.h"
#include "supports/TreeSprt3D.h"
#include "supports/TrussSprt3D.h"
#include "tests/supports/SolidDepth.h"
#include "tests/supports/SupportScenes.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int kGrid = 500;     // quads per side of each face of the plate
constexpr float kSide = 120.0f;
constexpr float kFoot = 8.0f;  // underside height between the cones
constexpr float kTop = 12.0f;
constexpr int kCones = 20;     // per side
constexpr float kConeDepth = 3.0f;

// The underside: flat at kFoot, each cone reaching kConeDepth lower at its centre.
float undersideZ(float x, float y)
{
    const float cell = kSide / kCones;
    const float cx = (std::floor(x / cell) + 0.5f) * cell, cy = (std::floor(y / cell) + 0.5f) * cell;
    const float r = std::hypot(x - cx, y - cy) / (cell * 0.4f);
    return r >= 1.0f ? kFoot : kFoot - kConeDepth * (1.0f - r);
}

void addQuad(bvk::TriangleSoup& soup, const bvk::Point<3, float>& a, const bvk::Point<3, float>& b,
             const bvk::Point<3, float>& c, const bvk::Point<3, float>& d)
{
    bvk::Primitive<3, 3, float> t;
    t.v[0] = a, t.v[1] = b, t.v[2] = c;
    soup.push_back(t);
    t.v[0] = a, t.v[1] = c, t.v[2] = d;
    soup.push_back(t);
}

// A side x side plate flat on top at topZ over the underside z = under(x, y), grid x grid quads
// on each.
bvk::Mesh3D heightPlate(int grid, float side, float topZ, float (*under)(float x, float y))
{
    bvk::TriangleSoup soup;
    soup.reserve(size_t(grid) * grid * 4 + size_t(grid) * 8);
    const float step = side / grid;
    auto top = [&](int i, int j) { return bvk::Point<3, float>(i * step, j * step, topZ); };
    auto low = [&](int i, int j) { return bvk::Point<3, float>(i * step, j * step, under(i * step, j * step)); };
    for (int i = 0; i < grid; ++i)
        for (int j = 0; j < grid; ++j) {
            addQuad(soup, top(i, j), top(i + 1, j), top(i + 1, j + 1), top(i, j + 1));
            addQuad(soup, low(i, j), low(i, j + 1), low(i + 1, j + 1), low(i + 1, j));
        }
    for (int k = 0; k < grid; ++k) {
        addQuad(soup, low(k, 0), low(k + 1, 0), top(k + 1, 0), top(k, 0));
        addQuad(soup, low(grid, k), low(grid, k + 1), top(grid, k + 1), top(grid, k));
        addQuad(soup, low(k + 1, grid), low(k, grid), top(k, grid), top(k + 1, grid));
        addQuad(soup, low(0, k + 1), low(0, k), top(0, k), top(0, k + 1));
    }
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    mesh.rebuildTopology(nullptr);
    return mesh;
}

bvk::Mesh3D plateMesh()
{
    return heightPlate(kGrid, kSide, kTop, undersideZ);
}

struct Plate {
    bvk::Part3D* part = nullptr;

    Plate()
    {
        bvk::MeshData3D entry;
        entry.mesh = plateMesh();
        static bvk::MeshData3D kept;
        kept.mesh.swap(entry.mesh);
        part = bvk::PartsManager::createGroup(QStringLiteral("plate"));
        part->dim = bvk::DimMesh;
        part->tag = bvk::MeshData3D::TypeSolid;
        part->entry = &kept;
        part->computeBox(part->box, part->trfm);
    }
};

Plate& plate()
{
    static Plate p;
    return p;
}

void setUp()
{
    SprtSettings& s = SprtSettings::instance();
    s.gridSupports = true;
    s.edgeSupports = true;
    s.sharedSupports = false;
    bvk::gf_setMeshLayerSlicer(sliceMeshLayers);
    bvk::StickParam defaults;
    bvk::StickSprt3D::instance()->setSupportParam(&defaults);
}

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

uint64_t floatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Every pivot's flags, ends and column of every support object.
uint64_t stickHash(bvk::SprtGenerator_* gen, size_t& pivots);
bool sameAsOtherThreads(benchmark::State& state, const char* name, uint64_t hash);

void BM_StickAnalyse(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUp();
    bvk::StickSprt3D* gen = bvk::StickSprt3D::instance();
    const std::vector<bvk::Part3D*> parts{plate().part};
    double design = 0, pivots = 0;
    size_t columns = 0;
    uint64_t hash = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        gen->buildSupports(parts, nullptr);
        design += since(t0);
        t0 = std::chrono::steady_clock::now();
        gen->finishSupports(nullptr, QString());
        pivots += since(t0);
        state.PauseTiming();
        hash = stickHash(gen, columns);
        gen->clearAll();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["design_slice_boxes_s"] = design / n;
    state.counters["pivots_rebuild_s"] = pivots / n;
    state.counters["pivots"] = double(columns);
    if (!sameAsOtherThreads(state, "stick analyse", hash))
        state.SkipWithError("stick pivots differ between thread counts");
}
BENCHMARK(BM_StickAnalyse)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The page faults and the processor seconds (every thread's, user and system) of the whole
// process so far.
long minorFaults()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double processorSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The first Analyse of a fresh process (the child's side): the plate is built untimed; the page
// faults, the processor seconds of all threads and the rise of the resident high-water mark over
// the resident size at its start (fresh pages cost much on this machine) beside the seconds.
FreshFigures firstStickAnalyse(int, const std::vector<std::string>&)
{
    setUp();
    bvk::StickSprt3D* gen = bvk::StickSprt3D::instance();
    const std::vector<bvk::Part3D*> parts{plate().part};
    gf_resetPeakMemory();
    const double resident = gf_statusMb("VmRSS:");
    const long faults = minorFaults();
    const double cpu = processorSeconds();
    auto t0 = std::chrono::steady_clock::now();
    gen->buildSupports(parts, nullptr);
    const double design = since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    gen->finishSupports(nullptr, QString());
    const double pivots = since(t1);
    const double all = since(t0);
    const long faulted = minorFaults() - faults;
    const double used = processorSeconds() - cpu;
    const double peakRise = gf_statusMb("VmHWM:") - resident;
    size_t columns = 0;
    const uint64_t hash = stickHash(gen, columns);
    // 52 bits travel exactly as a double.
    return {{"s", all},
            {"peak_rise_mb", peakRise},
            {"design_slice_boxes_s", design},
            {"pivots_rebuild_s", pivots},
            {"pivots", double(columns)},
            {"page_faults", double(faulted)},
            {"processor_s", used},
            {"hash", double(hash & ((uint64_t(1) << 52) - 1))}};
}

// The first Analyse's output in full, for comparing builds (the child's side): the pivots' hash,
// the overhang mesh's and the support meshes' (collected as Generate does) on stdout.
FreshFigures stickOutput(int, const std::vector<std::string>&)
{
    setUp();
    bvk::StickSprt3D* gen = bvk::StickSprt3D::instance();
    const std::vector<bvk::Part3D*> parts{plate().part};
    const auto t0 = std::chrono::steady_clock::now();
    gen->buildSupports(parts, nullptr);
    gen->finishSupports(nullptr, QString());
    const double all = since(t0);
    size_t pivots = 0;
    const uint64_t pivotHash = stickHash(gen, pivots);
    const auto meshHash = [](const bvk::Mesh3D& mesh, uint64_t h) {
        for (const auto& v : mesh.vertices)
            h = mix(mix(mix(h, floatBits(v.position.x)), floatBits(v.position.y)), floatBits(v.position.z));
        for (const auto& f : mesh.faces)
            h = mix(mix(mix(h, f.corners[0]), f.corners[1]), f.corners[2]);
        return h;
    };
    const uint64_t overhang = meshHash(gen->overhangMesh, 1469598103934665603ULL);
    // A platform box around the plate, as createSupportParts passes its platform's.
    bvk::Primitive<3, 2, float> box;
    box.x0 = box.y0 = box.z0 = -500.0f;
    box.x1 = box.y1 = box.z1 = 500.0f;
    uint64_t supports = 1469598103934665603ULL;
    size_t faces = 0;
    for (auto& entry : gen->supportMap) {
        bvk::Mesh3D out[3];
        entry.second->collectGeometry(out, box);
        for (const bvk::Mesh3D& mesh : out) {
            faces += mesh.faces.size();
            supports = meshHash(mesh, supports);
        }
    }
    std::printf("pivots %zu %016llx overhang %zu faces %016llx supports %zu faces %016llx\n", pivots,
                (unsigned long long)pivotHash, gen->overhangMesh.faces.size(), (unsigned long long)overhang, faces,
                (unsigned long long)supports);
    return {{"s", all}};
}

void BM_StickAnalyseFresh(benchmark::State& state)
{
    const int threads = int(state.range(0));
    FreshFigures figures;
    for (auto _ : state)
        if (!gf_runFreshIteration(state, "stick analyse", threads, {}, &figures, {"hash"}))
            return;
    if (!sameAsOtherThreads(state, "fresh stick analyse", uint64_t(figures["hash"])))
        state.SkipWithError("stick pivots differ between thread counts");
}
BENCHMARK(BM_StickAnalyseFresh)->Apply(gf_freshThreadCurve);

// The Analyse stages one by one on one support object, to show which caps the scaling.
void BM_StickAnalyseStages(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUp();
    bvk::Part3D* part = plate().part;
    double design = 0, slice = 0, boxes = 0, prepare = 0, pivots = 0, check = 0, merge = 0, columns = 0, batches = 0;
    for (auto _ : state) {
        bvk::SprtStickPart object;
        std::vector<bvk::Primitive<3, 3, float>> soup;
        auto t0 = std::chrono::steady_clock::now();
        object.designOnMesh(soup, part);
        design += since(t0);
        t0 = std::chrono::steady_clock::now();
        object.sliceLayers(part, 0.03f);
        slice += since(t0);
        const int origin[2] = {int(std::lround(part->box.x0 * 1000.0f)), int(std::lround(part->box.y0 * 1000.0f))};
        t0 = std::chrono::steady_clock::now();
        buildLayerBoxes(object.layerBoxes, object.layers, origin, true);
        boxes += since(t0);
        t0 = std::chrono::steady_clock::now();
        object.finishDesign(nullptr);
        prepare += since(t0);
        t0 = std::chrono::steady_clock::now();
        bvk::MultiTaskMP task;
        task.reset();
        task.job = [&object](int32_t i) {
            object.batches[size_t(i)]->buildInner();
            object.batches[size_t(i)]->buildOutline();
        };
        std::vector<int> items(object.batches.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i] = int(i);
        if (task.setItems(items))
            gf_runParallel(&task);
        pivots += since(t0);
        t0 = std::chrono::steady_clock::now();
        object.checkPivots(object.layerBoxes);
        check += since(t0);
        t0 = std::chrono::steady_clock::now();
        object.growBatchBoxes();
        merge += since(t0);
        t0 = std::chrono::steady_clock::now();
        object.SprtPart_::rebuild();
        columns += since(t0);
        batches = double(object.batches.size());
        state.PauseTiming();
        object.clear();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["design_s"] = design / n;
    state.counters["slice_s"] = slice / n;
    state.counters["layer_boxes_s"] = boxes / n;
    state.counters["prepare_s"] = prepare / n;
    state.counters["batch_pivots_s"] = pivots / n;
    state.counters["check_s"] = check / n;
    state.counters["merge_s"] = merge / n;
    state.counters["columns_s"] = columns / n;
    state.counters["batches"] = batches;
}
BENCHMARK(BM_StickAnalyseStages)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StickGenerate(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUp();
    bvk::StickSprt3D* gen = bvk::StickSprt3D::instance();
    bvk::Part3D* part = plate().part;
    const std::vector<bvk::Part3D*> parts{part};
    for (auto _ : state) {
        state.PauseTiming();
        gen->buildSupports(parts, nullptr);
        gen->finishSupports(nullptr, QString());
        state.ResumeTiming();
        benchmark::DoNotOptimize(gen->createSupportParts(nullptr));
        state.PauseTiming();
        for (uint16_t child : std::vector<uint16_t>(part->childs.begin(), part->childs.end()))
            bvk::PartsManager::removePart(child);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StickGenerate)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// One region's columns gathered as Generate gathers them, with the pivot count doubled from row
// to row: each column a 12 x 12 plate of 672 faces, about a net column's size. BM_ColumnAppends
// times the appends of every column into one soup: appends that grew it by exactly each column
// would copy it once per pivot (quadratic); grown geometrically each doubling takes about 2x.
// BM_RegionColumns times the whole step, the soup welded into one mesh (a sort: n log n). Both
// count the page faults per thousand faces.
float flatUnderside(float, float)
{
    return 0.0f;
}

struct ColumnRegion {
    bvk::SprtStickRegion region;

    explicit ColumnRegion(int count)
    {
        const bvk::Mesh3D column = heightPlate(12, 1.0f, 5.0f, flatUnderside);
        for (int k = 0; k < count; ++k) {
            auto* pivot = new bvk::SprtStickPivot();
            pivot->column = column;
            const float at[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f * float(k % 64), 1.5f * float(k / 64), 0, 1};
            pivot->column.transform(at);
            pivot->flags = bvk::SprtPivot_::kGrid;
            region.pivots.push_back(pivot);
        }
    }
};

void BM_ColumnAppends(benchmark::State& state)
{
    const ColumnRegion columns(int(state.range(0)));
    size_t faces = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        bvk::TriangleSoup soup;
        for (const bvk::SprtPivot_* pivot : columns.region.pivots)
            pivot->appendColumnSoup(soup);
        faces = soup.size();
        benchmark::DoNotOptimize(soup.data());
    }
    state.counters["faces"] = double(faces);
    // Pages faulted in per face and iteration: flat from row to row when the appends are linear.
    state.counters["faults/kface"] = 1000.0 * double(minorFaults() - faults) / double(faces * state.iterations());
}
BENCHMARK(BM_ColumnAppends)->Arg(600)->Arg(1200)->Arg(2400)->Arg(4800)->Iterations(5)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RegionColumns(benchmark::State& state)
{
    const BenchThreads limit(8);
    const ColumnRegion columns(int(state.range(0)));
    size_t faces = 0;
    const long faults = minorFaults();
    for (auto _ : state) {
        bvk::Mesh3D out;
        columns.region.columnsMesh(out);
        faces = out.faces.size();
    }
    state.counters["faces"] = double(faces);
    state.counters["faults/kface"] = 1000.0 * double(minorFaults() - faults) / double(faces * state.iterations());
}
BENCHMARK(BM_RegionColumns)->Arg(600)->Arg(1200)->Arg(2400)->Arg(4800)->Iterations(3)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- tree supports

void setUpTrees()
{
    SprtSettings& s = SprtSettings::instance();
    s.gridSupports = true;
    s.edgeSupports = true;
    s.sharedSupports = false;
    bvk::gf_setMeshLayerSlicer(sliceMeshLayers);
    // A plate large enough for the part and its footprint margin.
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bench->param.resetDefaults();
    bench->param.sizeX = bench->param.sizeY = 400.0f;
    bench->param.bolts.clear();
    bench->rebuild();
    bvk::TreedParam defaults;
    bvk::TreeSprt3D::instance()->setSupportParam(&defaults);
}

// Node links and scales, then the branch mesh.
uint64_t gridHash(const bvk::SprtTreeGrid& grid, uint64_t h, size_t& nodes, size_t& linked)
{
    for (const auto& n : grid.nodes) {
        ++nodes;
        linked += n.second.down != nullptr;
        h = mix(h, uint64_t(n.first));
        h = mix(h, n.second.down ? uint64_t(n.second.down->key()) : ~0ULL);
        h = mix(h, floatBits(n.second.scale));
    }
    for (const auto& v : grid.mesh.vertices)
        h = mix(mix(mix(h, floatBits(v.position.x)), floatBits(v.position.y)), floatBits(v.position.z));
    return h;
}

// gridHash over every support object.
uint64_t treeHash(bvk::TreeSprt3D* gen, size_t& nodes, size_t& linked)
{
    uint64_t h = 1469598103934665603ULL;
    nodes = linked = 0;
    for (auto& entry : gen->supportMap)
        if (const bvk::SprtTreePart* tree = dynamic_cast<const bvk::SprtTreePart*>(entry.second))
            h = gridHash(tree->grid, h, nodes, linked);
    return h;
}

// One result per benchmark and thread count; a run whose output differs from another thread
// count's is reported as an error.
bool sameAsOtherThreads(benchmark::State& state, const char* name, uint64_t hash)
{
    static std::map<std::string, std::map<int64_t, uint64_t>> results;
    auto& byThreads = results[name];
    byThreads[state.range(0)] = hash;
    for (const auto& other : byThreads)
        if (other.second != hash)
            return false;
    return true;
}

uint64_t stickHash(bvk::SprtGenerator_* gen, size_t& pivots)
{
    uint64_t h = 1469598103934665603ULL;
    pivots = 0;
    for (auto& entry : gen->supportMap)
        for (bvk::SprtBatch_* batch : entry.second->batches)
            for (bvk::SprtRegion_* region : batch->regions)
                for (const bvk::SprtPivot_* p : region->pivots) {
                    ++pivots;
                    h = mix(h, p->flags);
                    for (float f : {p->top.x, p->top.y, p->top.z, p->base.x, p->base.y, p->base.z})
                        h = mix(h, floatBits(f));
                    h = mix(h, p->column.faces.size());
                }
    return h;
}

void BM_TreeAnalyse(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUpTrees();
    bvk::TreeSprt3D* gen = bvk::TreeSprt3D::instance();
    const std::vector<bvk::Part3D*> parts{plate().part};
    double design = 0, pivots = 0;
    size_t nodes = 0, linked = 0;
    uint64_t hash = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        gen->buildSupports(parts, nullptr);
        design += since(t0);
        t0 = std::chrono::steady_clock::now();
        gen->finishSupports(nullptr, QString());
        pivots += since(t0);
        state.PauseTiming();
        hash = treeHash(gen, nodes, linked);
        gen->clearAll();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["design_slice_s"] = design / n;
    state.counters["grid_attach_grow_s"] = pivots / n;
    state.counters["nodes"] = double(nodes);
    state.counters["linked"] = double(linked);
    if (!sameAsOtherThreads(state, "analyse", hash))
        state.SkipWithError("tree output differs between thread counts");
}
BENCHMARK(BM_TreeAnalyse)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kGrowSide = 64; // columns per side of the growth grid

// The square (x0, y0)-(x1, y1) in micrometres as one layer's obstacle rows.
bvk::LayerBoxes obstacle(int x0, int y0, int x1, int y1)
{
    bvk::Paths64 paths = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    bvk::Contour<2, int> square;
    square.fromPaths64(paths);
    bvk::LayerBoxes boxes;
    const int origin[2] = {0, 0};
    boxes.build(square, 100, origin, false);
    return boxes;
}

// kGrowSide^2 columns 8 to 16 levels high at 1 mm with two obstacle layers and a pivot on the
// top of every third column: about 50,000 nodes and 1,400 heads. Laying out the plate's grid
// through Analyse takes minutes before the first growth, so the growth has its own grid.
void buildGrowGrid(bvk::SprtTreeGrid& grid)
{
    grid.clear();
    grid.step = 1.0f;
    for (int i = 0; i < kGrowSide; ++i)
        for (int j = 0; j < kGrowSide; ++j)
            grid.columns[bvk::SprtGrid_::cellKey({i, j})] = 8 + (i * 7 + j * 3) % 9;
    grid.layerBoxes[3000] = obstacle(10000, 10000, 30000, 25000);
    grid.layerBoxes[5000] = obstacle(35000, 40000, 60000, 50000);
    grid.buildNodes();
    for (auto& entry : grid.nodes) {
        bvk::TreeNode& n = entry.second;
        if ((n.i + n.j) % 3 == 0 && grid.columns[bvk::SprtGrid_::cellKey({n.i, n.j})] == n.level)
            n.flags |= bvk::TreeNode::kPivotStart;
    }
}

// The growth alone over a fresh grid each run; the links, scales and the branch mesh of every
// node must be the same on both thread counts.
void BM_TreeGrow(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUpTrees();
    bvk::SprtTreeGrid grid;
    for (auto _ : state) {
        state.PauseTiming();
        buildGrowGrid(grid);
        state.ResumeTiming();
        grid.grow();
    }
    bvk::TreeNodeSet all;
    for (auto& n : grid.nodes)
        all.insert(&n.second);
    grid.buildMesh(all);
    size_t nodes = 0, linked = 0;
    const uint64_t hash = gridHash(grid, 1469598103934665603ULL, nodes, linked);
    state.counters["nodes"] = double(nodes);
    state.counters["linked"] = double(linked);
    if (!sameAsOtherThreads(state, "grow", hash))
        state.SkipWithError("tree growth differs between thread counts");
}
BENCHMARK(BM_TreeGrow)->Arg(1)->Arg(8)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- truss supports

void setUpTrusses()
{
    setUpTrees();
    bvk::TrussParam set;
    set.truss.thick = 0.3f;
    bvk::TrussSprt3D::instance()->setSupportParam(&set);
}

// Node links, rib parts and liveness, every pivot's link, and the collected meshes.
uint64_t trussHash(bvk::TrussSprt3D* gen, const bvk::Mesh3D* out, size_t& nodes, size_t& linked)
{
    uint64_t h = 1469598103934665603ULL;
    nodes = linked = 0;
    for (auto& entry : gen->supportMap) {
        const bvk::SprtTrussPart* truss = dynamic_cast<const bvk::SprtTrussPart*>(entry.second);
        if (truss == nullptr)
            continue;
        for (const auto& n : truss->grid.nodes) {
            ++nodes;
            linked += n.second.links() > 0;
            h = mix(mix(h, uint64_t(n.first)), uint64_t(n.second.links()));
            for (const bvk::TrussRib& r : n.second.ribs)
                h = mix(h, uint64_t(r.band) | uint64_t(r.lowPost) << 8 | uint64_t(r.highPost) << 16 | uint64_t(r.live) << 24);
        }
    }
    for (int k = 0; out != nullptr && k < 3; ++k)
        for (const auto& v : out[k].vertices)
            h = mix(mix(mix(h, floatBits(v.position.x)), floatBits(v.position.y)), floatBits(v.position.z));
    return h;
}

void BM_TrussAnalyse(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUpTrusses();
    bvk::TrussSprt3D* gen = bvk::TrussSprt3D::instance();
    const std::vector<bvk::Part3D*> parts{plate().part};
    double design = 0, pivots = 0;
    size_t nodes = 0, linked = 0;
    uint64_t hash = 0;
    SprtSettings::instance().designPass = true;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        gen->buildSupports(parts, nullptr);
        design += since(t0);
        t0 = std::chrono::steady_clock::now();
        gen->finishSupports(nullptr, QString());
        pivots += since(t0);
        state.PauseTiming();
        hash = trussHash(gen, nullptr, nodes, linked);
        gen->clearAll();
        state.ResumeTiming();
    }
    SprtSettings::instance().designPass = false;
    const double n = double(state.iterations());
    state.counters["design_slice_s"] = design / n;
    state.counters["lattice_link_s"] = pivots / n;
    state.counters["nodes"] = double(nodes);
    if (!sameAsOtherThreads(state, "truss analyse", hash))
        state.SkipWithError("truss output differs between thread counts");
}
BENCHMARK(BM_TrussAnalyse)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Generation's geometry of one designed object: links recounted, walls, columns.
void BM_TrussGenerate(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUpTrusses();
    bvk::TrussSprt3D* gen = bvk::TrussSprt3D::instance();
    size_t nodes = 0, linked = 0;
    uint64_t hash = 0;
    const bvk::Primitive<3, 2, float> box{-1e4f, -1e4f, -1e4f, 1e4f, 1e4f, 1e4f};
    for (auto _ : state) {
        state.PauseTiming();
        SprtSettings::instance().designPass = true;
        gen->buildSupports({plate().part}, nullptr);
        gen->finishSupports(nullptr, QString());
        SprtSettings::instance().designPass = false;
        state.ResumeTiming();
        bvk::Mesh3D out[3];
        for (auto& entry : gen->supportMap)
            entry.second->collectGeometry(out, box);
        state.PauseTiming();
        hash = trussHash(gen, out, nodes, linked);
        gen->clearAll();
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(nodes);
    state.counters["link_nodes"] = double(linked);
    if (!sameAsOtherThreads(state, "truss generate", hash))
        state.SkipWithError("truss meshes differ between thread counts");
}
BENCHMARK(BM_TrussGenerate)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- net supports

constexpr int kSlabGrid = 434; // quads per side of the slab's top and underside
constexpr float kSlabSide = 50.0f;

// The slab's underside, waving about 6 mm with a fine ripple on it like a scan: thousands of
// small overhang areas between the ripples' steep flanks.
float slabUnderside(float x, float y)
{
    return 6.0f + 0.6f * std::sin(x * 0.37f) * std::cos(y * 0.29f) + 0.1f * std::sin(x * 10.0f) * std::sin(y * 11.3f);
}

bvk::Part3D* slab()
{
    static bvk::Part3D* part = nullptr;
    if (part == nullptr) {
        static bvk::MeshData3D kept;
        // 50 x 50 mm, flat on top at 9 mm: about 755,000 triangles.
        kept.mesh = heightPlate(kSlabGrid, kSlabSide, 9.0f, slabUnderside);
        part = bvk::PartsManager::createGroup(QStringLiteral("slab"));
        part->dim = bvk::DimMesh;
        part->tag = bvk::MeshData3D::TypeSolid;
        part->entry = &kept;
        part->computeBox(part->box, part->trfm);
    }
    return part;
}

// Analyse (design, pivots, walls) and Generate (every support object's meshes) of the net
// family's defaults with grid and edge supports; the time is the sum, each stage a counter
// (design_s: overhang areas, slicing and layer boxes, within analyse_s).
void BM_NetSlab(benchmark::State& state)
{
    const BenchThreads limit(int(state.range(0)));
    setUpTrees();
    bvk::NettyParam set;
    bvk::NetsSprt3D* gen = bvk::NetsSprt3D::instance();
    gen->setSupportParam(&set);
    bvk::Part3D* part = slab();
    const bvk::Primitive<3, 2, float> box{-1e4f, -1e4f, -1e4f, 1e4f, 1e4f, 1e4f};
    double design = 0, analyse = 0, generate = 0;
    uint64_t hash = 1469598103934665603ULL;
    size_t triangles = 0, batches = 0, loops = 0;
    for (auto _ : state) {
        SprtSettings::instance().designPass = true;
        auto t0 = std::chrono::steady_clock::now();
        gen->buildSupports({part}, nullptr);
        design += since(t0);
        gen->finishSupports(nullptr, QString());
        analyse += since(t0);
        SprtSettings::instance().designPass = false;
        bvk::Mesh3D out[3];
        t0 = std::chrono::steady_clock::now();
        for (auto& entry : gen->supportMap)
            entry.second->collectGeometry(out, box);
        generate += since(t0);
        state.PauseTiming();
        hash = 1469598103934665603ULL;
        triangles = batches = loops = 0;
        for (auto& entry : gen->supportMap)
            for (const bvk::SprtBatch_* batch : entry.second->batches) {
                ++batches;
                loops += batch->outlines.size();
            }
        for (const bvk::Mesh3D& m : out) {
            triangles += m.faces.size();
            for (const auto& v : m.vertices)
                hash = mix(mix(mix(hash, floatBits(v.position.x)), floatBits(v.position.y)), floatBits(v.position.z));
        }
        gen->clearAll();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["design_s"] = design / n;
    state.counters["analyse_s"] = analyse / n;
    state.counters["batches"] = double(batches);
    state.counters["outline_loops"] = double(loops);
    state.counters["generate_s"] = generate / n;
    state.counters["part_triangles"] = double(part->entry->mesh.faces.size());
    state.counters["support_triangles"] = double(triangles);
    if (!sameAsOtherThreads(state, "net slab", hash))
        state.SkipWithError("net meshes differ between thread counts");
}
BENCHMARK(BM_NetSlab)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- parts with material under their overhangs

// Analyse and Generate of gen on one scene (hanging supports on), the deepest support sample
// inside the part beside the time: judged by the tests' independent point-in-mesh check, allowed
// up to the family's tip embedding.
void runScene(benchmark::State& state, bvk::SprtGenerator_* gen, const supports_test::SupportScene& scene,
              int threads, const std::string& label)
{
    bvk::TriangleSoup out;
    for (auto _ : state)
        out = supports_test::runFamily(gen, scene, true, threads);
    const supports_test::SolidDepth judge(scene.placed());
    const supports_test::DepthReport r = judge.judge(out, 0.2, 0.1);
    state.counters["depth_mm"] = r.maxDepth;
    state.counters["allowed_mm"] = supports_test::tipEmbedding();
    state.counters["triangles"] = double(out.size());
    state.SetLabel(label + " " + scene.name);
    if (r.maxDepth > supports_test::tipEmbedding())
        state.SkipWithError("support material deeper in the part than the tips");
}

// One family with its defaults.
void BM_SupportScene(benchmark::State& state)
{
    const auto family = supports_test::Family(state.range(0));
    const std::vector<supports_test::SupportScene> scenes = supports_test::supportScenes();
    const int threads = int(state.range(2));
    const BenchThreads limit(threads);
    setUpTrees();
    runScene(state, supports_test::defaultGenerator(family), scenes[size_t(state.range(1))], threads,
             supports_test::familyName(family));
}
BENCHMARK(BM_SupportScene)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The net family with walls thickened to 0.3 mm on the built scenes (arch, T-shape, stepped
// pyramid).
void BM_NetSceneThick(benchmark::State& state)
{
    const std::vector<supports_test::SupportScene> scenes = supports_test::supportScenes();
    const int threads = int(state.range(1));
    const BenchThreads limit(threads);
    setUpTrees();
    bvk::NettyParam set;
    set.grid.thick = 0.3f;
    bvk::NetsSprt3D* gen = bvk::NetsSprt3D::instance();
    gen->setSupportParam(&set);
    runScene(state, gen, scenes[size_t(state.range(0))], threads, "net 0.3 mm walls");
}
// Analyse, then Generate (the design made into support parts) of gen with its defaults on one
// scene, hanging supports on; the seconds of each step and the support triangles as counters.
void analyseThenGenerate(benchmark::State& state, bvk::SprtGenerator_* gen, const supports_test::SupportScene& scene,
                         int threads, const std::string& label)
{
    double analyse = 0, generate = 0;
    size_t triangles = 0;
    for (auto _ : state) {
        supports_test::setRunSwitches(true, threads, false);
        supports_test::StoredParts parts;
        parts.add(scene.mesh(), scene.matrix, QStringLiteral("scene.stl"));
        SprtSettings::instance().designPass = true;
        auto t0 = std::chrono::steady_clock::now();
        parts.analyse(gen);
        analyse += since(t0);
        SprtSettings::instance().designPass = false;
        t0 = std::chrono::steady_clock::now();
        const bool made = gen->createSupportParts(nullptr);
        generate += since(t0);
        state.PauseTiming();
        triangles = 0;
        for (uint16_t id : parts.list.front()->childs)
            if (const bvk::Part3D* support = bvk::PartsManager::findPart(id); support != nullptr && support->entry)
                triangles += support->entry->mesh.faces.size();
        parts.made.insert(parts.made.end(), parts.list.front()->childs.begin(), parts.list.front()->childs.end());
        if (!made) {
            // Timing stays paused: a skipped run leaves the loop at once.
            state.SkipWithError("no support parts");
            break;
        }
        state.ResumeTiming();
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["analyse_s"] = analyse / n;
    state.counters["generate_s"] = generate / n;
    state.counters["support_triangles"] = double(triangles);
    state.SetLabel(label + " " + scene.name);
}

// The net family on a built scene (arch, T-shape, stepped pyramid).
void BM_NetSceneGenerate(benchmark::State& state)
{
    const std::vector<supports_test::SupportScene> scenes = supports_test::supportScenes();
    const int threads = int(state.range(1));
    const BenchThreads limit(threads);
    setUpTrees();
    analyseThenGenerate(state, supports_test::defaultGenerator(supports_test::Family::Net),
                        scenes[size_t(state.range(0))], threads, "net");
}
BENCHMARK(BM_NetSceneGenerate)
    ->ArgsProduct({{4, 5, 6}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Scene i of BM_FamilySceneSteps: the suite's scenes (0 to 14), the grating (15), the slotted
// bracket tilted by 15, 30 and 45 degrees (16 to 18), the gratings of 15 x 15 and 30 x 30 bars
// of 8 and 24 sides (19 to 22) and the holed bracket tilted about x by 15, 30 and 45 degrees (23
// to 25).
supports_test::SupportScene benchScene(int i)
{
    const int k = i - supports_test::kSupportSceneCount;
    if (k < 0)
        return supports_test::supportScene(i);
    if (k == 0)
        return supports_test::gratingScene();
    if (k <= 3)
        return supports_test::tiltedBracketScene(15.0f * float(k));
    if (k >= 4 && k <= 7)
        return supports_test::roundGratingScene(k % 2 == 0 ? 8 : 24, k < 6 ? 15 : 30);
    return supports_test::holedBracketScene(15.0f * float(k - 7));
}

// Every family on every scene of benchScene, on 8 threads.
void BM_FamilySceneSteps(benchmark::State& state)
{
    const supports_test::SupportScene scene = benchScene(int(state.range(1)));
    const auto family = supports_test::Family(state.range(0));
    const BenchThreads limit(8);
    setUpTrees();
    analyseThenGenerate(state, supports_test::defaultGenerator(family), scene, 8, supports_test::familyName(family));
}
BENCHMARK(BM_FamilySceneSteps)
    ->ArgsProduct({{0, 1, 2, 3}, benchmark::CreateDenseRange(0, supports_test::kSupportSceneCount + 10, 1)})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_NetSceneThick)
    ->ArgsProduct({{4, 5, 6}, {1, 8}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    gf_tuneAllocator(); // as the program does at start-up
    QCoreApplication app(argc, argv);
    gf_addFreshCase("stick analyse", firstStickAnalyse);
    gf_addFreshCase("stick output", stickOutput);
    int code = 0;
    if (gf_runFreshChild(argc, argv, code))
        return code;
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
