// The program's automatic repair (every step, decimation included, as a part is repaired on
// import) of a scanned head of 119,000 facets (on 1, 2, 4 and 8 threads), of one of a million
// facets with holes (on 1 and 8), of a turned ring of a million facets as an unwelded soup and as
// its welded mesh (on 8), and of a small motor 10 m from the origin as a soup whose corners were
// each rounded where placed (on 8), of a ball bearing turned 1 km from the origin (on 8), and of a
// motor with glued magnets turned 10 m from it (on 1 and 8), each run in a fresh process. Beside
// each time, CGAL's judgement of the result apart from the repair (closed, outward,
// self-intersecting, and its volume) and the rise of the process's high-water mark over the
// repair.
#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "geometry/MeshRepair.h"
#include "geometry/MeshThreads.h"
#include "tests/libs/bv_pmp/CrackFixtures.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Judged = CGAL::Surface_mesh<Kernel::Point_3>;

// The program's import repair: every step, the orientation turn left to the repair itself.
const uint32_t kImportRepair = 62;

bvk::Mesh3D meshOf(const bv::xMesh& m)
{
    std::vector<bvk::Point<3, float>> points;
    points.reserve(m.num_v());
    for (const Eigen::Vector3f& p : m.points)
        points.emplace_back(p.x(), p.y(), p.z());
    std::vector<bvk::Mesh3D::Face> faces(m.num_f());
    for (size_t f = 0; f < faces.size(); ++f)
        for (int k = 0; k < 3; ++k)
            faces[f].corners[k] = uint32_t(m.fv(f, size_t(k)));
    bvk::Mesh3D mesh;
    mesh.assignLists(points, faces);
    mesh.rebuildTopology(nullptr);
    return mesh;
}

// CGAL's view of the result: faces it could not take count as not closed.
FreshFigures judged(const bvk::Mesh3D& mesh)
{
    Judged sm;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        sm.add_vertex(Kernel::Point_3(v.position.x, v.position.y, v.position.z));
    size_t refused = 0;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const Judged::Vertex_index a(f.corners[0]), b(f.corners[1]), c(f.corners[2]);
        refused += sm.add_face(a, b, c) == Judged::null_face() ? 1 : 0;
    }
    const bool closed = !mesh.faces.empty() && refused == 0 && CGAL::is_closed(sm);
    const bool crossing = CGAL::Polygon_mesh_processing::does_self_intersect(sm);
    const bool outward = closed && CGAL::Polygon_mesh_processing::is_outward_oriented(sm);
    return {{"closed", closed ? 1.0 : 0.0},
            {"outward", outward ? 1.0 : 0.0},
            {"self_intersecting", crossing ? 1.0 : 0.0},
            {"volume", closed ? CGAL::Polygon_mesh_processing::volume(sm) : 0.0}};
}

