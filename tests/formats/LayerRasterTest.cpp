#include "SliceFixtures.h"

#include "formats/LayerRaster.h"
#include "foundation/TaskRunners.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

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
    // Odd sizes: the origin is the canvas centre at every level, halves kept.
    const LayerRaster odd(7, 5, 2, kWhite, kBlack);
    EXPECT_EQ(odd.originX, 7.0f);
    EXPECT_EQ(odd.originY, 5.0f);
    const LayerRaster oddOne(7, 5, 1, kWhite, kBlack);
    EXPECT_EQ(oddOne.originX, 3.5f);
    EXPECT_EQ(oddOne.originY, 2.5f);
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

namespace {

// Sets the core setting for a scope.
struct CoreSetting {
    explicit CoreSetting(int cores) : before(bvk::SynchMP::instance()->threadCount)
    {
        bvk::SynchMP::instance()->threadCount = uint8_t(cores);
    }
    ~CoreSetting() { bvk::SynchMP::instance()->threadCount = before; }
    uint8_t before;
};

// Runs body on the calling thread, or from inside an item of a run on the shared workers, where
// they cannot be had again.
void runWhere(bool insideSharedRun, const std::function<void()>& body)
{
    if (!insideSharedRun) {
        body();
        return;
    }
    bvk::PlainTaskMP task;
    task.job = [&](int32_t) { body(); };
    ASSERT_TRUE(task.setItems({0}));
    gf_runParallel(&task);
}

} // namespace

TEST(LayerRaster, OrderedLoopConsumesInOrderWithBoundedResults)
{
    const CoreSetting cores(8);
    for (bool inside : {false, true}) {
        // 3 and 10 items fit in the window of 5 or 8 threads: the workers can make them all unread.
        for (int count : {3, 10, 100}) {
            for (int threads : {1, 2, 5, 8}) {
                SCOPED_TRACE(testing::Message() << "inside " << inside << " count " << count << " threads " << threads);
                std::atomic<int> waiting{0}, most{0};
                std::vector<int> seen;
                bool onCaller = true;
                bool ok = false;
                runWhere(inside, [&] {
                    const std::thread::id caller = std::this_thread::get_id();
                    ok = gf_runLayersInOrder<std::vector<int>>(
                        count, threads,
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
                            onCaller = onCaller && std::this_thread::get_id() == caller;
                            EXPECT_EQ(v.back(), i);
                            seen.push_back(i);
                            return true;
                        });
                });
                EXPECT_TRUE(ok);
                EXPECT_TRUE(onCaller);
                ASSERT_EQ(seen.size(), size_t(count));
                for (int i = 0; i < count; ++i)
                    EXPECT_EQ(seen[size_t(i)], i);
                EXPECT_LE(most.load(), 2 * threads + 1);
            }
        }
        // The writer stops the loop: nothing after the refused item is consumed.
        for (int threads : {1, 4}) {
            int consumed = 0;
            bool ok = true;
            runWhere(inside, [&] {
                ok = gf_runLayersInOrder<int>(
                    50, threads, [](int i) { return i; },
                    [&](int i, int&) {
                        ++consumed;
                        return i < 9;
                    });
            });
            EXPECT_FALSE(ok);
            EXPECT_EQ(consumed, 10) << threads << " " << inside;
        }
    }
    EXPECT_TRUE(gf_runLayersInOrder<int>(0, 4, [](int i) { return i; }, [](int, int&) { return false; }));
}

// While the writer holds the first result, the threads draw exactly as far ahead as the loop
// allows: `ahead` layers, or twice the threads when it names none.
TEST(LayerRaster, OrderedLoopDrawsAheadWhileTheWriterWaits)
{
    const CoreSetting cores(8);
    const int threads = 4;
    for (int ahead : {0, 3, 40}) {
        const int window = ahead > 0 ? ahead : 2 * threads;
        SCOPED_TRACE(testing::Message() << "ahead " << ahead);
        std::atomic<int> made{0}, waiting{0}, most{0};
        int madeWhileHeld = 0;
        const bool ok = gf_runLayersInOrder<int>(
            200, threads,
            [&](int i) {
                const int now = ++waiting;
                int seenMost = most.load();
                while (now > seenMost && !most.compare_exchange_weak(seenMost, now)) {
                }
                ++made;
                return i;
            },
            [&](int i, int& r) {
                --waiting;
                if (i == 0) {
                    // The first result taken leaves room for `window` more; a deadline instead
                    // of a hang when the loop stops short of them.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (made.load() < window + 1 && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    madeWhileHeld = made.load();
                }
                return r == i;
            },
            ahead);
        EXPECT_TRUE(ok);
        EXPECT_EQ(madeWhileHeld, window + 1);
        EXPECT_LE(most.load(), window + 1);
        EXPECT_EQ(made.load(), 200);
    }
}

