// A sphere resting on a box's top face at one vertex, the pair turned and scaled as a whole,
// through the layout's boolean job and through the wrapper's booleans directly: nothing
// crashes or hangs, nothing stored loses a body, and what is stored is a sound solid of the
// exact volume; an exact result of no volume is refused with the part unchanged.

#include "operations/BooleanPart3D.h"
#include "tests/operations/ExactVolumes.h"
#include "tests/operations/ResultChecks.h"
#include "tests/operations/TrialBodies.h"

#include <QSignalSpy>

#include <cmath>

namespace {

// The sanitizer build runs a few seeds.
#if defined(NDEBUG)
constexpr unsigned kJobSeeds = 6;
constexpr unsigned kWrapperSeeds = 8;
#else
constexpr unsigned kJobSeeds = 2;
constexpr unsigned kWrapperSeeds = 2;
#endif

struct RestingPair {
    bvk::Mesh3D box;
    bvk::Mesh3D sphere;
};

// Box and sphere of the given sizes, the sphere turned at random and lowered onto the box's top
// face near its middle, then both turned (when turned) and scaled together.
RestingPair restingPair(std::mt19937& rng, const P3& boxSize, float diameter, double scale, bool turned)
{
    RestingPair pair;
    pair.box = trials::boxBody(boxSize);
    pair.sphere = trials::sphereBody(diameter, 3 + int(rng() % 3), trials::randomRotation(rng));
    std::uniform_real_distribution<double> off(-0.2, 0.2);
    trials::lowerOnto(pair.sphere, off(rng) * boxSize.x, off(rng) * boxSize.y, boxSize.z);
    const Eigen::Matrix3d r = turned ? trials::randomRotation(rng) : Eigen::Matrix3d::Identity();
    const Eigen::Vector3d shift = turned ? Eigen::Vector3d(3.7, -2.1, 5.3) : Eigen::Vector3d::Zero();
    trials::place(pair.box, r, shift, scale);
    trials::place(pair.sphere, r, shift, scale);
    return pair;
}

const char* const kOpNames[] = {"union", "intersection", "difference"};
const char* const kResultNames[] = {"box⊕ball", "box◷ball", "box⊖ball"};

} // namespace

class RestingBodiesTest : public OperationTest
{
protected:
    void TearDown() override
    {
        bvk::BooleanPart3D::instance()->clear();
        OperationTest::TearDown();
    }
};

// The pair (box 8.83 mm3, sphere 1.38 mm3 at scale 0.12) and others at scales 0.1 to
// 10, axis-aligned and turned, by each boolean through the layout's job.
TEST_F(RestingBodiesTest, SphereRestingOnBoxThroughTheBooleanJob)
{
    const double scales[] = {0.12, 0.1, 1.0, 3.3, 10.0};
    int stored = 0;
    int refused = 0;
    for (unsigned seed = 1; seed <= kJobSeeds; ++seed) {
        for (double scale : scales) {
            std::mt19937 rng(seed * 7919u + unsigned(scale * 100));
            const RestingPair pair = restingPair(rng, {20.66f, 20.66f, 12.0f}, 11.5f, scale, seed % 2 == 0);
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", scale " << scale << ", " << kOpNames[op]);
                // NaN where the exact result is no manifold solid (bodies touching at a point).
                const double expected = exactBooleanVolume(pair.box, pair.sphere, op);
                Part3D* a = addMesh(pair.box, "box.stl");
                Part3D* b = addMesh(pair.sphere, "ball.stl");
                ASSERT_TRUE(a && b);
                const int before = snapshots();
                QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
                doc->booleanParts(QStringLiteral("布尔运算"), a, b, op, true);
                waitForJobs();
                const std::vector<Part3D*> results = partsNamed(QString::fromUtf8(kResultNames[op]));
                const double boxVolume = volumeOf(pair.box);
                if (results.empty()) {
                    ++refused;
                    EXPECT_EQ(messages.count(), 1);
                    EXPECT_EQ(snapshots(), before);
                    // Only a result of no volume, or none that is a manifold, may be refused.
                    if (!std::isnan(expected))
                        EXPECT_LT(expected, 1e-4 * boxVolume) << "refused a result of " << expected;
                } else {
                    ++stored;
                    ASSERT_EQ(results.size(), 1u);
                    const bvk::Mesh3D& mesh = meshOf(results[0]);
                    EXPECT_TRUE(isSolid(mesh));
                    if (!std::isnan(expected))
                        EXPECT_NEAR(volumeOf(mesh), expected, 0.01 * expected) << "box " << boxVolume;
                }
                removeAllParts();
            }
        }
    }
    EXPECT_GT(stored, 0);
    RecordProperty("stored", stored);
    RecordProperty("refused", refused);
}

