// Loads a generated binary STL of 4,000,000 triangles (about 200 MB, a closed torus of
// 2,000,000 vertices) through the load dispatcher into an empty mesh cache: read, digest,
// parse, weld, check and cache write. Goals: under 1 s on 8 threads (oneTBB and the core
// setting), and a peak memory under 2.5 times the file size ("peak MB" is the high-water mark
// of the process's resident memory during the load, reset just before it; "peak / file" the
// ratio). The steps are timed on their own as well, and a second load of the same content
// shows a cache hit. BM_LoadEmptyCacheFresh loads once in a fresh process of this program on
// 1, 2, 4 and 8 threads, as a user meets the first load after starting the program (the figures
// to quote: "Time" and "peak MB", the rise of the child's high-water mark over the load, and
// "process MB", its high-water mark); the other cases repeat the load in one process.
//
// "N threads" is the core setting and oneTBB's limit together (BenchThreads); the in-process
// cases run on 8. Notes quote the "Time" column (wall time), the lowest of the repetitions,
// beside the printed load average.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFile3D_STL.h"
#include "formats/MeshFileData.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "geometry/MeshBlob.h"
#include "geometry/SliceLayers2D.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kAround = 1000; // vertices per ring of the tube
constexpr int kAlong = 2000;  // rings: 2 * 1000 * 2000 = 4,000,000 triangles

struct Scratch {
    QTemporaryDir dir;
    QString file;
    std::string digest;

    Scratch()
    {
        BufferSettings::instance().setDir(dir.path());
        BufferSettings::instance().makeDirs(false);
        file = dir.path() + QStringLiteral("/torus.stl");
        writeTorus();
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        const QByteArray bytes = in.readAll();
        digest = gf_contentDigest(bytes.constData(), size_t(bytes.size()), kFormatStl);
    }

