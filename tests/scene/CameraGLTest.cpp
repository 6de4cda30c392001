/*
 * Checks the camera through its numbers rather than through a picture: resize, zoom, orbit, pan
 * and setView go in, and public fields, signal counts and window pixels come out. One window pixel
 * stands for distance / 1000 millimetres, so at distance 1000 the expected pixels can be worked
 * out by hand. project works from a cached product that is rebuilt when its last argument is true,
 * so a test passes true after moving the camera or changing to another one, unless the stale
 * product is what it tests. The view settings are shared by all cameras, which is why the fixture
 * restores them around each test.
 */
#include "scene/CameraGL.h"

#include "foundation/ViewSettings.h"
#include "geometry/Math3D.h"

#include <gtest/gtest.h>

#include <cmath>

using bvk::CameraGL;
using P3 = bvk::Point<3, float>;

namespace {

// Counts the camera's signals while it lives.
struct SignalCount {
    int updates = 0;
    int changes = 0;
    // Context object of both connections: Qt drops them when it is destroyed, so the lambdas,
    // which hold this, cannot run on a dead counter.
    QObject receiver;
    explicit SignalCount(CameraGL& camera)
    {
        QObject::connect(&camera, &CameraGL::updateGL, &receiver, [this] { ++updates; });
        QObject::connect(&camera, &CameraGL::changed, &receiver, [this](const float*, const float*) { ++changes; });
    }
};

void expectNear(const P3& a, const P3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

P3 scaled(const P3& p, float f)
{
    return {p.x * f, p.y * f, p.z * f};
}

// Tests here change turn and sceneBusy in the shared GlSettings. Resetting before and after keeps
// one test's values from reaching the next, or tests outside this fixture.
class Camera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlSettings::instance().resetDefaults();
        GlSettings::instance().sceneBusy = false;
    }
    void TearDown() override { GlSettings::instance().resetDefaults(); }
};

} // namespace

TEST_F(Camera, NewLayoutCameraLooksIsometricallyAndShowsItsViewportInMillimetres)
{
    CameraGL camera(0);
    // Length of the unnormalised direction (1, 0.9, -0.8), about 1.565.
    const float n = std::sqrt(1.0f + 0.81f + 0.64f);
    expectNear(camera.direction, {1 / n, 0.9f / n, -0.8f / n});
    EXPECT_GT(camera.up.z, 0.0f);
    EXPECT_NEAR(gf_dot3f(camera.up, camera.direction), 0.0f, 1e-6f);
    EXPECT_NEAR(gf_dot3f(camera.up, camera.up), 1.0f, 1e-6f);
    // With the centre at the origin the eye sits 1000 mm back along the viewing direction.
    expectNear(camera.eye, scaled(camera.direction, -1000.0f), 1e-3f);

    camera.resize(600, 400, 1000);
    // Half the window's pixels times distance / 1000: 600 / 2 x 1 = 300 mm.
    EXPECT_EQ(camera.halfWidth, 300.0f);
    EXPECT_EQ(camera.halfHeight, 200.0f);
    // The view's right edge is 300 mm from the centre along the screen's right.
    const P3 right = gf_cross3f(camera.direction, camera.up);
    int w[2];
    camera.project(w, P3(), true);
    EXPECT_EQ(w[0], 300);
    EXPECT_EQ(w[1], 200);
    // The camera has not moved since the refresh above, so the cached product still holds. The
    // extra half millimetre puts the point in the middle of a pixel, where rounding error cannot
    // tip it into the neighbour.
    camera.project(w, scaled(right, 150.5f), false);
    EXPECT_EQ(w[0], 450);
    EXPECT_EQ(w[1], 200);
    // Window y grows downwards, so 100.5 mm along up goes from row 200 to row 100.
    camera.project(w, scaled(camera.up, 100.5f), false);
    EXPECT_EQ(w[0], 300);
    EXPECT_EQ(w[1], 100);

    // Slice and preview cameras look from above; another index sets nothing.
    for (int index : {1, 2}) {
        CameraGL flat(index);
        expectNear(flat.direction, {0, 0, -1});
        expectNear(flat.up, {0, 1, 0});
    }
    CameraGL other(3);
    expectNear(other.direction, {0, 0, 0});
}

