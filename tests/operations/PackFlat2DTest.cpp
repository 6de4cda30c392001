// Flat packing end to end: groups per plate, parts inside the platform without overlaps,
// leftovers lined up, the refused and the unshrinkable cell edges, thread-count independence,
// cancel, a raster that cannot be allocated, and the one undo step.

#include "external/ClipClipper.h"
#include "external/ClipPathHelpers.h"
#include "tests/operations/PackFixtures.h"

#include <QSignalSpy>

#include <algorithm>
#include <cstring>
#include <random>

using bvk::PackFlat2D;
using bvk::PackSettings;

namespace {

// The convex hull of the part's world XY positions, counter-clockwise, um.
bvk::Path64 footprint(const Part3D* part)
{
    std::vector<bvk::Point<3, float>> positions;
    part->worldPositions(positions);
    std::vector<std::pair<int64_t, int64_t>> pts;
    // Rounding world millimetres to whole micrometres lets the duplicate check compare exactly and
    // keeps the turn test below free of rounding error.
    for (const auto& p : positions)
        pts.push_back({int64_t(std::llround(double(p.x) * 1000)), int64_t(std::llround(double(p.y) * 1000))});
    // The hull scan needs its points by x, then y, without repeats: a box has eight corners but
    // just four XY positions, and a repeated point would give a zero turn.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // Twice the signed area of the triangle o, a, b: positive when the path turns left at a,
    // negative when it turns right, zero when the three lie on one line.
    const auto cross = [](const std::pair<int64_t, int64_t>& o, const std::pair<int64_t, int64_t>& a,
                          const std::pair<int64_t, int64_t>& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<int64_t, int64_t>> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        // Dropping points while the turn is not to the left removes collinear points too, so a
        // straight edge keeps just its two ends.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0)
            --k;
        hull[k++] = pts[i];
    }
    // The way back builds the upper chain from the second last point. Setting t to k + 1 protects
    // the end of the lower chain from being popped. For a unit square the lower chain leaves k =
    // 3, so popping starts once a fourth point is in.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0)
            --k;
        hull[k++] = pts[i - 1];
    }
    // The upper chain ends on the point the lower chain began with. For the unit square k is 5
    // here and four corners remain.
    hull.resize(k - 1);
    bvk::Path64 path;
    for (const auto& p : hull)
        path.emplace_back(p.first, p.second);
    return path;
}

// Intersects the two hulls, so the result is in square micrometres and is exact for box parts. For
// a concave part the hull also covers its hollows, which can report an overlap where the meshes
// have none.
double overlapArea(const Part3D* a, const Part3D* b)
{
    bvk::ClipClipper clipper;
    clipper.addSubject(footprint(a));
    clipper.addClip(footprint(b));
    bvk::Paths64 out;
    clipper.execIntersection(out);
    double area = 0;
    for (const bvk::Path64& p : out)
        area += std::fabs(gf_clipPathArea(p));
    return area;
}

// The XY limits have no tolerance, so a part that sticks out by any amount fails. The z check also
// demands that packing has set the part down at z = 0, since the helpers here add their boxes 2 or
// 3 mm above it.
bool inside(const Part3D* part, const bvk::Primitive<3, 2, float>& plate)
{
    const auto& b = part->box;
    return b.x0 >= plate.x0 && b.y0 >= plate.y0 && b.x1 <= plate.x1 && b.y1 <= plate.y1 && std::fabs(b.z0) < 1e-3f;
}

// Messages sent through the hub that hold the text.
int messagesWith(const QSignalSpy& spy, const char* text)
{
    int n = 0;
    for (const QList<QVariant>& args : spy)
        n += args.at(0).toString().contains(QString::fromUtf8(text)) ? 1 : 0;
    return n;
}

// Leftovers are expected about 5 mm beyond the platform's right edge; the limit of 4.99 leaves
// room for float rounding.
bool linedUp(const Part3D* part, const bvk::Primitive<3, 2, float>& plate)
{
    return part->box.x0 >= plate.x1 + 4.99f;
}

} // namespace

