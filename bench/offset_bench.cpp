// Offset engine: closest-point queries of our distance model against CGAL's AABB tree on
// the same triangles, the whole field preparation (model, sampling, boundary cells), and the
// whole offset of a closed mesh split into its stages.
//
// "N threads" is oneTBB's limit, the whole limit: the library reads no core setting. Notes quote
// the "Time" column (wall time) beside the printed load average.

#include "BenchLoad.h"
#include "ProcessMemory.h"

#include "ClosestPointModel.h"
#include "bv_core/bv_core.h"
#include "bv_offset/bv_offset.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalTriangle = Kernel::Triangle_3;
using CgalTree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, CGAL::AABB_triangle_primitive<Kernel, std::vector<CgalTriangle>::const_iterator>>>;

// UV sphere of radius 1 as flat arrays; `open` leaves out a band of faces around one pole.
struct Arrays
{
    std::vector<float> xyz;
    std::vector<int> triples;
    int nodes() const { return int(xyz.size() / 3); }
    int faces() const { return int(triples.size() / 3); }
};

Arrays sphere(int rings, int sectors, bool open)
{
    const double pi = 3.14159265358979323846;
    Arrays a;
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings - pi / 2;
        for (int s = 0; s < sectors; ++s) {
            const double phi = 2 * pi * s / sectors;
            a.xyz.insert(a.xyz.end(), {float(std::cos(theta) * std::cos(phi)), float(std::cos(theta) * std::sin(phi)),
                                       float(std::sin(theta))});
        }
    }
    const auto at = [&](int r, int s) { return r * sectors + s % sectors; };
    for (int r = open ? 2 : 0; r < rings; ++r) {
        for (int s = 0; s < sectors; ++s) {
            a.triples.insert(a.triples.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1)});
            a.triples.insert(a.triples.end(), {at(r, s), at(r + 1, s + 1), at(r + 1, s)});
        }
    }
    return a;
}

Eigen::Vector3d corner(const Arrays& a, int f, int c)
{
    const int v = a.triples[size_t(3 * f + c)];
    return {a.xyz[size_t(3 * v)], a.xyz[size_t(3 * v + 1)], a.xyz[size_t(3 * v + 2)]};
}

// Morton order of a point of [-2, 2]^3 on a 1024^3 lattice.
uint64_t morton(const Eigen::Vector3d& p)
{
    uint64_t key = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const auto q = uint64_t(std::clamp((p[axis] + 2.0) / 4.0, 0.0, 1.0) * 1023.0);
        for (int bit = 0; bit < 10; ++bit)
            key |= ((q >> bit) & 1u) << (3 * bit + axis);
    }
    return key;
}

// Points within 0.05 of the unit sphere, where the field is sampled most. The sampling
// blocks query neighbouring nodes one after the other, so the points go in Morton order.
const std::vector<Eigen::Vector3d>& near_points()
{
    static const std::vector<Eigen::Vector3d> points = [] {
        std::mt19937 rng(7);
        std::normal_distribution<double> dir(0.0, 1.0);
        std::uniform_real_distribution<double> radius(0.95, 1.05);
        std::vector<Eigen::Vector3d> out;
        for (int i = 0; i < 200000; ++i)
            out.push_back(Eigen::Vector3d(dir(rng), dir(rng), dir(rng)).normalized() * radius(rng));
        std::sort(out.begin(), out.end(),
                  [](const Eigen::Vector3d& a, const Eigen::Vector3d& b) { return morton(a) < morton(b); });
        return out;
    }();
    return points;
}

const Arrays& big_sphere()
{
    static const Arrays a = sphere(500, 1000, false);
    return a;
}

