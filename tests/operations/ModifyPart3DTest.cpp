// Mesh edit: marking, the confirmation rule, reversing and deleting marked faces, stitching
// boundary loops, simplifying, and what each execute leaves in the layout and its history.

#include "operations/ModifyPart3D.h"

#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"
#include "geometry/TriangleSoup.h"
#include "tests/operations/ResultChecks.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <cmath>

using bvk::ModifyPart3D;
using bvk::OperationState;

namespace {

// Rotated 90 degrees about z, then moved by (20, 5, 3).
const float kTurned[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 20, 5, 3, 1};

// A cube of edge 10 without its top and bottom: two square holes.
bvk::Mesh3D tube()
{
    bvk::Mesh3D m = boxMesh({0, 0, 0}, {10, 10, 10});
    // Faces 0 to 3 are the bottom and top pairs, so the eight side faces are left and move down by
    // four: the box's face 4 becomes face 0 of the tube.
    m.faces.erase(m.faces.begin(), m.faces.begin() + 4);
    return m;
}

// The matrix is stored by columns, with the translation in elements 12 to 14. With kTurned the
// point (10, 0, 10) gives x = 20, y = 10 + 5 = 15 and z = 10 + 3 = 13.
P3 transformed(const float m[16], const P3& p)
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

} // namespace

// Drives the one shared ModifyPart3D instance. Its switches, mode, marks and loops outlive a test,
// so they are put back both before and after each one; a test sets up its part through start() and
// marks faces through click() or addFaces().
class ModifyPart3DTest : public OperationTest
{
protected:
    ModifyPart3D* op = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = ModifyPart3D::instance();
        op->multiSelect = true;
        op->deleteFaces = false;
        op->pickPoints = false;
        op->ratio = 0.0f;
        op->mode = 0;
        op->clear();
    }
    void TearDown() override
    {
        op->clear();
        op->mode = 0;
        op->pickPoints = false;
        OperationTest::TearDown();
    }
    // part selected alone, the operation current in mode; in mode 0 part is picked as a click
    // on it would pick it.
    void start(Part3D* part, int mode)
    {
        // The selection has to stand before activate and setMode, because in mode 1 the loops are
        // those of the selected part.
        selectOnly({part});
        op->activate();
        op->setMode(mode);
        // Set after setMode, so that nothing done on the mode change can replace it.
        if (mode == 0)
            OperationState::instance().pickedPart = part;
    }
    // Lines of the unclosed-result report among the hub's messages.
    static int openReports(const QSignalSpy& messages)
    {
        int n = 0;
        // Argument 0 of the message is its text. Matching on the phrase for "no longer closed"
        // leaves the hub's other messages out of the count.
        for (const QList<QVariant>& m : messages)
            n += m.at(0).toString().contains(QStringLiteral("不再封闭")) ? 1 : 0;
        return n;
    }
    // A click on face of part as the layout view's face pick leaves it.
    void click(Part3D* part, int face, const P3& hit)
    {
        // The pick travels through this shared record: part, face and hit point must be filled in
        // before updateFaces reads them.
        bvk::FacePick3D& record = bvk::FacePick3D::instance();
        record.part = part->id;
        record.face = face;
        record.hit = hit;
        record.edgeA = 255;
        op->updateFaces(true);
    }
};

