// Support columns drawn in a real GL context, judged by the pixels under them.

#include <GL/glew.h>

#include "SupportDoubles.h"
#include "tests/scene/GlCamera.h"

using namespace supports_test;
using bvk::SprtPivot_;

namespace {

// The three colours differ, so one pixel tells an empty spot, an idle column and an active one
// apart.
const uint32_t kClear = gf_rgba(20, 30, 40);
const uint32_t kIdle = gf_rgba(10, 200, 30);
const uint32_t kActive = gf_rgba(220, 60, 70);

class SupportDrawGl : public GlCameraFixture
{
protected:
    bvk::StickParam param;

    void SetUp() override
    {
        GlCameraFixture::SetUp();
        gf_supportContext() = bvk::SupportContext();
        // The context keeps a plain pointer to this fixture's param, so TearDown resets the
        // context before the fixture is destroyed.
        gf_supportContext().currentSupportParam = &param;
        SprtSettings& s = SprtSettings::instance();
        s.idle = kIdle;
        s.actv = kActive;
        s.showGridPivots = s.showEdgePivots = false;
        clear(kClear);
        // Looking down on the platform.
        setCamera({0, 0, 50}, {0, 0, 0}, {0, 1, 0}, 5);
        // Pixels are compared for equality with kIdle and kActive, and lighting would shade those
        // colours.
        glDisable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    void TearDown() override
    {
        gf_supportContext() = bvk::SupportContext();
        GlCameraFixture::TearDown();
    }

    // A region of one pivot standing on the platform at (x, y), its column built.
    static void oneColumn(TestRegion& region, float x, float y, uint8_t flags)
    {
        region.setFlags(flags);
        region.pivots.push_back(TestPivot::at({x, y, 4}, {x, y, 0}, flags));
        region.rebuildPivots(gf_supportContext().frame);
        // ASSERT_TRUE needs a void function to return from, so the region is filled through a
        // reference instead of being returned.
        ASSERT_TRUE(region.pivots[0]->column.isPresent());
    }
};

TEST_F(SupportDrawGl, VisibleRegionsDrawTheirColumnsInTheirState)
{
    struct Case {
        uint8_t flags;
        bool showGrid, selected, twoSided;
        uint32_t expected;
    };
    // The first two rows differ only in showGrid, which takes the pixel from kClear to kIdle for
    // 0x20; the 0x10 rows draw with both switches off.
    const Case cases[] = {{0x20, false, false, false, kClear},
                          {0x20, true, false, false, kIdle},
                          {0x10, false, true, false, kActive},
                          {0x10, false, false, true, kIdle}};
    for (const Case& c : cases) {
        clear(kClear);
        SprtSettings::instance().showGridPivots = c.showGrid;
        gf_supportContext().twoSidedColumns = c.twoSided;
        TestRegion region;
        oneColumn(region, 1.0f, -1.0f, c.flags);
        region.pivots[0]->selected = c.selected;
        region.draw();
        EXPECT_EQ(pixelAt({1.0f, -1.0f, 0}), c.expected) << int(c.flags) << c.showGrid << c.selected << c.twoSided;
        // A second spot away from the column must stay clear, so a draw that floods the view fails
        // too.
        EXPECT_EQ(pixelAt({-2.0f, 2.0f, 0}), kClear);
    }
}

TEST_F(SupportDrawGl, PushedFrameDrawsSupportGeometryInPlace)
{
    // A quarter turn about (2, 0): the frame's (3, 0) lies at (2, 1) on the platform.
    gf_supportContext().frameAngle = 1.57079633f;
    setSupportFrame({2.0f, 0.0f});
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TestRegion region;
    region.setFlags(SprtPivot_::kHand);
    region.pivots.push_back(TestPivot::at({3, 0, 4}, {3, 0, 0}, SprtPivot_::kHand));
    // Built with the identity, the column keeps its unturned coordinates, so the move to (2, 1)
    // has to come from the matrix pushed below.
    region.rebuildPivots(identity);
    gf_pushSupportFrame();
    region.draw();
    glPopMatrix();
    EXPECT_EQ(pixelAt({2.0f, 1.0f, 0}), kIdle);
    // The unturned place has to be empty; a column drawn without the frame would show up here.
    EXPECT_EQ(pixelAt({3.0f, 0.0f, 0}), kClear);
}

} // namespace
