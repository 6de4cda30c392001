// A part that repairs in one placement repairs in every one: turned at random, scaled by 0.0254
// and by 25.4, and 10 m from the origin. Real CAD exports (OpenSCAD's own examples, exported at
// build time) and generated scans go through the program's repair; each result is a solid as
// CGAL judges it and holds the volume of the part repaired as loaded.
#include "CrackFixtures.h"
#include "RepairFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Sanitizer builds turn each part once, take half the models and a coarser scan; optimised
// builds all, turned five times.
#if defined(NDEBUG)
const unsigned turns = 5;
const size_t model_count = 6;
const size_t scan_sectors = 160, scan_rings = 14;
#else
const unsigned turns = 1;
const size_t model_count = 3;
const size_t scan_sectors = 80, scan_rings = 10;
#endif

std::vector<fixtures::Placement> placements()
{
    std::vector<fixtures::Placement> all;
    for (unsigned seed = 1; seed <= turns; ++seed)
        all.push_back({"turned", 101 * seed, 1.f, Eigen::Vector3f::Zero()});
    all.push_back({"scaled by 0.0254", 0, 0.0254f, Eigen::Vector3f::Zero()});
    all.push_back({"scaled by 25.4", 0, 25.4f, Eigen::Vector3f::Zero()});
    all.push_back({"10 m from the origin", 0, 1.f, Eigen::Vector3f(10000.f, 0.f, 0.f)});
    all.push_back({"turned, 10 m from the origin", 7, 1.f, Eigen::Vector3f(-6000.f, 8000.f, 50.f)});
    return all;
}

void repairs_in_every_placement(const bv::xMesh& part, double tolerance)
{
    bv::xMesh loaded = part;
    bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
    ASSERT_TRUE(fixtures::program_repair(loaded, nullptr, &failure)) << "as loaded: " << int(failure);
    ASSERT_TRUE(fixtures::is_clean_solid(loaded));
    const double volume = fixtures::signed_volume(loaded);
    for (const fixtures::Placement& p : placements()) {
        SCOPED_TRACE(std::string(p.name) + " (seed " + std::to_string(p.seed) + ")");
        bv::xMesh m = part;
        fixtures::place(m, p);
        EXPECT_TRUE(fixtures::program_repair(m, nullptr, &failure)) << int(failure);
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        const double scale = double(p.scale);
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), volume * scale * scale * scale), tolerance);
    }
}

TEST(RepairPlacement, CadExportsRepairInEveryPlacement)
{
    // Exported by the build (tests/CMakeLists.txt).
    const std::filesystem::path folder = LAM_OPENSCAD_MODELS;
    const char* models[] = {"example004", "example002", "example016", "example003", "example007", "example013"};
    for (size_t i = 0; i < model_count; ++i) {
        const char* model = models[i];
        SCOPED_TRACE(model);
        const std::filesystem::path path = folder / (std::string(model) + ".stl");
        bv::xMesh part;
        ASSERT_TRUE(bv::read_stl(part, path.string())) << path << " is missing: OpenSCAD (scripts/deps.sh) exports it";
        repairs_in_every_placement(part, 1e-3);
    }
}

// Noisy, holed and crossed by small shells, some inside-out: the hole fillings differ a little
// from one placement to the next, so the volumes agree to a percent.
TEST(RepairPlacement, ScansRepairInEveryPlacement)
{
    repairs_in_every_placement(fixtures::scanned_head(scan_sectors, scan_rings), 1e-2);
}

// Bodies of one part, named.
struct Bodies
{
    const char* name;
    std::vector<bv::xMesh> bodies;
};

