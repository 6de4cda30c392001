// Selecting and picking through the layout document in a real view: three parts and a support
// seen from above, one pixel a millimetre (world (k + 0.5, m + 0.5) is window (300 + k, 200 - m)).

#include "scene/CameraGL.h"
#include "scene/FacePick3D.h"
#include "scene/WidgetGL_Interface.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/scene/WidgetApp.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using bvk::CameraGL;
using bvk::FacePick3D;

namespace {

// Selects and picks parts through Layout3D in a shown 600 x 400 GL view and reads the result back
// from the flags in PartsManager. The fixture places three cubes and one support, shows the view
// and then sets the camera, on which all window positions in the tests depend. The pick helpers
// make the view's context current around each call, while the rubber band works without it.
// TearDown drops the parts and their GL objects before the view goes.
class LayoutView : public WidgetGL_Interface
{
public:
    LayoutView() : WidgetGL_Interface(0, nullptr) {}

protected:
    void paintGL() override
    {
        camera->beginPaint();
        bvk::Layout3D::instance()->drawScene();
    }
};

class LayoutSelect : public Document
{
protected:
    void SetUp() override
    {
        gf_ensureWidgetApplication();
        // A failed ASSERT leaves only SetUp: the test body is skipped, but TearDown still runs,
        // possibly without a view.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
        Document::SetUp();
        // 10001: x -80.5 .. -40.5, y -20.5 .. 19.5; 10002: x -10.5 .. 9.5, y -10.5 .. 9.5;
        // 10003: x 60.5 .. 80.5, y -10.5 .. 9.5; the support 10004 under 10001 at x 40.5 .. 50.5.
        first = place(add(40, -80.5f, "a.stl"), -20.5f);
        second = place(add(20, -10.5f, "b.stl"), -10.5f);
        third = place(add(20, 60.5f, "c.stl"), -10.5f);
        Part3D* s = PartsManager::addSubPart(makeCube(10, 40.5f), first, -1);
        ASSERT_NE(s, nullptr);
        support = place(s, -0.5f);
        ASSERT_EQ(first, 10001);
        ASSERT_EQ(support, 10004);

        view = std::make_unique<LayoutView>();
        view->resize(600, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_NE(view->context(), nullptr);
        camera = view->camera;
        camera->resize(600, 400, 1000);
        camera->setView(0);
    }
    void TearDown() override
    {
        // GL objects can be deleted only while their context is current, so parts, meshes and the
        // garbage list are emptied before the view is destroyed.
        if (view && view->context()) {
            view->makeCurrent();
            PartsManager::parts().clear();
            bvk::MeshesManager::purgeUnused({});
            gf_flushGlGarbage();
            view->doneCurrent();
        }
        view.reset();
        Document::TearDown();
    }
    static uint16_t place(Part3D* part, float dy)
    {
        PartsManager::translatePart(part->id, {0, dy, 0});
        // The box is recomputed from the new transform here, as no layout pass is awaited before
        // the tests use it.
        part->computeBox(part->box, part->trfm);
        return part->id;
    }
    static bool selected(uint16_t id) { return PartsManager::findPart(id)->slct != 0; }
    std::vector<bool> selection() const
    {
        return {selected(first), selected(second), selected(third), selected(support)};
    }
    void pick(int x, int y, bool exclusive)
    {
        const int p[2] = {x, y};
        view->makeCurrent();
        doc->pickPart(camera, p, exclusive);
        view->doneCurrent();
    }
    void band(int x, int y, int w, int h)
    {
        bvk::Primitive<2, 2, int> rect;
        rect.x0 = x;
        rect.y0 = y;
        // x1 and y1 carry the width and height, not the opposite corner.
        rect.x1 = w;
        rect.y1 = h;
        doc->selectInRect(camera, rect);
    }
    bool faceAt(int x, int y)
    {
        const int p[2] = {x, y};
        view->makeCurrent();
        const bool ok = doc->pickFace(camera, p, true);
        view->doneCurrent();
        return ok;
    }

    uint16_t first = 0, second = 0, third = 0, support = 0;
    std::unique_ptr<LayoutView> view;
    CameraGL* camera = nullptr;
};

} // namespace

TEST_F(LayoutSelect, ClickOnAPartSelectsItsSubtree)
{
    QSignalSpy changed(doc, &Layout3D::selectChanged);
    pick(239, 201, true);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, false, true}));
    // Two flags are set but the count is 1: the support is selected along with its parent and only
    // top parts are counted.
    EXPECT_EQ(doc->selectCount, 1u);
    EXPECT_EQ(changed.count(), 1);

    // A click on empty space clears.
    pick(300, 350, true);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(LayoutSelect, RubberBandSelectsTheTopPartsWhoseCentresItHolds)
{
    // The band covers x 200 .. 320. The third part's centre at x 370 lies outside, and so does the
    // support's at 345, which is selected only through its parent.
    band(200, 150, 120, 100); // around the centres (239, 201) and (299, 201)
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(doc->selectCount, 2u);

    // A width of 4 is enough to ignore the band despite its height of 400, whereas the 5 x 5 band
    // below is taken and clears the selection.
    band(0, 0, 4, 400); // too narrow: nothing changes
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false, true}));
    band(500, 350, 5, 5); // over empty space: cleared
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(doc->selectCount, 0u);
}

TEST_F(LayoutSelect, PickingASupport)
{
    // The support's centre (45.5, 4.5) is window (345, 196).
    pick(345, 196, false);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, true}));
    pick(345, 196, true);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, false, true}));

    // A selected parent with an unselected support turns into the opposite.
    PartsManager::setSelected(support, false);
    doc->inverseSelect();
    // Each flag flips on its own, so the support ends up selected without its parent. The count of
    // 2 is the second and third part.
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(doc->selectCount, 2u);
}

TEST_F(LayoutSelect, FacePicksAndTheirSignals)
{
    PartsManager::setSelected(0, true);
    QSignalSpy clicked(doc, &Layout3D::faceClicked);

    EXPECT_TRUE(faceAt(239, 201));
    EXPECT_EQ(FacePick3D::instance().part, first);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
    EXPECT_TRUE(doc->emitFaceClicked());

    EXPECT_FALSE(faceAt(300, 350)); // background, colour 0
    // The signals so far are the first pick, the explicit emitFaceClicked and this miss, which
    // also reports, with false; hence index 2.
    ASSERT_EQ(clicked.count(), 3);
    EXPECT_FALSE(clicked.at(2).at(0).toBool());

    // Outside the viewport the read gives a colour that no part claims: no signal.
    EXPECT_FALSE(faceAt(-50, 201));
    EXPECT_EQ(clicked.count(), 3);

    EXPECT_TRUE(faceAt(239, 201));
    // Selecting a part ends the face pick, even if it is the picked part itself: emitFaceClicked
    // then returns false but still sends its signal.
    doc->selectPart(first, true);
    EXPECT_FALSE(doc->emitFaceClicked());
    EXPECT_FALSE(clicked.last().at(0).toBool());
}
