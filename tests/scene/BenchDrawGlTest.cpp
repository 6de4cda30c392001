// Drawing of the build platform in a real GL context, judged by the pixels it leaves.

#include <GL/glew.h>

#include "foundation/ViewSettings.h"
#include "scene/Bench3D.h"
#include "tests/scene/GlCamera.h"

#include <vector>

using bvk::Bench3D;

namespace {

const uint32_t kClear = gf_rgba(20, 30, 40);
// Half a pixel (0.625 mm at 80 mm half size), so that whole millimetres fall on pixel centres.
const float kShift = 0.3125f;

uint32_t opaque(uint32_t setting)
{
    return gf_rgba(setting & 0xFF, (setting >> 8) & 0xFF, (setting >> 16) & 0xFF);
}

class BenchDraw : public GlCameraFixture
{
protected:
    void SetUp() override
    {
        GlCameraFixture::SetUp();
        BaseSettings::instance().resetDefaults();
        AxisSettings::instance().resetDefaults();
        AxisSettings::instance().showAxes = false;
        GridSettings::instance().resetDefaults();
        GridSettings::instance().showRuler = false;
        GlSettings::instance().resetDefaults();
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        clear(kClear);
        m_bench = Bench3D::instance();
        m_bench->param.resetDefaults();
        m_bench->rebuild();
    }
    // Straight down from z = eyeZ; the camera sees z from eyeZ + 100 down to eyeZ - 100.
    void lookDown(float eyeZ)
    {
        setCamera({kShift, kShift, eyeZ}, {kShift, kShift, 0}, {0, 1, 0}, 80);
    }
    // Pixels of the row through world y whose colour is colour, between world x0 and x1.
    int countInRow(float y, float x0, float x1, uint32_t colour) const
    {
        const int row = project({0, y, 0}).second;
        int n = 0;
        for (int x = project({x0, 0, 0}).first; x <= project({x1, 0, 0}).first; ++x)
            n += pixel(x, row) == colour ? 1 : 0;
        return n;
    }

    Bench3D* m_bench = nullptr;
};

} // namespace

TEST_F(BenchDraw, OutlineIsRedAndWideWhenTheCheckFails)
{
    struct Case {
        uint8_t result;
        uint32_t colour;
        int width;
    };
    const std::vector<Case> cases = {{1, gf_rgba(255, 0, 0), 3}, {0, gf_rgba(0, 0, 0), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.result));
        clear(kClear);
        lookDown(10);
        m_bench->checkResult = c.result;
        m_bench->draw();
        // Across the left edge at x = -70, well away from the corners.
        EXPECT_EQ(countInRow(30, -76, -64, c.colour), c.width);
        EXPECT_EQ(countInRow(-20, -76, -64, c.colour), c.width);
        EXPECT_EQ(pixelAt({-70, 30, 0}), c.colour);
        EXPECT_EQ(pixelAt({-30, 30, 0}), opaque(BaseSettings::instance().idle)) << "the field inside";
        EXPECT_EQ(pixelAt({-75, 30, 0}), kClear);
    }
}

