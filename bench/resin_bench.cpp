// The masked-light printer's whole job on slice_bench's knot (one million triangles, 920 layers
// at 0.05 mm: the part is 45.998 mm high, and layer 920's middle, 45.975 mm, lies inside it): a
// binary STL loaded through the load dispatcher into an empty mesh cache (its file is written),
// the part-slicing stage, the layers collected as the export collects them, and the printer file
// written through the save dispatcher at 3840 x 2400 with antialiasing level 2 on a
// 192 x 120 mm platform: the GOO file, and the layer-image archive (grey JPEG pictures packed
// by 7-Zip). The slice plan has no beam offsets (a resin print has no laser spot to make up
// for). Each run is timed whole and by step, three runs each so that the spread shows:
// BM_StlToGooFresh runs the chain once in a fresh process of this program on 1, 2, 4 and 8
// threads, as a user meets it after starting the program (the figure to quote); BM_StlToGoo and
// BM_StlToJpegArchive repeat it in one process. The middle layer's lit area (grey / 255 times
// the pixel area, drawn as the writer draws it) is compared with the knot's exact section there.
//
// Then the peak memory of the writers alone, from the high-water mark reset before the save:
// GOO and grey JPEG pictures at 3840 x 2400, the raw layer file at 1920 x 1200, for 200 and
// 2000 layers, on 8 threads.
//
// "N threads" is the core setting and oneTBB's limit together (BenchThreads). Notes quote the
// "Time" column (wall time), the lowest of the repetitions, beside the printed load average.

#include "BenchSupport.h"
#include "KnotSlices.h"
#include "RatioReporter.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFile3D_STL.h"
#include "formats/MeshFileData.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "formats/LayerRaster.h"
#include "params/DlpGooParam.h"
#include "params/ProcessParam.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "slicing/ExportJobs.h"
#include "slicing/PartSlicer.h"
#include "slicing/Slicer2D.h"
#include "tests/slicing/MeshSection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2400;
constexpr int kLevel = 2;
constexpr int kThickness = 50; // um

struct Scratch {
    QTemporaryDir dir;
    QString stl, buffer, job;

    // The knot's STL at stl, or a new one in the scratch folder.
    explicit Scratch(const QString& given = QString())
    {
        buffer = dir.path() + QStringLiteral("/buffer");
        job = dir.path() + QStringLiteral("/job");
        QDir().mkpath(buffer);
        BufferSettings::instance().setDir(buffer);
        BufferSettings::instance().makeDirs(false);
        stl = given;
        if (!stl.isEmpty())
            return;
        stl = dir.path() + QStringLiteral("/knot.stl");
        bvk::MeshFile3D_STL file;
        knot::buildMesh(file.mesh);
        file.saveFile(stl, 2);
    }
    // An empty mesh cache, as on a first import: the folder stays, so the load writes its file.
    void dropCache() const
    {
        gf_awaitCacheFiles();
        const QString mesh = buffer + QStringLiteral("/mesh");
        QDir(mesh).removeRecursively();
        QDir().mkpath(mesh);
    }
};

QString g_givenStl; // a fresh child's STL, made by its parent

Scratch& scratch()
{
    static Scratch s(g_givenStl);
    return s;
}

bvk::Primitive<3, 2, float> platform()
{
    bvk::Primitive<3, 2, float> box;
    box.x0 = -96.f, box.x1 = 96.f, box.y0 = -60.f, box.y1 = 60.f, box.z0 = 0.f, box.z1 = 100.f;
    return box;
}

std::string gooOptions()
{
    bvk::DlpGooParam param;
    param.hx_resolution = kWidth;
    param.vy_resolution = kHeight;
    param.anti_aliasing = kLevel;
    param.scalar_xy = gf_fitImageScale(kWidth, kHeight, platform());
    KeyValueConfig config;
    param.writeConfig(config, std::string());
    QByteArray text;
    config.format(text);
    return text.toStdString();
}

std::string imageOptions(int kind, int width = kWidth, int height = kHeight)
{
    std::string text;
    gf_imageOptionText(text, 0xFFFFFFFFu, 0xFF000000u, width, height, 72.0f,
                       gf_fitImageScale(width, height, platform()), kLevel, uint8_t(kind), 255);
    return text;
}

