// The layout document: copy numbers, the synchronous edits and their signals, the selection
// counts, and the refresh pass serving requests made while it runs.

#include "geometry/Math3D.h"
#include "tests/scene/LayoutFixtures.h"

#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// These tests drive the one shared Layout3D document through its public edits and read the outcome
// from the part store, the history list, the signals and the cached boxes. Several edits hand work
// to a background pass, so a test calls waitForPass before it reads what that pass produces.
// snapshots() is the length of the history list and so shows whether an edit was recorded. The
// later tests use a pass hook to stop the pass at a known point and make the timing repeatable.
// The fixture empties the store and history around each test, so counts start at zero.
TEST_F(Document, CopiesOfOneBaseNameAreNumberedInIdOrder)
{
    // The extension does not count: a.stl and a.obj share the base name and get 0 and 1, while
    // b.stl starts again at 0.
    Part3D* a = add(2, 0, "a.stl");
    Part3D* b = add(3, 10, "a.obj");
    Part3D* c = add(4, 20, "b.stl");
    const uint16_t bId = b->id;
    doc->renumberCopies(false);
    EXPECT_EQ(a->copyNo, 0);
    EXPECT_EQ(b->copyNo, 1);
    EXPECT_EQ(c->copyNo, 0);
    EXPECT_EQ(snapshots(), 0);

    // With the first holder of the name gone, the remaining copy moves from 1 down to 0. It is
    // looked up again by id, not through the pointer taken before the removal.
    doc->removeParts({a->id});
    doc->waitForPass();
    EXPECT_EQ(PartsManager::findPart(bId)->copyNo, 0);
}

TEST_F(Document, RotationBelowTheThresholdDoesNothingAndAboutTheOriginSkipsTheShift)
{
    // The cube spans -1..1 in x but 0..2 in y and z, so only y and z still need a shift of -1.
    Part3D* part = add(2, -1, "cube.stl");
    PartsManager::translatePart(part->id, {0, -1, -1}); // box centre at the origin
    part->slct = 1;
    float before[16];
    std::copy(part->trfm, part->trfm + 16, before);

    // The angle is in radians. Below the threshold the matrix must stay identical, and no request
    // may be queued or pass started.
    doc->rotateSelected(2, 0.0005);
    EXPECT_TRUE(std::equal(before, before + 16, part->trfm));
    EXPECT_EQ(doc->pendingCount.load(), 0);
    EXPECT_FALSE(doc->isRunning());

    doc->rotateSelected(2, M_PI / 2);
    doc->waitForPass();
    // The corner placed at (1, -1, -1) turns about the z axis through the origin to (1, 1, -1).
    const bvk::Point<3, float> p = gf_transformPoint4(part->trfm, {1, 0, 0});
    EXPECT_NEAR(p.x, 1.0f, 1e-5);
    EXPECT_NEAR(p.y, 1.0f, 1e-5);
    EXPECT_NEAR(p.z, -1.0f, 1e-5);
    EXPECT_NEAR((part->box.x0 + part->box.x1) / 2, 0.0f, 1e-5);
    // The one snapshot belongs to the quarter turn; the ignored rotation left none.
    EXPECT_EQ(snapshots(), 1);
}

