// The three views in real GL contexts under Xvfb: what they draw, what clicks and bands select,
// the busy flag, the preview's limits, the slice view's layer and measure, and many views made
// and destroyed. Views look from above, one pixel a millimetre: world (k + 0.5, m + 0.5) is
// window (300 + k, 200 - m).

#include "tests/ui/views/ViewFixtures.h"

#include "scene/GlMeshBuffer.h"
#include "scene/MeshesManager.h"
#include "slicing/SliceLayer.h"
#include "ui/state/AppState.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

namespace {

// The float colour times 255, rounded: 86.7, 91.8 and 96.9 give 87, 92 and 97.
const QRgb kClear = qRgb(87, 92, 97); // the views' clear colour (0.34, 0.36, 0.38)

// Two steps of slack in each channel allow for rounding in the frame buffer. Alpha is not
// compared.
bool nearClear(QRgb c)
{
    return std::abs(qRed(c) - qRed(kClear)) <= 2 && std::abs(qGreen(c) - qGreen(kClear)) <= 2 &&
           std::abs(qBlue(c) - qBlue(kClear)) <= 2;
}

// Until the widget hides (a timer does it), at most two seconds.
bool waitHidden(QWidget* w)
{
    // 100 waits of 20 ms. qWait keeps the event loop running, which the hiding timer needs in
    // order to fire; a plain sleep would block it.
    for (int i = 0; i < 100 && !w->isHidden(); ++i)
        QTest::qWait(20);
    return w->isHidden();
}

// Pixels of a 3 x 3 square around (x, y) that differ between the two pictures.
int changedAround(const QImage& a, const QImage& b, int x, int y)
{
    // The result runs from 0 to 9. The point must lie at least one pixel inside both pictures, as
    // the neighbours are read without a range check.
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            n += a.pixel(x + dx, y + dy) != b.pixel(x + dx, y + dy) ? 1 : 0;
    return n;
}

// Holds the views by unique_ptr so that a test can open just those it needs. The layout view is to
// be closed through closeLayout, which frees GL objects while its context still exists.
class ViewsGl : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with views that were never opened.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
    }
    void TearDown() override
    {
        // The views go before the base fixture takes down what they were working on.
        closeLayout();
        preview.reset();
        slice.reset();
        ViewTest::TearDown();
    }
    // Shown at 600 x 400, looking from above.
    template <typename View>
    void open(std::unique_ptr<View>& view)
    {
        view = std::make_unique<View>();
        view->resize(600, 400);
        view->show();
        // The context is there only once the window has been shown. A failed ASSERT returns from
        // this function alone, which is why callers wrap open in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_NE(view->context(), nullptr);
        topView(view->camera);
    }
    // The order matters: the parts are dropped first, so their meshes become unused, then the
    // purge lets go of the meshes, and the flush deletes what was left for GL. All of it runs
    // before the view and its context go. After this call first, second and third must not be
    // used.
    void closeLayout()
    {
        if (layout && layout->context()) {
            // GL objects can be deleted only while a context that owns them is current.
            layout->makeCurrent();
            PartsManager::parts().clear();
            bvk::MeshesManager::purgeUnused({});
            gf_flushGlGarbage();
            layout->doneCurrent();
        }
        layout.reset();
    }
    // Parts of 40, 20 and 20 mm centred at x = -60, 0 and 70 (window x 240, 300, 370), y = 0.
    void threeParts()
    {
        first = addMesh(boxMesh({-80, -20, 0}, {-40, 20, 40}), "a.stl");
        second = addMesh(boxMesh({-10, -10, 0}, {10, 10, 20}), "b.stl");
        third = addMesh(boxMesh({60, -10, 0}, {80, 10, 20}), "c.stl");
        doc->selectPart(0, false);
    }
    // Valid only after threeParts, as the pointers are null until then.
    std::vector<bool> selection() const { return {first->slct != 0, second->slct != 0, third->slct != 0}; }

    std::unique_ptr<ProbeLayoutView> layout;
    std::unique_ptr<PreviewWidgetGL> preview;
    std::unique_ptr<Slice2dWidgetGL> slice;
    Part3D* first = nullptr;
    Part3D* second = nullptr;
    Part3D* third = nullptr;
};

} // namespace

