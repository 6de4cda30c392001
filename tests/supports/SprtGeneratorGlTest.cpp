// The generator's colour-id picking and overhang drawing in a real layout view under X.

#include <GL/glew.h>

#include "foundation/ViewSettings.h"
#include "scene/CameraGL.h"
#include "scene/PartsManager.h"
#include "scene/WidgetGL_Interface.h"
#include "tests/scene/WidgetApp.h"
#include "tests/supports/SupportDoubles.h"

#include <QImage>
#include <QTest>

#include <memory>

using namespace bvk;
using namespace supports_test;

namespace {

// Red sits in the lowest byte. The three channels differ, so a swapped pair would show up in the
// pixel.
const uint32_t kFace = 0x0030C0E0u; // r 0xE0, g 0xC0, b 0x30

// Paints either the generator's design or its hand overlay, as the hand flag says, so that a test
// can grab a frame and read single pixels from it.
class GeneratorView : public WidgetGL_Interface
{
public:
    GeneratorView() : WidgetGL_Interface(0, nullptr) {}
    // Borrowed from the fixture and used by paintGL() without a check, so it must be set before
    // the view is first shown.
    SprtGenerator_* gen = nullptr;
    bool hand = false;     // paint the hand overlay instead of the design
    bool closable = false; // what the last drawHand returned

protected:
    void paintGL() override
    {
        camera->beginPaint();
        if (hand) {
            // Without lighting the strip keeps its exact colour, and without the depth test
            // nothing drawn before can cover it.
            glDisable(GL_LIGHTING);
            glDisable(GL_DEPTH_TEST);
            closable = gen->drawHand();
            return;
        }
        // Lit colours equal the current colour.
        glEnable(GL_COLOR_MATERIAL);
        // The material's ambient part follows the current colour, the global ambient light is full
        // white and light 0 is off, so a lit pixel comes out as exactly the colour that was set.
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        const float white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
        glDisable(GL_LIGHT0);
        gen->draw();
    }
};

bool hasColour(QRgb c, uint32_t setting)
{
    // The match is exact, with no tolerance, which is why paintGL() must keep lighting from
    // shading the colours.
    return uint32_t(qRed(c)) == (setting & 0xFF) && uint32_t(qGreen(c)) == ((setting >> 8) & 0xFF) &&
           uint32_t(qBlue(c)) == ((setting >> 16) & 0xFF);
}

// Three hand pivots with flat 20 mm square columns at x -100, 0 and 100, seen from above at
// one pixel a millimetre.
class SprtGeneratorGl : public SupportTest
{
protected:
    TestGenerator gen;
    std::unique_ptr<GeneratorView> view;
    // Belongs to the view and is fetched only after the window is exposed.
    CameraGL* camera = nullptr;
    // Id of the group that the support object is filed under in gen.supportMap.
    uint16_t owner = 0;
    // Owned by the support object through freeRegions; kept here only to read the pivots.
    TestRegion* region = nullptr;