// Two bodies that share a face, its diagonals drawn differently in each: turned, the four corners
// of that face no longer lie in one plane, and its two pairs of triangles close a gap a float
// step thin between the bodies (or overlap as thinly). Gridded 3 x 3 on one body, the face's
// outline holds points of that body that, turned, lie a float step off the other body's edges:
// the slit between them must close rather than pinch the solid at the outline's corners. Side by
// side and offset, the bodies share part of a face, and its faces cross nearly coplanar when
// turned: where their crossing line reaches an edge of the face, the slit must close too rather
// than pinch the solid at a cut point. Every turn gives one solid holding both, and so does a
// turn at either scale.
TEST(RepairPlacement, BodiesSharingAFaceRepairInEveryTurn)
{
    const Bodies cases[] = {
        {"one face drawn two ways",
         {fixtures::gridded_box(10.f, {1, 1, 1, 1, 1, 1}), fixtures::box({0.f, 0.f, 10.f}, {10.f, 10.f, 20.f})}},
        {"3 x 3 grid on two triangles",
         {fixtures::gridded_box(10.f, {1, 1, 1, 1, 1, 3}), fixtures::box({0.f, 0.f, 10.f}, {10.f, 10.f, 20.f})}},
        {"side by side, offset",
         {fixtures::box({0.f, 0.f, 0.f}, {10.f, 10.f, 10.f}), fixtures::box({10.f, 3.f, 4.f}, {20.f, 13.f, 14.f})}},
    };
    std::vector<fixtures::Placement> all;
    for (unsigned seed = 1; seed <= 10; ++seed)
        all.push_back({"turned", 101 * seed, 1.f, Eigen::Vector3f::Zero()});
    all.push_back({"turned, scaled by 0.0254", 7, 0.0254f, Eigen::Vector3f::Zero()});
    all.push_back({"turned, scaled by 25.4", 7, 25.4f, Eigen::Vector3f::Zero()});
    // Gridded, these turns leave the grid's outline points a float step outside the other body's
    // edge: the faces of that edge, cut at them, keep a sliver that they cross again in every
    // round, and the cuts never settle.
    for (const unsigned seed : {303u, 404u, 5u})
        all.push_back({"turned, scaled by 0.0254", seed, 0.0254f, Eigen::Vector3f::Zero()});
    all.push_back({"turned, scaled by 25.4", 5, 25.4f, Eigen::Vector3f::Zero()});
    // Offset, the cuts rounded to float pinch the solid where two slits between the bodies touch
    // inside the face they share; kept to double, they do not.
    all.push_back({"turned, scaled by 25.4", 303, 25.4f, Eigen::Vector3f::Zero()});
    // Gridded, the exact cut leaves the slit between the bodies' faces open to the outside and
    // closed to nothing along one outline edge, which then has four faces (turn 46 at 25.4), or
    // leaves corners of the cut a fraction of a decimation cell apart, which the decimation welds
    // into a pinch (turn 20 at 0.0254). The non-manifold split pulls the bodies apart there.
    all.push_back({"turned, scaled by 25.4", 46, 25.4f, Eigen::Vector3f::Zero()});
    all.push_back({"turned, scaled by 0.0254", 20, 0.0254f, Eigen::Vector3f::Zero()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid's points on the face's outline are T-junctions of its own body: only the
        // repair as loaded closes it.
        bv::xMesh loaded = fixtures::combined(c.bodies);
        ASSERT_TRUE(fixtures::program_repair(loaded));
        ASSERT_TRUE(fixtures::is_clean_solid(loaded));
        ASSERT_LT(fixtures::relative_error(fixtures::signed_volume(loaded), 2000.0), 1e-9);
        for (const fixtures::Placement& p : all) {
            SCOPED_TRACE(std::string(p.name) + " (seed " + std::to_string(p.seed) + ")");
            bv::xMesh m = fixtures::combined(c.bodies);
            fixtures::place(m, p);
            bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
            ASSERT_TRUE(fixtures::program_repair(m, nullptr, &failure)) << int(failure);
            EXPECT_TRUE(fixtures::is_clean_solid(m));
            const double scale = double(p.scale);
            EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), 2000.0 * scale * scale * scale), 1e-5);
        }
    }
}

