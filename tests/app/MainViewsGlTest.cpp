// The three views inside the real main window under Xvfb: a dropped cube file is drawn and
// picked, its size read from the labels, a band selects two of three parts, the preview follows
// the selection, and the slice view shows a layer and reads a measure on the message line.

#include "MainWindowHarness.h"

#include "formats/MeshFileData.h"
#include "foundation/ViewSettings.h"
#include "scene/CameraGL.h"
#include "scene/GlMeshBuffer.h"
#include "scene/MeshesManager.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "slicing/SliceLayer.h"
#include "slicing/Slicer2D.h"
#include "tests/geometry/MeshFixtures.h"
#include "ui/views/Layout3dWidgetGL.h"
#include "ui/views/PreviewWidgetGL.h"
#include "ui/views/Slice2dWidgetGL.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTest>

using namespace app_test;

namespace {

// Sends press and release straight to the widget, so its handlers have run by the time this
// returns. The release carries NoButton as its held buttons, because Qt reports the state after
// the event. The point is in the widget's own coordinates.
void click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent down(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &up);
}

// The single move jumps from start to end. Its button is NoButton while LeftButton stays in the
// held set, which is how a handler tells a drag from a plain hover.
void dragLeft(QWidget* w, QPoint from, QPoint to)
{
    QMouseEvent down(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QMouseEvent step(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &step);
    QMouseEvent up(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

void hover(QWidget* w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class MainViewsGl : public MainWindowGlTest
{
protected:
    // The settings reset here live in singletons and would leak into the next test. The base
    // TearDown comes last because the clean-up still needs the window and its GL view.
    void TearDown() override
    {
        ViewState::instance().multiSelect = 0;
        bvk::Slicer2D::instance()->enableDist(false);
        bvk::Slicer2D::instance()->currentLayer = nullptr;
        if (m_window) {
            auto* view = m_window->findChild<Layout3dWidgetGL*>(QStringLiteral("glw_layt3d"));
            // The context stays null until the view is first initialised, so a test that stopped
            // early skips the GL clean-up.
            if (view && view->context()) {
                view->makeCurrent();
                // Parts go before meshes, and the garbage flush comes last. GL objects can only be
                // deleted with their context current, so all three steps stay between makeCurrent
                // and doneCurrent.
                bvk::PartsManager::parts().clear();
                bvk::MeshesManager::purgeUnused({});
                gf_flushGlGarbage();
                view->doneCurrent();
            }
        }
        MainWindowTest::TearDown();
    }
    QString writeCube(const char* name, float size, float x0)
    {
        MeshFileData data;
        data.mesh = makeCube(size, x0);
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        // EXPECT is used because gtest's ASSERT macros need a void function. A failed save is
        // reported, yet the path is still returned.
        EXPECT_TRUE(data.saveMeshFile(path, 2));
        return path;
    }
    // Projects the midpoint of the part's box to a view pixel. A box running from 0 to 20 on an
    // axis contributes 10. The result holds only until the camera or the part moves.
    static QPoint centreOf(bvk::CameraGL* camera, const bvk::Part3D* part)
    {
        const bvk::Primitive<3, 2, float>& b = part->box;
        int px[2];
        camera->project(px, {(b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2}, true);
        return QPoint(px[0], px[1]);
    }
};

} // namespace

// The sections build on each other: the dropped cube is later previewed, banded with two more
// parts, and lends its id to the slice contours. Drawing is checked by comparing grabs taken
// before and after one change.
TEST_F(MainViewsGl, ViewsDrawPickAndMeasureInTheMainWindow)
{
    LaminoraUI* window = build();
    auto* layout = child<Layout3dWidgetGL>("glw_layt3d");
    auto* preview = child<PreviewWidgetGL>("glw_pick3d");
    auto* slice = child<Slice2dWidgetGL>("glw_slic2d");
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(slice, nullptr);
    EXPECT_TRUE(preview->followLayout);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(layout->isVisible());
    bvk::Layout3D* doc = bvk::Layout3D::instance();
    bvk::CameraGL* camera = layout->camera;
    GlSettings::instance().cam3_dist = 1000;
    camera->resize(layout->width(), layout->height(), 1000);
    camera->setView(0);
    // The reference picture has to be taken after the camera is set and before the drop, so that
    // only the cube can differ.
    const QImage empty = layout->grabFramebuffer();

    // A dropped file reaches the main window and is imported as a part.
    emit layout->dropFiles({writeCube("cube.stl", 20, 0)});
    ASSERT_EQ(bvk::PartsManager::parts().size(), 1u);
    // This pointer is used to the end of the test while two parts are added, so it relies on the
    // container keeping its elements in place.
    bvk::Part3D* cube = &bvk::PartsManager::parts().begin()->second;
    const QImage drawn = layout->grabFramebuffer();
    drawn.save(QStringLiteral(LAM_SHOTS_DIR "/main_views_cube.png"));
    const QPoint centre = centreOf(camera, cube);
    // Beside the centre: the origin's axes may lie over it.
    const QPoint beside = centre + QPoint(6, 6);
    EXPECT_NE(empty.pixel(beside), drawn.pixel(beside));

    doc->selectPart(0, false);
    click(layout, centre);
    EXPECT_TRUE(cube->slct);
    // Adding i to 'X' gives X, Y and Z, so the texts are X=20.000, Y=20.000 and Z=20.000. Label 3
    // holds the number of selected parts.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(layout->sizeLabel(i)->text(), QStringLiteral("%1=20.000").arg(QChar('X' + i)));
    EXPECT_EQ(layout->sizeLabel(3)->text(), QStringLiteral("N=1"));
    EXPECT_TRUE(layout->sizeLabel(3)->isVisible());

    // The preview follows the selection and shows only its axes while busy.
    preview->show();
    doc->selectPart(cube->id, true);
    ASSERT_EQ(preview->items.size(), 1u);
    // An eighth of each side off the middle: a 200 by 200 view gives (125, 125). The point must
    // fall on the cube and miss the axes.
    const QPoint inside(preview->width() / 2 + preview->width() / 8, preview->height() / 2 + preview->height() / 8);
    const QImage small = preview->grabFramebuffer();
    GlSettings::instance().sceneBusy = true;
    const QImage smallBusy = preview->grabFramebuffer();
    GlSettings::instance().sceneBusy = false;
    EXPECT_NE(small.pixel(inside), smallBusy.pixel(inside));

    // Two more parts; a band around the first two selects two.
    MeshFileData second;
    second.mesh = makeCube(20, 0);
    bvk::Part3D* b = doc->addPart(second.mesh, QStringLiteral("b.stl"), false);
    MeshFileData third;
    third.mesh = makeCube(20, 0);
    bvk::Part3D* c = doc->addPart(third.mesh, QStringLiteral("c.stl"), false);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // The translation sits in elements 12 to 14. Shifts of 40 and 120 along X put b and c 80
    // apart, leaving 60 free between cubes 20 wide.
    const float right[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 40, 0, 0, 1};
    const float farRight[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 120, 0, 0, 1};
    b->applyMatrix(right);
    c->applyMatrix(farRight);
    doc->updateSelectionBox(true);
    const QPoint pa = centreOf(camera, cube), pb = centreOf(camera, b), pc = centreOf(camera, c);
    // The band below ends 20 pixels right of b's centre. If c's centre were not beyond that, the
    // band could take in the third part too.
    ASSERT_LT(pb.x() + 20, pc.x());
    ViewState::instance().multiSelect = 1;
    dragLeft(layout, {pa.x() - 20, pa.y() - 20}, {pb.x() + 20, pb.y() + 20});
    EXPECT_TRUE(cube->slct);
    EXPECT_TRUE(b->slct);
    EXPECT_FALSE(c->slct);
    EXPECT_EQ(layout->sizeLabel(3)->text(), QStringLiteral("N=2"));
    ViewState::instance().multiSelect = 0;

    // The slice page: a layer of the cube and a measure of 10 mm on the message line.
    child<QStackedWidget>("stkw_gl")->setCurrentWidget(slice);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(slice));
    bvk::CameraGL* flat = slice->camera;
    GlSettings::instance().cam2_dist = 1000; // kept by the view's own resize: a pixel a millimetre
    flat->resize(slice->width(), slice->height(), 1000);
    flat->setView(0);
    const QImage noLayer = slice->grabFramebuffer();
    SliceLayer layer;
    // Contour units are thousandths of a millimetre: 20000 is the cube's 20 mm side, and the mid
    // height of 10000 is 10 mm.
    layer.contours[cube->id].addOuterPath({{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}});
    layer.setMidHeight(10000);
    g_sliceViewMode = 1;
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    slicer->currentLayer = &layer;
    const QImage withLayer = slice->grabFramebuffer();
    withLayer.save(QStringLiteral(LAM_SHOTS_DIR "/main_views_slice.png"));
    int edge[2];
    // The middle of the contour's left edge: x 0, y 10, at the layer's height of 10.
    flat->project(edge, {0, 10, 10}, true);
    int changed = 0;
    // The outline is thin and rounding can move it by a pixel, so one changed pixel among three
    // neighbours is enough.
    for (int dx = -1; dx <= 1; ++dx)
        changed += noLayer.pixel(edge[0] + dx, edge[1]) != withLayer.pixel(edge[0] + dx, edge[1]) ? 1 : 0;
    EXPECT_GT(changed, 0);

    // An even viewport: half extents are whole pixels, so ten pixels are ten millimetres.
    flat->resize(slice->width() & ~1, slice->height() & ~1, 1000);
    slicer->enableDist(true);
    click(slice, {100, 100});
    hover(slice, {110, 100});
    EXPECT_EQ(child<QLabel>("lbl_btm_mesg")->text(), QStringLiteral("L: 10.000 mm"));
    // The slicer holds a bare pointer to the local layer, so it is cleared before the layer goes
    // out of scope.
    slicer->currentLayer = nullptr;
}
