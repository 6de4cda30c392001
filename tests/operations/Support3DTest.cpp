// The support operation offscreen: a stub family whose support objects record what reaches
// them and give three column meshes each, driven through the layout document's signals and the
// background job.

#include "operations/Support3D.h"
#include "scene/MeshData3D.h"
#include "supports/NetsSprt3D.h"
#include "supports/TreeSprt3D.h"
#include "supports/TrussSprt3D.h"
#include "tests/operations/OperationFixtures.h"
#include "tests/supports/SupportDoubles.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

using bvk::FacePick3D;
using bvk::Function3D;
using bvk::Support3D;
using namespace supports_test;

namespace {

// Called from designOnMesh on the job's threads.
std::function<void()>& designHook()
{
    // A function-local static, so the test and the stub objects on the job's threads share one
    // hook. Nothing locks it: set it before a job starts and clear it only after waitForJobs.
    static std::function<void()> hook;
    return hook;
}

// An object for every part, with a solid, a shell and a sheet column mesh unless told otherwise.
class StubObject : public RecordingPart
{
public:
    // The indices k that collectGeometry leaves out. The set is static because the generator
    // creates the objects and a test has no hand in that; SetUp empties it so that no test
    // inherits the choice of the one before.
    static std::set<int>& skippedKinds()
    {
        static std::set<int> kinds;
        return kinds;
    }

    // The hook is tested first because calling an empty std::function throws. It may run on
    // several threads at once, so whatever it touches must allow that.
    bool designOnMesh(std::vector<bvk::Primitive<3, 3, float>>&, Part3D*) override
    {
        if (designHook())
            designHook()();
        return true;
    }
    void collectGeometry(bvk::Mesh3D out[3], const bvk::Primitive<3, 2, float>&) override
    {
        // Index 0 is the solid mesh, 1 the shell and 2 the sheet. A skipped index leaves out[k] as
        // it was passed in, which is how a test gets an object without that kind of column. The
        // cubes get the offsets 0, 2 and 4.
        for (int k = 0; k < 3; ++k) {
            if (!skippedKinds().count(k))
                out[k] = makeCube(1.0f, float(k) * 2);
        }
    }
};

// Replaces only the making of objects and the parameter check. The support map, the hand path and
// the pick flag that the tests read are those of the base class, so its own bookkeeping is
// exercised.
class StubGenerator : public bvk::SprtGenerator_
{
public:
    bvk::SprtPart_* newSupportPart() override { return new StubObject; }
    bool setSupportParam(bvk::Parameter*) override { return true; }
};

} // namespace

