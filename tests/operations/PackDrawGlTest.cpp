// The layout view drawing while a job moves parts, seen from above at one pixel a millimetre
// (world (x, y) is window (300 + x, 200 - y)): a draw reads the parts under the scene lock, so
// it never shows a move that a job has only half made, and the flat packing's moves are drawn
// as they come, and so are the nesting's.

#include "operations/PackFlat2D.h"
#include "operations/PackNest3D.h"
#include "params/PackParams.h"
#include "tests/operations/OperationViewGl.h"
#include "tests/operations/PackFixtures.h"

#include <QImage>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

using bvk::Layout3D;
using bvk::PackFlat2D;
using bvk::PackNest3D;

namespace {

class PackDrawView : public OperationViewTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        gf_setPackPlatform(PackPlatform());
        gf_packKeepOuts().clear();
        ASSERT_NO_FATAL_FAILURE(openView());
    }
    void TearDown() override
    {
        closeView(nullptr);
        gf_packKeepOuts().clear();
        bvk::PackEngineState::instance().platform = nullptr;
        hub->threadCount = 2;
        gf_setPackPlatform(PackPlatform());
        OperationTest::TearDown();
    }
    static QRgb at(const QImage& image, float x, float y) { return image.pixel(300 + int(x), 200 - int(y)); }
};

using Box = bvk::Primitive<3, 2, float>;

// Where a picture differs from the picture of the empty scene.
std::vector<bool> drawnMask(const QImage& image, const QImage& empty)
{
    const QImage a = image.convertToFormat(QImage::Format_RGB32), b = empty.convertToFormat(QImage::Format_RGB32);
    std::vector<bool> mask(size_t(a.width()) * size_t(a.height()));
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            mask[size_t(y) * size_t(a.width()) + size_t(x)] = p[x] != q[x];
    }
    return mask;
}

// How much of a box's footprint (2 px in from its edges, every 2 px) a 600 px wide mask shows:
// 1 all of it, 0 none of it, -1 part of it.
int footprintShown(const std::vector<bool>& mask, const Box& b)
{
    int shown = 0, total = 0;
    for (int y = 200 - int(b.y1) + 2; y <= 200 - int(b.y0) - 2; y += 2)
        for (int x = 300 + int(b.x0) + 2; x <= 300 + int(b.x1) - 2; x += 2) {
            ++total;
            shown += mask[size_t(y) * 600 + size_t(x)] ? 1 : 0;
        }
    return shown == total ? 1 : shown == 0 ? 0 : -1;
}

// The footprints are 3 px or less apart.
bool near(const Box& a, const Box& b)
{
    return a.x0 < b.x1 + 3 && b.x0 < a.x1 + 3 && a.y0 < b.y1 + 3 && b.y0 < a.y1 + 3;
}

} // namespace

TEST_F(PackDrawView, ADrawWaitsForAJobThatIsMovingAPart)
{
    // A flat 20 mm square on the origin; the job moves it to (40, 40) in two steps under one
    // hold of the lock, passing (40, 0) between them. Pixels are read a quarter off each
    // centre, away from the edge lines.
    Part3D* square = addMesh(boxMesh({-10, -10, 0}, {10, 10, 2}), "square.stl");
    ASSERT_NE(square, nullptr);
    selectOnly({square}); // drawn in the pick colour, apart from the platform
    // The packing draws the scene as it is, without the layout's selection frame.
    PackFlat2D::instance()->activate();
    const ushort id = square->id;
    const QImage start = view->grabFramebuffer();
    const QRgb squareShown = at(start, 5, -5);
    const QRgb halfEmpty = at(start, 45, -5);
    const QRgb endEmpty = at(start, 45, 35);
    ASSERT_NE(squareShown, halfEmpty);
    ASSERT_NE(squareShown, endEmpty);

    std::atomic<bool> halfway{false};
    ASSERT_TRUE(gf_startBackgroundJob([id, &halfway] {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::translatePart(id, {40.0f, 0, 0});
        halfway = true;
        QThread::msleep(300);
        PartsManager::translatePart(id, {0, 40.0f, 0});
    }));
    while (!halfway)
        QThread::yieldCurrentThread();
    const QImage during = view->grabFramebuffer();
    waitForJobs();
    PackFlat2D::instance()->clear();
    bvk::Function3D::endFunction();
    EXPECT_NE(at(during, 5, -5), squareShown);
    EXPECT_EQ(at(during, 45, -5), halfEmpty);
    EXPECT_EQ(at(during, 45, 35), squareShown);
}

