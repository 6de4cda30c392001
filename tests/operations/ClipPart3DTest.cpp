// Plane clip of a cube 0..10 on every axis: kept halves, caps, names and the preview ranges.

#include "operations/ClipPart3D.h"
#include "geometry/Math3D.h"
#include "tests/operations/ResultChecks.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>

using bvk::ClipPart3D;
using bvk::OperationState;

// Each test starts with one cube of edge 10 picked in the clip operation, which is a singleton.
// Planes, flags and the pick would pass from test to test, so they are reset on the way in, and
// the planes and the pick again on the way out.
class ClipPart3DTest : public OperationTest
{
protected:
    ClipPart3D* op = nullptr;
    Part3D* cube = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = ClipPart3D::instance();
        // The preview quad is filled only while this is on; the range test relies on it.
        op->setShowPlane(true);
        op->fillSection = false;
        op->keepBoth = false;
        for (int i = 0; i < 3; ++i)
            op->setPlane(i, false, false, 0);
        cube = add(10, 0, "cube.stl");
        selectOnly({cube});
        // Activating takes over the current selection as the picked part, so the cube has to be
        // selected first.
        op->activate();
        ASSERT_EQ(OperationState::instance().pickedPart, cube);
    }
    void TearDown() override
    {
        // Lets go of the picked part before the base fixture is taken down.
        op->clear();
        op->setShowPlane(false);
        for (int i = 0; i < 3; ++i)
            op->setPlane(i, false, false, 0);
        OperationTest::TearDown();
    }
    // Runs one cut with a single active plane. All three planes are switched off first, since the
    // one from an earlier call would otherwise cut as well. The result can be inspected on return
    // because the job has been waited for.
    void cut(int axis, bool reverse, float at, bool backup)
    {
        for (int i = 0; i < 3; ++i)
            op->setPlane(i, false, false, 0);
        op->setPlane(axis, true, reverse, at);
        op->execute(backup);
        waitForJobs();
    }
    static float low(const bvk::Primitive<3, 2, float>& b, int axis) { return axis == 0 ? b.x0 : axis == 1 ? b.y0 : b.z0; }
    static float high(const bvk::Primitive<3, 2, float>& b, int axis) { return axis == 0 ? b.x1 : axis == 1 ? b.y1 : b.z1; }
    // Bounds taken from the stored vertices themselves, so the tests measure the geometry and not
    // a box kept with the part.
    static bvk::Primitive<3, 2, float> boxOf(const bvk::Mesh3D& mesh)
    {
        bvk::Primitive<3, 2, float> box;
        for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
            box.extend(v.position);
        return box;
    }
};

TEST_F(ClipPart3DTest, HalvesByReverseAndKeepBothOnEveryAxis)
{
    struct Case {
        bool reverse;
        bool keepBoth;
        bool backup;
        std::vector<std::pair<float, float>> spans; // along the cut axis
    };
    // With the plane at 4, the plain cut keeps 4..10 and the reversed one 0..4. Keeping both
    // yields two parts with the upper one first, and the spans are matched by index, so that order
    // is checked too.
    const Case cases[] = {
        {false, false, false, {{4, 10}}},
        {true, false, true, {{0, 4}}},
        {false, true, false, {{4, 10}, {0, 4}}},
    };
    for (int axis = 0; axis < 3; ++axis)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " reverse " << c.reverse << " both " << c.keepBoth);
            // Remembered before the cut, because without backup the source part is removed and its
            // pointer must not be read afterwards.
            const uint16_t source = cube->id;
            op->keepBoth = c.keepBoth;
            const int before = snapshots();
            cut(axis, c.reverse, 4.0f, c.backup);
            // One snapshot for each run, even when it stores two halves.
            EXPECT_EQ(snapshots(), before + 1);
            std::vector<Part3D*> halves = partsNamed(QStringLiteral("clip_cube"));
            ASSERT_EQ(halves.size(), c.spans.size());
            for (size_t i = 0; i < halves.size(); ++i) {
                const bvk::Primitive<3, 2, float> box = boxOf(meshOf(halves[i]));
                // Exact comparison works because 0, 4 and 10 are all representable as floats.
                EXPECT_EQ(low(box, axis), c.spans[i].first);
                EXPECT_EQ(high(box, axis), c.spans[i].second);
                for (int other = 0; other < 3; ++other)
                    if (other != axis) {
                        EXPECT_EQ(low(box, other), 0.0f);
                        EXPECT_EQ(high(box, other), 10.0f);
                    }
            }
            EXPECT_EQ(PartsManager::findPart(source) != nullptr, c.backup);
            // Back to one cube, picked again.
            std::vector<int> ids;
            // Removal goes by id, so the ids are gathered while the halves still exist.
            for (Part3D* p : halves)
                ids.push_back(p->id);
            doc->removeParts(ids);
            waitForJobs();
            // Without backup the cut used up the cube and the next round needs a new one; with
            // backup the same cube goes on.
            if (!c.backup)
                cube = add(10, 0, "cube.stl");
            selectOnly({cube});
            // Brings the new selection into the operation, as activate did during set-up.
            op->updateParts();
            ASSERT_EQ(OperationState::instance().pickedPart, cube);
        }
}