TEST_F(BenchDraw, FieldColourFollowsItsFlags)
{
    const BaseSettings& base = BaseSettings::instance();
    struct Case {
        const char* name;
        uint8_t below, touch;
        uint32_t colour;
    };
    const std::vector<Case> cases = {
        {"idle", 0, 0, base.idle},
        {"standing", 0, 1, base.actv},
        {"below", 1, 0, base.warn},
        {"below beats standing", 1, 1, base.warn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear(kClear);
        lookDown(10);
        bvk::ScanField& field = m_bench->fields.at(1);
        field.belowFlag = c.below;
        field.touchFlag = c.touch;
        m_bench->draw();
        EXPECT_EQ(pixelAt({-30, 30, 0}), opaque(c.colour));
        EXPECT_EQ(pixelAt({40, -20, 0}), opaque(c.colour));
    }
}

TEST_F(BenchDraw, TooTallPartRepeatsItsFieldAtThePlatformHeight)
{
    m_bench->param.numX = 2;
    m_bench->param.numY = 2;
    m_bench->param.sizeX = 70;
    m_bench->param.sizeY = 70;
    m_bench->param.fillet = 10;
    m_bench->param.bolts = {{30, -30, 3}};
    m_bench->rebuild();
    const uint32_t warn = opaque(BaseSettings::instance().warn);
    for (const uint8_t tall : {0, 1}) {
        SCOPED_TRACE(int(tall));
        clear(kClear);
        // Only heights from 50 to 250 are in view: the plate at z = 0 is not.
        lookDown(150);
        m_bench->fields.at(1).tallFlag = tall;
        m_bench->draw();
        EXPECT_EQ(pixelAt({-20, -20, 120}) == warn, tall == 1);
        EXPECT_EQ(pixelAt({-50, -20, 120}) == warn, tall == 1);
        EXPECT_NE(pixelAt({20, 20, 120}), warn) << "the field of normal height";
    }
    EXPECT_NE(m_bench->corners[0].mesh.vao, 0u) << "corner pieces built on first draw";
    EXPECT_NE(m_bench->slabBuffer.vao, 0u);
    EXPECT_NE(m_bench->cageBuffer.vao, 0u);
}

TEST_F(BenchDraw, PictureStripOnlyWithATexture)
{
    // From the front, looking along +y at the slab's front face (y = -70, z from -12 to 0).
    const auto lookFront = [this] { setCamera({kShift, -80, kShift}, {kShift, 0, kShift}, {0, 0, 1}, 80); };
    const bvk::Point<3, float> onStrip(0, -70.1f, -6);

    lookFront();
    m_bench->draw();
    EXPECT_TRUE(m_bench->logoStrip.empty());
    const uint32_t bare = pixelAt(onStrip);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLubyte red[4] = {255, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    BaseSettings::instance().logoTexture = texture;
    BaseSettings::instance().logoAspect = 2;
    clear(kClear);
    lookFront();
    m_bench->draw();
    EXPECT_EQ(m_bench->logoStrip.size(), 4u);
    // The red picture tinted by the idle colour.
    const uint32_t idle = BaseSettings::instance().idle;
    EXPECT_EQ(pixelAt(onStrip), gf_rgba(idle & 0xFF, 0, 0));
    EXPECT_NE(pixelAt(onStrip), bare);
    EXPECT_NE(pixelAt({20, -70.1f, -6}), gf_rgba(idle & 0xFF, 0, 0)) << "the strip is 2 x 12 mm wide";
    BaseSettings::instance().logoTexture = 0;
    glDeleteTextures(1, &texture);
}

TEST_F(BenchDraw, AxisToggleHidesTheAxes)
{
    AxisSettings& axes = AxisSettings::instance();
    axes.markerScale = 1;
    axes.axisLength = 100;
    axes.arrows = false;
    const uint32_t xColour = opaque(axes.clrX);
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show);
        axes.showAxes = show;
        clear(kClear);
        lookDown(10);
        m_bench->draw();
        // The X axis runs 50 mm along +x at z = 0.
        EXPECT_EQ(pixelAt({25, 0, 0}) == xColour, show);
        EXPECT_EQ(pixelAt({25, 20, 0}), opaque(BaseSettings::instance().idle));
    }
    clear(kClear);
    gf_glAxes(40, -60, 30, 0);
    EXPECT_EQ(pixelAt({-40, 30, 0}), xColour);
    EXPECT_EQ(pixelAt({-60, 50, 0}), opaque(axes.clrY));
}

TEST_F(BenchDraw, SliceViewDrawsOutlineAndFieldAxes)
{
    AxisSettings::instance().showAxes = true;
    lookDown(10);
    m_bench->drawFields();
    EXPECT_EQ(pixelAt({-70, 30, 0}), gf_rgba(0, 0, 0));
    // The field's axis symbol: 0.4 of 140 mm along +x from the centre.
    EXPECT_EQ(pixelAt({30, 0, 0}), opaque(BaseSettings::instance().idle));
    AxisSettings::instance().showAxes = false;
    clear(kClear);
    m_bench->drawFields();
    EXPECT_EQ(pixelAt({30, 0, 0}), kClear);
}
