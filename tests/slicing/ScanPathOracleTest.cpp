// The whole scan road of a few parts (slicing, scan planning, export) judged from outside: the
// exact section of the mesh at each layer's height and the exported layer records read by the
// test decoder, never the program's own contours or records. Judged: skins against the layers
// above and below, marks against their field's reach, contours at the beam offset, coverage of
// the section by the marks, the width and overlap of chessboard cells and stripes on seeded
// parts, and the print-time estimate of the starter timing set, on primitives and a tilted CAD
// part, against the path time summed from the records.

#include "formats/MeshFileData.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/ViewSettings.h"
#include "params/ParamLibManager.h"
#include "params/ProcessParam.h"
#include "params/StarterLibrary.h"
#include "params/TimingParam.h"
#include "scene/Bench3D.h"
#include "slicing/BuffersManager.h"
#include "slicing/PrintEstimate.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/MarkCoverage.h"
#include "tests/slicing/ScanExportChecks.h"
#include "tests/slicing/ScanRecordDecoder.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

using bvk::Slicer2D;

namespace {

using V3 = bvk::Point<3, float>;

// Rings of four corners, counter-clockwise from above: the square of half side h around (cx, cy).
void ring(std::vector<V3>& out, float cx, float cy, float h, float z)
{
    out.push_back({cx - h, cy - h, z});
    out.push_back({cx + h, cy - h, z});
    out.push_back({cx + h, cy + h, z});
    out.push_back({cx - h, cy + h, z});
}

// The outward sides between ring a (lower) and ring b (upper).
void sides(std::vector<std::array<uint32_t, 3>>& t, uint32_t a, uint32_t b)
{
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t j = (i + 1) % 4;
        t.push_back({a + i, a + j, b + j});
        t.push_back({a + i, b + j, b + i});
    }
}

// A closed mushroom: a square stem of half side s up to height h under a square cap of half
// side c and thickness t, centred on (cx, cy); the cap's underside is a ring around the stem.
bvk::Mesh3D mushroom(float cx, float cy, float s, float h, float c, float t)
{
    std::vector<V3> p;
    ring(p, cx, cy, s, 0.f);     // 0..3 stem foot
    ring(p, cx, cy, s, h);       // 4..7 stem top
    ring(p, cx, cy, c, h);       // 8..11 cap underside, outer
    ring(p, cx, cy, c, h + t);   // 12..15 cap top
    std::vector<std::array<uint32_t, 3>> f = {{0, 3, 2}, {0, 2, 1}, {12, 13, 14}, {12, 14, 15}};
    sides(f, 0, 4);
    sides(f, 8, 12);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t j = (i + 1) % 4;
        f.push_back({8 + i, 4 + i, 4 + j});
        f.push_back({8 + i, 4 + j, 8 + j});
    }
    return makeMesh(p, f);
}

// A square block of half side c round (0, 0) with a square hole of half side k through it, of
// height h: its points and faces.
void holedBlock(std::vector<V3>& points, std::vector<std::array<uint32_t, 3>>& faces, float c, float k, float h)
{
    ring(points, 0.f, 0.f, c, 0.f);
    ring(points, 0.f, 0.f, c, h);
    ring(points, 0.f, 0.f, k, 0.f);
    ring(points, 0.f, 0.f, k, h);
    sides(faces, 0, 4);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t j = (i + 1) % 4;
        faces.push_back({8 + i, 12 + j, 8 + j}); // the hole's walls face inward
        faces.push_back({8 + i, 12 + i, 12 + j});
        faces.push_back({0 + i, 8 + j, 0 + j}); // floor ring, facing down
        faces.push_back({0 + i, 8 + i, 8 + j});
        faces.push_back({4 + i, 4 + j, 12 + j}); // top ring, facing up
        faces.push_back({4 + i, 12 + j, 12 + i});
    }
}

// A box from (x0, y0, 0) of size w x d x h.
bvk::Mesh3D box(float x0, float y0, float w, float d, float h)
{
    std::vector<V3> p;
    ring(p, x0 + w / 2, y0 + d / 2, 0.5f, 0.f);
    ring(p, x0 + w / 2, y0 + d / 2, 0.5f, h);
    for (V3& v : p) {
        v.x = v.x < x0 + w / 2 ? x0 : x0 + w;
        v.y = v.y < y0 + d / 2 ? y0 : y0 + d;
    }
    std::vector<std::array<uint32_t, 3>> f = {{0, 3, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}};
    sides(f, 0, 4);
    return makeMesh(p, f);
}

// The mesh's exact section at height z: every crossing triangle's segment, in micrometres.
struct ExactSection {
    std::vector<std::array<double, 4>> segments;