TEST_F(ClipPart3DTest, CapsCloseBothHalvesFacingOutOnEveryAxis)
{
    op->fillSection = true;
    op->keepBoth = true;
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(testing::Message() << "axis " << axis);
        // Run with backup so that one cube serves all three axes; only the halves are removed
        // after each round.
        cut(axis, false, 4.0f, true);
        const std::vector<Part3D*> halves = partsNamed(QStringLiteral("clip_cube"));
        ASSERT_EQ(halves.size(), 2u);
        std::vector<double> volumes;
        for (Part3D* half : halves) {
            const bvk::Mesh3D& mesh = meshOf(half);
            EXPECT_TRUE(isSolid(mesh));
            volumes.push_back(volumeOf(mesh));
            // Cap faces lie at 4 and face away from the kept material.
            const bool upper = low(boxOf(mesh), axis) == 4.0f;
            int caps = 0;
            for (const bvk::Mesh3D::Face& f : mesh.faces) {
                const P3 p[3] = {mesh.vertices[f.corners[0]].position, mesh.vertices[f.corners[1]].position,
                                 mesh.vertices[f.corners[2]].position};
                // Indexing by axis from the address of x needs P3 to keep x, y and z as adjacent
                // floats; the normal below is read in the same way.
                const float* c[3] = {&p[0].x, &p[1].x, &p[2].x};
                // A side triangle can touch the plane with one or two corners; only one with all
                // three corners at 4 belongs to the cap.
                if (c[0][axis] != 4.0f || c[1][axis] != 4.0f || c[2][axis] != 4.0f)
                    continue;
                ++caps;
                const P3 n = gf_cross3f(p[1] - p[0], p[2] - p[0]);
                const float along = (&n.x)[axis];
                // The upper half fills 4..10, so out of the material means toward lower values and
                // a negative component. For the lower half the sign is the opposite.
                EXPECT_EQ(along < 0, upper);
            }
            // A square section takes at least two triangles. Without this count the direction
            // check would also pass on a half with no cap at all.
            EXPECT_GE(caps, 2);
        }
        // Sorted so that the smaller half comes first whatever the order of the parts: 4 * 10 * 10
        // = 400 and 6 * 10 * 10 = 600.
        std::sort(volumes.begin(), volumes.end());
        EXPECT_NEAR(volumes[0], 400.0, 400.0 * 1e-6);
        EXPECT_NEAR(volumes[1], 600.0, 600.0 * 1e-6);
        std::vector<int> ids;
        for (Part3D* p : halves)
            ids.push_back(p->id);
        doc->removeParts(ids);
        waitForJobs();
        selectOnly({cube});
        op->updateParts();
    }
}

TEST_F(ClipPart3DTest, AnXCutKeepsYAndZOfTheCube)
{
    op->keepBoth = true;
    cut(0, false, 4.0f, true);
    const std::vector<Part3D*> halves = partsNamed(QStringLiteral("clip_cube"));
    ASSERT_EQ(halves.size(), 2u);
    // Goes through single vertices, where the bounds test sees just the extremes. New points at x
    // = 4 may also lie on the diagonal of a face, for example at y = 4 or 6 with z = 0, so for
    // them one of the two coordinates on the surface is enough.
    for (Part3D* half : halves)
        for (const bvk::Mesh3D::Vertex& v : meshOf(half).vertices) {
            // Every vertex lies on the cube's surface; those off the cut keep their corner y, z.
            EXPECT_TRUE(v.position.y == 0 || v.position.y == 10 || v.position.z == 0 || v.position.z == 10)
                << v.position.y << ", " << v.position.z;
            if (v.position.x != 4.0f) {
                EXPECT_TRUE(v.position.y == 0 || v.position.y == 10) << v.position.y;
                EXPECT_TRUE(v.position.z == 0 || v.position.z == 10) << v.position.z;
            }
        }
}

