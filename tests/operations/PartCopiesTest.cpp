// Align, array and mirror copies, merge and surface extraction: what each leaves in the layout,
// and that each execute records one undo snapshot that undo steps back over.

#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "geometry/Math3D.h"
#include "operations/AlignPart3D.h"
#include "operations/ArrayPart3D.h"
#include "operations/ExtractPart3D.h"
#include "operations/MergePart3D.h"
#include "operations/ResultNames.h"
#include "scene/MeshData3D.h"
#include "tests/operations/OperationFixtures.h"
#include "tests/supports/SolidCheck.h"

#include <QSignalSpy>

#include <cmath>
#include <set>

using bvk::OperationState;

namespace {

bvk::Mesh3D* meshOf(Part3D* part)
{
    return &part->meshEntry(false)->mesh;
}

// Taken before an operation so that addedSince can tell new parts from old. Ids are kept, not
// pointers, because an undo reloads the map.
std::set<uint16_t> partIds()
{
    std::set<uint16_t> ids;
    for (const auto& p : PartsManager::parts())
        ids.insert(p.first);
    return ids;
}

// The parts added since before.
std::vector<Part3D*> addedSince(const std::set<uint16_t>& before)
{
    // These pointers lead into the parts map, so use them before an undo or a removal changes it.
    std::vector<Part3D*> added;
    for (auto& p : PartsManager::parts()) {
        if (!before.count(p.first))
            added.push_back(&p.second);
    }
    return added;
}

Part3D* findByBaseName(const QString& name)
{
    for (auto& p : PartsManager::parts()) {
        if (gf_baseName(p.second.name) == name)
            return &p.second;
    }
    return nullptr;
}

// z of the normal of face f by its winding.
float windingZ(const bvk::Mesh3D& mesh, size_t f)
{
    // Works from the corners and not from the stored face normal. The cross product is not scaled
    // to length 1, so compare only its sign: above 0 faces up, below 0 faces down.
    const auto& c = mesh.faces[f].corners;
    const bvk::Point<3, float> n = gf_cross3f(mesh.vertices[c[1]].position - mesh.vertices[c[0]].position,
                                              mesh.vertices[c[2]].position - mesh.vertices[c[0]].position);
    return n.z;
}

} // namespace

class PartCopiesTest : public OperationTest
{
protected:
    // The label is the Chinese word for undo. A failed ASSERT leaves just this helper, and the
    // calling test goes on. Part pointers taken earlier must not be used after this call.
    void undo()
    {
        ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
        waitForJobs();
    }
};

// --- Align -----------------------------------------------------------------------------------

class AlignTest : public PartCopiesTest
{
protected:
    bvk::AlignPart3D* op = nullptr;
    Part3D* part = nullptr;

    // Puts the operation into the state that a click on the cube's bottom would leave, without the
    // click, so a test needs only to choose a reference.
    void SetUp() override
    {
        PartCopiesTest::SetUp();
        op = bvk::AlignPart3D::instance();
        part = add(10, 0, "a.stl");
        selectOnly({part});
        op->activate();
        op->setOffset(0, false);
        // The bottom of the cube picked as the subject: normal -z, centre (5, 5, 0).
        op->subject.mesh = meshOf(part);
        op->subject.faces = {0, 1};
        op->subject.normal = {0, 0, -1};
        op->subject.point = {5, 5, 0};
        OperationState::instance().pickedPart = part;
    }
    // The operation is a singleton that outlives the test, so offset and flip are put back by hand
    // along with clear.
    void TearDown() override
    {
        op->clear();
        op->offset = 0;
        op->flip = false;
        PartCopiesTest::TearDown();
    }
    bvk::Point<3, float> map(const bvk::Point<3, float>& p) const { return gf_transformPoint4(op->matrix, p); }
};

