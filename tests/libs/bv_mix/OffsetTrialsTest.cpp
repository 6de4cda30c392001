// Seeded trials of the offset entry as a caller reaches it (bv::mesh_offset over its own mesh
// record): boxes, spheres and cylinders (convex, so the exact offset body is known), tori, noisy
// scans and openscad's example models, at random rotations and scales from 0.1x to 10x, offset
// inward and outward on coarse and fine grids. Every surface handed back is judged by CGAL
// (closed 2-manifold, oriented away from the band, no crossing faces) and by the volume it
// bounds against the exact offset body; whatever the entry refuses must leave the caller's mesh
// as it was, and an inward offset that leaves nothing must be refused as empty.

#include "../CallerMesh.h"
#include "../TrialShapes.h"

#include "bv_mix/bv_mix.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>

using meshtest::CallerMesh;
using meshtest::Tri;
using meshtest::Vec3;

namespace {

#if defined(NDEBUG)
constexpr int kKinds = trial_shapes::KindCount;
constexpr unsigned kTrialsPerKind = 36;
#else
constexpr unsigned kTrialsPerKind = 2;
// Repairing and measuring the CAD models and the scanned head takes minutes under the sanitizers.
constexpr int kKinds = trial_shapes::Cad;
#endif

using namespace trial_shapes;

std::unique_ptr<CallerMesh> callerMesh(const Shape& shape)
{
    std::vector<Vec3> points;
    for (const Eigen::Vector3d& p : shape.points)
        points.push_back({float(p.x()), float(p.y()), float(p.z())});
    return std::make_unique<CallerMesh>(std::move(points), shape.triangles);
}

struct Verdict
{
    bool sound = false;
    size_t shells = 0;
    double volume = 0;
    std::string why;
};

Verdict judge(const CallerMesh& mesh)
{
    Verdict v;
    Points points;
    for (const Vec3& p : mesh.points)
        points.emplace_back(p[0], p[1], p[2]);
    if (mesh.tris.empty()) {
        v.why = "no faces";
        return v;
    }
    const SoupVerdict soup = judgeSoup(points, mesh.tris, true, false);
    if (!soup.manifold) {
        v.why = "not a 2-manifold";
        return v;
    }
    v.volume = meshtest::volume(mesh);
    if (!soup.closed)
        v.why = "open";
    else if (soup.crossing)
        v.why = "faces cross";
    else
        v.sound = true;
    v.shells = soup.shells;
    return v;
}

// The entry over the caller's mesh, its diagnostics to standard output kept out of the log.
bool applyOffset(bv::mesh_offset& entry, CallerMesh& mesh, float offset, float resolution)
{
    entry.set_ori_mesh_data(mesh.record());
    testing::internal::CaptureStdout();
    const bool done = entry.apply(offset, resolution);
    testing::internal::GetCapturedStdout();
    return done;
}

struct Tally
{
    unsigned trials = 0, refused = 0, empty = 0, notClosed = 0;
};

} // namespace