    ExactSection(const bvk::Mesh3D& mesh, double z)
    {
        for (const bvk::Mesh3D::Face& f : mesh.faces) {
            double q[3][3];
            for (int k = 0; k < 3; ++k) {
                const V3& v = mesh.vertices[f.corners[k]].position;
                q[k][0] = double(v.x) * 1000.0, q[k][1] = double(v.y) * 1000.0, q[k][2] = double(v.z) - z;
            }
            double cut[2][2];
            int n = 0;
            for (int k = 0; k < 3 && n < 2; ++k) {
                const double* a = q[k];
                const double* b = q[(k + 1) % 3];
                if ((a[2] < 0) == (b[2] < 0))
                    continue;
                const double s = a[2] / (a[2] - b[2]);
                cut[n][0] = a[0] + s * (b[0] - a[0]);
                cut[n][1] = a[1] + s * (b[1] - a[1]);
                ++n;
            }
            if (n == 2)
                segments.push_back({cut[0][0], cut[0][1], cut[1][0], cut[1][1]});
        }
    }
    // Inside by the crossings of a ray towards +x.
    bool inside(double x, double y) const
    {
        bool in = false;
        for (const auto& s : segments)
            if ((s[1] > y) != (s[3] > y) && x < s[0] + (y - s[1]) / (s[3] - s[1]) * (s[2] - s[0]))
                in = !in;
        return in;
    }
    double distance(double x, double y) const
    {
        double best = 1e300;
        for (const auto& s : segments) {
            const double dx = s[2] - s[0], dy = s[3] - s[1];
            const double l2 = dx * dx + dy * dy;
            const double t = l2 > 0 ? std::clamp(((x - s[0]) * dx + (y - s[1]) * dy) / l2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(x - s[0] - t * dx, y - s[1] - t * dy));
        }
        return best;
    }
    // Inside and at least depth from the boundary.
    bool deepInside(double x, double y, double depth) const { return inside(x, y) && distance(x, y) >= depth; }
};

bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 600000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Every message the hub sends, errors and warnings apart.
struct Messages {
    std::mutex lock;
    QStringList warnings;
    QStringList errors;
    QMetaObject::Connection connection;
    Messages()
    {
        bvk::SynchMP* hub = bvk::SynchMP::instance();
        connection = QObject::connect(hub, &bvk::SynchMP::sendMessage, hub, [this](QString text, bool isErr) {
            std::lock_guard<std::mutex> g(lock);
            (isErr ? errors : warnings) << text;
        }, Qt::DirectConnection);
    }
    ~Messages() { QObject::disconnect(connection); }
};

