// The seeded placement sweep: CAD exports, overlapping assemblies, unwelded soups and open scans,
// each turned, scaled by 0.0254 and 25.4 and moved 10 m and 1 km from the origin. A part that
// repairs in one placement repairs in all, each result a solid as CGAL judges it, and the volumes
// agree. The sanitizer build takes a couple of placements of the small inputs; the optimised
// build sweeps them all.
#include "CrackFixtures.h"
#include "RealMeshFixtures.h"
#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

#if defined(NDEBUG)
const bool full_sweep = true;
#else
const bool full_sweep = false;
#endif

// Volume about the mesh's own box centre, so that 1 km from the origin the terms do not cancel.
double centred_volume(const bv::xMesh& m)
{
    const Eigen::Vector3d c = 0.5 * (fixtures::min_point(m).cast<double>() + fixtures::max_point(m).cast<double>());
    double v = 0.0;
    for (size_t f = 0; f < m.num_f(); ++f) {
        const Eigen::Vector3d a = m.point(m.fv(f, 0)).cast<double>() - c;
        const Eigen::Vector3d b = m.point(m.fv(f, 1)).cast<double>() - c;
        const Eigen::Vector3d d = m.point(m.fv(f, 2)).cast<double>() - c;
        v += a.dot(b.cross(d)) / 6.0;
    }
    return v;
}