// Repeated lookups of an index give the same object, so callers share its state; an index outside
// the table, here 4 or -1, gives null.
TEST_F(Camera, CameraTableMakesOneCameraPerIndex)
{
    CameraGL* layout = CameraGL::cameraFor(0);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(CameraGL::cameraFor(0), layout);
    EXPECT_NE(CameraGL::cameraFor(1), layout);
    EXPECT_EQ(CameraGL::cameraFor(4), nullptr);
    EXPECT_EQ(CameraGL::cameraFor(-1), nullptr);
}

TEST_F(Camera, ResizeKeepsOnePixelAtDistanceOverAThousandMillimetres)
{
    struct Case {
        int w, h;
        float kept, distance, halfWidth, halfHeight;
    };
    // Half extents come from whole halves of the window: 801 x 601 at 2000 gives 400 x 2 = 800 and
    // 300 x 2 = 600, not 801 and 601. A kept distance of 0 ends at 1000, and 1000.0005 is too
    // close to 1000 to be taken over.
    const Case cases[] = {
        {600, 400, 1000, 1000, 300, 200}, {800, 600, 300, 300, 120, 90},   {800, 600, 1000, 1000, 400, 300},
        {800, 600, 0, 1000, 400, 300},    {801, 601, 2000, 2000, 800, 600}, {800, 600, 1000.0005f, 1000, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kept " << c.kept);
        CameraGL camera(1);
        SignalCount count(camera);
        camera.resize(c.w, c.h, c.kept);
        EXPECT_FLOAT_EQ(camera.distance, c.distance);
        EXPECT_FLOAT_EQ(camera.halfWidth, c.halfWidth);
        EXPECT_FLOAT_EQ(camera.halfHeight, c.halfHeight);
        // The shorter window side; pan divides by it to turn mouse pixels into millimetres.
        EXPECT_EQ(camera.scale, float(std::min(c.w, c.h)));
        EXPECT_EQ(count.updates, 1);
    }
}

TEST_F(Camera, ZoomBeyondTheLimitsIsRefusedAndChangesNothing)
{
    struct Case {
        float kept;
        bool multiply;
    };
    // zoom 1.125: 4500 x 1.125 > 5000, 0.26 / 1.125 < 0.25.
    const Case cases[] = {{4500, true}, {0.26f, false}};
    for (const Case& c : cases) {
        CameraGL camera(1);
        camera.resize(800, 600, c.kept);
        const float distance = camera.distance;
        const float halfWidth = camera.halfWidth;
        // Created after resize, whose own repaint signal would otherwise be counted.
        SignalCount count(camera);
        EXPECT_FALSE(camera.zoomStep(c.multiply, true));
        // The free factor meets the same limits: 4500 x 1.2 = 5400 is above 5000, and 0.26 x 0.5 =
        // 0.13 is below 0.25.
        EXPECT_FALSE(camera.zoomBy(c.multiply ? 1.2f : 0.5f));
        EXPECT_EQ(camera.distance, distance);
        EXPECT_EQ(camera.halfWidth, halfWidth);
        EXPECT_EQ(count.changes, 0);
        EXPECT_EQ(count.updates, 0);
    }

    CameraGL camera(1);
    camera.resize(800, 600, 1000);
    SignalCount count(camera);
    // The first argument picks multiplying or dividing by 1.125, the second whether to ask for a
    // repaint; changed is sent either way. Half the width goes from 400 to 400 x 1.125 = 450.
    EXPECT_TRUE(camera.zoomStep(true, false));
    EXPECT_FLOAT_EQ(camera.distance, 1125.0f);
    EXPECT_FLOAT_EQ(camera.halfWidth, 450.0f);
    EXPECT_FLOAT_EQ(camera.halfHeight, 337.5f);
    EXPECT_EQ(count.changes, 1);
    EXPECT_EQ(count.updates, 0); // the wheel repaints itself
    EXPECT_TRUE(camera.zoomStep(false, true));
    EXPECT_FLOAT_EQ(camera.distance, 1000.0f);
    EXPECT_EQ(count.updates, 1);
    EXPECT_FALSE(camera.zoomBy(1.0005f)); // a pinch that hardly moved
    // Since the refused pinch left the distance at 1000, halving brings the half width from 400 to
    // 200.
    EXPECT_TRUE(camera.zoomBy(0.5f));
    EXPECT_FLOAT_EQ(camera.halfWidth, 200.0f);
}

TEST_F(Camera, OrbitTurnsAboutTheOriginAndSkipsTinyAngles)
{
    CameraGL camera(0);
    camera.resize(600, 400, 1000);
    const P3 direction = camera.direction;
    const P3 up = camera.up;
    {
        // The inner scope ends the counter before the real turns below. A zero orbit leaves the
        // view as it was but still sends both signals.
        SignalCount count(camera);
        camera.orbit(0, 0);
        expectNear(camera.direction, direction);
        expectNear(camera.up, up);
        EXPECT_EQ(count.updates, 1);
        EXPECT_EQ(count.changes, 1);
    }

    // 0.05 degrees a pixel: one pixel vertically is below 0.001 radians, ten horizontally are not,
    // so the turn is about up alone.
    GlSettings::instance().turn = 0.05f;
    // One pixel is 0.05 degrees, about 0.00087 radians, and is dropped; ten are about 0.0087 and
    // count. Had the vertical pixel counted, up would have tilted.
    camera.orbit(10, 1);
    expectNear(camera.up, up);
    // Rounding can lift the dot product of two unit vectors just above 1, where acos returns NaN.
    const float angle = std::acos(std::min(1.0f, gf_dot3f(camera.direction, direction)));
    EXPECT_NEAR(angle, 10 * 0.05 * 0.01745329252, 1e-4);

    // The centre turns with the view: the camera orbits the origin.
    camera.centre = {10, 0, 0};
    // centre is a plain field, so update has to carry the new value into what the camera derives
    // from it.
    camera.update(false);
    // 300 pixels at 0.05 degrees are 15 degrees of vertical turn. The centre keeps its 10 mm from
    // the origin but leaves the z = 0 plane.
    camera.orbit(0, 300);
    EXPECT_NEAR(std::sqrt(gf_dot3f(camera.centre, camera.centre)), 10.0f, 1e-4f);
    EXPECT_GT(std::fabs(camera.centre.z), 0.1f);

    // orbitMatrix composes the same turn without moving the camera.
    CameraGL still(0);
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The step per pixel is passed in here, while moved.orbit reads it from the settings, which
    // still hold 0.05 from above; the two must agree for the comparison. The matrix starts as the
    // identity because the turn is composed onto it.
    still.orbitMatrix(m, 10, 0, 0.05);
    expectNear(gf_transformPoint4(m, direction), [&] {
        CameraGL moved(0);
        moved.orbit(10, 0);
        return moved.direction;
    }());
    expectNear(still.direction, direction);
}

TEST_F(Camera, PanMovesTheSceneWithTheMouse)
{
    CameraGL camera(1);
    camera.resize(600, 400, 1000);
    // Half and quarter millimetres in test points keep them off pixel borders.
    const P3 mark(30.5f, -20.5f, 0);
    int before[2];
    camera.project(before, mark, true);
    camera.pan(6, 4);
    int after[2];
    camera.project(after, mark, true);
    // distance / (move x scale) = 2.5 mm a mouse pixel, one window pixel a millimetre.
    EXPECT_EQ(after[0] - before[0], 15);
    // Vertical movement needs no sign change: 4 mouse pixels x 2.5 = 10 window pixels, downwards
    // like the mouse.
    EXPECT_EQ(after[1] - before[1], 10);
}

TEST_F(Camera, StandardViewsRollsAndTheIdleView)
{
    struct Case {
        int view;
        P3 direction, up;
    };
    const Case cases[] = {
        {0, {0, 0, -1}, {0, 1, 0}}, {1, {0, 0, 1}, {0, 1, 0}},  {2, {0, 1, 0}, {0, 0, 1}},
        {3, {0, -1, 0}, {0, 0, 1}}, {4, {1, 0, 0}, {0, 0, 1}}, {5, {-1, 0, 0}, {0, 0, 1}},
    };
    CameraGL camera(0);
    const P3 isoDirection = camera.direction;
    const P3 isoUp = camera.up;
    const P3 centre(5, 6, 7);
    camera.centre = centre;
    for (const Case& c : cases) {
        camera.setView(c.view);
        expectNear(camera.direction, c.direction);
        expectNear(camera.up, c.up);
    }
    // View 6 returns to the starting isometric view. None of the views touches the centre, so the
    // scene point being looked at survives a change of view.
    camera.setView(6);
    expectNear(camera.direction, isoDirection);
    expectNear(camera.up, isoUp);
    expectNear(camera.centre, centre);

    SignalCount count(camera);
    // An unknown view number sends no signal at all, unlike 42 below.
    camera.setView(9);
    EXPECT_EQ(count.updates + count.changes, 0);
    expectNear(camera.up, isoUp);

    camera.setView(7);
    // View 7 rolls: the new up is what was the screen's left, and the direction stays. View 8 is
    // the opposite roll, so the pair cancels out.
    EXPECT_NEAR(gf_dot3f(camera.up, isoUp), 0.0f, 1e-5f);
    // A quarter turn about the viewing direction.
    expectNear(camera.up, gf_cross3f(isoUp, isoDirection), 1e-5f);
    camera.setView(8);
    expectNear(camera.up, isoUp, 1e-5f);
    expectNear(camera.direction, isoDirection);

    camera.setView(42);
    // Views 7, 8 and 42 each asked for one repaint: 42 repaints without moving the camera.
    EXPECT_EQ(count.updates, 3);
    expectNear(camera.up, isoUp, 1e-5f);

    CameraGL copy(1);
    // Both vectors are passed as pointers to three consecutive floats, which relies on a point
    // storing x, y and z in that order.
    copy.syncView(&camera.direction.x, &camera.up.x);
    expectNear(copy.direction, camera.direction);
}

TEST_F(Camera, BusySceneStillChangesButDoesNotRepaint)
{
    CameraGL camera(1);
    SignalCount count(camera);
    GlSettings::instance().sceneBusy = true;
    camera.pan(10, 0);
    // Listeners still learn of the new view while the scene is busy; just the repaint is held
    // back. It is not made up for later, since the count reaches 1, not 2, after the second pan.
    EXPECT_EQ(count.changes, 1);
    EXPECT_EQ(count.updates, 0);
    GlSettings::instance().sceneBusy = false;
    camera.pan(10, 0);
    EXPECT_EQ(count.updates, 1);
}

TEST_F(Camera, ProjectionOfADegenerateW)
{
    CameraGL camera(1);
    camera.resize(600, 400, 1000);
    // A matrix whose last row is 0 sends every point to w = 0.
    float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    // Starting at -1 shows that the result is really written. A point with w = 0 lands at 0 in
    // both axes before y is flipped, hence 400 - 0 in the window.
    int w[2] = {-1, -1};
    camera.projectWith(w, P3(1, 2, 3), flat);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 400);

    // This is the last row's one nonzero entry, so project meets w = 0 too. The refresh is needed
    // to bring the changed matrix into the cached product.
    camera.projection[15] = 0;
    camera.project(w, P3(1, 2, 3), true);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 400);
}