TEST_F(AlignTest, PlanesMeshHoldsThreeAxisSquares)
{
    // Two triangles make one square, so f / 2 picks the axis: faces 0 and 1 belong to X, 2 and 3
    // to Y, 4 and 5 to Z. The absolute value accepts a normal pointing either way.
    ASSERT_EQ(op->planesMesh.faces.size(), 6u);
    const bvk::Point<3, float> normals[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (size_t f = 0; f < 6; ++f) {
        const bvk::Point<3, float>& n = op->planesMesh.faces[f].normal;
        const bvk::Point<3, float>& axis = normals[f / 2];
        EXPECT_NEAR(std::fabs(n.x * axis.x + n.y * axis.y + n.z * axis.z), 1.0f, 1e-4f) << f;
    }
}

// The subject's normal (0, 0, -1) has to turn to (0, 0, 1). Opposite vectors have a zero cross
// product, which gives no axis, so one must be chosen; the matrix shows that it is X. The top at z
// = 10 ends at -10, below the plane.
TEST_F(AlignTest, DownFacingFaceOntoTheZPlaneTurnsHalfAboutXAndLandsAtTheOrigin)
{
    op->setReference(2);
    EXPECT_EQ(op->mode, 4);
    const bvk::Point<3, float> centre = map({5, 5, 0});
    EXPECT_NEAR(centre.x, 0, 1e-4f);
    EXPECT_NEAR(centre.y, 0, 1e-4f);
    EXPECT_NEAR(centre.z, 0, 1e-4f);
    // A half turn about X keeps x and turns y and z over.
    EXPECT_NEAR(op->matrix[0], 1, 1e-5f);
    EXPECT_NEAR(op->matrix[5], -1, 1e-5f);
    EXPECT_NEAR(op->matrix[10], -1, 1e-5f);
    const bvk::Point<3, float> top = map({5, 5, 10});
    EXPECT_NEAR(top.z, -10, 1e-4f);
}

// With flip set the subject keeps facing down, so no rotation is left and the centre reaches the
// origin by (-5, -5, 0) alone. The second call clears flip again, and its offset of 2 lifts the
// centre to z = 2.
TEST_F(AlignTest, FlipLeavesOnlyTheTranslationAndOffsetRunsAlongTheNormal)
{
    op->setReference(2);
    op->setOffset(0, true);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, -5, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(op->matrix[i], expected[i], 1e-5f) << i;

    op->setOffset(2, false);
    const bvk::Point<3, float> centre = map({5, 5, 0});
    EXPECT_NEAR(centre.x, 0, 1e-4f);
    EXPECT_NEAR(centre.y, 0, 1e-4f);
    EXPECT_NEAR(centre.z, 2, 1e-4f);
}

// A click on the part's bottom, as the layout view leaves it in the face pick.
void clickFace(Part3D* part, int face)
{
    // Only fills the shared pick; the operation reacts when the test emits faceClicked. The
    // triangle goes through trfm but the normal is taken from the mesh as it is, so use this with
    // parts that are not rotated. The hit is the first corner, not a point inside the face.
    bvk::FacePick3D& pick = bvk::FacePick3D::instance();
    pick.part = part->id;
    pick.face = face;
    const bvk::Mesh3D& mesh = part->meshEntry(false)->mesh;
    for (int k = 0; k < 3; ++k)
        pick.triangle.v[k] = gf_transformPoint4(part->trfm, mesh.vertices[mesh.faces[size_t(face)].corners[k]].position);
    pick.normal = mesh.faces[size_t(face)].normal;
    pick.hit = pick.triangle.v[0];
}

// Both picks come through the signal here, so the subject written by the set-up is cleared first.
// The second cube has edge 20 and starts at x = 40, which puts the centre of its top at (50, 10,
// 20), where the subject's centre must land.
TEST_F(AlignTest, ClickedSubjectAndReferenceFacesGiveTheMatrix)
{
    op->clear();
    Part3D* base = add(20, 40, "base.stl");
    QSignalSpy stages(op, &bvk::AlignPart3D::syncData);
    // The subject: the cube's bottom, grown over its coplanar pair.
    clickFace(part, 0);
    emit doc->faceClicked(true);
    EXPECT_EQ(op->subject.faces.size(), 2u);
    EXPECT_NEAR(op->subject.normal.z, -1, 1e-5f);
    EXPECT_EQ(OperationState::instance().pickedPart, part);
    EXPECT_NEAR(op->planeScale, 12.5f, 1e-5f);
    // The reference: the top of the other cube (z = 20), facing up.
    op->setReference(3);
    clickFace(base, 2);
    emit doc->faceClicked(true);
    ASSERT_EQ(stages.count(), 3);
    EXPECT_FALSE(stages.at(2).at(0).toBool());
    EXPECT_TRUE(stages.at(2).at(1).toBool());
    const bvk::Point<3, float> centre = map({5, 5, 0});
    EXPECT_NEAR(centre.x, 50, 1e-4f);
    EXPECT_NEAR(centre.y, 10, 1e-4f);
    EXPECT_NEAR(centre.z, 20, 1e-4f);
    // Both faces now point up: the cube's body reaches down from the reference.
    EXPECT_NEAR(map({5, 5, 10}).z, 10, 1e-4f);
}

// The set-up has already given a subject, so just the reference is missing. setReference(3) needs
// a clicked face, and until one arrives the matrix stays the identity.
TEST_F(AlignTest, NoMatrixWithoutBothPicks)
{
    op->setReference(3);
    EXPECT_EQ(op->mode, 1);
    EXPECT_TRUE(gf_isIdentity4(op->matrix));
}

// The baseline gives undo a state to return to. The half turn moves the cube from z 0 to 10 down
// to -10 to 0, and its centre from x = 5 to 0, so x0 becomes -5.
TEST_F(AlignTest, ExecuteRecordsOneSnapshotAndUndoRestoresThePlace)
{
    commitBaseline();
    const uint16_t id = part->id;
    const int before = snapshots();
    op->setReference(2);
    op->execute(false);
    doc->waitForPass();
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_NEAR(part->box.z0, -10, 1e-4f);
    EXPECT_NEAR(part->box.x0, -5, 1e-4f);

    undo();
    // Undo reloads the part map: only ids survive it.
    const Part3D* back = PartsManager::findPart(id);
    ASSERT_NE(back, nullptr);
    EXPECT_NEAR(back->box.z0, 0, 1e-4f);
    EXPECT_NEAR(back->box.x0, 0, 1e-4f);
}

// The part's supports hang from it: they move with it, by the same matrix.
TEST_F(AlignTest, SubPartsMoveWithThePart)
{
    Part3D* support = PartsManager::addSubPart(makeCube(2, 10), part->id, -1);
    ASSERT_NE(support, nullptr);
    // The id is kept and the support looked up again later, so no pointer has to last through
    // execute.
    const uint16_t supportId = support->id;
    {
        // The box is written under the scene lock, in its own block so that this hold ends before
        // execute.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        support->computeBox(support->box, support->trfm);
    }
    const bvk::Primitive<3, 2, float> before = support->box;
    op->setReference(2);
    // Copied first, so that the check does not depend on what execute leaves in the operation's
    // matrix.
    float matrix[16];
    std::copy(op->matrix, op->matrix + 16, matrix);
    op->execute(false);
    doc->waitForPass();
    const Part3D* moved = PartsManager::findPart(supportId);
    ASSERT_NE(moved, nullptr);
    // The support's box corners, moved by the alignment.
    bvk::Primitive<3, 2, float> expected;
    // The bits of i choose the corner: i = 5 is x1, y0, z1. Boxing the moved corners is exact
    // because a half turn keeps the edges along the axes; after a slanted turn this box could be
    // larger than the mesh's own.
    for (int i = 0; i < 8; ++i)
        expected.extend(gf_transformPoint4(matrix, {(i & 1) ? before.x1 : before.x0, (i & 2) ? before.y1 : before.y0,
                                                    (i & 4) ? before.z1 : before.z0}));
    EXPECT_NEAR(moved->box.x0, expected.x0, 1e-4f);
    EXPECT_NEAR(moved->box.x1, expected.x1, 1e-4f);
    EXPECT_NEAR(moved->box.y0, expected.y0, 1e-4f);
    EXPECT_NEAR(moved->box.y1, expected.y1, 1e-4f);
    EXPECT_NEAR(moved->box.z0, expected.z0, 1e-4f);
    EXPECT_NEAR(moved->box.z1, expected.z1, 1e-4f);
}

// --- Array and mirror ------------------------------------------------------------------------

class ArrayTest : public PartCopiesTest
{
protected:
    bvk::ArrayPart3D* op = nullptr;

    // arrayMode is set before and after a test because the mirror test switches it off on the
    // shared instance.
    void SetUp() override
    {
        PartCopiesTest::SetUp();
        op = bvk::ArrayPart3D::instance();
        op->arrayMode = true;
    }
    void TearDown() override
    {
        op->clear();
        op->arrayMode = true;
        PartCopiesTest::TearDown();
    }
};

// A grid counts the source as one of its places: 3 x 2 gives 5 copies and 1 x 1 none. A circle
// does not, so 4 gives 4 copies, and rows is not used there.
TEST_F(ArrayTest, CopyCountsOfGridsAndCircles)
{
    Part3D* part = add(10, 0, "a.stl");
    selectOnly({part});
    QSignalSpy extents(op, &bvk::ArrayPart3D::syncData);
    op->activate();
    ASSERT_EQ(extents.count(), 1);
    EXPECT_FLOAT_EQ(extents.at(0).at(0).toFloat(), 5.0f);
    EXPECT_FLOAT_EQ(extents.at(0).at(1).toFloat(), 10.0f);

    struct Case {
        bool circle;
        int columns;
        int rows;
        size_t copies;
    };
    const Case cases[] = {{false, 3, 2, 5}, {false, 1, 1, 0}, {true, 4, 0, 4}};
    for (const Case& c : cases) {
        if (c.circle) {
            op->setCopies(c.columns, 20);
        } else {
            const int counts[2] = {c.columns, c.rows};
            const float gaps[2] = {5, 5};
            op->setGrid(counts, gaps);
        }
        EXPECT_EQ(op->matrices.size(), c.copies) << c.columns << " x " << c.rows;
    }
}

// The 6 parts are the source and its 5 copies. They are recorded in one snapshot, so one undo
// takes the copies back. The source loses its selection.
TEST_F(ArrayTest, GridCopiesAreAddedWithOneSnapshotAndUndoRemovesThem)
{
    Part3D* part = add(10, 0, "a.stl");
    commitBaseline();
    selectOnly({part});
    op->activate();
    const int counts[2] = {3, 2};
    const float gaps[2] = {5, 5};
    op->setGrid(counts, gaps);
    const int before = snapshots();
    op->execute(false);
    doc->waitForPass();
    EXPECT_EQ(PartsManager::parts().size(), 6u);
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_FALSE(PartsManager::findPart(part->id)->slct);

    undo();
    EXPECT_EQ(PartsManager::parts().size(), 1u);
}

// The mirror plane is x = 0: the cube from 10 to 20 comes out from -20 to -10. A reflection turns
// the winding inside out, so the copy's corners must be reversed for its signed volume to stay
// positive.
TEST_F(ArrayTest, MirrorInXGivesAnOutwardClosedCopyOnTheOtherSide)
{
    Part3D* part = add(10, 10, "a.stl");
    selectOnly({part});
    op->arrayMode = false;
    QSignalSpy mirr(op, &bvk::ArrayPart3D::syncMirr);
    op->activate();
    EXPECT_EQ(mirr.count(), 1);
    // With no axis chosen there is no matrix, rather than an identity that would lay a copy over
    // the source.
    op->setMirror(false, false, false);
    EXPECT_TRUE(op->matrices.empty());
    op->setMirror(true, false, false);
    ASSERT_EQ(op->matrices.size(), 1u);

    const std::set<uint16_t> before = partIds();
    const int snapshotsBefore = snapshots();
    op->execute(false);
    doc->waitForPass();
    EXPECT_EQ(snapshots(), snapshotsBefore + 1);
    const std::vector<Part3D*> added = addedSince(before);
    ASSERT_EQ(added.size(), 1u);
    Part3D* copy = added[0];
    EXPECT_NEAR(copy->box.x0, -20, 1e-4f);
    EXPECT_NEAR(copy->box.x1, -10, 1e-4f);
    // An identity transform with a moved box means that the reflection is in the vertices. The
    // copy therefore needs an entry of its own; changing a shared one would mirror the source too.
    EXPECT_TRUE(gf_isIdentity4(copy->trfm));

    bvk::Mesh3D world;
    ASSERT_TRUE(copy->worldMesh(world, true));
    EXPECT_GT(world.signedVolume(), 0.0);
    EXPECT_TRUE(isClosedOutward(world));
    // The source keeps its own mesh and place.
    EXPECT_NEAR(part->box.x0, 10, 1e-4f);
    EXPECT_NE(copy->entry, part->entry);
}

// Just one member is selected, yet op->parts holds the group as a single part, so a 2 x 1 grid
// gives one matrix. Three parts are added: the group and the copies of a and b.
TEST_F(ArrayTest, ASelectedGroupMemberCopiesTheWholeGroup)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    selectOnly({a, b});
    doc->groupSelected(QStringLiteral("g"));
    ASSERT_NE(a->root.id, 0);
    const uint16_t group = a->root.id;
    selectOnly({a});
    op->activate();
    ASSERT_EQ(op->parts.size(), 1u);
    const int counts[2] = {2, 1};
    const float gaps[2] = {5, 5};
    op->setGrid(counts, gaps);
    ASSERT_EQ(op->matrices.size(), 1u);

    const std::set<uint16_t> before = partIds();
    op->execute(false);
    doc->waitForPass();
    const std::vector<Part3D*> added = addedSince(before);
    // A new group with copies of both members.
    ASSERT_EQ(added.size(), 3u);
    int groups = 0;
    for (const Part3D* p : added) {
        if (p->dim == bvk::DimGroup)
            ++groups;
        else
            EXPECT_NE(p->root.id, group);
    }
    EXPECT_EQ(groups, 1);
}