TEST_F(ClipPart3DTest, ACutOutsideThePartStoresNothingAndKeepsTheSource)
{
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    const int before = snapshots();
    op->fillSection = true;
    // The cube ends at z = 10, so nothing lies above 20. The source has to survive although no
    // backup was asked for, with one message and no snapshot.
    cut(2, false, 20.0f, false);
    EXPECT_TRUE(partsNamed(QStringLiteral("clip_cube")).empty());
    EXPECT_NE(PartsManager::findPart(cube->id), nullptr);
    EXPECT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(snapshots(), before);

    // Reversed, the whole cube is on the kept side.
    cut(2, true, 20.0f, true);
    const std::vector<Part3D*> kept = partsNamed(QStringLiteral("clip_cube"));
    ASSERT_EQ(kept.size(), 1u);
    // Still the 12 triangles of the cube: the plane misses it, so there is nothing to split and,
    // with filling still on, no section to cap.
    EXPECT_EQ(meshOf(kept[0]).faces.size(), 12u);
}

TEST_F(ClipPart3DTest, OpenOrSelfIntersectingPartsAreNotCapped)
{
    bvk::Mesh3D crossed = makeCube(10, 20);
    // Appending puts both shells in one mesh without uniting them: each is closed, but x 20..30
    // and 25..35 run through each other.
    crossed.append(makeCube(10, 25));
    bvk::Mesh3D open = makeCube(10, 40);
    open.faces.pop_back();
    for (bvk::Mesh3D* mesh : {&crossed, &open}) {
        Part3D* part = doc->addPart(*mesh, QStringLiteral("bad.stl"), false);
        ASSERT_NE(part, nullptr);
        selectOnly({part});
        op->updateParts();
        ASSERT_EQ(OperationState::instance().pickedPart, part);
        // A new spy for each part, so the expected count of one does not include the message of
        // the previous round.
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        // Taken anew in each round, since the part from the round before stays in the list.
        const size_t count = PartsManager::parts().size();
        const size_t faces = meshOf(part).faces.size();
        op->fillSection = true;
        cut(2, false, 4.0f, false);
        EXPECT_EQ(PartsManager::parts().size(), count);
        // The part itself must come through untouched as well, not cut open and left without its
        // cap.
        EXPECT_EQ(meshOf(part).faces.size(), faces);
        EXPECT_EQ(messages.count(), 1);
    }
}

TEST_F(ClipPart3DTest, PlaneAndStepRanges)
{
    // Scales by 2, 1 and 0.5, turning the cube into a box of 20 x 10 x 5 so that a mix-up of axes
    // shows in the numbers.
    const float scale[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    cube->applyMatrix(scale);
    cube->computeBox(cube->box, cube->trfm);
    const std::pair<float, float> range = op->planeRange(2);
    EXPECT_EQ(range.first, 0.0f);
    EXPECT_EQ(range.second, 5.0f);
    // The quad reaches past the box by an eighth of its size on each side: 20 / 8 = 2.5 along x
    // and 10 / 8 = 1.25 along y.
    const P3 quad[4] = {{-2.5f, -1.25f, 0}, {22.5f, -1.25f, 0}, {22.5f, 11.25f, 0}, {-2.5f, 11.25f, 0}};
    ASSERT_EQ(op->quad.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(op->quad[i].x, quad[i].x) << i;
        EXPECT_FLOAT_EQ(op->quad[i].y, quad[i].y) << i;
        EXPECT_EQ(op->quad[i].z, quad[i].z) << i;
    }
    // X: the cut coordinate 0, the quad over y and z.
    EXPECT_EQ(op->planeRange(0), std::make_pair(0.0f, 20.0f));
    EXPECT_EQ(op->quad[0].x, 0.0f);
    // Half the height plus an eighth more of the whole: 2.5 + 3.125 = 5.625, which is 5 + 5 / 8.
    EXPECT_FLOAT_EQ(op->quad[2].z, 2.5f + 3.125f);
    // An axis beyond 2 gives an empty range.
    EXPECT_EQ(op->planeRange(3), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(op->stepRange(), std::make_pair(0, 100));

    // The preview panel shows no quad.
    op->setShowPlane(false);
    // Asking for the range is what refreshes the quad, so the call is needed before looking at it.
    op->planeRange(2);
    EXPECT_TRUE(op->quad.empty());
    op->clear();
    // With the pick cleared there is no box to measure, and the range falls back to zero.
    EXPECT_EQ(op->planeRange(2), std::make_pair(0.0f, 0.0f));
}
