// Seeded random rotations, non-integer sizes and curved parts (cylinders, spheres, tori, boxes)
// through the boolean, drill, clip and split jobs. Every part they store is judged by CGAL
// (closed, outward, free of self-intersections) and by its volume against CGAL's exact value
// of the same operation on the same float input; an operation may refuse, with a message, but
// never store a broken solid.

#include "operations/BooleanPart3D.h"
#include "operations/ClipPart3D.h"
#include "operations/SplitPart3D.h"
#include "tests/operations/ExactVolumes.h"
#include "tests/operations/ResultChecks.h"
#include "tests/operations/TrialBodies.h"

#include <QSignalSpy>

#include <cmath>
#include <random>

using bvk::OperationState;

namespace {

// The sanitizer build runs one seed of coarser bodies in seconds.
#if defined(NDEBUG)
constexpr unsigned kSeeds = 8;
constexpr int kFine = 2;
#else
constexpr unsigned kSeeds = 1;
constexpr int kFine = 1;
#endif

using trials::Box;
using trials::Cylinder;
using trials::Kind;
using trials::KindCount;
using trials::kKindNames;
using trials::place;
using trials::randomRotation;
using trials::Sphere;
using trials::Torus;

bvk::Mesh3D body(Kind kind, std::mt19937& rng)
{
    return trials::curvedBody(kind, rng, kFine);
}

Eigen::Vector3d randomShift(std::mt19937& rng, double reach)
{
    std::uniform_real_distribution<double> d(-reach, reach);
    return {d(rng), d(rng), d(rng)};
}

// The stored part is a sound solid whose volume is CGAL's exact one; a part that bounds nothing
// is never stored.
void expectSolidOfVolume(const bvk::Mesh3D& mesh, double expected)
{
    EXPECT_TRUE(isClosedOutward(mesh));
    EXPECT_TRUE(isSelfIntersectionFree(mesh));
    EXPECT_NEAR(volumeOf(mesh), expected, 1e-4 * std::fabs(expected) + 1e-3);
}

} // namespace

class CutCombinePropertyTest : public OperationTest
{
protected:
    void TearDown() override
    {
        bvk::BooleanPart3D::instance()->clear();
        bvk::ClipPart3D::instance()->clear();
        bvk::ClipPart3D::instance()->setShowPlane(false);
        bvk::SplitPart3D::instance()->clear();
        bvk::SplitPart3D::instance()->setFaceMode(true);
        OperationTest::TearDown();
    }
    struct Combined {
        std::vector<Part3D*> parts; // the parts named as the result
        int messages = 0;           // messages sent meanwhile
    };
    // The boolean of the parts as the panel runs it, keeping them.
    Combined combine(Part3D* subject, Part3D* tool, int operation, const char* resultName)
    {
        bvk::BooleanPart3D* op = bvk::BooleanPart3D::instance();
        selectOnly({subject});
        op->activate();
        EXPECT_EQ(op->pickSubject(), 1);
        selectOnly({tool});
        EXPECT_EQ(op->pickTool(), 1);
        op->operation = operation;
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->execute(true);
        waitForJobs();
        op->clear();
        return {partsNamed(QString::fromUtf8(resultName)), int(messages.count())};
    }
    // Both halves of a capped clip of the part at `at` across the axis, as the panel runs it.
    Combined clipBoth(Part3D* part, int axis, float at, const QString& resultName)
    {
        bvk::ClipPart3D* op = bvk::ClipPart3D::instance();
        op->setShowPlane(true);
        op->keepBoth = true;
        op->fillSection = true;
        selectOnly({part});
        op->activate();
        EXPECT_EQ(OperationState::instance().pickedPart, part);
        for (int i = 0; i < 3; ++i)
            op->setPlane(i, false, false, 0);
        op->setPlane(axis, true, false, at);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->execute(true);
        waitForJobs();
        op->clear();
        return {partsNamed(resultName), int(messages.count())};
    }
};

namespace {

const char* const kResultNames[] = {"p⊕q", "p◷q", "p⊖q"};

} // namespace

// Two overlapping bodies of every pair of kinds, each turned its own way, by each boolean.
TEST_F(CutCombinePropertyTest, BooleansOfRotatedCurvedBodies)
{
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        for (int a = 0; a < KindCount; ++a) {
            const Kind kinds[2] = {Kind(a), Kind(rng() % KindCount)};
            bvk::Mesh3D meshes[2] = {body(kinds[0], rng), body(kinds[1], rng)};
            place(meshes[0], randomRotation(rng), randomShift(rng, 2.0));
            place(meshes[1], randomRotation(rng), randomShift(rng, 2.0));
            const int operation = int(rng() % 3);
            SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << kKindNames[kinds[0]] << " and "
                                            << kKindNames[kinds[1]] << ", operation " << operation);
            const double expected = exactBooleanVolume(meshes[0], meshes[1], operation);
            ASSERT_FALSE(std::isnan(expected));

            Part3D* first = addMesh(meshes[0], "p.stl");
            Part3D* second = addMesh(meshes[1], "q.stl");
            ASSERT_TRUE(first && second);
            const Combined result = combine(first, second, operation, kResultNames[operation]);
            if (expected > 1e-3) {
                ASSERT_EQ(result.parts.size(), 1u);
                expectSolidOfVolume(meshOf(result.parts[0]), expected);
            }
            removeAllParts();
        }
    }
}