// Wires the operation's singleton to a generator owned by the fixture. Singletons and statics
// outlive each test while the fixture does not, so whatever SetUp points at a member, TearDown
// must detach again.
class Support3DTest : public OperationTest
{
protected:
    StubGenerator gen;
    bvk::StickParam param;
    Support3D* op = nullptr;
    Part3D* a = nullptr;
    Part3D* b = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        // The whole context is replaced before the parameter is set; the other way round the
        // assignment would wipe the pointer again.
        gf_supportContext() = bvk::SupportContext();
        gf_supportContext().currentSupportParam = &param;
        // With sharing off each part gets an object of its own, so a design of a and b gives two
        // map entries. Tests of sharing switch it on themselves.
        SprtSettings::instance().sharedSupports = false;
        SprtSettings::instance().gridSupports = false;
        SprtSettings::instance().edgeSupports = false;
        StubObject::skippedKinds().clear();
        designHook() = nullptr;
        appliedLines().clear();
        op = Support3D::instance();
        op->generator = &gen;
        // The stub is entered as the current generator and also in the stick family's slot,
        // because useStickSupports takes its generator from that slot.
        Support3D::familyGenerator(Support3D::StickFamily) = &gen;
        // Both cubes have 10 mm edges and start at 0 and 20, so they stand 10 mm apart. The centre
        // of a lies at 5, which the frame centre test relies on.
        a = add(10, 0, "a.stl");
        b = add(10, 20, "b.stl");
        selectOnly({});
        doc->updateSelectionBox(false);
    }
    void TearDown() override
    {
        // Must come first: a running job may still call the hook or use gen, and both are taken
        // away below.
        waitForJobs();
        designHook() = nullptr;
        gen.clearAll();
        // The operation is a singleton, so a pointer left here or in the family slot would dangle
        // once the fixture and its gen are destroyed.
        op->generator = nullptr;
        Support3D::familyGenerator(Support3D::StickFamily) = nullptr;
        Support3D::lastEStageMessage.clear();
        SprtSettings::instance().sharedSupports = false;
        gf_supportContext() = bvk::SupportContext();
        // A value of 1 is the resting state of the plane; setXrayHeight would otherwise leave its
        // height behind for the next test.
        GlSettings::instance().clipPlane[3] = 1.0;
        OperationTest::TearDown();
    }
    // Runs one whole design and returns when its job is over. The box is refreshed after the
    // selection because the operation reads the centre of the selected parts from it. A design
    // that succeeds clears the selection, so a test that needs one afterwards has to select again.
    void analyse(std::initializer_list<Part3D*> list)
    {
        selectOnly(list);
        doc->updateSelectionBox(false);
        op->activate();
        op->designSupports();
        waitForJobs();
    }
    // A face pick on part with the given face normal z, reported as a click or a hover.
    void pickFace(Part3D* part, float nz, bool click)
    {
        // The signals carry only whether the pick succeeded; the part, face and normal travel
        // through this shared record, so it must be filled before the emit.
        FacePick3D& pick = FacePick3D::instance();
        pick.part = part->id;
        pick.face = 0;
        pick.hit = {5, 5, 0};
        // The y component makes the normal a unit vector: nz = -0.5 gives y = 0.866. nz has to
        // stay within -1 .. 1, or the root is not a number.
        pick.normal = {0, std::sqrt(1 - nz * nz), nz};
        if (click)
            emit doc->faceClicked(true);
        else
            emit doc->faceHovered(true);
    }
    std::vector<int> childTags(const Part3D* part) const
    {
        // The tags keep the order of childs, so comparing the vectors also checks the order in
        // which the parts were added. Every child id must still belong to a part, since the lookup
        // is dereferenced unchecked.
        std::vector<int> tags;
        for (uint16_t id : part->childs)
            tags.push_back(PartsManager::findPart(id)->tag);
        return tags;
    }
};

TEST_F(Support3DTest, AnalyseOfOnePartTurnsSharedSupportsOffAndDeselects)
{
    // Switched on first, so that finding it off afterwards proves that the design of a single part
    // did it.
    SprtSettings::instance().sharedSupports = true;
    const int before = snapshots();
    analyse({a});
    EXPECT_FALSE(SprtSettings::instance().sharedSupports);
    EXPECT_TRUE(SprtSettings::instance().designPass);
    ASSERT_EQ(gen.supportMap.size(), 1u);
    EXPECT_EQ(gen.supportMap.begin()->first, a->id);
    EXPECT_FALSE(op->isEmpty());
    EXPECT_EQ(a->slct, 0);
    // The frame turns about the centre of the selected parts' box.
    EXPECT_FLOAT_EQ(gf_supportContext().frameCentre.x, 5.0f);
    EXPECT_FLOAT_EQ(gf_supportContext().frameCentre.y, 5.0f);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    EXPECT_EQ(snapshots(), before + 1);
}

TEST_F(Support3DTest, AnalyseOfTwoPartsKeepsSharedSupports)
{
    SprtSettings::instance().sharedSupports = true;
    analyse({a, b});
    EXPECT_TRUE(SprtSettings::instance().sharedSupports);
    // One merged object under one of them.
    EXPECT_EQ(gen.supportMap.size(), 1u);
}

