// The support generator's hand state, view switches and support objects, offscreen: a test
// family whose support objects record what the hand editing applies.

#include "foundation/ViewSettings.h"
#include "scene/FacePick3D.h"
#include "scene/PartsManager.h"
#include "supports/SprtGenerator_.h"
#include "foundation/TaskRunners.h"
#include "tests/scene/PlacedPart.h"
#include "supports/SprtParallel.h"
#include "tests/supports/SupportDoubles.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <cstring>
#include <memory>

using namespace bvk;
using namespace supports_test;

namespace {

// Drives the support generator without a window: the fixture puts parts into the store, places
// support objects in the generator's map, then plays clicks, hovers and selections and reads back
// the map, the hand path and the view switches. Later fixtures build on it with real box meshes
// for the design run, the merge into one object, threading and cancellation. The settings, the
// view state, the part store and the thread hub are shared by the whole process, so setup resets
// what the tests depend on and teardown removes the parts again. Hand edits need a hand type set
// first, because setHandType also drops any path begun before it.
class SprtGenerator : public SupportTest
{
protected:
    TestGenerator gen;
    // Ids of the parts that TearDown takes out of the store. A test that creates a part by other
    // means than supportedPart must add its id here or remove the part itself.
    std::vector<uint16_t> made;

    void SetUp() override
    {
        // The base setup runs first, so the resets below have the last word on the shared state.
        SupportTest::SetUp();
        ViewState::instance().reset();
        SprtSettings::instance().sharedSupports = false;
        appliedLines().clear();
    }
    void TearDown() override
    {
        // The support objects go while their parts are still in the store. The meshes are purged
        // last, since a mesh only becomes unused once its parts are removed.
        gen.clearAll();
        for (uint16_t id : made)
            PartsManager::removePart(id);
        PartsManager::purgeUnusedMeshes();
        SupportTest::TearDown();
    }
    // A part in the store with an empty support object of the family.
    Part3D* supportedPart()
    {
        Part3D* part = PartsManager::createGroup("g");
        made.push_back(part->id);
        // The object is entered directly, without a design run, so it starts with no faces,
        // batches or regions and a test can count exactly what it adds.
        gen.supportMap[part->id] = gen.newSupportPart();
        return part;
    }
    // Unit vector towards negative z, used as the direction that accompanies each clicked or
    // hovered point.
    static Point<3, float> up() { return {0.0f, 0.0f, -1.0f}; }
};

bool samePoint(const Point<3, float>& a, const Point<3, float>& b)
{
    // Exact comparison on purpose: the points are expected to come through unchanged, so a
    // tolerance would hide a hovered point stored in place of the clicked one.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST_F(SprtGenerator, HandTypeSetsTheViewSwitches)
{
    // One object is enough to make the generator non-empty; an empty one switches to selecting
    // parts instead, as the next test shows.
    supportedPart();
    struct Row {
        int handType, addType;
        // These expectations are compared with faceEvents, pickCursor and pointPick, in that
        // order. The view state's own facePick is a separate switch and is expected to be 0 in
        // each row.
        uint8_t facePick, opRectPick, overlayOnTop;
    };
    // Both numbers matter: add type 1 turns on face events and point picking with hand type 0, but
    // nothing with hand type 1.
    const Row rows[] = {
        {2, 0, 0, 0, 0},
        {4, 0, 0, 1, 0},
        {0, 5, 1, 1, 1},
        {0, 1, 1, 0, 1},
        {1, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.handType << "," << r.addType);
        // A leftover point goes in before each switch, so the check for an empty path proves that
        // setHandType dropped it.
        gen.handPath.push_back({{1, 2, 3}, up()});
        gen.setHandType(r.handType, r.addType);
        const ViewState& v = ViewState::instance();
        EXPECT_EQ(v.supportMode, r.handType);
        EXPECT_EQ(v.supportHand, r.addType);
        EXPECT_EQ(v.faceEvents, r.facePick);
        EXPECT_EQ(v.pickCursor, r.opRectPick);
        EXPECT_EQ(v.pointPick, r.overlayOnTop);
        EXPECT_EQ(v.facePick, 0);
        EXPECT_EQ(v.multiSelect, 0); // the rubber band no longer selects parts
        EXPECT_TRUE(gen.handPath.empty());
    }
}

TEST_F(SprtGenerator, EmptyGeneratorLetsTheRubberBandSelectParts)
{
    // Both switches start at 1, so reading 0 afterwards shows that they were cleared and not
    // merely left alone.
    ViewState::instance().pickCursor = 1;
    ViewState::instance().faceEvents = 1;
    // The same pair (0, 5) turns on face events and the pick cursor when a support object exists;
    // here the empty map decides.
    gen.setHandType(0, 5);
    EXPECT_EQ(ViewState::instance().multiSelect, 1);
    EXPECT_EQ(ViewState::instance().pickCursor, 0);
    EXPECT_EQ(ViewState::instance().faceEvents, 0);
    EXPECT_TRUE(gen.isEmpty());

    // Without a current parameter set a filled map counts as empty as well.
    supportedPart();
    EXPECT_FALSE(gen.isEmpty());
    // The map still holds its object, so only the missing parameter set can turn isEmpty to true
    // here.
    gf_supportContext().currentSupportParam = nullptr;
    EXPECT_TRUE(gen.isEmpty());
    gen.setHandType(0, 1);
    EXPECT_EQ(ViewState::instance().multiSelect, 1);
}

TEST_F(SprtGenerator, PolygonClosesOnTheFirstPoint)
{
    Part3D* part = supportedPart();
    gen.setHandType(0, 4);
    // An arbitrary recognisable colour: hitColor takes it while the polygon can be closed, and
    // starts from 0 so the change is visible.
    PartSettings::instance().box = 0x00A1B2C3u;
    FacePick3D::hitColor = 0;
    const Point<3, float> a(0, 0, 5), b(10, 0, 5), c(10, 10, 5);
    EXPECT_FALSE(gen.clickFace(part, a, up()));
    EXPECT_FALSE(gen.clickFace(part, b, up()));
    // Only 0.05 from the first point in x and y, so nearness is met and the refusal comes from the
    // number of points.
    gen.hoverFace(part, {0.05f, 0.05f, 5.0f}, up());
    EXPECT_FALSE(gen.polygonClosable()); // two points only
    EXPECT_FALSE(gen.clickFace(part, c, up()));

    // Three points are set now, but (5, 5, 5) lies about 7 from the first one, so closing is
    // refused for distance and the colour stays 0.
    gen.hoverFace(part, {5, 5, 5}, up());
    EXPECT_FALSE(gen.polygonClosable());
    EXPECT_EQ(FacePick3D::hitColor, 0u);

    // Off by 0.09, 0.09 and 0.05 along the axes, which is about 0.137 in a straight line, and
    // still near enough to close.
    const Point<3, float> nearA(0.09f, -0.09f, 5.05f);
    gen.hoverFace(part, nearA, up());
    EXPECT_TRUE(gen.polygonClosable());
    EXPECT_EQ(FacePick3D::hitColor, 0x00A1B2C3u);

    // The closing click returns true and applies the line. It ends on the exact first point a, not
    // on nearA, so the outline is closed without a gap: a, b, c, a.
    EXPECT_TRUE(gen.clickFace(part, nearA, up()));
    ASSERT_EQ(appliedLines().size(), 1u);
    const std::vector<OutlinePoint>& line = appliedLines()[0];
    ASSERT_EQ(line.size(), 4u);
    const Point<3, float> want[4] = {a, b, c, a};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(samePoint(line[i].position, want[i])) << i;
    EXPECT_TRUE(gen.handPath.empty());
}

TEST_F(SprtGenerator, StraightLineAppliesItsTwoEnds)
{
    Part3D* part = supportedPart();
    gen.setHandType(0, 2);
    const Point<3, float> a(1, 1, 4), b1(3, 1, 4), b2(6, 2, 4);
    EXPECT_FALSE(gen.clickFace(part, a, up()));
    // The first hover adds the moving end, the second moves it: the path holds a and b2, and b1 is
    // gone.
    gen.hoverFace(part, b1, up());
    gen.hoverFace(part, b2, up());
    ASSERT_EQ(gen.handPath.size(), 2u);
    // The click falls on the hovered end and must not add a third point; the applied line has just
    // the two ends.
    EXPECT_TRUE(gen.clickFace(part, b2, up()));
    ASSERT_EQ(appliedLines().size(), 1u);
    ASSERT_EQ(appliedLines()[0].size(), 2u);
    EXPECT_TRUE(samePoint(appliedLines()[0][0].position, a));
    EXPECT_TRUE(samePoint(appliedLines()[0][1].position, b2));
    EXPECT_TRUE(gen.handPath.empty());

    // The next line starts afresh: nothing of the applied one is applied again.
    const Point<3, float> c(7, 7, 4), d(8, 9, 4);
    // False again, because this click only sets a start. Had the path kept a or b2, the second
    // line would hold more than two points or start elsewhere.
    EXPECT_FALSE(gen.clickFace(part, c, up()));
    gen.hoverFace(part, d, up());
    EXPECT_TRUE(gen.clickFace(part, d, up()));
    ASSERT_EQ(appliedLines().size(), 2u);
    ASSERT_EQ(appliedLines()[1].size(), 2u);
    EXPECT_TRUE(samePoint(appliedLines()[1][0].position, c));
}

TEST_F(SprtGenerator, FreehandGrowsAndPointModeAddsOnePivot)
{
    Part3D* part = supportedPart();
    gen.setHandType(0, 3);
    EXPECT_FALSE(gen.hoverFace(part, {1, 1, 1}, up())); // nothing to extend yet
    // The click sets the start that hovering needs; the three hovers then append one point each,
    // giving 1 + 3 = 4.
    gen.clickFace(part, {0, 0, 1}, up());
    for (int i = 1; i <= 3; ++i)
        gen.hoverFace(part, {float(i), 0, 1}, up());
    EXPECT_EQ(gen.handPath.size(), 4u);

    // Switching to single points discards the unfinished freehand path, so the click below yields
    // one region with one pivot and nothing of the four points.
    gen.setHandType(0, 1);
    EXPECT_TRUE(gen.clickFace(part, {2, 3, 4}, up()));
    SprtPart_* object = gen.supportMap.begin()->second;
    ASSERT_EQ(object->freeRegions.size(), 1u);
    EXPECT_TRUE(samePoint(object->freeRegions[0]->pivots[0]->top, {2, 3, 4}));
}

TEST_F(SprtGenerator, HandEditsFindTheSupportObjectOfThePart)
{
    Part3D* first = supportedPart();
    Part3D* second = supportedPart();
    // In the store but without a support object, so with separate supports a click on it has
    // nothing to edit and returns false, as does a null part.
    Part3D* bare = PartsManager::createGroup("bare");
    made.push_back(bare->id);
    gen.setHandType(0, 1);

    EXPECT_FALSE(gen.clickFace(bare, {0, 0, 1}, up()));
    EXPECT_FALSE(gen.clickFace(nullptr, {0, 0, 1}, up()));
    EXPECT_TRUE(gen.clickFace(second, {0, 0, 1}, up()));
    EXPECT_TRUE(gen.supportMap[first->id]->freeRegions.empty());
    EXPECT_EQ(gen.supportMap[second->id]->freeRegions.size(), 1u);

    // Shared supports: the first object takes every hand edit.
    SprtSettings::instance().sharedSupports = true;
    // The part without an object is accepted now, since the clicked part no longer selects the
    // object.
    EXPECT_TRUE(gen.clickFace(bare, {0, 0, 1}, up()));
    // The first object had no region and the second had one, so a count of 1 at the front of the
    // map means the edit went to the first; the second would show 2.
    EXPECT_EQ(gen.supportMap.begin()->second->freeRegions.size(), 1u);
    SprtSettings::instance().sharedSupports = false;
}

TEST_F(SprtGenerator, ObjectsOfRemovedPartsAreDroppedBeforeAHandEdit)
{
    Part3D* gone = supportedPart(); // the lower id: the first entry
    Part3D* kept = supportedPart();
    // Copied before the removal, because the part must not be read through its pointer afterwards.
    const uint16_t goneId = gone->id;
    ASSERT_TRUE(PartsManager::removePart(goneId));
    gen.setHandType(0, 1);
    // Shared supports would hand the first object, the removed part's, to any hand edit.
    SprtSettings::instance().sharedSupports = true;
    // The stale entry is dropped before the first object is looked up, which makes the kept part's
    // object the first one.
    EXPECT_TRUE(gen.clickFace(kept, {0, 0, 1}, up()));
    SprtSettings::instance().sharedSupports = false;
    EXPECT_EQ(gen.supportMap.count(goneId), 0u);
    EXPECT_EQ(gen.supportMap[kept->id]->freeRegions.size(), 1u);
    EXPECT_EQ(gen.supportMap.count(kept->id), 1u);
}

// The store gives a freed id to the next new part: that part must not take over the supports
// designed for the removed one, neither by a hand edit nor at Generate.
TEST_F(SprtGenerator, APartThatTookAFreedIdDoesNotInheritItsSupports)
{
    Part3D* designed = PartsManager::addPartForMesh(makeBox(10, 10, 2), QStringLiteral("a"));
    ASSERT_NE(designed, nullptr);
    const uint16_t id = designed->id;
    // The object comes from a real design run here, not from supportedPart, so the generator
    // itself has tied it to this part.
    gen.buildSupports({designed}, nullptr);
    ASSERT_EQ(gen.supportMap.count(id), 1u);
    // One solid hand column from height 3 down to 0. Without it the old object would have nothing
    // to generate, and the check on createSupportParts would pass even if the object had survived.
    TestRegion* region = new TestRegion;
    region->setFlags(SprtPivot_::kHand);
    region->meshKind = 0;
    region->pivots.push_back(TestPivot::at({0, 0, 3}, {0, 0, 0}, SprtPivot_::kHand));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    region->rebuildPivots(identity);
    gen.supportMap[id]->freeRegions.push_back(region);

    ASSERT_TRUE(PartsManager::removePart(id));
    PartsManager::purgeUnusedMeshes();
    Part3D* newcomer = PartsManager::addPartForMesh(makeBox(6, 6, 6), QStringLiteral("b"));
    ASSERT_NE(newcomer, nullptr);
    made.push_back(newcomer->id);
    // The test rests on the id being given out again; with a different id the newcomer would find
    // no entry for a trivial reason.
    ASSERT_EQ(newcomer->id, id);

    gen.setHandType(0, 1);
    // False because the entry under this id belongs to the removed part: it is dropped, and no new
    // object is made in its place.
    EXPECT_FALSE(gen.clickFace(newcomer, {0, 0, 1}, up()));
    EXPECT_TRUE(gen.supportMap.empty());
    EXPECT_FALSE(gen.createSupportParts(nullptr));
    EXPECT_TRUE(newcomer->childs.empty());

    // The same part designed again keeps its object through a hand edit.
    gen.buildSupports({newcomer}, nullptr);
    EXPECT_TRUE(gen.clickFace(newcomer, {0, 0, 1}, up()));
    EXPECT_EQ(gen.supportMap.count(id), 1u);
}

TEST_F(SprtGenerator, ClearAllEmptiesEverything)
{
    supportedPart();
    gen.handPath.push_back({{1, 1, 1}, up()});
    gen.overhangMesh.vertices.resize(3);
    gen.clearAll();
    EXPECT_TRUE(gen.supportMap.empty());
    EXPECT_TRUE(gen.handPath.empty());
    EXPECT_TRUE(gen.overhangMesh.vertices.empty());
    EXPECT_TRUE(gen.isEmpty());
}

// Counts what finishSupports asks of it.
class CountingBatch : public TestBatch
{
public:
    // Atomic, because finishing may call the build steps from worker threads.
    std::atomic<int> inner{0};
    std::atomic<int> outline{0};
    void buildInner() override { ++inner; }
    void buildOutline() override { ++outline; }
};

TEST_F(SprtGenerator, FinishBuildsEveryBatchByTheSwitches)
{
    std::vector<CountingBatch*> batches;
    for (int k = 0; k < 2; ++k) {
        Part3D* part = supportedPart();
        for (int b = 0; b < 3; ++b) {
            // Two parts with three batches each, six in all. The pointers are kept so that the
            // counts can be read after each run.
            batches.push_back(new CountingBatch);
            gen.supportMap[part->id]->batches.push_back(batches.back());
        }
    }
    struct Row {
        bool grid, edge;
        int inner, outline;
    };
    // The counts add up over the rows, as they are not reset. Grid alone adds one inner build,
    // edge alone adds one outline, and both together add one of each: inner goes 0, 1, 1, 2 and
    // outline 0, 0, 1, 2.
    const Row rows[] = {{false, false, 0, 0}, {true, false, 1, 0}, {false, true, 1, 1}, {true, true, 2, 2}};
    SprtSettings& s = SprtSettings::instance();
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.grid << r.edge);
        s.gridSupports = r.grid;
        s.edgeSupports = r.edge;
        // Set to 1 before each run, so that 0 afterwards proves the switches were set again, even
        // in the row where nothing is built.
        ViewState::instance().multiSelect = 1;
        gen.finishSupports(nullptr, QStringLiteral("t"));
        for (const CountingBatch* b : batches) {
            EXPECT_EQ(b->inner, r.inner);
            EXPECT_EQ(b->outline, r.outline);
        }
        EXPECT_EQ(ViewState::instance().multiSelect, 0); // the view switches follow in every case
    }
    // Six entries after four runs: the list is filled anew for each run; appending would have left
    // 24.
    EXPECT_EQ(SprtGenerator_::supportWorkList().size(), batches.size());
    s.gridSupports = s.edgeSupports = false;
}