TEST_F(Document, MoveToGroupRefusesAndTopLevels)
{
    Part3D* host = add(10, 0, "host.stl");
    Part3D* other = add(10, 20, "other.stl");
    Part3D* support = PartsManager::addSubPart(makeCube(1, 2), host->id, -1);
    ASSERT_NE(support, nullptr);
    const uint16_t hostId = host->id, otherId = other->id, supportId = support->id;

    // rootAfter is compared only when the part exists, so its value for the unknown id 999 is
    // never read.
    struct Case {
        const char* what;
        uint16_t part;
        uint16_t group;
        bool ok;
        uint16_t rootAfter;
    };
    // The rows run in order on the same store. The support must still be under its host for the
    // first four, and the fifth frees it so that the sixth can attach it elsewhere.
    const Case cases[] = {
        {"own parent", supportId, hostId, false, hostId},
        {"part with children under a top mesh part", hostId, otherId, false, 0},
        {"unknown part", 999, 0, false, 0},
        {"a top part under a rooted mesh part", otherId, supportId, false, 0},
        {"group id 0 makes it top-level", supportId, 0, true, 0},
        {"back under another top mesh part", supportId, otherId, true, otherId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(doc->moveToGroup(c.part, c.group), c.ok);
        if (Part3D* p = PartsManager::findPart(c.part)) {
            EXPECT_EQ(p->root.id, c.rootAfter);
        }
    }
    EXPECT_EQ(PartsManager::findPart(hostId)->childs.size(), 0u);
    EXPECT_EQ(PartsManager::findPart(otherId)->childs.size(), 1u);
    EXPECT_EQ(snapshots(), 2); // one per accepted move
}

TEST_F(Document, GroupingTakesANameAndRecordsOneSnapshot)
{
    Part3D* a = add(2, 0, "a.stl");
    Part3D* b = add(2, 10, "b.stl");
    add(2, 20, "c.stl");
    a->slct = b->slct = 1;
    QSignalSpy parts(doc, &Layout3D::partsChanged);

    doc->groupSelected(QString());
    EXPECT_EQ(PartsManager::parts().size(), 3u);
    EXPECT_EQ(parts.count(), 0);
    EXPECT_EQ(snapshots(), 0);

    doc->groupSelected(QStringLiteral("asm"));
    // The group is itself a part, so three parts become four, with a and b as its children and c
    // left outside.
    ASSERT_EQ(PartsManager::parts().size(), 4u);
    Part3D* group = PartsManager::firstPart(bvk::FilterGroupOnly);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->childs.size(), 2u);
    EXPECT_EQ(snapshots(), 1);
    ASSERT_EQ(parts.count(), 1);
    // The signal's argument is true for a deletion and false for other changes.
    EXPECT_FALSE(parts.at(0).at(0).toBool());
}

TEST_F(Document, EmptyRemovalIsSilentAndRemovalSignalsDeletion)
{
    Part3D* a = add(2, 0, "a.stl");
    QSignalSpy parts(doc, &Layout3D::partsChanged);
    QSignalSpy repaint(doc, &Layout3D::updateGL);
    // An empty list must return before any signal, repaint or pass.
    doc->removeParts({});
    EXPECT_EQ(parts.count(), 0);
    EXPECT_EQ(repaint.count(), 0);
    EXPECT_FALSE(doc->isRunning());

    doc->removeParts({a->id});
    doc->waitForPass();
    ASSERT_EQ(parts.count(), 1);
    EXPECT_TRUE(parts.at(0).at(0).toBool());
    EXPECT_TRUE(PartsManager::parts().empty());
    EXPECT_TRUE(bvk::MeshesManager::meshes().empty()); // its mesh was purged
}

TEST_F(Document, SelectedSupportAddsVolumeButNoCount)
{
    Part3D* host = add(10, 0, "host.stl");
    Part3D* support = PartsManager::addSubPart(makeCube(2, 20), host->id, -1);
    add(4, 40, "idle.stl");
    ASSERT_NE(support, nullptr);
    // add() computes the box of the parts it makes; a part from addSubPart gets it here, so that
    // the selection box can reach x = 22.
    support->computeBox(support->box, support->trfm);
    PartsManager::setSelected(host->id, true);

    doc->updateSelectionBox(false);
    EXPECT_EQ(doc->selectCount, 1u);
    // Only the host was selected, yet its support's 2 x 2 x 2 = 8 joins the host's 1000. The
    // selection box ends at the support's 22, while the layout box runs on to the idle part's 44.
    EXPECT_NEAR(doc->selectVolume, 1000.0 + 8.0, 0.01);
    EXPECT_FLOAT_EQ(doc->selectBox.x0, 0.0f);
    EXPECT_FLOAT_EQ(doc->selectBox.x1, 22.0f);
    EXPECT_FLOAT_EQ(doc->layoutBox.x1, 44.0f);
}

TEST_F(Document, ClearIsSilentUnlessAskedThenPartsBeforeSelection)
{
    add(2, 0, "a.stl");
    std::vector<QString> order;
    QObject::connect(doc, &Layout3D::partsChanged, [&order](bool isDel) { order.push_back(isDel ? "parts(true)" : "parts(false)"); });
    QObject::connect(doc, &Layout3D::selectChanged, [&order] { order.push_back("select"); });

    doc->clear(true);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(PartsManager::parts().empty());

    add(2, 0, "a.stl");
    doc->clear(false);
    EXPECT_EQ(order, (std::vector<QString>{"parts(true)", "select"}));
    EXPECT_TRUE(doc->selectBox.isEmpty());
    // The document outlives this test and the lambdas refer to the local order, so the connections
    // must go before it does.
    doc->disconnect();
}