#if defined(__linux__)
namespace {

// Kernel ids of the threads of this process.
std::set<long> processThreads()
{
    std::set<long> out;
    for (const QString& name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        out.insert(name.toLong());
    return out;
}

} // namespace

TEST(LayerRaster, OrderedLoopMakesLayersOnTheSharedWorkersWithoutThreadsOfItsOwn)
{
    const CoreSetting cores(4);
    // The shared workers are made by a first run.
    bvk::PlainTaskMP warm;
    warm.job = [](int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    ASSERT_TRUE(warm.setItems({0, 1, 2, 3, 4, 5, 6, 7}));
    gf_runParallel(&warm);
    const std::set<long> before = processThreads();

    std::mutex mutex;
    std::set<long> makers;
    const bool ok = gf_runLayersInOrder<int>(
        200, 4,
        [&](int i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::lock_guard<std::mutex> lock(mutex);
            makers.insert(long(syscall(SYS_gettid)));
            return i;
        },
        [](int i, int& r) { return r == i; });
    EXPECT_TRUE(ok);
    // Every layer is made by a thread that was there before the loop.
    for (long id : makers)
        EXPECT_EQ(before.count(id), 1u) << id;
    EXPECT_GT(makers.size(), 1u);
}
#endif

namespace {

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

namespace {

// The drawn shares of a layer, rows from the top.
std::vector<uint8_t> shares(const std::vector<FloatPolyline>& layer, int width, int height, int level, float scale)
{
    const LayerRaster raster(width, height, level, kWhite, kBlack);
    std::vector<uint8_t> out(size_t(width) * size_t(height), 0);
    EXPECT_TRUE(gf_drawLayerRows(raster, layer, level, scale,
                                 [&](int32_t y, const uint8_t* share, int32_t begin, int32_t end) {
                                     std::copy(share + begin, share + end, out.begin() + y * width + begin);
                                 }));
    return out;
}

// One part of a layer: a point is solid when an odd number of its rings surround it.
using LayerPart = std::vector<FloatPolyline>;

std::vector<FloatPolyline> flatten(const std::vector<LayerPart>& parts)
{
    std::vector<FloatPolyline> out;
    for (const LayerPart& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The independent reference: n x n samples per pixel, each solid when it lies inside any part by
// the even-odd rule (an odd number of ring crossings to its right), in double precision; the
// share of solid samples per pixel. n = 1 samples the pixel centres.
std::vector<double> referenceCover(const std::vector<LayerPart>& parts, int width, int height, float scale, int n)
{
    using Ring = std::vector<std::pair<double, double>>;
    std::vector<std::vector<Ring>> rings;
    for (const LayerPart& part : parts) {
        rings.emplace_back();
        for (const FloatPolyline& poly : part) {
            rings.back().emplace_back();
            for (const auto& q : poly.points)
                rings.back().back().emplace_back(double(scale) * q.x + width * 0.5, double(scale) * q.y + height * 0.5);
        }
    }
    std::vector<double> out(size_t(width) * size_t(height), 0.0);
    std::vector<std::vector<double>> crossings(rings.size());
    for (int sy = 0; sy < height * n; ++sy) {
        const double y = (sy + 0.5) / n;
        // The crossings of each part with this sample row, left to right.
        for (size_t k = 0; k < rings.size(); ++k) {
            crossings[k].clear();
            for (const Ring& r : rings[k])
                for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
                    const auto& a = r[i];
                    const auto& b = r[j];
                    if ((a.second > y) != (b.second > y))
                        crossings[k].push_back(a.first + (y - a.second) * (b.first - a.first) / (b.second - a.second));
                }
            std::sort(crossings[k].begin(), crossings[k].end());
        }
        for (int sx = 0; sx < width * n; ++sx) {
            const double x = (sx + 0.5) / n;
            for (const std::vector<double>& c : crossings) {
                const size_t right = size_t(c.end() - std::upper_bound(c.begin(), c.end(), x));
                if (right % 2 == 1) {
                    out[size_t(sy / n) * size_t(width) + size_t(sx / n)] += 1.0 / double(n * n);
                    break;
                }
            }
        }
    }
    return out;
}

FloatPolyline ringOf(const std::vector<std::pair<double, double>>& points, bool hole)
{
    FloatPolyline p;
    p.kind = hole ? bvk::kPolylineInner : bvk::kPolylineOuter;
    for (const auto& q : points)
        p.points.emplace_back(float(q.first), float(q.second));
    if (hole)
        std::reverse(p.points.begin(), p.points.end());
    p.points.push_back(p.points.front());
    return p;
}

// A w x h box around (cx, cy) turned by angle (radians).
FloatPolyline turnedBox(double cx, double cy, double w, double h, double angle, bool hole = false)
{
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<std::pair<double, double>> points;
    for (const auto& corner : {std::make_pair(-0.5, -0.5), std::make_pair(0.5, -0.5), std::make_pair(0.5, 0.5),
                               std::make_pair(-0.5, 0.5)}) {
        const double x = corner.first * w, y = corner.second * h;
        points.emplace_back(cx + c * x - s * y, cy + s * x + c * y);
    }
    return ringOf(points, hole);
}

FloatPolyline circle(double cx, double cy, double r, bool hole = false, int segments = 192)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < segments; ++i) {
        const double t = 6.283185307179586 * i / segments;
        points.emplace_back(cx + r * std::cos(t), cy + r * std::sin(t));
    }
    return ringOf(points, hole);
}

// Area (mm^2) and perimeter (mm) of the parts by the shoelace, holes taken away; the parts of
// these fixtures do not overlap.
std::pair<double, double> exactAreaAndPerimeter(const std::vector<LayerPart>& parts)
{
    double area = 0, perimeter = 0;
    for (const LayerPart& part : parts)
        for (const FloatPolyline& p : part) {
            double a = 0;
            for (size_t i = 0; i + 1 < p.points.size(); ++i) {
                const auto& u = p.points[i];
                const auto& v = p.points[i + 1];
                a += double(u.x) * v.y - double(v.x) * u.y;
                perimeter += std::hypot(double(v.x) - u.x, double(v.y) - u.y);
            }
            area += (p.kind & bvk::kPolylineCcw) ? std::abs(a) / 2 : -std::abs(a) / 2;
        }
    return {area, perimeter};
}

struct SolidCase {
    const char* name;
    std::vector<LayerPart> parts;
    float scale;        // pixels per millimetre
    bool largeSections; // every section larger than 5 mm
};

std::vector<SolidCase> solidCases()
{
    const float s = 10.0f; // a pixel is 0.1 mm
    return {
        {"turned box", {{turnedBox(0.37, -0.21, 12.3, 7.9, 0.4363)}}, s, true},
        {"turned box 2", {{turnedBox(-1.13, 0.52, 9.1, 6.6, 1.1937)}}, s, true},
        {"cylinder 16 mm", {{circle(0.113, -0.078, 8.0)}}, s, true},
        {"tube", {{circle(0.21, 0.33, 8.0), circle(0.21, 0.33, 6.7, true)}}, s, true},
        {"thin wall 2.5 px", {{turnedBox(0.05, 0.02, 2.5 / s, 9.0, 0.31)}}, s, false},
        {"thin wall 0.6 px", {{turnedBox(0.05, 0.02, 0.6 / s, 9.0, 0.87)}}, s, false},
        {"slot 2.5 px", {{turnedBox(0.1, 0.1, 14.0, 10.0, 0.2), turnedBox(0.1, 0.1, 2.5 / s, 8.0, 0.2, true)}}, s, true},
        {"slot 1 px", {{turnedBox(0.1, 0.1, 14.0, 10.0, 1.0), turnedBox(0.1, 0.1, 1.0 / s, 8.0, 1.0, true)}}, s, true},
        {"small section 1 mm", {{turnedBox(0.31, -0.44, 1.0, 1.3, 0.6)}, {circle(-5.0, 3.0, 0.6)}}, s, false},
        {"at 20 px per mm", {{circle(0.013, 0.021, 4.0), circle(0.013, 0.021, 2.0, true)}, {circle(0.013, 0.021, 1.5)}},
         20.0f, false},
    };
}

} // namespace

// Lit area (grey / 255 times the pixel area) against the exact contour area, and every pixel
// against an independent 8 x 8 supersampled even-odd picture: no growth at the edges, walls and
// slots thinner than a pixel keep their light.
TEST(LayerRaster, LitAreaIsTheContourAreaAndPixelsMatchASupersampledReference)
{
    const int w = 220, h = 220;
    for (const SolidCase& c : solidCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<FloatPolyline> layer = flatten(c.parts);
        const std::pair<double, double> exact = exactAreaAndPerimeter(c.parts);
        const double area = exact.first * c.scale * c.scale, perimeter = exact.second * c.scale;
        const std::vector<double> reference = referenceCover(c.parts, w, h, c.scale, 8);
        for (int level : {1, 2, 3}) {
            SCOPED_TRACE(level);
            const std::vector<uint8_t> drawn = shares(layer, w, h, level, c.scale);
            double lit = 0, worst = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                lit += drawn[i] / 255.0;
                worst = std::max(worst, std::abs(drawn[i] / 255.0 - reference[i]));
            }
            if (c.largeSections) {
                EXPECT_LT(std::abs(lit - area) / area, 0.005) << lit << " px2 lit, " << area << " px2 in the contours";
            }
            // A systematic growth of g pixels shows as g times the perimeter.
            EXPECT_LT(std::abs(lit - area), 0.02 * perimeter) << lit << " px2 lit, " << area << " px2";
            // 8 x 8 samples place an edge within 1/8 of a pixel.
            EXPECT_LE(worst, 0.15);
        }
        // Level 0 lights the pixels whose centre is solid.
        const std::vector<double> centres = referenceCover(c.parts, w, h, c.scale, 1);
        const std::vector<uint8_t> binary = shares(layer, w, h, 0, c.scale);
        int differing = 0;
        for (size_t i = 0; i < binary.size(); ++i) {
            EXPECT_TRUE(binary[i] == 0 || binary[i] == 255);
            differing += (binary[i] == 255) != (centres[i] > 0.5);
        }
        EXPECT_LE(differing, 2);
    }
}

// Seeded random curved bodies with holes, overlapping at times: every pixel against the
// reference of their union.
TEST(LayerRaster, RandomCurvedBodiesMatchTheReferenceOfTheirUnion)
{
    const int w = 257, h = 163;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<LayerPart> parts;
        for (int body = 0; body < 3; ++body) {
            const float cx = -20.0f + 40.0f * unit(rng), cy = -12.0f + 24.0f * unit(rng), r = 3.0f + 9.0f * unit(rng);
            parts.push_back({wavyRing(rng, cx, cy, r, false), wavyRing(rng, cx + 0.3f, cy - 0.2f, r * 0.45f, true)});
        }
        const float scale = 2.0f + 3.0f * unit(rng);
        const std::vector<double> reference = referenceCover(parts, w, h, scale, 8);
        double expected = 0;
        for (double v : reference)
            expected += v;
        for (int level : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << level);
            const std::vector<uint8_t> drawn = shares(flatten(parts), w, h, level, scale);
            double lit = 0, worst = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                lit += drawn[i] / 255.0;
                worst = std::max(worst, std::abs(drawn[i] / 255.0 - reference[i]));
            }
            EXPECT_LT(std::abs(lit - expected) / expected, 0.003);
            EXPECT_LE(worst, 0.15);
        }
    }
}

