#include "scene/WidgetGL_Interface.h"

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "scene/CameraGL.h"
#include "scene/FacePick3D.h"
#include "scene/GlMeshBuffer.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "tests/scene/SceneMeshes.h"
#include "tests/scene/WidgetApp.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using bvk::CameraGL;
using bvk::FacePick3D;
using bvk::Part3D;

namespace {

// A layout view that paints its parts the way the layout view does.
class PartsView : public WidgetGL_Interface
{
public:
    PartsView() : WidgetGL_Interface(0, nullptr) {}
    std::vector<Part3D*> parts;

protected:
    void paintGL() override
    {
        camera->beginPaint();
        for (Part3D* part : parts)
            part->drawPart();
    }
};

// Two parts seen from above, one pixel a millimetre. Corners lie on half millimetres, so that
// they project to whole pixels exactly: world (k + 0.5, m + 0.5) is window (300 + k, 200 - m).
class ViewPick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gf_ensureWidgetApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
        GlSettings::instance().resetDefaults();
        PartSettings::instance().resetDefaults();

        cubeEntry = std::make_unique<bvk::MeshData3D>();
        cubeEntry->mesh = makeCube(40);
        bipyramidEntry = std::make_unique<bvk::MeshData3D>();
        bipyramidEntry->mesh = makeBipyramid(4);
        first.entry = cubeEntry.get();
        second.entry = bipyramidEntry.get();
        for (Part3D* p : {&first, &second}) {
            p->dim = bvk::DimMesh;
            p->tag = 7;
            p->slct = 1;
        }
        // The cube over x -80.5 .. -40.5, y -20.5 .. 19.5, z 0 .. 40.
        first.trfm[12] = -80.5f;
        first.trfm[13] = -20.5f;
        // The bipyramid scaled by 20 about (30.5, 0.5, 0).
        second.trfm[0] = second.trfm[5] = second.trfm[10] = 20.0f;
        second.trfm[12] = 30.5f;
        second.trfm[13] = 0.5f;

        view = std::make_unique<PartsView>();
        view->parts = {&first, &second};
        view->resize(600, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_NE(view->context(), nullptr) << "the view has no GL context";
        ASSERT_EQ(view->devicePixelRatioF(), 1.0);
        camera = view->camera;
        camera->resize(600, 400, 1000);
        camera->setView(0);
    }
    void TearDown() override
    {
        if (view && view->context()) {
            view->makeCurrent();
            cubeEntry.reset();
            bipyramidEntry.reset();
            // The entries' GL names die with this context.
            gf_flushGlGarbage();
            view->doneCurrent();
        }
        view.reset();
    }

    uint32_t pickPartAt(const int p[2])
    {
        view->makeCurrent();
        camera->beginPick();
        for (Part3D* part : view->parts)
            part->drawPickColor();
        uint32_t out = 0;
        camera->pickColorAt(out, p);
        view->doneCurrent();
        return out;
    }
    // The layout document's face pick: ids, then the record from the first part that answers.
    bool pickFaceAt(FacePick3D& record, const int p[2], uint32_t& id)
    {
        record.clear();
        view->makeCurrent();
        camera->beginPick();
        int counter = 0;
        for (Part3D* part : view->parts)
            part->pickColorFaces(counter);
        camera->readPixel(id, p, true);
        view->doneCurrent();
        for (Part3D* part : view->parts) {
            if (!part->pickFace(record, id))
                continue;
            int corners[3][2];
            for (int k = 0; k < 3; ++k)
                camera->project(corners[k], record.triangle.v[k], k == 0);
            record.resolveHit(p, corners);
            return true;
        }
        return false;
    }
    QRgb shownAt(int x, int y) { return view->grabFramebuffer().pixel(x, y); }

    std::unique_ptr<bvk::MeshData3D> cubeEntry;
    std::unique_ptr<bvk::MeshData3D> bipyramidEntry;
    Part3D first{10001};
    Part3D second{10002};
    std::unique_ptr<PartsView> view;
    CameraGL* camera = nullptr;
};

} // namespace

TEST_F(ViewPick, PartPickReadsThePartIdUnderTheCursor)
{
    int centre[2];
    camera->project(centre, {-60.5f, -0.5f, 20}, true);
    EXPECT_EQ(centre[0], 239);
    EXPECT_EQ(centre[1], 201);
    // Red 0x11, green 0x27, blue 0: the low and high bytes of 10001.
    EXPECT_EQ(pickPartAt(centre), 0xFF002711u);
    EXPECT_TRUE(first.matchesPickColor(0xFF002711u));
    EXPECT_FALSE(second.matchesPickColor(0xFF002711u));

    int tip[2];
    camera->project(tip, {30.5f, 0.5f, 20}, true);
    EXPECT_EQ(pickPartAt(tip), 0xFF000000u | 10002u);

    // Within the tolerance square of the cube's edge the part wins over the background.
    // Column 260 lies just right of the cube (its last column is 259).
    const int nearEdge[2] = {centre[0] + 21, centre[1]};
    EXPECT_EQ(pickPartAt(nearEdge), 0xFF002711u);
}