// Notes whether the loop of its grid step reached a second thread: each body waits (up to two
// seconds in all) until two threads have entered.
class SpreadingBatch : public TestBatch
{
public:
    bool spread = false;
    void buildInner() override
    {
        std::mutex mutex;
        std::set<std::thread::id> seen;
        // One deadline for the whole loop. On a single thread the first body waits it out and the
        // other fifteen pass at once, so the test fails after two seconds instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        const auto enough = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return seen.size() > 1;
        };
        gf_runSprtItems(
            16,
            [&](size_t) {
                {
                    // The lock ends with the inner block. The wait below calls enough, which takes
                    // the same mutex, and a std::mutex must not be locked twice by one thread.
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.insert(std::this_thread::get_id());
                }
                while (!enough() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
            },
            nullptr, 1);
        spread = enough();
    }
};

// A batch with most of the faces runs its own loops on several threads, beside small batches.
TEST_F(SprtGenerator, LargeBatchRunsItsLoopsOnSeveralThreads)
{
    Part3D* part = supportedPart();
    SpreadingBatch* large = new SpreadingBatch;
    // 1000 faces against three times 10, about 97 percent of the work, so this batch counts as
    // large.
    large->faceIds.assign(1000, 0);
    gen.supportMap[part->id]->batches.push_back(large);
    for (int b = 0; b < 3; ++b) {
        gen.supportMap[part->id]->batches.push_back(new TestBatch);
        gen.supportMap[part->id]->batches.back()->faceIds.assign(10, 0);
    }
    SynchMP* hub = SynchMP::instance();
    // The hub is shared with the other tests, so its thread count is put back after the run.
    const uint8_t saved = hub->threadCount;
    hub->threadCount = 8;
    // The grid switch is what makes finishSupports call buildInner, where the threads are noted.
    SprtSettings::instance().gridSupports = true;
    gen.finishSupports(nullptr, QStringLiteral("t"));
    SprtSettings::instance().gridSupports = false;
    hub->threadCount = saved;
    EXPECT_TRUE(large->spread);
}

