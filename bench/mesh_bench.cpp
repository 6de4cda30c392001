// Welding a triangle soup into an indexed mesh and building its adjacency, against
// CGAL's duplicate-point merge and soup orientation on the same soup.
//
// "N threads" is oneTBB's limit, the whole limit: the library reads no core setting. Notes quote
// the "Time" column (wall time) beside the printed load average.

#include "BenchLoad.h"

#include "bv_core/bv_core.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalPoint = Kernel::Point_3;
using CgalTri = std::array<size_t, 3>;

// Times two steps on one shared triangle soup: welding repeated corners into indexed vertices, and
// linking faces to their neighbours, with CGAL's weld as a yardstick. The soup is built once, on
// first use, and each weld iteration gets a fresh copy because welding changes its input. A
// stopwatch adds up wall and CPU time around the measured calls and stores the mean under a name
// in a static map. Main looks those names up after the runs to print ratios, so the names used in
// both places must agree.
struct Soup
{
    // Each triangle has three points of its own, so there are three times as many points as faces
    // and equal corners are stored repeatedly.
    std::vector<Eigen::Vector3f> points;
    std::vector<bv::xMesh::Face> faces;
};

// Closed UV surface; grid points are computed once per (i, j) so that shared corners
// repeat bit for bit. rows + 1 rings of cols points, seam and poles included.
template <class PointAt>
void add_grid(Soup& soup, size_t cols, size_t rows, bool poles, const PointAt& at)
{
    std::vector<Eigen::Vector3f> grid((rows + 1) * cols);
    for (size_t j = 0; j <= rows; ++j) {
        for (size_t i = 0; i < cols; ++i)
            grid[j * cols + i] = at(i, j);
    }
    // The column wraps: with 1200 columns, i + 1 = 1200 reads column 0, so the last strip ends on
    // the very values the first began with. Rows do not wrap, so at() must return equal values for
    // the first and last ring where a surface closes that way.
    auto corner = [&](size_t i, size_t j) { return grid[j * cols + i % cols]; };
    auto add = [&](const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c) {
        const size_t base = soup.points.size();
        soup.points.push_back(a);
        soup.points.push_back(b);
        soup.points.push_back(c);
        soup.faces.emplace_back(base, base + 1, base + 2);
    };
    for (size_t j = 0; j < rows; ++j) {
        for (size_t i = 0; i < cols; ++i) {
            // In the first row of a surface with poles, corner(i, 0) and corner(i + 1, 0) coincide
            // and this triangle would have no area; in the last row the same holds for the other
            // one. The sphere so gets 2 * 1200 * 600 - 2 * 1200 = 1,437,600 triangles.
            if (!(poles && j == 0))
                add(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
            if (!(poles && j + 1 == rows))
                add(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
        }
    }
}

// A sphere and a torus, about 2.2 million triangles.
const Soup& soup()
{
    static const Soup s = [] {
        Soup out;
        const double pi = 3.14159265358979323846;
        const size_t sc = 1200, sr = 600;
        add_grid(out, sc, sr, true, [&](size_t i, size_t j) {
            // The poles are constants because sin(pi) is not exactly zero in double: the formula
            // would give the columns slightly different poles, which a merge of identical points
            // would keep apart.
            if (j == 0)
                return Eigen::Vector3f(0, 0, 1);
            if (j == sr)
                return Eigen::Vector3f(0, 0, -1);
            const double t = pi * double(j) / double(sr), p = 2 * pi * double(i) / double(sc);
            return Eigen::Vector3f(float(std::sin(t) * std::cos(p)), float(std::sin(t) * std::sin(p)),
                                   float(std::cos(t)));
        });
        const size_t tc = 1000, tr = 400;
        add_grid(out, tc, tr, false, [&](size_t i, size_t j) {
            // j % tr sends ring 400 back to angle 0 and so to the same bits as ring 0. The torus
            // adds 2 * 1000 * 400 = 800,000 triangles; its x runs from 2.7 to 5.3, so it shares no
            // point with the unit sphere.
            const double u = 2 * pi * double(i) / double(tc), v = 2 * pi * double(j % tr) / double(tr);
            const double r = 1.0 + 0.3 * std::cos(v);
            return Eigen::Vector3f(float(4.0 + r * std::cos(u)), float(r * std::sin(u)), float(0.3 * std::sin(v)));
        });
        return out;
    }();
    return s;
}

bv::xMesh soup_mesh()
{
    bv::xMesh m;
    m.add_data(soup().points, soup().faces);
    return m;
}

const bv::xMesh& welded_mesh()
{
    static const bv::xMesh m = [] {
        bv::xMesh w = soup_mesh();
        w.garbage_collection();
        return w;
    }();
    return m;
}

// Mean seconds per iteration of the last run of each benchmark, for the ratios.
std::map<std::string, double>& timings()
{
    static std::map<std::string, double> t;
    return t;
}

// CPU seconds of the whole process, all threads, user and system.
double process_cpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Wall and process CPU time of the timed sections only.
class Stopwatch
{
public:
    void start()
    {
        t0_ = std::chrono::steady_clock::now();
        cpu0_ = process_cpu();
    }
    void stop()
    {
        // Adds to the totals, so one watch serves all iterations; each stop() needs its own
        // start() before it.
        total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
        cpu_ += process_cpu() - cpu0_;
    }
    void record(benchmark::State& state, const std::string& name)
    {
        // To be called after the loop, when iterations() is the full count to divide by.
        timings()[name] = total_ / double(state.iterations());
        // CPU of all threads per iteration: a flat figure across thread counts means the
        // work divides well, whatever share of the cores the machine grants.
        state.counters["process_cpu_ms"] = 1000.0 * cpu_ / double(state.iterations());
    }

private:
    std::chrono::steady_clock::time_point t0_;
    double cpu0_ = 0.0;
    double total_ = 0.0;
    double cpu_ = 0.0;
};

std::string with_threads(const char* name, int64_t threads)
{
    return std::string(name) + "/" + std::to_string(threads);
}

void BM_WeldSoup(benchmark::State& state)
{
    const int64_t threads = state.range(0);
    // The limit holds while this object lives, so later benchmarks are not bound by it.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    Stopwatch watch;
    size_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bv::xMesh m = soup_mesh();
        state.ResumeTiming();
        watch.start();
        m.garbage_collection();
        watch.stop();
        vertices = m.num_v();
        state.PauseTiming();
        // Emptying the mesh here frees its memory while the benchmark clock is paused, so the
        // release is not charged to the weld.
        m = bv::xMesh();
        state.ResumeTiming();
    }
    watch.record(state, with_threads("weld", threads));
    state.counters["triangles"] = double(soup().faces.size());
    state.counters["vertices"] = double(vertices);
}

void BM_CgalWeldSoup(benchmark::State& state)
{
    std::vector<CgalPoint> src_points;
    src_points.reserve(soup().points.size());
    for (const auto& p : soup().points)
        src_points.emplace_back(p.x(), p.y(), p.z());
    std::vector<CgalTri> src_tris;
    src_tris.reserve(soup().faces.size());
    for (const auto& f : soup().faces)
        src_tris.push_back({f[0], f[1], f[2]});

    Stopwatch watch;
    size_t vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Both CGAL calls rewrite their arguments in place, so each iteration starts from new
        // copies.
        std::vector<CgalPoint> points = src_points;
        std::vector<CgalTri> tris = src_tris;
        state.ResumeTiming();
        watch.start();
        CGAL::Polygon_mesh_processing::merge_duplicate_points_in_polygon_soup(points, tris);
        CGAL::Polygon_mesh_processing::orient_polygon_soup(points, tris);
        watch.stop();
        vertices = points.size();
    }
    watch.record(state, "cgal_weld");
    state.counters["vertices"] = double(vertices);
}

