// The repair operation: its lists (scan, add, remove, filter, counts) and what one execute
// leaves in the layout, the mesh store and the undo history, judged by CGAL.

#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "operations/RepairPart3D.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/MeshesManager.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationFixtures.h"
#include "tests/scene/SceneMeshes.h"
#include "tests/supports/SolidCheck.h"

#include <QSignalSpy>

#include <mutex>
#include <random>

using bvk::RepairPart3D;

namespace {

// Meshes appended triangle by triangle and welded, as a file's soup is read.
bvk::Mesh3D welded(const std::vector<bvk::Mesh3D>& parts)
{
    bvk::TriangleSoup soup;
    for (const bvk::Mesh3D& p : parts)
        p.appendTriangles(soup);
    bvk::Mesh3D m;
    m.fromTriangleSoup(soup);
    return m;
}

} // namespace

class RepairPart3DTest : public OperationTest
{
protected:
    RepairPart3D* op = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = RepairPart3D::instance();
        op->resetData();
        op->viewKinds = 0;
    }
    void TearDown() override
    {
        op->resetData();
        OperationTest::TearDown();
    }
    // The layout before the repair, so that undo has a step to go back to.
    void baseline() { doc->commitChange(false, true); }
    void repair()
    {
        op->execute(false);
        waitForJobs();
    }
    static const bvk::Mesh3D& meshOf(uint16_t id) { return PartsManager::findPart(id)->meshEntry(false)->mesh; }
};