std::vector<fixtures::Placement> sweep_placements()
{
    std::vector<fixtures::Placement> all;
    all.push_back({"as loaded", 0, 1.f, Eigen::Vector3f::Zero()});
    all.push_back({"10 m from the origin", 0, 1.f, Eigen::Vector3f(10000.f, 0.f, 0.f)});
    if (!full_sweep)
        return all;
    for (unsigned seed : {11u, 23u, 37u})
        all.push_back({"turned", seed, 1.f, Eigen::Vector3f::Zero()});
    all.push_back({"scaled by 0.0254", 0, 0.0254f, Eigen::Vector3f::Zero()});
    all.push_back({"scaled by 25.4", 0, 25.4f, Eigen::Vector3f::Zero()});
    all.push_back({"turned, 10 m from the origin", 41, 1.f, Eigen::Vector3f(-6000.f, 8000.f, 50.f)});
    all.push_back({"1 km from the origin", 0, 1.f, Eigen::Vector3f(0.f, 1e6f, 0.f)});
    all.push_back({"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
    return all;
}

using fixtures::unwelded;

// Fins on count faces of a scan, as a scanner leaves them: a sliver on one of the face's edges,
// standing out of the surface by a tenth of the edge, makes that edge one of three faces.
bv::xMesh with_fins(bv::xMesh m, size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Eigen::Vector3f> pts = m.points;
    std::vector<bv::xMesh::Face> faces = m.faces;
    for (size_t i = 0; i < count; ++i) {
        const size_t f = rng() % m.num_f();
        const Eigen::Vector3f a = m.point(m.fv(f, 0)), b = m.point(m.fv(f, 1)), c = m.point(m.fv(f, 2));
        const Eigen::Vector3f n = (b - a).cross(c - a).normalized();
        pts.push_back(0.5f * (a + b) + 0.1f * (b - a).norm() * n);
        faces.emplace_back(m.fv(f, 1), m.fv(f, 0), pts.size() - 1);
    }
    bv::xMesh out;
    out.add_data(pts, faces);
    return out;
}

struct Input
{
    std::string name;
    std::function<bv::xMesh()> make;
    // Closed bodies that at most touch: each result holds the volume of the input as placed.
    // Otherwise the results' volumes agree with the first one's.
    bool closed;
    double tolerance;
};

// Placements in which an input is refused today, each with why (1 km from the origin a float
// step is 1/16 mm). A listed placement that repairs fails the sweep, so that the list stays true.
struct Known_refusal
{
    const char* input;
    const char* placement;
};
const Known_refusal known_refusals[] = {
    // Not the fins: the head without them is refused the same way, and the head repaired as loaded
    // and then placed keeps its volume within 3e-6. Near the poles its corners lie 0.04 to 0.16 mm
    // apart and the placement moves them up to 0.031 mm (0.044 turned); the repair breaks down at
    // the pole fills. Plain, the first union there leaves 97 edges of more than two faces (8 as
    // loaded; cut exactly, 94), and in the last round the split and the fill leave faces half a
    // micrometre across at the lower pole whose cut never settles (2 and 5 crossing pairs in turn
    // for every round, rounded or in double), so the union fails. Turned, the last rounds meet a
    // hole of 12 edges at the lower pole whose border passes one corner twice; split there, it
    // closes, but nearly every fill about that pole crosses the crumpled faces around it, and
    // each union after them leaves more edges of more than two faces there (22, then 46): the
    // cut about the pole does not settle, as in the plain placement.
    {"finned head", "1 km from the origin"},
    {"finned head", "turned, 1 km from the origin"},
};

bool known_refusal(const std::string& input, const char* placement)
{
    for (const Known_refusal& k : known_refusals)
        if (input == k.input && std::string(k.placement) == placement)
            return true;
    return false;
}

// Faces with a repeated corner or three in a line, and among the others the edges of one face and
// of more than two faces, counted by the corners' indices.
struct Defects
{
    size_t degenerate = 0;
    size_t open = 0;
    size_t non_manifold = 0;
};

Defects defects_of(const bv::xMesh& m)
{
    Defects d;
    std::map<std::pair<size_t, size_t>, size_t> uses;
    for (size_t f = 0; f < m.num_f(); ++f) {
        const Eigen::Vector3d a = m.point(m.fv(f, 0)).cast<double>();
        const Eigen::Vector3d b = m.point(m.fv(f, 1)).cast<double>();
        const Eigen::Vector3d c = m.point(m.fv(f, 2)).cast<double>();
        if ((b - a).cross(c - a).isZero(0.0)) {
            ++d.degenerate;
            continue;
        }
        for (size_t k = 0; k < 3; ++k) {
            const size_t u = m.fv(f, k), w = m.fv_next(f, k);
            ++uses[{std::min(u, w), std::max(u, w)}];
        }
    }
    for (const auto& u : uses) {
        d.open += u.second == 1 ? 1 : 0;
        d.non_manifold += u.second > 2 ? 1 : 0;
    }
    return d;
}

// A refusal names a defect the input has, with the input's edge counts; crossings as CGAL finds
// them.
void refusal_names_a_defect_of(const bv::xMesh& input, const bv::xmesh_fix::fix_report& report,
                               bv::xmesh_fix::fix_failure failure)
{
    const Defects d = defects_of(input);
    EXPECT_EQ(report.open_edges, d.open);
    EXPECT_EQ(report.non_manifold_edges, d.non_manifold);
    using F = bv::xmesh_fix::fix_failure;
    if (failure == F::open) {
        EXPECT_GT(d.open, 0u);
    } else if (failure == F::non_manifold) {
        EXPECT_GT(d.non_manifold, 0u);
    } else if (failure == F::degenerate) {
        EXPECT_GT(d.degenerate, 0u);
    } else {
        ASSERT_EQ(failure, F::self_intersecting);
        EXPECT_TRUE(fixtures::self_intersects(input));
    }
}

void sweep(const Input& input)
{
    SCOPED_TRACE(input.name);
    const bv::xMesh part = input.make();
    ASSERT_GT(part.num_f(), 0u);
    double first = 0.0;
    bool repaired_once = false;
    for (const fixtures::Placement& p : sweep_placements()) {
        SCOPED_TRACE(std::string(p.name) + " (seed " + std::to_string(p.seed) + ")");
        bv::xMesh m = part;
        fixtures::place(m, p);
        const bv::xMesh placed = m;
        bv::xmesh_fix::fix_report report;
        bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
        if (!fixtures::program_repair(m, &report, &failure)) {
            EXPECT_TRUE(known_refusal(input.name, p.name)) << "refused: " << int(failure);
            EXPECT_TRUE(fixtures::same_mesh(m, placed));
            refusal_names_a_defect_of(placed, report, failure);
            continue;
        }
        EXPECT_FALSE(known_refusal(input.name, p.name)) << "listed as refused, repaired now";
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        const double v = centred_volume(m);
        // 1 km away the placed input's own corners are 1/16 mm apart.
        const double tolerance = p.offset.norm() > 1e5f ? 1e-2 : input.tolerance;
        if (input.closed) {
            EXPECT_LT(fixtures::relative_error(v, centred_volume(placed)), tolerance);
        } else {
            const double scale = double(p.scale);
            const double unscaled = v / (scale * scale * scale);
            if (!repaired_once)
                first = unscaled;
            EXPECT_LT(fixtures::relative_error(unscaled, first), tolerance);
        }
        repaired_once = true;
    }
}

TEST(RepairSweep, CadExportsRepairInEveryPlacement)
{
    const char* names[] = {"bracket", "example002", "example004", "example016", "example001", "example005", "example007"};
    for (const char* n : names) {
        if (!full_sweep && std::string(n) != "example002")
            continue;
        sweep({n, [&] { return fixtures::openscad_model(n); }, true, 1e-4});
    }
}

TEST(RepairSweep, UnweldedSoupsWeldInEveryPlacement)
{
    const char* names[] = {"bracket", "example002", "example004", "example016", "example001", "example005", "example007"};
    for (const char* n : names) {
        if (!full_sweep && std::string(n) != "example002")
            continue;
        sweep({std::string(n) + " soup", [&] { return unwelded(fixtures::openscad_model(n), 5); }, true, 1e-4});
    }
}

// Soups of closed CAD parts, each triangle with corners of its own rounded apart by up to 1e-6 of
// themselves, as loaded and turned: the repair welds each into its part, a solid holding the
// part's volume, in at least 29 of the 30.
TEST(RepairSweep, UnweldedSoupsOfClosedPartsWeld)
{
    // The sanitizer build takes the first two cases: the smallest parts first.
    const char* names[] = {"example013", "example003", "example001", "example002", "example004",
                           "example005", "example007", "bracket", "example016", "ball"};
    const fixtures::Placement turns[] = {{"as loaded", 0, 1.f, Eigen::Vector3f::Zero()},
                                         {"turned", 61, 1.f, Eigen::Vector3f::Zero()},
                                         {"turned, scaled by 25.4", 67, 25.4f, Eigen::Vector3f::Zero()}};
    size_t cases = 0, welded = 0;
    std::string refused;
    for (const char* n : names) {
        const bv::xMesh part = std::string(n) == "ball" ? fixtures::sphere(20.f, 24, 48) : fixtures::openscad_model(n);
        for (const fixtures::Placement& p : turns) {
            if (!full_sweep && cases == 2)
                break;
            bv::xMesh closed = part;
            fixtures::place(closed, p);
            bv::xMesh m = unwelded(closed, unsigned(cases + 1));
            ++cases;
            if (fixtures::program_repair(m) && fixtures::is_clean_solid(m) &&
                fixtures::relative_error(centred_volume(m), centred_volume(closed)) < 1e-4)
                ++welded;
            else
                refused += std::string(" ") + n + ", " + p.name + ";";
        }
    }
    EXPECT_GE(welded + (full_sweep ? 1 : 0), cases) << "not welded:" << refused;
}

TEST(RepairSweep, AssembliesRepairInEveryPlacement)
{
    sweep({"motor", [] { return full_sweep ? fixtures::motor(6, 48).mesh : fixtures::motor(3, 24).mesh; }, true, 1e-4});
    if (!full_sweep)
        return;
    sweep({"bearing", [] { return fixtures::ball_bearing(8, 64, 10, 16).mesh; }, true, 1e-4});
}

// m repairs into a clean solid of volume within tolerance; the second form, of m's own volume as
// placed.
void repairs_with_volume(bv::xMesh m, double volume, double tolerance)
{
    bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
    if (!fixtures::program_repair(m, nullptr, &failure)) {
        ADD_FAILURE() << "refused: " << int(failure);
        return;
    }
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_LT(fixtures::relative_error(centred_volume(m), volume), tolerance);
}

void repairs_holding_placed_volume(const bv::xMesh& m, double tolerance)
{
    repairs_with_volume(m, centred_volume(m), tolerance);
}

// A motor whose magnets are glued on as open shells, without the inner faces that would lie on
// the stack's wall, is the same bodies as the motor with closed magnets. The split of the seams
// moved the copies of the stack's corners and the magnets' apart, and the repair kept them there:
// the stack dented at every seam corner, 1.9e-4 of the volume short. Scaled or moved, it comes out a
// solid holding the closed motor's volume as placed.
TEST(RepairSweep, MagnetsGluedOpenKeepTheClosedMotorsVolume)
{
    // The sanitizer build takes the first.
    const fixtures::Placement placements[] = {{"as loaded", 0, 1.f, Eigen::Vector3f::Zero()},
                                              {"scaled by 0.0254", 0, 0.0254f, Eigen::Vector3f::Zero()},
                                              {"scaled by 25.4", 0, 25.4f, Eigen::Vector3f::Zero()},
                                              {"10 m from the origin", 0, 1.f, Eigen::Vector3f(10000.f, 0.f, 0.f)}};
    for (const fixtures::Placement& p : placements) {
        if (!full_sweep && &p != &placements[0])
            continue;
        SCOPED_TRACE(p.name);
        bv::xMesh closed = fixtures::motor(4, 32).mesh;
        bv::xMesh m = fixtures::motor(4, 32, 0, true).mesh;
        fixtures::place(closed, p);
        fixtures::place(m, p);
        repairs_with_volume(m, centred_volume(closed), 1e-6);
    }
}

// Motors turned at the origin whose magnets meet the stack along seams the first union cuts open:
// the split moved the seams' copies apart, the union after it could not take them back (it failed,
// or left edges of more than two faces), and the solid kept them moved, the stack dented along
// every seam: 1.5e-4 to 5.9e-4 of the volume short, with closed magnets and with magnets glued
// open. Each comes out a solid holding the closed motor's volume as placed.
TEST(RepairSweep, TurnedMotorsKeepNoDentAlongSeamsTheUnionCouldNotTakeBack)
{
    struct Case
    {
        size_t laminations;
        size_t sectors;
        bool glued;
        unsigned seed;
    };
    // The sanitizer build takes the first.
    const Case cases[] = {{3, 16, true, 209}, {3, 16, false, 208}, {4, 32, false, 103}, {4, 32, true, 23}};
    for (const Case& c : cases) {
        if (!full_sweep && &c != &cases[0])
            continue;
        SCOPED_TRACE(std::to_string(c.laminations) + "x" + std::to_string(c.sectors) +
                     (c.glued ? " glued open" : " closed") + ", turned (seed " + std::to_string(c.seed) + ")");
        const fixtures::Placement p{"turned", c.seed, 1.f, Eigen::Vector3f::Zero()};
        bv::xMesh closed = fixtures::motor(c.laminations, c.sectors).mesh;
        bv::xMesh m = fixtures::motor(c.laminations, c.sectors, 0, c.glued).mesh;
        fixtures::place(closed, p);
        fixtures::place(m, p);
        repairs_with_volume(m, centred_volume(closed), 1e-6);
    }
}

// Small bearings turned 1 km from the origin, where a float step is 1/16 mm: repaired about their
// centre, the cut about each ball's contacts rounded back to those steps left faces flat and
// crossing, and the repair of that result came apart there. Each comes out a solid holding the
// volume of its bodies as placed, which only touch.
TEST(RepairSweep, BearingsTurnedFarFromTheOriginRepair)
{
    struct Case
    {
        size_t balls;
        size_t sectors;
        fixtures::Placement placement;
    };
    // The sanitizer build takes the first.
    const Case cases[] = {
        {4, 32, {"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)}},
        {4, 32, {"turned, 1 km from the origin", 7, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)}},
        {4, 24, {"turned, 1 km from the origin", 31, 1.f, Eigen::Vector3f(-7e5f, 0.f, 7e5f)}},
        {3, 32, {"turned, 1 km from the origin", 5, 1.f, Eigen::Vector3f(-7e5f, 0.f, 7e5f)}},
    };
    for (const Case& c : cases) {
        if (!full_sweep && &c != &cases[0])
            continue;
        SCOPED_TRACE(std::to_string(c.balls) + " balls, " + std::to_string(c.sectors) + " sectors, seed " +
                     std::to_string(c.placement.seed));
        bv::xMesh m = fixtures::ball_bearing(c.balls, c.sectors, 8, 12).mesh;
        fixtures::place(m, c.placement);
        repairs_holding_placed_volume(m, 1e-3);
    }
}

// Small motors turned 1 km from the origin, where a float step is 1/16 mm, a sixth of a sheet:
// the sheets' corners lie that much off the shaft's and the magnets' faces, on either side, and
// every cut left edges of four faces where those slits closed. Each comes out a solid holding the
// volume of its bodies as placed, which only touch, to within the steps by which they now overlap.
TEST(RepairSweep, MotorsTurnedAKilometreOutRepair)
{
    struct Case
    {
        size_t sheets;
        size_t sectors;
        unsigned seed;
    };
    // The sanitizer build takes the first.
    const Case cases[] = {{3, 16, 53}, {3, 16, 7}, {3, 24, 53}, {3, 24, 31}};
    for (const Case& c : cases) {
        if (!full_sweep && &c != &cases[0])
            continue;
        SCOPED_TRACE(std::to_string(c.sheets) + " sheets, " + std::to_string(c.sectors) + " sectors, seed " +
                     std::to_string(c.seed));
        bv::xMesh m = fixtures::motor(c.sheets, c.sectors).mesh;
        fixtures::place(m, {"turned, 1 km from the origin", c.seed, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
        repairs_holding_placed_volume(m, 1e-2);
    }
}

// Motors turned 100 m and 1 km from the origin repair only with their bodies pressed a float step
// or two into each other (1/128 and 1/16 mm there); the cut then dropped the pressed corners and
// put new points rounded to those steps in their place, and the result held the press, not the
// bodies: up to 1.8e-4 more (100 m) and 1.7e-3 more (1 km) than the bodies as placed, which only
// touch. Each now comes out a solid within half the sweep's 1e-4 of that volume (measured 5e-6 to
// 1.7e-5). Release only: the sanitizer build's 1 km motor above takes the same path.
TEST(RepairSweep, MotorsPressedTogetherFarOutKeepTheirVolume)
{
    if (!full_sweep)
        return;
    struct Case
    {
        size_t sheets;
        size_t sectors;
        fixtures::Placement placement;
    };
    const Case cases[] = {
        {4, 32, {"turned, 100 m from the origin", 81, 1.f, Eigen::Vector3f(6e4f, 8e4f, -30.f)}},
        {6, 48, {"turned, 100 m from the origin", 81, 1.f, Eigen::Vector3f(6e4f, 8e4f, -30.f)}},
        {3, 16, {"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sheets) + " sheets, " + std::to_string(c.sectors) + " sectors, " + c.placement.name);
        bv::xMesh m = fixtures::motor(c.sheets, c.sectors).mesh;
        fixtures::place(m, c.placement);
        repairs_holding_placed_volume(m, 5e-5);
    }
}

TEST(RepairSweep, OpenScansRepairInEveryPlacement)
{
    if (!full_sweep) {
        sweep({"head", [] { return fixtures::scanned_head(160, 14); }, false, 1e-4});
        return;
    }
    // The benchmark's head of 118,000 facets, with fins that make 60 edges of three faces.
    sweep({"finned head", [] { return with_fins(fixtures::scanned_head(1400, 49), 64, 3); }, false, 1e-4});
}

// The finned head in other facet orders: the holes' patches start at other corners, and at the
// crumpled lower pole the last unions then pinched their new points closer than the crack width on
// edges of four faces, which splitting and cutting again only moved; those orders were refused as
// not manifold. The long holes' fallback patches followed the corner each loop started at, so the
// orders that repaired gave other faces. Each order repairs into the given order's faces.
TEST(RepairSweep, FinnedScanRepairsInAnyFacetOrder)
{
    if (!full_sweep)
        return;
    const bv::xMesh scan = with_fins(fixtures::scanned_head(1400, 49), 64, 3);
    bv::xMesh given = scan;
    ASSERT_TRUE(fixtures::program_repair(given));
    ASSERT_TRUE(fixtures::is_clean_solid(given));
    const std::vector<std::array<float, 9>> faces = fixtures::face_set(given);
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("order " + std::to_string(seed));
        bv::xMesh m = fixtures::shuffled(scan, seed);
        bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
        ASSERT_TRUE(fixtures::program_repair(m, nullptr, &failure)) << "refused: " << int(failure);
        EXPECT_TRUE(fixtures::face_set(m) == faces)
            << m.num_f() << " faces against " << given.num_f() << ", volume off by "
            << fixtures::relative_error(centred_volume(m), centred_volume(given));
    }
}

// Small finned scans 10 m from the origin, where a float step is 1/1024 mm: repaired about their
// own centre, their results rounded back to those steps crossed themselves, and a union there
// leaving a fold's pocket on edges of four faces had no split after it; each was refused, while
// as loaded it repairs. Each placed repairs into a solid of the volume it has as loaded.
TEST(RepairSweep, FinnedScansFarFromTheOriginRepairAsLoaded)
{
    struct Case
    {
        size_t sectors;
        size_t rings;
        fixtures::Placement placement;
    };
    // The sanitizer build takes the first, the smallest.
    const Case cases[] = {
        {500, 10, {"turned, 10 m from the origin", 41, 1.f, Eigen::Vector3f(-6000.f, 8000.f, 50.f)}},
        {1000, 10, {"10 m from the origin", 0, 1.f, Eigen::Vector3f(10000.f, 0.f, 0.f)}},
    };
    for (const Case& c : cases) {
        if (!full_sweep && c.sectors != 500)
            continue;
        SCOPED_TRACE(std::to_string(c.sectors) + " sectors, " + std::to_string(c.rings) + " rings, " + c.placement.name);
        const bv::xMesh scan = with_fins(fixtures::scanned_head(c.sectors, c.rings), 8, 3);
        bv::xMesh loaded = scan;
        ASSERT_TRUE(fixtures::program_repair(loaded));
        ASSERT_TRUE(fixtures::is_clean_solid(loaded));
        bv::xMesh m = scan;
        fixtures::place(m, c.placement);
        repairs_with_volume(m, centred_volume(loaded), 1e-4);
    }
}

// A soup turned 1 km from the origin near the ground: its heights would round if moved, so the
// repair ran in place, where the crack width was wider than the bracket's fine features, and was
// refused. Moved on the other axes alone, its cut's new points rounded back to the 1/16 mm steps
// there landed in lines, flat fans of faces a few thousandths of a millimetre across. The repair
// is a solid holding the placed soup's volume.
TEST(RepairSweep, SoupTurnedFarOutNearTheGroundRepairs)
{
    bv::xMesh placed = unwelded(fixtures::openscad_model("bracket"), 5);
    fixtures::place(placed, {"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
    bv::xMesh m = placed;
    bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
    ASSERT_TRUE(fixtures::program_repair(m, nullptr, &failure)) << "refused: " << int(failure);
    EXPECT_TRUE(fixtures::is_clean_solid(m));
    EXPECT_LT(fixtures::relative_error(centred_volume(m), centred_volume(placed)), 1e-4);
}

// openscad's candle stand has rings of faces a hundredth of a millimetre across. As an unwelded
// soup turned 100 m from the origin, where a float step is 1/128 mm, copies of one corner there
// lie a step apart beside edges one or two steps long, and the weld, which keeps corners apart
// that are not much closer than their edges are long, left those slits open: the repair was
// refused. Two such copies that end the two sides of a slit at a shared corner are now welded,
// and the slit's sides become edges of two faces. The repair is a solid holding the welded part's
// volume as placed.
TEST(RepairSweep, SoupWithFineRingsFarOutWeldsAlongItsSlits)
{
    if (!full_sweep)
        return;
    const bv::xMesh part = fixtures::openscad_model("candleStand");
    const fixtures::Placement placement{"turned, 100 m from the origin", 24, 1.f, Eigen::Vector3f(6e4f, 8e4f, -30.f)};
    bv::xMesh welded = part;
    fixtures::place(welded, placement);
    bv::xMesh soup = unwelded(part, 5);
    fixtures::place(soup, placement);
    repairs_with_volume(soup, centred_volume(welded), 1e-4);
}

// A closed part turned 1 km from the origin, its faces rounded there through each other: the
// last union of the repair about its centre left a shell turned inward, and the refusal said so,
// a defect the part does not have. It repairs into a solid holding the placed volume, or its
// refusal names a defect the part has, with its counts, and gives the part back.
TEST(RepairSweep, RefusalEndingInwardNamesTheInputsDefect)
{
    if (!full_sweep)
        return;
    const bv::xMesh placed = [] {
        bv::xMesh m = fixtures::openscad_model("example019");
        fixtures::place(m, {"turned, 1 km from the origin", 304, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
        return m;
    }();
    bv::xMesh m = placed;
    bv::xmesh_fix::fix_report report;
    bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
    if (fixtures::program_repair(m, &report, &failure)) {
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(centred_volume(m), centred_volume(placed)), 1e-2);
        return;
    }
    EXPECT_TRUE(fixtures::same_mesh(m, placed));
    refusal_names_a_defect_of(placed, report, failure);
}

// Three bodies side by side turned 1 km from the origin, where a float step is 1/16 mm: repaired
// about their centre and rounded back, the faces of the cube less a sphere, a frame about 0.6 mm
// thin at its edges' middles, crossed, and the union in place that cut the crossings left the
// frame out: a solid 3.7 % short, reported repaired. Each comes out a solid holding the placed
// bodies' volume.
TEST(RepairSweep, ThinFrameBesideOtherBodiesFarOutIsKept)
{
    // The sanitizer build takes the first.
    const unsigned seeds[] = {53, 304, 305};
    for (unsigned seed : seeds) {
        if (!full_sweep && seed != seeds[0])
            continue;
        SCOPED_TRACE("seed " + std::to_string(seed));
        bv::xMesh m = fixtures::openscad_model("CSG");
        fixtures::place(m, {"turned, 1 km from the origin", seed, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
        repairs_holding_placed_volume(m, 1e-3);
    }
}

// A ball less a letter block, turned 1 km from the origin: the rounding to the 1/16 mm steps there
// puts corners of the letters' sides onto their neighbours' edges, and the flat faces it leaves
// hold a corner that already has an edge to the far corner of the face across. The holes they
// left had no area, and the repair was refused as open. Welded or as an unwelded soup, each comes
// out a solid holding the placed part's volume.
TEST(RepairSweep, FlatFacetsRoundedAKilometreOutClose)
{
    struct Case
    {
        const char* model;
        bool soup;
        unsigned seed;
    };
    // The sanitizer build takes the first.
    const Case cases[] = {{"example012", false, 53}, {"example012", false, 305}, {"example012", true, 53},
                          {"example012", true, 305}};
    for (const Case& c : cases) {
        if (!full_sweep && &c != &cases[0])
            continue;
        SCOPED_TRACE(std::string(c.model) + (c.soup ? " soup" : "") + ", seed " + std::to_string(c.seed));
        bv::xMesh m = fixtures::openscad_model(c.model);
        if (c.soup)
            m = unwelded(m, 5);
        fixtures::place(m, {"turned, 1 km from the origin", c.seed, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
        repairs_holding_placed_volume(m, 1e-4);
    }
}

// Turned 1 km from the origin, where the rounding opens some of its flat facets, the part of
// modules is repaired or refused, never a solid short of its volume: with its edges shorter than a
// few float steps collapsed it lost its rounded edges and came out 1 % short.
TEST(RepairSweep, ModulePartFarOutIsNoSolidShortOfItsVolume)
{
    if (!full_sweep)
        return;
    bv::xMesh m = fixtures::openscad_model("CSG-modules");
    fixtures::place(m, {"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)});
    m = fixtures::shuffled(m, 4);
    const double volume = centred_volume(m);
    bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
    if (fixtures::program_repair(m, nullptr, &failure)) {
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        EXPECT_LT(fixtures::relative_error(centred_volume(m), volume), 1e-4);
    }
}

// The order of the facets changes nothing: each input placed, its facets shuffled with several
// seeds, repairs into the same faces as in the order given or is refused for the same reason in
// every order, and a repair holds the placed input's volume. The bracket's soup 1 km from the
// origin, its corners rounded to 1/16 mm there, came out a solid 5.8 % off in some orders.
TEST(RepairSweep, FacetOrderChangesNoRepair)
{
    struct Case
    {
        const char* model;
        bool soup;
        fixtures::Placement placement;
    };
    const Case cases[] = {
        {"example002", true, {"1 km from the origin", 0, 1.f, Eigen::Vector3f(0.f, 1e6f, 0.f)}},
        {"bracket", true, {"1 km from the origin", 0, 1.f, Eigen::Vector3f(0.f, 1e6f, 0.f)}},
        {"bracket", false, {"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)}},
        {"example004", true, {"turned", 11, 1.f, Eigen::Vector3f::Zero()}},
        {"example016", true, {"turned, 10 m from the origin", 41, 1.f, Eigen::Vector3f(-6000.f, 8000.f, 50.f)}},
        // Rounded back, its new points left short edges whose collapse kept the point the faces
        // named first.
        {"example004", false, {"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)}},
        // A slit between its welded corners got the patch the search built from the border's
        // first edge by index.
        {"bracket", true, {"turned, 1 km from the origin", 53, 1.f, Eigen::Vector3f(6e5f, -8e5f, 20.f)}},
        // Where a ball touches a ring the split's copies moved by sums taken in the faces' order,
        // from normals that followed each facet's first corner.
        {"bearing", false, {"10 m from the origin", 0, 1.f, Eigen::Vector3f(10000.f, 0.f, 0.f)}},
        {"bearing", false, {"1 km from the origin", 0, 1.f, Eigen::Vector3f(0.f, 1e6f, 0.f)}},
    };
    // The sanitizer build takes the smallest part, in two orders.
    const unsigned seeds = full_sweep ? 4 : 2;
    for (const Case& c : cases) {
        if (!full_sweep && std::string(c.model) != "example002")
            continue;
        SCOPED_TRACE(std::string(c.model) + (c.soup ? " soup, " : ", ") + c.placement.name);
        const bv::xMesh part =
            std::string(c.model) == "bearing" ? fixtures::ball_bearing(8, 64, 10, 16).mesh : fixtures::openscad_model(c.model);
        bv::xMesh placed = c.soup ? unwelded(part, 5) : part;
        fixtures::place(placed, c.placement);
        const double tolerance = c.placement.offset.norm() > 1e5f ? 1e-2 : 1e-4;
        bv::xMesh given = placed;
        bv::xmesh_fix::fix_failure given_failure = bv::xmesh_fix::fix_failure::none;
        const bool given_repaired = fixtures::program_repair(given, nullptr, &given_failure);
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE("order " + std::to_string(seed));
            bv::xMesh m = fixtures::shuffled(placed, seed);
            bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
            const bool repaired = fixtures::program_repair(m, nullptr, &failure);
            EXPECT_EQ(repaired, given_repaired);
            EXPECT_EQ(int(failure), int(given_failure));
            if (!repaired)
                continue;
            EXPECT_TRUE(fixtures::is_clean_solid(m));
            EXPECT_LT(fixtures::relative_error(centred_volume(m), centred_volume(placed)), tolerance);
            if (given_repaired) {
                EXPECT_TRUE(fixtures::face_set(m) == fixtures::face_set(given));
            }
        }
    }
}

} // namespace
