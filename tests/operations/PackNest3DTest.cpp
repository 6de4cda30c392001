// Nesting in the build volume: rotation lists, the refused grid sizes, disjoint placements,
// the two-column wall, the untouched layer thickness, thread-count independence, one undo step,
// stacking with moveZ, the orienting pre-turn, the tie rule across rotations and the colour marks
// left to the GUI thread.
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "operations/PackNest3D.h"
#include "tests/operations/PackFixtures.h"

#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>

using bvk::PackNest3D;
using bvk::PackSettings;
using bvk::PknestParam;

namespace {

class PackNestTest : public PackTest
{
protected:
    PackNest3D* op = nullptr;

    void SetUp() override
    {
        PackTest::SetUp();
        op = PackNest3D::instance();
        op->dentalMode = false;
        op->twoColumns = false;
        PackPlatform platform;
        platform.size = 60.f;
        setPlatform(platform);
        ASSERT_TRUE(setNest(1.f, 30.f));
    }
    void TearDown() override
    {
        op->dentalMode = false;
        PackTest::TearDown();
    }
    static void fillNest(PknestParam& p, float dist)
    {
        p.dist = dist;
        p.height = 0.f;
        p.margin = 0.f;
        p.orient = false;
        p.hole = false;
        p.axisX.step = p.axisY.step = p.axisZ.step = 0;
        p.precs = 0.5f;
        p.moveZ = false;
        p.lazyXY = false;
    }
    static bool setNest(float dist, float height, bool moveZ = false, bool orient = false)
    {
        PackSettings::instance().sizeZ = height;
        PknestParam p;
        fillNest(p, dist);
        p.moveZ = moveZ;
        p.orient = orient;
        return PackNest3D::setParam(&p);
    }
    std::vector<Part3D*> addCubes(int n, float side)
    {
        std::vector<Part3D*> parts;
        for (int i = 0; i < n; ++i)
            parts.push_back(addBox(P3(100.f + 20.f * float(i), 0.f, 0.f), P3(100.f + 20.f * float(i) + side, side, side),
                                   "cube"));
        return parts;
    }
    static bool overlaps(const Part3D* a, const Part3D* b)
    {
        const auto& p = a->box;
        const auto& q = b->box;
        const float e = 1e-3f;
        return p.x0 < q.x1 - e && q.x0 < p.x1 - e && p.y0 < q.y1 - e && q.y0 < p.y1 - e && p.z0 < q.z1 - e &&
               q.z0 < p.z1 - e;
    }
};

TEST_F(PackNestTest, RotationListsFollowTheAxisSteps)
{
    struct Case {
        int nega, posi, step;
        std::vector<float> xs;
    } cases[] = {
        {-90, 90, 90, {0.f, -1.5707964f, 1.5707964f}},
        {-90, 90, 0, {0.f}},
    };
    for (const Case& c : cases) {
        PknestParam p;
        fillNest(p, 1.f);
        p.axisX.nega = c.nega;
        p.axisX.posi = c.posi;
        p.axisX.step = c.step;
        std::vector<bvk::Point<3, float>> rotations;
        gf_nestRotations(rotations, p);
        ASSERT_EQ(rotations.size(), c.xs.size());
        for (size_t i = 0; i < rotations.size(); ++i) {
            EXPECT_FLOAT_EQ(rotations[i].x, c.xs[i]) << i;
            EXPECT_EQ(rotations[i].y, 0.f);
            EXPECT_EQ(rotations[i].z, 0.f);
        }
    }
    // X slowest, Z fastest.
    PknestParam p;
    fillNest(p, 1.f);
    p.axisX = {0, 90, 90};
    p.axisZ = {0, 90, 90};
    std::vector<bvk::Point<3, float>> rotations;
    gf_nestRotations(rotations, p);
    ASSERT_EQ(rotations.size(), 4u);
    EXPECT_EQ(rotations[1].x, 0.f);
    EXPECT_GT(rotations[1].z, 1.f);
    EXPECT_GT(rotations[2].x, 1.f);
}

TEST_F(PackNestTest, OversizedOrNonPositiveCellIsRefused)
{
    PackPlatform big;
    big.size = 300.f;
    setPlatform(big);
    EXPECT_FALSE(setNest(0.2f, 100.f));
    EXPECT_EQ(PackNest3D::refusedText(), QStringLiteral("检测到存在内存溢出风险，请修改 [ 排样间距 ] 设置"));
    EXPECT_FALSE(setNest(0.f, 100.f));
    EXPECT_FALSE(setNest(-1.f, 100.f));
    EXPECT_TRUE(setNest(1.f, 100.f));
}

TEST_F(PackNestTest, CubesNestDisjointOnOneThreadAndEight)
{
    std::vector<Part3D*> parts = addCubes(8, 8.f);
    std::vector<std::vector<float>> start;
    for (const Part3D* part : parts)
        start.emplace_back(part->trfm, part->trfm + 16);
    SliceSettings::instance().thickness = 37;
    const auto plate = bvk::Bench3D::instance()->param.box();
    std::vector<std::vector<float>> layouts[2];
    const int threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
        for (size_t i = 0; i < parts.size(); ++i) {
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            std::memcpy(parts[i]->trfm, start[i].data(), sizeof(float) * 16);
            parts[i]->computeBox(parts[i]->box, parts[i]->trfm);
        }
        hub->threadCount = uint8_t(threads[run]);
        ASSERT_TRUE(op->runNesting(parts));
        doc->waitForPass();
        for (Part3D* part : parts) {
            part->computeBox(part->box, part->trfm);
            layouts[run].emplace_back(part->trfm, part->trfm + 16);
            EXPECT_GE(part->box.x0, plate.x0 - 1e-3f);
            EXPECT_LE(part->box.x1, plate.x1 + 1e-3f);
            EXPECT_GE(part->box.y0, plate.y0 - 1e-3f);
            EXPECT_LE(part->box.y1, plate.y1 + 1e-3f);
        }
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(overlaps(parts[i], parts[j])) << i << " " << j;
    }
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(std::memcmp(layouts[0][i].data(), layouts[1][i].data(), sizeof(float) * 16), 0) << i;
    EXPECT_EQ(SliceSettings::instance().thickness, 37);
}