class PackFlatTest : public PackTest
{
protected:
    PackFlat2D* op = nullptr;

    void SetUp() override
    {
        PackTest::SetUp();
        op = PackFlat2D::instance();
        op->activate();
    }
    void TearDown() override
    {
        // The operation is reached through instance(), so its state would outlive the test. It is
        // cleared before the base class puts the default platform back.
        op->clear();
        bvk::Function3D::endFunction();
        PackTest::TearDown();
    }
    // Read anew on each call, so it follows a setPlatform made inside a test.
    static bvk::Primitive<3, 2, float> plate() { return bvk::currentBenchParam->box(); }
    // Square boxes of the sides, height 5, in a row far off the platform, all selected.
    std::vector<Part3D*> addSquares(const std::vector<float>& sides)
    {
        std::vector<Part3D*> parts;
        float x = 300;
        for (float s : sides) {
            parts.push_back(addBox({x, 0, 3}, {x + s, s, 8}, "sq.stl"));
            x += s + 10;
        }
        return parts;
    }
    std::vector<Part3D*> addRandomBoxes(int n, unsigned seed, float lo, float hi)
    {
        // A given seed yields the same box sizes again, which keeps a failure repeatable.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> side(lo, hi);
        std::vector<Part3D*> parts;
        for (int i = 0; i < n; ++i) {
            // The stride of 30 mm keeps the starting boxes apart as long as hi stays below 30; the
            // callers go up to 25.
            const float w = side(rng), d = side(rng), x = 300 + 30 * float(i);
            parts.push_back(addBox({x, 0, 2}, {x + w, d, 7}, "box.stl"));
        }
        return parts;
    }
    // Checks each pair once. The limit of 1 square micrometre lets outlines touch along an edge
    // without counting as an overlap.
    void expectPackedWithoutOverlaps(const std::vector<Part3D*>& parts)
    {
        for (const Part3D* p : parts)
            EXPECT_TRUE(inside(p, plate())) << p->id;
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_LT(overlapArea(parts[i], parts[j]), 1.0) << parts[i]->id << " " << parts[j]->id;
    }
};

TEST_F(PackFlatTest, PartsAreDealtOutPerPlateAndTheFirstGroupTakesTheLargestRegion)
{
    PackPlatform p;
    p.numX = 2;
    p.size = 100.f;           // box -100 .. 100 x -50 .. 50
    p.bolts = {{-50, 0, 5}}; // the left plate loses the bolt's square
    setPlatform(p);
    // Must follow setPlatform, which resets the settings to the whole platform; with that setting
    // the parts would not be split by plate.
    PackSettings::instance().wholePlatform = false;
    const std::vector<Part3D*> parts = addSquares({30, 25, 20, 15, 10});
    op->buildGroups();
    ASSERT_EQ(op->groups.size(), 2u);
    // Parts go to the two plates in turn by falling size: 30, 20 and 10 to the first group, 25 and
    // 15 to the second.
    const std::vector<std::vector<Part3D*>> expected = {{parts[0], parts[2], parts[4]}, {parts[1], parts[3]}};
    size_t g = 0;
    for (const bvk::PackGroup& group : op->groups) {
        std::vector<Part3D*> members;
        for (const bvk::PackEntry& e : group.entries)
            members.push_back(e.part);
        EXPECT_EQ(members, expected[g++]);
    }
    ASSERT_TRUE(op->runPacking());
    doc->waitForPass();
    for (Part3D* part : expected[0])
        EXPECT_GT(part->box.x0, 0.f) << part->id; // the right plate: no bolt, larger
    for (Part3D* part : expected[1])
        EXPECT_LT(part->box.x1, 0.f) << part->id;
    expectPackedWithoutOverlaps(parts);
}

TEST_F(PackFlatTest, TwentyBoxesEndInsideThePlatformWithDisjointOutlines)
{
    // Even if all twenty boxes were 24 by 24 mm they would cover 11520 of the plate's 19600 square
    // mm, so no leftovers are expected.
    const std::vector<Part3D*> parts = addRandomBoxes(20, 20, 6.f, 24.f);
    ASSERT_TRUE(op->runPacking());
    doc->waitForPass();
    expectPackedWithoutOverlaps(parts);
}