void BM_BuildAdjacency(benchmark::State& state)
{
    const int64_t threads = state.range(0);
    // The copy leaves the shared mesh as it was, and it is taken before the limit below, so a weld
    // on first use does not run under that limit.
    bv::xMesh m = welded_mesh();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    Stopwatch watch;
    for (auto _ : state) {
        watch.start();
        m.build_topology();
        watch.stop();
        benchmark::DoNotOptimize(m.ff_links.data());
    }
    watch.record(state, with_threads("adjacency", threads));
    state.counters["faces"] = double(m.num_f());
}

BENCHMARK(BM_WeldSoup)->Arg(1)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CgalWeldSoup)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// The runs on 1 and 8 threads feed the ratio in main.
BENCHMARK(BM_BuildAdjacency)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_ratio(const char* label, const std::string& slow, const std::string& fast, double goal)
{
    const auto& t = timings();
    // A filter on the command line can leave a run out; its ratio is then not printed.
    if (!t.count(slow) || !t.count(fast))
        return;
    // Above 1 the second run is the faster: 2.0 s against 0.5 s prints 4.00x. The goal is only
    // printed beside it.
    const double ratio = t.at(slow) / t.at(fast);
    std::printf("%s: %.2fx (goal %.1fx)\n", label, ratio, goal);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    gf_printLoad();
    benchmark::RunSpecifiedBenchmarks();
    print_ratio("welding, CGAL merge+orient / ours on 8 threads", "cgal_weld", "weld/8", 4.0);
    print_ratio("welding, ours 1 thread / 8 threads", "weld/1", "weld/8", 0.0);
    print_ratio("adjacency build, 1 thread / 8 threads", "adjacency/1", "adjacency/8", 4.0);
    benchmark::Shutdown();
    return 0;
}
