// Hollowing (Layout3D::shellPart, as the hollowing panel runs it) of real CAD parts: openscad's
// examples 001 (a ball bored three ways) and 003 (crossed bars), exported by openscad at start-up
// into a temporary folder, repaired as on import and scaled so that their longest side is 30,
// 60, 120 or 200 mm, on voxels of 1, 0.5, 0.3 and 0.2 mm, with a 3 mm wall, on 8 threads.
// Counters: the job's seconds ("Time"), peak_MB the rise of the resident high-water mark over
// the job (the heap trimmed first), estimate_MB what the job reckoned before it started (Part3D::shellMemoryBytes),
// stored 1 when a shell was made. BM_HollowSimplified adds the wall's simplification (ratio
// 0.5) at 60 and 120 mm on 1 and 0.5 mm voxels. BM_HollowFineVoxel asks for 0.1 mm on the
// 120 mm part: where the estimate passes the memory this machine has available the job refuses
// at once, and the counters say so (refused 1).

#include "BenchSupport.h"
#include "ProcessMemory.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "formats/MeshFileData.h"
#include "scene/Layout3D.h"
#include "scene/PartGeometry.h"
#include "scene/PartsManager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr float kWall = 3.0f;
const char* const kModels[] = {"example001", "example003"};

QTemporaryDir& modelDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The model's STL path, exported on first use; empty when openscad fails.
QString modelFile(int model)
{
    static std::map<int, QString> made;
    const auto found = made.find(model);
    if (found != made.end())
        return found->second;
    const QString name = QString::fromLatin1(kModels[model]);
    const QString out = modelDir().filePath(name + QStringLiteral(".stl"));
    QProcess openscad;
    openscad.setWorkingDirectory(QStringLiteral("/usr/share/openscad/examples/Old"));
    openscad.start(QStringLiteral("openscad"),
                   {QStringLiteral("--quiet"), QStringLiteral("-o"), out, name + QStringLiteral(".scad")});
    const bool ok = openscad.waitForFinished(120000) && openscad.exitCode() == 0;
    return made[model] = ok ? out : QString();
}

// The model scaled to a longest side of size mm, repaired as on import, as the one part.
bvk::Part3D* placePart(int model, float size)
{
    bvk::PartsManager::parts().clear();
    bvk::PartsManager::forgetHistory();
    MeshFileData data;
    const QString path = modelFile(model);
    if (path.isEmpty() || data.loadMeshFile(path) <= 0)
        return nullptr;
    bvk::Mesh3D& mesh = data.mesh;
    mesh.updateBox();
    const float longest = std::max({mesh.box.x1 - mesh.box.x0, mesh.box.y1 - mesh.box.y0, mesh.box.z1 - mesh.box.z0});
    const float k = size / longest;
    const float m[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1};
    mesh.applyMatrix(m);
    mesh.updateBox();
    bvk::Layout3D* doc = bvk::Layout3D::instance();
    bvk::Part3D* part = doc->addPart(mesh, QStringLiteral("part.stl"), false);
    if (!part)
        return nullptr;
    doc->repairParts(part);
    for (auto& p : bvk::PartsManager::parts())
        return &p.second;
    return nullptr;
}

void runShell(benchmark::State& state, int model, float size, float voxel, float simplify)
{
    const BenchThreads limit(8);
    SliceSettings::instance().cpu_core = 8;
    bool stored = false;
    double estimate = 0, peak = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bvk::Part3D* part = placePart(model, size);
        if (!part) {
            state.SkipWithError("openscad gave no part");
            return;
        }
        const bool simplified = simplify > 0.001f;
        estimate = double(part->shellMemoryBytes(voxel, simplified)) / 1048576.0;
        const size_t before = bvk::PartsManager::parts().size();
        // Heap the last case freed goes back first: the high-water mark then rises by what this
        // job takes, not by what it finds free.
        malloc_trim(0);
        gf_resetPeakMemory();
        const double base = gf_statusMb("VmHWM:");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        bvk::Layout3D::instance()->shellPart(part, nullptr, kWall, voxel, simplify, 0, false, true);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        peak = gf_statusMb("VmHWM:") - base;
        stored = bvk::PartsManager::parts().size() > before;
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["estimate_MB"] = estimate;
    state.counters["stored"] = stored ? 1 : 0;
    state.counters["job_s"] = seconds;
}

// Arguments: model, size (mm), voxel (micrometres).
void BM_Hollow(benchmark::State& state)
{
    runShell(state, int(state.range(0)), float(state.range(1)), float(state.range(2)) / 1000.0f, 0.0f);
}
BENCHMARK(BM_Hollow)
    ->ArgsProduct({{0, 1}, {30, 60, 120, 200}, {1000, 500, 300, 200}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_HollowSimplified(benchmark::State& state)
{
    runShell(state, 0, float(state.range(0)), float(state.range(1)) / 1000.0f, 0.5f);
}
BENCHMARK(BM_HollowSimplified)
    ->ArgsProduct({{60, 120}, {1000, 500}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

void BM_HollowFineVoxel(benchmark::State& state)
{
    const uint64_t have = gf_shellAvailableMemory();
    runShell(state, int(state.range(0)), 120.0f, 0.1f, 0.0f);
    state.counters["available_MB"] = double(have) / 1048576.0;
    state.counters["refused"] = state.counters["stored"] > 0 ? 0 : 1;
}
BENCHMARK(BM_HollowFineVoxel)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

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
    return 0;
}