TEST_F(PackFlatTest, AnOversizePartIsLinedUpAndTheRestArePacked)
{
    for (float dist : {1.f, 3.f}) {
        SCOPED_TRACE(dist);
        PartsManager::setSelected(0, false);
        // The ids are copied into a list first, because removing parts while walking the container
        // itself would disturb the loop.
        for (auto& entry : std::vector<uint16_t>([] {
                 std::vector<uint16_t> ids;
                 for (auto& p : PartsManager::parts())
                     ids.push_back(p.first);
                 return ids;
             }()))
            PartsManager::removePart(entry);
        // At 3 mm the shrink step is 0 cells: the run must end and say so.
        setPlatform(PackPlatform(), dist, 0);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        // The part is 210 mm long and the 140 mm plate has a diagonal of about 198 mm, so no
        // rotation can make it fit.
        Part3D* big = addBox({300, 0, 0}, {510, 10, 5}, "big.stl"); // longer than the diagonal
        std::vector<Part3D*> small = addSquares({20, 15, 10});
        ASSERT_TRUE(op->runPacking());
        doc->waitForPass();
        EXPECT_TRUE(linedUp(big, plate()));
        expectPackedWithoutOverlaps(small);
        // Rotation 0 only: every transform keeps its axes.
        for (const Part3D* part : small) {
            // Elements 1 and 4 mix x and y, so a turn about z, other than a half turn, would make
            // them nonzero.
            EXPECT_EQ(part->trfm[1], 0.f);
            EXPECT_EQ(part->trfm[4], 0.f);
        }
        // The message about shrinking must appear in the 3 mm round and must be absent in the 1 mm
        // round.
        EXPECT_EQ(messagesWith(messages, "收缩") > 0, dist > 2.f);
    }
}

TEST_F(PackFlatTest, ACellEdgeOfZeroIsRefusedAndNothingRuns)
{
    std::vector<Part3D*> parts = addSquares({20, 10});
    const bvk::Primitive<3, 2, float> before = parts[0]->box;
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    for (float dist : {0.f, -1.f}) {
        bvk::PkflatParam flat;
        flat.dist = dist;
        EXPECT_FALSE(PackFlat2D::setParam(&flat));
        // Execute is refused as well, although the last usable parameters are still in force.
        op->execute(false);
        waitForJobs();
    }
    EXPECT_EQ(jobsStarted(), 0u);
    EXPECT_EQ(messagesWith(messages, "排样间距"), 4); // refused twice, execute refused twice
    EXPECT_EQ(parts[0]->box.x0, before.x0);
    EXPECT_EQ(bvk::gf_currentPkflatParam().dist, 1.f); // the last usable set stays
}

TEST_F(PackFlatTest, LayoutsAreEqualOnOneAndEightThreads)
{
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        for (auto& p : std::vector<uint16_t>([] {
                 std::vector<uint16_t> ids;
                 for (auto& e : PartsManager::parts())
                     ids.push_back(e.first);
                 return ids;
             }()))
            PartsManager::removePart(p);
        PackPlatform platform;
        platform.size = 100.f;
        setPlatform(platform, seed == 2 ? 0.5f : 1.f, 10);
        // Set after setPlatform, which would otherwise reset it. Seed 3 covers the fast mode and
        // seed 2 the half-millimetre cell.
        PackSettings::instance().fastMode = seed == 3;
        std::vector<Part3D*> parts = addRandomBoxes(seed == 2 ? 3 : 6, seed, 5.f, 25.f);
        std::vector<std::vector<float>> start;
        for (const Part3D* part : parts)
            start.emplace_back(part->trfm, part->trfm + 16);
        std::vector<std::vector<float>> layouts[2];
        const int threads[2] = {1, 8};
        for (int run = 0; run < 2; ++run) {
            // Both runs must start from the same transforms. Writing trfm directly leaves the box
            // stale, so it is recomputed under the same scene lock.
            for (size_t i = 0; i < parts.size(); ++i) {
                std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
                std::memcpy(parts[i]->trfm, start[i].data(), sizeof(float) * 16);
                parts[i]->computeBox(parts[i]->box, parts[i]->trfm);
            }
            hub->threadCount = uint8_t(threads[run]);
            ASSERT_TRUE(op->runPacking());
            doc->waitForPass();
            for (const Part3D* part : parts)
                layouts[run].emplace_back(part->trfm, part->trfm + 16);
        }
        // Compares bytes, with no tolerance: a layout that depends on the thread count even in the
        // last bit fails.
        for (size_t i = 0; i < parts.size(); ++i)
            EXPECT_EQ(std::memcmp(layouts[0][i].data(), layouts[1][i].data(), sizeof(float) * 16), 0) << i;
    }
}