class ScanOracle : public Document
{
protected:
    void SetUp() override
    {
        Document::SetUp();
        SliceSettings::instance().scan_vers = 20250227;
        slicing_test::useSlicerRunSettings(bufferDir());
        GlSettings::instance().sceneBusy = false;
        plan.name = QStringLiteral("Oracle@M&30");
        // Line types at speeds of their own, so that a mix-up shows in the time.
        plan.init.hatch.speed = 800.f;
        plan.init.outer.speed = 500.f;
        plan.init.inner.speed = 450.f;
        plan.nrml.hatch.speed = 1200.f;
        plan.nrml.outer.speed = 600.f;
        plan.nrml.inner.speed = 700.f;
        plan.upsk.hatch.speed = 900.f;
        plan.dwsk.hatch.speed = 1500.f;
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitFor([] { return !gf_backgroundJobRunning(); }));
        Slicer2D::instance()->waitForThread();
        bvk::BuffersManager::instance()->waitForRun();
        Slicer2D::instance()->reset();
        g_partParams.clear();
        ScanDataExporter::instance().reset(true);
        delete bvk::ParamLibManager::instance();
        Document::TearDown();
    }

    Part3D* addMesh(bvk::Mesh3D mesh, const char* name)
    {
        Part3D* part = doc->addPart(mesh, QString::fromUtf8(name), false);
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        if (part) {
            part->computeBox(part->box, part->trfm);
            part->param = QStringLiteral("Oracle");
        }
        return part;
    }

    // Slices, plans and exports the layout; layers := the decoded layer files in layer order.
    void run()
    {
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&plan, false));
        Slicer2D* slicer = Slicer2D::instance();
        ASSERT_TRUE(slicer->startSlicing(3));
        ASSERT_TRUE(waitFor([] { return !gf_backgroundJobRunning(); }));
        slicer->waitForThread();
        ASSERT_TRUE(slicer->writeScanData(true));
        QStringList rest;
        for (const auto& file : scan_check::layerFiles(bufferDir() + QStringLiteral("/scan"), rest)) {
            layers.push_back(scan_decode::decodeLayer('D', file.second));
            ASSERT_TRUE(layers.back().ok) << file.first;
        }
        ASSERT_FALSE(layers.empty());
    }

    // The plan's speed of a line type (region, kind), mm/s.
    double speedOf(int region, int kind) const
    {
        const ScanPlan* plans[] = {&plan.init, &plan.sprt, &plan.nrml, &plan.upsk, &plan.dwsk};
        if (region == 5)
            return plan.nrml.shell.laser.speed;
        const ScanPlan& p = *plans[std::clamp(region, 0, 4)];
        return kind == 6 ? p.outer.speed : kind == 10 ? p.inner.speed : p.hatch.speed;
    }

    // The time the records take with the timing set, in seconds: per layer spreading, the
    // busiest laser's marks (length / speed of its line type) and jumps (at the jump speed),
    // the jump delays and the layer delay.
    double pathSeconds(const bvk::TimingParam& t, double jumpSpeed) const
    {
        double ms = 0;
        int held = 0;
        for (const scan_decode::Layer& layer : layers) {
            std::map<int, std::pair<double, int>> lasers; // seconds, jumps
            bool started = false;
            double px = 0, py = 0;
            for (const scan_decode::Path& path : layer.paths) {
                auto& laser = lasers[int(ScanTag::field(path.tag)) << 8 | ScanTag::slot(path.tag)];
                const double speed = speedOf(ScanTag::region(path.tag), ScanTag::kind(path.tag));
                for (const scan_decode::Point& p : path.points) {
                    const double d = std::hypot(p.x - px, p.y - py) / 1000.0;
                    if (p.flag == 1) {
                        laser.first += d / speed;
                    } else if (started) {
                        laser.first += d / jumpSpeed;
                        ++laser.second;
                    }
                    started = true;
                    px = p.x, py = p.y;
                }
            }
            double busiest = 0;
            for (const auto& l : lasers)
                busiest = std::max(busiest, l.second.first * 1000.0 + l.second.second * double(t.jump_delay));
            double second = 0;
            if (t.pave_mode == 0 || t.pave_mode == 2)
                second = t.second_pave;
            else if (t.pave_mode == 1)
                second = ++held % 2 ? t.second_pave : 0;
            ms += t.first_pave + std::max(busiest, second) + std::max(t.scan_delay, 50);
        }
        return ms * double(t.precision) / 1000.0;
    }

    // The starter timing set's estimate of the sliced layers within 3 % of the path time.
    void expectTheStarterEstimate() const
    {
        std::vector<std::unique_ptr<bvk::Parameter>> starter = gf_starterSets(TimeEstimate);
        ASSERT_EQ(starter.size(), 1u);
        const auto& timing = static_cast<const bvk::TimingParam&>(*starter.front());
        const double truth = pathSeconds(timing, g_jumpSpeed);
        const int32_t estimate = estimatePrintTime(timing);
        EXPECT_GT(truth, 0.0);
        EXPECT_NEAR(double(estimate), truth, 0.03 * truth + 1.0) << "path time " << truth << " s";
    }

    // The hatch marks of a layer's records of region, as sample points every 20 um.
    static std::vector<std::pair<double, double>> hatchSamples(const scan_decode::Layer& layer, int region)
    {
        std::vector<std::pair<double, double>> out;
        for (const scan_decode::Path& path : layer.paths) {
            if (ScanTag::region(path.tag) != region || ScanTag::kind(path.tag) != 0)
                continue;
            for (size_t i = 1; i < path.points.size(); ++i) {
                if (path.points[i].flag != 1)
                    continue;
                const scan_decode::Point& a = path.points[i - 1];
                const scan_decode::Point& b = path.points[i];
                const int n = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) / 20.0));
                for (int k = 0; k <= n; ++k)
                    out.emplace_back(a.x + (b.x - a.x) * double(k) / n, a.y + (b.y - a.y) * double(k) / n);
            }
        }
        return out;
    }

    bvk::ProcessParam plan;
    std::vector<scan_decode::Layer> layers;
};

double layerMid(size_t index) { return (double(index) + 0.5) * 0.03; }

} // namespace