// --- Merge -----------------------------------------------------------------------------------

class MergeTest : public PartCopiesTest
{
protected:
    bvk::MergePart3D* op = nullptr;
    Part3D* low = nullptr;
    Part3D* high = nullptr;

    void SetUp() override
    {
        PartCopiesTest::SetUp();
        op = bvk::MergePart3D::instance();
    }
    void TearDown() override
    {
        op->option = 0;
        PartCopiesTest::TearDown();
    }
    // Parts of tops 30 and 50 mm, each with one support sub-part, both selected.
    void addSupportedParts()
    {
        // The second part is the higher one, which receives the merged supports in the test of
        // option 1. The baseline comes last, so undo returns to a layout with the supports in
        // place.
        low = add(30, 0, "low.stl");
        high = add(50, 100, "high.stl");
        {
            std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
            ASSERT_NE(PartsManager::addSubPart(makeCube(2, 10), low->id, -1), nullptr);
            ASSERT_NE(PartsManager::addSubPart(makeCube(3, 110), high->id, -1), nullptr);
        }
        selectOnly({low, high});
        commitBaseline();
    }
    // As the tests below expect, 1 merges the supports, 2 merges the parts and moves their
    // children over unmerged, and 3 merges both. Results are read after the wait because the merge
    // can run in jobs.
    void run(int option)
    {
        op->option = option;
        op->execute(false);
        waitForJobs();
    }
};

