#include "SliceFixtures.h"

#include "formats/LayerRaster.h"

#include <QImage>

#include <atomic>
#include <set>

namespace {

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

QImage draw(const std::vector<FloatPolyline>& polylines, int width, int height, int level, float scale = 1.0f,
            float dpi = 72.0f)
{
    const LayerRaster raster(width, height, level, kWhite, kBlack);
    QImage out;
    gf_renderLayerImage(out, raster, polylines, level, scale, dpi);
    return out;
}

std::set<QRgb> colours(const QImage& picture)
{
    std::set<QRgb> out;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            out.insert(picture.pixel(x, y));
    return out;
}

} // namespace

TEST(LayerRaster, LevelsGiveFactorCanvasAndAntialiasing)
{
    struct Case {
        int level;
        int factor;
        bool greyEdges;
    };
    const Case cases[] = {{0, 1, false}, {1, 1, true}, {2, 2, true}, {3, 3, true}, {5, 3, true}, {-1, 1, false}};
    // A slanted triangle: antialiasing leaves grey pixels along its edges.
    const std::vector<FloatPolyline> triangle = {
        slicePolyline(bvk::kPolylineOuter, 0, {{-20.3f, -10.1f}, {17.7f, -3.2f}, {2.1f, 15.9f}, {-20.3f, -10.1f}})};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const LayerRaster raster(60, 40, c.level, kWhite, kBlack);
        EXPECT_EQ(gf_supersamplingFactor(c.level), c.factor);
        EXPECT_EQ(raster.canvasWidth, 60 * c.factor);
        EXPECT_EQ(raster.canvasHeight, 40 * c.factor);
        EXPECT_EQ(raster.originX, 30 * c.factor);
        EXPECT_EQ(raster.originY, 20 * c.factor);
        const QImage picture = draw(triangle, 60, 40, c.level);
        EXPECT_EQ(picture.size(), QSize(60, 40));
        EXPECT_EQ(picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(colours(picture).size() > 2, c.greyEdges);
    }
    // Sizes beyond any picture neither overflow nor allocate.
    const LayerRaster huge(INT32_MAX, 3, 3, kWhite, kBlack);
    EXPECT_EQ(huge.canvasWidth, INT32_MAX);
    EXPECT_EQ(huge.canvasHeight, 9);
    // Odd sizes: the origin is truncated.
    const LayerRaster odd(7, 5, 2, kWhite, kBlack);
    EXPECT_EQ(odd.originX, 7);
    EXPECT_EQ(odd.originY, 5);
}

TEST(LayerRaster, LevelTwoCanvasAndResolution)
{
    const LayerRaster raster(100, 50, 2, kWhite, kBlack);
    EXPECT_EQ(raster.canvasWidth, 200);
    EXPECT_EQ(raster.canvasHeight, 100);
    EXPECT_EQ(raster.originX, 100);
    EXPECT_EQ(raster.originY, 50);
    for (int level : {0, 2}) {
        const QImage picture = draw({}, 100, 50, level, 1.0f, 300.0f);
        EXPECT_EQ(picture.size(), QSize(100, 50)) << level;
        EXPECT_EQ(picture.dotsPerMeterX(), 11811) << level;
        EXPECT_EQ(picture.dotsPerMeterY(), 11811) << level;
    }
}

TEST(LayerRaster, OriginAtTheCentreAndLargerYLower)
{
    // 2 x 2 mm squares at 5 pixels per mm, level 0: exact pixel edges.
    const QImage centre = draw({sliceSquare(-1, -1, 2, false)}, 40, 30, 0, 5.0f);
    EXPECT_EQ(centre.pixel(20, 15), kWhite.rgb());
    EXPECT_EQ(centre.pixel(2, 2), kBlack.rgb());
    const QImage below = draw({sliceSquare(-1, 2, 2, false)}, 40, 30, 0, 5.0f);
    EXPECT_EQ(below.pixel(20, 15), kBlack.rgb());
    EXPECT_EQ(below.pixel(20, 15 + 10 + 2), kWhite.rgb()); // y 2..4 mm: rows 25..35
    EXPECT_EQ(below.pixel(20, 15 - 10 - 2), kBlack.rgb());
}

TEST(LayerRaster, DegenerateShortPolylinesDrawNothing)
{
    const std::vector<FloatPolyline> shortOnes = {
        slicePolyline(bvk::kPolylineOuter, 0, {{0, 0}, {5, 5}}),
        slicePolyline(bvk::kPolylineLine, 0, {{1, 1}}),
        slicePolyline(bvk::kPolylineHatch, 0, {{2, 2}}),
        slicePolyline(bvk::kPolylineInner, 0, {}),
    };
    for (int level : {0, 2})
        EXPECT_EQ(colours(draw(shortOnes, 30, 20, level, 2.0f)), std::set<QRgb>{kBlack.rgb()}) << level;
    // An open line of two points is stroked.
    const QImage line = draw({slicePolyline(bvk::kPolylineLine, 0, {{-5, 0}, {5, 0}})}, 30, 20, 0, 1.0f);
    EXPECT_EQ(line.pixel(15, 10), kWhite.rgb());
}

TEST(LayerRaster, HolesAndLaterPolylinesPaintOver)
{
    const FloatPolyline outer = sliceSquare(-4, -4, 8, false);
    const FloatPolyline hole = sliceSquare(-2, -2, 4, true);
    // Hole after the outer loop: the centre is background.
    const QImage holed = draw({outer, hole}, 40, 40, 0, 4.0f);
    EXPECT_EQ(holed.pixel(20, 20), kBlack.rgb());
    EXPECT_EQ(holed.pixel(20 - 12, 20), kWhite.rgb());
    // Listed before: the outer loop's fill covers it.
    const QImage covered = draw({hole, outer}, 40, 40, 0, 4.0f);
    EXPECT_EQ(covered.pixel(20, 20), kWhite.rgb());
}

TEST(LayerRaster, OrderedLoopConsumesInOrderWithBoundedResults)
{
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        std::atomic<int> waiting{0}, most{0};
        std::vector<int> seen;
        const bool ok = gf_runLayersInOrder<std::vector<int>>(
            100, threads,
            [&](int i) {
                // Uneven work, so later items often finish first.
                std::vector<int> v(size_t((i * 7919) % 5000), i);
                v.push_back(i);
                const int now = ++waiting;
                int seenMost = most.load();
                while (now > seenMost && !most.compare_exchange_weak(seenMost, now)) {
                }
                return v;
            },
            [&](int i, std::vector<int>& v) {
                --waiting;
                EXPECT_EQ(v.back(), i);
                seen.push_back(i);
                return true;
            });
        EXPECT_TRUE(ok);
        ASSERT_EQ(seen.size(), 100u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(seen[size_t(i)], i);
        EXPECT_LE(most.load(), 2 * threads + 1);
    }
    // The writer stops the loop: nothing after the refused item is consumed.
    for (int threads : {1, 4}) {
        int consumed = 0;
        const bool ok = gf_runLayersInOrder<int>(
            50, threads, [](int i) { return i; },
            [&](int i, int&) {
                ++consumed;
                return i < 9;
            });
        EXPECT_FALSE(ok);
        EXPECT_EQ(consumed, 10) << threads;
    }
    EXPECT_TRUE(gf_runLayersInOrder<int>(0, 4, [](int i) { return i; }, [](int, int&) { return false; }));
}