// Processor seconds of every thread of the process so far: on a machine shared with other work,
// the 8-thread runs' sum against the 1-thread runs' shows whether threads cost extra work.
double processorSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + 1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

// What one job leaves for the checks after the timing: the middle layer, the layer count and
// where the part stood.
struct JobResult {
    bvk::SliceLayers2D::Layer middle;
    size_t layers = 0;
    float lift = 0; // the part's z translation, mm
};

// The whole job; seconds by step: load, slice, collect, write.
bool runJob(int format, const QString& target, double seconds[4], JobResult& result)
{
    const Scratch& s = scratch();
    QElapsedTimer timer;
    timer.start();
    MeshFileData loaded;
    if (loaded.loadMeshFile(s.stl) != 3)
        return false;
    seconds[0] += timer.nsecsElapsed() * 1e-9;

    timer.restart();
    bvk::MeshData3D entry;
    entry.mesh = std::move(loaded.mesh);
    bvk::Part3D part(10001);
    part.dim = bvk::DimMesh;
    part.tag = bvk::MeshData3D::TypeSolid;
    part.entry = &entry;
    part.trfm[14] = -entry.mesh.box.z0;
    // A resin plan: no laser spot, so no beam offsets.
    bvk::ProcessParam plan;
    plan.slic.outin = 0;
    plan.slic.inout = 0;
    g_partParams.clear();
    g_partParams[&part] = &plan;
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    slicer->reset();
    QDir(s.job).removeRecursively();
    for (const QString& sub : {gf_jobContourDir(s.job), gf_jobScanDir(s.job)})
        QDir().mkpath(sub);
    slicer->runStage(1, [&] {
        PartSliceJob job;
        job.thickness = kThickness;
        job.scratch.cut.thickness = kThickness;
        bvk::MultiTaskMP task;
        if (!prepareMeshPart(job, &part, &plan))
            return;
        task.job = [&job](int32_t height) { sliceMeshLayer(job, height); };
        if (task.setItems(std::vector<int>(job.scratch.layerHeights.begin(), job.scratch.layerHeights.end())))
            gf_runParallel(&task);
    });
    seconds[1] += timer.nsecsElapsed() * 1e-9;

    timer.restart();
    MeshFileData record;
    record.layers.thickness = kThickness * 0.001f;
    record.layers.step = 1;
    // From the layer files the stage wrote: the view has loaded none of them here.
    collectPartLayersFromFiles(record.layers, part.id, 1);
    record.options = format == kFormatGoo ? gooOptions() : imageOptions(1);
    seconds[2] += timer.nsecsElapsed() * 1e-9;

    result.layers = record.layers.layers.size();
    result.lift = part.trfm[14];
    if (!record.layers.layers.empty())
        result.middle = std::next(record.layers.layers.begin(), ptrdiff_t(result.layers / 2))->second;
    timer.restart();
    const bool saved = record.saveMeshFile(target, 2);
    seconds[3] += timer.nsecsElapsed() * 1e-9;
    g_partParams.clear();
    return saved;
}

// The middle layer's lit area against the knot's exact section there, in per cent.
double litAreaError(const JobResult& result)
{
    static bvk::Mesh3D mesh;
    if (mesh.faces.empty())
        knot::buildMesh(mesh);
    const float scale = gf_fitImageScale(kWidth, kHeight, platform());
    const LayerRaster raster(kWidth, kHeight, kLevel, QColor(255, 255, 255), QColor(0, 0, 0));
    double grey = 0;
    gf_drawLayerRows(raster, result.middle.polylines, kLevel, scale,
                     [&](int32_t, const uint8_t* share, int32_t begin, int32_t end) {
                         for (int32_t x = begin; x < end; ++x)
                             grey += share[x];
                     });
    const double lit = grey / 255.0 / (double(scale) * scale);
    const double exact = slicing_test::exactSection(mesh, double(result.middle.z) - result.lift).area;
    return exact > 0 ? 100.0 * (lit - exact) / exact : 0.0;
}