TEST_F(ModifyPart3DTest, NeedsConfirmFollowsModeAndStrictness)
{
    struct Case {
        const char* name;
        int mode;
        int marks;        // mode 0: faces marked
        bool deleting;    // mode 0
        int loopKind;     // mode 1: the selected loop's kind, 0 none selected
        bool bent;        // mode 1: one loop point lifted off the plane
        bool strict;
        bool expected;
    };
    // Without strictness the question comes whenever the mode has something to act on. With it,
    // reversing, simplifying and closing a flat outer loop go ahead unasked, while deleting and an
    // open, inner or bent loop still ask.
    const Case cases[] = {
        {"mode 0 no marks", 0, 0, true, 0, false, false, false},
        {"mode 0 deleting strict", 0, 2, true, 0, false, true, true},
        {"mode 0 deleting", 0, 2, true, 0, false, false, true},
        {"mode 0 reversing strict", 0, 2, false, 0, false, true, false},
        {"mode 0 reversing", 0, 2, false, 0, false, false, true},
        {"mode 2 strict", 2, 0, false, 0, false, true, false},
        {"mode 2", 2, 0, false, 0, false, false, true},
        {"mode 1 nothing selected", 1, 0, false, 0, false, false, false},
        {"mode 1 flat outer strict", 1, 0, false, bvk::kLoopOuter, false, true, false},
        {"mode 1 flat outer", 1, 0, false, bvk::kLoopOuter, false, false, true},
        {"mode 1 open strict", 1, 0, false, bvk::kLoopOpen, false, true, true},
        {"mode 1 inner strict", 1, 0, false, bvk::kLoopInner, false, true, true},
        {"mode 1 bent outer strict", 1, 0, false, bvk::kLoopOuter, true, true, true},
    };
    Part3D* part = addMesh(openBox(0), "open.stl");
    ASSERT_NE(part, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(part, c.mode);
        op->deleteFaces = c.deleting;
        // The count serves only as a flag: any value but 0 marks faces 0 and 1.
        if (c.marks)
            op->addFaces({0, 1});
        if (c.mode == 1) {
            ASSERT_EQ(op->loops.size(), 1u);
            ASSERT_EQ(op->loops[0].points.size(), 4u);
            // Kind 0 leaves the loop unselected, the case in which mode 1 has nothing to do and so
            // nothing to confirm.
            if (c.loopKind) {
                op->loops[0].kind = uint8_t(c.loopKind);
                op->loops[0].selected = 1;
            }
            // Lifting one of the four corners by 1 mm takes the loop out of its plane, which alone
            // turns the strict answer for an outer loop from no to yes.
            if (c.bent)
                op->loops[0].points[1].position.z += 1.0f;
        }
        EXPECT_EQ(op->needsConfirm(c.strict), c.expected);
    }
    // Without a part nothing is asked, whatever the mode.
    PartsManager::setSelected(0, false);
    // With the selection dropped, setMode leaves no picked part. The mark is written straight into
    // the map so that in mode 0 the missing part, not a lack of marks, is the reason for the
    // answer.
    for (int mode : {0, 1, 2}) {
        op->setMode(mode);
        ASSERT_EQ(OperationState::instance().pickedPart, nullptr);
        op->faces[0] = 1;
        EXPECT_FALSE(op->needsConfirm(false)) << mode;
    }
}

TEST_F(ModifyPart3DTest, ClicksMarkRegionsAndToggleWithMultiSelect)
{
    Part3D* cube = add(10, 0, "cube.stl");
    Part3D* other = add(10, 30, "other.stl");
    start(cube, 0);
    // The top region: faces 2 and 3 (the shared growing angle keeps the cube's edges out).
    click(cube, 2, {5, 5, 10});
    EXPECT_EQ(OperationState::instance().pickedPart, cube);
    ASSERT_EQ(op->faces.size(), 2u);
    // Together with the size of 2 this proves that the marks are exactly faces 2 and 3.
    EXPECT_EQ(op->faces.count(2) + op->faces.count(3), 2u);
    // updateFaces uses the pick up: the record's face goes back to -1 once the click is handled.
    EXPECT_EQ(bvk::FacePick3D::instance().face, -1);
    click(cube, 0, {5, 5, 0});
    EXPECT_EQ(op->faces.size(), 4u);
    // The same region again takes it back.
    click(cube, 3, {5, 5, 10});
    // The region was marked through face 2 and is taken back through face 3: the toggle works on
    // the whole region, not on the face that was hit.
    EXPECT_EQ(op->faces.size(), 2u);
    EXPECT_EQ(op->faces.count(0) + op->faces.count(1), 2u);

    // Without multi-select a click replaces the marks instead of toggling them: the bottom pair
    // goes, and the second click on the top leaves it marked.
    op->multiSelect = false;
    click(cube, 2, {5, 5, 10});
    click(cube, 2, {5, 5, 10});
    EXPECT_EQ(op->faces.size(), 2u);
    EXPECT_EQ(op->faces.count(2) + op->faces.count(3), 2u);

    // Another part's face starts over on that part.
    op->multiSelect = true;
    click(other, 4, {35, 0, 5});
    EXPECT_EQ(OperationState::instance().pickedPart, other);
    // Two marks, not four: the cube's top pair is dropped, since face numbers mean something only
    // within one part.
    EXPECT_EQ(op->faces.size(), 2u);
    EXPECT_EQ(op->faces.count(4) + op->faces.count(5), 2u);
}