void BM_OwnClosestPoint(benchmark::State& state)
{
    const Arrays& a = big_sphere();
    bv::details::ClosestPointModel model;
    model.begin_model(size_t(a.faces()));
    for (int f = 0; f < a.faces(); ++f)
        model.add_triangle(corner(a, f, 0), corner(a, f, 1), corner(a, f, 2), f);
    model.end_model();
    double sum = 0;
    for (auto _ : state) {
        for (const Eigen::Vector3d& p : near_points()) {
            bv::details::ClosestPoint hit;
            model.query(p, hit);
            sum += hit.distance;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["triangles"] = a.faces();
    state.counters["queries/s"] = benchmark::Counter(double(near_points().size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CgalClosestPoint(benchmark::State& state)
{
    const Arrays& a = big_sphere();
    std::vector<CgalTriangle> tris;
    for (int f = 0; f < a.faces(); ++f) {
        const auto k = [&](int c) {
            const Eigen::Vector3d p = corner(a, f, c);
            return Kernel::Point_3(p.x(), p.y(), p.z());
        };
        tris.emplace_back(k(0), k(1), k(2));
    }
    CgalTree tree(tris.begin(), tris.end());
    tree.accelerate_distance_queries();
    double sum = 0;
    for (auto _ : state) {
        for (const Eigen::Vector3d& p : near_points()) {
            const auto hit = tree.closest_point_and_primitive(Kernel::Point_3(p.x(), p.y(), p.z()));
            sum += hit.first.x();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["triangles"] = a.faces();
    state.counters["queries/s"] = benchmark::Counter(double(near_points().size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Field of an open sphere of about 200k triangles at 256 cells, band of 2 cells.
void BM_PrepareField(benchmark::State& state)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    const Arrays a = sphere(200, 500, true);
    for (auto _ : state) {
        state.PauseTiming();
        bv::MeshPatch patch;
        patch.BuildFromArrays(a.nodes(), a.xyz.data(), a.faces(), a.triples.data());
        bv::OffsetMeshPatch engine;
        state.ResumeTiming();
        engine.PrepareField(&patch, 0.02, 256);
        benchmark::DoNotOptimize(engine.samples.data());
        state.PauseTiming();
        engine.ReleaseField();
        patch.DeleteAll();
        state.ResumeTiming();
    }
    state.counters["triangles"] = a.faces();
}

// Only the 64 sampling blocks, the model built beforehand.
void BM_SampleField(benchmark::State& state)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    const Arrays a = sphere(200, 500, true);
    bv::MeshPatch patch;
    patch.BuildFromArrays(a.nodes(), a.xyz.data(), a.faces(), a.triples.data());
    bv::OffsetMeshPatch engine;
    engine.SetupGrid(&patch, 256, 0.02);
    engine.offset = 0.02;
    const bv::details::ClosestPointModel* model = engine.BuildDistanceModel(&patch);
    size_t queried = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine.samples.assign(engine.samples.size(), bv::GridSample{});
        engine.samples.resize(size_t(engine.SampleIndex(256, 256, 256)) + 1);
        state.ResumeTiming();
        engine.SampleField(*model);
        state.PauseTiming();
        queried = 0;
        for (const bv::GridSample& s : engine.samples)
            queried += s.computed;
        state.ResumeTiming();
    }
    state.counters["triangles"] = a.faces();
    state.counters["queried nodes"] = double(queried);
    // How far 8 threads can go with these blocks: the queries of the busiest block run on one
    // thread, so the time is at least that block's share or an eighth of the whole.
    std::vector<double> per_block(bv::OffsetMeshPatch::SAMPLE_BLOCKS, 0.0);
    const int s = engine.resolution / 4;
    for (int k = 0; k <= engine.resolution; ++k)
        for (int j = 0; j <= engine.resolution; ++j)
            for (int i = 0; i <= engine.resolution; ++i)
                if (engine.samples[size_t(engine.SampleIndex(i, j, k))].computed) {
                    // The block owning a node: lower faces belong to the block below.
                    const auto block = [s](int c) { return std::min(3, std::max(0, (c - 1) / s)); };
                    per_block[size_t(block(i) + 4 * block(j) + 16 * block(k))] += 1.0;
                }
    const double busiest = *std::max_element(per_block.begin(), per_block.end());
    state.counters["8-thread bound x"] = double(queried) / std::max(busiest, double(queried) / 8.0);
}

void BM_BuildPatch(benchmark::State& state)
{
    const Arrays a = sphere(200, 500, true);
    for (auto _ : state) {
        bv::MeshPatch patch;
        patch.BuildFromArrays(a.nodes(), a.xyz.data(), a.faces(), a.triples.data());
        benchmark::DoNotOptimize(patch.edges.Count());
    }
    state.counters["triangles"] = a.faces();
}

// Closed torus of 2 * around * across triangles, tube radius 3 about a circle of radius 10.
Arrays torus(int around, int across)
{
    const double pi = 3.14159265358979323846;
    Arrays a;
    for (int i = 0; i < around; ++i) {
        const double u = 2 * pi * i / around;
        for (int j = 0; j < across; ++j) {
            const double v = 2 * pi * j / across;
            const double r = 10 + 3 * std::cos(v);
            a.xyz.insert(a.xyz.end(), {float(r * std::cos(u)), float(r * std::sin(u)), float(3 * std::sin(v))});
        }
    }
    const auto at = [&](int i, int j) { return (i % around) * across + j % across; };
    for (int i = 0; i < around; ++i) {
        for (int j = 0; j < across; ++j) {
            a.triples.insert(a.triples.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            a.triples.insert(a.triples.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return a;
}

const Arrays& torus_of(int64_t triangles)
{
    static const Arrays quarter = torus(500, 250);
    static const Arrays full = torus(1000, 500);
    return triangles <= quarter.faces() ? quarter : full;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine's diagnostics would fill the report; they go to /dev/null while it runs.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            dup2(saved, 1);
            close(saved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved = -1;
};

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The offset by -1 of a closed torus, stage by stage: args are triangles, resolution, threads.
// Counters give each stage's wall time and the process CPU time of the field stage.
void BM_OffsetStages(benchmark::State& state)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(state.range(2)));
    const Arrays& a = torus_of(state.range(0));
    const int resolution = int(state.range(1));
    double build = 0, field = 0, field_cpu = 0, contour = 0, repair = 0;
    int64_t faces = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        bv::MeshPatch patch;
        patch.BuildFromArrays(a.nodes(), a.xyz.data(), a.faces(), a.triples.data());
        build += seconds_since(t0);

        bv::OffsetMeshPatch engine;
        QuietStdout quiet;
        const double cpu0 = cpu_seconds();
        const auto t1 = std::chrono::steady_clock::now();
        engine.PrepareField(&patch, -1.0, resolution);
        field += seconds_since(t1);
        field_cpu += cpu_seconds() - cpu0;

        const auto t2 = std::chrono::steady_clock::now();
        engine.ExtractSurface(&patch);
        contour += seconds_since(t2);

        const auto t3 = std::chrono::steady_clock::now();
        engine.RepairTopology(&patch);
        bv::OffsetMeshPatch::AssignFaceTypes(&patch);
        repair += seconds_since(t3);
        state.SetIterationTime(seconds_since(t0));
        faces = patch.faces.Count() - a.faces();
    }
    const double n = double(state.iterations());
    state.counters["build ms"] = build / n * 1e3;
    state.counters["field ms"] = field / n * 1e3;
    state.counters["field cpu ms"] = field_cpu / n * 1e3;
    state.counters["contour ms"] = contour / n * 1e3;
    state.counters["repair ms"] = repair / n * 1e3;
    state.counters["offset faces"] = double(faces);
}

// The torus of about `triangles` as a bv::TriMesh (empty before), set on the entry.
void set_torus(bv::TriMesh& mesh, bv::mesh_offset_impl& entry, int64_t triangles)
{
    const Arrays& a = torus_of(triangles);
    bv::tri::add_vertices(mesh, size_t(a.nodes()));
    bv::tri::add_faces(mesh, size_t(a.faces()));
    for (int v = 0; v < a.nodes(); ++v)
        mesh.vert[size_t(v)].P() = {a.xyz[size_t(3 * v)], a.xyz[size_t(3 * v + 1)], a.xyz[size_t(3 * v + 2)]};
    for (int f = 0; f < a.faces(); ++f)
        for (int k = 0; k < 3; ++k)
            mesh.face[size_t(f)].V(k) = &mesh.vert[size_t(a.triples[size_t(3 * f + k)])];
    entry.set_ori_mesh_data(mesh);
}

// One apply, timed and quiet, between paused stretches.
void timed_apply(benchmark::State& state, bv::mesh_offset_impl& entry, float offset, float resolution)
{
    QuietStdout quiet;
    state.ResumeTiming();
    entry.apply(offset, resolution);
    state.PauseTiming();
}

// The exported entry on a bv::TriMesh, reading and writing the mesh included.
void BM_MeshOffsetApply(benchmark::State& state)
{
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(state.range(2)));
    for (auto _ : state) {
        state.PauseTiming();
        bv::TriMesh mesh;
        bv::mesh_offset_impl entry;
        set_torus(mesh, entry, state.range(0));
        timed_apply(state, entry, -1.f, float(state.range(1)));
        state.counters["offset faces"] = mesh.fn;
        // An outward offset runs on cells no wider than the offset, whatever was asked.
        state.counters["grid"] = entry.resolution_used();
        state.ResumeTiming();
    }
}

// The entry's peak memory beside its own estimate of the grid it used (the figure it refuses
// a grid by); the offset in hundredths, positive inward (an outward one raises the grid).
void BM_MeshOffsetPeak(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        bv::TriMesh mesh;
        bv::mesh_offset_impl entry;
        set_torus(mesh, entry, state.range(0));
        gf_resetPeakMemory();
        const double before = gf_statusMb("VmRSS:");
        timed_apply(state, entry, float(state.range(2)) / 100.f, float(state.range(1)));
        const double peak = gf_statusMb("VmHWM:") - before;
        const double estimate = double(entry.memory_needed()) / (1 << 20);
        state.counters["peak MB"] = peak;
        state.counters["estimate MB"] = estimate;
        state.counters["estimate/peak"] = peak > 0 ? estimate / peak : 0;
        state.counters["grid"] = entry.resolution_used();
        state.counters["offset faces"] = mesh.fn;
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OwnClosestPoint)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CgalClosestPoint)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareField)->Arg(1)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleField)->Arg(1)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildPatch)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OffsetStages)
    ->ArgNames({"triangles", "r", "threads"})
    ->Args({250000, 128, 8})
    ->Args({1000000, 128, 8})
    ->Args({250000, 256, 8})
    ->Args({1000000, 256, 8})
    ->Args({1000000, 256, 1})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_MeshOffsetPeak)
    ->ArgNames({"triangles", "r", "offset"})
    ->Args({250000, 64, 5})
    ->Args({250000, 128, 5})
    ->Args({250000, 256, 5})
    ->Args({1000000, 256, 5})
    ->Args({250000, 64, -10})
    ->Args({1000000, 128, -20})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MeshOffsetApply)
    ->ArgNames({"triangles", "r", "threads"})
    ->Args({1000000, 256, 8})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gf_printLoad();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