TEST_F(PackFlatTest, UndoAfterPackingRestoresEveryTransformInOneStep)
{
    std::vector<Part3D*> parts = addSquares({30, 20, 12, 8});
    // Commits the added parts first, so that the undo below has this layout to return to and the
    // count taken next covers the packing alone.
    doc->commitChange(false, true);
    doc->waitForPass();
    std::vector<std::vector<float>> start;
    std::vector<uint16_t> ids;
    for (const Part3D* part : parts) {
        start.emplace_back(part->trfm, part->trfm + 16);
        ids.push_back(part->id);
    }
    const int before = snapshots();
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(snapshots(), before + 1);
    Part3D* moved = PartsManager::findPart(ids[0]);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(inside(moved, plate()));
    ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
    waitForJobs();
    // Undo rebuilds the part records: look them up again by id.
    for (size_t i = 0; i < ids.size(); ++i) {
        const Part3D* part = PartsManager::findPart(ids[i]);
        ASSERT_TRUE(part);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(part->trfm[k], start[i][size_t(k)], 1e-4f) << i << " " << k;
    }
}

TEST_F(PackFlatTest, CancelKeepsWhatWasPlacedAndLinesUpTheUntriedParts)
{
    std::vector<Part3D*> parts = addSquares({30, 20, 12, 8});
    // The layout's pass thread emits updateGL too: after the additions' pass and after the
    // leftovers' lining up. The hook runs once, on this thread, at the first placement.
    doc->waitForPass();
    QMetaObject::Connection c;
    // The direct connection runs the hook inside the emit, so the cancel flag is set before
    // packing goes on to the next part. The hook captures c by reference to disconnect itself.
    c = QObject::connect(
        doc, &bvk::Layout3D::updateGL, doc,
        [this, &c] {
            hub->cancelled = true;
            QObject::disconnect(c);
        },
        Qt::DirectConnection);
    ASSERT_TRUE(op->runPacking());
    EXPECT_FALSE(bool(c)); // the first placement ran the hook
    doc->waitForPass();
    // The 30 mm square is the first one placed and stays on the plate; the cancel came before the
    // other three were tried.
    EXPECT_TRUE(inside(parts[0], plate()));
    for (size_t i = 1; i < parts.size(); ++i)
        EXPECT_TRUE(linedUp(parts[i], plate())) << i;
}

TEST_F(PackFlatTest, ARasterThatCannotBeAllocatedLinesUpThePartsAndStillCommits)
{
    std::vector<Part3D*> parts = addSquares({30, 20});
    bvk::PkflatParam flat;
    // 140 mm over 1e-9 mm is 1.4e11 cells a side, against an int limit of about 2.1e9. The value
    // is positive, so setParam accepts it and the failure comes during the run.
    flat.dist = 1e-9f; // a platform raster beyond the int range
    ASSERT_TRUE(PackFlat2D::setParam(&flat));
    doc->commitChange(false, true);
    doc->waitForPass();
    const int before = snapshots();
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(snapshots(), before + 1);
    // One message for the whole run, not one for each of the two parts.
    EXPECT_EQ(messagesWith(messages, "内存"), 1);
    for (const Part3D* part : parts)
        EXPECT_TRUE(linedUp(PartsManager::findPart(part->id), plate()));
}
