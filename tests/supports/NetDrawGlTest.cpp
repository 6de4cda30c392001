// The net family's own drawing in a real GL context: guide lines and hand lines.

#include <GL/glew.h>

#include "SupportDoubles.h"
#include "supports/NetsSprt3D.h"
#include "tests/scene/GlCamera.h"

using namespace supports_test;
using bvk::SprtPivot_;

namespace {

const uint32_t kClear = gf_rgba(20, 30, 40);
const uint32_t kIdle = gf_rgba(10, 200, 30);
const uint32_t kLine = gf_rgba(230, 120, 10);

class NetDrawGl : public GlCameraFixture
{
protected:
    bvk::StickParam param;

    void SetUp() override
    {
        GlCameraFixture::SetUp();
        gf_supportContext() = bvk::SupportContext();
        gf_supportContext().currentSupportParam = &param;
        SprtSettings::instance().idle = kIdle;
        clear(kClear);
        setCamera({0, 0, 50}, {0, 0, 0}, {0, 1, 0}, 5);
        glDisable(GL_LIGHTING);
    }
    void TearDown() override
    {
        gf_supportContext() = bvk::SupportContext();
        GlCameraFixture::TearDown();
    }
};

// Guide lines lie on the platform in the caller's colour.
TEST_F(NetDrawGl, GuideLinesAtPlatformHeight)
{
    bvk::SprtNetsBatch batch;
    batch.guideLines.push_back({{-3.0f, 1.0f}, {3.0f, 1.0f}});
    glLineWidth(5.0f);
    glColor3ub(230, 120, 10);
    batch.draw();
    EXPECT_EQ(pixelAt({0.0f, 1.0f, 0}), kLine);
    EXPECT_EQ(pixelAt({0.0f, -1.0f, 0}), kClear);
    batch.clear();
}

// A hand line runs through its pivots' bases, placed by the support frame; a single hand point
// draws no line.
TEST_F(NetDrawGl, HandLineThroughTheBasesInTheFrame)
{
    // A quarter turn about (2, 0): the frame's line x = 3 lies along y = 1 on the platform.
    gf_supportContext().frameAngle = 1.57079633f;
    setSupportFrame({2.0f, 0.0f});
    for (bool isLine : {true, false}) {
        clear(kClear);
        bvk::SprtNetsRegion region;
        region.flags = SprtPivot_::kHand | SprtPivot_::kOutline;
        region.isLine = isLine;
        for (float y : {-1.5f, 1.5f}) {
            bvk::SprtNetsPivot* p = new bvk::SprtNetsPivot;
            p->top = {3.0f, y, 4.0f};
            p->base = {3.0f, y, 0.0f};
            p->flags = region.flags;
            region.pivots.push_back(p);
        }
        region.draw();
        EXPECT_EQ(pixelAt({2.0f, 1.0f, 0}), isLine ? kIdle : kClear);
        EXPECT_EQ(pixelAt({3.0f, 0.0f, 0}), kClear);
        region.clear();
    }
}

} // namespace
