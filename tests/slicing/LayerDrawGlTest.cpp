// The slice view's scan player in a real GL context, judged by the pixels under the segments.

#include <GL/gl.h>

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "slicing/LayersManager.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/GlFixture.h"

#include <array>

namespace {

const uint32_t kClear = gf_rgba(20, 30, 40);
const uint32_t kPath = gf_rgba(200, 10, 10);
const uint32_t kJump = gf_rgba(10, 200, 10);
const uint32_t kDot = gf_rgba(250, 250, 0);

class LayerDraw : public GlFixture
{
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        usePixelProjection();
        clear(kClear);

        SliceSettings& s = SliceSettings::instance();
        m_saved = {s.nrml_jump, PartSettings::instance().tool, s.showPaths, s.showJumps};
        s.nrml_jump = kJump;
        PartSettings::instance().tool = kDot;
        AxisSettings::instance().markerScale = 0.004f; // markers of radius 4
        bvk::LayersManager manager; // installs the slice view's painter

        // An exposure along y = 40, a jump up to y = 200, an exposure back along y = 200.
        LayerScanPath p;
        p.colour = kPath;
        p.points = {{40, 40, 2}, {200, 40, 1}, {200, 200, 0}, {40, 200, 1}};
        m_layer.paths.push_back(p);
        bvk::LayersManager::displayList() = {&m_layer.paths.front()};
    }
    void TearDown() override
    {
        SliceSettings& s = SliceSettings::instance();
        s.nrml_jump = m_saved[0];
        PartSettings::instance().tool = m_saved[1];
        s.showPaths = uint8_t(m_saved[2]);
        s.showJumps = uint8_t(m_saved[3]);
        bvk::LayersManager::displayList().clear();
        bvk::LayersManager::segmentPainter = nullptr;
        GlFixture::TearDown();
    }

    SliceLayer m_layer;
    std::array<uint32_t, 4> m_saved{};
};

} // namespace

TEST_F(LayerDraw, SwitchesChooseExposuresAndJumps)
{
    struct Case { uint8_t paths, jumps; uint32_t bottom, side, top; };
    const Case cases[] = {
        {1, 0, kPath, kClear, kPath},
        {0, 1, kClear, kJump, kClear},
        {1, 1, kPath, kJump, kPath},
        {0, 0, kClear, kClear, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "paths " << int(c.paths) << " jumps " << int(c.jumps));
        SliceSettings::instance().showPaths = c.paths;
        SliceSettings::instance().showJumps = c.jumps;
        clear(kClear);
        m_layer.drawScanDots(4); // the whole path; its marker sits on (40, 200)
        EXPECT_EQ(pixel(120, 40), c.bottom);
        EXPECT_EQ(pixel(200, 120), c.side);
        EXPECT_EQ(pixel(120, 200), c.top);
    }
}

TEST_F(LayerDraw, TheLaserPositionGetsAMarker)
{
    SliceSettings::instance().showPaths = 1;
    SliceSettings::instance().showJumps = 1;
    m_layer.drawScanDots(2); // stops on the path's second point
    EXPECT_EQ(pixel(120, 40), kPath);
    EXPECT_EQ(pixel(200, 120), kClear);
    EXPECT_EQ(pixel(200, 40), kDot);
    EXPECT_EQ(pixel(202, 41), kDot); // filled, not only its outline
    EXPECT_EQ(pixel(40, 40), kPath);

    clear(kClear);
    m_layer.drawScanDots(0);
    EXPECT_EQ(pixel(200, 40), kClear);
    EXPECT_EQ(pixel(120, 40), kClear);
}

TEST_F(LayerDraw, TheSlicerDrawsTheShownDotsAndTheDistanceLine)
{
    SliceSettings::instance().showPaths = 1;
    SliceSettings::instance().showJumps = 1;
    // The same path in micrometres: the slicer scales the layer to millimetres.
    SliceLayer layer;
    LayerScanPath p = m_layer.paths.front();
    for (LayerScanPoint& q : p.points) {
        q.x *= 1000;
        q.y *= 1000;
    }
    layer.paths.push_back(p);
    // Made first: making the slicer empties the display list.
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    bvk::LayersManager manager; // the slicer's painter again: the fixture's teardown removes it
    bvk::LayersManager::displayList() = {&layer.paths.front()};
    slicer->currentLayer = &layer;
    g_sliceViewMode = 2;

    slicer->setShownDots(0);
    clear(kClear);
    slicer->draw();
    EXPECT_EQ(pixel(120, 40), kClear);
    EXPECT_EQ(pixel(120, 200), kClear);

    // The whole path: the layer's own dot count.
    layer.refreshColours(true);
    layer.paths.front().colour = kPath;
    ASSERT_GT(layer.maxDots, 0);
    slicer->setShownDots(layer.maxDots);
    clear(kClear);
    slicer->draw();
    EXPECT_EQ(pixel(120, 40), kPath);
    EXPECT_EQ(pixel(120, 200), kPath);

    // Distance tool: a line from the first point to the moving one, white, over the layer.
    slicer->setShownDots(0);
    slicer->enableDist(true);
    slicer->addDistPoint(bvk::Point<3, float>(40, 120, 0));
    slicer->hoverDistPoint(bvk::Point<3, float>(200, 120, 0));
    clear(kClear);
    slicer->draw();
    EXPECT_EQ(pixel(120, 120), gf_rgba(255, 255, 255));
    slicer->enableDist(false);
    clear(kClear);
    slicer->draw();
    EXPECT_EQ(pixel(120, 120), kClear);

    slicer->currentLayer = nullptr;
    slicer->shownDots = 0;
    g_sliceViewMode = 1;
}