TEST_F(ModifyPart3DTest, DeleteKeyAsksOnlyWhenDeletingInMarkMode)
{
    Part3D* cube = add(10, 0, "cube.stl");
    QSignalSpy asked(op, &ModifyPart3D::delFaces);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    struct Case {
        int mode;
        bool deleting;
        int expected;
    };
    for (const Case& c : {Case{0, false, 0}, Case{0, true, 1}, Case{1, true, 0}, Case{2, true, 0}}) {
        start(cube, c.mode);
        op->deleteFaces = c.deleting;
        asked.clear();
        // The key only emits delFaces; the deletion itself is left to whoever receives the signal.
        op->keyPress(&del);
        EXPECT_EQ(asked.count(), c.expected) << c.mode << " " << c.deleting;
        if (c.expected)
            EXPECT_FALSE(asked.first().at(0).toBool());
    }
}

TEST_F(ModifyPart3DTest, ReversingATurnedPartGivesWorldCoordinatesAndOneUndoableSnapshot)
{
    Part3D* cube = add(10, 0, "cube.stl");
    cube->applyMatrix(kTurned);
    cube->computeBox(cube->box, cube->trfm);
    const int id = cube->id;
    float before[16];
    // Kept aside because the edit moves the transform into the vertices and leaves the part with
    // an identity matrix.
    std::copy(cube->trfm, cube->trfm + 16, before);
    // A copy, so that the comparison below does not hang on the mesh that the edit replaces.
    const bvk::Mesh3D old = meshOf(cube);
    commitBaseline();
    start(cube, 0);
    op->addFaces({2, 3});
    const int snapshotsBefore = snapshots();
    op->execute(false);
    waitForJobs();

    // Found again by id: the id is what holds across the edit and the undo, so the old pointer is
    // not relied on.
    Part3D* part = PartsManager::findPart(uint16_t(id));
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(gf_isIdentity4(part->trfm));
    EXPECT_EQ(snapshots(), snapshotsBefore + 1);
    EXPECT_TRUE(op->faces.empty());
    const bvk::Mesh3D& now = meshOf(part);
    ASSERT_EQ(now.faces.size(), old.faces.size());
    for (size_t f = 0; f < old.faces.size(); ++f) {
        SCOPED_TRACE(f);
        const bool reversed = f == 2 || f == 3;
        for (int k = 0; k < 3; ++k) {
            // A reversed face swaps its corners 0 and 2 and keeps corner 1 (2 - k gives 2, 1, 0);
            // face numbers and the other faces' corner order must stay as they were.
            const P3 want = transformed(before, old.vertices[old.faces[f].corners[reversed ? 2 - k : k]].position);
            const P3 got = now.vertices[now.faces[f].corners[k]].position;
            EXPECT_NEAR(got.x, want.x, 1e-4f);
            EXPECT_NEAR(got.y, want.y, 1e-4f);
            EXPECT_NEAR(got.z, want.z, 1e-4f);
        }
    }
    // The top now faces into the part.
    EXPECT_LT(now.faces[2].normal.z, -0.99f);
    // The cube spans 0 to 10 on each axis. Turned, x becomes 20 - y, so it runs from 10 to 20, and
    // z becomes z + 3, so it ends at 13.
    EXPECT_NEAR(part->box.x0, 10.0f, 1e-4f);
    EXPECT_NEAR(part->box.z1, 13.0f, 1e-4f);

    ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
    waitForJobs();
    Part3D* back = PartsManager::findPart(uint16_t(id));
    ASSERT_NE(back, nullptr);
    // Undo must bring back matrix and mesh together: the world-coordinate mesh under the old
    // matrix would be turned and moved twice.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(back->trfm[i], before[i]) << i;
    EXPECT_GT(meshOf(back).faces[2].normal.z, 0.99f);
    EXPECT_NEAR(volumeOf(meshOf(back)), 1000.0, 1e-3);
}

