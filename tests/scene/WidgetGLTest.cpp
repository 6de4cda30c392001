/*
 * Sends made-up Qt mouse, wheel, drop and pinch events to a view and checks which virtual
 * operation they reach and what they do to the camera. ProbeView notes each operation by name and
 * hands some on to the base class, so that the camera really moves. The fixture sets the camera to
 * 600 x 400 at distance 1000, and the expected numbers build on that. Events are delivered
 * synchronously, but repaints are only posted, so tests that count them must run the event loop
 * before they look.
 */
#include "scene/WidgetGL_Interface.h"

#include "foundation/ViewSettings.h"
#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "tests/scene/WidgetApp.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using bvk::CameraGL;
using P3 = bvk::Point<3, float>;

namespace {

// Records which virtual operations the routing reached.
class ProbeView : public WidgetGL_Interface
{
public:
    explicit ProbeView(int index) : WidgetGL_Interface(index, nullptr) {}
    // Names in the order of the calls; tests compare the whole list, so an extra or missing call
    // fails too.
    QStringList calls;

protected:
    // The overrides that only record do not call the base class, so whatever the tests see change
    // after a left press was done by the routing before it got here.
    void pressLeft(QMouseEvent*) override { calls << "pressLeft"; }
    void pressRight(QMouseEvent*) override { calls << "pressRight"; }
    void releaseButton(QMouseEvent*) override { calls << "release"; }
    void dragLeft(QMouseEvent*) override { calls << "dragLeft"; }
    // Passed on to the base class, because the pan itself is under test as well as the routing.
    void dragRight(QMouseEvent* e) override
    {
        calls << "dragRight";
        WidgetGL_Interface::dragRight(e);
    }
    void dragMiddle(QMouseEvent* e) override
    {
        calls << "dragMiddle";
        WidgetGL_Interface::dragMiddle(e);
    }
    void hoverMove(QMouseEvent*) override { calls << "hover"; }
    // The base class's answer is returned unchanged, since it decides whether the step counts as
    // accepted.
    bool wheelZoom(QWheelEvent* e) override
    {
        calls << "wheel";
        return WidgetGL_Interface::wheelZoom(e);
    }
};

// Counts the repaint requests a widget posts to itself.
class RepaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Qt posts UpdateRequest to the top-level widget, which is the view itself as it has no
        // parent. Several update() calls can merge into one request, so tests ask for at least one
        // or for none, not for an exact number.
        if (e->type() == QEvent::UpdateRequest)
            ++count;
        // False lets the event travel on, so the view still paints.
        return false;
    }
};

class View : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come first: Qt aborts when a widget is made without a QApplication.
        gf_ensureWidgetApplication();
        GlSettings::instance().resetDefaults();
        // Index 1 looks from above; each test runs in its own process, so the camera is fresh.
        view = std::make_unique<ProbeView>(1);
        view->resize(600, 400);
        // Sets the camera directly, because a hidden widget gets its resize event only when it is
        // shown.
        view->camera->resize(600, 400, 1000);
    }
    void TearDown() override
    {
        view.reset();
    }

    // Built by hand so that a move can state which buttons are held; the routing of drags depends
    // on that. In a move event Qt has no causing button, hence NoButton in move().
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint pos)
    {
        QMouseEvent event(type, pos, view->mapToGlobal(pos), button, held, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
    }
    void press(Qt::MouseButton button, QPoint pos) { QTest::mousePress(view.get(), button, Qt::NoModifier, pos); }
    void move(Qt::MouseButtons held, QPoint pos) { send(QEvent::MouseMove, Qt::NoButton, held, pos); }
    void release(Qt::MouseButton button, QPoint pos)
    {
        QTest::mouseRelease(view.get(), button, Qt::NoModifier, pos);
    }
    // Qt counts the angle in eighths of a degree, so 120 is one 15 degree notch of a common wheel.
    void wheel(int delta)
    {
        const QPoint pos(300, 200);
        QWheelEvent event(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &event);
    }
    QStringList drop(const QList<QUrl>& urls)
    {
        QStringList got;
        int emitted = 0;
        // Context of the connection below: when it goes out of scope the connection ends. Without
        // it, a second drop() in the same test would also call the first lambda, whose captured
        // locals are gone.
        QObject receiver;
        QObject::connect(view.get(), &WidgetGL_Interface::dropFiles, &receiver, [&](const QStringList& paths) {
            ++emitted;
            got = paths;
        });
        QMimeData data;
        data.setUrls(urls);
        // The enter event must be accepted, or in a real drag Qt would never deliver the drop.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
        EXPECT_EQ(emitted, 1);
        return got;
    }

    std::unique_ptr<ProbeView> view;
};

} // namespace