TEST_F(PackDrawView, TheViewDrawsWhileTheFlatPackingMovesParts)
{
    // Six squares in a row off the view, packed onto the 140 mm plate by the job.
    std::vector<Part3D*> parts;
    for (int i = 0; i < 6; ++i) {
        const float x = 320.0f + 20.0f * float(i);
        parts.push_back(addMesh(boxMesh({x, 0, 0}, {x + 12, 12, 5}), "sq.stl"));
        ASSERT_NE(parts.back(), nullptr);
        PartsManager::setSelected(parts.back()->id, true);
    }
    const QImage before = view->grabFramebuffer();
    PackFlat2D* op = PackFlat2D::instance();
    op->activate();

    // After each part it places the job waits for two draws: the draws fall between its moves.
    // Relaxed counters: they order nothing that the race checker would take as a guard.
    std::atomic<int> draws{0};
    std::atomic<bool> open{false};
    const QMetaObject::Connection gate = QObject::connect(
        doc, &Layout3D::updateGL, doc,
        [&draws, &open] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                return;
            const int from = draws.load(std::memory_order_relaxed);
            while (!open.load(std::memory_order_relaxed) && draws.load(std::memory_order_relaxed) < from + 2)
                QThread::yieldCurrentThread();
        },
        Qt::DirectConnection);
    op->execute(false);
    int drawsWhilePacking = 0;
    while (gf_backgroundJobRunning()) {
        const bool drawsParts = !GlSettings::instance().sceneBusy;
        view->grabFramebuffer();
        draws.fetch_add(1, std::memory_order_relaxed);
        drawsWhilePacking += drawsParts ? 1 : 0;
        QCoreApplication::processEvents();
    }
    open = true;
    QObject::disconnect(gate);
    waitForJobs();
    op->clear();
    bvk::Function3D::endFunction();

    EXPECT_GE(drawsWhilePacking, 2);
    const QImage after = view->grabFramebuffer();
    const bvk::Primitive<3, 2, float> plate = bvk::currentBenchParam->box();
    for (const Part3D* p : parts) {
        const float cx = (p->box.x0 + p->box.x1) / 2, cy = (p->box.y0 + p->box.y1) / 2;
        ASSERT_TRUE(cx > plate.x0 && cx < plate.x1 && cy > plate.y0 && cy < plate.y1) << p->id;
        // Edge lines may cross the centre: one of four points around it shows the part.
        int changed = 0;
        for (const float dx : {-3.0f, 3.0f})
            for (const float dy : {-3.0f, 3.0f})
                changed += at(after, cx + dx, cy + dy) != at(before, cx + dx, cy + dy) ? 1 : 0;
        EXPECT_GT(changed, 0) << p->id;
    }
}

