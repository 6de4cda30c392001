// Layer pictures of a sliced mesh: the generated one-million-triangle knot tube is cut at
// 0.05 mm through the landed cut and chain code (as slice_bench does, outside the timing);
// then a spread of its layers is drawn at 3840 x 2400 with antialiasing level 2 into a GOO
// printer file and into grey JPEG pictures, on 1 and 8 threads. The JPEG timing covers drawing,
// encoding and writing the pictures, not the 7-Zip packing. Printed at the end: layers per
// second, the 8-thread speed-up, and whether the 8-thread bytes equal the 1-thread bytes.

// oneTBB before Qt: Qt defines emit as a macro.
#include <tbb/parallel_for.h>

#include "KnotSlices.h"
#include "BenchSupport.h"
#include "RatioReporter.h"

#include "formats/FormatRegistry.h"
#include "formats/PolyFile2D_GOO.h"
#include "formats/PolyFile2D_JPG.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/MemoryHints.h"
#include "foundation/WorkSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

// Draws the same 32 layers into a GOO file and into JPEG pictures, and compares speed and bytes
// between 1 and 8 threads. The layers come from a stack that is cut once, converted to millimetres
// and then shared read-only by both benchmarks. Each benchmark leaves a digest in g_digest while
// the reporter keeps its time, both keyed by kind and thread count; main joins the two after the
// runs. main must set up the Qt application and the buffer folder before any benchmark starts.
constexpr int kWidth = 3840;
constexpr int kHeight = 2400;
constexpr int kLevel = 2;
constexpr int kTimedLayers = 32; // spread over the whole stack

// Holds the full stack, the picked layers under their original ids, and the image scale in pixels
// per millimetre.
struct Stack {
    bvk::SliceLayers2D all;
    bvk::SliceLayers2D timed;
    float scale = 1.0f;
    size_t triangles = 0;
};

// Takes the kind from the caller, which knows the line's role, and not from the source line. The
// division is done in double and only the result is rounded to float.
bvk::Polyline<2, float> toMillimetres(const bvk::Polyline<2, int>& p, uint8_t kind, double unitsPerMm)
{
    bvk::Polyline<2, float> out;
    out.kind = kind;
    out.points.reserve(p.points.size());
    for (const auto& q : p.points)
        out.points.emplace_back(float(q.x / unitsPerMm), float(q.y / unitsPerMm));
    return out;
}

const Stack& stack()
{
    // Built on the first call, which main makes before running the benchmarks, so cutting is never
    // timed.
    static const Stack s = [] {
        Stack st;
        // Whole layers only: a height of 10.03 mm gives 200.6, cut to 200.
        const knot::SliceInput in = knot::makeSliceInput([](double height) { return int(height / 0.05); });
        st.triangles = in.mesh.faces.size();
        const int n = int(in.heights.size());
        std::vector<bvk::Contour<2, int>> contours(static_cast<size_t>(n));
        // The vector already has its full size and each k writes only its own element, so the loop
        // needs no lock.
        tbb::parallel_for(0, n, [&](int k) { knot::sliceLayer(in, k, contours[size_t(k)]); });
        // Contour units per millimetre, from the widest layer against the mesh's x extent.
        int64_t widest = 0;
        // Widened to 64 bits before subtracting, since the difference of two ints may not fit an
        // int.
        for (const auto& c : contours)
            if (c.hasContent())
                widest = std::max<int64_t>(widest, int64_t(c.box.x1) - c.box.x0);
        // A layer 600 000 units wide on a mesh 60 mm wide gives 10 000 units per millimetre. This
        // relies on some layer reaching the mesh's full extent in x.
        const double unitsPerMm = double(widest) / (double(in.mesh.box.x1) - double(in.mesh.box.x0));
        st.all.thickness = 0.05f;
        for (int k = 0; k < n; ++k) {
            // Layer ids start at 1 and z is the top of the layer: k = 0 becomes layer 1 at 0.05
            // mm.
            auto& layer = st.all.layers[k + 1];
            layer.z = 0.05f * float(k + 1);
            for (const auto& polygon : contours[size_t(k)].polygons) {
                // Each outer line is followed directly by its own holes; open lines come after all
                // polygons.
                layer.polylines.push_back(toMillimetres(polygon.outer, bvk::kPolylineOuter, unitsPerMm));
                for (const auto& hole : polygon.holes)
                    layer.polylines.push_back(toMillimetres(hole, bvk::kPolylineInner, unitsPerMm));
            }
            for (const auto& line : contours[size_t(k)].lines)
                layer.polylines.push_back(toMillimetres(line, bvk::kPolylineLine, unitsPerMm));
        }
        st.timed.thickness = 0.05f;
        for (int i = 0; i < kTimedLayers; ++i) {
            // Takes the middle of each of 32 equal bands. With n = 1200 the first id is 1 + 1200 /
            // 64 = 19 and the last 1 + 75600 / 64 = 1182. From n = 32 upwards the ids are all
            // different, which the layers/s counters rely on.
            const int id = 1 + int((long(n) * (2 * i + 1)) / (2 * kTimedLayers));
            st.timed.layers[id] = st.all.layers[id];
        }
        bvk::Primitive<3, 2, float> box;
        // The box covers the whole stack and not just the picked layers, so the scale suits the
        // full part.
        st.all.box3d(box);
        st.scale = gf_fitImageScale(kWidth, kHeight, box);
        return st;
    }();
    return s;
}