TEST_F(SprtGenerator, RubberBandSelectionAndDeletionRenumber)
{
    Part3D* part = supportedPart();
    SprtPart_* object = gen.supportMap[part->id];
    for (float x : {0.0f, 1.0f, 2.0f})
        object->addPivotAt({x, 0, 3}, up()); // hand regions of one pivot each
    gen.setHandType(4, 0);
    // Looks the region up afresh on each call, so after a deletion the same index names the region
    // that moved into its place.
    auto pivot = [object](size_t r) { return object->freeRegions[r]->pivots[0]; };
    // Pivot ids start at 1 and run on across the regions; pickInRect takes these ids, not region
    // indices.
    ASSERT_EQ(pivot(2)->id, 3u);

    gen.additivePick = false;
    gen.pickInRect({1});
    gen.pickInRect({2}); // replaces the selection
    // The weight tells the two apart: 2 means only the second pivot is selected, 1 only the first,
    // and 3 would mean both.
    EXPECT_EQ(pivot(0)->selected + 2 * pivot(1)->selected, 2);
    gen.additivePick = true;
    gen.pickInRect({3}); // adds to it
    EXPECT_EQ(pivot(1)->selected + pivot(2)->selected, 2);
    // Ids 2 and 3 were selected, so inverting leaves id 1 alone, which is what the deletion below
    // removes.
    gen.invertPick();
    EXPECT_EQ(pivot(0)->selected, 1);
    EXPECT_EQ(pivot(1)->selected + pivot(2)->selected, 0);

    // The region goes together with its only pivot, leaving two regions whose former ids 2 and 3
    // become 1 and 2.
    EXPECT_TRUE(gen.deleteSelected());
    ASSERT_EQ(object->freeRegions.size(), 2u);
    EXPECT_EQ(pivot(0)->id, 1u); // renumbered after the deletion
    EXPECT_EQ(pivot(1)->id, 2u);

    // A number that renumbering could not produce with two pivots; it survives only if a call
    // without a selection leaves the ids alone.
    pivot(1)->id = 7; // kept when nothing is deleted
    EXPECT_FALSE(gen.deleteSelected());
    EXPECT_EQ(pivot(1)->id, 7u);

    gen.handPath.push_back({{1, 1, 1}, up()});
    pivot(0)->selected = 1;
    gen.clearHand();
    EXPECT_EQ(pivot(0)->selected, 0);
    EXPECT_TRUE(gen.handPath.empty());
}