// Two cubes of 12 faces give 24. Three parts remain: low, high and the merged support, which hangs
// from high because its top at 50 is above 30.
TEST_F(MergeTest, SupportsOnlyGoIntoOneSubPartOfTheHighestPart)
{
    addSupportedParts();
    const uint16_t oldSupports[2] = {low->childs.at(0), high->childs.at(0)};
    const int before = snapshots();
    run(1);
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(low->childs.empty());
    ASSERT_EQ(high->childs.size(), 1u);
    Part3D* merged = PartsManager::findPart(high->childs[0]);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(meshOf(merged)->faces.size(), 24u);
    EXPECT_TRUE(merged->name.startsWith(QStringLiteral("s_")));
    for (uint16_t id : oldSupports)
        EXPECT_EQ(PartsManager::findPart(id), nullptr);
    EXPECT_EQ(PartsManager::parts().size(), 3u);
}

// The merge leaves 2 parts, the body and its one merged support, out of the 4 that undo brings
// back. The ids are noted first because both source parts are removed.
TEST_F(MergeTest, PartsAndSupportsMergeIntoMergedAndUndoBringsThePartsBack)
{
    addSupportedParts();
    const uint16_t lowId = low->id;
    const uint16_t highId = high->id;
    const int before = snapshots();
    run(3);
    // One snapshot though every child was moved on its own.
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_EQ(PartsManager::findPart(lowId), nullptr);
    EXPECT_EQ(PartsManager::findPart(highId), nullptr);
    Part3D* merged = findByBaseName(QStringLiteral("merged"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(meshOf(merged)->faces.size(), 24u);
    ASSERT_EQ(merged->childs.size(), 1u);
    Part3D* supports = PartsManager::findPart(merged->childs[0]);
    ASSERT_NE(supports, nullptr);
    EXPECT_EQ(meshOf(supports)->faces.size(), 24u);
    EXPECT_EQ(PartsManager::parts().size(), 2u);

    undo();
    EXPECT_EQ(PartsManager::parts().size(), 4u);
    EXPECT_NE(PartsManager::findPart(lowId), nullptr);
    EXPECT_NE(PartsManager::findPart(highId), nullptr);
}

// The merge does not note a part that adds no faces; the store itself drops a mesh part whose
// entry lost its geometry at the next removal, so only the moved children and the merged faces
// can be seen afterwards.
TEST_F(MergeTest, AnEmptyMeshPartAddsNothingAndItsChildrenMove)
{
    Part3D* empty = add(7, 200, "empty.stl");
    Part3D* full = add(10, 0, "full.stl");
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        ASSERT_NE(PartsManager::addSubPart(makeCube(2, 210), empty->id, -1), nullptr);
        // Both arrays are cleared together, so no face is left with corners that point at missing
        // vertices.
        meshOf(empty)->vertices.clear();
        meshOf(empty)->faces.clear();
    }
    // Option 2 does not merge the support but changes its owner, so the same id must turn up under
    // the merged part. The 12 faces come from the full cube alone.
    const uint16_t child = empty->childs.at(0);
    const uint16_t fullId = full->id;
    selectOnly({empty, full});
    run(2);
    EXPECT_EQ(PartsManager::findPart(fullId), nullptr);
    Part3D* merged = findByBaseName(QStringLiteral("merged"));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(meshOf(merged)->faces.size(), 12u);
    ASSERT_EQ(merged->childs.size(), 1u);
    EXPECT_EQ(merged->childs[0], child);
}

// Cubes of edge 10 moved down by 10 have their tops at 0, not above the platform. The merge must
// then stop before it starts a job: one message, no snapshot, and the support still under a.
TEST_F(MergeTest, WithoutATopAbovePlatformNothingMovesAndOneLineIsReported)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        ASSERT_NE(PartsManager::addSubPart(makeCube(2, 5), a->id, -1), nullptr);
        const float down[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
        a->applyMatrix(down);
        b->applyMatrix(down);
    }
    selectOnly({a, b});
    commitBaseline();
    const int before = snapshots();
    const size_t count = PartsManager::parts().size();
    QSignalSpy lines(hub, &bvk::SynchMP::sendMessage);
    run(3);
    EXPECT_EQ(lines.count(), 1);
    EXPECT_EQ(jobsStarted(), 0u);
    EXPECT_EQ(PartsManager::parts().size(), count);
    EXPECT_EQ(a->childs.size(), 1u);
    EXPECT_EQ(snapshots(), before);
}