TEST_F(ScanOracle, TheStarterTimingSetEstimatesThePathTime)
{
    // A slab, a mushroom (its cap hatched over an overhang) and a block turned about z.
    Part3D* slab = addMesh(box(-30.f, -10.f, 20.f, 20.f, 0.3f), "slab");
    Part3D* cap = addMesh(mushroom(15.f, 0.f, 2.f, 0.3f, 6.f, 0.15f), "mushroom");
    ASSERT_TRUE(slab && cap);
    Part3D* turned = addMesh(box(0.f, 20.f, 12.f, 6.f, 0.24f), "turned");
    ASSERT_NE(turned, nullptr);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float turn[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    turned->applyMatrix(turn);
    plan.dwsk.refer = 1;
    plan.upsk.refer = 1;
    run();
    ASSERT_FALSE(HasFatalFailure());
    expectTheStarterEstimate();
}

TEST_F(ScanOracle, SkinsKeepTheHoleWhereTheLayersAboveAndBelowHoldMaterial)
{
    // Stem 4 mm, cap 12 mm: the cap's first layers are down-skin round the stem, its last ones
    // up-skin; over the stem lies material above and below.
    const bvk::Mesh3D mesh = mushroom(0.f, 0.f, 2.f, 0.3f, 6.f, 0.3f);
    ASSERT_NE(addMesh(mesh, "mushroom"), nullptr);
    plan.dwsk.refer = 1;
    plan.upsk.refer = 1;
    plan.init_layer = 0;
    run();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(layers.size(), 20u);
    // Past the margins the skin may grow by (beam offset, wthin / 2, offdis, scrap) a skin mark
    // over material of both neighbours is a second exposure.
    const double depth = plan.slic.outin + plan.dwsk.wthin / 2 + plan.dwsk.offdis + plan.dwsk.scrap + 60.0;
    int checked = 0;
    for (size_t i = 1; i + 1 < layers.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const ExactSection below(mesh, layerMid(i - 1));
        const ExactSection above(mesh, layerMid(i + 1));
        for (int region : {3, 4})
            for (const auto& p : hatchSamples(layers[i], region)) {
                ++checked;
                const bool covered = below.deepInside(p.first, p.second, depth) &&
                                     above.deepInside(p.first, p.second, depth);
                ASSERT_FALSE(covered) << "region " << region << " at " << p.first << " " << p.second;
            }
        // And the part's own hatch leaves the skins alone: none over an overhang or under a roof.
        for (const auto& p : hatchSamples(layers[i], 2)) {
            const bool open = (!below.inside(p.first, p.second) && below.distance(p.first, p.second) > depth) ||
                              (!above.inside(p.first, p.second) && above.distance(p.first, p.second) > depth);
            ASSERT_FALSE(open) << "part hatch over a skin at " << p.first << " " << p.second;
        }
    }
    EXPECT_GT(checked, 0) << "no skin was hatched";
}

// Platforms of 2 x 1 and 2 x 2 fields.
class ScanOracleFields : public ScanOracle, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

INSTANTIATE_TEST_SUITE_P(Platforms, ScanOracleFields, ::testing::Values(std::make_pair(2, 1), std::make_pair(2, 2)));

TEST_P(ScanOracleFields, EveryMarkBeyondItsFieldsReachIsReportedForItsLayerAndLaser)
{
    struct Plates {
        bvk::Bench3D* bench = bvk::Bench3D::instance();
        const int32_t nx = bench->param.numX;
        const int32_t ny = bench->param.numY;
        const float scope = bench->param.scope;
        const bool single = bench->param.single;
        Plates(int x, int y)
        {
            bench->param.numX = x;
            bench->param.numY = y;
            bench->param.scope = 0.f;
            bench->param.single = true;
            bench->rebuild();
        }
        ~Plates()
        {
            bench->param.numX = nx;
            bench->param.numY = ny;
            bench->param.scope = scope;
            bench->param.single = single;
            bench->rebuild();
        }
    } plates(GetParam().first, GetParam().second);
    // A block across the seams between the fields.
    const auto& centre = bvk::Bench3D::instance()->param.box();
    const float cx = (centre.x0 + centre.x1) / 2, cy = (centre.y0 + centre.y1) / 2;
    ASSERT_NE(addMesh(box(cx - 12.f, cy - 8.f, 24.f, 16.f, 0.15f), "across"), nullptr);
    Messages messages;
    run();
    ASSERT_FALSE(HasFatalFailure());
    std::map<int, bvk::Primitive<2, 2, int>> fields;
    {
        const auto lock = bvk::Bench3D::instance()->readLock();
        for (const auto& f : bvk::Bench3D::instance()->fields)
            fields[f.first] = f.second.cellBoxUm;
    }
    const size_t count = size_t(GetParam().first * GetParam().second);
    ASSERT_EQ(fields.size(), count);
    const int grow = plan.scrp.ovlap / 2;
    std::set<std::string> beyond;
    std::set<int> used;
    for (size_t i = 0; i < layers.size(); ++i)
        for (const scan_decode::Path& path : layers[i].paths) {
            const int field = ScanTag::field(path.tag);
            used.insert(field);
            ASSERT_EQ(fields.count(field), 1u) << field;
            const bvk::Primitive<2, 2, int>& r = fields[field];
            for (size_t k = 1; k < path.points.size(); ++k) {
                if (path.points[k].flag != 1)
                    continue;
                for (const scan_decode::Point* p : {&path.points[k - 1], &path.points[k]})
                    if (p->x < r.x0 - grow || p->x > r.x1 + grow || p->y < r.y0 - grow || p->y > r.y1 + grow)
                        beyond.insert("Layer " + std::to_string(i + 1) + ", laser " + std::to_string(field) + "." +
                                      std::to_string(ScanTag::slot(path.tag) + 1) + ":");
            }
        }
    EXPECT_EQ(used.size(), count);
    std::set<std::string> told;
    {
        std::lock_guard<std::mutex> g(messages.lock);
        for (const QString& text : messages.warnings)
            if (text.contains(QStringLiteral("beyond the field's reach")))
                told.insert(text.section(QLatin1Char(':'), 0, 0).toStdString() + ":");
    }
    // Each laser whose marks leave its reach on a layer is named for that layer, and no other.
    EXPECT_EQ(told, beyond);
}
TEST_F(ScanOracle, ThinWallsTakeTheLargestInsetThatLeavesThem)
{
    // Walls of a box part, 5 mm long, one part holding a 2 mm block beside a thin wall, and a
    // tube with a thin wall. A
    // wall at least twice the beam offset (50 um) wide takes the full offset; a narrower one the
    // largest inset in 5 um steps that leaves it: a contour at most 10 um wide on its centre.
    const struct {
        float x0;
        float width; // mm
    } walls[] = {{0.f, 0.15f}, {2.f, 0.11f}, {4.f, 0.09f}, {6.f, 0.05f}};
    for (const auto& w : walls)
        ASSERT_NE(addMesh(box(w.x0, 0.f, w.width, 5.f, 0.09f), "wall"), nullptr);
    const bvk::Mesh3D pair = box(10.f, 0.f, 2.f, 5.f, 0.09f);
    const bvk::Mesh3D thin = box(12.5f, 0.f, 0.09f, 5.f, 0.09f);
    std::vector<V3> points;
    std::vector<std::array<uint32_t, 3>> faces;
    for (const bvk::Mesh3D* m : {&pair, &thin}) {
        const uint32_t base = uint32_t(points.size());
        for (const auto& v : m->vertices)
            points.push_back(v.position);
        for (const auto& f : m->faces)
            faces.push_back({base + f.corners[0], base + f.corners[1], base + f.corners[2]});
    }
    ASSERT_NE(addMesh(makeMesh(points, faces), "block and wall"), nullptr);
    // A square tube of 3 mm with a 0.09 mm wall, round (30, 0).
    std::vector<V3> tube;
    std::vector<std::array<uint32_t, 3>> tubeFaces;
    holedBlock(tube, tubeFaces, 1.5f, 1.41f, 0.09f);
    for (V3& v : tube)
        v.x += 30.f;
    ASSERT_NE(addMesh(makeMesh(tube, tubeFaces), "tube"), nullptr);
    plan.init_layer = 0;
    run();
    ASSERT_FALSE(HasFatalFailure());
    const double offset = plan.slic.outin;
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Each outer contour's extent across the walls, by the wall it lies on.
        std::map<int, std::pair<int, int>> across;
        int tubeHole = 0;
        for (const scan_decode::Path& path : layers[i].paths) {
            const int kind = ScanTag::kind(path.tag);
            if (kind != 6 && kind != 10)
                continue;
            int x0 = INT32_MAX, x1 = INT32_MIN;
            for (const scan_decode::Point& q : path.points)
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
            if (kind == 6)
                across[(x0 + x1) / 2] = {x0, x1};
            else
                tubeHole = x1;
        }
        // The tube's wall: its outer contour and its hole's contour at most 10 um apart, on the
        // wall's centre (x = 31455 um).
        const auto tubeOuter = std::min_element(across.begin(), across.end(), [](const auto& a, const auto& b) {
            return std::abs(a.first - 30000) < std::abs(b.first - 30000);
        });
        ASSERT_NE(tubeOuter, across.end());
        ASSERT_NEAR(tubeOuter->first, 30000, 5);
        EXPECT_GT(tubeOuter->second.second - tubeHole, 0);
        EXPECT_LE(tubeOuter->second.second - tubeHole, 10 + 2);
        EXPECT_NEAR((tubeOuter->second.second + tubeHole) / 2.0, 31455.0, 5.0);
        across.erase(tubeOuter);
        std::vector<std::pair<double, double>> expected; // centre, width in um
        for (const auto& w : walls)
            expected.emplace_back(w.x0 * 1000.0 + w.width * 500.0, w.width * 1000.0);
        expected.emplace_back(11000.0, 2000.0);
        expected.emplace_back(12545.0, 90.0);
        ASSERT_EQ(across.size(), expected.size());
        for (const auto& e : expected) {
            const auto found = std::min_element(across.begin(), across.end(), [&e](const auto& a, const auto& b) {
                return std::fabs(a.first - e.first) < std::fabs(b.first - e.first);
            });
            const double width = found->second.second - found->second.first;
            const double centre = (found->second.second + found->second.first) / 2.0;
            SCOPED_TRACE(::testing::Message() << "wall " << e.second << " um at " << e.first);
            EXPECT_NEAR(centre, e.first, 5.0);
            if (e.second >= 2 * offset) {
                EXPECT_NEAR(width, e.second - 2 * offset, 3.0);
            } else {
                EXPECT_GT(width, 0.0);
                EXPECT_LE(width, 10.0 + 2.0);
            }
        }
    }
}