// FNV-1a of the points' bits and the faces' corners, cut to nine digits so that the figure
// prints exactly: equal results give equal figures.
double fingerprint(const bvk::Mesh3D& mesh)
{
    uint64_t h = 14695981039346656037ull;
    const auto add = [&](uint32_t word) {
        for (int b = 0; b < 4; ++b) {
            h ^= (word >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        for (float c : {v.position.x, v.position.y, v.position.z}) {
            uint32_t bits = 0;
            std::memcpy(&bits, &c, sizeof bits);
            add(bits);
        }
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        for (int k = 0; k < 3; ++k)
            add(uint32_t(f.corners[k]));
    return double(h % 1000000000ull);
}

// One repair of the mesh make gives (the fresh child's side): "s" is the repair alone, "peak MB"
// the rise of the high-water mark over the repair, "mesh MB" what the mesh took before it.
FreshFigures freshRepair(const std::function<bv::xMesh()>& make)
{
    const double start = gf_statusMb("VmRSS:");
    bvk::Mesh3D mesh = meshOf(make());
    const double facetsIn = double(mesh.faces.size());
    // An imported part's reading has started the mesh loops' threads and the program's own
    // runner's workers (its weld uses both) before the repair; the mesh built here has not.
    gf_startMeshLoopThreads();
    gf_runRanges(64, 1, [](size_t, size_t) {});
    bvk::RepairFailure failure = bvk::RepairFailure::None;
    gf_resetPeakMemory();
    const double before = gf_statusMb("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    const bool repaired = bvk::gf_autoFixMesh(mesh, kImportRepair, &failure, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double peak = gf_statusMb("VmHWM:") - before;
    FreshFigures figures = judged(mesh);
    figures["s"] = seconds;
    figures["peak MB"] = peak;
    figures["mesh MB"] = before - start;
    figures["facets_in"] = facetsIn;
    figures["facets_out"] = double(mesh.faces.size());
    figures["fingerprint"] = fingerprint(mesh);
    figures["repaired"] = repaired ? 1.0 : 0.0;
    figures["failure"] = double(int(failure));
    return figures;
}

// The head of sectors x rings, shaken as scanned_head shakes it for that spacing_noise.
FreshFigures freshHeadRepair(size_t sectors, size_t rings, float spacing_noise = 0.f)
{
    return freshRepair([&] { return fixtures::scanned_head(sectors, rings, true, spacing_noise); });
}

// A bearing's outer ring with its groove, turned: 65 profile points, 7,700 sectors, 1,001,000
// long thin facets, as a CAD export of a turned part has them.
bv::xMesh turnedRing()
{
    return fixtures::revolved(fixtures::ring_profile(20.f, 30.f, 6.f, 20.f, 4.f, false, 60), 7700);
}

void repair(benchmark::State& state, const char* name)
{
    for (auto _ : state)
        if (!gf_runFreshIteration(state, name, int(state.range(0))))
            return;
}

// About 119,000 facets in 10 shells.
void BM_RepairScannedHead(benchmark::State& state)
{
    repair(state, "head");
}

// About a million facets.
void BM_RepairScannedHead1M(benchmark::State& state)
{
    repair(state, "head 1M");
}

// The ring with every facet's corners its own, rounded apart by up to 1e-6 of themselves, and
// the ring as turned: what the soup takes more is the weld's share.
void BM_RepairRingSoup1M(benchmark::State& state)
{
    repair(state, "ring soup 1M");
}

void BM_RepairRing1M(benchmark::State& state)
{
    repair(state, "ring 1M");
}

// A motor of 832 facets (three laminations, 48 sectors) turned and moved 10 m from the origin,
// every facet's corners its own and each rounded to float from up to two float steps off: its
// copies lie further apart than the weld takes, so the unions clear the contacts about the fans
// of the laminations' faces, a long way corner by corner.
void BM_RepairPlacedMotorSoup(benchmark::State& state)
{
    repair(state, "placed motor soup");
}

// A bearing of 7,300 facets (six balls in the grooves of two rings of 48 sectors) turned and moved
// 1 km from the origin: repaired once more about its centre after its first result, rounded back,
// lay flat, it fills a hole with faces that each cross about a hundred others, and the cut of
// those crossings ran for half an hour of processor time.
void BM_RepairFarTurnedBearing(benchmark::State& state)
{
    repair(state, "far turned bearing");
}

// The motor with magnets glued onto its stack as open shells, turned and 10 m from the origin:
// refused about its centre, then repaired in place. The last round of one refused run fills a
// hole with faces that each cross hundreds of others, whose first cut multiplied the soup 70-fold
// and was then cut twice more, rounded and again to double (110 s of processor time).
void BM_RepairTurnedGluedMotor(benchmark::State& state)
{
    repair(state, "turned glued motor");
}

BENCHMARK(BM_RepairScannedHead)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairScannedHead1M)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairRingSoup1M)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairRing1M)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairPlacedMotorSoup)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairFarTurnedBearing)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairTurnedGluedMotor)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    gf_tuneAllocator(); // as the program does at start-up
    gf_addFreshCase("head", [](int, const std::vector<std::string>&) { return freshHeadRepair(1400, 49); });
    gf_addFreshCase("head 1M", [](int, const std::vector<std::string>&) { return freshHeadRepair(1000, 510, 0.15f); });
    gf_addFreshCase("ring soup 1M", [](int, const std::vector<std::string>&) {
        return freshRepair([] { return fixtures::unwelded(turnedRing(), 1); });
    });
    gf_addFreshCase("ring 1M", [](int, const std::vector<std::string>&) { return freshRepair(turnedRing); });
    gf_addFreshCase("placed motor soup", [](int, const std::vector<std::string>&) {
        return freshRepair([] {
            return fixtures::unwelded_where_placed(fixtures::motor(3, 48).mesh, 41, Eigen::Vector3d(-6000.0, 8000.0, 50.0), 2.0, 5);
        });
    });
    gf_addFreshCase("turned glued motor", [](int, const std::vector<std::string>&) {
        return freshRepair([] {
            bv::xMesh m = fixtures::motor(4, 32, 0, true).mesh;
            fixtures::place(m, {"turned, 10 m from the origin", 41, 1.f, Eigen::Vector3f(-6000.f, 8000.f, 50.f)});
            return m;
        });
    });
    gf_addFreshCase("far turned bearing", [](int, const std::vector<std::string>&) {
        return freshRepair([] {
            bv::xMesh m = fixtures::ball_bearing(6, 48, 10, 16).mesh;
            fixtures::place(m, {"turned, 1 km from the origin", 3, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
            return m;
        });
    });
    int code = 0;
    if (gf_runFreshChild(argc, argv, code))
        return code;
    benchmark::Initialize(&argc, argv);
    gf_printLoad();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