// 10 m from the origin a float step is a millimetre's thousandth part. Side by side and offset,
// the bodies' faces that met cross nearly coplanar, and cut rounded to float they keep a slit
// between them that reaches the outline along an edge, which then has four faces; cut exactly,
// the slit closes. The 3 x 3 grid on two triangles, at 25.4, leaves such edges cut either way,
// and the non-manifold split tears the bodies apart there; joined first along the grid's outline
// (which crosses the other body's faces a few times more), the bodies cut into one solid.
TEST(RepairPlacement, BodiesFarFromTheOriginRepair)
{
    struct Case
    {
        Bodies bodies;
        fixtures::Placement placement;
    };
    const Eigen::Vector3f far(-6000.f, 8000.f, 50.f);
    const Case cases[] = {
        {{"side by side, offset",
          {fixtures::box({0.f, 0.f, 0.f}, {10.f, 10.f, 10.f}), fixtures::box({10.f, 3.f, 4.f}, {20.f, 13.f, 14.f})}},
         {"turned", 30, 1.f, far}},
        {{"3 x 3 grid on two triangles",
          {fixtures::gridded_box(10.f, {1, 1, 1, 1, 1, 3}), fixtures::box({0.f, 0.f, 10.f}, {10.f, 10.f, 20.f})}},
         {"turned, scaled by 25.4", 41, 25.4f, far}},
        {{"3 x 3 grid on two triangles",
          {fixtures::gridded_box(10.f, {1, 1, 1, 1, 1, 3}), fixtures::box({0.f, 0.f, 10.f}, {10.f, 10.f, 20.f})}},
         {"turned, scaled by 25.4", 808, 25.4f, far}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bodies.name) + ", seed " + std::to_string(c.placement.seed));
        bv::xMesh m = fixtures::combined(c.bodies.bodies);
        fixtures::place(m, c.placement);
        bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
        ASSERT_TRUE(fixtures::program_repair(m, nullptr, &failure)) << int(failure);
        EXPECT_TRUE(fixtures::is_clean_solid(m));
        const double scale = double(c.placement.scale);
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), 2000.0 * scale * scale * scale), 2e-3);
    }
}

// Bodies whose common face is drawn differently in each: a 3 x 3 grid against two triangles, and
// a box against part of another's side. Turned, their faces that met lie a float step or so off
// each other's planes, and cutting them along the crossing lines of those planes may not settle.
// The repair gives a solid holding both bodies or refuses with the mesh as it was, never a
// surface that only looks repaired.
TEST(RepairPlacement, BodiesSharingAFaceAreSolidOrRefused)
{
    const Bodies cases[] = {
        {"3 x 3 grid on two triangles",
         {fixtures::gridded_box(10.f, {1, 1, 1, 1, 1, 3}), fixtures::box({0.f, 0.f, 10.f}, {10.f, 10.f, 20.f})}},
        {"side by side, offset",
         {fixtures::box({0.f, 0.f, 0.f}, {10.f, 10.f, 10.f}), fixtures::box({10.f, 3.f, 4.f}, {20.f, 13.f, 14.f})}},
    };
    std::vector<fixtures::Placement> all = placements();
    for (unsigned seed = turns + 1; seed <= 10; ++seed)
        all.push_back({"turned", 101 * seed, 1.f, Eigen::Vector3f::Zero()});
    all.push_back({"turned, scaled by 0.0254", 7, 0.0254f, Eigen::Vector3f::Zero()});
    all.push_back({"turned, scaled by 25.4", 7, 25.4f, Eigen::Vector3f::Zero()});
    // Offset, this turn's rounded cuts pinch the solid inside the face the bodies share, where
    // two slits between them touch: given back as two corners at one place, it is no solid.
    all.push_back({"turned, scaled by 25.4", 303, 25.4f, Eigen::Vector3f::Zero()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bv::xMesh loaded = fixtures::combined(c.bodies);
        ASSERT_TRUE(fixtures::program_repair(loaded));
        ASSERT_TRUE(fixtures::is_clean_solid(loaded));
        // As loaded every corner lies on the bodies' planes: nothing is lost.
        EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(loaded), 2000.0), 1e-9);
        for (const fixtures::Placement& p : all) {
            SCOPED_TRACE(std::string(p.name) + " (seed " + std::to_string(p.seed) + ")");
            bv::xMesh m = fixtures::combined(c.bodies);
            fixtures::place(m, p);
            const bv::xMesh placed = m;
            bv::xmesh_fix::fix_failure failure = bv::xmesh_fix::fix_failure::none;
            if (fixtures::program_repair(m, nullptr, &failure)) {
                EXPECT_TRUE(fixtures::is_clean_solid(m));
                // 10 m away a float step is a millimetre's thousandth part: the volume agrees less.
                const double scale = double(p.scale);
                const double tolerance = p.offset.norm() > 0.f ? 2e-3 : 1e-4;
                EXPECT_LT(fixtures::relative_error(fixtures::signed_volume(m), 2000.0 * scale * scale * scale), tolerance);
            } else {
                EXPECT_NE(failure, bv::xmesh_fix::fix_failure::none);
                EXPECT_TRUE(fixtures::same_mesh(m, placed));
            }
        }
    }
}

} // namespace