TEST_F(ScanOracle, ContoursLieAtTheBeamOffsetAndHatchesInsideTheSection)
{
    // A block with a hole, straight and turned about z: every outer and inner contour lies at the
    // beam offset inside the exact section, every hatch mark inside the contour.
    std::vector<V3> points;
    std::vector<std::array<uint32_t, 3>> faces;
    // A 10 mm square with a 4 mm square hole through it.
    holedBlock(points, faces, 5.f, 2.f, 0.12f);
    const bvk::Mesh3D holed = makeMesh(points, faces);
    ASSERT_NE(addMesh(holed, "holed"), nullptr);
    // The same block turned by 0.3 rad about its centre, placed at x = 20 mm.
    const float c = std::cos(0.3f), s = std::sin(0.3f);
    for (V3& v : points)
        v = V3(20.f + c * v.x - s * v.y, s * v.x + c * v.y, v.z);
    const bvk::Mesh3D placed = makeMesh(points, faces);
    ASSERT_NE(addMesh(placed, "turned"), nullptr);
    plan.init_layer = 0;
    run();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(layers.size(), 4u);
    const double offset = plan.slic.outin;
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const ExactSection a(holed, layerMid(i));
        const ExactSection b(placed, layerMid(i));
        int contours = 0;
        for (const scan_decode::Path& path : layers[i].paths) {
            const int kind = ScanTag::kind(path.tag);
            for (size_t k = 1; k < path.points.size(); ++k) {
                if (path.points[k].flag != 1)
                    continue;
                const scan_decode::Point& p = path.points[k - 1];
                const scan_decode::Point& q = path.points[k];
                for (double t : {0.0, 0.5, 1.0}) {
                    const double x = p.x + t * (q.x - p.x), y = p.y + t * (q.y - p.y);
                    const ExactSection& section = a.inside(x, y) || a.distance(x, y) < b.distance(x, y) ? a : b;
                    ASSERT_TRUE(section.inside(x, y)) << "kind " << kind << " at " << x << " " << y;
                    if (kind == 6 || kind == 10) {
                        // Edges run at the offset; their ends may be mitred corners round a
                        // reflex corner of the section, sqrt(2) times the offset away.
                        ++contours;
                        const double d = section.distance(x, y);
                        if (t == 0.5) {
                            EXPECT_NEAR(d, offset, 1.5) << "kind " << kind << " at " << x << " " << y;
                        } else {
                            EXPECT_TRUE(d > offset - 1.5 && d < offset * std::sqrt(2.0) + 1.5)
                                << "kind " << kind << " at " << x << " " << y << ": " << d;
                        }
                    } else {
                        EXPECT_GE(section.distance(x, y), offset - 3.0) << "hatch at " << x << " " << y;
                    }
                }
            }
        }
        EXPECT_GT(contours, 0);
    }
}