TEST_F(ModifyPart3DTest, TheJobGoesOnWithTheMarksAndModeExecuteFound)
{
    // The panel may change the mode and the marks while the job runs, and the clear queued
    // behind it empties them: the job must delete what execute saw.
    Part3D* cube = add(10, 0, "cube.stl");
    const int id = cube->id;
    commitBaseline();
    start(cube, 0);
    op->deleteFaces = true;
    op->addFaces({2, 3});
    const int before = snapshots();
    op->execute(false);
    // Each of these changes would show if the job read the live operation: reversing keeps all 12
    // faces, extra marks remove more than two, and mode 2 simplifies instead of deleting.
    op->deleteFaces = false;
    op->addFaces({0, 1, 4});
    op->mode = 2;
    op->ratio = 0.5f;
    op->resetData();
    bvk::OperationState::instance().pickedPart = nullptr;
    waitForJobs();
    op->mode = 0;
    Part3D* part = PartsManager::findPart(uint16_t(id));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(snapshots(), before + 1);
    // The cube's 12 faces less the two marked ones. The diagonal between those two goes with them,
    // so only the four sides of the square are left as border.
    EXPECT_EQ(meshOf(part).faces.size(), 10u);
    EXPECT_EQ(borderEdgeCount(meshOf(part)), 4u);
}

TEST_F(ModifyPart3DTest, DeletingEveryFaceLeavesThePartAndOpeningItIsReported)
{
    Part3D* cube = add(10, 0, "cube.stl");
    const int id = cube->id;
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    start(cube, 0);
    op->deleteFaces = true;
    std::vector<uint32_t> all;
    for (uint32_t f = 0; f < 12; ++f)
        all.push_back(f);
    op->addFaces(all);
    const int before = snapshots();
    // The entry's address is compared after the job: the same entry means that the mesh was not
    // replaced at all, not even by an equal one.
    const bvk::MeshData3D* entry = cube->meshEntry(false);
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(snapshots(), before);
    EXPECT_EQ(PartsManager::findPart(uint16_t(id))->meshEntry(false), entry);
    EXPECT_EQ(meshOf(cube).faces.size(), 12u);
    EXPECT_EQ(openReports(messages), 0);
    // Said why.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(0).toString().contains(QString::fromUtf8("没有面片"))) <<
        messages.at(0).at(0).toString().toStdString();
    // The marks stay when nothing was stored: the operator can change them.
    EXPECT_EQ(op->faces.size(), 12u);

    // Deleting the top opens a closed part: stored as asked, and said.
    start(cube, 0);
    op->deleteFaces = true;
    // Only these two marks may count here. Had start kept the twelve from the refused run, the
    // result could not have ten faces.
    op->addFaces({2, 3});
    op->execute(false);
    waitForJobs();
    Part3D* part = PartsManager::findPart(uint16_t(id));
    // One snapshot for the two runs, as the refused one stored none.
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_EQ(meshOf(part).faces.size(), 10u);
    EXPECT_EQ(borderEdgeCount(meshOf(part)), 4u);
    ASSERT_EQ(openReports(messages), 1);
    for (const QList<QVariant>& m : messages)
        if (m.at(0).toString().contains(QStringLiteral("不再封闭"))) {
            EXPECT_TRUE(m.at(0).toString().contains(QStringLiteral("cube")));
            EXPECT_TRUE(m.at(1).toBool());
        }
}