TEST_F(Support3DTest, NoSelectedPartStartsNothingAndSaysNothing)
{
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    // Runs once with a generator and once in e-Stage mode, since the two could take different
    // paths. The casts give both elements the one type that the braced list needs.
    for (bvk::SprtGenerator_* g : {static_cast<bvk::SprtGenerator_*>(&gen), static_cast<bvk::SprtGenerator_*>(nullptr)}) {
        op->generator = g;
        op->designSupports();
        op->execute(false);
        waitForJobs();
    }
    EXPECT_EQ(jobsStarted(), 0u);
    EXPECT_FALSE(begun);
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(gen.supportMap.empty());
}

TEST_F(Support3DTest, OnlyDownwardFacesReachTheGenerator)
{
    analyse({a});
    op->generator = &gen;
    ViewState::instance().supportHand = 1; // one pivot per click
    struct Row {
        float nz;
        bool click;
        bool reaches;
    };
    // -0.02 still counts as a wall and -0.5 as facing down. The rows only enclose the limit
    // between these two values and do not pin it.
    const Row rows[] = {
        {-0.01f, true, false}, {-0.02f, true, false}, {0.5f, true, false}, {-0.5f, true, true},
        {-0.01f, false, false}, {-0.5f, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.nz << (r.click ? " click" : " hover"));
        const size_t regions = gen.supportMap.begin()->second->freeRegions.size();
        // Starts each row with one path point, so a size of 2 after a hover means that exactly one
        // point was appended.
        gen.handPath.assign(1, {{1, 1, 1}, {0, 0, -1}});
        // Mode 1 turns a click into a new free region, mode 3 lets a hover extend the hand path. A
        // click that lands repaints; a hover does not.
        ViewState::instance().supportHand = r.click ? 1 : 3;
        QSignalSpy repaint(doc, &Layout3D::updateGL);
        pickFace(a, r.nz, r.click);
        if (r.click) {
            EXPECT_EQ(gen.supportMap.begin()->second->freeRegions.size(), regions + (r.reaches ? 1 : 0));
            EXPECT_EQ(repaint.count(), r.reaches ? 1 : 0);
        } else {
            EXPECT_EQ(gen.handPath.size(), r.reaches ? 2u : 1u);
            EXPECT_EQ(repaint.count(), 0);
        }
    }
    // A failed pick and another current operation reach nothing.
    const size_t regions = gen.supportMap.begin()->second->freeRegions.size();
    // The last row left mode 3. Mode and normal are now such that a click would add a region, so
    // only the failed flag, and then the other operation, can hold it back.
    ViewState::instance().supportHand = 1;
    FacePick3D::instance().normal = {0, 0, -1};
    emit doc->faceClicked(false);
    Function3D::beginFunction(bvk::FUNC_TRANSFORM);
    pickFace(a, -1.0f, true);
    EXPECT_EQ(gen.supportMap.begin()->second->freeRegions.size(), regions);
}

TEST_F(Support3DTest, GenerateAddsSolidShellAndSheetPartsInThatOrder)
{
    analyse({a, b});
    ASSERT_EQ(gen.supportMap.size(), 2u);
    // Objects without shell columns: the kinds present keep their order.
    const int before = snapshots();
    // Without index 1 the solid and the sheet remain, and they become the tags 3 and 0; with all
    // three kinds the tags are 3, 1, 0.
    StubObject::skippedKinds() = {1};
    SprtSettings::instance().designPass = true;
    op->execute(true);
    waitForJobs();
    EXPECT_EQ(childTags(a), (std::vector<int>{3, 0}));
    EXPECT_EQ(childTags(b), (std::vector<int>{3, 0}));
    EXPECT_TRUE(op->isEmpty());
    EXPECT_TRUE(gen.supportMap.empty());
    EXPECT_FALSE(SprtSettings::instance().designPass);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    EXPECT_EQ(snapshots(), before + 1);

    // All three kinds, in the order solid, shell, sheet.
    StubObject::skippedKinds().clear();
    // A fresh part, because a and b already carry the children of the first run and their tags
    // would mix with the new ones.
    Part3D* c = add(10, 40, "c.stl");
    analyse({c});
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(childTags(c), (std::vector<int>{3, 1, 0}));
    // Nothing left: Generate starts no job.
    const uint64_t jobs = jobsStarted();
    op->execute(false);
    EXPECT_EQ(jobsStarted(), jobs);
}