QString targetOf(int format, const QString& folder)
{
    return folder + (format == kFormatGoo ? QStringLiteral("/knot.goo") : QStringLiteral("/knot.jpg"));
}

void useSettings(const Scratch& s)
{
    SliceSettings& settings = SliceSettings::instance();
    settings.thickness = kThickness;
    settings.jobDir = s.job;
    gf_publishSettings();
}

void chain(benchmark::State& state, int format)
{
    const int threads = int(state.range(0));
    const BenchThreads limit(threads);
    const Scratch& s = scratch();
    useSettings(s);
    const QString target = targetOf(format, s.dir.path());
    double seconds[4] = {0, 0, 0, 0};
    double processor = 0;
    JobResult result;
    for (auto _ : state) {
        state.PauseTiming();
        s.dropCache();
        const double before = processorSeconds();
        state.ResumeTiming();
        if (!runJob(format, target, seconds, result))
            state.SkipWithError("the job failed");
        processor += processorSeconds() - before;
    }
    const double runs = double(state.iterations());
    state.counters["CPU s"] = processor / runs;
    state.counters["load s"] = seconds[0] / runs;
    state.counters["slice s"] = seconds[1] / runs;
    state.counters["collect s"] = seconds[2] / runs;
    state.counters["write s"] = seconds[3] / runs;
    state.counters["layers"] = double(result.layers);
    const QString written = format == kFormatGoo ? target : gf_replaceSuffix(target, QStringLiteral("zip"));
    state.counters["MB"] = double(gf_fileSize(written)) / 1e6;
    if (format == kFormatGoo)
        state.counters["mid lit %"] = litAreaError(result);
}

void BM_StlToGoo(benchmark::State& state)
{
    chain(state, kFormatGoo);
}
BENCHMARK(BM_StlToGoo)->Arg(1)->Arg(8)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StlToJpegArchive(benchmark::State& state)
{
    chain(state, kFormatJpg);
}
BENCHMARK(BM_StlToJpegArchive)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The chain once in a fresh process (the child's side): its STL comes from the parent; a second
// argument names where the GOO file is copied, for comparing the bytes of two builds.
FreshFigures freshGoo(int, const std::vector<std::string>& args)
{
    if (args.empty())
        return {};
    g_givenStl = QString::fromStdString(args.front());
    const Scratch& s = scratch();
    useSettings(s);
    double seconds[4] = {0, 0, 0, 0};
    JobResult result;
    const double before = processorSeconds();
    QElapsedTimer timer;
    timer.start();
    const QString target = targetOf(kFormatGoo, s.dir.path());
    if (!runJob(kFormatGoo, target, seconds, result))
        return {};
    const double all = timer.nsecsElapsed() * 1e-9;
    if (args.size() > 1) {
        const QString copy = QString::fromStdString(args[1]);
        QFile::remove(copy);
        if (!QFile::copy(target, copy))
            return {};
    }
    const double processor = processorSeconds() - before;
    return {{"s", all},          {"CPU s", processor}, {"load s", seconds[0]},
            {"slice s", seconds[1]}, {"collect s", seconds[2]}, {"write s", seconds[3]},
            {"layers", double(result.layers)}, {"mid lit %", litAreaError(result)}};
}

void BM_StlToGooFresh(benchmark::State& state)
{
    const std::string stl = scratch().stl.toStdString();
    for (auto _ : state)
        if (!gf_runFreshIteration(state, "stl to goo", int(state.range(0)), {stl}))
            return;
}
BENCHMARK(BM_StlToGooFresh)->Apply(gf_freshThreadCurve);

// kB of a /proc/self/status line.
double statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key) + 1);
    return 0;
}