// Here the parts stand on the platform, but there is no support to merge. b is the higher part and
// would receive the result, so its child list is checked. The expected message is Chinese for no
// mesh that can be merged, and the scene must not stay busy.
TEST_F(MergeTest, SupportMergeWithoutSupportsAddsNothing)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(20, 20, "b.stl");
    selectOnly({a, b});
    commitBaseline();
    const int before = snapshots();
    QSignalSpy lines(hub, &bvk::SynchMP::sendMessage);
    run(1);
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_TRUE(b->childs.empty());
    EXPECT_EQ(snapshots(), before);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    ASSERT_EQ(lines.count(), 1);
    EXPECT_TRUE(lines.at(0).at(0).toString().contains(QString::fromUtf8("没有可合并的网格")));
}

// --- Surface extraction ----------------------------------------------------------------------

class ExtractTest : public PartCopiesTest
{
protected:
    bvk::ExtractPart3D* op = nullptr;
    Part3D* part = nullptr;

    void SetUp() override
    {
        PartCopiesTest::SetUp();
        op = bvk::ExtractPart3D::instance();
        part = add(10, 0, "sub_top.stl");
        op->activate();
    }
    void TearDown() override
    {
        op->clear();
        op->flipSurface = false;
        PartCopiesTest::TearDown();
    }
    // What a click on part leaves: the region and the clicked part.
    int addClicked(Part3D* clicked, std::vector<int> faces, bool isSb)
    {
        // addFaces reads the clicked part and the region from the operation. isSb picks the set:
        // true the subject, false the boundary. The result is 1 if the faces were added, 0 without
        // a region or a part, and 2 if the part is not the one already picked.
        op->clickedPart = clicked;
        op->region = std::move(faces);
        return op->addFaces(isSb);
    }
};