TEST_F(View, RightDragPansOnceTheMovesAddUpToSixPixels)
{
    // A second camera of the same index and size, panned by the expected amount in one step, gives
    // the target without repeating the pan arithmetic here.
    CameraGL reference(1);
    reference.resize(600, 400, 1000);
    reference.pan(6, 0);

    int changes = 0;
    QObject receiver;
    QObject::connect(view->camera, &CameraGL::changed, &receiver, [&](const float*, const float*) { ++changes; });
    press(Qt::RightButton, {100, 100});
    // Three pixels are held back. The next move brings the sum to 6 and pans by all 6, not just
    // the last 3, so slow drags lose nothing.
    move(Qt::RightButton, {103, 100});
    EXPECT_EQ(changes, 0);
    move(Qt::RightButton, {106, 100});
    EXPECT_EQ(changes, 1);
    EXPECT_FLOAT_EQ(view->camera->centre.x, reference.centre.x);
    EXPECT_FLOAT_EQ(view->camera->centre.y, reference.centre.y);
    EXPECT_EQ(view->lastPos, QPoint(106, 100));
    release(Qt::RightButton, {106, 100});
    EXPECT_EQ(view->calls, (QStringList{"pressRight", "dragRight", "dragRight", "release"}));

    // The middle button orbits, the left one and plain moves reach their own operations.
    const P3 direction = view->camera->direction;
    press(Qt::MiddleButton, {100, 100});
    move(Qt::MiddleButton, {100, 130});
    EXPECT_GT(std::abs(view->camera->direction.y - direction.y), 0.01f);
    view->calls.clear();
    press(Qt::LeftButton, {10, 10});
    move(Qt::LeftButton, {20, 10});
    move(Qt::NoButton, {30, 10});
    EXPECT_EQ(view->calls, (QStringList{"pressLeft", "dragLeft", "hover"}));
}

TEST_F(View, OnlyAnAcceptedWheelStepRepaints)
{
    view->show();
    QApplication::processEvents();
    RepaintCounter repaints;
    view->installEventFilter(&repaints);

    // One notch takes the distance from 1000 to 1125, a factor of 1.125.
    wheel(120);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(view->camera->distance, 1125.0f);
    EXPECT_GE(repaints.count, 1);

    // The same factor would give 5512.5 from here; the step is refused, so the distance stays at
    // 4900.
    view->camera->resize(600, 400, 4900);
    // Handles any repaint caused by the camera's resize before the count is zeroed, so that only
    // the wheel can raise it.
    QApplication::processEvents();
    repaints.count = 0;
    wheel(120);
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(view->camera->distance, 4900.0f);
    EXPECT_EQ(repaints.count, 0);
    view->removeEventFilter(&repaints);
}

TEST_F(View, MouseOffIgnoresTheMouseButStillTakesDrops)
{
    view->mouseEnabled = 0;
    const P3 centre = view->camera->centre;
    press(Qt::RightButton, {100, 100});
    move(Qt::RightButton, {140, 100});
    release(Qt::RightButton, {140, 100});
    press(Qt::LeftButton, {100, 100});
    wheel(120);
    EXPECT_TRUE(view->calls.isEmpty());
    EXPECT_EQ(view->camera->centre.x, centre.x);
    EXPECT_EQ(view->camera->distance, 1000.0f);
    // Not even the positions are noted while the mouse is off, so both keep their initial value.
    EXPECT_EQ(view->lastPos, QPoint(0, 0));
    EXPECT_EQ(view->pressPos, QPoint(0, 0));

    const QString path = QStringLiteral("/tmp/part.stl");
    EXPECT_EQ(drop({QUrl::fromLocalFile(path)}), QStringList{path});

    // A disabled view routes nothing either.
    view->mouseEnabled = 1;
    // The mouse is switched on again first, so that the widget's disabled state is the only thing
    // left to stop the press.
    view->setEnabled(false);
    press(Qt::LeftButton, {100, 100});
    EXPECT_TRUE(view->calls.isEmpty());
}

TEST_F(View, TwoDroppedFilesGiveOneSignalInOrder)
{
    // The space in the second name is there to check that paths arrive as plain text, not in URL
    // encoding.
    const QStringList paths{QStringLiteral("/tmp/b.stl"), QStringLiteral("/tmp/a b.3mf")};
    EXPECT_EQ(drop({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])}), paths);
    // A link that is not a local file keeps its place as an empty path.
    EXPECT_EQ(drop({QUrl(QStringLiteral("https://example.org/x.stl")), QUrl::fromLocalFile(paths[0])}),
              (QStringList{QString(), paths[0]}));
}

TEST_F(View, DragRectIsABandOnlyBeyondFivePixels)
{
    press(Qt::LeftButton, {10, 10});
    struct Case {
        QPoint p;
        bool band;
        int rect[4];
    };
    // The horizontal and vertical distances are added: 2 + 3 = 5 is no band yet, 3 + 3 = 6 is. The
    // last case drags to the left, so the rectangle starts at the smaller x, 4, with width 10 - 4
    // = 6. The rectangle is filled in even when the answer is false.
    const Case cases[] = {
        {{12, 13}, false, {10, 10, 2, 3}},
        {{13, 13}, true, {10, 10, 3, 3}},
        {{4, 30}, true, {4, 10, 6, 20}},
    };
    for (const Case& c : cases) {
        int out[4];
        EXPECT_EQ(view->dragRect(out, c.p), c.band);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(out[k], c.rect[k]);
    }
    // A right press keeps the band's corner.
    press(Qt::RightButton, {200, 200});
    EXPECT_EQ(view->pressPos, QPoint(10, 10));
}