TEST_F(PackNestTest, TwoColumnsNeverCrossTheMiddle)
{
    op->dentalMode = true;
    op->twoColumns = true;
    std::vector<Part3D*> parts = addCubes(12, 8.f);
    ASSERT_TRUE(op->runNesting(parts));
    doc->waitForPass();
    // The wall is the voxel column int(61 / 2) = 30 from the platform's minimum corner.
    const float wall = bvk::Bench3D::instance()->param.box().x0 + 30.f;
    int left = 0, right = 0;
    for (Part3D* part : parts) {
        part->computeBox(part->box, part->trfm);
        const bool isLeft = part->box.x1 <= wall + 1e-3f;
        EXPECT_TRUE(isLeft || part->box.x0 >= wall + 1.f - 1e-3f) << part->box.x0 << " " << part->box.x1;
        (isLeft ? left : right) += 1;
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
}

TEST_F(PackNestTest, OnlyTheGuiThreadTakesOffTheWaitingMarkOfEachPlacedPart)
{
    // The GUI thread draws and clears the colour marks while the job runs: the job queues the
    // change to it instead of writing them. A part too large for the volume keeps its mark.
    std::vector<Part3D*> parts = addCubes(2, 8.f);
    parts.push_back(addBox(P3(200.f, 0.f, 0.f), P3(270.f, 70.f, 10.f), "plate"));
    doc->waitForPass();
    QCoreApplication::processEvents();
    for (Part3D* part : parts)
        part->colorMode = 4;
    ASSERT_TRUE(op->runNesting(parts));
    doc->waitForPass();
    for (const Part3D* part : parts)
        EXPECT_EQ(part->colorMode, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(parts[0]->colorMode, 0);
    EXPECT_EQ(parts[1]->colorMode, 0);
    EXPECT_EQ(parts[2]->colorMode, 4);
}

TEST_F(PackNestTest, CancelledAndRefusedRunsKeepTheThickness)
{
    SliceSettings::instance().thickness = 41;
    std::vector<Part3D*> parts = addCubes(3, 8.f);
    hub->cancelled = true;
    ASSERT_TRUE(op->runNesting(parts));
    doc->waitForPass();
    hub->cancelled = false;
    EXPECT_EQ(SliceSettings::instance().thickness, 41);
    EXPECT_FALSE(setNest(0.f, 30.f));
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(SliceSettings::instance().thickness, 41);
}

TEST_F(PackNestTest, UndoRestoresTheLayoutInOneStep)
{
    std::vector<Part3D*> parts = addCubes(4, 8.f);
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
    ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
    waitForJobs();
    for (size_t i = 0; i < ids.size(); ++i) {
        const Part3D* part = PartsManager::findPart(ids[i]);
        ASSERT_TRUE(part);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(part->trfm[k], start[i][size_t(k)], 1e-4f) << i << " " << k;
    }
}

TEST_F(PackNestTest, StackingNeedsMoveZ)
{
    // Four 8 mm cubes fill the lowest layer of a 30 mm platform; the other two go on top of
    // them only with moveZ, else beside the platform.
    PackPlatform platform;
    platform.size = 30.f;
    setPlatform(platform);
    const auto plate = bvk::Bench3D::instance()->param.box();
    for (bool moveZ : {false, true}) {
        ASSERT_TRUE(setNest(1.f, 40.f, moveZ));
        std::vector<Part3D*> parts = addCubes(6, 8.f);
        ASSERT_TRUE(op->runNesting(parts));
        doc->waitForPass();
        int inside = 0, stacked = 0;
        float lowest = 1e9f;
        for (Part3D* part : parts) {
            part->computeBox(part->box, part->trfm);
            if (part->box.x1 <= plate.x1 + 1e-3f)
                lowest = std::min(lowest, part->box.z0);
        }
        for (Part3D* part : parts) {
            if (part->box.x1 > plate.x1 + 1e-3f)
                continue;
            ++inside;
            stacked += part->box.z0 >= lowest + 8.f - 1e-3f ? 1 : 0;
        }
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(overlaps(parts[i], parts[j])) << moveZ << " " << i << " " << j;
        EXPECT_EQ(inside, moveZ ? 6 : 4) << moveZ;
        EXPECT_EQ(stacked, moveZ ? 2 : 0) << moveZ;
        std::vector<int> ids;
        for (Part3D* part : parts)
            ids.push_back(part->id);
        doc->removeParts(ids);
        doc->waitForPass();
    }
}

TEST_F(PackNestTest, OrientTurnsATiltedPlateFlatFirst)
{
    struct Case {
        bool orient;
        float height; // z extent after nesting without rotations
    } cases[] = {{false, float(10.0 * std::sin(0.5235987756) + 2.0 * std::cos(0.5235987756))}, {true, 2.f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(setNest(1.f, 30.f, false, c.orient));
        Part3D* part = addBox(P3(100.f, 0.f, 0.f), P3(120.f, 10.f, 2.f), "plate");
        ASSERT_TRUE(part);
        float r[16];
        gf_rotationMatrix4(r, P3(1.f, 0.f, 0.f), 0.5235987756);
        {
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            part->applyMatrix(r);
        }
        ASSERT_TRUE(op->runNesting({part}));
        doc->waitForPass();
        part->computeBox(part->box, part->trfm);
        EXPECT_NEAR(part->box.z1 - part->box.z0, c.height, 0.01f) << c.orient;
        doc->removeParts({int(part->id)});
        doc->waitForPass();
    }
}

TEST_F(PackNestTest, EqualScoresPreferTheLowerTopThenTheSmallerGrid)
{
    // Across rotations: a higher score wins; within 0.001 the lower top (z + nz), then the
    // smaller voxel grid; a full tie keeps the earlier rotation (isBetter is false both ways).
    struct Case {
        float score;
        int z, nz, nx;
        bool better, worse; // a.isBetter(b), b.isBetter(a)
    } cases[] = {
        {0.1f, 1, 10, 10, false, true},   // the higher score of b wins
        {0.3005f, 3, 5, 10, true, false}, // equal score: top 8 below b's 11
        {0.3f, 1, 10, 10, false, true},   // equal score: top 11 as b's, grid 1000 above b's 810
        {0.3f, 2, 9, 9, false, false},    // a full tie
        {0.f, 1, 2, 2, false, true},      // no score never wins
    };
    bvk::NestCandidate b;
    b.score = 0.3f, b.z = 2, b.nz = 9, b.nx = 9, b.ny = 10;
    for (const Case& c : cases) {
        bvk::NestCandidate a;
        a.score = c.score, a.z = c.z, a.nz = c.nz, a.nx = c.nx, a.ny = 10;
        EXPECT_EQ(a.isBetter(b), c.better) << c.score << " " << c.z;
        EXPECT_EQ(b.isBetter(a), c.worse) << c.score << " " << c.z;
    }
}

// Cubes of edge 1 .. largest at random, blocked, clipped to the grid; never on layer 0.
void blockRandomCubes(bvk::VoxelGrid3D& grid, std::mt19937& rng, int count, int largest)
{
    std::uniform_int_distribution<int> cell(0, grid.sizeX - 1), row(0, grid.sizeY - 1), layer(1, grid.sizeZ - 2),
        size(1, largest);
    for (int k = 0; k < count; ++k) {
        const int x = cell(rng), y = row(rng), z = layer(rng), n = size(rng);
        for (int dz = 0; dz < n && z + dz < grid.sizeZ; ++dz)
            for (int dy = 0; dy < n && y + dy < grid.sizeY; ++dy)
                for (int dx = 0; dx < n && x + dx < grid.sizeX; ++dx)
                    grid.cells[z + dz][y + dy][x + dx] = 2;
    }
}

// The search with the occupied sums finds what reading every window finds.
void expectSummedSearchAsRead(bvk::NestState& state, const bvk::VoxelGrid3D& part)
{
    bvk::NestCandidate read, summed;
    const bool readFound = gf_searchNest(state, read, part);
    gf_sumOccupiedCells(state);
    ASSERT_FALSE(state.occupiedSums.empty());
    const bool summedFound = gf_searchNest(state, summed, part);
    EXPECT_EQ(readFound, summedFound);
    EXPECT_EQ(std::make_tuple(read.x, read.y, read.z), std::make_tuple(summed.x, summed.y, summed.z));
    EXPECT_EQ(read.score, summed.score);
}

} // namespace

// Parts that find no room are named on the message line; a run that placed all says nothing
// of the kind.
TEST_F(PackNestTest, PartsThatDidNotFitAreNamed)
{
    PackPlatform platform;
    platform.size = 30.f;
    setPlatform(platform);
    const QString notice = QString::fromUtf8("放不下");
    for (int count : {4, 6}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(setNest(1.f, 40.f));
        std::vector<Part3D*> parts = addCubes(count, 8.f);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        ASSERT_TRUE(op->runNesting(parts));
        doc->waitForPass();
        QStringList told;
        for (const QList<QVariant>& m : messages)
            if (m.at(0).toString().contains(notice))
                told << m.at(0).toString();
        const auto plate = bvk::Bench3D::instance()->param.box();
        int outside = 0;
        for (Part3D* part : parts) {
            part->computeBox(part->box, part->trfm);
            outside += part->box.x1 > plate.x1 + 1e-3f ? 1 : 0;
        }
        EXPECT_EQ(outside, count - 4);
        if (outside == 0) {
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
        } else {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("2"))) << told[0].toStdString();
            EXPECT_EQ(told[0].count(QStringLiteral("[ cube")), 2) << told[0].toStdString();
        }
        std::vector<int> ids;
        for (Part3D* part : parts)
            ids.push_back(part->id);
        doc->removeParts(ids);
        doc->waitForPass();
    }
}

