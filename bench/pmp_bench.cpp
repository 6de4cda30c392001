// Soup welding against CGAL's soup merge on the same soup, a union of two dense meshes, and the
// automatic repair of a scan-like head.
#include "bv_pmp/bv_pmp.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>
#include <benchmark/benchmark.h>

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

// UV ellipsoid, its radius varied by bumps of relative height bump: sectors around, rings from
// pole to pole. The faces of the two pole fans come first, then the bands ring by ring.
bv::xMesh uv_ellipsoid(size_t rings, size_t sectors, const Eigen::Vector3f& radii, const Eigen::Vector3f& centre,
                       float bump)
{
    const float pi = 3.14159265358979f;
    std::vector<Eigen::Vector3f> pts;
    const auto point = [&](float theta, float phi) -> Eigen::Vector3f {
        const float scale = 1.f + bump * (std::sin(7.f * phi) * std::cos(5.f * theta) + 0.3f * std::sin(31.f * phi + 3.f * theta));
        return centre + scale * Eigen::Vector3f(radii.x() * std::cos(theta) * std::cos(phi),
                                               radii.y() * std::cos(theta) * std::sin(phi), radii.z() * std::sin(theta));
    };
    pts.push_back(point(-pi / 2, 0.f));
    pts.push_back(point(pi / 2, 0.f));
    for (size_t r = 1; r < rings; ++r)
        for (size_t s = 0; s < sectors; ++s)
            pts.push_back(point(pi * float(r) / float(rings) - pi / 2, 2 * pi * float(s) / float(sectors)));
    const auto at = [&](size_t r, size_t s) { return 2 + (r - 1) * sectors + s % sectors; };
    std::vector<bv::xMesh::Face> faces;
    for (size_t s = 0; s < sectors; ++s)
        faces.emplace_back(0, at(1, s + 1), at(1, s));
    for (size_t s = 0; s < sectors; ++s)
        faces.emplace_back(1, at(rings - 1, s), at(rings - 1, s + 1));
    for (size_t r = 1; r + 1 < rings; ++r)
        for (size_t s = 0; s < sectors; ++s) {
            faces.emplace_back(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            faces.emplace_back(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    bv::xMesh m;
    m.add_data(pts, faces);
    return m;
}

// 2 * sectors * (rings - 1) faces: 200 000.
bv::xMesh dense_sphere(const Eigen::Vector3f& centre)
{
    return uv_ellipsoid(251, 400, Eigen::Vector3f::Ones(), centre, 0.f);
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

// A scanned head: about 118,000 facets in 10 shells. The head has four holes of about 2,500
// edges (both pole caps, two half bands); nine small shells (ears, eyes, a nose) cross its
// surface, three of them inside-out; in most shells 30 % of the faces are flipped.
bv::xMesh scanned_head()
{
    const size_t sectors = 2500;
    const size_t rings = 26;
    bv::xMesh head = uv_ellipsoid(rings, sectors, {90.f, 75.f, 110.f}, {0.f, 0.f, 0.f}, 0.03f);
    std::vector<bv::xMesh::Face> kept;
    for (size_t f = 2 * sectors; f < head.num_f(); ++f) {
        const size_t band = (f - 2 * sectors) / (2 * sectors) + 1;
        const size_t sector = ((f - 2 * sectors) % (2 * sectors)) / 2;
        if ((band == 8 && sector < sectors / 2) || (band == 18 && sector >= sectors / 2))
            continue;
        kept.push_back(head.faces[f]);
    }
    std::vector<bv::xMesh> shells;
    bv::xMesh open_head;
    open_head.add_data(head.points, kept);
    shells.push_back(open_head);

    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    for (int i = 0; i < 9; ++i) {
        const Eigen::Vector3f dir = Eigen::Vector3f(unit(rng), unit(rng), 0.5f * unit(rng)).normalized();
        bv::xMesh part = uv_ellipsoid(10, 16, Eigen::Vector3f(12.f, 9.f, 15.f) * (1.f + 0.5f * unit(rng)),
                                      dir.cwiseProduct(Eigen::Vector3f(90.f, 75.f, 110.f)), 0.03f);
        if (i % 3 == 0)
            for (bv::xMesh::Face& f : part.faces)
                std::swap(f[1], f[2]);
        shells.push_back(part);
    }
    bv::xMesh all;
    for (size_t i = 0; i < shells.size(); ++i) {
        if (i % 4 != 3)
            for (bv::xMesh::Face& f : shells[i].faces)
                if (rng() % 10 < 3)
                    std::swap(f[1], f[2]);
        bv::combine_meshes(all, shells[i]);
    }
    all.garbage_collection();
    return all;
}

// The program's repair settings: every switch on; small parts 10, holes 16, non-manifold offset
// 0.002, cell 0.005.
void BM_RepairScannedHead(benchmark::State& state)
{
    const bv::xMesh head = scanned_head();
    bool closed = false;
    size_t faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bv::xMesh m = head;
        state.ResumeTiming();
        bv::xmesh_fix fix;
        fix.set_ori_xmesh(m);
        closed = fix.auto_fix(true, 10, true, 16, true, 0.002f, true, true, 0.005f);
        faces = m.num_f();
    }
    state.counters["facets_in"] = double(head.num_f());
    state.counters["facets_out"] = double(faces);
    state.counters["repaired"] = closed ? 1.0 : 0.0;
}

BENCHMARK(BM_RemoveDuplicatedV)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CgalSoupMerge)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Union200k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RepairScannedHead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