TEST_F(RepairPart3DTest, ListsFollowAddRemoveFilterAndCounts)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    std::map<int, int> counts;
    op->defectCounts(counts);
    EXPECT_EQ(counts, (std::map<int, int>{{1, 0}, {2, 0}, {4, 0}, {8, 0}}));

    selectOnly({a, b});
    op->addParts(bvk::DEFECT_HOLE);
    op->addParts(bvk::DEFECT_OVERLAP);
    selectOnly({a});
    op->addParts(bvk::DEFECT_NORMAL);
    op->defectCounts(counts);
    EXPECT_EQ(counts, (std::map<int, int>{{1, 1}, {2, 2}, {4, 0}, {8, 2}}));
    // The box is a snapshot of the part's world box.
    EXPECT_FLOAT_EQ(op->defects[2][b->id].x0, 20.0f);

    // Removing from a kind without a list leaves the lists as they were.
    op->removeParts(bvk::DEFECT_MANIFOLD);
    EXPECT_EQ(op->defects.count(4), 0u);
    op->removeParts(bvk::DEFECT_NORMAL);
    EXPECT_EQ(op->defects.count(1), 0u);

    struct Row {
        int kinds;
        std::map<int, int> counts;
    };
    const Row rows[] = {
        {2 | 8, {{1, 0}, {2, 2}, {4, 0}, {8, 2}}},
        {2, {{1, 0}, {2, 2}, {4, 0}, {8, 0}}},
        {0, {{1, 0}, {2, 0}, {4, 0}, {8, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kinds);
        op->filterDefects(row.kinds);
        op->defectCounts(counts);
        EXPECT_EQ(counts, row.counts);
        for (const auto& kind : op->defects)
            EXPECT_FALSE(kind.second.empty());
    }
    EXPECT_TRUE(op->defects.empty());
}

TEST_F(RepairPart3DTest, ScanListsFlaggedSolidsButNeverInwardOnesOrKindOne)
{
    bvk::Mesh3D holed = makeBipyramid(20, 0);
    holed.faces.pop_back();
    Part3D* open = addMesh(std::move(holed), "holed.stl");
    Part3D* inward = addMesh(boxMesh({20, 0, 0}, {30, 10, 10}, true), "inward.stl");
    Part3D* clean = add(10, 40, "clean.stl");
    ASSERT_TRUE(open && inward && clean);
    ASSERT_EQ(open->meshEntry(false)->problemFlags & bvk::DEFECT_HOLE, bvk::DEFECT_HOLE);
    selectOnly({open, inward, clean});

    op->scanDefects();
    ASSERT_EQ(op->defects.size(), 1u);
    ASSERT_EQ(op->defects.count(bvk::DEFECT_HOLE), 1u);
    EXPECT_EQ(op->defects[bvk::DEFECT_HOLE].size(), 1u);
    EXPECT_EQ(op->defects[bvk::DEFECT_HOLE].count(open->id), 1u);

    // By hand the inward part does reach kind 1, and a new scan starts from empty lists.
    selectOnly({inward});
    op->addParts(bvk::DEFECT_NORMAL);
    EXPECT_EQ(op->defects[bvk::DEFECT_NORMAL].count(inward->id), 1u);
    op->scanDefects();
    EXPECT_EQ(op->defects.count(bvk::DEFECT_NORMAL), 0u);
}

TEST_F(RepairPart3DTest, NothingListedDoesNothing)
{
    add(10, 0, "a.stl");
    const uint64_t jobs = jobsStarted();
    const int before = snapshots();
    repair();
    EXPECT_EQ(jobsStarted(), jobs);
    EXPECT_EQ(snapshots(), before);
}

TEST_F(RepairPart3DTest, InvertedCubeUnderKindOneComesBackOutward)
{
    Part3D* part = addMesh(boxMesh({0, 0, 0}, {10, 10, 10}, true), "inward.stl");
    ASSERT_NE(part, nullptr);
    const uint16_t id = part->id;
    EXPECT_NEAR(cgalVolume(meshOf(id)), -1000.0, 1e-6);
    selectOnly({part});
    op->addParts(bvk::DEFECT_NORMAL);
    repair();
    EXPECT_NEAR(cgalVolume(meshOf(id)), 1000.0, 1e-6);
    EXPECT_TRUE(isClosedOutward(meshOf(id)));
    // The end of the job empties the lists while the operation is current; here it is not.
    EXPECT_FALSE(op->defects.empty());
}

// The panel rescans the lists right after Okay; the job repairs what was listed when it started.
TEST_F(RepairPart3DTest, JobRepairsTheListsOfItsStartNotALaterRescan)
{
    Part3D* part = addMesh(boxMesh({0, 0, 0}, {10, 10, 10}, true), "inward.stl");
    ASSERT_NE(part, nullptr);
    const uint16_t id = part->id;
    selectOnly({part});
    op->addParts(bvk::DEFECT_NORMAL);
    {
        // The job reads its parts under the scene lock, so it cannot begin before the rescan.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        op->execute(false);
        op->scanDefects();
        EXPECT_TRUE(op->defects.empty()) << "a scan never lists kind 1";
    }
    waitForJobs();
    EXPECT_NEAR(cgalVolume(meshOf(id)), 1000.0, 1e-6);
    EXPECT_TRUE(isClosedOutward(meshOf(id)));
}

TEST_F(RepairPart3DTest, SharedEntryIsRepairedOnceAndBothPartsEndOnTheNewEntry)
{
    Part3D* a = addMesh(openBox(0), "open.stl");
    Part3D* b = addMesh(openBox(0), "open.stl");
    ASSERT_TRUE(a && b);
    const bvk::MeshData3D* old = a->meshEntry(false);
    ASSERT_EQ(b->meshEntry(false), old);
    EXPECT_GT(borderEdgeCount(old->mesh), 0u);
    // b sits elsewhere: the repair keeps each part's transform.
    b->trfm[12] = 30.0f;
    const uint16_t ida = a->id, idb = b->id;
    selectOnly({a, b});
    op->addParts(bvk::DEFECT_HOLE);
    baseline();
    const int before = snapshots();

    repair();
    const bvk::MeshData3D* now = PartsManager::findPart(ida)->meshEntry(false);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    EXPECT_EQ(PartsManager::findPart(idb)->meshEntry(false), now);
    EXPECT_FLOAT_EQ(PartsManager::findPart(idb)->trfm[12], 30.0f);
    EXPECT_TRUE(isClosedOutward(now->mesh));
    EXPECT_NEAR(cgalVolume(now->mesh), 1000.0, 1e-3);
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(RepairPart3DTest, HolesAndOverlapsRunAsOneRepair)
{
    // An open box crossed by a closed one: only the two switches together make it a solid.
    Part3D* part = addMesh(welded({openBox(0), boxMesh({5, 5, 5}, {15, 15, 15})}), "both.stl");
    ASSERT_NE(part, nullptr);
    const uint16_t id = part->id;
    EXPECT_FALSE(isSelfIntersectionFree(meshOf(id)));
    selectOnly({part});
    op->addParts(bvk::DEFECT_HOLE);
    op->addParts(bvk::DEFECT_OVERLAP);
    QSignalSpy errors(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    baseline();
    const int before = snapshots();

    repair();
    // Merging the two bodies may be reported; nothing is an error.
    for (const QList<QVariant>& message : errors)
        EXPECT_FALSE(message.at(1).toBool()) << message.at(0).toString().toStdString();
    EXPECT_TRUE(isClosedOutward(meshOf(id)));
    EXPECT_TRUE(isSelfIntersectionFree(meshOf(id)));
    EXPECT_NEAR(cgalVolume(meshOf(id)), 1000.0 + 1000.0 - 125.0, 1.0);
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(RepairPart3DTest, RepairEqualToAnExistingEntryBindsThatEntry)
{
    Part3D* first = addMesh(openBox(0), "open.stl");
    selectOnly({first});
    op->addParts(bvk::DEFECT_HOLE);
    repair();
    const bvk::MeshData3D* repaired = PartsManager::findPart(first->id)->meshEntry(false);
    ASSERT_TRUE(isClosedOutward(repaired->mesh));

    // The same open box again: its repair has the content of the entry already stored.
    op->resetData();
    Part3D* second = addMesh(openBox(0), "open.stl");
    ASSERT_NE(second->meshEntry(false), repaired);
    const std::string unrepaired = second->meshEntry(false)->id;
    selectOnly({second});
    op->addParts(bvk::DEFECT_HOLE);
    repair();
    EXPECT_EQ(PartsManager::findPart(second->id)->meshEntry(false), repaired);
    EXPECT_EQ(PartsManager::findPart(first->id)->meshEntry(false), repaired);
    // The unrepaired box is used by no part any more and leaves the store.
    EXPECT_EQ(bvk::MeshesManager::findMesh(unrepaired), nullptr);
}

TEST_F(RepairPart3DTest, UndoAfterRepairingThreePartsRestoresAllInOneStep)
{
    std::vector<uint16_t> ids;
    std::vector<const bvk::MeshData3D*> old;
    for (int i = 0; i < 3; ++i) {
        Part3D* p = addMesh(openBox(20.0f * float(i)), "open.stl");
        ASSERT_NE(p, nullptr);
        ids.push_back(p->id);
        PartsManager::setSelected(p->id, true);
    }
    op->addParts(bvk::DEFECT_HOLE);
    baseline();
    const int before = snapshots();
    repair();
    EXPECT_EQ(snapshots(), before + 1);
    for (uint16_t id : ids) {
        EXPECT_TRUE(isClosedOutward(meshOf(id)));
        EXPECT_EQ(borderEdgeCount(meshOf(id)), 0u);
    }

    ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
    waitForJobs();
    for (uint16_t id : ids) {
        ASSERT_NE(PartsManager::findPart(id), nullptr);
        EXPECT_GT(borderEdgeCount(meshOf(id)), 0u);
        EXPECT_EQ(meshOf(id).faces.size(), 10u);
    }
}

// Overlapping boxes on a lattice, some inside out, sharing coplanar faces: each part comes out a
// clean solid, or keeps its entry and is named in one error line.
TEST_F(RepairPart3DTest, OverlappingAssembliesComeOutSolidOrUnchangedWithOneError)
{
#if defined(NDEBUG)
    const unsigned seeds = 40;
#else
    const unsigned seeds = 6;
#endif
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<uint16_t> ids;
        std::vector<const bvk::MeshData3D*> old;
        for (int part = 0; part < 3; ++part) {
            std::vector<bvk::Mesh3D> boxes;
            const int count = std::uniform_int_distribution<int>(2, 5)(rng);
            for (int i = 0; i < count; ++i) {
                P3 lo, hi;
                for (int k = 0; k < 3; ++k) {
                    const int a = std::uniform_int_distribution<int>(0, 5)(rng);
                    const int b = std::uniform_int_distribution<int>(a + 1, std::min(8, a + 4))(rng);
                    (&lo.x)[k] = float(a);
                    (&hi.x)[k] = float(b);
                }
                lo.x += 20.0f * float(part);
                hi.x += 20.0f * float(part);
                boxes.push_back(boxMesh(lo, hi, rng() % 5 == 0));
            }
            // A repeated box: coplanar faces everywhere.
            if (rng() % 3 == 0)
                boxes.push_back(boxes.front());
            const std::string name = "assembly" + std::to_string(part) + ".stl";
            Part3D* p = addMesh(welded(boxes), name.c_str());
            ASSERT_NE(p, nullptr);
            ids.push_back(p->id);
            old.push_back(p->meshEntry(false));
        }
        selectOnly({});
        for (uint16_t id : ids)
            PartsManager::setSelected(id, true);
        for (int kind : {1, 2, 4, 8})
            op->addParts(kind);
        QSignalSpy errors(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        repair();
        for (size_t i = 0; i < ids.size(); ++i) {
            Part3D* p = PartsManager::findPart(ids[i]);
            const bvk::MeshData3D* now = p->meshEntry(false);
            int lines = 0;
            for (const QList<QVariant>& e : errors)
                lines += e.at(0).toString().contains(gf_baseName(p->name)) && e.at(1).toBool() ? 1 : 0;
            if (now == old[i] && lines == 1)
                continue;
            EXPECT_EQ(lines, 0) << "part " << i;
            EXPECT_TRUE(isClosedOutward(now->mesh)) << "part " << i;
            EXPECT_TRUE(isSelfIntersectionFree(now->mesh)) << "part " << i;
        }
        op->resetData();
        doc->removeParts(std::vector<int>(ids.begin(), ids.end()));
        waitForJobs();
    }
}

// Repairs that cannot end with a solid: a box and its inside-out copy cancel to nothing; an open
// box crossed by a closed one, asked only to close its hole, would come out self-intersecting.
// The part keeps its entry, one error line names it, the reason and the part's edge counts, and
// the layout records no change.
TEST_F(RepairPart3DTest, FailedRepairKeepsTheEntryAndNamesTheReason)
{
    struct Case
    {
        const char* name;
        bvk::Mesh3D mesh;
        int kind;
        bvk::RepairFailure reason;
        const char* edges; // the part's open and non-manifold edges, and those the repair left
    };
    Case cases[] = {
        // The box's 18 edges each have four faces.
        {"cancel.stl", welded({boxMesh({0, 0, 0}, {10, 10, 10}), boxMesh({0, 0, 0}, {10, 10, 10}, true)}),
         bvk::DEFECT_OVERLAP, bvk::RepairFailure::Emptied, "：零件有0条开放边、18条非流形边，修复后仍有0条开放边、0条非流形边"},
        {"crossed.stl", welded({openBox(0), boxMesh({5, 5, 5}, {15, 15, 15})}), bvk::DEFECT_HOLE,
         bvk::RepairFailure::SelfIntersecting, "：零件有4条开放边、0条非流形边，修复后仍有0条开放边、0条非流形边"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Part3D* part = addMesh(c.mesh, c.name);
        ASSERT_NE(part, nullptr);
        const bvk::MeshData3D* old = part->meshEntry(false);
        const size_t faces = old->mesh.faces.size();
        selectOnly({part});
        op->addParts(c.kind);
        baseline();
        const int before = snapshots();
        QSignalSpy errors(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        repair();
        EXPECT_EQ(PartsManager::findPart(part->id)->meshEntry(false), old);
        EXPECT_EQ(old->mesh.faces.size(), faces);
        ASSERT_EQ(errors.count(), 1);
        EXPECT_TRUE(errors.at(0).at(1).toBool());
        EXPECT_EQ(errors.at(0).at(0).toString(),
                  QStringLiteral("零件修复失败，保留原来的网格：") + part->name +
                      gf_bracketed(bvk::MeshesManager::repairFailureText(c.reason) + QString::fromUtf8(c.edges)));
        EXPECT_EQ(snapshots(), before);
        op->resetData();
        doc->removeParts({int(part->id)});
        waitForJobs();
    }
}