// Straight walls and slots at fractional offsets: the light across a row is the feature's width.
TEST(LayerRaster, WallsAndSlotsKeepTheirWidthAndThinOnesDoNotVanish)
{
    const int w = 80, h = 40;
    const float scale = 10.0f;
    for (double width : {0.3, 0.5, 1.0, 1.5, 2.0, 2.5, 3.7, 6.0}) {
        for (double offset : {0.0, 0.25, 0.5, 0.81}) {
            SCOPED_TRACE(testing::Message() << width << " px at offset " << offset);
            const double x = (offset + 0.5 * width - 0.5) / scale; // the left edge at pixel 40 + offset
            const FloatPolyline wall = turnedBox(x, 0.0, width / scale, 3.0, 0.0);
            const std::vector<FloatPolyline> slot = {turnedBox(0.0, 0.0, 6.0, 3.0, 0.0),
                                                     turnedBox(x, 0.0, width / scale, 2.0, 0.0, true)};
            for (int level : {0, 1, 2, 3}) {
                SCOPED_TRACE(level);
                const std::vector<uint8_t> wallShares = shares({wall}, w, h, level, scale);
                const std::vector<uint8_t> slotShares = shares(slot, w, h, level, scale);
                double wallWidth = 0, slotWidth = 0;
                for (int px = 0; px < w; ++px) {
                    wallWidth += wallShares[size_t(h / 2 * w + px)] / 255.0;
                    if (px >= 10 && px < 70) // within the plate
                        slotWidth += (255 - slotShares[size_t(h / 2 * w + px)]) / 255.0;
                }
                if (level == 0) {
                    if (width >= 2.0) {
                        EXPECT_LE(std::abs(wallWidth - width), 1.0);
                        EXPECT_LE(std::abs(slotWidth - width), 1.0);
                    }
                    continue;
                }
                EXPECT_NEAR(wallWidth, width, 0.02);
                EXPECT_NEAR(slotWidth, width, 0.02);
            }
        }
    }
}