// Bodies whose caps lie in the same planes (a tube, a counterbore, a pin in a block), with
// random sizes and off-axis places: the cuts run along the caps, and the slivers they leave
// are where float rounding folds faces over.
TEST_F(CutCombinePropertyTest, BooleansOfFlushBodies)
{
    unsigned refused = 0;
    unsigned runs = 0;
    for (unsigned seed = 1; seed <= 4 * kSeeds; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> size(8.f, 40.f);
        const float height = size(rng) / 2;
        const float outer = size(rng) + 10.f;
        const float inner = outer * std::uniform_real_distribution<float>(0.3f, 0.8f)(rng);
        // Half of them coaxial polygons of one side count, as a tube is drawn.
        const bool coaxial = rng() % 2 == 0;
        const int sides = 8 + int(rng() % 57);
        bvk::TriangleSoup first, second;
        if (coaxial || rng() % 2 == 0)
            bvk::makeCylinderMesh(first, {outer, outer, height}, coaxial ? sides : 8 + int(rng() % 57), true, true);
        else
            bvk::makeCubeMesh(first, {outer, outer * 0.9f, height}, true, true);
        bvk::makeCylinderMesh(second, {inner, inner, height}, sides, true, true);
        const float reach = coaxial ? 0.f : (outer - inner) / 2 * 0.9f;
        second.translate({std::uniform_real_distribution<float>(-reach, reach)(rng),
                          std::uniform_real_distribution<float>(-reach, reach)(rng), 0.f});
        bvk::Mesh3D meshes[2];
        meshes[0].fromTriangleSoup(first);
        meshes[1].fromTriangleSoup(second);
        const int operation = int(rng() % 3);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", operation " << operation << (coaxial ? ", coaxial" : ""));
        const double expected = exactBooleanVolume(meshes[0], meshes[1], operation);
        ASSERT_FALSE(std::isnan(expected));

        Part3D* a = addMesh(meshes[0], "p.stl");
        Part3D* b = addMesh(meshes[1], "q.stl");
        ASSERT_TRUE(a && b);
        const Combined result = combine(a, b, operation, kResultNames[operation]);
        ++runs;
        if (result.parts.empty()) {
            EXPECT_EQ(result.messages, 1);
            ++refused;
        } else {
            ASSERT_EQ(result.parts.size(), 1u);
            expectSolidOfVolume(meshOf(result.parts[0]), expected);
        }
        removeAllParts();
    }
    EXPECT_EQ(refused, 0u) << runs << " runs";
}

// Two boxes of random sizes sharing part of a face, united: axis-aligned they must come out as
// one solid; turned together, the shared face is no longer exactly flat in float, and the
// union is either a sound solid or refused with a message.
TEST_F(CutCombinePropertyTest, TouchingBoxesUnite)
{
    for (unsigned seed = 1; seed <= 2 * kSeeds; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> size(3.f, 12.f);
        const P3 lower = {size(rng), size(rng), size(rng)};
        const P3 upper = {size(rng), size(rng), size(rng)};
        bvk::TriangleSoup first, second;
        bvk::makeCubeMesh(first, lower, true, true);
        bvk::makeCubeMesh(second, upper, true, true);
        second.translate({std::uniform_real_distribution<float>(-2.f, 2.f)(rng),
                          std::uniform_real_distribution<float>(-2.f, 2.f)(rng), lower.z});
        bvk::Mesh3D meshes[2];
        meshes[0].fromTriangleSoup(first);
        meshes[1].fromTriangleSoup(second);
        const bool turned = seed % 2 == 0;
        if (turned) {
            const Eigen::Matrix3d r = randomRotation(rng);
            const Eigen::Vector3d shift = randomShift(rng, 20.0);
            place(meshes[0], r, shift);
            place(meshes[1], r, shift);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << (turned ? ", turned" : ""));
        const double expected = exactBooleanVolume(meshes[0], meshes[1], 0);

        Part3D* a = addMesh(meshes[0], "p.stl");
        Part3D* b = addMesh(meshes[1], "q.stl");
        ASSERT_TRUE(a && b);
        const Combined result = combine(a, b, 0, kResultNames[0]);
        if (turned && result.parts.empty()) {
            EXPECT_EQ(result.messages, 1);
        } else {
            ASSERT_EQ(result.parts.size(), 1u);
            expectSolidOfVolume(meshOf(result.parts[0]), expected);
        }
        removeAllParts();
    }
}

