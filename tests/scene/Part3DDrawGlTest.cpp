// Part drawing and the face-pick overlay in a real GL context, judged by the pixels they leave.

#include <GL/glew.h>

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/FacePick3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "tests/scene/GlCamera.h"

using bvk::FacePick3D;
using bvk::Part3D;

namespace {

const uint32_t kClear = gf_rgba(20, 30, 40);

// Opaque colours with distinct bytes, and the pixels they leave.
constexpr uint32_t colour(uint32_t r, uint32_t g, uint32_t b)
{
    return gf_rgba(r, g, b);
}

class PartDraw : public GlCameraFixture
{
protected:
    // The settings are process-wide singletons, so each test starts by resetting them; otherwise a
    // colour set by one test would reach the next.
    void SetUp() override
    {
        GlCameraFixture::SetUp();
        GlSettings::instance().resetDefaults();
        PartSettings& colours = PartSettings::instance();
        colours.resetDefaults();
        colours.pick = colour(200, 10, 10);
        colours.idle = colour(10, 200, 10);
        colours.subj = colour(10, 10, 200);
        colours.tool = colour(200, 200, 10);
        colours.back = colour(10, 200, 200);
        colours.face = colour(150, 60, 90);
        colours.vert = colour(250, 250, 250);
        lightByColourOnly();
        clear(kClear);
        // Straight down on the cube of edge 2 from the origin.
        setCamera({1 + 1 / 128.f, 1 + 1 / 128.f, 10}, {1 + 1 / 128.f, 1 + 1 / 128.f, 0}, {0, 1, 0}, 2);
        entry.mesh = makeCube(2.0f);
        entry.analyse();
        part.dim = bvk::DimMesh;
        part.tag = 7;
        part.entry = &entry;
    }

    // Declared before the part, hence destroyed after it: the part holds a bare pointer to this
    // entry.
    bvk::MeshData3D entry;
    Part3D part{10001};
};

} // namespace

