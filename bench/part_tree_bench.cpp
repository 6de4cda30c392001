// The part tree's full rebuild (what every partsChanged costs) with N cube parts spread over
// N / 10 groups, N from 200 to 2,000. Prints the time per part at each size and the growth
// from 200 to 2,000 parts (10 for linear growth). Runs offscreen; no GL.

#include "BenchSupport.h"
#include "RatioReporter.h"
#include "foundation/SettingsFiles.h"
#include "foundation/WorkSettings.h"
#include "scene/Layout3D.h"
#include "scene/MeshesManager.h"
#include "scene/PartsManager.h"
#include "tests/geometry/MeshFixtures.h"
#include "ui/state/AppState.h"
#include "ui/views/PartTreeCtrlUI.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// N parts, ten to a group, each with its own mesh. False when the document refused one.
bool buildLayout(int parts)
{
    bvk::Layout3D* doc = bvk::Layout3D::instance();
    bvk::PartsManager::parts().clear();
    bvk::MeshesManager::purgeUnused({});
    bvk::Part3D* group = nullptr;
    for (int i = 0; i < parts; ++i) {
        if (i % 10 == 0)
            group = bvk::PartsManager::createGroup(QStringLiteral("g%1").arg(i / 10));
        bvk::Mesh3D mesh = makeCube(2.0f, float(i) * 3);
        bvk::Part3D* part = doc->addPart(mesh, QStringLiteral("p%1.stl").arg(i), false);
        if (!group || !part || !doc->moveToGroup(part->id, group->id))
            return false;
    }
    doc->waitForPass();
    return true;
}

void BM_TreeRefresh(benchmark::State& state)
{
    const int parts = int(state.range(0));
    if (!buildLayout(parts)) {
        state.SkipWithError("the layout refused a part");
        return;
    }
    PartTreeCtrlUI tree;
    tree.resize(400, 600);
    bvk::Layout3D* doc = bvk::Layout3D::instance();
    for (auto _ : state) {
        tree.refresh(true);
        // The box pass the refresh starts runs on its own thread; keep it out of the next round.
        state.PauseTiming();
        doc->waitForPass();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(tree.topLevelItemCount());
    state.SetComplexityN(parts);
    tree.clear();
    bvk::PartsManager::parts().clear();
}

} // namespace

BENCHMARK(BM_TreeRefresh)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gf_resetSettings();
    gf_printLoad();
    g_viewMode = 0;
    // The mesh store keeps its cache files in the buffer folder.
    QTemporaryDir buffer;
    BufferSettings::instance().setDir(buffer.path());
    BufferSettings::instance().makeDirs(false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter("Refresh");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& run : reporter.seconds)
        std::printf("%d parts: %.2f us per part\n", run.first.second, run.second * 1e6 / run.first.second);
    const auto small = reporter.seconds.find({1, 200});
    const auto large = reporter.seconds.find({1, 2000});
    if (small != reporter.seconds.end() && large != reporter.seconds.end() && small->second > 0)
        std::printf("refresh time 2000 / 200 parts = %.2f (10 is linear)\n", large->second / small->second);
    benchmark::Shutdown();
    return 0;
}