// A design whose objects give no geometry adds nothing: no snapshot, and the message line says so.
TEST_F(Support3DTest, GenerateWithoutAnySupportGeometryRecordsNothingAndSaysWhy)
{
    analyse({a});
    ASSERT_EQ(gen.supportMap.size(), 1u);
    // Set only after the design, so the generator holds an object and Generate does start its job,
    // which then finds all three meshes empty.
    StubObject::skippedKinds() = {0, 1, 2};
    const int before = snapshots();
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    op->execute(false);
    waitForJobs();
    EXPECT_TRUE(a->childs.empty());
    EXPECT_EQ(snapshots(), before);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toBool());
}

TEST_F(Support3DTest, ActivateNarrowsThePickFilterAndBeginFunctionResetsIt)
{
    op->activate();
    EXPECT_EQ(FacePick3D::instance().filter, 2);
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_SUPPORT);
    EXPECT_TRUE(op->isMultiSelect());
    op->setXrayHeight(2.5);
    // The plane stores the negated height: 2.5 becomes -2.5.
    EXPECT_DOUBLE_EQ(GlSettings::instance().clipPlane[3], -2.5);
    Function3D::beginFunction(bvk::FUNC_TRANSFORM);
    EXPECT_EQ(FacePick3D::instance().filter, 4);
    EXPECT_DOUBLE_EQ(GlSettings::instance().clipPlane[3], 1.0);

    // e-Stage mode: the plane stays off.
    op->activate();
    // Leaves no generator and operation type 0, which is why the height set next does not reach
    // the plane.
    op->useEStage();
    EXPECT_EQ(op->generator, nullptr);
    EXPECT_EQ(bvk::currentOperationType, 0);
    op->setXrayHeight(2.5);
    EXPECT_DOUBLE_EQ(GlSettings::instance().clipPlane[3], 1.0);
    EXPECT_TRUE(op->isEmpty());
    EXPECT_FALSE(op->applySupportParam(&param));
}

TEST_F(Support3DTest, AFamilyWithoutAGeneratorMeansEStage)
{
    struct Row {
        void (Support3D::*use)();
        bvk::SprtGenerator_* generator; // null: none registered
    };
    const Row rows[] = {
        {&Support3D::useNetsSupports, bvk::NetsSprt3D::instance()},
        {&Support3D::useStickSupports, &gen},
        {&Support3D::useTreeSupports, bvk::TreeSprt3D::instance()},
        {&Support3D::useTrussSupports, bvk::TrussSprt3D::instance()},
        {&Support3D::useTrussSupports, nullptr},
    };
    // A reference to the slot itself, so assigning to it registers or unregisters the family.
    bvk::SprtGenerator_*& truss = Support3D::familyGenerator(Support3D::TrussFamily);
    for (const Row& r : rows) {
        // The last row unregisters the truss family for a moment.
        truss = r.use == &Support3D::useTrussSupports && r.generator == nullptr ? nullptr : bvk::TrussSprt3D::instance();
        // Generator and operation type start from values that differ from most expected results,
        // so a call that did nothing would show.
        op->generator = &gen;
        bvk::currentOperationType = bvk::FUNC_TRANSFORM;
        (op->*r.use)();
        const bool registered = r.generator != nullptr;
        EXPECT_EQ(op->generator, r.generator);
        EXPECT_EQ(bvk::currentOperationType, registered ? int(bvk::FUNC_SUPPORT) : 0);
        EXPECT_EQ(FacePick3D::instance().filter, registered ? 2 : 4);
    }
    // The slot is static and SetUp does not fill it for this family, so a null left by the last
    // row would reach later tests.
    truss = bvk::TrussSprt3D::instance();
    op->useStickSupports();
    EXPECT_TRUE(op->applySupportParam(&param));
}

