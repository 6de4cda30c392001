// Split by shells and by rubber-banded faces.

#include "operations/SplitPart3D.h"
#include "geometry/Math3D.h"
#include "scene/CameraGL.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/ResultChecks.h"

#include <QSignalSpy>

#include <algorithm>
#include <set>

using bvk::OperationState;
using bvk::SplitPart3D;

// Runs the split operation on small meshes: each test adds and selects a part, activates the
// operation, chooses the mode, calls execute and waits for the queued jobs before it reads the
// result. With face mode off a part is separated into its shells; with it on, the faces held in
// op->faces stay in the part and the others form a new "sub_" part. Where a split is refused, the
// tests expect the part's face count unchanged and usually also check the message and the snapshot
// count. The operation is a single shared instance, so the fixture resets its picks and mode
// around the tests.
class SplitPart3DTest : public OperationTest
{
protected:
    SplitPart3D* op = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = SplitPart3D::instance();
        // The instance outlives a test, so picks left by an earlier one would otherwise count as
        // faces of this test's part.
        op->faces.clear();
    }
    void TearDown() override
    {
        op->clear();
        // Tests of the shell split turn face mode off; without this line that setting would carry
        // over to whatever uses the shared instance next.
        op->setFaceMode(true);
        OperationTest::TearDown();
    }
};