TEST_F(View, CamViewTagSevenRollsAQuarterTurnBack)
{
    // A plain QObject will do for a button, because the tag is kept in a dynamic property.
    QObject button;
    gf_setGlCamTag(&button, 7);
    EXPECT_EQ(button.property("glcam_tag").toInt(), 7);
    CameraGL reference(1);
    reference.roll(-90);
    view->changeCamView(&button);
    EXPECT_NEAR(view->camera->up.x, reference.up.x, 1e-6f);
    EXPECT_NEAR(view->camera->up.y, reference.up.y, 1e-6f);
    // Guards against both cameras agreeing only because neither turned: after a quarter turn, up
    // must lie along x.
    EXPECT_NEAR(std::abs(view->camera->up.x), 1.0f, 1e-6f);

    // A null sender has to be tolerated. Tag 0 then undoes the roll, bringing up back to y.
    view->changeCamView(nullptr);
    gf_setGlCamTag(&button, 0);
    view->changeCamView(&button);
    EXPECT_NEAR(view->camera->up.y, 1.0f, 1e-6f);
}

TEST_F(View, RulerChangesOnlyWhenThePlatformStepChanges)
{
    int rulerSignals = 0;
    QObject::connect(view.get(), &WidgetGL_Interface::rulerChanged, [&] { ++rulerSignals; });
    EXPECT_FLOAT_EQ(view->updateRuler(), 1000.0f);
    EXPECT_EQ(rulerSignals, 1) << "the first call lays the grid";
    EXPECT_DOUBLE_EQ(bvk::Bench3D::currentRulerStep(), 40.0);
    view->updateRuler();
    EXPECT_EQ(rulerSignals, 1) << "same distance, same step";

    // Coming closer, from 1000 to 99, halves the step from 40 to 20, which is what sends the
    // second signal.
    view->camera->resize(600, 400, 99);
    EXPECT_FLOAT_EQ(view->updateRuler(), 99.0f);
    EXPECT_EQ(rulerSignals, 2);
    EXPECT_DOUBLE_EQ(bvk::Bench3D::currentRulerStep(), 20.0);
}

TEST_F(View, CameraChangesRepaintTheViewsOfTheirIndex)
{
    view->show();
    // Gets the paints of the first show out of the way before counting starts.
    QApplication::processEvents();
    RepaintCounter repaints;
    view->installEventFilter(&repaints);
    view->camera->pan(10, 0);
    QApplication::processEvents();
    EXPECT_GE(repaints.count, 1);

    repaints.count = 0;
    // While the scene is busy the camera still moves, but its change must not ask the view for a
    // repaint.
    GlSettings::instance().sceneBusy = true;
    view->camera->pan(10, 0);
    QApplication::processEvents();
    EXPECT_EQ(repaints.count, 0);
    GlSettings::instance().sceneBusy = false;
    view->removeEventFilter(&repaints);
}

TEST_F(View, GesturesAreTakenOnlyWhenEnabled)
{
    EXPECT_EQ(view->gesturesEnabled, 0);
    EXPECT_FALSE(view->testAttribute(Qt::WA_AcceptTouchEvents));
    view->enableGesture(true);
    EXPECT_EQ(view->gesturesEnabled, 1);
    EXPECT_TRUE(view->testAttribute(Qt::WA_AcceptTouchEvents));

    // Spreading two fingers to twice their distance halves the camera distance.
    QPinchGesture pinch;
    pinch.setScaleFactor(2.0);
    pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    // The event keeps only the pointer, so the pinch must live until the event has been handled. A
    // factor of 2 gives 1000 / 2 = 500.
    QGestureEvent spread(QList<QGesture*>{&pinch});
    QApplication::sendEvent(view.get(), &spread);
    EXPECT_FLOAT_EQ(view->camera->distance, 500.0f);
    // A pinch whose scale did not change, or one that arrives while gestures are off, does nothing.
    pinch.setChangeFlags(QPinchGesture::CenterPointChanged);
    // The scale factor is still 2, so only the change flags tell that nothing was spread; ignoring
    // them would give 250.
    QGestureEvent turn(QList<QGesture*>{&pinch});
    QApplication::sendEvent(view.get(), &turn);
    EXPECT_FLOAT_EQ(view->camera->distance, 500.0f);

    view->enableGesture(false);
    EXPECT_EQ(view->gesturesEnabled, 0);
    EXPECT_FALSE(view->testAttribute(Qt::WA_AcceptTouchEvents));
    // Flags a real scale change again, so that only the switched-off gestures can keep the
    // distance at 500.
    pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    QGestureEvent late(QList<QGesture*>{&pinch});
    QApplication::sendEvent(view.get(), &late);
    EXPECT_FLOAT_EQ(view->camera->distance, 500.0f);
}