    void SetUp() override
    {
        SupportTest::SetUp();
        // Qt needs an application object before a widget is made, and the platform check below
        // asks it too.
        gf_ensureWidgetApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
        SprtSettings::instance().face = kFace;
        SprtSettings::instance().sharedSupports = false;
        owner = PartsManager::createGroup("g")->id;
        SprtPart_* object = gen.newSupportPart();
        gen.supportMap[owner] = object;
        region = new TestRegion;
        region->setFlags(SprtPivot_::kHand);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The order here fixes the pick ids: x -100 gets 1, 0 gets 2 and 100 gets 3.
        for (float x : {-100.0f, 0.0f, 100.0f}) {
            TestPivot* pivot = TestPivot::at({x, 0, 3}, {x, 0, 0}, SprtPivot_::kHand);
            const TriangleSoup soup = {{{{x - 10, -10, 3}, {x + 10, -10, 3}, {x + 10, 10, 3}}},
                                       {{{x - 10, -10, 3}, {x + 10, 10, 3}, {x - 10, 10, 3}}}};
            pivot->setColumnSoup(soup, identity);
            region->pivots.push_back(pivot);
        }
        object->freeRegions.push_back(region);
        // In this mode a press selects the pivot under it; with (0, 1), add mode, the same press
        // picks nothing.
        gen.setHandType(1, 0);

        view = std::make_unique<GeneratorView>();
        view->gen = &gen;
        view->resize(600, 400);
        view->show();
        // The GL context exists only once the window has been shown, so the camera is taken and
        // set after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_NE(view->context(), nullptr);
        camera = view->camera;
        // The same 600 x 400 as the widget, so that projected points and grabbed pixels share one
        // scale.
        camera->resize(600, 400, 1000);
        camera->setView(0);
    }
    void TearDown() override
    {
        // The generator's GL objects can be freed only while their context is current, so it is
        // cleared here, before the view and its context go.
        if (view && view->context()) {
            view->makeCurrent();
            gen.clearAll();
            view->doneCurrent();
        }
        view.reset();
        // Covers a set-up that stopped before there was a context; after a normal run it meets an
        // already cleared generator.
        gen.clearAll();
        PartsManager::removePart(owner);
        // These settings are shared by the whole process and would carry over into later tests.
        ViewState::instance().reset();
        SprtSettings::instance().showGridPivots = false;
        SupportTest::TearDown();
    }
    // Gives the pixel in widget coordinates, row 0 at the top, as QImage::pixel() and the mouse
    // handlers expect.
    QPoint at(const Point<3, float>& p)
    {
        int w[2];
        camera->project(w, p, true);
        return {w[0], w[1]};
    }
    // Draws the pivots with their ids as colours and reads the id back from one pixel; 0 means
    // that no pivot was hit.
    uint32_t pickIdAt(const QPoint& q)
    {
        view->makeCurrent();
        camera->beginPick();
        gen.drawPickColors();
        uint32_t id = 0;
        const int p[2] = {q.x(), q.y()};
        camera->readPixel(id, p, true);
        view->doneCurrent();
        return id;
    }
    bool pressAt(const QPoint& q)
    {
        view->makeCurrent();
        // The press finds its pivot from pick colours, so it needs the context current around it.
        const bool taken = gen.pressLeft(camera, q);
        view->doneCurrent();
        return taken;
    }
    // Follows the order of the region's pivots, so entry k - 1 belongs to pick id k.
    std::vector<int> selection() const
    {
        std::vector<int> s;
        for (const SprtPivot_* p : region->pivots)
            s.push_back(p->selected);
        return s;
    }
};

TEST_F(SprtGeneratorGl, PixelUnderAPivotNamesItAndPressSelectsIt)
{
    const float xs[3] = {-100, 0, 100};
    // Ids start at 1, which keeps 0 free for the background.
    for (uint32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const QPoint q = at({xs[k - 1], 0, 3});
        EXPECT_EQ(pickIdAt(q), k);
        // Drops the selection of the round before, so that exactly one entry of want is set.
        gen.clearHand();
        EXPECT_TRUE(pressAt(q));
        std::vector<int> want(3, 0);
        want[k - 1] = 1;
        EXPECT_EQ(selection(), want);
    }
    gen.clearHand();
    // x 50 lies 40 mm from the edges of the columns at 0 and 100, and y 100 is far above all
    // three.
    const QPoint background = at({50, 100, 0});
    EXPECT_EQ(pickIdAt(background), 0u);
    EXPECT_FALSE(pressAt(background));
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 0}));

    // Add mode picks nothing.
    gen.setHandType(0, 1);
    EXPECT_FALSE(pressAt(at({0, 0, 3})));
}

TEST_F(SprtGeneratorGl, OverhangFacesShowInTheFaceColour)
{
    // Both triangles are wound clockwise seen from above, so they face down as overhangs do and
    // the camera sees their backs. They cover y 40 to 100, clear of the columns, which end at y
    // 10.
    const TriangleSoup soup = {{{{-30, 40, 8}, {30, 100, 8}, {30, 40, 8}}},
                               {{{-30, 40, 8}, {-30, 100, 8}, {30, 100, 8}}}};
    gen.overhangMesh.fromTriangleSoup(soup);
    const QPoint q = at({0, 70, 8});
    // Grabbing a frame runs paintGL() and with it gen->draw(), which uploads the mesh; the mesh
    // must therefore be filled before, and the buffer can be checked only after.
    const QImage image = view->grabFramebuffer();
    const QRgb c = image.pixel(q.x(), q.y());
    EXPECT_EQ(qRed(c), 0xE0);
    EXPECT_EQ(qGreen(c), 0xC0);
    EXPECT_EQ(qBlue(c), 0x30);
    // The CPU copy is dropped once uploaded.
    EXPECT_TRUE(gen.overhangMesh.faces.empty());
    EXPECT_NE(gen.overhangBuffer.vao, 0u);
}