TEST_F(SplitPart3DTest, ShellsKeepTheFirstAndDropTinyOnes)
{
    // subParts counts only the new parts, not the original, which keeps the first shell: three
    // cubes give 2. A stray triangle never counts, so two cubes and a triangle give 1, the same as
    // two cubes alone.
    struct Case {
        const char* name;
        int cubes;
        bool strayTriangle;
        size_t subParts; // 0: the part stays unchanged
    };
    const Case cases[] = {
        {"two cubes", 2, false, 1},
        {"cube and a triangle", 1, true, 0},
        {"two cubes and a triangle", 2, true, 1},
        {"three cubes", 3, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bvk::Mesh3D mesh;
        for (int i = 0; i < c.cubes; ++i)
            mesh.append(makeCube(10, 20.0f * i));
        if (c.strayTriangle)
            mesh.append(makeMesh({{0, 50, 0}, {1, 50, 0}, {0, 51, 0}}, {{0, 1, 2}}));
        // Taken before the split as the reference for the unchanged case: a cube and a triangle
        // must still have 12 + 1 = 13 faces afterwards.
        const size_t faces = mesh.faces.size();
        Part3D* part = doc->addPart(mesh, QStringLiteral("%1.stl").arg(QString::fromUtf8(c.name)), false);
        ASSERT_NE(part, nullptr);
        // Moved up: the kept shell comes back in world coordinates with an identity transform.
        PartsManager::translatePart(part->id, {0, 0, 5});
        selectOnly({part});
        doc->updateSelectionBox(false);
        op->activate();
        op->setFaceMode(false);
        // Read after the part is added and moved, so that the difference below is due to execute
        // alone.
        const int before = snapshots();
        op->execute(false);
        waitForJobs();

        const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_") + QString::fromUtf8(c.name));
        EXPECT_EQ(subs.size(), c.subParts);
        // With one real shell left after the triangle is discounted there is nothing to separate,
        // so the triangle must stay in the mesh and no undo step may appear.
        if (c.subParts == 0) {
            EXPECT_EQ(meshOf(part).faces.size(), faces);
            EXPECT_EQ(snapshots(), before);
        } else {
            EXPECT_EQ(snapshots(), before + 1);
            // One cube is 12 triangles. Two cubes and a triangle go in with 25 faces, and 12 here
            // shows that both the second cube and the triangle have left the part.
            EXPECT_EQ(meshOf(part).faces.size(), 12u);
            EXPECT_TRUE(gf_isIdentity4(part->trfm));
            EXPECT_NEAR(volumeOf(meshOf(part)), 1000.0, 1e-6 * 1000.0);
            float zMin = 1e9f;
            for (const bvk::Mesh3D::Vertex& v : meshOf(part).vertices)
                zMin = std::min(zMin, v.position.z);
            // The cube starts at z 0 and was raised by 5. With the transform now identity, the
            // offset must be in the vertices themselves; 0 and 5 are exact as floats, so no
            // tolerance is needed.
            EXPECT_EQ(zMin, 5.0f);
            for (Part3D* sub : subs)
                EXPECT_TRUE(isSolid(meshOf(sub)));
        }
        // Empties the layout before the next case, since all cases share one document and leftover
        // parts would still be there when the next one is split. The ids are gathered first and
        // the removal is waited for.
        for (auto& p : PartsManager::parts())
            PartsManager::setSelected(p.first, false);
        std::vector<int> all;
        PartsManager::partIds(all, 0);
        doc->removeParts(all);
        waitForJobs();
    }
}

// Parts that part mode leaves as they are: nothing recorded, and the message gives the true
// reason (a hollow part is closed, only its cavity's wall faces inwards).
TEST_F(SplitPart3DTest, UnsplitPartsSayWhy)
{
    struct Case {
        const char* name;
        bvk::Mesh3D mesh;
        const char* reason;
    };
    // The inner box runs from 5.25 to 15.25 in each axis, which leaves a wall of 5.25 on every
    // side of the 20.5 cube. The two boxes share no vertex, so the mesh has two separate shells
    // although it is one body.
    bvk::Mesh3D hollow = boxMesh({0, 0, 0}, {20.5f, 20.5f, 20.5f});
    hollow.append(boxMesh({5.25f, 5.25f, 5.25f}, {15.25f, 15.25f, 15.25f}, true));
    bvk::Mesh3D open = makeCube(10, 0);
    bvk::Mesh3D lid = makeCube(10, 20);
    // Dropping one triangle leaves the second cube with 11 faces and a hole, while the first stays
    // closed: 23 faces in two shells, of which only one is a solid.
    lid.faces.pop_back();
    open.append(lid);
    const Case cases[] = {
        {"hollow", hollow, "零件是空心的"},
        {"open", open, "不是封闭的实体"},
        {"single", makeCube(10, 0), "只有一个壳体"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bvk::Mesh3D mesh;
        bvk::Mesh3D::copyAssign(mesh, c.mesh);
        Part3D* part = doc->addPart(mesh, QString::fromUtf8(c.name) + ".stl", false);
        ASSERT_NE(part, nullptr);
        selectOnly({part});
        doc->updateSelectionBox(false);
        op->activate();
        op->setFaceMode(false);
        // Created after the activation and the mode change, so the single message expected below
        // can only come from execute or its jobs.
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        const int before = snapshots();
        op->execute(false);
        waitForJobs();
        EXPECT_EQ(snapshots(), before);
        // The original must be the only part left, which also rules out a new part stored under an
        // unexpected name.
        EXPECT_EQ(PartsManager::parts().size(), 1u);
        EXPECT_EQ(meshOf(part).faces.size(), c.mesh.faces.size());
        ASSERT_EQ(messages.count(), 1);
        const QString text = messages.at(0).at(0).toString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        doc->removeParts({int(part->id)});
        waitForJobs();
    }
}

// Checks which faces a band selects, how the append flag combines two bands, and then splits by
// the resulting selection.
TEST_F(SplitPart3DTest, RubberBandReplacesOrWithCtrlAdds)
{
    Part3D* part = add(10, 0, "box.stl");
    selectOnly({part});
    op->activate();
    op->setFaceMode(true);
    ASSERT_TRUE(op->pickTarget());
    EXPECT_EQ(part->colorMode, 1);
    // Connected after pickTarget, so it records only the counts sent by the bands and the split
    // that follow.
    QSignalSpy counts(op, &SplitPart3D::syncFace);

    // Seen from above the corners (0, 0) and (10, 10) each hide the two cube corners above them.
    // An orthographic view from above: 20 pixels a millimetre, the origin at pixel (200, 200).
    bvk::CameraGL camera(1);
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float projection[16] = {0.05f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 1};
    std::copy(view, view + 16, camera.view);
    std::copy(projection, projection + 16, camera.projection);
    camera.viewportX = 0;
    camera.viewportY = 0;
    camera.viewportWidth = 400;
    camera.viewportHeight = 400;
    int lowPixel[2];
    int highPixel[2];
    camera.project(lowPixel, {0, 0, 0}, true);
    camera.project(highPixel, {10, 10, 0}, false);
    int other[2];
    camera.project(other, {10, 0, 0}, false);
    // A band reaches one pixel from its centre in each direction, so a summed distance above 2
    // puts the neighbouring corner outside it. Otherwise one band could catch faces of both
    // corners and the sets below would mean nothing.
    ASSERT_GT(std::abs(other[0] - lowPixel[0]) + std::abs(other[1] - lowPixel[1]), 2);
    // Makes one complete band of 3 x 3 pixels centred on the given pixel and returns a copy of the
    // selection, so later bands don't alter a result already taken.
    auto band = [&](const int at[2], bool append) {
        op->beginRectPick(append);
        OperationState::instance().pickRect = QRect(at[0] - 1, at[1] - 1, 3, 3);
        op->pickInRect(&camera);
        return op->faces;
    };
    // Faces using corners 0 or 4, then those using 3 or 7.
    const std::set<int> low = {0, 1, 2, 3, 4, 5, 8, 9};
    const std::set<int> high = {0, 1, 2, 3, 6, 7, 10, 11};
    EXPECT_EQ(band(lowPixel, false), low);
    // Only the latest signal is read, so the test does not depend on how many a single band sends.
    EXPECT_EQ(counts.last().at(0).toInt(), 8);
    EXPECT_EQ(band(highPixel, false), high);
    EXPECT_EQ(band(lowPixel, true).size(), 12u);
    EXPECT_EQ(counts.last().at(0).toInt(), 12);

    // Back to the low corner's faces: they stay, the rest becomes the "sub_" part.
    band(lowPixel, false);
    // The 8 selected faces stay in the part and the remaining 12 - 8 = 4 move to the new one. The
    // selection must then be empty, as its face indices refer to the mesh before the split.
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(meshOf(part).faces.size(), 8u);
    const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_box"));
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(meshOf(subs[0]).faces.size(), 4u);
    EXPECT_TRUE(op->faces.empty());
}

// With all 12 faces selected nothing remains for a second part, so execute must report this once
// and leave the part and the history alone.
TEST_F(SplitPart3DTest, EveryFacePickedStoresNoEmptyPart)
{
    Part3D* part = add(10, 0, "box.stl");
    selectOnly({part});
    op->activate();
    op->setFaceMode(true);
    ASSERT_TRUE(op->pickTarget());
    for (int f = 0; f < 12; ++f)
        op->faces.insert(f);
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    const int before = snapshots();
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(meshOf(part).faces.size(), 12u);
    EXPECT_EQ(messages.count(), 1);
    EXPECT_EQ(snapshots(), before);
}

// Copies of one body on top of each other, welded or each on vertices of its own: either every
// copy becomes a part of its own (the volume of all of them kept) or the part stays and the
// message says its shells coincide.
TEST_F(SplitPart3DTest, CoincidentCopiesAreKeptOrNamed)
{
    for (const bool welded : {false, true}) {
        for (const int copies : {2, 3}) {
            SCOPED_TRACE(testing::Message() << copies << " copies" << (welded ? ", welded" : ""));
            bvk::Mesh3D mesh;
            for (int i = 0; i < copies; ++i)
                mesh.append(makeCube(10, 0));
            // Rebuilding the mesh from a triangle soup makes the copies share vertices, so they
            // can no longer be told apart by their vertex indices. Unwelded copies keep separate
            // vertices at equal positions.
            if (welded) {
                bvk::TriangleSoup soup;
                mesh.copyFaces(soup, {}, nullptr, true);
                mesh.fromTriangleSoup(soup);
            }
            const size_t faces = mesh.faces.size();
            Part3D* part = doc->addPart(mesh, QStringLiteral("c.stl"), false);
            ASSERT_NE(part, nullptr);
            selectOnly({part});
            doc->updateSelectionBox(false);
            op->activate();
            op->setFaceMode(false);
            QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
            op->execute(false);
            waitForJobs();
            const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_c"));
            // Both outcomes are accepted, but losing a copy silently is not: without new parts,
            // every face must remain and the message must give the reason.
            if (subs.empty()) {
                EXPECT_EQ(meshOf(part).faces.size(), faces);
                ASSERT_EQ(messages.count(), 1);
                EXPECT_TRUE(messages.at(0).at(0).toString().contains(QStringLiteral("重合")))
                    << messages.at(0).at(0).toString().toStdString();
            } else {
                // The original part keeps one copy, so three copies give two new parts, and the
                // volumes must add up to 3000.
                EXPECT_EQ(subs.size(), size_t(copies - 1));
                double sum = volumeOf(meshOf(part));
                for (Part3D* sub : subs)
                    sum += volumeOf(meshOf(sub));
                EXPECT_NEAR(sum, 1000.0 * copies, 1e-6 * 1000.0 * copies);
            }
            std::vector<int> all;
            PartsManager::partIds(all, 0);
            doc->removeParts(all);
            waitForJobs();
        }
    }
}