// The same pairs through the wrapper's booleans: with the rounding alone (as the feature peel
// and the tie rods use them) a result is sound or refused; through gf_cgalBooleanSolid (the
// layout's jobs, the drill, the clip and the labels) only a result of no volume is refused.
TEST_F(RestingBodiesTest, SphereRestingOnBoxThroughTheWrapper)
{
    const double scales[] = {0.12, 1.0, 10.0};
    for (unsigned seed = 1; seed <= kWrapperSeeds; ++seed) {
        for (double scale : scales) {
            std::mt19937 rng(seed * 104729u + unsigned(scale * 100));
            const RestingPair pair = restingPair(rng, {20.66f, 20.66f, 12.0f}, 11.5f, scale, seed % 2 == 1);
            for (int op = 0; op < 3; ++op) {
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", scale " << scale << ", " << kOpNames[op]);
                const double expected = exactBooleanVolume(pair.box, pair.sphere, op);
                bvk::CgalMesh3D a, b, out;
                ASSERT_TRUE(gf_meshToCgalMesh(pair.box, a, nullptr));
                ASSERT_TRUE(gf_meshToCgalMesh(pair.sphere, b, nullptr));
                const bool ran = op == 0 ? a.execUnion(out, b) : op == 1 ? a.execIntersection(out, b)
                                                                         : a.execDifference(out, b);
                bvk::Mesh3D rounded;
                if (ran && gf_cgalSolidOutput(out, rounded)) {
                    EXPECT_TRUE(isSolid(rounded));
                    EXPECT_NEAR(volumeOf(rounded), expected, 0.01 * expected);
                }
                bvk::Mesh3D result;
                bvk::CgalMesh3D::Fault fault = bvk::CgalMesh3D::Fault::None;
                if (gf_cgalBooleanSolid(a, b, op, result, fault)) {
                    EXPECT_TRUE(isSolid(result));
                    EXPECT_NEAR(volumeOf(result), expected, 0.01 * expected);
                } else {
                    EXPECT_EQ(fault, bvk::CgalMesh3D::Fault::Empty);
                    EXPECT_LT(expected, 1e-4 * volumeOf(pair.box)) << "refused a result of " << expected;
                }
            }
        }
    }
}

// Bodies touching at one vertex each, the pair turned and scaled: their union is stored (the
// bodies side by side, parted by at most the rounding shift) with the exact volume. Prisms and
// boxes have corners whose faces point far apart: no single face's normal parts them.
TEST_F(RestingBodiesTest, BodiesTouchingAtAVertexUnite)
{
    const auto prism = [](std::mt19937& rng) {
        std::uniform_real_distribution<float> size(3.f, 14.f);
        bvk::TriangleSoup soup;
        bvk::makeCylinderMesh(soup, {size(rng), size(rng), size(rng)}, 3 + int(rng() % 3), true, true);
        return trials::meshOfSoup(soup);
    };
    const double scales[] = {0.1, 1.0, 5.9};
    int seeds = 0;
    for (unsigned seed = 1; seed <= 4 * kWrapperSeeds; ++seed) {
        for (double scale : scales) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", scale " << scale);
            std::mt19937 rng(seed * 31337u);
            bvk::Mesh3D a = prism(rng);
            bvk::Mesh3D b = seed % 2 ? prism(rng) : trials::curvedBody(trials::Kind(rng() % trials::KindCount), rng);
            trials::place(a, trials::randomRotation(rng), Eigen::Vector3d::Zero());
            trials::place(b, trials::randomRotation(rng), Eigen::Vector3d::Zero());
            trials::touchAlong(a, b, trials::randomRotation(rng) * Eigen::Vector3d::UnitX());
            const Eigen::Matrix3d r = trials::randomRotation(rng);
            trials::place(a, r, Eigen::Vector3d(11.3, -7.9, 4.2), scale);
            trials::place(b, r, Eigen::Vector3d(11.3, -7.9, 4.2), scale);
            const double expected = exactBooleanVolume(a, b, 0);
            if (std::isnan(expected))
                continue;
            ++seeds;
            bvk::CgalMesh3D wa, wb;
            ASSERT_TRUE(gf_meshToCgalMesh(a, wa, nullptr));
            ASSERT_TRUE(gf_meshToCgalMesh(b, wb, nullptr));
            bvk::Mesh3D result;
            bvk::CgalMesh3D::Fault fault = bvk::CgalMesh3D::Fault::None;
            EXPECT_TRUE(gf_cgalBooleanSolid(wa, wb, 0, result, fault)) << "fault " << int(fault);
            if (result.faces.empty())
                continue;
            EXPECT_TRUE(isSolid(result));
            EXPECT_NEAR(volumeOf(result), expected, 0.01 * expected);
        }
    }
    EXPECT_GT(seeds, 0);
}