// A grid region under the middle column, hidden while grid pivots are not shown: neither the
// design nor the pick colours show it, so a press there picks nothing.
TEST_F(SprtGeneratorGl, HiddenGridPivotsAreNeitherDrawnNorPicked)
{
    SprtSettings& s = SprtSettings::instance();
    s.idle = 0x00FF0000u; // blue
    s.actv = 0x0000FF00u; // green
    s.showGridPivots = false;
    TestRegion* grid = new TestRegion;
    grid->setFlags(SprtPivot_::kGrid);
    // Its square covers y 90 to 110, well apart from the hand column's -10 to 10, so the pixel at
    // its centre can only show this pivot.
    TestPivot* pivot = TestPivot::at({0, 100, 3}, {0, 100, 0}, SprtPivot_::kGrid);
    const TriangleSoup soup = {{{{-10, 90, 3}, {10, 90, 3}, {10, 110, 3}}}, {{{-10, 90, 3}, {10, 110, 3}, {-10, 110, 3}}}};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    pivot->setColumnSoup(soup, identity);
    grid->pivots.push_back(pivot);
    gen.supportMap[owner]->freeRegions.push_back(grid);
    // The region was pushed in directly, so the ids must be dealt out again. Hidden pivots are
    // numbered too: after the three hand pivots this one gets 4.
    gen.refreshPickIds();
    const uint32_t gridId = pivot->id;
    ASSERT_EQ(gridId, 4u);

    const QPoint q = at({0, 100, 3});
    const QPoint hand = at({0, 0, 3});
    QImage image = view->grabFramebuffer();
    EXPECT_FALSE(hasColour(image.pixel(q.x(), q.y()), s.idle));
    // The hand column is the control: it proves that the frame was drawn and in the idle colour,
    // so the missing grid pixel means hidden.
    EXPECT_TRUE(hasColour(image.pixel(hand.x(), hand.y()), s.idle));
    EXPECT_EQ(pickIdAt(q), 0u);
    EXPECT_FALSE(pressAt(q));
    EXPECT_EQ(pivot->selected, 0);

    // The switch alone is enough: the next draw and pick follow it without rebuilding the pivot or
    // renewing its id.
    s.showGridPivots = true;
    image = view->grabFramebuffer();
    EXPECT_TRUE(hasColour(image.pixel(q.x(), q.y()), s.idle));
    EXPECT_EQ(pickIdAt(q), gridId);
    EXPECT_TRUE(pressAt(q));
    EXPECT_EQ(pivot->selected, 1);
    // Selecting changes only the pivot's state; the new colour appears with the next paint.
    image = view->grabFramebuffer();
    EXPECT_TRUE(hasColour(image.pixel(q.x(), q.y()), s.actv));
}

// The hand overlay: a line strip in the "subj" colour through the hand points, a polygon's
// strip ending at the hovered point; nothing without enough points.
TEST_F(SprtGeneratorGl, HandLineShowsInTheSubjectColour)
{
    PartSettings& p = PartSettings::instance();
    // Saved by hand because the fixture's tear-down does not put this shared colour back.
    const uint32_t savedSubj = p.subj;
    p.subj = 0x0000FFFFu; // yellow
    view->hand = true;
    const Point<3, float> down(0, 0, -1);

    gen.setHandType(0, 2);
    gen.handPath = {{{-150, -80, 3}, down}};
    QImage image = view->grabFramebuffer();
    EXPECT_FALSE(view->closable);
    // Halfway between the first point at x -150 and the second at x 50, which is added below.
    const QPoint mid = at({-50, -80, 3});
    EXPECT_FALSE(hasColour(image.pixel(mid.x(), mid.y()), p.subj)); // one point: no line yet

    gen.handPath.push_back({{50, -80, 3}, down});
    image = view->grabFramebuffer();
    EXPECT_FALSE(view->closable);
    EXPECT_TRUE(hasColour(image.pixel(mid.x(), mid.y()), p.subj));
    // 50 mm past the last point at x 50: the line must stop there.
    const QPoint beyond = at({100, -80, 3});
    EXPECT_FALSE(hasColour(image.pixel(beyond.x(), beyond.y()), p.subj));

    // A polygon A, B, C whose strip runs on to the hovered point near A.
    gen.setHandType(0, 4);
    gen.handPath = {{{-150, -80, 3}, down}, {{150, -80, 3}, down}, {{150, 80, 3}, down}};
    // Only 0.05 mm from A on each axis, near enough for drawHand() to report that the polygon can
    // be closed.
    gen.hoverPoint = {-149.95f, -79.95f, 3};
    image = view->grabFramebuffer();
    EXPECT_TRUE(view->closable);
    const QPoint ab = at({0, -80, 3});
    const QPoint bc = at({150, 0, 3});
    // C is (150, 80) and the hover point is nearly (-150, -80), so the strip's last stretch passes
    // through the origin.
    const QPoint toHover = at({0, 0, 3}); // on the diagonal C -> hover
    for (const QPoint& q : {ab, bc, toHover})
        EXPECT_TRUE(hasColour(image.pixel(q.x(), q.y()), p.subj)) << q.x() << "," << q.y();

    // Now 160 mm from A, so the polygon is not closable, and the last stretch runs along y 80,
    // leaving the origin bare.
    gen.hoverPoint = {-150, 80, 3};
    image = view->grabFramebuffer();
    EXPECT_FALSE(view->closable);
    EXPECT_FALSE(hasColour(image.pixel(toHover.x(), toHover.y()), p.subj));

    // A polygon with no point draws nothing.
    gen.handPath.clear();
    image = view->grabFramebuffer();
    EXPECT_FALSE(view->closable);
    EXPECT_FALSE(hasColour(image.pixel(ab.x(), ab.y()), p.subj));
    // Reached even when a check above fails, since EXPECT does not end the test.
    p.subj = savedSubj;
}

} // namespace
