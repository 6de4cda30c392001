// The build platform rebuilt on the GUI thread while a layout thread checks the parts and
// slicing workers trim paths: no one meets half-built containers. Run under ThreadSanitizer
// (LAM_SANITIZE=thread) this is the race check; elsewhere it checks the answers stay whole.

#include "scene/Bench3D.h"
#include "tests/scene/PartFixtures.h"

#include <atomic>
#include <thread>
#include <vector>

using bvk::Bench3D;
using Pt = bvk::Point<2, int>;

namespace {

class BenchThreads : public PartStoreTest
{
protected:
    static void placeBox(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        bvk::Part3D* part = cubePart(1.f);
        ASSERT_NE(part, nullptr);
        const float m[16] = {x1 - x0, 0, 0, 0, 0, y1 - y0, 0, 0, 0, 0, z1 - z0, 0, x0, y0, z0, 1};
        part->applyMatrix(m);
    }
};

// Three platforms the GUI thread switches between: every one trims the test path the same way
// or leaves it whole.
void choosePlatform(bvk::BenchParam& p, int which)
{
    p.resetDefaults();
    p.bolts = {{30, 30, 2}};
    switch (which % 3) {
    case 0: // 140 mm square with filleted corners
        p.fillet = 10;
        break;
    case 1: // 140 mm round
        p.shape = 1;
        break;
    default: // 2 x 2 fields of 100 mm with bands
        p.numX = 2;
        p.numY = 2;
        p.sizeX = 100;
        p.sizeY = 100;
        p.single = false;
        p.extrem = 4;
        break;
    }
}

} // namespace

TEST_F(BenchThreads, RebuildWhileCheckingAndTrimming)
{
    placeBox(-3, 20, 0, 3, 40, 10);
    placeBox(-69, -69, -1, -65, -65, 130);
    placeBox(60, 60, 0, 90, 90, 10);
    Bench3D* bench = Bench3D::instance();
    choosePlatform(bench->param, 0);
    bench->rebuild();

    std::atomic<bool> stop{false};
    std::atomic<int> checks{0};
    std::atomic<int> wrong{0};
    std::atomic<long> trims{0};
    std::thread layout([&] {
        while (!stop.load()) {
            bench->checkParts();
            const int mode = bench->fieldMode();
            if (mode < 0 || mode > 2)
                ++wrong;
            ++checks;
        }
    });
    std::vector<std::thread> slicers;
    for (int t = 0; t < 8; ++t) {
        slicers.emplace_back([&, t] {
            const bvk::Primitive<2, 2, int> box(0, 0, 90000, 1000 * t);
            while (!stop.load()) {
                std::vector<Pt> path = {{0, 0}, {90000, 1000 * t}};
                const bool dropped = bench->trimToPlatform(path, box);
                // Halfway on a 140 mm plate, whole on the 200 mm one.
                const bool halfway = path.size() == 2 && path[1] == Pt(45000, 500 * t);
                const bool whole = path.size() == 2 && path[1] == Pt(90000, 1000 * t);
                if (dropped || !(halfway || whole))
                    ++wrong;
                if (!bench->isOnPlatform({0, 0}) || !bench->squareOnPlatform({0, 0}, 1))
                    ++wrong;
                std::vector<std::pair<int32_t, int32_t>> laserSlots;
                bench->scanFieldSlots(laserSlots);
                if (laserSlots.empty())
                    ++wrong;
                bvk::Primitive<3, 2, float> partBox;
                bench->fieldForBox(partBox);
                bench->nearestField({1, 2, 3});
                ++trims;
            }
        });
    }
    // The GUI thread: a new parameter set, then rebuild, over and over, while the others run.
    for (int i = 1; i <= 90; ++i) {
        choosePlatform(bench->param, i);
        bench->rebuild();
        std::this_thread::yield();
    }
    // Let the others have run at least once.
    while (checks.load() == 0 || trims.load() < 8)
        std::this_thread::yield();
    stop = true;
    layout.join();
    for (std::thread& s : slicers)
        s.join();
    EXPECT_EQ(wrong.load(), 0);

    // The last platform (90 % 3 = 0, the filleted square), checked once more: the result of the
    // last check describes it.
    bench->checkParts();
    EXPECT_EQ(bench->fields.size(), 1u);
    EXPECT_EQ(bench->corners.size(), 4u);
    EXPECT_EQ(bench->corners[0].hit, 1);
    EXPECT_EQ(bench->outsideFlag, 1);
    EXPECT_EQ(bench->checkResult, 1);
}
