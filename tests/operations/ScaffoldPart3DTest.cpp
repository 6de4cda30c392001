// Scaffold orientation: tilted plates end flat, the step guard, the upside-down turn by face
// majority, the mirror halves of a footprint, the job's rows and one undo step, and the plain
// turns of the selection.
#include "geometry/Math3D.h"
#include "geometry/RasterGrid2D.h"
#include "operations/ScaffoldPart3D.h"
#include "params/ScaffoldParam.h"
#include "tests/operations/PackFixtures.h"

#include <cmath>
#include <cstring>

using bvk::MirrorScore;
using bvk::ScaffoldParam;
using bvk::ScaffoldPart3D;

namespace {

// Radians in one degree (pi / 180), for the test angles, which are written in degrees.
constexpr double kDegree = 0.01745329252;

// A plate 20 x 10 x 2 at the origin; fanTop splits its top into four triangles about the centre,
// so that more faces look up than down.
bvk::Mesh3D plateMesh(bool fanTop)
{
    bvk::Mesh3D m = boxMesh(P3(0.f, 0.f, 0.f), P3(20.f, 10.f, 2.f));
    if (!fanTop)
        return m;
    // The fan adds a ninth point, index 8, in the middle of the top. The face list relies on the
    // box corners being numbered with x in bit 0, y in bit 1 and z in bit 2: corners 4, 5, 7 and 6
    // run round the top. The result has four faces up, two down and eight on the sides, and is
    // still closed.
    std::vector<P3> points;
    for (const auto& v : m.vertices)
        points.push_back(v.position);
    points.push_back(P3(10.f, 5.f, 2.f));
    return makeMesh(points, {{0, 2, 3}, {0, 3, 1}, {4, 5, 8}, {5, 7, 8}, {7, 6, 8}, {6, 4, 8}, {0, 1, 5}, {0, 5, 4},
                             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
}

// Every test starts from the default parameters and leaves them behind. The parameter set is
// static on the operation, so a value changed in one test would otherwise reach the next.
class ScaffoldTest : public PackTest
{
protected:
    ScaffoldPart3D* op = nullptr;

    void SetUp() override
    {
        PackTest::SetUp();
        op = ScaffoldPart3D::instance();
        ScaffoldPart3D::setParam(nullptr);
    }
    void TearDown() override
    {
        ScaffoldPart3D::setParam(nullptr);
        PackTest::TearDown();
    }
    // The plate turned by angle (degrees) about the world axis, selected.
    Part3D* addTiltedPlate(int axis, double degrees, bool fanTop = false)
    {
        // A failed add comes back as null, which the callers assert on before they use the part.
        Part3D* part = addMesh(plateMesh(fanTop), "plate");
        if (!part)
            return nullptr;
        float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        gf_rotateMatrixAxis(r, axis, degrees * kDegree);
        // The scene lock is held while the pose and the selection change.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        part->applyMatrix(r);
        PartsManager::setSelected(part->id, true);
        return part;
    }
    // Extents of the part's box after the pose m.
    static P3 extentsUnder(const Part3D* part, const float m[16])
    {
        // The pose is applied to a copy of the matrix and measured into a local box, so the part
        // keeps its own matrix and box.
        float t[16];
        std::memcpy(t, part->trfm, sizeof(t));
        gf_multMatrix4(t, m);
        bvk::Primitive<3, 2, float> box;
        part->computeBox(box, t);
        return P3(box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0);
    }
    static bool onlyRightAngles(const float m[16])
    {
        // Entries of a rotation lie between -1 and 1, so being within 1e-5 of an integer means -1,
        // 0 or 1: quarter turns only. Even a 5 degree turn fails, as its cosine 0.9962 is 0.0038
        // off.
        for (int i = 0; i < 16; ++i)
            if (std::fabs(m[i] - std::round(m[i])) > 1e-5f)
                return false;
        return true;
    }
};

TEST_F(ScaffoldTest, TiltedPlateEndsFlat)
{
    struct Case {
        int axis;
        double degrees;
    } cases[] = {{0, 35.0}, {1, 20.0}, {0, -50.0}, {1, 65.0}};
    for (const Case& c : cases) {
        Part3D* part = addTiltedPlate(c.axis, c.degrees);
        ASSERT_TRUE(part);
        float m[16];
        ScaffoldPart3D::computePartPose(m, part, 5, 0.05f);
        const P3 e = extentsUnder(part, m);
        EXPECT_NEAR(e.z, 2.f, 0.01f) << c.axis << " " << c.degrees;
        // Which way the long side points in the plane is left open, so the larger of x and y is
        // compared with 20 and the smaller with 10.
        EXPECT_NEAR(std::max(e.x, e.y), 20.f, 0.01f) << c.axis << " " << c.degrees;
        EXPECT_NEAR(std::min(e.x, e.y), 10.f, 0.01f) << c.axis << " " << c.degrees;
        PartsManager::removePart(part->id);
    }
}

TEST_F(ScaffoldTest, StepsWithoutACountDoNoBoxSearch)
{
    Part3D* part = addTiltedPlate(0, 35.0);
    ASSERT_TRUE(part);
    // 0 would divide by zero; 91 and 90 leave a count of 0 and 1: only the start pose.
    for (int step : {0, -5, 90, 91}) {
        float m[16];
        ScaffoldPart3D::computePartPose(m, part, step, 0.05f);
        EXPECT_TRUE(onlyRightAngles(m)) << step;
        // A 35 degree tilt about X gives a box of 20 x 9.34 x 7.37, and quarter turns only swap
        // these extents, so the height cannot fall to the plate's 2.
        EXPECT_GT(extentsUnder(part, m).z, 2.5f) << step;
    }
    // The counter-check: with a usable step the same part does get an oblique turn, so the loop
    // above does not pass merely because nothing ever turns.
    float m[16];
    ScaffoldPart3D::computePartPose(m, part, 5, 0.05f);
    EXPECT_FALSE(onlyRightAngles(m));
}

TEST_F(ScaffoldTest, MoreFacesUpTurnsThePlateOver)
{
    struct Case {
        bool fanTop;
        float zz; // m[10]: +1 kept upright, -1 upside down
    } cases[] = {{false, 1.f}, {true, -1.f}};
    // The plain plate has two faces up and two down, and this tie keeps it upright; the fan has
    // four against two and is turned over.
    for (const Case& c : cases) {
        Part3D* part = addTiltedPlate(0, 0.0, c.fanTop);
        ASSERT_TRUE(part);
        float m[16];
        ScaffoldPart3D::computePartPose(m, part, 5, 0.05f);
        // Lying flat already: no quarter turn about X or Y, only the turns of the last steps.
        EXPECT_NEAR(m[10], c.zz, 1e-5f) << c.fanTop;
        EXPECT_NEAR(m[2], 0.f, 1e-5f);
        EXPECT_NEAR(m[6], 0.f, 1e-5f);
        PartsManager::removePart(part->id);
    }
}

TEST_F(ScaffoldTest, PartWithoutMeshKeepsTheIdentity)
{
    // Left uninitialised on purpose: the identity has to be written by the call even when there is
    // no part.
    float m[16];
    ScaffoldPart3D::computePartPose(m, nullptr, 5, 0.05f);
    EXPECT_TRUE(gf_isIdentity4(m));
}

TEST_F(ScaffoldTest, MirrorHalvesLeaveTheMiddleOut)
{
    // Columns 0-1 and 3-4 mirror each other; the middle column 2 of the odd width holds a cell
    // that would spoil the left-right score if it were counted.
    struct Case {
        std::vector<bvk::Point<2, int>> cells;
        int axis;
        bool secondHalfLarger;
        // The expected values equal the share of positions along the mirror line at which both
        // halves agree: four of five columns give 0.8, one of three rows gives 1/3.
        float ratio;
    } cases[] = {
        {{{0, 0}, {0, 1}, {0, 2}, {1, 1}, {4, 0}, {4, 1}, {4, 2}, {3, 1}, {2, 0}}, 0, false, 1.f},
        // Rows 0 and 2 of the same cells; row 1 is the middle: [2 0 2 0 2] against [2 0 0 0 2].
        {{{0, 0}, {0, 1}, {0, 2}, {1, 1}, {4, 0}, {4, 1}, {4, 2}, {3, 1}, {2, 0}}, 1, false, 0.8f},
        // The right half spans three rows, the left one: the second half is larger, one cell of
        // three matches.
        {{{0, 1}, {4, 0}, {4, 1}, {4, 2}}, 0, true, 1.f / 3.f},
    };
    for (const Case& c : cases) {
        bvk::RasterGrid2D raster;
        bvk::Primitive<2, 2, int> box;
        raster.fromPoints(box, c.cells, 2);
        const MirrorScore s = gf_mirrorSymmetry(raster, c.axis);
        EXPECT_EQ(s.secondHalfLarger, c.secondHalfLarger) << c.axis;
        EXPECT_NEAR(s.ratio, c.ratio, 1e-6f) << c.axis;
    }
    // With no cells there is nothing to divide by; the score has to be 0, not a NaN.
    bvk::RasterGrid2D empty;
    EXPECT_EQ(gf_mirrorSymmetry(empty, 0).ratio, 0.f);
}

TEST_F(ScaffoldTest, NullParameterLeavesTheDefaults)
{
    ScaffoldParam changed;
    changed.angle = 30.f;
    changed.error = 0.2f;
    changed.step = 10;
    ScaffoldPart3D::setParam(&changed);
    // Shows that the changed set arrived, so the default values checked below really come from the
    // null call.
    EXPECT_EQ(ScaffoldPart3D::param().step, 10);
    ScaffoldPart3D::setParam(nullptr);
    EXPECT_FLOAT_EQ(ScaffoldPart3D::param().angle, 60.f);
    EXPECT_FLOAT_EQ(ScaffoldPart3D::param().error, 0.05f);
    EXPECT_EQ(ScaffoldPart3D::param().step, 5);
}

TEST_F(ScaffoldTest, JobOrientsAndLinesUpTheSameOnOneThreadAndEight)
{
    std::vector<Part3D*> parts = {addTiltedPlate(0, 35.0), addTiltedPlate(1, 20.0, true), addTiltedPlate(0, 0.0),
                                  addTiltedPlate(1, -40.0)};
    // The job overwrites the matrices, so the start poses are kept to give both runs the same
    // input.
    std::vector<std::vector<float>> start;
    for (Part3D* part : parts) {
        ASSERT_TRUE(part);
        start.emplace_back(part->trfm, part->trfm + 16);
    }
    const auto plate = bvk::Bench3D::instance()->param.box();
    std::vector<std::vector<float>> layouts[2];
    const int threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
        for (size_t i = 0; i < parts.size(); ++i) {
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            std::memcpy(parts[i]->trfm, start[i].data(), sizeof(float) * 16);
            // The box is stored apart from the matrix and has to be recomputed with it, or the
            // second run would start from the boxes of the first.
            parts[i]->computeBox(parts[i]->box, parts[i]->trfm);
        }
        hub->threadCount = uint8_t(threads[run]);
        ASSERT_TRUE(op->runScaffoldJob(parts));
        doc->waitForPass();
        for (Part3D* part : parts) {
            layouts[run].emplace_back(part->trfm, part->trfm + 16);
            EXPECT_NEAR(part->box.z1 - part->box.z0, 2.f, 0.01f);
            EXPECT_NEAR(part->box.z0, 0.f, 1e-3f);
            // The parts are lined up beside the build plate, at least 5 beyond its high x edge;
            // 1e-3 allows for rounding.
            EXPECT_GE(part->box.x0, plate.x1 + 5.f - 1e-3f);
        }
    }
    // Compared bit for bit, not within a tolerance: the number of threads must not change even the
    // rounding.
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(std::memcmp(layouts[0][i].data(), layouts[1][i].data(), sizeof(float) * 16), 0) << i;
}

TEST_F(ScaffoldTest, CancelledJobStillLinesEveryPartUp)
{
    std::vector<Part3D*> parts = {addTiltedPlate(0, 35.0), addTiltedPlate(1, 20.0)};
    const auto plate = bvk::Bench3D::instance()->param.box();
    // Set before the start, so no part gets its orientation search; the job still reports success
    // and the lining up still runs.
    hub->cancelled = true;
    ASSERT_TRUE(op->runScaffoldJob(parts));
    doc->waitForPass();
    hub->cancelled = false;
    for (Part3D* part : parts) {
        EXPECT_GT(part->box.z1 - part->box.z0, 2.5f); // not turned
        EXPECT_GE(part->box.x0, plate.x1 + 5.f - 1e-3f);
    }
}

TEST_F(ScaffoldTest, ExecuteIsOneUndoStep)
{
    std::vector<Part3D*> parts = {addTiltedPlate(0, 35.0), addTiltedPlate(1, 20.0), addTiltedPlate(0, 10.0)};
    // Records the tilted poses as the state that the undo below returns to.
    commitBaseline();
    EXPECT_FALSE(op->isEmpty());
    std::vector<std::vector<float>> start;
    std::vector<uint16_t> ids;
    for (const Part3D* part : parts) {
        start.emplace_back(part->trfm, part->trfm + 16);
        // The parts are looked up again by id after the undo, since the old pointers may no longer
        // hold.
        ids.push_back(part->id);
    }
    const int before = snapshots();
    op->execute(false);
    waitForJobs();
    // Three parts are turned and moved, yet only one snapshot is added.
    EXPECT_EQ(snapshots(), before + 1);
    for (const Part3D* part : parts)
        EXPECT_NEAR(part->box.z1 - part->box.z0, 2.f, 0.01f);
    ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
    waitForJobs();
    for (size_t i = 0; i < ids.size(); ++i) {
        const Part3D* part = PartsManager::findPart(ids[i]);
        ASSERT_TRUE(part);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(part->trfm[k], start[i][size_t(k)], 1e-4f) << i << " " << k;
    }
}

TEST_F(ScaffoldTest, NoSelectedPartDoesNothing)
{
    addTiltedPlate(0, 35.0);
    // The helper selects its plate, so the selection has to be dropped again here.
    PartsManager::setSelected(0, false);
    EXPECT_TRUE(op->isEmpty());
    // Counting started jobs shows that execute returns without starting one, not just that the
    // plate stays put.
    const uint64_t jobs = jobsStarted();
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(jobsStarted(), jobs);
}

TEST_F(ScaffoldTest, PlainTurnsKeepEachBoxCentre)
{
    // The plate 20 x 10 x 2 turned about its own box centre.
    const float s60 = float(std::sin(60.0 * kDegree)), c60 = 0.5f;
    struct Case {
        void (ScaffoldPart3D::*turn)();
        // The first case uses the default angle of 60 degrees about X: y becomes 10 x 0.5 + 2 x
        // 0.866 = 6.73 and z 10 x 0.866 + 2 x 0.5 = 9.66. The other two only keep or swap extents.
        P3 extents;
    } cases[] = {
        {&ScaffoldPart3D::adjustParts, P3(20.f, 10.f * c60 + 2.f * s60, 10.f * s60 + 2.f * c60)},
        {&ScaffoldPart3D::rotateXBy180, P3(20.f, 10.f, 2.f)},
        {&ScaffoldPart3D::rotateZBy90, P3(10.f, 20.f, 2.f)},
    };
    for (const Case& c : cases) {
        Part3D* part = addTiltedPlate(0, 0.0);
        ASSERT_TRUE(part);
        {
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            // Away from the origin and raised, so that a turn about the world origin or a drop to
            // the platform would shift the centre and show.
            part->translate(P3(-40.f, 30.f, 5.f));
        }
        // A copy, because the turn changes the part's box; the reference taken afterwards reads
        // the live one.
        const auto before = part->box;
        (op->*c.turn)();
        doc->waitForPass();
        const auto& after = part->box;
        EXPECT_NEAR(after.x1 - after.x0, c.extents.x, 1e-3f);
        EXPECT_NEAR(after.y1 - after.y0, c.extents.y, 1e-3f);
        EXPECT_NEAR(after.z1 - after.z0, c.extents.z, 1e-3f);
        // The sum of both ends is twice the centre, so equal sums mean an unmoved centre.
        EXPECT_NEAR(after.x0 + after.x1, before.x0 + before.x1, 1e-3f);
        EXPECT_NEAR(after.y0 + after.y1, before.y0 + before.y1, 1e-3f);
        EXPECT_NEAR(after.z0 + after.z1, before.z0 + before.z1, 1e-3f);
        PartsManager::removePart(part->id);
    }
}

} // namespace