TEST_F(ScanOracle, TheHatchAngleTurnsByThePlansStepOnEveryLayer)
{
    ASSERT_NE(addMesh(box(-10.f, -10.f, 20.f, 20.f, 0.18f), "slab"), nullptr);
    plan.init_layer = 0;
    plan.nrml.fill.angle = 66.667f;
    plan.nrml.fill.next = 0;
    plan.nrml.fill.aglstp = 1;
    run();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(layers.size(), 6u);
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    std::vector<double> angles;
    for (const scan_decode::Layer& layer : layers) {
        // The direction of every part hatch mark longer than 1 mm, in tenths of a degree.
        std::set<long> seen;
        double angle = 0;
        for (const scan_decode::Path& path : layer.paths) {
            if (ScanTag::region(path.tag) != 2 || ScanTag::kind(path.tag) != 0)
                continue;
            for (size_t k = 1; k < path.points.size(); ++k) {
                const scan_decode::Point& a = path.points[k - 1];
                const scan_decode::Point& b = path.points[k];
                if (b.flag != 1 || std::hypot(b.x - a.x, b.y - a.y) < 1000)
                    continue;
                angle = std::fmod(std::atan2(double(b.y - a.y), double(b.x - a.x)) * kDegrees + 360.0, 180.0);
                seen.insert(std::lround(angle * 10) % 1800);
            }
        }
        ASSERT_FALSE(seen.empty());
        // The slab is wider than a cell: cells of the layer's angle and cells a quarter turn
        // from it, nothing else (to the rounding of whole-micrometre ends).
        std::set<long> families;
        for (long a : seen)
            families.insert(a % 900);
        EXPECT_LE(*families.rbegin() - *families.begin(), 2) << angles.size() + 1;
        EXPECT_TRUE(*seen.rbegin() - *seen.begin() <= 2 || std::labs(*seen.rbegin() - *seen.begin() - 900) <= 2)
            << angles.size() + 1;
        angles.push_back(std::fmod(angle, 90.0));
    }
    for (size_t i = 1; i < angles.size(); ++i) {
        const double turn = std::fmod(angles[i] - angles[i - 1] + 180.0, 90.0);
        EXPECT_NEAR(turn, std::fmod(66.667, 90.0), 0.1) << "layer " << i + 1;
    }
}

namespace {

// Points turned by angle about (cx, cy), then moved by (dx, dy); millimetres.
void place(std::vector<V3>& points, float cx, float cy, float angle, float dx, float dy)
{
    const float c = std::cos(angle), s = std::sin(angle);
    for (V3& v : points)
        v = V3(dx + cx + c * (v.x - cx) - s * (v.y - cy), dy + cy + s * (v.x - cx) + c * (v.y - cy), v.z);
}

// A mark's direction in degrees, in [0, 180).
double direction(const scan_decode::Point& a, const scan_decode::Point& b)
{
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    return std::fmod(std::atan2(double(b.y - a.y), double(b.x - a.x)) * kDegrees + 360.0, 180.0);
}

} // namespace

// Seeded parts, each a block and a holed block of random sizes turned by random angles: 0
// chessboard cells without overlap, 1 stripes with overlap, 2 chessboard cells with overlap,
// 3 hexagon rhombi and 4 octagon pieces without overlap (coverage only).
class ScanOracleSeeded : public ScanOracle, public ::testing::WithParamInterface<int>
{
};

