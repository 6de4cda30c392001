#include "SliceFixtures.h"

#include "formats/LayerRaster.h"
#include "foundation/TaskRunners.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <cmath>
#include <random>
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

namespace {

// The drawing as Qt's painter makes it: fill, then the outline with a pen of k canvas pixels,
// on a canvas k times larger, smoothly scaled down. The independent reference of the rows.
QImage paintWithQt(const std::vector<FloatPolyline>& polylines, const LayerRaster& raster, int level, float scale)
{
    const int k = gf_supersamplingFactor(level);
    QImage canvas(raster.canvasWidth, raster.canvasHeight, QImage::Format_RGB32);
    canvas.fill(raster.background);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, level >= 1);
        const float p = float(k) * scale;
        const QPen pen(QBrush(raster.fill), qreal(k), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        for (const FloatPolyline& polyline : polylines) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            for (size_t i = 0; i < polyline.points.size(); ++i) {
                const QPointF at(p * polyline.points[i].x + float(raster.originX),
                                 p * polyline.points[i].y + float(raster.originY));
                i == 0 ? path.moveTo(at) : path.lineTo(at);
            }
            if (polyline.isClosed()) {
                path.closeSubpath();
                painter.fillPath(path, (polyline.kind & bvk::kPolylineCcw) ? raster.fill : raster.background);
            }
            painter.strokePath(path, pen);
        }
    }
    return k >= 2 ? canvas.scaled(raster.outWidth, raster.outHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  : canvas;
}

// A wavy ring around (cx, cy), turned by angle: curved edges at every slope.
FloatPolyline wavyRing(std::mt19937& rng, float cx, float cy, float radius, bool hole)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float angle = 6.2831853f * unit(rng), wave = 0.05f + 0.2f * unit(rng);
    const int lobes = 2 + int(6 * unit(rng)), n = 24 + int(120 * unit(rng));
    FloatPolyline p;
    p.kind = hole ? bvk::kPolylineInner : bvk::kPolylineOuter;
    for (int i = 0; i < n; ++i) {
        const float t = 6.2831853f * float(hole ? n - i : i) / float(n);
        const float r = radius * (1.0f + wave * std::sin(float(lobes) * t));
        p.points.emplace_back(cx + r * std::cos(t + angle), cy + r * std::sin(t + angle));
    }
    p.points.push_back(p.points.front());
    return p;
}

} // namespace

TEST(LayerRaster, RowsAgreeWithQtsPainterOnRandomCurvedLayers)
{
    // Grey values as Qt's painter draws the same layer: equal away from the edges, close along
    // them, and the same amount of light in all. At levels 0 and 1 the painter draws a pen of
    // one pixel as a thin line, not as the band of one pixel the rows measure.
    struct Case {
        int level;
        int largestDifference;
        double lightShare; // |rows - painter| / painter, summed over the picture
    };
    const Case cases[] = {{0, 255, 0.03}, {1, 140, 0.03}, {2, 48, 0.004}, {3, 48, 0.004}};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<FloatPolyline> layer;
        for (int body = 0; body < 3; ++body) {
            const float cx = -20.0f + 40.0f * unit(rng), cy = -12.0f + 24.0f * unit(rng), r = 3.0f + 9.0f * unit(rng);
            layer.push_back(wavyRing(rng, cx, cy, r, false));
            layer.push_back(wavyRing(rng, cx + 0.3f, cy - 0.2f, r * 0.45f, true));
        }
        layer.push_back(slicePolyline(bvk::kPolylineLine, 0, {{-25.3f, 14.1f}, {-3.7f, 9.9f}, {11.2f, 16.4f}}));
        const float scale = 2.0f + 3.0f * unit(rng);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << c.level);
            const LayerRaster raster(257, 163, c.level, kWhite, kBlack);
            const QImage painted = paintWithQt(layer, raster, c.level, scale);
            const QImage drawn = draw(layer, 257, 163, c.level, scale);
            ASSERT_EQ(drawn.size(), painted.size());
            int largest = 0;
            double light = 0, apart = 0;
            size_t differing = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const int a = gf_greyOfPixel(drawn.pixel(x, y)), b = gf_greyOfPixel(painted.pixel(x, y));
                    largest = std::max(largest, std::abs(a - b));
                    light += b;
                    apart += a - b;
                    differing += a != b;
                }
            EXPECT_LE(largest, c.largestDifference);
            EXPECT_LE(std::abs(apart) / light, c.lightShare);
            // Differences only along outlines: a small part of the picture.
            EXPECT_LT(double(differing), 0.15 * drawn.width() * drawn.height());
        }
    }
}