// Keyed by kind (0 GOO, 1 JPEG) and thread count; main looks the entries up with the same pairs.
std::map<std::pair<int, int>, QByteArray> g_digest;

// Goes through a KeyValueConfig because the writer takes its options as text.
std::string gooOptions()
{
    bvk::DlpGooParam param;
    param.hx_resolution = kWidth;
    param.vy_resolution = kHeight;
    param.anti_aliasing = kLevel;
    param.scalar_xy = stack().scale;
    KeyValueConfig config;
    param.writeConfig(config, std::string());
    QByteArray text;
    config.format(text);
    return text.toStdString();
}

void BM_GooFile(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const BenchThreads limit(threads);
    const std::string options = gooOptions();
    QByteArray digest;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh writer for each iteration, so nothing carries over from an earlier file. Setting
        // it up and prepareSave stay untimed.
        bvk::PolyFile2D_GOO goo;
        goo.setOptions(options);
        goo.threads = threads;
        goo.layers = stack().timed;
        goo.mode = 2;
        goo.prepareSave();
        state.ResumeTiming();
        goo.formatBinary();
        state.PauseTiming();
        // Replaces 24 bytes by 24 zeros, so the length and all other offsets stay as they were.
        // Without this, two runs at different times would never have equal digests.
        goo.fileData.replace(68, 24, 24, '\0'); // the creation time
        digest = QCryptographicHash::hash(QByteArray::fromStdString(goo.fileData), QCryptographicHash::Md5);
        state.ResumeTiming();
    }
    g_digest[{0, threads}] = digest;
    state.counters["layers/s"] = benchmark::Counter(kTimedLayers, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GooFile)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JpegLayers(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const BenchThreads limit(threads);
    std::string options;
    gf_imageOptionText(options, 0xFFFFFFFFu, 0xFF000000u, kWidth, kHeight, 300.0f, stack().scale, kLevel, 1, 255);
    QByteArray digest;
    for (auto _ : state) {
        state.PauseTiming();
        bvk::PolyFile2D_JPG jpg;
        jpg.setOptions(options);
        jpg.threads = threads;
        jpg.layers = stack().timed;
        jpg.mode = 2;
        jpg.prepareSave();
        state.ResumeTiming();
        jpg.formatBinary();
        state.PauseTiming();
        QCryptographicHash hash(QCryptographicHash::Md5);
        // The digest depends on the order of outFiles as well as on the contents, so the pictures
        // must be listed in the same order for every thread count.
        for (const QString& file : jpg.outFiles) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
        }
        digest = hash.result();
        state.ResumeTiming();
    }
    g_digest[{1, threads}] = digest;
    state.counters["layers/s"] = benchmark::Counter(kTimedLayers, benchmark::Counter::kIsIterationInvariantRate);
}
// main looks up exactly the arguments 1 and 8; with others its comparison line would not be
// printed.
BENCHMARK(BM_JpegLayers)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    gf_tuneAllocator(); // as the program does at start-up
    // Must come before QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen lets the bench run without a display, and a value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // /dev/shm is held in memory on Linux, which keeps disk speed out of the JPEG timing.
    // Elsewhere the usual temporary folder serves.
    QTemporaryDir buffer(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/raster-bench-XXXXXX")
                                                                    : QDir::tempPath() + "/raster-bench-XXXXXX");
    BufferSettings::instance().setDir(buffer.path());
    BufferSettings::instance().makeDirs(false);
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    // The first use of stack(), so the mesh is built and cut here.
    std::printf("mesh: %zu triangles, %zu layers at 0.05 mm, %d timed at %d x %d, level %d, %.2f px/mm\n",
                stack().triangles, stack().all.layers.size(), kTimedLayers, kWidth, kHeight, kLevel,
                double(stack().scale));
    RatioReporter reporter("Jpeg");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int kind : {0, 1}) {
        const double one = reporter.seconds[{kind, 1}], eight = reporter.seconds[{kind, 8}];
        // A kind lacking either time, for instance because a filter left it out, is skipped, which
        // also avoids dividing by zero. With 8 s on 1 thread and 2 s on 8, the line shows 4.00 and
        // 16.00 layers/s and a speed-up of 4.00x.
        if (one > 0 && eight > 0)
            std::printf("%s: %.2f layers/s on 1 thread, %.2f on 8 threads, speed-up %.2fx, bytes %s\n",
                        kind ? "JPEG layers" : "GOO file", kTimedLayers / one, kTimedLayers / eight, one / eight,
                        g_digest[{kind, 1}] == g_digest[{kind, 8}] ? "identical" : "DIFFERENT");
    }
    benchmark::Shutdown();
    return 0;
}