namespace {

// Body b placed against body a, both regular prisms standing on z = 0, centred on Z (4 sides:
// boxes).
struct Contact {
    const char* name;
    P3 a, b;               // sizes
    int aSides, bSides;
    Eigen::Vector3d shift; // of b, in units of a's size
};

bvk::Mesh3D prismBody(const P3& size, int sides)
{
    if (sides == 4)
        return trials::boxBody(size);
    bvk::TriangleSoup soup;
    bvk::makeCylinderMesh(soup, size, sides, true, true);
    return trials::meshOfSoup(soup);
}

} // namespace

// Unions of boxes and cylinders that share a face (whole or in part), an edge, a line or a
// corner, axis-aligned and turned, at scales 0.1 to 10, through the layout's boolean job: the
// exact union has volume, so it is stored, closed, outward, free of self-intersections (CGAL)
// and within 1 % of the exact kernel's volume.
TEST_F(RestingBodiesTest, FlushTouchingAndRestingUnionsAreStored)
{
    const Contact contacts[] = {
        {"box standing on a larger box's top", {8, 6, 4}, {3, 2.5f, 5}, 4, 4, {0.2, -0.1, 1}},
        {"box hanging over the top's edge", {8, 6, 4}, {5, 3, 2}, 4, 4, {0.4, 0.1, 1}},
        {"equal boxes sharing a whole side", {4, 4, 4}, {4, 4, 4}, 4, 4, {1, 0, 0}},
        {"equal boxes stacked", {3, 5, 2}, {3, 5, 2}, 4, 4, {0, 0, 1}},
        {"boxes sharing part of a side", {6, 4, 3}, {6, 2, 5}, 4, 4, {1, 0.3, 0}},
        {"boxes sharing an edge", {4, 4, 4}, {3, 4, 3}, 4, 4, {0.875, 0, 1}},
        {"boxes touching at a corner", {4, 4, 4}, {2, 2, 2}, 4, 4, {0.75, 0.75, 1}},
        {"cylinder standing on a box", {8, 6, 4}, {3, 3, 5}, 4, 24, {0.1, 0.1, 1}},
        {"equal cylinders stacked", {5, 5, 3}, {5, 5, 3}, 24, 24, {0, 0, 1}},
        {"box standing on a cylinder's top", {6, 6, 3}, {2, 3, 2}, 30, 4, {0.1, -0.1, 1}},
        {"cylinder beside a box along a line", {4, 4, 4}, {4, 4, 6}, 4, 24, {1, 0, 0}},
    };
    // The sanitizer build takes the turned pairs at the smallest and largest scale.
#if defined(NDEBUG)
    const double scales[] = {0.1, 1.0, 9.7};
    const unsigned firstTurn = 0;
#else
    const double scales[] = {0.1, 9.7};
    const unsigned firstTurn = 1;
#endif
    for (const Contact& c : contacts) {
        for (double scale : scales) {
            for (unsigned turn = firstTurn; turn < 2; ++turn) {
                SCOPED_TRACE(testing::Message() << c.name << ", scale " << scale << (turn ? ", turned" : ""));
                std::mt19937 rng(unsigned(scale * 10) + 97 * turn);
                bvk::Mesh3D a = prismBody(c.a, c.aSides);
                bvk::Mesh3D b = prismBody(c.b, c.bSides);
                trials::place(b, Eigen::Matrix3d::Identity(), c.shift.cwiseProduct(Eigen::Vector3d(c.a.x, c.a.y, c.a.z)));
                const Eigen::Matrix3d r = turn ? trials::randomRotation(rng) : Eigen::Matrix3d::Identity();
                trials::place(a, r, Eigen::Vector3d(4.1, -2.3, 0.7), scale);
                trials::place(b, r, Eigen::Vector3d(4.1, -2.3, 0.7), scale);
                const double expected = exactBooleanVolume(a, b, 0);
                // Bodies touching along an edge or at a point have no manifold exact union:
                // they are judged by the sum of their volumes.
                const double judged = std::isnan(expected) ? volumeOf(a) + volumeOf(b) : expected;
                ASSERT_GT(judged, 0.0);
                Part3D* pa = addMesh(a, "a.stl");
                Part3D* pb = addMesh(b, "b.stl");
                ASSERT_TRUE(pa && pb);
                QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
                doc->booleanParts(QStringLiteral("布尔运算"), pa, pb, 0, true);
                waitForJobs();
                const std::vector<Part3D*> results = partsNamed(QString::fromUtf8("a⊕b"));
                ASSERT_EQ(results.size(), 1u) << (messages.isEmpty() ? std::string("no message")
                                                                     : messages.front().at(0).toString().toStdString());
                const bvk::Mesh3D& mesh = meshOf(results[0]);
                EXPECT_TRUE(isClosedOutward(mesh));
                EXPECT_TRUE(isSelfIntersectionFree(mesh));
                EXPECT_NEAR(volumeOf(mesh), judged, 0.01 * judged);
                removeAllParts();
            }
        }
    }
}