TEST_F(ModifyPart3DTest, StitchingBothHolesOfATubeGivesAClosedBox)
{
    Part3D* part = addMesh(tube(), "tube.stl");
    part->applyMatrix(kTurned);
    part->computeBox(part->box, part->trfm);
    const int id = part->id;
    QSignalSpy edges(op, &ModifyPart3D::syncEdge);
    start(part, 1);
    ASSERT_EQ(op->loops.size(), 2u);
    EXPECT_FALSE(op->isEmpty());
    // Nothing selected: nothing happens.
    const int before = snapshots();
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(snapshots(), before);

    op->selectAllEdgeLoops(true);
    std::vector<std::pair<bool, bool>> states;
    op->edgeLoopStates(states);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].first && states[0].second && states[1].first && states[1].second);
    // Both holes are flat outer loops, so even the strict rule lets them be closed without a
    // question.
    EXPECT_FALSE(op->needsConfirm(true));
    // The spy has been listening since before the loops were built and selected; emptied here, it
    // counts only what execute causes.
    edges.clear();
    op->execute(false);
    waitForJobs();
    Part3D* done = PartsManager::findPart(uint16_t(id));
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(gf_isIdentity4(done->trfm));
    EXPECT_TRUE(isSolid(meshOf(done)));
    EXPECT_NEAR(volumeOf(meshOf(done)), 1000.0, 1e-2);
    // Eight side faces plus two triangles for each of the two square holes.
    EXPECT_EQ(meshOf(done).faces.size(), 12u);
    // The panel rebuilds its (now empty) loop list.
    ASSERT_GE(edges.count(), 1);
    // True asks for the list to be rebuilt, as the loops themselves have changed; a mere change of
    // selection is sent with false.
    EXPECT_TRUE(edges.last().at(0).toBool());
    EXPECT_TRUE(op->loops.empty());
}

TEST_F(ModifyPart3DTest, TwoPickedPointsJoinTheTubesLoops)
{
    Part3D* part = addMesh(tube(), "tube.stl");
    start(part, 1);
    ASSERT_EQ(op->loops.size(), 2u);
    op->setPickEnabled(true);
    QSignalSpy edges(op, &ModifyPart3D::syncEdge);
    // Face 0 of the tube is a side face touching both holes.
    click(part, 0, {0, 0, 0});
    // The first click only stores its point; the loops are joined once the second one gives the
    // other end.
    EXPECT_EQ(op->pointA.x, 0.0f);
    EXPECT_EQ(op->loops.size(), 2u);
    click(part, 0, {0, 0, 10});
    ASSERT_EQ(op->loops.size(), 1u);
    // The joined loop runs across the bridge and back, so it passes (0, 0, 0) and (0, 0, 10)
    // twice: 4 + 4 corners and 2 repeats.
    EXPECT_EQ(op->loops[0].points.size(), 4u + 4u + 2u);
    ASSERT_EQ(edges.count(), 1);
    EXPECT_TRUE(edges.first().at(0).toBool());
    // A huge coordinate marks a point as not set, so the next click starts a new pair.
    EXPECT_GT(op->pointA.x, 1e20f);
    EXPECT_GT(op->pointB.x, 1e20f);

    // Points off the loops change nothing and are dropped.
    click(part, 0, {3, 0, 4});
    // Both hits lie inside the side face, at heights 4 and 6, between the holes at 0 and 10.
    click(part, 0, {4, 0, 6});
    EXPECT_EQ(op->loops.size(), 1u);
    EXPECT_EQ(edges.count(), 1);
    EXPECT_GT(op->pointA.x, 1e20f);
}