TEST_F(ViewsGl, LayoutViewDrawsAPartAndAClickSelectsIt)
{
    ASSERT_NO_FATAL_FAILURE(open(layout));
    // Taken before the parts exist, as the base that the later picture is compared with.
    const QImage empty = layout->grabFramebuffer();
    threeParts();
    const QImage picture = layout->grabFramebuffer();
    // Beside the origin's axes, which lie over the second part's centre.
    EXPECT_EQ(changedAround(empty, picture, 306, 206), 9);
    // Window (246, 206) is world (-53.5, -5.5), inside the first part, which spans x from -80 to
    // -40. The next point, (300, 350), is world y -149.5, far from every part.
    EXPECT_EQ(changedAround(empty, picture, 246, 206), 9);
    EXPECT_EQ(changedAround(empty, picture, 300, 350), 0);

    // World (0.5, 0.5), on the second part. Press and release at one point make a click and not a
    // band.
    press(layout.get(), {300, 200}, Qt::LeftButton);
    release(layout.get(), {300, 200}, Qt::LeftButton);
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(layout->sizeLabel(0)->text(), QStringLiteral("X=20.000"));
    EXPECT_EQ(layout->sizeLabel(2)->text(), QStringLiteral("Z=20.000"));
    EXPECT_EQ(layout->sizeLabel(3)->text(), QStringLiteral("N=1"));
    // The view is really shown here, so the label can be asked for true visibility.
    EXPECT_TRUE(layout->sizeLabel(3)->isVisible());

    // Empty space, no multi-select: everything deselected, labels hidden.
    press(layout.get(), {300, 350}, Qt::LeftButton);
    release(layout.get(), {300, 350}, Qt::LeftButton);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(layout->sizeLabel(0)->isHidden());
}

// The band covers world x from -100 to 20 and y from -50 to 50. The first two parts lie wholly
// inside, while the third starts at x = 60.
TEST_F(ViewsGl, BandAroundTwoOfThreePartsSelectsTwo)
{
    threeParts();
    ASSERT_NO_FATAL_FAILURE(open(layout));
    ViewState::instance().multiSelect = 1;
    // The press has to hit empty space for the band to start, and the label appears at once,
    // before any move.
    press(layout.get(), {200, 150}, Qt::LeftButton);
    EXPECT_TRUE(layout->bandLabel()->isVisible());
    move(layout.get(), {320, 250}, Qt::LeftButton);
    EXPECT_EQ(layout->bandLabel()->geometry(), QRect(200, 150, 120, 100));
    release(layout.get(), {320, 250}, Qt::LeftButton);
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(layout->sizeLabel(3)->text(), QStringLiteral("N=2"));
    // The label outlives the release, as a timer hides it, so the test waits.
    EXPECT_TRUE(waitHidden(layout->bandLabel()));
}

TEST_F(ViewsGl, SmallBandPassesTheDragTestButSelectsNothing)
{
    threeParts();
    // The third part is selected beforehand, so both a lost selection and a wrongly added part
    // would show.
    doc->selectPart(third->id, true);
    ASSERT_NO_FATAL_FAILURE(open(layout));
    ViewState::instance().multiSelect = 1;
    // Ctrl on empty space keeps the selection; the band then spans 6 x 4 over the second part.
    press(layout.get(), {297, 170}, Qt::LeftButton, Qt::ControlModifier);
    move(layout.get(), {303, 174}, Qt::LeftButton, Qt::ControlModifier);
    // 6 + 4 = 10 pixels pass the drag test, so the label follows the mouse, yet the selection must
    // stay as it was.
    EXPECT_EQ(layout->bandLabel()->geometry(), QRect(297, 170, 6, 4));
    release(layout.get(), {303, 174}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true}));

    // 5 pixels in all: not even a band.
    press(layout.get(), {297, 170}, Qt::LeftButton, Qt::ControlModifier);
    move(layout.get(), {300, 172}, Qt::LeftButton, Qt::ControlModifier);
    // The label is 5 x 5 and not 3 x 2: the move of 3 + 2 pixels stays below the drag limit and
    // does not resize it.
    EXPECT_EQ(layout->bandLabel()->geometry(), QRect(297, 170, 5, 5));
    release(layout.get(), {300, 172}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(waitHidden(layout->bandLabel()));
}

