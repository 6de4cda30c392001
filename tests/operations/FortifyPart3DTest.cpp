// Tie rods on 20 mm blocks: colour keys, the click machine, the rod's shape, Delete, and the
// fusion job with its merge and child-part results.

#include "operations/FortifyPart3D.h"
#include "geometry/Math3D.h"
#include "params/RebarParam.h"
#include "tests/operations/ResultChecks.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>

using bvk::FortifyPart3D;
using bvk::OperationState;
using bvk::TieRod;
using bvk::TieRodMap;

namespace {

// t is a length in mm only if dir is a unit vector.
P3 along(const P3& from, const P3& dir, float t)
{
    return {from.x + dir.x * t, from.y + dir.y * t, from.z + dir.z * t};
}

// Compares without tolerance, since a committed rod must keep the clicked points unchanged.
bool same(const P3& a, const P3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

float dot(const P3& a, const P3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// Drives the shared operation on one picked 20 mm block, through the same calls for clicks and
// hovers that the tests expect of the view. merge is set back on both sides of a test, since some
// tests switch it off and the instance outlives them.
class FortifyPart3DTest : public OperationTest
{
protected:
    FortifyPart3D* op = nullptr;
    Part3D* block = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = FortifyPart3D::instance();
        op->merge = true;
        block = addMesh(boxMesh({0, 0, 0}, {20, 20, 20}), "block.stl");
        ASSERT_NE(block, nullptr);
        selectOnly({block});
        op->activate();
        // A null parameter brings back the default rod: size 1, cone 0.5, end height 1, extend
        // 0.05 and 4 edges. Otherwise a shape set by an earlier test would carry over.
        op->setRodParam(nullptr);
        ASSERT_EQ(OperationState::instance().pickedPart, block);
    }
    void TearDown() override
    {
        op->clear();
        op->merge = true;
        OperationTest::TearDown();
    }
    // A face click and a face hover at p, as the layout view reports them.
    void clickAt(const P3& p)
    {
        // updateFaces receives only a flag; the point travels through the shared FacePick3D, so it
        // must be written before the call.
        bvk::FacePick3D::instance().hit = p;
        op->updateFaces(true);
    }
    void hoverAt(const P3& p)
    {
        bvk::FacePick3D::instance().hit = p;
        op->updateHover(true);
    }
    // A rod from a to b through hover and click, on the picked part.
    void placeRod(const P3& a, const P3& b)
    {
        // The first click arms the preview, the hover sets its far end and the second click
        // commits. No rod appears if the points are too close or the mesh does not build.
        clickAt(a);
        hoverAt(b);
        clickAt(b);
    }
    // The index operator adds an empty entry for a part without rods, so a test for a missing
    // entry has to ask op->rods directly.
    TieRodMap& rodsOf(Part3D* part) { return op->rods[part->id]; }
    // New rods are filed under the picked part's id, so a part must be picked before rods are
    // placed on it.
    void pick(Part3D* part)
    {
        selectOnly({part});
        op->updateParts();
        ASSERT_EQ(OperationState::instance().pickedPart, part);
    }
    void pressDelete()
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        op->keyPress(&key);
    }
};

TEST_F(FortifyPart3DTest, NewRodsTakeTheFirstFreeKeyInStepsOfFive)
{
    struct Case {
        std::vector<uint16_t> keys;
        uint16_t next;
    };
    // The search runs through 10, 15, 20 and so on and takes the first gap: 10, 15, 25 gives 20. A
    // key off that grid, such as 12, blocks nothing.
    const Case cases[] = {{{}, 10}, {{10}, 15}, {{15}, 10}, {{10, 15, 25}, 20}, {{10, 15, 20}, 25}, {{12}, 10}};
    for (const Case& c : cases) {
        TieRodMap map;
        for (uint16_t k : c.keys)
            map[k].key = k;
        EXPECT_EQ(FortifyPart3D::nextKey(map), c.next);
    }

    // A committed rod takes it and leaves every rod of the part deselected.
    for (uint16_t k : {10, 15, 25}) {
        TieRod& rod = rodsOf(block)[k];
        rod.key = k;
        rod.selected = true;
    }
    placeRod({0, 5, 5}, {20, 5, 5});
    // With 10, 15 and 25 taken the new rod fills the gap at 20 instead of following 25.
    ASSERT_EQ(rodsOf(block).size(), 4u);
    ASSERT_TRUE(rodsOf(block).count(20));
    EXPECT_EQ(rodsOf(block)[20].key, 20);
    for (const auto& entry : rodsOf(block))
        EXPECT_FALSE(entry.second.selected) << entry.first;
}

TEST_F(FortifyPart3DTest, ClicksCommitCancelOrDiscard)
{
    // A placed rod to click on.
    placeRod({0, 10, 10}, {20, 10, 10});
    ASSERT_EQ(rodsOf(block).size(), 1u);
    // This pointer serves as the rod's identity below, both as the click target and to tell which
    // rod survives the clean-up between cases.
    const TieRod* placed = &rodsOf(block).begin()->second;

    struct Click {
        P3 point;
        bool onRod;
    };
    struct Case {
        const char* what;
        Click first, second;
        size_t rods; // afterwards
    };
    // The same rod twice has its points 10 mm apart, so the shared target must cancel it. In the
    // last case the points are 1.5 mm apart, less than the two default ends of 1 mm each, so the
    // rod is discarded.
    const Case cases[] = {
        {"surface to surface", {{0, 2, 2}, false}, {{20, 2, 2}, false}, 2},
        {"rod to surface", {{5, 10, 10}, true}, {{5, 0, 2}, false}, 2},
        {"surface to rod", {{5, 20, 18}, false}, {{15, 10, 10}, true}, 2},
        {"the same rod twice", {{5, 10, 10}, true}, {{15, 10, 10}, true}, 1},
        {"shorter than both ends", {{0, 2, 2}, false}, {{0, 3.5f, 2}, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the rod placed above stays from case to case.
        for (auto it = rodsOf(block).begin(); it != rodsOf(block).end();)
            it = &it->second == placed ? std::next(it) : rodsOf(block).erase(it);
        op->preview.reset();
        const TieRod* t1 = c.first.onRod ? placed : nullptr;
        const TieRod* t2 = c.second.onRod ? placed : nullptr;
        EXPECT_FALSE(op->preview.click(c.first.point, t1));
        EXPECT_TRUE(op->preview.armed);
        op->preview.hover(c.second.point);
        // A cancelled or discarded pair makes click return false, so nothing is committed and the
        // count below stays at 1.
        if (op->preview.click(c.second.point, t2)) {
            EXPECT_TRUE(op->commitRod());
        }
        EXPECT_EQ(rodsOf(block).size(), c.rods);
        EXPECT_FALSE(op->preview.armed);
        EXPECT_FALSE(op->preview.hasFirst()) << "reset after commit, cancel or discard";
        if (c.rods == 2) {
            // The placed rod has key 10 and the new one gets 15, so the last entry in key order is
            // the added rod.
            const TieRod& added = std::prev(rodsOf(block).end())->second;
            EXPECT_TRUE(same(added.a, c.first.point));
            EXPECT_TRUE(same(added.b, c.second.point));
        }
    }
}

// Measures each rod mesh in its own frame: every vertex is split into a distance along the axis
// and a distance from it. The direction is askew to all coordinate axes, so a mistake in orienting
// the rod would show.
TEST_F(FortifyPart3DTest, TheRodSpansItsEndsPlusExtendAndNarrowsToTheTips)
{
    struct Case {
        bool defaults;
        float size, cone, height, extend;
        int edges;
    };
    const Case cases[] = {{true, 1.0f, 0.5f, 1.0f, 0.05f, 4}, {false, 2.0f, 0.25f, 1.5f, 0.5f, 4},
                          {false, 1.5f, 0.5f, 0.5f, 0.2f, 12}};
    const P3 a{2, 3, 4};
    // A unit vector, as 1/9 + 4/9 + 4/9 = 1, so the far end b is (6, 11, 12).
    const P3 dir{1.0f / 3, 2.0f / 3, 2.0f / 3};
    const float length = 12.0f;
    const P3 b = along(a, dir, length);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " edges " << c.edges);
        bvk::RebarParam param;
        param.rebar.size = c.size;
        param.rebar.cone = c.cone;
        param.rebar.height = c.height;
        param.rebar.extend = c.extend;
        param.rebar.edges = int16_t(c.edges);
        op->setRodParam(c.defaults ? nullptr : &param);
        EXPECT_FLOAT_EQ(op->preview.endLength, c.height);
        // Keeps the rod of the previous case from being the one that begin() returns.
        op->rods.clear();
        placeRod(a, b);
        ASSERT_EQ(rodsOf(block).size(), 1u);
        const bvk::Mesh3D& rod = rodsOf(block).begin()->second.mesh;
        EXPECT_TRUE(isClosedOutward(rod));

        float lo = 1e9f, hi = -1e9f, widest = 0.0f, loRadius = 0.0f, hiRadius = 0.0f;
        for (const bvk::Mesh3D::Vertex& v : rod.vertices) {
            const P3 rel = v.position - a;
            const float t = dot(rel, dir);
            const P3 off = rel - P3{dir.x * t, dir.y * t, dir.z * t};
            const float r = std::sqrt(dot(off, off));
            lo = std::min(lo, t);
            hi = std::max(hi, t);
            widest = std::max(widest, r);
            // Only vertices on the two end planes count for the tip radii. If no vertex lies there
            // the radius stays 0 and the check below fails, so a rod of the wrong length cannot
            // pass.
            if (std::fabs(t + c.extend) < 1e-3f)
                loRadius = std::max(loRadius, r);
            if (std::fabs(t - length - c.extend) < 1e-3f)
                hiRadius = std::max(hiRadius, r);
        }
        // The corner radius of a section of width w: half the diagonal of the square, or w / 2.
        const float corner = c.edges == 4 ? 0.70710678f : 0.5f;
        EXPECT_NEAR(hi - lo, length + 2 * c.extend, 1e-3);
        // For size 2, cone 0.25 and extend 0.5 the rod runs from -0.5 to 12.5, with a corner
        // radius of 1.414 at its widest and 0.354 at the tips.
        EXPECT_NEAR(lo, -c.extend, 1e-3);
        EXPECT_NEAR(widest, c.size * corner, 1e-3);
        EXPECT_NEAR(loRadius, c.size * c.cone * corner, 1e-3);
        EXPECT_NEAR(hiRadius, c.size * c.cone * corner, 1e-3);
    }
}

TEST_F(FortifyPart3DTest, ThePreviewPlacesItsPiecesBetweenThePoints)
{
    const P3 a{0, 0, 0}, b{0, 10, 0};
    clickAt(a);
    hoverAt(b);
    ASSERT_TRUE(op->preview.valid);
    // Each matrix carries its piece's origin to a tip: matrixA to the hovered point b, matrixB to
    // the first point a.
    const P3 tipA = gf_transformPoint4(op->preview.matrixA, {0, 0, 0});
    const P3 tipB = gf_transformPoint4(op->preview.matrixB, {0, 0, 0});
    // The body is one unit long and centred, so local z 0.5 is its far end. With the default end
    // length of 1 it lands at 10 - 1 = 9.
    const P3 bodyTop = gf_transformPoint4(op->preview.bodyMatrix, {0, 0, 0.5f});
    EXPECT_NEAR(tipA.y, 10.0f, 1e-5);
    EXPECT_NEAR(tipB.y, 0.0f, 1e-5);
    EXPECT_NEAR(bodyTop.y, 9.0f, 1e-5) << "the body ends one end length inside the point";
    EXPECT_NEAR(bodyTop.x, 0.0f, 1e-5);

    // A hover that misses the part hides the preview and keeps the first point.
    op->updateHover(false);
    EXPECT_FALSE(op->preview.valid);
    EXPECT_TRUE(op->preview.armed);
    EXPECT_TRUE(same(op->preview.first, a));
}

TEST_F(FortifyPart3DTest, ARodThatDoesNotBuildKeepsThePreviewForTheNextClick)
{
    bvk::RebarParam flat;
    // A section with two corners encloses no area, so there is no solid rod to build.
    flat.rebar.edges = 2;
    op->setRodParam(&flat);
    placeRod({0, 5, 5}, {20, 5, 5});
    EXPECT_TRUE(op->isEmpty());
    EXPECT_TRUE(op->preview.hasFirst());
    EXPECT_TRUE(op->preview.valid);

    // Changing the shape leaves the preview's points alone, so a single click is now enough to
    // commit the rod.
    op->setRodParam(nullptr);
    clickAt({20, 5, 5});
    ASSERT_EQ(rodsOf(block).size(), 1u);
    EXPECT_TRUE(same(rodsOf(block).begin()->second.b, P3(20, 5, 5)));
}

TEST_F(FortifyPart3DTest, BothEndsUnderThePointerTakeEndA)
{
    const P3 a{1, 2, 3}, b{11, 2, 3};
    struct Case {
        int dA, dB;
        float x;
    };
    // The point divides the rod in the ratio of the two distances: for 3 and 1 it is 1 + 10 x 3/4
    // = 8.5. With both at 0 that ratio would be 0/0, and end a is taken instead.
    for (const Case& c : {Case{0, 0, 1}, Case{3, 1, 8.5f}, Case{0, 5, 1}, Case{5, 0, 11}}) {
        const P3 p = TieRod::pointAt(a, b, c.dA, c.dB);
        EXPECT_TRUE(std::isfinite(p.x));
        EXPECT_FLOAT_EQ(p.x, c.x) << c.dA << " " << c.dB;
        EXPECT_FLOAT_EQ(p.y, 2.0f);
    }
}

TEST_F(FortifyPart3DTest, DeleteDropsSelectedRodsAndEmptyEntries)
{
    placeRod({0, 5, 5}, {20, 5, 5});
    placeRod({0, 15, 5}, {20, 15, 5});
    ASSERT_EQ(rodsOf(block).size(), 2u);
    clickAt({10, 0, 10}); // an armed preview

    // With no rod selected the key changes nothing, not even the armed preview.
    pressDelete();
    EXPECT_EQ(rodsOf(block).size(), 2u) << "no rod selected";
    EXPECT_TRUE(op->preview.armed);

    // The keys follow the order of placing, so 15 is the second rod.
    rodsOf(block)[15].selected = true;
    pressDelete();
    ASSERT_EQ(rodsOf(block).size(), 1u);
    EXPECT_TRUE(rodsOf(block).count(10));
    // A deletion also resets the preview, whose firstTarget can point at a rod in this map.
    EXPECT_FALSE(op->preview.hasFirst());

    rodsOf(block)[10].selected = true;
    pressDelete();
    // Asked through count because rodsOf would put the entry back.
    EXPECT_EQ(op->rods.count(block->id), 0u);
    EXPECT_TRUE(op->isEmpty());
}

TEST_F(FortifyPart3DTest, ExecuteFusesEachPartInAscendingIdAsAChildPart)
{
    Part3D* second = addMesh(boxMesh({30, 0, 0}, {50, 20, 20}), "second.stl");
    Part3D* third = addMesh(boxMesh({60, 0, 0}, {80, 20, 20}), "third.stl");
    // Rods placed on the last part first.
    for (Part3D* part : {third, block, second}) {
        pick(part);
        const float x0 = part->box.x0;
        placeRod({x0, 5, 5}, {x0 + 20, 5, 5});
        placeRod({x0 + 10, 0, 4}, {x0 + 11, 20, 6}); // crossing the first, askew
    }
    const std::vector<uint16_t> parents = {block->id, second->id, third->id};
    // The comparison at the end takes this list as the ascending order, so that is checked first.
    ASSERT_TRUE(std::is_sorted(parents.begin(), parents.end()));
    std::vector<size_t> faces;
    for (Part3D* part : {block, second, third})
        faces.push_back(meshOf(part).faces.size());
    const int before = snapshots();
    op->merge = false;
    op->execute(false);
    // Progress counts one step a part, not a rod: 3 parts with 2 rods each give 3.
    EXPECT_EQ(int32_t(hub->progressMax), 3);
    waitForJobs();
    EXPECT_EQ(int32_t(hub->progress), 3);
    // The whole job is a single undo step, however many parts it fuses.
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_TRUE(op->isEmpty()) << "cleared after the job";

    std::vector<std::pair<uint16_t, uint16_t>> children; // child id, parent id
    for (auto& entry : PartsManager::parts()) {
        Part3D& p = entry.second;
        if (!p.name.startsWith(QStringLiteral("s_")))
            continue;
        // The parent is found by name, as a fused part is called s_ plus the file name of the part
        // it belongs to.
        Part3D* parent = nullptr;
        for (Part3D* q : {block, second, third})
            if (p.name == QStringLiteral("s_") + q->fileName(true))
                parent = q;
        ASSERT_NE(parent, nullptr) << p.name.toStdString();
        EXPECT_TRUE(isSolid(meshOf(&p)));
        children.push_back({p.id, parent->id});
    }
    ASSERT_EQ(children.size(), 3u);
    // New parts get rising ids, so sorting by child id restores the order in which the job made
    // them.
    std::sort(children.begin(), children.end());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(children[i].second, parents[i]) << "fused in ascending part id";
    size_t i = 0;
    for (Part3D* part : {block, second, third})
        EXPECT_EQ(meshOf(part).faces.size(), faces[i++]) << "the parts keep their meshes";
}

TEST_F(FortifyPart3DTest, MergeReplacesThePartWithPartAndRodsUnderIdentity)
{
    {
        // The scene is shared with other threads, so matrix and box change together under its
        // lock. The inner block releases it before the rods are placed.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        // Element 12 is the x translation, which moves the block to 40..60; the box is then
        // recomputed to match.
        block->trfm[12] = 40.0f;
        block->computeBox(block->box, block->trfm);
    }
    placeRod({40, 5, 5}, {60, 5, 5});
    placeRod({50, 0, 4}, {51, 20, 6});
    // The union is tried on a copy, so the block's own rods are still there for execute.
    TieRodMap rods = rodsOf(block);
    bvk::Mesh3D fused;
    ASSERT_TRUE(FortifyPart3D::fuseRods(fused, rods));
    EXPECT_TRUE(isSolid(fused));
    // The rods cross, and a union counts the shared volume once.
    EXPECT_LT(volumeOf(fused), volumeOf(rods[10].mesh) + volumeOf(rods[15].mesh) - 1e-3) << "a union, not a sum";

    const int before = snapshots();
    op->execute(true);
    waitForJobs();
    EXPECT_EQ(snapshots(), before + 1);
    Part3D* part = PartsManager::findPart(block->id);
    ASSERT_NE(part, nullptr);
    // The merged vertices are already in world coordinates; keeping the old matrix would shift
    // them by 40 mm a second time.
    EXPECT_TRUE(gf_isIdentity4(part->trfm));
    const bvk::Mesh3D& mesh = meshOf(part);
    // The block's 12 triangles and the fused rods' faces are joined side by side, with no boolean
    // between part and rods, so the counts simply add.
    EXPECT_EQ(mesh.faces.size(), 12 + fused.faces.size());
    EXPECT_TRUE(isClosedOutward(mesh));
    float x0 = 1e9f, x1 = -1e9f;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices) {
        x0 = std::min(x0, v.position.x);
        x1 = std::max(x1, v.position.x);
    }
    // The default extend of 0.05 lets the tips stand out of the block at both ends.
    EXPECT_NEAR(x0, 40.0f - 0.05f, 1e-4) << "the part in world coordinates, the tip beyond it";
    EXPECT_NEAR(x1, 60.0f + 0.05f, 1e-4);
}

TEST_F(FortifyPart3DTest, AFailedUnionKeepsThePartAndReports)
{
    // Both ways of storing the result must leave the scene alone when the union fails.
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merge" : "child part");
        pick(block); // the job's closing clear dropped it
        placeRod({0, 5, 5}, {20, 5, 5});
        ASSERT_EQ(rodsOf(block).size(), 1u);
        // An open rod: the union refuses it.
        TieRod& open = rodsOf(block)[15];
        // Key 10 belongs to the sound rod placed above, so the union meets one good and one open
        // operand.
        open.key = 15;
        open.mesh = openBox(2.0f);
        const size_t parts = PartsManager::parts().size();
        const size_t faces = meshOf(block).faces.size();
        const int before = snapshots();
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->merge = merge;
        op->execute(false);
        waitForJobs();
        EXPECT_EQ(messages.count(), 1);
        EXPECT_EQ(PartsManager::parts().size(), parts);
        EXPECT_EQ(meshOf(block).faces.size(), faces);
        // Nothing changed, so no undo step may be recorded.
        EXPECT_EQ(snapshots(), before);
        // The busy flag has to be released on the failing path too.
        EXPECT_FALSE(GlSettings::instance().sceneBusy);
    }
}