// The cached product is shared between cameras, not kept in each. Projecting without a refresh is
// right only while the last refresh came from the same, unmoved camera. The point 50.25 mm along x
// is at 300 + 50 = 350 for a (1 mm a pixel) and at 300 + 100 = 400 for b (0.5 mm).
TEST_F(Camera, ProjectUsesTheCacheOfTheLastRefresh)
{
    CameraGL a(1);
    a.resize(600, 400, 1000);
    CameraGL b(1);
    b.resize(600, 400, 500);
    const P3 p(50.25f, 0, 0);
    int w[2];
    a.project(w, p, true);
    EXPECT_EQ(w[0], 350);
    // b without a refresh still projects through a's product.
    b.project(w, p, false);
    EXPECT_EQ(w[0], 350);
    b.project(w, p, true);
    EXPECT_EQ(w[0], 400);
}

TEST_F(Camera, UnprojectFromAboveLandsOnThePlateAndIsometricOnTheNearPlane)
{
    CameraGL camera(1);
    camera.resize(600, 400, 1000);
    camera.setView(0);
    // A centre 30 mm above the plate shows that z is set to 0 rather than taken from the centre.
    camera.centre = {12, -7, 30};
    camera.update(false);
    P3 out;
    // Pixel (450, 100) is 150 right of and 100 above the window's middle (300, 200), so the point
    // is that many millimetres from the centre.
    camera.unproject(out, 450, 100);
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_NEAR(out.x, 12 + 150, 1e-3);
    EXPECT_NEAR(out.y, -7 + 100, 1e-3);

    camera.setView(2); // along y: y is dropped
    camera.unproject(out, 450, 100);
    EXPECT_EQ(out.y, 0.0f);

    camera.setView(6);
    camera.unproject(out, 450, 100);
    // On the near plane, and back on the same pixel.
    EXPECT_NEAR(gf_dot3f(out - camera.eye, camera.direction), camera.nearPlane, 0.1);
    int w[2];
    camera.project(w, out, true);
    EXPECT_NEAR(w[0], 450, 1);
    EXPECT_NEAR(w[1], 100, 1);
}