TEST_F(PartDraw, ColourModesChooseTheColourOrHideThePart)
{
    const PartSettings& colours = PartSettings::instance();
    struct Case {
        const char* name;
        uint8_t mode, slct, hide, dim, tag;
        bool entry;
        uint32_t shown;
    };
    // Mode 0 goes by the selection flag. Modes 1 to 3 each have their own colour, which for tool
    // and marked wins over a set flag, and mode 4 leaves the part undrawn. Hiding wins over both
    // modes tried with it, and neither a group (dim 0) nor a part without an entry draws.
    const Case cases[] = {
        {"selected", 0, 1, 0, 3, 7, true, colours.pick},
        {"idle", 0, 0, 0, 3, 7, true, colours.idle},
        {"idle sheet, two-sided", 0, 0, 0, 3, 0, true, colours.idle},
        {"subject", 1, 0, 0, 3, 7, true, colours.subj},
        {"tool", 2, 1, 0, 3, 7, true, colours.tool},
        {"marked", 3, 1, 0, 3, 0, true, colours.back},
        {"drawn by an operation", 4, 1, 0, 3, 7, true, kClear},
        {"hidden", 0, 1, 1, 3, 7, true, kClear},
        {"marked and hidden", 3, 1, 1, 3, 7, true, kClear},
        {"group", 0, 1, 0, 0, 7, true, kClear},
        {"no entry", 0, 1, 0, 3, 7, false, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wiped per case, or the pixel of the case before could pass for this one.
        clear(kClear);
        part.colorMode = c.mode;
        part.slct = c.slct;
        part.hide = c.hide;
        part.dim = c.dim;
        part.tag = c.tag;
        part.entry = c.entry ? &entry : nullptr;
        part.drawPart();
        EXPECT_EQ(pixelAt({1, 1, 2}), c.shown);
        EXPECT_EQ(pixelAt({2.5f, 1, 2}), kClear);
    }
}

TEST_F(PartDraw, PreviewPlacesThePartByItsMatrixThenTheGivenOne)
{
    part.trfm[12] = -1; // the part sits one unit left
    const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    part.drawPart(); // fills the buffers a preview draws from
    clear(kClear);
    // Matrices are column-major, with the offset in elements 12 to 14. Together the two put the
    // cube at x -1..1, y 1..3. The point (0, 0.5) would be covered if the given matrix were
    // dropped, (1.5, 2.5) if the part's own were.
    part.drawPreview(up, colour(90, 80, 70));
    EXPECT_EQ(pixelAt({0, 2.5f, 2}), colour(90, 80, 70));
    EXPECT_EQ(pixelAt({0, 0.5f, 2}), kClear);
    EXPECT_EQ(pixelAt({1.5f, 2.5f, 2}), kClear);

    clear(kClear);
    part.hide = 1;
    part.drawPreview(up, colour(90, 80, 70));
    EXPECT_EQ(pixelAt({0, 2.5f, 2}), kClear);
}

TEST_F(PartDraw, PickColoursAreExactIds)
{
    clear(0);
    // Shading would alter the colour bytes, and with them the id.
    glDisable(GL_LIGHTING);
    part.drawPickColor();
    // Red 0x11, green 0x27, blue 0: the bytes of 10001.
    EXPECT_EQ(pixelAt({1, 1, 2}), 0xFF002711u);

    clear(0);
    int counter = 0;
    part.pickColorFaces(counter);
    EXPECT_EQ(counter, 0) << "an unselected part takes no face ids";
    part.slct = 1;
    // A start other than 0 shows that the range begins at the running counter: 12 triangles take
    // it from 30 to 42.
    counter = 30;
    part.pickColorFaces(counter);
    EXPECT_EQ(counter, 42);
    EXPECT_EQ(part.pickFirst, 30u);
    EXPECT_EQ(part.pickCount, 12u);
    // The top of the cube is faces 2 and 3: ids 33 and 34, alpha 0 below 2^24.
    const uint32_t id = pixelAt({0.5f, 0.5f, 2});
    EXPECT_TRUE(id == 33u || id == 34u) << id;
    FacePick3D pick;
    ASSERT_TRUE(part.pickFace(pick, id));
    // An id is the first value of the range plus the face index plus one, so 33 gives face 2. Even
    // with a counter starting at 0, the value 0 stays free for the background.
    EXPECT_EQ(pick.face, int(id) - 31);
    EXPECT_FLOAT_EQ(pick.normal.z, 1.0f);
}

TEST_F(PartDraw, FacePickOverlayDrawsOnlyWhatThePickHolds)
{
    FacePick3D pick;
    pick.triangle.v[0] = {0.25f, 0.25f, 1};
    pick.triangle.v[1] = {1.75f, 0.25f, 1};
    pick.triangle.v[2] = {0.25f, 1.75f, 1};
    pick.normal = {0, 0, 1};
    // x + y is 3.5 here while the triangle ends at x + y = 2, so the hit mark lies clear of the
    // filled face.
    pick.hit = {1.75f, 1.75f, 1};
    pick.edgeA = 255;
    const P3 inside(0.6f, 0.6f, 1);

    // No part or no face: nothing at all.
    for (int what : {0, 1, 2}) {
        // 0 fills the face, 1 marks the hit point, 2 draws the edge. Part 0 and face -1 are tried
        // separately, since each alone must stop the drawing.
        pick.part = 0;
        pick.face = 4;
        pick.draw(what);
        pick.part = 10001;
        pick.face = -1;
        pick.draw(what);
    }
    EXPECT_EQ(pixelAt(inside), kClear);
    EXPECT_EQ(pixelAt(pick.hit), kClear);

    pick.face = 4;
    pick.draw(2); // a face without an edge
    EXPECT_EQ(pixelAt(inside), kClear);
    pick.draw(0);
    EXPECT_EQ(pixelAt(inside), PartSettings::instance().face);
    FacePick3D::hitColor = colour(1, 2, 3);
    pick.draw(1);
    EXPECT_EQ(pixelAt(pick.hit), colour(1, 2, 3));

    // The earlier fill still covers the inside point, so it has to go before the edge is judged.
    clear(kClear);
    pick.edgeA = 0;
    pick.edgeB = 1;
    pick.draw(2);
    EXPECT_EQ(pixelAt({1, 0.25f, 1}), PartSettings::instance().vert);
    EXPECT_EQ(pixelAt(inside), kClear);
    // hitColor is static and would carry this test's colour into later ones.
    FacePick3D::hitColor = 0xFF000000u;
}