TEST_F(Support3DTest, ASecondJobIsRefusedAndChangesNothing)
{
    analyse({a});
    bvk::SprtPart_* object = gen.supportMap.begin()->second;
    // With both parts selected, a design that did get through would change the map to two objects.
    selectOnly({a, b});
    std::atomic<bool> release{false};
    // Occupies the background job until release is set. The flag is atomic because the test thread
    // writes it while the job polls it.
    ASSERT_TRUE(gf_startBackgroundJob([&release] {
        while (!release)
            QThread::msleep(1);
    }));
    // Cleared here so that only the two calls below could set it again.
    begun = false;
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    op->designSupports();
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    op->execute(false);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    EXPECT_FALSE(begun);
    // Has to precede waitForJobs, which would otherwise wait for a job that never ends.
    release = true;
    waitForJobs();
    ASSERT_EQ(messages.count(), 2);
    EXPECT_TRUE(messages.last().at(1).toBool());
    ASSERT_EQ(gen.supportMap.size(), 1u);
    // The same pointer shows that the earlier design was kept, not dropped and built anew.
    EXPECT_EQ(gen.supportMap.begin()->second, object);
    EXPECT_TRUE(a->childs.empty());
}

TEST_F(Support3DTest, CancelDuringAnalyseEmptiesTheGeneratorAndKeepsTheSelection)
{
    std::atomic<int> items{0};
    designHook() = [this, &items] {
        // Holds the design until the start of the job has been noted, so the cancel falls into a
        // job that is under way.
        while (!begun)
            QThread::yieldCurrentThread();
        // The atomic post-increment returns 0 to just one caller, so the cancel is raised once.
        // Other threads may already be inside the hook, hence the check for at least one item and
        // not for an exact count.
        if (items++ == 0)
            hub->cancelled = true;
    };
    analyse({a, b});
    EXPECT_GE(items.load(), 1);
    EXPECT_TRUE(gen.supportMap.empty());
    EXPECT_TRUE(op->isEmpty());
    // Unlike a finished design, a cancelled one leaves the parts selected, so it can be started
    // again at once.
    EXPECT_NE(a->slct, 0);
    EXPECT_NE(b->slct, 0);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
}

TEST_F(Support3DTest, ObjectsOfPartsDeletedElsewhereGoWhenTheOperationReturns)
{
    analyse({a, b});
    ASSERT_EQ(gen.supportMap.size(), 2u);
    // The id is copied because a must not be read once the part has been removed.
    const uint16_t gone = a->id;
    op->generator = &gen;
    Function3D::beginFunction(bvk::FUNC_TRANSFORM);
    doc->removeParts({gone});
    waitForJobs();
    // Not current: the deletion reached no clear.
    EXPECT_EQ(gen.supportMap.size(), 2u);
    // Returning to the operation compares the map with the parts that still exist and drops the
    // object of the deleted one; the object of b stays.
    op->activate();
    ASSERT_EQ(gen.supportMap.size(), 1u);
    EXPECT_EQ(gen.supportMap.begin()->first, b->id);
    // While current, a deletion clears everything.
    doc->removeParts({b->id});
    waitForJobs();
    EXPECT_TRUE(gen.supportMap.empty());
}