TEST_F(ModifyPart3DTest, SimplifyHalvesTheFacesAndKeepsTheVolume)
{
    bvk::TriangleSoup soup;
    ASSERT_TRUE(makeSphereMesh(soup, 20.0f, 32));
    bvk::Mesh3D sphere;
    sphere.fromTriangleSoup(soup);
    Part3D* part = addMesh(sphere, "ball.stl");
    PartsManager::translatePart(part->id, {0, 0, 10});
    part->computeBox(part->box, part->trfm);
    const float bottom = part->box.z0;
    const int id = part->id;
    const size_t faces = meshOf(part).faces.size();
    const double volume = volumeOf(meshOf(part));
    // With more than 1000 faces the tolerance of 0.02 on the ratio below is over 20 faces, far
    // more than rounding to whole faces can take.
    ASSERT_GT(faces, 1000u);
    start(part, 2);
    EXPECT_TRUE(op->isEmpty());

    // A ratio the wrapper refuses stores nothing.
    op->ratio = 0.0f;
    const int before = snapshots();
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(snapshots(), before);
    EXPECT_EQ(meshOf(PartsManager::findPart(uint16_t(id))).faces.size(), faces);

    op->ratio = 50 * 0.01f;
    op->execute(false);
    waitForJobs();
    Part3D* done = PartsManager::findPart(uint16_t(id));
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(gf_isIdentity4(done->trfm));
    EXPECT_NEAR(double(meshOf(done).faces.size()) / double(faces), 0.5, 0.02);
    EXPECT_NEAR(volumeOf(meshOf(done)), volume, 0.02 * volume);
    EXPECT_TRUE(isClosedOutward(meshOf(done)));
    // The lift of 10 mm now sits in the vertices instead of the matrix, and the ball must still
    // begin at the same height.
    EXPECT_NEAR(done->box.z0, bottom, 0.1f);
}

TEST_F(ModifyPart3DTest, AnInnerLoopMakesOneCapWithAHoleOtherwiseEachLoopItsOwn)
{
    Part3D* cube = add(10, 100, "cube.stl");
    // Lifted to between 50 and 60 mm, the cube has no face at height 0, so any triangle found
    // there belongs to a cap.
    PartsManager::translatePart(cube->id, {0, 0, 50});
    start(cube, 1);
    ASSERT_TRUE(op->loops.empty());
    // The closed cube has no loops of its own; the part is set by hand and made-up loops are given
    // to the operation below.
    OperationState::instance().pickedPart = cube;
    auto square = [](float lo, float hi, uint8_t kind) {
        bvk::EdgeLoop loop;
        for (const P3& p : {P3{lo, lo, 0}, P3{hi, lo, 0}, P3{hi, hi, 0}, P3{lo, hi, 0}})
            loop.points.push_back({p, 0});
        loop.kind = kind;
        loop.selected = 1;
        return loop;
    };
    struct Case {
        const char* name;
        uint8_t innerKind;
        double capArea;
    };
    // The squares have areas of 20 x 20 = 400 and 10 x 10 = 100. As a hole the small one is taken
    // off, 300; as a second outer loop it gets its own cap on top of the first, 500.
    for (const Case& c : {Case{"outer and inner", bvk::kLoopInner, 300.0}, Case{"two outer", bvk::kLoopOuter, 500.0}}) {
        SCOPED_TRACE(c.name);
        op->loops = {square(0, 20, bvk::kLoopOuter), square(5, 15, c.innerKind)};
        bvk::ModifyJob job;
        // The job is filled and run directly on this thread, so the edited mesh can be examined
        // without being stored in the layout.
        op->prepareJob(job, cube->id);
        bvk::Mesh3D out;
        ASSERT_TRUE(ModifyPart3D::editMesh(job, out));
        double area = 0.0;
        size_t capFaces = 0;
        for (const bvk::Mesh3D::Face& f : out.faces) {
            const P3& a = out.vertices[f.corners[0]].position;
            const P3& b = out.vertices[f.corners[1]].position;
            const P3& d = out.vertices[f.corners[2]].position;
            if (a.z != 0.0f || b.z != 0.0f || d.z != 0.0f)
                continue;
            ++capFaces;
            // Half the cross product in the xy plane; the absolute value makes the sum independent
            // of which way the caps face.
            area += 0.5 * std::fabs(double(b.x - a.x) * (d.y - a.y) - double(b.y - a.y) * (d.x - a.x));
        }
        EXPECT_EQ(out.faces.size(), 12u + capFaces);
        EXPECT_NEAR(area, c.capArea, 1e-3);
    }
}