INSTANTIATE_TEST_SUITE_P(Seeds, ScanOracleSeeded, ::testing::Values(0, 1, 2, 3, 4));

TEST_P(ScanOracleSeeded, HatchesCoverTheSectionAndCellsHaveThePlannedWidthAndOverlap)
{
    std::mt19937 random(uint32_t(15300 + GetParam()));
    std::uniform_real_distribution<double> unit(0, 1);
    const int pattern = GetParam() == 1 ? 4 : GetParam() == 3 ? 1 : GetParam() == 4 ? 2 : 0;
    const int overlap = GetParam() == 0 || pattern == 1 || pattern == 2 ? 0 : 40 + 20 * int(4 * unit(random));
    // Vector lengths and starts are measured on chessboard squares and stripes.
    const bool cellsMeasured = pattern == 0 || pattern == 4;
    const int size = 800 + 10 * int(60 * unit(random));
    plan.init_layer = 0;
    plan.nrml.fill.cell = int8_t(pattern);
    plan.nrml.fill.size = size;
    plan.nrml.fill.ovlap = overlap;
    const int dist = plan.nrml.fill.dist;
    SCOPED_TRACE(::testing::Message() << "pattern " << pattern << " size " << size << " overlap " << overlap);

    std::vector<bvk::Mesh3D> meshes;
    {
        const float w = float(4 + 3 * unit(random)), d = float(4 + 3 * unit(random));
        bvk::Mesh3D block = box(-w / 2, -d / 2, w, d, 0.06f);
        std::vector<V3> points;
        for (const auto& v : block.vertices)
            points.push_back(v.position);
        place(points, 0.f, 0.f, float(3.14159265 * unit(random)), -10.f, 0.f);
        std::vector<std::array<uint32_t, 3>> faces;
        for (const auto& f : block.faces)
            faces.push_back({f.corners[0], f.corners[1], f.corners[2]});
        meshes.push_back(makeMesh(points, faces));
    }
    {
        std::vector<V3> points;
        std::vector<std::array<uint32_t, 3>> faces;
        const float c = float(2 + 1.5 * unit(random)), k = float(0.6 + 0.8 * unit(random));
        holedBlock(points, faces, c, k, 0.06f);
        place(points, 0.f, 0.f, float(3.14159265 * unit(random)), 10.f, 0.f);
        meshes.push_back(makeMesh(points, faces));
    }
    for (const bvk::Mesh3D& mesh : meshes)
        ASSERT_NE(addMesh(mesh, "seeded"), nullptr);
    run();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(layers.size(), 2u);
    const double offset = plan.slic.outin;
    int pairs = 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i + 1);
        std::vector<ExactSection> sections;
        for (const bvk::Mesh3D& mesh : meshes)
            sections.emplace_back(mesh, layerMid(i));
        auto sectionAt = [&sections](double x, double y) -> const ExactSection& {
            return *std::min_element(sections.begin(), sections.end(), [x, y](const auto& a, const auto& b) {
                return (a.inside(x, y) ? 0.0 : a.distance(x, y)) < (b.inside(x, y) ? 0.0 : b.distance(x, y));
            });
        };
        // (b) Every exposed mark lies inside the section; every point at least the beam offset
        // inside it lies within half the spacing plus 10 um of one.
        coverage_test::MarkGrid marks(100);
        struct Mark {
            scan_decode::Point a, b;
        };
        std::vector<Mark> hatches;
        for (const scan_decode::Path& path : layers[i].paths)
            for (size_t k = 1; k < path.points.size(); ++k) {
                const scan_decode::Point& a = path.points[k - 1];
                const scan_decode::Point& b = path.points[k];
                if (b.flag != 1)
                    continue;
                marks.add(a.x, a.y, b.x, b.y);
                const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
                ASSERT_TRUE(sectionAt(mx, my).inside(mx, my)) << "kind " << int(ScanTag::kind(path.tag));
                // Hatch vectors, not the stub lines (marks one after another) beside them.
                const bool alone = a.flag != 1 && (k + 1 == path.points.size() || path.points[k + 1].flag != 1);
                if (ScanTag::region(path.tag) == 2 && ScanTag::kind(path.tag) == 0 && alone)
                    hatches.push_back({a, b});
            }
        const int step = 18;
        for (const ExactSection& section : sections) {
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const auto& s : section.segments) {
                x0 = std::min({x0, s[0], s[2]}), x1 = std::max({x1, s[0], s[2]});
                y0 = std::min({y0, s[1], s[3]}), y1 = std::max({y1, s[1], s[3]});
            }
            double worst = 0, wx = 0, wy = 0;
            for (double x = x0 + step * unit(random); x < x1; x += step)
                for (double y = y0 + step * unit(random); y < y1; y += step) {
                    if (!section.deepInside(x, y, offset))
                        continue;
                    const double d = marks.nearest(x, y);
                    if (d > worst)
                        worst = d, wx = x, wy = y;
                }
            EXPECT_LE(worst, dist / 2.0 + 10) << "at " << wx << " " << wy;
        }
        if (!cellsMeasured)
            continue;

        // (d) Vectors that end inside the section, away from its contour, cross a whole cell or
        // stripe: the cell's width plus the planned overlap long. On one line, such vectors of
        // one family start whole cells apart: two in the chessboard, one between stripes.
        ASSERT_FALSE(hatches.empty());
        std::vector<double> folded;
        for (const Mark& m : hatches)
            folded.push_back(std::fmod(direction(m.a, m.b), 90.0));
        std::nth_element(folded.begin(), folded.begin() + std::ptrdiff_t(folded.size() / 2), folded.end());
        const double phi = folded[folded.size() / 2];
        std::map<int, std::vector<std::pair<double, double>>> byFamily[2]; // line -> starts, lengths
        for (const Mark& m : hatches) {
            bool interior = true;
            for (const scan_decode::Point* p : {&m.a, &m.b}) {
                const ExactSection& s = sectionAt(p->x, p->y);
                interior = interior && s.deepInside(p->x, p->y, offset + 30);
            }
            const double turn = std::fmod(direction(m.a, m.b) - phi + 360.0, 180.0);
            // Two-point stub lines run across the hatch, at no family's angle.
            const bool along = std::fabs(std::remainder(turn, 90.0)) < 0.5;
            if (!interior || !along)
                continue;
            const int family = (turn > 45 && turn < 135) ? 1 : 0;
            const double alpha = (phi + 90.0 * family) * 3.14159265358979323846 / 180.0;
            const double ua = m.a.x * std::cos(alpha) + m.a.y * std::sin(alpha);
            const double ub = m.b.x * std::cos(alpha) + m.b.y * std::sin(alpha);
            const double v = -m.a.x * std::sin(alpha) + m.a.y * std::cos(alpha);
            const double length = std::hypot(double(m.b.x - m.a.x), double(m.b.y - m.a.y));
            EXPECT_NEAR(length, size + overlap, 4.0) << "vector at " << m.a.x << " " << m.a.y;
            byFamily[family][int(std::lround(v / 3.0))].emplace_back(std::min(ua, ub), length);
        }
        // A line may also run through the corners where diagonal cells of one angle overlap:
        // there its vectors start one cell apart.
        const double neighbours = pattern == 4 ? 1.0 : 2.0;
        for (auto& family : byFamily)
            for (auto& line : family) {
                std::sort(line.second.begin(), line.second.end());
                for (size_t k = 1; k < line.second.size(); ++k) {
                    const double gap = line.second[k].first - line.second[k - 1].first;
                    const double cells = std::round(gap / size);
                    EXPECT_GE(cells, 1.0) << "vectors on one line overlap beyond the plan";
                    EXPECT_NEAR(gap, cells * size, 4.0 * std::max(1.0, cells)) << "line " << line.first;
                    pairs += cells == neighbours;
                }
            }
    }
    if (cellsMeasured)
        EXPECT_GT(pairs, 0) << "no two neighbouring cells were measured";
}