// The busy flag stops painting only. Presses must still reach the operation and, if it refuses
// them, the part pick.
TEST_F(ViewsGl, BusyLayoutViewDrawsNothingButPassesInput)
{
    threeParts();
    ASSERT_NO_FATAL_FAILURE(open(layout));
    PressProbe probe;
    probe.activate();
    AxisSettings::instance().markerScale = 123.f;
    GlSettings::instance().sceneBusy = true;
    // Grabbing the frame runs paintGL; the marker value set above would change if it went on to
    // draw.
    layout->grabFramebuffer();
    EXPECT_EQ(AxisSettings::instance().markerScale, 123.f);
    press(layout.get(), {300, 200}, Qt::LeftButton);
    release(layout.get(), {300, 200}, Qt::LeftButton);
    EXPECT_EQ(probe.presses, 1);
    EXPECT_EQ(probe.releases, 1);

    // The operation refuses: the click falls through to the part pick.
    probe.take = false;
    press(layout.get(), {300, 200}, Qt::LeftButton);
    // Picking works although the flag is still set, so it does not depend on the scene being
    // painted.
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false}));
    GlSettings::instance().sceneBusy = false;
    layout->grabFramebuffer();
    // The first paint after the flag is cleared sets the marker scale from the camera distance
    // again, which proves that 123 was kept by the flag.
    EXPECT_FLOAT_EQ(AxisSettings::instance().markerScale, layout->camera->distance * 0.0025f);
    // The probe is a local object, so its activation is ended while it still exists.
    bvk::Function3D::endFunction();
}

TEST_F(ViewsGl, HiddenOrClosingLayoutViewPicksNothing)
{
    threeParts();
    ASSERT_NO_FATAL_FAILURE(open(layout));
    EXPECT_TRUE(layout->canPick());
    // Hiding keeps the view and its camera but must turn picking off, so neither the click nor the
    // hover below may change the selection.
    layout->hide();
    EXPECT_FALSE(layout->canPick());
    press(layout.get(), {300, 200}, Qt::LeftButton);
    release(layout.get(), {300, 200}, Qt::LeftButton);
    move(layout.get(), {310, 200}, Qt::NoButton);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false}));
    // Label refreshes need no context.
    updateLayoutView(true);
    layout->show();
    // Picking comes back once the window is exposed again, without the view being made anew.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(layout.get()));
    press(layout.get(), {300, 200}, Qt::LeftButton);
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false}));
}

TEST_F(ViewsGl, PreviewTakesTenPartsAndShowsOnlyAxesWhileBusy)
{
    ASSERT_NO_FATAL_FAILURE(open(preview));
    preview->setViewKind(9);
    preview->resize(300, 300);
    // Lets the event loop deliver the resize before the parts are fitted to the new size.
    QTest::qWait(20);
    std::vector<Part3D*> parts;
    for (int i = 0; i < 11; ++i)
        parts.push_back(addMesh(boxMesh({i * 20.f, 0, 0}, {i * 20.f + 10, 10, 10}), "p.stl"));
    // Id 0 with true selects every part. Of the 11, ten are taken and the last one is refused with
    // a single notice.
    doc->selectPart(0, true);
    ASSERT_EQ(preview->items.size(), 10u);
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("由于零件数量太多，小窗预览已自动优化")});

    // One part: centred and filling the view; the layout camera turns it.
    messages.clear();
    // Selecting with true adds to the selection, so it is cleared first to leave just one part.
    doc->selectPart(0, false);
    doc->selectPart(parts[3]->id, true);
    ASSERT_EQ(preview->items.size(), 1u);
    EXPECT_TRUE(messages.isEmpty());
    // The preview takes its direction from this camera, so it is turned to look down although no
    // layout view is open.
    topView(bvk::CameraGL::cameraFor(0));
    const QImage shown = preview->grabFramebuffer();
    // Off both axes, yet inside the part: a 10 mm cube has the diagonal 17.32, a side of 300
    // scales it by about 17.3, and its top face reaches some 87 pixels from the centre.
    const QPoint inside(shown.width() / 2 + 20, shown.height() / 2 + 20);
    EXPECT_FALSE(nearClear(shown.pixel(inside)));

    GlSettings::instance().sceneBusy = true;
    const QImage busy = preview->grabFramebuffer();
    GlSettings::instance().sceneBusy = false;
    EXPECT_TRUE(nearClear(busy.pixel(inside)));
    // The axes from the centre, 0.3 of the side long.
    int axisPixels = 0;
    // Samples 75 pixels of the centre row. An axis of 0.3 * 300 = 90 pixels covers them all, and
    // the limit of 60 leaves some slack.
    for (int x = shown.width() / 2 + 5; x < shown.width() / 2 + 80; ++x)
        axisPixels += nearClear(busy.pixel(x, shown.height() / 2)) ? 0 : 1;
    EXPECT_GT(axisPixels, 60);

    // No items: axes only.
    emit doc->partsChanged(false);
    EXPECT_TRUE(nearClear(preview->grabFramebuffer().pixel(inside)));
}