TEST_F(SprtGenerator, AllSolidObjectBecomesOneIrregularPart)
{
    Part3D* owner = supportedPart();
    Part3D* bare = supportedPart(); // an object without columns adds nothing
    const uint16_t ownerId = owner->id;
    // Two upright columns of height 3, at (0, 0) and (2, 1), so the test also shows that several
    // columns end up in one part.
    TestRegion* region = new TestRegion;
    region->setFlags(SprtPivot_::kHand);
    region->meshKind = 0; // solid columns
    region->pivots.push_back(TestPivot::at({0, 0, 3}, {0, 0, 0}, SprtPivot_::kHand));
    region->pivots.push_back(TestPivot::at({2, 1, 3}, {2, 1, 0}, SprtPivot_::kHand));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    region->rebuildPivots(identity);
    ASSERT_EQ(region->pivots.size(), 2u);
    gen.supportMap[ownerId]->freeRegions.push_back(region);
    // Two objects are in the map but only one has columns, so the store must grow by exactly one.
    const size_t before = PartsManager::parts().size();

    EXPECT_TRUE(gen.createSupportParts(nullptr));
    ASSERT_EQ(PartsManager::parts().size(), before + 1);
    ASSERT_EQ(owner->childs.size(), 1u);
    EXPECT_TRUE(bare->childs.empty());
    const Part3D* support = PartsManager::findPart(owner->childs[0]);
    ASSERT_NE(support, nullptr);
    // Put at the front so that TearDown removes the support part before its owner.
    made.insert(made.begin(), support->id);
    EXPECT_EQ(support->tag, 3);
    EXPECT_EQ(support->name, QStringLiteral("s_") + owner->fileName(true));
    EXPECT_TRUE(gen.supportMap.empty());
    EXPECT_TRUE(gen.isEmpty());

    // Nothing left to generate: no part, still empty.
    EXPECT_FALSE(gen.createSupportParts(nullptr));
}