// Every kind at random rotations, scales and offsets, inward from a twentieth of the inscribed
// ball past all of it, and outward.
TEST(OffsetTrials, CurvedPartsAndScansComeBackSoundWithinFivePercent)
{
    std::map<std::string, Tally> tallies;
    for (int kind = 0; kind < kKinds; ++kind) {
        for (unsigned trial = 0; trial < kTrialsPerKind; ++trial) {
            std::mt19937 rng(1000u * unsigned(kind) + trial);
            Shape shape = makeShape(Kind(kind), rng);
            const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-1.0, 1.0)(rng));
            std::uniform_real_distribution<double> shift(-20.0 * scale, 20.0 * scale);
            place(shape, scale, randomRotation(rng), {shift(rng), shift(rng), shift(rng)});
            const bool inward = trial % 3 != 2;
            // Only the convex shapes' inscribed balls are known exactly: the others stop short.
            const double deepest = shape.convex ? 1.15 : 0.8;
            const double reach = inward ? std::uniform_real_distribution<double>(0.05, deepest)(rng) * shape.inradius
                                        : std::uniform_real_distribution<double>(0.02, 0.3)(rng) * 10 * scale;
            // The offset is rounded to float as the caller passes it; the exact body is taken at that.
            const float offset = float(inward ? reach : -reach);
            const double r = std::fabs(double(offset));
            const float resolution = trial % 2 ? 64.f : 32.f;
            // The engine's cell: its grid spans the box grown by the offset and a margin.
            double extent = 0;
            {
                Eigen::AlignedBox3d box;
                for (const Eigen::Vector3d& p : shape.points)
                    box.extend(p);
                extent = box.sizes().maxCoeff() + 2 * r;
            }
            const double cell = 2 * (extent / (resolution - 1) * 2 + extent * 0.55) / resolution;
            double expected = offsetVolume(shape, Kind(kind), double(offset), rng);
            // An inward offset hands back the surface facing into the body it bounds.
            if (inward)
                expected = -expected;

            const std::string name = std::string(kKindNames[kind]) + (inward ? " in" : " out");
            Tally& tally = tallies[name];
            ++tally.trials;
            SCOPED_TRACE(testing::Message() << name << ", trial " << trial << ", scale " << scale << ", offset " << offset
                                            << " (inscribed " << shape.inradius << "), resolution " << resolution
                                            << ", exact volume " << expected << ", offset cells " << r / cell << ", left cells " << (shape.inradius - r) / cell);
            auto mesh = callerMesh(shape);
            const auto original = callerMesh(shape);
            bv::mesh_offset entry;
            const bool done = applyOffset(entry, *mesh, offset, resolution);
            if (!done) {
                ++tally.refused;
                tally.empty += entry.failure() == bv::mesh_offset::Offset_Failure::empty;
                EXPECT_EQ(mesh->points, original->points);
                EXPECT_EQ(mesh->tris, original->tris);
                // Nothing left of the body, or too thin a part of it for the grid, is said as
                // such; what is called empty is at most a sliver thinner than a grid cell.
                const auto why = entry.failure();
                if (expected == 0) {
                    EXPECT_TRUE(why == bv::mesh_offset::Offset_Failure::empty ||
                                why == bv::mesh_offset::Offset_Failure::unresolved);
                } else if (why == bv::mesh_offset::Offset_Failure::empty) {
                    EXPECT_LT(shape.inradius - r, cell);
                } else if (why == bv::mesh_offset::Offset_Failure::not_closed) {
                    // Sound samples contour into a closed surface: a surface that would not
                    // close means a wrong side somewhere in the field.
                    ++tally.notClosed;
                    ADD_FAILURE() << "the offset surface would not close";
                } else {
                    EXPECT_EQ(why, bv::mesh_offset::Offset_Failure::unresolved);
                }
                continue;
            }
            if (expected == 0) {
                ADD_FAILURE() << "a speck where nothing is left";
                continue;
            }
            const Verdict v = judge(*mesh);
            EXPECT_TRUE(v.sound) << v.why;
            if (shape.convex) {
                EXPECT_EQ(v.shells, 1u);
            }
            EXPECT_NEAR(v.volume, expected, 0.05 * std::fabs(expected));
        }
    }
    for (const auto& [name, t] : tallies)
        std::printf("offset %-17s %3u trials, %3u refused (%u of them empty, %u not closing, the rest unresolved)\n",
                    name.c_str(), t.trials, t.refused, t.empty, t.notClosed);
}

namespace {

// Every point of the part lies inside what an outward offset hands back: its vertices and face
// centres, by the parity of a ray's crossings with the result.
size_t partPointsOutside(const Shape& part, const CallerMesh& result)
{
    Points points;
    for (const Vec3& p : result.points)
        points.emplace_back(p[0], p[1], p[2]);
    const SurfaceDistance surface(points, result.tris);
    size_t outside = 0;
    for (const auto& t : part.triangles) {
        for (const uint32_t c : t)
            outside += !surface.inside(part.points[c]);
        outside += !surface.inside((part.points[t[0]] + part.points[t[1]] + part.points[t[2]]) / 3);
    }
    return outside;
}

// A box of the given sides, turned.
Shape turnedBox(const Eigen::Vector3d& sides, unsigned seed)
{
    std::mt19937 rng(seed);
    Shape box = boxShape(rng);
    Eigen::AlignedBox3d bounds;
    for (const Eigen::Vector3d& p : box.points)
        bounds.extend(p);
    for (Eigen::Vector3d& p : box.points)
        p = p.cwiseProduct(sides.cwiseQuotient(bounds.sizes()));
    place(box, 1.0, randomRotation(rng), {3, -2, 1});
    return box;
}

} // namespace

// Outward by far less than a cell of the grid asked for: a plate and a rod thinner than a cell,
// and a block. Each comes back sound, holding the whole part, within 5 % of Steiner's volume.
TEST(OffsetTrials, OutwardOffsetsFarFinerThanTheGridHoldThePart)
{
    struct Case
    {
        const char* name;
        Eigen::Vector3d sides;
        float offset;
        float resolution;
    };
    const Case cases[] = {{"plate", {12, 12, 0.5}, 0.4f, 8.f},
                          {"rod", {30, 0.8, 0.8}, 0.5f, 32.f},
                          {"block", {45, 20, 12}, 0.6f, 8.f}};
#if defined(NDEBUG)
    const size_t count = std::size(cases);
#else
    // Grids of a hundred cells and more take tens of seconds under the sanitizers: the plate alone.
    const size_t count = 1;
#endif
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Shape part = turnedBox(c.sides, 11);
        const double expected = convexOuterVolume(part.points, part.triangles, double(c.offset));
        auto mesh = callerMesh(part);
        bv::mesh_offset entry;
        const bool done = applyOffset(entry, *mesh, -c.offset, c.resolution);
        ASSERT_TRUE(done) << int(entry.failure());
        const Verdict v = judge(*mesh);
        EXPECT_TRUE(v.sound) << v.why;
        EXPECT_EQ(v.shells, 1u);
        EXPECT_NEAR(v.volume, expected, 0.05 * expected);
        EXPECT_EQ(partPointsOutside(part, *mesh), 0u);
    }
}

