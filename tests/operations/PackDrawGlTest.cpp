// The layout view drawing while a job moves parts, seen from above at one pixel a millimetre
// (world (x, y) is window (300 + x, 200 - y)): a draw reads the parts under the scene lock, so
// it never shows a move that a job has only half made, and the flat packing's moves are drawn
// as they come.

#include "operations/PackFlat2D.h"
#include "tests/operations/OperationViewGl.h"
#include "tests/operations/PackFixtures.h"

#include <QImage>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

using bvk::Layout3D;
using bvk::PackFlat2D;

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