// Three boxes in the store: two floating (overhangs below them), one flat on the platform.
class SharedDesign : public SprtGenerator
{
protected:
    // Held by pointer so the placed parts keep their addresses as the vector grows. They must
    // outlive the design runs, since the store's parts are copies that share their mesh entries.
    std::vector<std::unique_ptr<PlacedPart>> placed;
    std::vector<Part3D*> list;

    void SetUp() override
    {
        // The base setup turns shared supports off, so they can only be turned on after it.
        SprtGenerator::SetUp();
        // The tops are 5 + 2 = 7, 0 + 1 = 1 and 8 + 3 = 11, so the third box is the highest.
        const float at[3][4] = {{0, 0, 5, 2}, {20, 0, 0, 1}, {0, 20, 8, 3}}; // x, y, z, height
        for (const auto& a : at) {
            float m[16];
            translationMatrix(m, a[0], a[1], a[2]);
            placed.push_back(std::make_unique<PlacedPart>(makeBox(10, 10, a[3]), m));
            Part3D* group = PartsManager::createGroup("p");
            made.push_back(group->id);
            // The assignment below overwrites the whole part, id included. The store's id is saved
            // and put back, because the store and the support map find the part by it.
            const uint16_t id = group->id;
            *group = placed.back()->part;
            group->id = id;
            list.push_back(group);
        }
        SprtSettings::instance().sharedSupports = true;
    }
    void TearDown() override
    {
        SprtSettings::instance().sharedSupports = false;
        gen.clearAll();
        // The mesh entries belong to the placed parts, so they are detached before the base
        // teardown removes the store's parts.
        for (Part3D* part : list)
            part->entry = nullptr;
        SprtGenerator::TearDown();
    }
    // The merged object's faces and the overhang mesh as bytes.
    std::string designBytes()
    {
        // Raw bytes instead of a tolerance: a different order of faces or a change in the last bit
        // of a position makes the strings differ.
        std::string out;
        for (auto& entry : gen.supportMap) {
            out.append(reinterpret_cast<const char*>(&entry.first), sizeof entry.first);
            for (const SprtFace& f : entry.second->faces)
                out.append(reinterpret_cast<const char*>(&f), sizeof f);
        }
        for (const Mesh3D::Vertex& v : gen.overhangMesh.vertices)
            out.append(reinterpret_cast<const char*>(&v.position), sizeof v.position);
        return out;
    }
};