// A pass held at its first check while three more requests arrive serves all of them.
TEST_F(Document, RequestsMadeDuringAPassAreServedByIt)
{
    Part3D* part = add(2, 0, "a.stl");
    part->slct = 1;
    // The mutex guards held and release, through which the test and the pass thread signal each
    // other; the counters are atomic because the hook runs in the pass.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::atomic<int> passes{0}, checks{0};
    Layout3D::setPassHook([&](int stage) {
        if (stage == 0) {
            ++passes;
            return;
        }
        // Only the first check blocks, since checks++ yields 0 once; later ones run straight
        // through.
        if (checks++ == 0) {
            std::unique_lock<std::mutex> lock(m);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
    });

    doc->translateSelected({1, 0, 0});
    {
        // Waiting until the pass is held guarantees that the next three requests arrive while it
        // runs. Otherwise it could finish first and a second pass would start.
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    for (int i = 0; i < 3; ++i)
        doc->translateSelected({1, 0, 0});
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    // This wait must stay in the test body: the hook refers to the locals above, and TearDown
    // removes it only after they are gone.
    doc->waitForPass();

    EXPECT_EQ(passes.load(), 1);
    EXPECT_EQ(checks.load(), 1 + 3);
    EXPECT_EQ(snapshots(), 1 + 3);
    // Four moves of 1 mm bring the box minimum from 0 to 4, so no request was lost or merged away.
    EXPECT_FLOAT_EQ(part->box.x0, 4.0f);
}

// A commit while a pass runs leaves the check to the pass and still makes exactly one snapshot.
TEST_F(Document, CommitDuringAPassRecordsOneSnapshot)
{
    add(2, 0, "a.stl");
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::atomic<int> checks{0};
    Layout3D::setPassHook([&](int stage) {
        if (stage == 1 && checks++ == 0) {
            std::unique_lock<std::mutex> lock(m);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
    });
    doc->schedule(false, false);
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    doc->keepHistory = true;
    doc->commitChange(false, true);
    // The pass is still held here, so this snapshot was made by the commit call itself.
    EXPECT_EQ(snapshots(), 1);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    doc->waitForPass();
    // The second check is the one the commit left to the pass; it adds no further snapshot.
    EXPECT_EQ(checks.load(), 2);
    EXPECT_EQ(snapshots(), 1);
}

TEST_F(Document, SyncCommitChecksNowAndClearsTheBusyFlags)
{
    add(2, 0, "a.stl");
    // Both flags are raised by hand so that the commit has something to clear.
    GlSettings::instance().sceneBusy = true;
    UiSettings::instance().jobRunning = true;
    QSignalSpy repaint(doc, &Layout3D::updateGL);
    doc->commitChange(false, true);
    EXPECT_FALSE(doc->isRunning());
    EXPECT_EQ(snapshots(), 1);
    EXPECT_EQ(repaint.count(), 1);
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
    EXPECT_FALSE(UiSettings::instance().jobRunning.load());
    EXPECT_FLOAT_EQ(doc->layoutBox.x1, 2.0f);
}

TEST_F(Document, OutlineUnionOfTwoOverlappingBoxesIsOneLoop)
{
    add(10, 0, "a.stl");
    add(10, 5, "b.stl");
    bvk::Contour<2, int> out;
    ASSERT_TRUE(doc->outlineUnion(out));
    ASSERT_EQ(out.polygons.size(), 1u);
    EXPECT_TRUE(out.polygons.front().holes.empty());
    // The boxes cover x 0..10 and 5..15 over the same y 0..10, so the union is 15 x 10 = 150, not
    // the 200 of both areas added.
    EXPECT_NEAR(out.polygons.front().netArea(), 150.0f, 0.01f);
}

TEST_F(Document, AttachByNamePrefixPutsSupportsUnderTheirParts)
{
    Part3D* gear = add(10, 0, "gear.stl");
    Part3D* sup = add(2, 20, "s_gear.stl");
    Part3D* stray = add(2, 30, "s_none.stl");
    const uint16_t gearId = gear->id, supId = sup->id, strayId = stray->id;
    QSignalSpy parts(doc, &Layout3D::partsChanged);
    // Without the prefix, s_gear.stl becomes gear.stl and finds its parent; s_none.stl has no
    // match and stays top-level. The whole run gives one signal and one snapshot.
    doc->attachByNamePrefix(QStringLiteral("s_"));
    EXPECT_EQ(PartsManager::findPart(supId)->root.id, gearId);
    EXPECT_EQ(PartsManager::findPart(strayId)->root.id, 0);
    EXPECT_EQ(parts.count(), 1);
    EXPECT_EQ(snapshots(), 1);
}

} // namespace

namespace {

TEST_F(Document, SlicerQueriesReadTopAndRootedParts)
{
    // Positions come back as integers in thousandths, 1.25 as 1250. Both offsets are exact in
    // binary, so the results can be compared for equality.
    Part3D* host = add(10, 1.25f, "host.stl");
    Part3D* plain = add(4, -3.5f, "plain.stl");
    Part3D* support = PartsManager::addSubPart(makeCube(20, 2), host->id, -1);
    ASSERT_NE(support, nullptr);
    support->computeBox(support->box, support->trfm);
    const uint16_t hostId = host->id, plainId = plain->id, supportId = support->id;

    std::list<bvk::PartPosition> positions;
    doc->partPositions(positions, true);
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions.front().id, hostId);
    EXPECT_EQ(positions.front().x, 1250);
    EXPECT_EQ(positions.back().id, plainId);
    EXPECT_EQ(positions.back().x, -3500); // truncated toward zero
    // The list is refilled, not extended: the two top parts give way to the one rooted part.
    doc->partPositions(positions, false);
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(positions.front().id, supportId);

    std::map<uint16_t, std::vector<Part3D*>> tools;
    EXPECT_EQ(doc->toolPartsByRoot(tools), 0u);
    EXPECT_FALSE(doc->hasRootedToolParts());
    // The map is keyed by the root's id, so the support is found under its host once its tool flag
    // is set.
    PartsManager::findPart(supportId)->tool = 1;
    EXPECT_EQ(doc->toolPartsByRoot(tools), 1u);
    ASSERT_EQ(tools[hostId].size(), 1u);
    EXPECT_TRUE(doc->hasRootedToolParts());

    // The support reaches above its host.
    EXPECT_EQ(doc->namesWithTallChildren(), QStringList{PartsManager::findPart(hostId)->displayName(0)});
    EXPECT_FALSE(doc->hasUntypedParts());
    PartsManager::findPart(plainId)->tag = bvk::MeshData3D::TypeSheet;
    EXPECT_TRUE(doc->hasUntypedParts());
    EXPECT_FALSE(doc->hasFieldAssignments());
    PartsManager::findPart(hostId)->bench = 2;
    EXPECT_TRUE(doc->hasFieldAssignments());
    doc->resetBenchIndex();
    EXPECT_FALSE(doc->hasFieldAssignments());
}

TEST_F(Document, AddingWithNoticeRefreshesAndSignals)
{
    QSignalSpy parts(doc, &Layout3D::partsChanged);
    Part3D* quiet = add(2, 0, "a.stl");
    EXPECT_EQ(parts.count(), 0);
    EXPECT_EQ(doc->pendingCount.load(), 0);
    Part3D* loud = add(2, 10, "a.stl", true);
    ASSERT_NE(loud, nullptr);
    // The signal is sent within the add call, so it can be counted before the pass has finished.
    ASSERT_EQ(parts.count(), 1);
    EXPECT_FALSE(parts.at(0).at(0).toBool());
    EXPECT_EQ(loud->copyNo, 1); // renumbered before the pass
    doc->waitForPass();
    EXPECT_EQ(snapshots(), 1);
    EXPECT_EQ(quiet->copyNo, 0);
    // The flag picks the text: true for opening a part file, false for saving one.
    EXPECT_EQ(doc->partFileText(true), QStringLiteral("正在打开零件文件"));
    EXPECT_EQ(doc->partFileText(false), QStringLiteral("正在保存零件文件"));
}

} // namespace