// Layers 1..n cut from the knot's layers in turn, as the export hands them over.
bvk::SliceLayers2D stackOf(int n)
{
    static const bvk::SliceLayers2D knot = [] {
        const knot::SliceInput in = knot::makeSliceInput([](double height) { return int(height / 0.05); });
        std::vector<bvk::Contour<2, int>> contours(in.heights.size());
        for (size_t k = 0; k < contours.size(); ++k)
            knot::sliceLayer(in, int(k), contours[k]);
        // The contours are in 0.1 um about the mesh's own origin.
        bvk::SliceLayers2D out;
        for (size_t k = 0; k < contours.size(); ++k) {
            auto& layer = out.layers[int(k) + 1];
            for (const auto& polygon : contours[k].polygons) {
                auto add = [&](const bvk::Polyline<2, int>& p, uint8_t kind) {
                    bvk::Polyline<2, float> f;
                    f.kind = kind;
                    for (const auto& q : p.points)
                        f.points.emplace_back(float(q.x / double(knot::kScale)), float(q.y / double(knot::kScale)));
                    layer.polylines.push_back(std::move(f));
                };
                add(polygon.outer, bvk::kPolylineOuter);
                for (const auto& hole : polygon.holes)
                    add(hole, bvk::kPolylineInner);
            }
        }
        return out;
    }();
    bvk::SliceLayers2D stack;
    stack.thickness = 0.05f;
    const int have = int(knot.layers.size());
    for (int id = 1; id <= n; ++id) {
        stack.layers[id] = knot.layers.at(1 + (id - 1) % have);
        stack.layers[id].z = 0.05f * float(id);
    }
    return stack;
}

void writerMemory(benchmark::State& state, int format, int kind)
{
    const int layers = int(state.range(0));
    const BenchThreads limit(8);
    const Scratch& s = scratch();
    const QString target = s.dir.path() + (format == kFormatGoo ? QStringLiteral("/memory.goo") : QStringLiteral("/memory.jpg"));
    double peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MeshFileData record;
        record.layers = stackOf(layers);
        // The raw file at 1920 x 1200: 2.3 MB a layer, 4.6 GB for 2000 layers on disk.
        record.options = format == kFormatGoo ? gooOptions() : kind == 0 ? imageOptions(0, 1920, 1200) : imageOptions(kind);
        before = statusKb("VmRSS:");
        // Resets the high-water mark to the present size.
        std::ofstream("/proc/self/clear_refs") << "5";
        state.ResumeTiming();
        if (!record.saveMeshFile(target, 2))
            state.SkipWithError("the save failed");
        state.PauseTiming();
        peak = statusKb("VmHWM:");
        state.ResumeTiming();
    }
    state.counters["layers"] = layers;
    state.counters["RSS before MB"] = before / 1024;
    state.counters["peak MB"] = peak / 1024;
    state.counters["peak - before MB"] = (peak - before) / 1024;
}

void BM_GooWriterMemory(benchmark::State& state)
{
    writerMemory(state, kFormatGoo, 0);
}
BENCHMARK(BM_GooWriterMemory)->Arg(200)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawLayerFileMemory(benchmark::State& state)
{
    writerMemory(state, kFormatJpg, 0);
}
BENCHMARK(BM_RawLayerFileMemory)->Arg(200)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JpegPicturesMemory(benchmark::State& state)
{
    writerMemory(state, kFormatJpg, 1);
}
BENCHMARK(BM_JpegPicturesMemory)->Arg(200)->Arg(2000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    gf_tuneAllocator(); // as the program does at start-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gf_addFreshCase("stl to goo", freshGoo);
    int code = 0;
    if (gf_runFreshChild(argc, argv, code))
        return code;
    benchmark::Initialize(&argc, argv);
    scratch();
    gf_printLoad();
    RatioReporter reporter(std::vector<std::string>{"Jpeg", "Fresh"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* names[] = {"STL to GOO", "STL to layer-image archive", "STL to GOO, fresh process"};
    for (int kind : {0, 1, 2}) {
        const double one = reporter.seconds[{kind, 1}];
        for (int threads : {2, 4, 8}) {
            const double many = reporter.seconds[{kind, threads}];
            if (one > 0 && many > 0)
                std::printf("%s: %.2f s on 1 thread, %.2f s on %d threads (lowest runs), speed-up %.2fx\n",
                            names[kind], one, many, threads, one / many);
        }
    }
    benchmark::Shutdown();
    return 0;
}