TEST_F(ViewPick, FacePickGivesTheFaceAndTheHitPoint)
{
    struct Case {
        int mouse[2];
        uint16_t part;
        P3 hit;
    };
    // On the cube's top (z 40) and on an upper face of the bipyramid (z = 20 (1 - |x| - |y|)
    // in its own frame, scaled by 20).
    const Case cases[] = {
        {{250, 190}, 10001, {-49.5f, 10.5f, 40}},
        {{227, 213}, 10001, {-72.5f, -12.5f, 40}},
        {{336, 195}, 10002, {36.5f, 5.5f, 20 * (1 - 6.0f / 20 - 5.0f / 20)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse[0] << "," << c.mouse[1]);
        FacePick3D record;
        uint32_t id = 0;
        ASSERT_TRUE(pickFaceAt(record, c.mouse, id));
        EXPECT_EQ(record.part, c.part);
        Part3D& part = c.part == 10001 ? first : second;
        EXPECT_EQ(record.face, int(id - part.pickFirst - 1));
        EXPECT_GT(record.normal.z, 0.5f); // a face turned up towards the camera
        EXPECT_NEAR(record.hit.x, c.hit.x, 0.01f);
        EXPECT_NEAR(record.hit.y, c.hit.y, 0.01f);
        EXPECT_NEAR(record.hit.z, c.hit.z, 0.01f);
    }
    // The ranges of one pass: 12 cube faces, then 8.
    EXPECT_EQ(first.pickFirst, 0u);
    EXPECT_EQ(first.pickCount, 12u);
    EXPECT_EQ(second.pickFirst, 12u);
    EXPECT_EQ(second.pickCount, 8u);

    // An unselected part is left out of the pass: its old range no longer answers.
    second.slct = 0;
    FacePick3D record;
    uint32_t id = 0;
    const int onBipyramid[2] = {336, 195};
    EXPECT_FALSE(pickFaceAt(record, onBipyramid, id));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(record.part, 0);
}

TEST_F(ViewPick, EmptySpaceReadsZero)
{
    const int corner[2] = {20, 20};
    uint32_t id = 1;
    view->makeCurrent();
    camera->beginPick();
    for (Part3D* part : view->parts)
        part->drawPickColor();
    camera->readPixel(id, corner, true);
    EXPECT_EQ(id, 0u);

    camera->beginPick();
    for (Part3D* part : view->parts)
        part->drawPickColor();
    std::vector<uint32_t> found{7};
    const int rect[4] = {10, 40, 30, 30};
    EXPECT_TRUE(camera->pickColorsInRect(found, rect));
    EXPECT_TRUE(found.empty());

    // A band over both parts lists both ids in order, and background.
    camera->beginPick();
    for (Part3D* part : view->parts)
        part->drawPickColor();
    const int band[4] = {200, 250, 200, 100};
    EXPECT_TRUE(camera->pickColorsInRect(found, band));
    EXPECT_EQ(found, (std::vector<uint32_t>{0xFF000000u | 10001u, 0xFF000000u | 10002u}));

    // Outside the viewport nothing is read.
    camera->beginPick();
    const int outside[2] = {700, 20};
    camera->readPixel(id, outside, true);
    EXPECT_EQ(id, 0xFF000000u);
    view->doneCurrent();

    EXPECT_EQ(pickPartAt(corner), 0xFF000000u);
}

TEST_F(ViewPick, ColourModeFourHidesFromDrawingButNotFromPicking)
{
    const QRgb background = shownAt(20, 20);
    EXPECT_NEAR(qRed(background), 87, 1);
    EXPECT_NEAR(qGreen(background), 92, 1);
    EXPECT_NEAR(qBlue(background), 97, 1);
    EXPECT_NE(shownAt(240, 200), background);

    first.colorMode = 4;
    EXPECT_EQ(shownAt(240, 200), background);
    EXPECT_NE(shownAt(336, 195), background);
    const int centre[2] = {240, 200};
    EXPECT_EQ(pickPartAt(centre), 0xFF002711u);

    // A pick pass leaves the view's own drawing as it was.
    EXPECT_EQ(shownAt(240, 200), background);
    EXPECT_NE(shownAt(336, 195), background);
}