TEST(LayerRaster, RowsAreTheFinishedPictureAndMixTheColours)
{
    const std::vector<FloatPolyline> layer = {sliceSquare(-6.3f, -4.1f, 9.7f, false), sliceSquare(-2, -2, 3.3f, true)};
    const QColor fill(200, 40, 90), background(10, 220, 30);
    const LayerRaster raster(90, 70, 2, fill, background);
    QImage picture;
    gf_renderLayerImage(picture, raster, layer, 2, 3.1f, 96.0f);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(gf_mixLayerColour(raster, 0), background.rgb());
    EXPECT_EQ(gf_mixLayerColour(raster, 255), fill.rgb());
    int rows = 0;
    EXPECT_TRUE(gf_drawLayerRows(raster, layer, 2, 3.1f, [&](int32_t y, const uint8_t* share, int32_t begin, int32_t end) {
        EXPECT_EQ(y, rows++);
        ASSERT_LE(0, begin);
        ASSERT_LE(begin, end);
        ASSERT_LE(end, 90);
        for (int x = 0; x < 90; ++x) {
            if (x < begin || x >= end)
                EXPECT_EQ(share[x], 0);
            EXPECT_EQ(picture.pixel(x, y), gf_mixLayerColour(raster, share[x])) << x << "," << y;
        }
    }));
    EXPECT_EQ(rows, 70);
    // The grey picture is Qt's conversion of the colour one, and keeps its resolution.
    for (int level : {0, 1, 3}) {
        QImage colour, grey;
        gf_renderLayerImage(colour, raster, layer, level, 3.1f, 96.0f);
        gf_renderLayerGrey(grey, raster, layer, level, 3.1f, 96.0f);
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
        EXPECT_TRUE(grey == colour.convertToFormat(QImage::Format_Grayscale8)) << level;
        EXPECT_EQ(grey.dotsPerMeterX(), colour.dotsPerMeterX());
    }
    // Nothing to draw on: no rows.
    const LayerRaster empty(0, 10, 2, fill, background);
    EXPECT_FALSE(gf_drawLayerRows(empty, layer, 2, 1.0f, [](int32_t, const uint8_t*, int32_t, int32_t) { FAIL(); }));
    // Points beyond any picture are cut at its border; non-finite ones drop their polyline.
    const std::vector<FloatPolyline> wild = {
        slicePolyline(bvk::kPolylineOuter, 0, {{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}}),
        slicePolyline(bvk::kPolylineInner, 0, {{0, 0}, {NAN, 1}, {1, 1}})};
    EXPECT_EQ(colours(draw(wild, 30, 20, 2)), std::set<QRgb>{kWhite.rgb()});
}

TEST(LayerRaster, DefaultThreadsFollowTheCoreSetting)
{
    bvk::SynchMP* hub = bvk::SynchMP::instance();
    const uint8_t before = hub->threadCount;
    for (uint8_t cores : {1, 3, 16}) {
        hub->threadCount = cores;
        EXPECT_EQ(gf_layerThreadCount(), int(cores));
    }
    hub->threadCount = 0;
    EXPECT_EQ(gf_layerThreadCount(), 1);
    hub->threadCount = before;
}
