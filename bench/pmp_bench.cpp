// Soup welding against CGAL's soup merge on the same soup, a union of two dense meshes and the
// closing of one long non-planar hole (the whole repair of scans: repair_bench).
//
// "N threads" is oneTBB's limit, the whole limit: the library runs its loops on oneTBB alone and
// reads no core setting. Notes quote the "Time" column (wall time) beside the printed load average.
#include "BenchLoad.h"

#include "bv_pmp/bv_pmp.h"
#include "tests/libs/bv_pmp/CrackFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

// Height field of 2 * cells^2 triangles as nine floats per triangle, rows in order as a
// mesh exporter would write them; every inner corner is shared by six triangles.
const std::vector<float>& soup()
{
    static const std::vector<float> xyz = [] {
        const int cells = 1000;
        const auto height = [](int i, int j) { return 0.1f * std::sin(0.05f * float(i)) * std::cos(0.07f * float(j)); };
        std::vector<float> out;
        out.reserve(size_t(cells) * cells * 18);
        const auto corner = [&](int i, int j) {
            out.push_back(float(i));
            out.push_back(float(j));
            out.push_back(height(i, j));
        };
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
                corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
            }
        return out;
    }();
    return xyz;
}

void BM_RemoveDuplicatedV(benchmark::State& state)
{
    const std::vector<float>& xyz = soup();
    for (auto _ : state) {
        bv::xMesh mesh;
        bv::common::remove_duplicated_v(xyz.data(), unsigned(xyz.size()), mesh);
        benchmark::DoNotOptimize(mesh.points.data());
    }
    state.counters["triangles"] = double(xyz.size() / 9);
}

// Only the merge is timed; laying the floats out as CGAL points is not.
void BM_CgalSoupMerge(benchmark::State& state)
{
    const std::vector<float>& xyz = soup();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<bv::Point_3> points(xyz.size() / 3);
        std::vector<std::array<size_t, 3>> triangles(xyz.size() / 9);
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = bv::Point_3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
        for (size_t t = 0; t < triangles.size(); ++t)
            triangles[t] = {3 * t, 3 * t + 1, 3 * t + 2};
        state.ResumeTiming();
        CGAL::Polygon_mesh_processing::merge_duplicate_points_in_polygon_soup(points, triangles);
        benchmark::DoNotOptimize(points.data());
    }
}

// 2 * sectors * (rings - 1) faces: 200 000.
bv::xMesh dense_sphere(const Eigen::Vector3f& centre)
{
    return fixtures::uv_ellipsoid(251, 400, Eigen::Vector3f::Ones(), centre, 0.f);
}

void BM_Union200k(benchmark::State& state)
{
    const bv::xMesh a = dense_sphere(Eigen::Vector3f::Zero());
    const bv::xMesh b = dense_sphere(Eigen::Vector3f(0.53f, 0.31f, 0.17f));
    bool ok = true;
    for (auto _ : state) {
        bv::xMesh result = a;
        ok = bv::common::mesh_union(result, b) && ok;
        benchmark::DoNotOptimize(result.points.data());
    }
    state.counters["faces_each"] = double(a.num_f());
    if (!ok)
        state.SkipWithError("union failed");
}

// Threads the repair may use: the benchmark's argument.
struct Thread_limit
{
    explicit Thread_limit(int64_t n) : control(tbb::global_control::max_allowed_parallelism, size_t(n)) {}
    tbb::global_control control;
};

// One non-planar hole of 2,502 edges that no direction shows without folds: a band around three
// quarters of a noisy ellipsoid of 83,000 facets.
void BM_CloseLongHole(benchmark::State& state)
{
    const Thread_limit threads(state.range(0));
    const bv::xMesh open = fixtures::long_hole(1667, 26);
    bool closed = false;
    for (auto _ : state) {
        state.PauseTiming();
        bv::xMesh m = open;
        state.ResumeTiming();
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(m);
        closed = fix.auto_fix(false, 0, true, 16, false, 0.f, false, false, 0.f);
    }
    state.counters["closed"] = closed ? 1.0 : 0.0;
}

BENCHMARK(BM_RemoveDuplicatedV)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CgalSoupMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Union200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CloseLongHole)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps the real time of every run so that the comparison can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gf_printLoad();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("BM_RemoveDuplicatedV");
    const auto cgal = reporter.times.find("BM_CgalSoupMerge");
    if (ours != reporter.times.end() && cgal != reporter.times.end() && ours->second > 0)
        std::printf("remove_duplicated_v is %.2fx faster than CGAL's soup merge (goal >= 4x)\n",
                    cgal->second / ours->second);
    benchmark::Shutdown();
    return 0;
}