// Growth runs from the subject over neighbouring faces and does not enter the boundary. With the 8
// side faces as boundary, 2 reaches just 3, the rest of the top. With bottom face 0 alone it runs
// down the sides to 1, which takes 11 of the 12 faces.
TEST_F(ExtractTest, GrowingStopsAtTheBoundaryOrTakesTheShell)
{
    // makeCube: faces 2, 3 the top, 0, 1 the bottom, 4 to 11 the sides.
    ASSERT_EQ(addClicked(part, {2}, true), 1);
    op->expandFaces(); // no boundary yet: nothing
    EXPECT_EQ(op->subjectFaces, (std::set<int>{2}));
    ASSERT_EQ(addClicked(part, {4, 5, 6, 7, 8, 9, 10, 11}, false), 1);
    op->expandFaces();
    EXPECT_EQ(op->subjectFaces, (std::set<int>{2, 3}));

    op->clear();
    ASSERT_EQ(addClicked(part, {2}, true), 1);
    ASSERT_EQ(addClicked(part, {0}, false), 1);
    op->expandFaces();
    EXPECT_EQ(op->subjectFaces, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// The small angle lets a click on face 3 take in its coplanar partner 2 but not the sides, which
// stand at right angles to the top. A successful add then empties the region.
TEST_F(ExtractTest, AClickFillsTheRegionOfTheClickedPart)
{
    op->setAngle(1.0f);
    clickFace(part, 3);
    emit doc->faceClicked(true);
    EXPECT_EQ(op->clickedPart, part);
    std::set<int> region(op->region.begin(), op->region.end());
    EXPECT_EQ(region, (std::set<int>{2, 3}));
    EXPECT_EQ(op->addFaces(true), 1);
    EXPECT_TRUE(op->region.empty());
    EXPECT_EQ(op->subjectFaces, (std::set<int>{2, 3}));
}

// The first successful add fixes the picked part. Faces of another part are then refused with 2,
// since a face number has no meaning outside its own mesh, and the set stays {2}.
TEST_F(ExtractTest, AddGuards)
{
    Part3D* other = add(10, 20, "other.stl");
    EXPECT_EQ(addClicked(part, {}, true), 0);
    EXPECT_EQ(addClicked(nullptr, {2}, true), 0);
    EXPECT_EQ(addClicked(part, {2}, true), 1);
    EXPECT_EQ(OperationState::instance().pickedPart, part);
    EXPECT_EQ(addClicked(other, {3}, true), 2);
    EXPECT_EQ(op->subjectFaces, (std::set<int>{2}));
}

// Face 7 is not in the subject, so the set stays as it was, but syncData is still sent once.
TEST_F(ExtractTest, RemovingFacesOutsideTheSetStillReports)
{
    ASSERT_EQ(addClicked(part, {2, 3}, true), 1);
    QSignalSpy sync(op, &bvk::ExtractPart3D::syncData);
    op->clickedPart = part;
    op->region = {7};
    op->removeFaces(true);
    EXPECT_EQ(op->subjectFaces, (std::set<int>{2, 3}));
    ASSERT_EQ(sync.count(), 1);
    EXPECT_TRUE(sync.at(0).at(0).toBool());
    EXPECT_TRUE(sync.at(0).at(1).toBool());
}

// The source name already begins with sub_, so the result is sub_top and the prefix is not
// doubled. The two top faces keep their upward winding.
TEST_F(ExtractTest, ExtractedTopIsNamedAfterThePartAndUndoRemovesIt)
{
    commitBaseline();
    ASSERT_EQ(addClicked(part, {2, 3}, true), 1);
    const int before = snapshots();
    const std::set<uint16_t> ids = partIds();
    op->execute(false);
    doc->waitForPass();
    EXPECT_EQ(snapshots(), before + 1);
    const std::vector<Part3D*> added = addedSince(ids);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(gf_baseName(added[0]->name), QStringLiteral("sub_top"));
    const bvk::Mesh3D& mesh = *meshOf(added[0]);
    ASSERT_EQ(mesh.faces.size(), 2u);
    for (size_t f = 0; f < 2; ++f)
        EXPECT_GT(windingZ(mesh, f), 0) << f;
    // The source is never changed.
    EXPECT_EQ(meshOf(part)->faces.size(), 12u);

    undo();
    EXPECT_EQ(PartsManager::parts().size(), 1u);
}

// The part is first raised by 5, so the top at 10 must come out at 15 in the vertices themselves,
// with the transform already applied. Reversing the corners makes the z of the normal negative.
TEST_F(ExtractTest, FlipSurfaceReversesTheWinding)
{
    const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    part->applyMatrix(up);
    ASSERT_EQ(addClicked(part, {2, 3}, true), 1);
    op->flipSurface = true;
    const std::set<uint16_t> ids = partIds();
    op->execute(false);
    doc->waitForPass();
    const std::vector<Part3D*> added = addedSince(ids);
    ASSERT_EQ(added.size(), 1u);
    const bvk::Mesh3D& mesh = *meshOf(added[0]);
    ASSERT_EQ(mesh.faces.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
        EXPECT_LT(windingZ(mesh, f), 0) << f;
        for (uint32_t c : mesh.faces[f].corners)
            EXPECT_NEAR(mesh.vertices[c].position.z, 15, 1e-5f);
    }
}

TEST(ResultNames, JoinKeepsWhatIsAlreadyThere)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    // A second name that already begins with the first is kept whole, and an underscore is not
    // added after sub_ again. If one side is empty, the other is the result.
    const Case cases[] = {{"sub_", "top", "sub_top"}, {"sub_", "sub_top", "sub_top"}, {"sub_", "_", "sub_"},
                          {"sub_", "", "sub_"}, {"", "top", "top"}};
    for (const Case& c : cases)
        EXPECT_EQ(gf_joinName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.joined)) << c.a << c.b;
}