TEST_F(SharedDesign, MergedUnderTheHighestTop)
{
    gen.buildSupports(list, nullptr);
    ASSERT_EQ(gen.supportMap.size(), 1u);
    EXPECT_EQ(gen.supportMap.begin()->first, list[2]->id); // top 11
    EXPECT_FALSE(gen.supportMap.begin()->second->faces.empty());
    EXPECT_FALSE(gen.overhangMesh.faces.empty());
}

TEST_F(SharedDesign, SameDesignOnOneAndEightThreads)
{
    SynchMP* hub = SynchMP::instance();
    const uint8_t saved = hub->threadCount;
    hub->threadCount = 1;
    gen.buildSupports(list, nullptr);
    const std::string want = designBytes();
    // Two empty designs would also be equal, so the reference must hold something.
    ASSERT_FALSE(want.empty());
    hub->threadCount = 8;
    // Thread timing differs from run to run, so a result that depends on it may need several tries
    // to show.
    for (int run = 0; run < 20; ++run) {
        gen.buildSupports(list, nullptr);
        ASSERT_EQ(designBytes(), want) << run;
    }
    hub->threadCount = saved;
}

TEST_F(SharedDesign, WithoutATopAboveThePlatformTheFirstPartOwnsIt)
{
    for (Part3D* part : list) {
        // Only the boxes change. A top of exactly 0 does not count as above the platform, so no
        // part qualifies as the highest and the first in the list stands in.
        part->box.z0 = -2.0f;
        part->box.z1 = 0.0f;
    }
    // The boxes say no top is above 0; the design still runs on the meshes.
    gen.buildSupports(list, nullptr);
    ASSERT_EQ(gen.supportMap.size(), 1u);
    EXPECT_EQ(gen.supportMap.begin()->first, list[0]->id);
}