// Windows without occupied cells are counted from the summed grid: on a grid partly filled at
// random the search finds the same place, with the same score, as reading every window.
TEST_F(PackNestTest, SummedWindowsFindTheSamePlaceAsReadingThem)
{
    // Every height searched, so that windows meet the random blocks above the lowest layer too.
    ASSERT_TRUE(setNest(1.f, 30.f, true));
    std::mt19937 rng(7);
    for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(trial);
        bvk::NestState state;
        ASSERT_TRUE(state.grid.allocate(40, 36, 12));
        blockRandomCubes(state.grid, rng, 4 + trial * 3, 7);
        // An L of cells, so that both collisions and snug corners are met.
        bvk::VoxelGrid3D part;
        ASSERT_TRUE(part.allocate(5, 4, 3));
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    part.cells[z][y][x] = (x < 2 || y < 1) ? 2 : 0;
        expectSummedSearchAsRead(state, part);
    }
}

TEST_F(PackNestTest, SummedWindowsMatchReadingThemForPartsOfManyShapes)
{
    // Windows that hold occupied cells are judged from the sums too: a part's cells as blocks,
    // rings with a hole, a cavity and steps, among random blocks at every height.
    ASSERT_TRUE(setNest(1.f, 30.f, true));
    using Shape = bool (*)(int, int, int);
    const struct {
        const char* name;
        int n[3];
        Shape set;
    } shapes[] = {
        {"solid", {4, 3, 3}, [](int, int, int) { return true; }},
        {"ring", {6, 6, 2}, [](int x, int y, int) { return x == 0 || y == 0 || x == 5 || y == 5; }},
        {"cavity", {5, 5, 5}, [](int x, int y, int z) { return !(x == 2 && y == 2 && z == 2); }},
        {"steps", {6, 3, 4}, [](int x, int, int z) { return x >= z; }},
        {"cross", {5, 5, 3}, [](int x, int y, int z) { return x == 2 || y == 2 || z == 1; }},
        {"posts", {7, 7, 4}, [](int x, int y, int z) { return z == 0 || (x % 3 == 0 && y % 3 == 0); }},
    };
    std::mt19937 rng(19);
    for (const auto& shape : shapes)
        for (int trial = 0; trial < 5; ++trial) {
            SCOPED_TRACE(std::string(shape.name) + " " + std::to_string(trial));
            bvk::NestState state;
            ASSERT_TRUE(state.grid.allocate(34, 30, 14));
            blockRandomCubes(state.grid, rng, 6 + trial * 5, 6);
            bvk::VoxelGrid3D part;
            ASSERT_TRUE(part.allocate(shape.n[0], shape.n[1], shape.n[2]));
            for (int z = 0; z < shape.n[2]; ++z)
                for (int y = 0; y < shape.n[1]; ++y)
                    for (int x = 0; x < shape.n[0]; ++x)
                        part.cells[z][y][x] = shape.set(x, y, z) ? 2 : 0;
            expectSummedSearchAsRead(state, part);
        }
}