TEST_F(ViewsGl, SliceViewShowsTheLayerAndMeasuresTenMillimetres)
{
    ASSERT_NO_FATAL_FAILURE(open(slice));
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    g_sliceViewMode = 1;
    SliceLayer layer; // the section of a 20 mm cube centred on the platform
    // The contour has 1000 units a millimetre, so its sides at -10000 and 10000 fall on window x
    // 290 and 310 and y 190 and 210.
    layer.contours[1].addOuterPath({{-10000, -10000}, {10000, -10000}, {10000, 10000}, {-10000, 10000}});
    layer.setMidHeight(5000);
    const QImage empty = slice->grabFramebuffer();
    slicer->currentLayer = &layer;
    const QImage shown = slice->grabFramebuffer();
    GlSettings::instance().sceneBusy = true;
    const QImage busy = slice->grabFramebuffer();
    GlSettings::instance().sceneBusy = false;
    // The layer is a local object, so the slicer lets go of it before the test ends.
    slicer->currentLayer = nullptr;
    EXPECT_GT(changedAround(empty, shown, 290, 200), 0);
    EXPECT_GT(changedAround(empty, shown, 300, 190), 0);
    // The centre stays as in the empty picture while the sides change: the section is drawn as an
    // outline, not filled.
    EXPECT_EQ(changedAround(empty, shown, 300, 200), 0);
    EXPECT_EQ(changedAround(empty, busy, 290, 200), 0);
    shown.save(QDir::temp().filePath(QStringLiteral("lam_slice_view.png")));

    slicer->enableDist(true);
    press(slice.get(), {250, 300}, Qt::LeftButton);
    move(slice.get(), {260, 300}, Qt::NoButton);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("L: 10.000 mm"));
    const QImage line = slice->grabFramebuffer();
    // Halfway between the start at 250 and the hover point at 260, so the white pixel belongs to
    // the measuring line.
    EXPECT_EQ(line.pixel(255, 300), qRgb(255, 255, 255));
}

// Each round opens all three views, paints them and destroys them, so anything a view leaves
// behind in shared state meets the next round's new contexts.
TEST_F(ViewsGl, ViewsMadeAndDestroyedTwentyTimes)
{
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NO_FATAL_FAILURE(open(layout));
        ASSERT_NO_FATAL_FAILURE(open(preview));
        ASSERT_NO_FATAL_FAILURE(open(slice));
        // Painting makes the views create their GL resources, so that their destruction has
        // something to free.
        layout->grabFramebuffer();
        preview->grabFramebuffer();
        slice->grabFramebuffer();
        closeLayout();
        preview.reset();
        slice.reset();
        EXPECT_EQ(Layout3dWidgetGL::instance(), nullptr);
        // The texture name is shared state and must be back to 0, as a name from a destroyed
        // context means nothing in the next one.
        EXPECT_EQ(BaseSettings::instance().logoTexture, 0u);
    }
}