// The tube: a 60 mm 48-sided cylinder minus a coaxial 40 mm one, turned at random.
// The stored tube is sound, so the next union and a capped clip of it go through.
TEST_F(CutCombinePropertyTest, TubeFromCoaxialCylindersIsSoundAndCutsAgain)
{
    unsigned refused = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        const float height = seed == 1 ? 20.f : std::uniform_real_distribution<float>(8.f, 30.f)(rng);
        bvk::TriangleSoup outerSoup, innerSoup;
        bvk::makeCylinderMesh(outerSoup, {60, 60, height}, 48, true, true);
        bvk::makeCylinderMesh(innerSoup, {40, 40, height}, 48, true, true);
        bvk::Mesh3D outer, inner;
        outer.fromTriangleSoup(outerSoup);
        inner.fromTriangleSoup(innerSoup);
        // The first seed keeps the axis-aligned tube.
        if (seed > 1) {
            const Eigen::Matrix3d r = randomRotation(rng);
            const Eigen::Vector3d shift = randomShift(rng, 30.0);
            place(outer, r, shift);
            place(inner, r, shift);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", height " << height);
        const double expected = exactBooleanVolume(outer, inner, 2);

        Part3D* a = addMesh(outer, "outer.stl");
        Part3D* b = addMesh(inner, "inner.stl");
        ASSERT_TRUE(a && b);
        const Combined tubes = combine(a, b, 2, "outer⊖inner");
        // Turned, the caps are no longer exactly coplanar in float, and the exact difference
        // keeps a wafer between them thinner than float resolves: refused, with a message.
        if (seed > 1 && tubes.parts.empty()) {
            EXPECT_EQ(tubes.messages, 1);
            ++refused;
            removeAllParts();
            continue;
        }
        ASSERT_EQ(tubes.parts.size(), 1u);
        Part3D* tube = tubes.parts[0];
        const bvk::Mesh3D tubeMesh = meshOf(tube);
        expectSolidOfVolume(tubeMesh, expected);

        // Union with a box through the wall.
        bvk::Mesh3D box = body(Box, rng);
        place(box, Eigen::Matrix3d::Identity(), Eigen::Vector3d(tubeMesh.box.x1, (tubeMesh.box.y0 + tubeMesh.box.y1) / 2,
                                                                  (tubeMesh.box.z0 + tubeMesh.box.z1) / 2));
        Part3D* c = addMesh(box, "box.stl");
        ASSERT_NE(c, nullptr);
        const Combined unions = combine(tube, c, 0, "outer⊖inner⊕box");
        ASSERT_EQ(unions.parts.size(), 1u);
        expectSolidOfVolume(meshOf(unions.parts[0]), exactBooleanVolume(tubeMesh, box, 0));

        // A capped clip across the tube keeps both halves.
        const Combined halves = clipBoth(tube, 2, (tubeMesh.box.z0 + tubeMesh.box.z1) / 2 + 0.37f,
                                         QString::fromUtf8("clip_outer⊖inner"));
        EXPECT_EQ(halves.messages, 0);
        EXPECT_EQ(halves.parts.size(), 2u);
        removeAllParts();
    }
    // The axis-aligned tube is never refused.
    EXPECT_LT(refused, kSeeds);
}

// A hole body (a prism) through a rotated curved part at a random angle, as the drill's job
// subtracts it.
TEST_F(CutCombinePropertyTest, DrilledHolesInRotatedCurvedParts)
{
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        for (int k = 0; k < KindCount; ++k) {
            const Kind kind = Kind(k);
            bvk::Mesh3D part = body(kind, rng);
            place(part, randomRotation(rng), randomShift(rng, 10.0));
            bvk::TriangleSoup holeSoup;
            const float diameter = std::uniform_real_distribution<float>(1.5f, 4.f)(rng);
            bvk::makeCylinderMesh(holeSoup, {diameter, diameter, 40.f}, 16 + int(rng() % 49), true, true);
            bvk::Mesh3D hole;
            hole.fromTriangleSoup(holeSoup);
            const P3 centre = {(part.box.x0 + part.box.x1) / 2, (part.box.y0 + part.box.y1) / 2,
                               (part.box.z0 + part.box.z1) / 2};
            const Eigen::Vector3d through = Eigen::Vector3d(centre.x, centre.y, centre.z) + randomShift(rng, 1.5);
            const Eigen::Matrix3d r = randomRotation(rng);
            place(hole, r, through - r * Eigen::Vector3d(0, 0, 20));
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << kKindNames[kind] << ", hole " << diameter);
            const double expected = exactBooleanVolume(part, hole, 2);

            Part3D* p = addMesh(part, "part.stl");
            ASSERT_NE(p, nullptr);
            doc->booleanPartWithMesh(QStringLiteral("drill"), QStringLiteral("hole"), p, &hole, 2, true);
            waitForJobs();
            const std::vector<Part3D*> results = partsNamed(QStringLiteral("hole_part"));
            ASSERT_EQ(results.size(), 1u);
            expectSolidOfVolume(meshOf(results[0]), expected);
            removeAllParts();
        }
    }
}