// An outward offset that no grid within the engine's bound resolves is refused as such, the
// caller's mesh untouched.
TEST(OffsetTrials, OutwardOffsetFinerThanAnyGridIsRefusedUntouched)
{
    const Shape part = turnedBox({200, 150, 90}, 12);
    auto mesh = callerMesh(part);
    const auto original = callerMesh(part);
    bv::mesh_offset entry;
    EXPECT_FALSE(applyOffset(entry, *mesh, -0.05f, 64.f));
    EXPECT_EQ(entry.failure(), bv::mesh_offset::Offset_Failure::too_fine);
    EXPECT_EQ(mesh->points, original->points);
    EXPECT_EQ(mesh->tris, original->tris);
}

// An inward offset that leaves a slab thinner than the grid holds names the grid that takes it,
// and on that grid the slab comes back within 5 % of its exact volume; a slab far thinner than
// any grid the engine makes is said to be beyond every grid.
TEST(OffsetTrials, InwardOffsetTooThinForTheGridNamesTheGridThatTakesIt)
{
    const Shape slab = turnedBox({20, 20, 5}, 13);
    auto mesh = callerMesh(slab);
    bv::mesh_offset entry;
    ASSERT_FALSE(applyOffset(entry, *mesh, 1.f, 8.f));
    ASSERT_EQ(entry.failure(), bv::mesh_offset::Offset_Failure::unresolved);
    const int grid = entry.resolution_used();
    EXPECT_GT(grid, 8);
    ASSERT_TRUE(applyOffset(entry, *mesh, 1.f, float(grid))) << int(entry.failure());
    const double expected = convexInnerVolume(slab.points, slab.triangles, 1.0);
    const Verdict v = judge(*mesh);
    EXPECT_TRUE(v.sound) << v.why;
    // Facing into the body it bounds.
    EXPECT_NEAR(-v.volume, expected, 0.05 * expected);

    const Shape sheet = turnedBox({20, 20, 2.004}, 14);
    auto thin = callerMesh(sheet);
    ASSERT_FALSE(applyOffset(entry, *thin, 1.f, 8.f));
    EXPECT_EQ(entry.failure(), bv::mesh_offset::Offset_Failure::unresolved);
    EXPECT_EQ(entry.resolution_used(), 0);
}

#if defined(NDEBUG)
constexpr unsigned kCadTrials = 6;
// openscad's example models at production size, their longest side 100 to 200 mm, offset
// outward by 0.8 to 2 mm on grids of 32 to 128 cells: a cell of 1 to 7 mm, mostly far coarser
// than the offset. The result must hold every vertex and face centre of the part, be sound and
// bound the exact offset body's volume within 5 %; none is refused.
TEST(OffsetTrials, CadPartsOfProductionSizeGrowOutwardHoldingThePart)
{
    const std::vector<Shape>& models = cadShapes();
    ASSERT_FALSE(models.empty());
    unsigned refused = 0;
    double worst = 0;
    for (unsigned trial = 0; trial < kCadTrials; ++trial) {
        std::mt19937 rng(7000u + trial);
        Shape shape = models[trial % models.size()];
        const double size = std::uniform_real_distribution<double>(100.0, 200.0)(rng);
        place(shape, size / 10.0, randomRotation(rng), {0, 0, 0});
        const float offset = -float(std::uniform_real_distribution<double>(0.8, 2.0)(rng));
        const float resolution = float(32 << (trial % 3));
        const double expected = sampledOffsetVolume(shape.points, shape.triangles, -double(offset), false, rng);
        SCOPED_TRACE(testing::Message() << "model " << trial % models.size() << ", size " << size << ", offset "
                                        << offset << ", resolution " << resolution << ", exact volume " << expected
                                        << ", part volume " << signedVolume(shape.points, shape.triangles));
        auto mesh = callerMesh(shape);
        bv::mesh_offset entry;
        const bool done = applyOffset(entry, *mesh, offset, resolution);
        if (!done) {
            ++refused;
            ADD_FAILURE() << "refused, reason " << int(entry.failure());
            continue;
        }
        const Verdict v = judge(*mesh);
        EXPECT_TRUE(v.sound) << v.why;
        EXPECT_NEAR(v.volume, expected, 0.05 * expected);
        worst = std::max(worst, std::fabs(v.volume - expected) / expected);
        EXPECT_EQ(partPointsOutside(shape, *mesh), 0u);
    }
    std::printf("offset %-17s %3u trials, %3u refused, volume at most %.1f %% off\n", "cad 100-200 mm out", kCadTrials,
                refused, 100 * worst);
}
#endif