TEST_F(PackDrawView, TheViewDrawsWhileTheNestingMovesParts)
{
    // Bars of four lengths left of the 140 mm plate, nested onto it in the dental two columns
    // with a quarter turn about Z allowed; the left column is then turned over as a whole. A bar
    // waiting for its place is not drawn (the GUI thread takes the mark off once the job has
    // placed it), so every picture drawn meanwhile must show each bar whole where the job placed
    // it, whole where the turn-over left it, or not at all, and nothing anywhere else.
    PackNest3D* op = PackNest3D::instance();
    op->dentalMode = true;
    op->twoColumns = true;
    op->mirrorLeft = true;
    op->activate();
    const QImage empty = view->grabFramebuffer();
    std::vector<Part3D*> parts;
    for (int i = 0; i < 6; ++i) {
        const float x = -280.0f + 28.0f * float(i), length = 12.0f + 4.0f * float(i % 4);
        parts.push_back(addMesh(boxMesh({x, 60, 0}, {x + 8, 60 + length, 6}), "bar.stl"));
        ASSERT_NE(parts.back(), nullptr);
        PartsManager::setSelected(parts.back()->id, true);
    }
    bvk::PackSettings::instance().sizeZ = 30.f;
    bvk::PknestParam nest;
    nest.init(0.f, 1.f, 0.f);
    nest.axisZ = {0, 90, 90};
    nest.precs = 0.5f;
    ASSERT_TRUE(PackNest3D::setParam(&nest));

    // After each part it places the job notes the place and waits for two draws (relaxed
    // counters, as above).
    std::atomic<int> draws{0};
    std::atomic<bool> open{false};
    std::vector<Box> placed(parts.size());
    gf_setNestPlacedHook([&](int id) {
        {
            std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
            for (size_t i = 0; i < parts.size(); ++i)
                if (parts[i]->id == id)
                    placed[i] = parts[i]->box;
        }
        const int from = draws.load(std::memory_order_relaxed);
        while (!open.load(std::memory_order_relaxed) && draws.load(std::memory_order_relaxed) < from + 2)
            QThread::yieldCurrentThread();
    });
    op->execute(false);
    std::vector<std::vector<bool>> during;
    while (gf_backgroundJobRunning()) {
        const bool drawsParts = !GlSettings::instance().sceneBusy;
        const QImage picture = view->grabFramebuffer();
        if (drawsParts)
            during.push_back(drawnMask(picture, empty));
        draws.fetch_add(1, std::memory_order_relaxed);
        QCoreApplication::processEvents();
    }
    open = true;
    gf_setNestPlacedHook(nullptr);
    waitForJobs();
    QCoreApplication::processEvents();
    const std::vector<bool> after = drawnMask(view->grabFramebuffer(), empty);
    op->clear();
    bvk::Function3D::endFunction();
    op->dentalMode = op->twoColumns = op->mirrorLeft = false;

    const Box plate = bvk::currentBenchParam->box();
    std::vector<Box> ends;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Box& b = parts[i]->box;
        ASSERT_FALSE(placed[i].isEmpty()) << i;
        ASSERT_TRUE(b.x0 >= plate.x0 - 1e-3f && b.x1 <= plate.x1 + 1e-3f && b.y0 >= plate.y0 - 1e-3f &&
                    b.y1 <= plate.y1 + 1e-3f)
            << i;
        ends.push_back(b);
        EXPECT_EQ(footprintShown(after, b), 1) << i;
    }
    // The turn-over moves the left column as a whole: among the bars it moved whose two places
    // lie apart from every other bar's, a picture shows all at their old places or all at their
    // new ones.
    std::vector<size_t> turned;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool apart = !near(placed[i], ends[i]);
        for (size_t j = 0; j < parts.size() && apart; ++j)
            apart = j == i || (!near(placed[i], placed[j]) && !near(placed[i], ends[j]) &&
                               !near(ends[i], placed[j]) && !near(ends[i], ends[j]));
        if (apart)
            turned.push_back(i);
    }
    ASSERT_GE(turned.size(), 2u);
    // Anything drawn lies on a bar's place (1 px of edge line around it).
    const auto onPlace = [&](int x, int y) {
        const float wx = float(x - 300), wy = float(200 - y);
        for (size_t i = 0; i < parts.size(); ++i)
            for (const Box* b : {&placed[i], &ends[i]})
                if (wx >= b->x0 - 2 && wx <= b->x1 + 1 && wy >= b->y0 - 1 && wy <= b->y1 + 2)
                    return true;
        return false;
    };
    bool partly = false;
    for (size_t k = 0; k < during.size(); ++k) {
        int stray = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x)
                if (during[k][size_t(y) * 600 + size_t(x)])
                    stray += onPlace(x, y) ? 0 : 1;
        EXPECT_EQ(stray, 0) << "picture " << k;
        int shown = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const int atPlaced = footprintShown(during[k], placed[i]);
            const int atEnd = footprintShown(during[k], ends[i]);
            EXPECT_TRUE(atPlaced == 1 || atEnd == 1 || (atPlaced == 0 && atEnd == 0))
                << "picture " << k << ", bar " << i << ": placed " << atPlaced << ", end " << atEnd;
            shown += atPlaced == 1 || atEnd == 1 ? 1 : 0;
        }
        partly = partly || (shown > 0 && shown < int(parts.size()));
        int turnedShown = 0, turnedNot = 0;
        for (size_t i : turned) {
            turnedShown += footprintShown(during[k], ends[i]) == 1 ? 1 : 0;
            turnedNot += footprintShown(during[k], placed[i]) == 1 ? 1 : 0;
        }
        EXPECT_TRUE(turnedShown == 0 || turnedNot == 0)
            << "picture " << k << ": " << turnedShown << " bars turned over, " << turnedNot << " not";
    }
    // Some draw fell between two placements.
    EXPECT_TRUE(partly) << during.size() << " pictures";
}
