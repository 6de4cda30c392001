// The support operation's x-ray plane in a real view: two 20 mm square boxes seen from above,
// one pixel a millimetre (world (k + 0.5, m + 0.5) is window (300 + k, 200 - m)); the lower
// box spans z 0 .. 2 left of the origin, the upper one z 3 .. 5 right of it.

#include "operations/OperationDispatch.h"
#include "operations/Support3D.h"
#include "scene/CameraGL.h"
#include "scene/WidgetGL_Interface.h"
#include "supports/SprtGenerator_.h"
#include "tests/operations/OperationViewGl.h"
#include "tests/scene/PlacedPart.h"
#include "tests/supports/SupportDoubles.h"

#include <QImage>
#include <QTest>

#include <memory>

using bvk::CameraGL;
using bvk::FacePick3D;
using bvk::Support3D;

namespace {

// Opens a real view on two boxes at different heights and checks by pixel colours and face picks
// what the x-ray plane hides, then checks rubber-band selection of support pivots. The boxes are
// added and selected before the view opens, and the operation is activated last, once it has the
// fixture's generator. Because the operation, the support context and the clip plane are shared
// beyond one test, the teardown puts them back after closing the view.
class XrayView : public OperationViewTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        lower = box(-30.0f, 0.0f, "lower.stl");
        upper = box(10.0f, 3.0f, "upper.stl");
        ASSERT_NE(lower, nullptr);
        ASSERT_NE(upper, nullptr);
        // Face picks consider selected parts only.
        selectOnly({lower, upper});

        ASSERT_NO_FATAL_FAILURE(openView());

        op = Support3D::instance();
        op->generator = &gen;
        op->activate();
    }
    void TearDown() override
    {
        // The generator's content is cleared through the callback, as part of closing the view
        // rather than after it.
        closeView([this] { gen.clearAll(); });
        // The shared operation would otherwise keep a pointer to gen, which is destroyed with the
        // fixture.
        op->generator = nullptr;
        // The context may still point to a StickParam that was local to the test body and is gone
        // by now.
        gf_supportContext() = bvk::SupportContext();
        GlSettings::instance().clipPlane[3] = 1.0;
        OperationTest::TearDown();
    }
    Part3D* box(float x0, float z0, const char* name)
    {
        bvk::Mesh3D mesh = makeBox(20, 20, 2);
        Part3D* part = doc->addPart(mesh, QString::fromUtf8(name), false);
        if (!part)
            return nullptr;
        PartsManager::translatePart(part->id, {x0, -10.0f, z0});
        // Brings the stored box in line with the transform after the move.
        part->computeBox(part->box, part->trfm);
        return part;
    }
    // Returns the id of the part under a window pixel, or 0 for a miss. The shared pick record is
    // read only after a hit, so the id of an earlier pick can't pass for a new one.
    int facePickAt(int x, int y)
    {
        const int p[2] = {x, y};
        view->makeCurrent();
        const bool ok = doc->pickFace(camera, p, true);
        view->doneCurrent();
        return ok ? FacePick3D::instance().part : 0;
    }

    supports_test::TestGenerator gen;
    Support3D* op = nullptr;
    Part3D* lower = nullptr;
    Part3D* upper = nullptr;
};

// Window pixels inside the lower box, the upper box and beside both.
const int kLower[2] = {280, 200};
// Window x 320 is world x 20.5 and window y 200 is world y 0.5, close to the middle of the upper
// box, which spans x 10 to 30.
const int kUpper[2] = {320, 200};
// World y 50.5 at the same x as kLower, well beyond the box edge at y 10.
const int kEmpty[2] = {280, 150};

} // namespace