TEST_F(SharedDesign, WithoutAParameterSetNothingIsBuilt)
{
    gf_supportContext().currentSupportParam = nullptr;
    gen.buildSupports(list, nullptr);
    EXPECT_TRUE(gen.supportMap.empty());
}

// Asks for cancellation at a chosen support object creation or finishDesign call, as the
// progress dialog's button would while the job runs.
int& liveParts()
{
    // A plain int, like the counters below; the cancelling test sets the thread count to 1.
    static int n = 0;
    return n;
}

struct CancelPoint {
    int atNew = 0;    // the n-th newSupportPart cancels, 0 never
    int atFinish = 0; // the n-th finishDesign cancels, 0 never
    int news = 0;
    int finishes = 0;
};

CancelPoint& cancelPoint()
{
    static CancelPoint c;
    return c;
}

class CancellingPart : public RecordingPart
{
public:
    CancellingPart() { ++liveParts(); }
    ~CancellingPart() override { --liveParts(); }
    void finishDesign(Part3D*) override
    {
        // Counted before comparing, so the first call is number 1 and a chosen point of 0 is never
        // met.
        if (++cancelPoint().finishes == cancelPoint().atFinish)
            SynchMP::instance()->cancelled = true;
    }
};

class CancellingGenerator : public TestGenerator
{
public:
    SprtPart_* newSupportPart() override
    {
        if (++cancelPoint().news == cancelPoint().atNew)
            SynchMP::instance()->cancelled = true;
        // An object is returned even by the call that cancels, so the generator has to dispose of
        // it too; the live count shows whether it did.
        return new CancellingPart;
    }
};

