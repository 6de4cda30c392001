// The layout view under a real X server (run it under Xvfb): one frame of the view and one
// colour-id part pick, with 10 to 100 sphere parts of 20,000 triangles each (2 M at 100 parts).
// Without a display every case is skipped with the reason.

#include "BenchSupport.h"
#include "foundation/SettingsFiles.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Mesh3D.h"
#include "scene/CameraGL.h"
#include "scene/GlMeshBuffer.h"
#include "scene/Layout3D.h"
#include "scene/MeshesManager.h"
#include "scene/PartsManager.h"
#include "ui/views/Layout3dWidgetGL.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A closed sphere of radius r: seg meridians, rings - 1 parallels, 2 * seg * (rings - 1) faces.
bvk::Mesh3D sphere(float r, int seg, int rings)
{
    std::vector<bvk::Point<3, float>> points;
    points.push_back({0, 0, r});
    for (int i = 1; i < rings; ++i) {
        const double phi = M_PI * i / rings;
        for (int j = 0; j < seg; ++j) {
            const double theta = 2 * M_PI * j / seg;
            points.push_back({float(r * std::sin(phi) * std::cos(theta)), float(r * std::sin(phi) * std::sin(theta)),
                              float(r * std::cos(phi))});
        }
    }
    points.push_back({0, 0, -r});
    const uint32_t south = uint32_t(points.size() - 1);
    const auto at = [seg](int ring, int j) { return uint32_t(1 + (ring - 1) * seg + (j % seg)); };
    std::vector<bvk::Mesh3D::Face> faces;
    const auto add = [&faces](uint32_t a, uint32_t b, uint32_t c) {
        bvk::Mesh3D::Face f;
        f.corners[0] = a;
        f.corners[1] = b;
        f.corners[2] = c;
        faces.push_back(f);
    };
    for (int j = 0; j < seg; ++j) {
        add(0, at(1, j), at(1, j + 1));
        add(south, at(rings - 1, j + 1), at(rings - 1, j));
    }
    for (int i = 1; i + 1 < rings; ++i) {
        for (int j = 0; j < seg; ++j) {
            add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    bvk::Mesh3D m;
    m.assignLists(points, faces);
    return m;
}

class Scene
{
public:
    std::unique_ptr<Layout3dWidgetGL> view;

    bool open(int parts)
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return false;
        close();
        bvk::Layout3D* doc = bvk::Layout3D::instance();
        // 10,000 faces per sphere half: 100 meridians, 101 rings less the two pole fans.
        const bvk::Mesh3D base = sphere(5, 100, 101);
        for (int i = 0; i < parts; ++i) {
            bvk::Mesh3D m = base;
            bvk::Part3D* part = doc->addPart(m, QStringLiteral("s.stl"), false);
            if (!part)
                return false;
            const float x = float(i % 10) * 12 - 54, y = float(i / 10) * 12 - 54;
            const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 5, 1};
            part->applyMatrix(t);
        }
        doc->updateSelectionBox(false);
        view = std::make_unique<Layout3dWidgetGL>();
        view->resize(800, 600);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()) || !view->context())
            return false;
        // From above, the whole 10 x 10 grid in the window.
        view->camera->resize(800, 600, 250);
        view->camera->setView(0);
        view->grabFramebuffer(); // buffers made on the first frame
        return true;
    }
    void close()
    {
        if (view && view->context()) {
            view->makeCurrent();
            bvk::PartsManager::parts().clear();
            bvk::MeshesManager::purgeUnused({});
            gf_flushGlGarbage();
            view->doneCurrent();
        }
        view.reset();
        bvk::PartsManager::parts().clear();
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_LayoutFrame(benchmark::State& state)
{
    if (!scene().open(int(state.range(0)))) {
        state.SkipWithError("needs an X display with GL (run under xvfb-run)");
        return;
    }
    for (auto _ : state) {
        // Paint and read back: the frame has been drawn when the pixels are there.
        const QImage frame = scene().view->grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["triangles"] = double(state.range(0)) * 20000;
    scene().close();
}

void BM_LayoutPick(benchmark::State& state)
{
    if (!scene().open(int(state.range(0)))) {
        state.SkipWithError("needs an X display with GL (run under xvfb-run)");
        return;
    }
    Layout3dWidgetGL* view = scene().view.get();
    bvk::Layout3D* doc = bvk::Layout3D::instance();
    // The first part's centre.
    int centre[2];
    view->camera->project(centre, bvk::Point<3, float>(-54, -54, 5), true);
    for (auto _ : state) {
        view->makeCurrent();
        doc->pickPart(view->camera, centre, true);
    }
    state.counters["selected"] = double(doc->selectCount);
    scene().close();
}

} // namespace

BENCHMARK(BM_LayoutFrame)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayoutPick)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    gf_resetSettings();
    gf_printLoad();
    GlSettings::instance().cam3_dist = 250; // kept when the view sizes its camera
    // The mesh store keeps its cache files in the buffer folder.
    QTemporaryDir buffer;
    BufferSettings::instance().setDir(buffer.path());
    BufferSettings::instance().makeDirs(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    scene().close();
    return 0;
}