TEST_F(XrayView, PlaneCutsAwayTheLowerBoxInViewAndPicks)
{
    // Taken while the platform is still drawn. The checks under the plane therefore compare pixels
    // read at that time instead of this colour.
    const QRgb background = shown(kEmpty[0], kEmpty[1]);
    const QRgb lowerShown = shown(kLower[0], kLower[1]);
    const QRgb upperShown = shown(kUpper[0], kUpper[1]);
    ASSERT_NE(lowerShown, background);
    ASSERT_NE(upperShown, background);
    EXPECT_EQ(facePickAt(kLower[0], kLower[1]), lower->id);

    // Height 2.5 lies between the lower box's top at 2 and the upper box's bottom at 3, so one box
    // vanishes whole and the other stays uncut.
    op->setXrayHeight(2.5);
    // Beside the boxes the platform is cut away as well: both show the cleared background.
    EXPECT_EQ(shown(kLower[0], kLower[1]), shown(kEmpty[0], kEmpty[1]));
    EXPECT_EQ(shown(kLower[0], kLower[1]), shown(590, 10));
    EXPECT_EQ(shown(kUpper[0], kUpper[1]), upperShown);
    EXPECT_EQ(facePickAt(kLower[0], kLower[1]), 0);
    EXPECT_EQ(facePickAt(kUpper[0], kUpper[1]), upper->id);

    // A negative height turns the plane off, and both the colours and the picks must return to
    // what they were.
    op->setXrayHeight(-1);
    EXPECT_EQ(shown(kLower[0], kLower[1]), lowerShown);
    EXPECT_EQ(shown(kUpper[0], kUpper[1]), upperShown);
    EXPECT_EQ(facePickAt(kLower[0], kLower[1]), lower->id);
}

TEST_F(XrayView, EStageModeKeepsThePlaneOff)
{
    const QRgb lowerShown = shown(kLower[0], kLower[1]);
    op->useEStage();
    // The same height that removes the lower box in the normal mode must have no effect here, in
    // the view or in picks.
    op->setXrayHeight(2.5);
    EXPECT_EQ(shown(kLower[0], kLower[1]), lowerShown);
    EXPECT_EQ(facePickAt(kLower[0], kLower[1]), lower->id);
}

TEST_F(XrayView, RubberBandPicksPivotsByTheirPickColours)
{
    bvk::StickParam param;
    gf_supportContext().currentSupportParam = &param;
    bvk::SprtPart_* object = gen.newSupportPart();
    gen.supportMap[lower->id] = object;
    auto* region = new supports_test::TestRegion;
    region->setFlags(bvk::SprtPivot_::kHand);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Each pivot gets a 20 mm square of two triangles at z 3 as its column. The one at x -100, y
    // 60 is centred near window pixel (200, 140), the middle of the left rectangle below.
    for (float x : {-100.0f, 100.0f}) {
        auto* pivot = supports_test::TestPivot::at({x, 60, 3}, {x, 60, 0}, bvk::SprtPivot_::kHand);
        const bvk::TriangleSoup soup = {{{{x - 10, 50, 3}, {x + 10, 50, 3}, {x + 10, 70, 3}}},
                                        {{{x - 10, 50, 3}, {x + 10, 70, 3}, {x - 10, 70, 3}}}};
        pivot->setColumnSoup(soup, identity);
        region->pivots.push_back(pivot);
    }
    object->freeRegions.push_back(region);
    // Must follow the setup of both pivots, since the selection finds them by their pick colours.
    gen.refreshPickIds();
    gen.setHandType(4, 0);
    auto selection = [region] {
        return std::vector<int>{region->pivots[0]->selected, region->pivots[1]->selected};
    };
    // Window rectangles (y from the top) around each pivot's column top.
    const QRect left(190, 130, 20, 20);
    const QRect right(390, 130, 20, 20);
    struct Row {
        QRect rect;
        bool append;
        std::vector<int> want;
    };
    // The rows build on each other: the second adds to the first row's selection, the third
    // replaces both, and the last covers no pivot and so clears everything.
    const Row rows[] = {
        {left, false, {1, 0}},
        {right, true, {1, 1}},
        {right, false, {0, 1}},
        {QRect(280, 300, 20, 20), false, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rect.x());
        bvk::OperationState::instance().pickRect = r.rect;
        op->beginRectPick(r.append);
        view->makeCurrent();
        EXPECT_FALSE(op->pickInRect(camera));
        view->doneCurrent();
        EXPECT_EQ(selection(), r.want);
    }
}