TEST_F(SharedDesign, CancelledDesignLeavesTheGeneratorEmpty)
{
    struct Case {
        bool shared;
        int atNew;
        int atFinish;
    };
    // Shared: during the parallel design (items already handed out finish), during the merge,
    // at the final finishDesign of the merged object. Per part: at the second part, after the
    // first part's design was finished.
    const Case cases[] = {{true, 2, 0}, {true, 0, 1}, {true, 0, 2}, {false, 2, 0}, {false, 0, 2}};
    SynchMP* hub = SynchMP::instance();
    const uint8_t saved = hub->threadCount;
    // With one thread the n-th call is the same one in each run, which the chosen cancel points
    // rely on.
    hub->threadCount = 1;
    CancellingGenerator cancelling;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shared " << c.shared << " new " << c.atNew << " finish " << c.atFinish);
        SprtSettings::instance().sharedSupports = c.shared;
        cancelPoint() = CancelPoint{c.atNew, c.atFinish, 0, 0};
        hub->cancelled = false;
        // A leftover hand point, to show that cancelling clears the hand state along with the
        // objects.
        cancelling.handPath.push_back({{1, 1, 1}, up()});
        // The hub is passed in, where other tests pass null, so that the job can see the cancel
        // flag raised during its own calls.
        cancelling.buildSupports(list, hub);
        EXPECT_TRUE(hub->cancelled);
        EXPECT_TRUE(cancelling.supportMap.empty());
        EXPECT_TRUE(cancelling.isEmpty());
        EXPECT_TRUE(cancelling.handPath.empty());
        EXPECT_TRUE(cancelling.overhangMesh.faces.empty());
        EXPECT_EQ(liveParts(), 0); // nothing half-merged is kept or leaked

        // The finish step of the cancelled job does nothing, not even the view switches.
        ViewState::instance().multiSelect = 7;
        SprtSettings::instance().gridSupports = true;
        cancelling.finishSupports(hub, QString());
        SprtSettings::instance().gridSupports = false;
        EXPECT_EQ(ViewState::instance().multiSelect, 7);
        ViewState::instance().reset();

        // The next design starts clean: every part with a design (the flat one included) has
        // its object again.
        hub->cancelled = false;
        // All zero, so the counters start again and neither call cancels.
        cancelPoint() = CancelPoint();
        cancelling.buildSupports(list, hub);
        // One merged object with shared supports, otherwise one for each of the three boxes.
        EXPECT_EQ(cancelling.supportMap.size(), c.shared ? 1u : 3u);
        EXPECT_FALSE(cancelling.overhangMesh.faces.empty());
        cancelling.clearAll();
        // The objects are deleted by clearAll, not merely taken out of the map.
        EXPECT_EQ(liveParts(), 0);
    }
    hub->cancelled = false;
    hub->threadCount = saved;
}

TEST(SprtGeneratorLargestItem, HighestTopAboveZeroFirstOfEqualTops)
{
    Part3D parts[3];
    const float tops[3] = {5, 12, 12};
    for (int i = 0; i < 3; ++i) {
        parts[i].box.reset();
        parts[i].box.extend({0, 0, 0});
        parts[i].box.extend({1, 1, tops[i]});
    }
    // Tops 5, 12 and 12: the second part wins, because an equal top does not displace an earlier
    // one.
    EXPECT_EQ(gf_largestItem({&parts[0], &parts[1], &parts[2]}), &parts[1]);
    // A null entry is skipped, and the choice among the rest follows the list, not the array.
    EXPECT_EQ(gf_largestItem({nullptr, &parts[2], &parts[0]}), &parts[2]);

    parts[0].box.z1 = 0.0f;
    parts[1].box.z1 = -3.0f;
    // The lower side moves below the new top, so the box stays the right way round at -4 to -3.
    parts[1].box.z0 = -4.0f;
    // Tops of 0 and -3: zero itself is not above the platform, so there is no largest part, just
    // as for an empty list.
    EXPECT_EQ(gf_largestItem({&parts[0], &parts[1]}), nullptr);
    EXPECT_EQ(gf_largestItem({}), nullptr);
}

} // namespace