    void writeTorus() const
    {
        const double big = 50.0, small = 12.0;
        std::vector<float> points(size_t(kAround) * kAlong * 3);
        for (int i = 0; i < kAlong; ++i) {
            const double u = 2 * M_PI * i / kAlong;
            for (int j = 0; j < kAround; ++j) {
                const double v = 2 * M_PI * j / kAround, r = big + small * std::cos(v);
                float* p = &points[(size_t(i) * kAround + j) * 3];
                p[0] = float(r * std::cos(u));
                p[1] = float(r * std::sin(u));
                p[2] = float(small * std::sin(v));
            }
        }
        const uint32_t count = 2u * kAround * kAlong;
        std::string bytes(80, ' ');
        bytes.resize(84 + 50 * size_t(count), '\0');
        std::memcpy(&bytes[80], &count, 4);
        char* out = &bytes[84];
        auto corner = [&](int i, int j) { return &points[(size_t(i % kAlong) * kAround + size_t(j % kAround)) * 3]; };
        auto facet = [&](const float* a, const float* b, const float* c) {
            std::memset(out, 0, 12);
            std::memcpy(out + 12, a, 12);
            std::memcpy(out + 24, b, 12);
            std::memcpy(out + 36, c, 12);
            out += 50;
        };
        for (int i = 0; i < kAlong; ++i) {
            for (int j = 0; j < kAround; ++j) {
                facet(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
                facet(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
            }
        }
        gf_writeBinaryFile(bytes, file);
    }

    void dropCache() const { QFile::remove(gf_bufferFilePath(digest)); }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_LoadEmptyCache(benchmark::State& state)
{
    const Scratch& s = scratch();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.dropCache();
        const double before = gf_statusMb("VmRSS:");
        gf_resetPeakMemory();
        state.ResumeTiming();
        MeshFileData record;
        if (record.loadMeshFile(s.file) != 3)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(record.mesh.faces.data());
        state.PauseTiming();
        peak = std::max(peak, gf_statusMb("VmHWM:") - before);
        { MeshFileData gone(std::move(record)); } // freeing is not part of the load
        state.ResumeTiming();
    }
    const double fileMb = double(gf_fileSize(s.file)) / 1048576.0;
    state.counters["peak MB"] = peak;
    state.counters["peak / file"] = peak / fileMb;
}
BENCHMARK(BM_LoadEmptyCache)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadCacheHit(benchmark::State& state)
{
    const Scratch& s = scratch();
    {
        MeshFileData first;
        first.loadMeshFile(s.file);
    }
    for (auto _ : state) {
        MeshFileData record;
        if (record.loadMeshFile(s.file) != 1 || record.mesh.faces.size() != 2u * kAround * kAlong)
            state.SkipWithError("no cache hit");
        state.PauseTiming();
        { MeshFileData gone(std::move(record)); }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCacheHit)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The load once in a fresh process (the child's side): the STL comes from the parent, the mesh
// cache is an empty folder of the child's own.
FreshFigures freshLoad(int, const std::vector<std::string>& args)
{
    if (args.empty())
        return {};
    QTemporaryDir cache;
    BufferSettings::instance().setDir(cache.path());
    BufferSettings::instance().makeDirs(false);
    const QString file = QString::fromStdString(args.front());
    const double before = gf_statusMb("VmRSS:");
    gf_resetPeakMemory();
    const auto t = std::chrono::steady_clock::now();
    MeshFileData record;
    if (record.loadMeshFile(file) != 3 || record.mesh.faces.size() != 2u * kAround * kAlong)
        return {};
    const double s = seconds(t);
    const double peak = gf_statusMb("VmHWM:");
    const double fileMb = double(gf_fileSize(file)) / 1048576.0;
    // The cache file is written behind the load: let it land before its folder goes.
    gf_awaitCacheFiles();
    return {{"s", s}, {"peak MB", peak - before}, {"peak / file", (peak - before) / fileMb}, {"process MB", peak}};
}

void BM_LoadEmptyCacheFresh(benchmark::State& state)
{
    const std::string file = scratch().file.toStdString();
    for (auto _ : state)
        if (!gf_runFreshIteration(state, "load", int(state.range(0)), {file}))
            return;
}
BENCHMARK(BM_LoadEmptyCacheFresh)->Apply(gf_freshThreadCurve);

} // namespace

int main(int argc, char** argv)
{
    gf_tuneAllocator(); // as the program does at start-up
    gf_addFreshCase("load", freshLoad);
    int code = 0;
    if (gf_runFreshChild(argc, argv, code))
        return code;
    const BenchThreads threads(8); // the core setting and oneTBB's limit
    const Scratch& s = scratch();
    std::printf("file: %lld bytes, %d triangles, 8 threads\n", (long long)gf_fileSize(s.file), 2 * kAround * kAlong);
    gf_printLoad();

    // One load split into its steps, each run alone.
    for (int round = 0; round < 2; ++round) {
        s.dropCache();
        std::string bytes;
        auto t = std::chrono::steady_clock::now();
        gf_readBinaryFile(bytes, s.file);
        const double read = seconds(t);
        t = std::chrono::steady_clock::now();
        const std::string digest = gf_contentDigest(bytes.data(), bytes.size(), kFormatStl);
        const double md5 = seconds(t);

        bvk::MeshFile3D_STL stl;
        stl.fileData.swap(bytes);
        stl.mode = 2;
        stl.digest = digest;
        t = std::chrono::steady_clock::now();
        stl.parseBinary();
        const double parse = seconds(t);
        bvk::TriangleSoup soup(stl.mesh.faces.size());
        for (size_t i = 0; i < soup.size(); ++i)
            stl.mesh.faceTriangle(soup[i], i);
        bvk::Mesh3D welded;
        t = std::chrono::steady_clock::now();
        welded.fromTriangleSoup(soup);
        const double weld = seconds(t);
        t = std::chrono::steady_clock::now();
        stl.checkData();
        const double check = seconds(t);
        s.dropCache();
        t = std::chrono::steady_clock::now();
        stl.mesh.saveBlobFile(digest, true);
        const double cacheWrite = seconds(t);
        bvk::SliceLayers2D layers;
        bvk::Mesh3D cached;
        t = std::chrono::steady_clock::now();
        layers.loadBlobFile(cached, digest);
        const double cacheRead = seconds(t);
        std::printf("steps (ms): read %.0f, md5 %.0f, parse %.0f (weld alone %.0f), check + cache write %.0f "
                    "(cache write alone %.0f), cache read %.0f; %zu vertices\n",
                    1e3 * read, 1e3 * md5, 1e3 * parse, 1e3 * weld, 1e3 * check, 1e3 * cacheWrite, 1e3 * cacheRead,
                    stl.mesh.vertices.size());
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
