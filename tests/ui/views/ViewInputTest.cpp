// The three views without a GL context (never shown): camera buttons, size labels, the slice
// view's measuring clicks and the hidden preview. A view without a context makes no GL call:
// left clicks and hovers of the layout view do nothing then.

#include "tests/ui/views/ViewFixtures.h"

#include "ui/state/AppState.h"

#include <QLabel>

namespace {

// Absolute tolerance of 1e-5 on each component, so rounding left by recomputing a camera vector
// does not count as movement. The camera tests below decide "moved" and "stayed" through this one
// comparison.
bool sameVector(const bvk::Point<3, float>& a, const bvk::Point<3, float>& b)
{
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

class ViewInput : public ViewTest
{
};

} // namespace

// The four cases cover both settings with both buttons. Right orbits and middle pans while the
// setting is false, and the roles trade places when it is true.
TEST_F(ViewInput, LayoutViewOrbitsAndPansByTheMouseSetting)
{
    Layout3dWidgetGL view;
    bvk::CameraGL* camera = view.camera;
    struct Case { bool swap; Qt::MouseButton button; bool orbits; };
    const Case cases[] = {
        {false, Qt::RightButton, true},
        {false, Qt::MiddleButton, false},
        {true, Qt::RightButton, false},
        {true, Qt::MiddleButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mouse " << c.swap << " button " << int(c.button));
        // The setting lives in a singleton and has to be in place before the press.
        // ViewTest::TearDown puts it back to false after the last case.
        GlSettings::instance().mouse = c.swap;
        // The previous case left the camera turned or shifted, so it is reset before the vectors
        // to compare with are taken.
        camera->resize(600, 400, 1000);
        camera->setView(6);
        const bvk::Point<3, float> direction = camera->direction;
        const bvk::Point<3, float> centre = camera->centre;
        // 40 + 30 = 70 pixels, far beyond the 6 at which a held button starts to move the camera.
        drag(&view, {300, 200}, {340, 230}, c.button);
        // An orbit turns about the platform centre, so it may move the view centre too.
        EXPECT_EQ(!sameVector(direction, camera->direction), c.orbits);
        // A pan is pinned from both sides: the direction must stay and the centre must move.
        if (!c.orbits)
            EXPECT_FALSE(sameVector(centre, camera->centre));
    }
}

// The distance is the sum of both axes, counted from the press and not from the previous event. 3
// + 2 = 5 is kept back, 4 + 2 = 6 moves the camera. The second event is just one pixel from the
// first, so measuring from event to event would never reach the limit.
TEST_F(ViewInput, SmallMovesAddUpBeforeTheCameraMoves)
{
    Layout3dWidgetGL view;
    bvk::CameraGL* camera = view.camera;
    camera->resize(600, 400, 1000);
    camera->setView(0);
    const bvk::Point<3, float> centre = camera->centre;
    press(&view, {300, 200}, Qt::MiddleButton);
    move(&view, {303, 202}, Qt::MiddleButton); // 5 pixels: kept back
    EXPECT_TRUE(sameVector(centre, camera->centre));
    move(&view, {304, 202}, Qt::MiddleButton); // 6 from the press
    EXPECT_FALSE(sameVector(centre, camera->centre));
    release(&view, {304, 202}, Qt::MiddleButton);
}

TEST_F(ViewInput, SizeLabelsFollowTheSelectionAndHideForAnOperation)
{
    // Fractions that show the three fixed decimals: 12.5 becomes 12.500 and 7.25 becomes 7.250.
    Part3D* a = addMesh(boxMesh({0, 0, 0}, {12.5f, 20, 7.25f}), "a.stl");
    Part3D* b = addMesh(boxMesh({30, 0, 0}, {40, 10, 10}), "b.stl");
    doc->updateSelectionBox(false);
    Layout3dWidgetGL view;
    const auto shown = [&view] {
        std::vector<bool> out;
        // isHidden() and not isVisible(): the view itself is never shown, so its child labels
        // could never be visible, while their own hidden flag still follows the rule under test.
        for (int i = 0; i < 4; ++i)
            out.push_back(!view.sizeLabel(i)->isHidden());
        return out;
    };
    // Id 0 with false deselects every part, which must hide all four labels.
    doc->selectPart(0, false);
    EXPECT_EQ(shown(), std::vector<bool>(4, false));

    doc->selectPart(a->id, true); // selectChanged refreshes the labels
    EXPECT_EQ(shown(), std::vector<bool>(4, true));
    EXPECT_EQ(view.sizeLabel(0)->text(), QStringLiteral("X=12.500"));
    EXPECT_EQ(view.sizeLabel(1)->text(), QStringLiteral("Y=20.000"));
    EXPECT_EQ(view.sizeLabel(2)->text(), QStringLiteral("Z=7.250"));
    EXPECT_EQ(view.sizeLabel(3)->text(), QStringLiteral("N=1"));

    doc->selectPart(b->id, true);
    // The size is that of the common box, not a sum: a reaches from 0 to 12.5 and b from 30 to 40,
    // so X runs from 0 to 40.
    EXPECT_EQ(view.sizeLabel(0)->text(), QStringLiteral("X=40.000"));
    EXPECT_EQ(view.sizeLabel(3)->text(), QStringLiteral("N=2"));

    // Setting the type alone does not touch the labels. They are worked out again when
    // updateLayoutView is called with true.
    bvk::currentOperationType = bvk::FUNC_CLIP;
    updateLayoutView(true);
    EXPECT_EQ(shown(), std::vector<bool>(4, false));
    bvk::currentOperationType = 0;
    updateLayoutView(false); // a repaint alone leaves the labels
    EXPECT_EQ(shown(), std::vector<bool>(4, false));
    updateLayoutView(true);
    EXPECT_EQ(shown(), std::vector<bool>(4, true));
}

// The repaint hooks are called before the views exist and again after they are gone. Both times
// they must cope with a null instance().
TEST_F(ViewInput, RepaintHooksDoNothingWithoutTheirViews)
{
    updateLayoutView(true);
    updatePreviewView(true);
    EXPECT_EQ(Layout3dWidgetGL::instance(), nullptr);
    {
        // The inner scope ends the life of both views. Their destruction has to clear the instance
        // pointers, or the hooks called below would reach dead widgets.
        Layout3dWidgetGL layout;
        PreviewWidgetGL preview;
        EXPECT_EQ(Layout3dWidgetGL::instance(), &layout);
        EXPECT_EQ(PreviewWidgetGL::instance(), &preview);
    }
    EXPECT_EQ(Layout3dWidgetGL::instance(), nullptr);
    EXPECT_EQ(PreviewWidgetGL::instance(), nullptr);
    updateLayoutView(true);
    updatePreviewView(true);
}

TEST_F(ViewInput, WithoutContextClicksPickNothingButTheCameraStillMoves)
{
    Part3D* a = addMesh(boxMesh({-10, -10, 0}, {10, 10, 10}), "a.stl");
    // Selected beforehand, so a left click wrongly taken for one on empty space would show up as a
    // lost selection.
    selectOnly({a});
    doc->updateSelectionBox(false);
    PressProbe probe;
    // The probe takes every press by default, so a left click that got as far as the current
    // operation would be counted.
    probe.activate();
    // With multi-select on, a left press in a view that can pick shows the band label. Its staying
    // hidden proves that the press ended earlier.
    ViewState::instance().multiSelect = 1;
    Layout3dWidgetGL view;
    ASSERT_FALSE(view.canPick());
    topView(view.camera);
    press(&view, {300, 200}, Qt::LeftButton);
    move(&view, {340, 240}, Qt::LeftButton);
    release(&view, {340, 240}, Qt::LeftButton);
    move(&view, {320, 220}, Qt::NoButton);
    EXPECT_EQ(probe.presses, 0);
    EXPECT_EQ(probe.releases, 0);
    EXPECT_TRUE(a->slct);
    EXPECT_TRUE(view.bandLabel()->isHidden());
    const bvk::Point<3, float> centre = view.camera->centre;
    // Panning needs only the camera and no GL. The mouse setting is false from SetUp, so the
    // middle button is the one that pans.
    drag(&view, {300, 200}, {340, 200}, Qt::MiddleButton);
    EXPECT_FALSE(sameVector(centre, view.camera->centre));
}

TEST_F(ViewInput, BusyLayoutViewDrawsNothing)
{
    ProbeLayoutView view;
    // A normal paint overwrites markerScale with a value from the camera distance, so this
    // arbitrary number survives only if paintGL returns early.
    AxisSettings::instance().markerScale = 123.f;
    GlSettings::instance().sceneBusy = true;
    view.paintGL(); // no context: any GL call would fail here
    EXPECT_EQ(AxisSettings::instance().markerScale, 123.f);
    // The flag is in a singleton and would outlive this view, so it is cleared here.
    GlSettings::instance().sceneBusy = false;
}

// Walks the measuring cycle: the first click sets distPoints[0], hovering reports the length, the
// second click sets distPoints[1], and a third starts over. At one pixel a millimetre the pixel
// offsets read directly as lengths.
TEST_F(ViewInput, SliceViewClicksGoStartEndNewStart)
{
    Slice2dWidgetGL view;
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    topView(view.camera);
    using bvk::Slicer2D;

    // Measuring off: clicks and moves change nothing.
    press(&view, {300, 200}, Qt::LeftButton);
    move(&view, {310, 200}, Qt::NoButton);
    EXPECT_FALSE(Slicer2D::isDistPointSet(slicer->distPoints[0]));
    EXPECT_TRUE(messages.isEmpty());

    slicer->enableDist(true);
    press(&view, {300, 200}, Qt::LeftButton);
    EXPECT_TRUE(Slicer2D::isDistPointSet(slicer->distPoints[0]));
    EXPECT_FALSE(Slicer2D::isDistPointSet(slicer->distPoints[1]));
    // Later points are compared with this one, so the test does not depend on where window x 300
    // lies in the world.
    const float x0 = slicer->distPoints[0].x;
    move(&view, {310, 200}, Qt::NoButton);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("L: 10.000 mm"));
    // Straight down from the start by 30. The length is taken from the start point: from the last
    // hover at (310, 200) it would be about 31.6.
    move(&view, {300, 230}, Qt::NoButton);
    EXPECT_EQ(messages.last(), QStringLiteral("L: 30.000 mm"));

    press(&view, {340, 200}, Qt::LeftButton); // the end
    EXPECT_TRUE(Slicer2D::isDistPointSet(slicer->distPoints[1]));
    EXPECT_NEAR(slicer->distPoints[1].x - x0, 40.f, 1e-3f);
    EXPECT_FALSE(Slicer2D::isDistPointSet(slicer->distPoints[2])); // the hover point went
    const int said = messages.size();
    move(&view, {350, 200}, Qt::NoButton); // both points set: no length
    EXPECT_EQ(messages.size(), said);

    // 320 - 300 = 20 from the first start. The old end must be cleared too, or the new start would
    // already have a finished measure.
    press(&view, {320, 200}, Qt::LeftButton); // a new start
    EXPECT_NEAR(slicer->distPoints[0].x - x0, 20.f, 1e-3f);
    EXPECT_FALSE(Slicer2D::isDistPointSet(slicer->distPoints[1]));
}

// The button that would orbit the layout view does nothing here, so the direction must hold in all
// four cases and the centre moves just for the panning button.
TEST_F(ViewInput, SliceViewPansWithOneButtonAndNeverOrbits)
{
    Slice2dWidgetGL view;
    bvk::CameraGL* camera = view.camera;
    struct Case { bool swap; Qt::MouseButton button; bool pans; };
    const Case cases[] = {
        {false, Qt::RightButton, false},
        {false, Qt::MiddleButton, true},
        {true, Qt::RightButton, true},
        {true, Qt::MiddleButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mouse " << c.swap << " button " << int(c.button));
        GlSettings::instance().mouse = c.swap;
        topView(camera);
        const bvk::Point<3, float> direction = camera->direction;
        const bvk::Point<3, float> centre = camera->centre;
        drag(&view, {300, 200}, {340, 230}, c.button);
        EXPECT_TRUE(sameVector(direction, camera->direction));
        EXPECT_EQ(!sameVector(centre, camera->centre), c.pans);
    }
}

TEST_F(ViewInput, HiddenPreviewIgnoresTheSelection)
{
    Part3D* a = addMesh(boxMesh({0, 0, 0}, {10, 10, 10}), "a.stl");
    Part3D* b = addMesh(boxMesh({20, 0, 0}, {30, 10, 10}), "b.stl");
    PreviewWidgetGL preview;
    // Kind 9 follows the selection and applies the limits; kind 0, used in the next test, does
    // not.
    preview.setViewKind(9);
    ASSERT_TRUE(preview.addItem(a->meshEntry(true), a->trfm));
    // A shown preview would swap its item for b here. This one is never shown, so it must keep a
    // even when asked to refresh.
    doc->selectPart(b->id, true);
    updatePreviewView(true);
    ASSERT_EQ(preview.items.size(), 1u);
    EXPECT_EQ(preview.items[0].mesh, a->meshEntry(false));

    // partsChanged empties it, whatever it says.
    emit doc->partsChanged(false);
    EXPECT_TRUE(preview.items.empty());
}

TEST_F(ViewInput, PreviewFaceLimitAndClipRule)
{
    PreviewWidgetGL preview;
    preview.setViewKind(9);
    bvk::MeshData3D limit;
    // Default faces without vertices are enough, as the count decides. Exactly kPreviewMaxFaces is
    // still taken, one more is refused with a notice.
    limit.mesh.faces.resize(kPreviewMaxFaces);
    bvk::MeshData3D over;
    over.mesh.faces.resize(kPreviewMaxFaces + 1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(preview.addItem(&limit, identity));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_FALSE(preview.addItem(&over, identity));
    EXPECT_EQ(preview.items.size(), 1u);
    EXPECT_EQ(messages, QStringList{QString::fromUtf8("由于模型数据太大，小窗预览已自动优化")});
    EXPECT_FALSE(preview.addItem(nullptr, identity));

    // Not following: no limit.
    preview.setViewKind(0);
    // The same mesh that was refused above, so the view kind alone makes the difference.
    EXPECT_TRUE(preview.addItem(&over, identity));

    // Slice parts stay out while the plane clip is current.
    bvk::MeshData3D layers;
    // One layer entry is enough to make this mesh kind 2.
    layers.layers.layers[1].z = 0.1f;
    ASSERT_EQ(layers.kind(), 2);
    bvk::currentOperationType = bvk::FUNC_CLIP;
    EXPECT_FALSE(preview.addItem(&layers, identity));
    // The same mesh is taken under another operation, so the refusal belongs to the clip and not
    // to operations in general.
    bvk::currentOperationType = bvk::FUNC_MEASURE;
    EXPECT_TRUE(preview.addItem(&layers, identity));
    bvk::currentOperationType = 0;
    // The items point to the meshes above, which are declared after the preview and so destroyed
    // before it. The list is emptied first to leave no item with a dead mesh.
    preview.items.clear();
}

// Three trees of three make 9 items, the fourth part is the tenth, and its two children are
// refused with one notice each.
TEST_F(ViewInput, ChildPartsCountTowardsTheTenItems)
{
    PreviewWidgetGL preview;
    preview.setViewKind(9);
    // Four parts with two children each: the fourth part's children are refused.
    std::vector<Part3D*> tops;
    for (int i = 0; i < 4; ++i) {
        // Tops start at x = 0, 30, 60 and 90 and are 10 wide, so the fourth ends at 100, the
        // expected right side of the box.
        Part3D* top = addMesh(boxMesh({i * 30.f, 0, 0}, {i * 30.f + 10, 10, 10}), "top.stl");
        for (int k = 0; k < 2; ++k)
            ASSERT_NE(PartsManager::addSubPart(boxMesh({i * 30.f, 0, 10.f + k}, {i * 30.f + 5, 5, 11.f + k}), top->id, -1),
                      nullptr);
        tops.push_back(top);
    }
    for (Part3D* top : tops)
        preview.addPartTree(top);
    EXPECT_EQ(preview.items.size(), 10u);
    EXPECT_EQ(messages.size(), 2);
    // The box holds the parts taken: up to the fourth part itself.
    EXPECT_FLOAT_EQ(preview.itemsBox.x1, 100.f);
}