TEST_F(Camera, UnprojectOnTriangleFindsThePointUnderThePixel)
{
    CameraGL camera(1);
    camera.resize(600, 400, 1000);
    camera.setView(6);
    const P3 tri[3] = {{0, 0, 0}, {100, 0, 10}, {0, 100, 20}};
    int w[2];
    // On the triangle's plane: 0.2 of the first side plus 0.3 of the second gives z = 0.2 x 10 +
    // 0.3 x 20 = 8.
    const P3 inside(20, 30, 8);
    camera.project(w, inside, true);
    P3 out;
    camera.unprojectOnTriangle(out, tri, w[0], w[1]);
    // One pixel is a millimetre: within a pixel or so of the point.
    EXPECT_NEAR(out.x, inside.x, 3.0f);
    EXPECT_NEAR(out.y, inside.y, 3.0f);
    int back[2];
    camera.project(back, out, true);
    EXPECT_NEAR(back[0], w[0], 1);
    EXPECT_NEAR(back[1], w[1], 1);

    // A pixel beside the triangle yields the first corner, so the returned point alone does not
    // tell a miss from a hit there.
    camera.unprojectOnTriangle(out, tri, 5, 5);
    expectNear(out, tri[0]);
}

TEST_F(Camera, CenterOnBringsTheBoxToTheMiddleOfTheVisiblePart)
{
    // Middle of the box's outline on screen, from the extremes of its projected corners. It
    // refreshes on every call because centerOn has just moved the camera.
    auto boxCentrePixel = [](CameraGL& camera, const bvk::Primitive<3, 2, float>& box, int out[2]) {
        std::vector<P3> corners;
        gf_boxCorners(corners, box);
        int lo[2] = {1 << 30, 1 << 30};
        int hi[2] = {-(1 << 30), -(1 << 30)};
        for (const P3& c : corners) {
            int w[2];
            camera.project(w, c, true);
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], w[k]);
                hi[k] = std::max(hi[k], w[k]);
            }
        }
        out[0] = (lo[0] + hi[0]) / 2;
        out[1] = (lo[1] + hi[1]) / 2;
    };
    bvk::Primitive<3, 2, float> box;
    box.extend({100, 50, 0});
    box.extend({140, 90, 40});
    // A small view (pan factor 2.5 times the projection's) and a large one (0.5 times) both settle.
    for (int size : {400, 2000}) {
        SCOPED_TRACE(size);
        CameraGL camera(0);
        camera.resize(size + 200, size, 1000);
        int c[2];
        // The window is 200 pixels wider than the part that counts as visible, so the target
        // column is size / 2 and not the window's middle.
        camera.centerOn(box, size);
        boxCentrePixel(camera, box, c);
        EXPECT_NEAR(c[0], size / 2, 2);
        EXPECT_NEAR(c[1], size / 2, 2);
        // Further calls on a centred box must leave it there; a step scaled by the pan factor
        // alone would overshoot in the small view.
        for (int i = 0; i < 5; ++i)
            camera.centerOn(box, size);
        boxCentrePixel(camera, box, c);
        EXPECT_NEAR(c[0], size / 2, 2);
        EXPECT_NEAR(c[1], size / 2, 2);
    }

    // An empty box counts as sitting at window pixel (0, 0).
    CameraGL still(1);
    still.resize(600, 400, 500);
    // Pixel (0, 0) has to reach the middle (300, 200): at 0.5 mm a pixel the centre goes 150 mm
    // left and 100 mm up.
    still.centerOn(bvk::Primitive<3, 2, float>(), 600);
    expectNear(still.centre, {-300 * 0.5f, 200 * 0.5f, 0}, 1e-3f);
}