TEST_F(ScanOracle, TheStarterTimingSetEstimatesThePathTimeOfATiltedCadPart)
{
    // openscad's example002 (a cube cut by three bars and a cone: holes, overhangs, roofs),
    // exported by the build, at half size, tilted about x and z.
    MeshFileData record;
    ASSERT_EQ(record.loadMeshFile(QStringLiteral(LAM_OPENSCAD_MODELS "/example002.stl")), 3)
        << "the build exports openscad's examples (tests/CMakeLists.txt)";
    std::vector<V3> points;
    for (const auto& v : record.mesh.vertices)
        points.push_back(V3(v.position.x * 0.5f, v.position.y * 0.5f, v.position.z * 0.5f));
    const float a = 0.4f, b = 0.7f;
    float low = 1e9f;
    for (V3& v : points) {
        const V3 x(v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z);
        v = V3(std::cos(b) * x.x - std::sin(b) * x.y, std::sin(b) * x.x + std::cos(b) * x.y, x.z);
        low = std::min(low, v.z);
    }
    // Squeezed in height to a few dozen layers: each layer is still a section of the tilted part.
    for (V3& v : points)
        v.z = (v.z - low) * 0.04f;
    std::vector<std::array<uint32_t, 3>> faces;
    for (const auto& f : record.mesh.faces)
        faces.push_back({f.corners[0], f.corners[1], f.corners[2]});
    ASSERT_NE(addMesh(makeMesh(points, faces), "example002"), nullptr);
    plan.dwsk.refer = 1;
    plan.upsk.refer = 1;
    // Slow lines, so that the wider layers scan longer than the powder takes to spread and the
    // scan time shows in the estimate.
    for (ScanPlan* p : {static_cast<ScanPlan*>(&plan.init), static_cast<ScanPlan*>(&plan.nrml),
                        static_cast<ScanPlan*>(&plan.upsk), static_cast<ScanPlan*>(&plan.dwsk)})
        for (auto* laser : {&p->hatch, &p->outer, &p->inner})
            laser->speed /= 10.f;
    plan.nrml.shell.laser.speed /= 10.f;
    run();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(layers.size(), 20u);
    expectTheStarterEstimate();
}