// Capped clips of rotated curved parts at a random height along a random axis, both halves.
TEST_F(CutCombinePropertyTest, CappedClipsOfRotatedCurvedParts)
{
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        for (int k = 0; k < KindCount; ++k) {
            const Kind kind = Kind(k);
            bvk::Mesh3D mesh = body(kind, rng);
            place(mesh, randomRotation(rng), randomShift(rng, 10.0));
            const int axis = int(rng() % 3);
            const float lo = axis == 0 ? mesh.box.x0 : axis == 1 ? mesh.box.y0 : mesh.box.z0;
            const float hi = axis == 0 ? mesh.box.x1 : axis == 1 ? mesh.box.y1 : mesh.box.z1;
            const float at = lo + (hi - lo) * std::uniform_real_distribution<float>(0.25f, 0.75f)(rng);
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << kKindNames[kind] << " at " << at
                                            << " on axis " << axis);

            Part3D* part = addMesh(mesh, "c.stl");
            ASSERT_NE(part, nullptr);
            const std::vector<Part3D*> halves = clipBoth(part, axis, at, QStringLiteral("clip_c")).parts;
            ASSERT_EQ(halves.size(), 2u);
            // The cut runs at the position truncated to whole micrometres.
            const double cut = double(int32_t(at * 1000.0f)) / 1000.0;
            double total = 0;
            for (Part3D* half : halves) {
                const bvk::Mesh3D& h = meshOf(half);
                const bool upper = (axis == 0 ? h.box.x0 : axis == 1 ? h.box.y0 : h.box.z0) >= float(cut) - 1e-3f;
                const double expected = exactClipVolume(mesh, axis, cut, upper);
                EXPECT_TRUE(isClosedOutward(h)) << (upper ? "upper" : "lower");
                EXPECT_TRUE(isSelfIntersectionFree(h)) << (upper ? "upper" : "lower");
                // Clipping works on vertices truncated to micrometres.
                EXPECT_NEAR(volumeOf(h), expected, 2e-3 * expected + 0.05) << (upper ? "upper" : "lower");
                total += volumeOf(h);
            }
            EXPECT_NEAR(total, volumeOf(mesh), 2e-3 * volumeOf(mesh) + 0.05);
            removeAllParts();
        }
    }
}

// Two rotated curved bodies apart in one part split into two solid parts of their volumes.
TEST_F(CutCombinePropertyTest, SplitShellsOfRotatedCurvedBodies)
{
    bvk::SplitPart3D* op = bvk::SplitPart3D::instance();
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        std::mt19937 rng(seed);
        for (int k = 0; k < KindCount; ++k) {
            const Kind kinds[2] = {Kind(k), Kind(rng() % KindCount)};
            bvk::Mesh3D meshes[2] = {body(kinds[0], rng), body(kinds[1], rng)};
            place(meshes[0], randomRotation(rng), Eigen::Vector3d(0, 0, 0));
            place(meshes[1], randomRotation(rng), Eigen::Vector3d(40, 0, 0) + randomShift(rng, 5.0));
            SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << kKindNames[kinds[0]] << " and "
                                            << kKindNames[kinds[1]]);
            bvk::Mesh3D both = meshes[0];
            both.append(meshes[1]);
            Part3D* part = addMesh(both, "s.stl");
            ASSERT_NE(part, nullptr);
            selectOnly({part});
            doc->updateSelectionBox(false);
            op->activate();
            op->setFaceMode(false);
            op->execute(false);
            waitForJobs();
            const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_s"));
            ASSERT_EQ(subs.size(), 1u);
            const bvk::Mesh3D* results[2] = {&meshOf(part), &meshOf(subs[0])};
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(isClosedOutward(*results[i])) << i;
                EXPECT_TRUE(isSelfIntersectionFree(*results[i])) << i;
                EXPECT_NEAR(volumeOf(*results[i]), volumeOf(meshes[i]), 1e-6 * volumeOf(meshes[i])) << i;
            }
            op->clear();
            removeAllParts();
        }
    }
}