TEST_F(Support3DTest, HandSlotsReachTheGeneratorAndRepaint)
{
    analyse({a});
    bvk::SprtPart_* object = gen.supportMap.begin()->second;
    TestRegion* region = new TestRegion;
    region->setFlags(bvk::SprtPivot_::kHand);
    region->pivots.push_back(TestPivot::at({1, 1, 3}, {1, 1, 0}, bvk::SprtPivot_::kHand));
    object->freeRegions.push_back(region);
    bvk::SprtPivot_* pivot = region->pivots[0];
    FacePick3D::instance().part = a->id;

    QSignalSpy repaint(doc, &Layout3D::updateGL);
    gen.handPath.assign(1, {{1, 1, 1}, {0, 0, -1}});
    // Set by hand to show that clearing drops the selection of pivots as well as the path.
    pivot->selected = 1;
    op->execClearHand();
    EXPECT_TRUE(gen.handPath.empty());
    EXPECT_EQ(pivot->selected, 0);
    EXPECT_EQ(repaint.count(), 1);

    // The pivot is unselected after the clear, so inverting must select it. It stays picked until
    // the Delete key is tried below.
    op->execInvsPick();
    EXPECT_NE(pivot->selected, 0);
    EXPECT_EQ(repaint.count(), 2);

    // A polygon of fewer than two points applies nothing and repaints nothing.
    ViewState::instance().supportHand = 2;
    gen.handPath.assign(1, {{1, 1, 1}, {0, 0, -1}});
    op->execAddPoly();
    EXPECT_TRUE(appliedLines().empty());
    EXPECT_EQ(repaint.count(), 2);
    // The refused polygon kept its single point, so one more makes the two that are needed.
    // Applying it then empties the path.
    gen.handPath.push_back({{4, 1, 1}, {0, 0, -1}});
    op->execAddPoly();
    ASSERT_EQ(appliedLines().size(), 1u);
    EXPECT_EQ(appliedLines()[0].size(), 2u);
    EXPECT_TRUE(gen.handPath.empty());
    EXPECT_EQ(repaint.count(), 3);

    // The Delete key removes the picked pivot.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    op->keyPress(&other);
    EXPECT_EQ(repaint.count(), 3);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    op->keyPress(&del);
    EXPECT_EQ(repaint.count(), 4);
    // Either outcome is accepted: the region goes with its last pivot or stays behind empty.
    EXPECT_TRUE(object->freeRegions.empty() || object->freeRegions[0]->pivots.empty());

    // Without a generator the slots do nothing.
    op->generator = nullptr;
    // Two points would be enough for a polygon, so an untouched path shows that the missing
    // generator stopped it and not the length.
    gen.handPath.assign(2, {{1, 1, 1}, {0, 0, -1}});
    op->execClearHand();
    op->execInvsPick();
    op->execAddPoly();
    op->keyPress(&del);
    EXPECT_EQ(gen.handPath.size(), 2u);
    EXPECT_EQ(repaint.count(), 4);
    gen.handPath.clear();
}

TEST_F(Support3DTest, ClearAndRectPickFollowTheGenerator)
{
    analyse({a});
    op->beginRectPick(true);
    EXPECT_TRUE(gen.additivePick);
    op->beginRectPick(false);
    EXPECT_FALSE(gen.additivePick);
    op->clear();
    EXPECT_TRUE(gen.supportMap.empty());
    // Clearing also puts the view back to multiple selection.
    EXPECT_EQ(ViewState::instance().multiSelect, 1);
}

TEST_F(Support3DTest, GenerateInEStageModeSaysWhyNothingCameBack)
{
    // No generator is what e-Stage mode means here. With a part selected a job does run, unlike
    // the case without a selection; it leaves a message and adds no part.
    op->generator = nullptr;
    selectOnly({a});
    doc->updateSelectionBox(false);
    const size_t parts = PartsManager::parts().size();
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(jobsStarted(), 1u);
    EXPECT_FALSE(Support3D::lastEStageMessage.isEmpty());
    EXPECT_EQ(PartsManager::parts().size(), parts);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
}
