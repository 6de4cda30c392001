// Outline drawing in a real GL context, judged by the pixels under the lines.

#include <GL/gl.h>

#include "foundation/DateUnitColor.h"
#include "foundation/WorkSettings.h"
#include "tests/geometry/ShapeFixtures.h"
#include "tests/scene/GlFixture.h"

#include <array>
#include <map>

namespace {

const uint32_t kClear = gf_rgba(20, 30, 40);
const uint32_t kOuter = gf_rgba(200, 10, 10);
const uint32_t kInner = gf_rgba(10, 200, 10);
const uint32_t kHatch = gf_rgba(10, 10, 200);
const uint32_t kPart12 = gf_rgba(250, 180, 0);

class ContourDraw : public GlFixture
{
protected:
    void SetUp() override
    {
        GlFixture::SetUp();
        usePixelProjection();
        clear(kClear);

        SliceSettings& s = SliceSettings::instance();
        m_saved = {s.nrml_outer, s.nrml_inner, s.sprt_hatch, uint32_t(s.view)};
        s.nrml_outer = kOuter;
        s.nrml_inner = kInner;
        // The stored alpha byte plays no part in the drawn colour.
        s.sprt_hatch = kHatch & 0x00FFFFFFu;
        m_savedColors = ScanColorMap::instance().colors();
        ScanColorMap::instance().setColor(12, kPart12);
    }
    void TearDown() override
    {
        SliceSettings& s = SliceSettings::instance();
        s.nrml_outer = m_saved[0];
        s.nrml_inner = m_saved[1];
        s.sprt_hatch = m_saved[2];
        s.view = int32_t(m_saved[3]);
        ScanColorMap::instance().clear();
        for (const auto& [key, color] : m_savedColors)
            ScanColorMap::instance().setColor(key, color);
        GlFixture::TearDown();
    }

    std::array<uint32_t, 4> m_saved{};
    std::map<int, uint32_t> m_savedColors;
};

// A square with a square hole and an open line beside them.
Contour sample(int8_t flag)
{
    Contour c = contourOf({polygon(rect(40, 40, 200, 200), {{{100, 100}, {100, 140}, {140, 140}, {140, 100}}})});
    c.lines.push_back(openLine({{220, 40}, {220, 200}}));
    c.flag = flag;
    return c;
}

} // namespace

TEST_F(ContourDraw, ColoursFollowTagFlagAndView)
{
    struct Case { int16_t tag; int8_t flag; int32_t view; uint32_t outer, inner; };
    const Case cases[] = {
        {0, 0, 0, kHatch, kHatch},    // a support contour
        {12, 0, 0, kPart12, kPart12}, // the part colour wins even over the support colour
        {12, 1, 0, kPart12, kPart12},
        {0, 1, 0, kOuter, kInner},
        {12, 1, 2, kOuter, kInner},   // coloured otherwise: the tag is ignored
        {12, 0, 2, kHatch, kHatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tag " << c.tag << " flag " << int(c.flag) << " view " << c.view);
        SliceSettings::instance().view = c.view;
        clear(kClear);
        Contour::glDraw(sample(c.flag), c.tag, 0);
        EXPECT_EQ(pixel(120, 40), c.outer);  // outer loop, bottom edge
        EXPECT_EQ(pixel(40, 120), c.outer);  // outer loop, left edge
        EXPECT_EQ(pixel(200, 60), c.outer);
        EXPECT_EQ(pixel(120, 100), c.inner); // hole
        EXPECT_EQ(pixel(140, 120), c.inner);
        EXPECT_EQ(pixel(220, 120), c.outer); // open line
        EXPECT_EQ(pixel(120, 120), kClear);  // inside the hole nothing is filled
        EXPECT_EQ(pixel(70, 70), kClear);
    }
}

TEST_F(ContourDraw, PolylineKindChoosesThePrimitive)
{
    // Three points of an L: a hatch set draws only whole pairs, a strip leaves the closing
    // diagonal out, a loop draws it.
    struct Case { uint8_t kind; bool second, closing; };
    const Case cases[] = {
        {bvk::kPolylineHatch, false, false},
        {bvk::kPolylineLine, true, false},
        {bvk::kPolylineOpen, true, false},
        {bvk::kPolylineOuter, true, true},
        {bvk::kPolylineInner, true, true},
    };
    const uint32_t ink = gf_rgba(255, 255, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        clear(kClear);
        Line l;
        l.kind = c.kind;
        l.points = {{40, 40}, {200, 40}, {200, 200}};
        glColor3ub(255, 255, 255);
        l.glDraw(0);
        EXPECT_EQ(pixel(120, 40), ink);
        EXPECT_EQ(pixel(200, 120), c.second ? ink : kClear);
        EXPECT_EQ(pixel(120, 120), c.closing ? ink : kClear);
    }
}