// A pin standing in a ring's hole, added before or after the ring, and a ring whose hole lies
// over another part: the picture is the union of the solid areas in every order.
TEST(LayerRaster, PartsInOtherPartsHolesSurviveInAnyOrder)
{
    const int w = 120, h = 100;
    const float scale = 4.0f;
    const LayerPart ring = {circle(0.3, -0.2, 10.0), circle(0.3, -0.2, 6.0, true)};
    const LayerPart pin = {circle(0.3, -0.2, 4.0)};
    const LayerPart plate = {turnedBox(-6.0, 3.0, 9.0, 7.0, 0.3)};
    const LayerPart holed = {turnedBox(-3.0, 4.0, 8.0, 8.0, 0.0), turnedBox(-5.0, 3.5, 3.0, 2.5, 0.0, true)};
    struct Scene {
        const char* name;
        std::vector<LayerPart> parts;
    };
    const Scene scenes[] = {{"pin in a ring", {ring, pin}}, {"ring's hole over a plate", {plate, holed}}};
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::vector<FloatPolyline> all = flatten(scene.parts);
        const std::vector<double> reference = referenceCover(scene.parts, w, h, scale, 8);
        double expected = 0;
        for (double v : reference)
            expected += v;
        std::vector<size_t> order(all.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        for (int level : {0, 2}) {
            SCOPED_TRACE(level);
            std::vector<uint8_t> first;
            // Every order of the polylines, a hole before its outer loop too.
            do {
                std::vector<FloatPolyline> layer;
                for (size_t i : order)
                    layer.push_back(all[i]);
                const std::vector<uint8_t> drawn = shares(layer, w, h, level, scale);
                if (first.empty())
                    first = drawn;
                EXPECT_TRUE(drawn == first);
                double lit = 0, worst = 0;
                for (size_t i = 0; i < drawn.size(); ++i) {
                    lit += drawn[i] / 255.0;
                    if (level > 0)
                        worst = std::max(worst, std::abs(drawn[i] / 255.0 - reference[i]));
                }
                EXPECT_LT(std::abs(lit - expected) / expected, level > 0 ? 0.005 : 0.02);
                EXPECT_LE(worst, 0.15);
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
    // The pin's centre is lit, the ring's hole around it dark.
    const QImage picture = draw(flatten({pin, ring}), w, h, 2, scale);
    EXPECT_EQ(picture.pixel(61, 49), kWhite.rgb());
    EXPECT_EQ(picture.pixel(61 + 20, 49), kBlack.rgb());
}

// The layer origin is the picture's centre at every level, for odd sizes too.
TEST(LayerRaster, OddSizesKeepTheOriginAtTheCentreAtEveryLevel)
{
    for (const QSize size : {QSize(61, 41), QSize(60, 40), QSize(3841, 21)}) {
        for (int level : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height() << " level " << level);
            const std::vector<uint8_t> drawn =
                shares({sliceSquare(-1.03f, -1.03f, 2.06f, false)}, size.width(), size.height(), level, 5.0f);
            double sum = 0, sx = 0, sy = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const double v = drawn[size_t(y) * size_t(size.width()) + size_t(x)] / 255.0;
                    sum += v;
                    sx += v * (x + 0.5);
                    sy += v * (y + 0.5);
                }
            ASSERT_GT(sum, 0);
            EXPECT_NEAR(sx / sum, size.width() * 0.5, 0.01);
            EXPECT_NEAR(sy / sum, size.height() * 0.5, 0.01);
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
