// Drawing of mesh store entries in a real GL context, judged by the pixels they leave.

#include <GL/glew.h>

#include "foundation/WorkSettings.h"
#include "foundation/ViewSettings.h"
#include "scene/MeshesManager.h"
#include "tests/scene/GlCamera.h"
#include "tests/scene/SceneMeshes.h"

#include <QTemporaryDir>

#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <thread>

using bvk::MeshData3D;
using bvk::MeshesManager;

namespace {

const uint32_t kClear = gf_rgba(20, 30, 40);
const int kColour = 0xFF3060C8; // red 0xC8, green 0x60, blue 0x30
const uint32_t kColourPixel = gf_rgba(0xC8, 0x60, 0x30);
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class MeshDraw : public GlCameraFixture
{
protected:
    void SetUp() override
    {
        GlCameraFixture::SetUp();
        ASSERT_TRUE(m_buffer.isValid());
        BufferSettings::instance().setDir(m_buffer.path());
        BufferSettings::instance().makeDirs(false);
        PartSettings::instance().resetDefaults();
        GlSettings::instance().resetDefaults();
        lightByColourOnly();
        clear(kClear);
        // Straight down on the cube of edge 2 from the origin, x to the right and y up; edges
        // and corners fall on pixel centres (world 0 is window 63.5).
        setCamera({1 + 1 / 128.f, 1 + 1 / 128.f, 10}, {1 + 1 / 128.f, 1 + 1 / 128.f, 0}, {0, 1, 0}, 2);
    }
    void TearDown() override
    {
        MeshesManager::purgeUnused({});
        bvk::meshTransparency = 0;
        BufferSettings::instance().setDir(QString());
        GlCameraFixture::TearDown();
    }

    static void analysedCube(MeshData3D& entry)
    {
        entry.mesh = makeCube(2.0f);
        entry.analyse();
    }

    QTemporaryDir m_buffer;
};

int channel(uint32_t colour, int i)
{
    return int((colour >> (8 * i)) & 0xFF);
}

} // namespace

TEST_F(MeshDraw, LitMeshCoversItsProjectedCentre)
{
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0.5f, 0, 1};
    const float scaled[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        const float* m;
        P3 centre;
        P3 outside;
        bool normalize;
    };
    const Case cases[] = {
        {"identity", kIdentity, {1, 1, 2}, {2.3f, 1, 0}, false},
        {"moved", moved, {0, 1.5f, 2}, {1.3f, 1, 0}, false},
        {"scaled", scaled, {0.5f, 0.5f, 1}, {1.3f, 1, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear(kClear);
        MeshData3D entry;
        analysedCube(entry);
        entry.draw(c.m, kColour, 0, 0);
        EXPECT_NE(entry.glBuffer.vao, 0u);
        EXPECT_TRUE(entry.glBuffer.vertexMaps.empty()) << "lookup maps kept after the upload";
        EXPECT_EQ(pixelAt(c.centre), kColourPixel);
        EXPECT_EQ(pixelAt(c.outside), kClear);
        EXPECT_EQ(bool(glIsEnabled(GL_NORMALIZE)), c.normalize);
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    }
}

TEST_F(MeshDraw, TransparencyBlendsAndSwitchesBlendingOffAgain)
{
    for (uint8_t t : {uint8_t(0), uint8_t(127), uint8_t(254)}) {
        SCOPED_TRACE(int(t));
        clear(kClear);
        bvk::meshTransparency = t;
        // One layer of faces: the hidden faces of a solid would blend in too.
        MeshData3D entry;
        entry.mesh = makeGrid(2, 2, 0);
        entry.analyse();
        entry.draw(kIdentity, kColour, 0, 0);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        const uint32_t got = pixelAt({1.5f, 0.5f, 0});
        const double alpha = (255 - t) / 255.0;
        for (int i = 0; i < 3; ++i) {
            const int mesh = channel(kColourPixel, i);
            const int background = channel(kClear, i);
            const double expected = mesh * alpha + background * (1 - alpha);
            EXPECT_NEAR(channel(got, i), expected, 1.5) << "channel " << i;
            if (t == 127) {
                EXPECT_GT(channel(got, i), std::min(mesh, background));
                EXPECT_LT(channel(got, i), std::max(mesh, background));
            }
        }
    }
}

TEST_F(MeshDraw, ModesDrawFacesLinesOrPoints)
{
    PartSettings::instance().edge = 0xFF00FF00;
    const uint32_t edgePixel = gf_rgba(0, 0xFF, 0);
    // Corners and sides lie on pixel centres, where filled faces leave the choice to the
    // rasteriser's tie rule.
    const uint32_t any = 1;
    struct Case {
        int mode;
        int edges;
        uint32_t corner;   // a top corner
        uint32_t edgeMid;  // middle of a top side
        uint32_t inside;   // inside the top face, off its diagonal
    };
    const Case cases[] = {
        {0, 0, any, any, kColourPixel},
        {0, 1, edgePixel, edgePixel, kColourPixel},
        {1, 0, kColourPixel, kColourPixel, kClear},
        {1, 1, kColourPixel, kColourPixel, kClear},
        // Points only, whatever edges says.
        {2, 0, kColourPixel, kClear, kClear},
        {2, 1, kColourPixel, kClear, kClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " edges " << c.edges);
        clear(kClear);
        MeshData3D entry;
        analysedCube(entry);
        ASSERT_EQ(entry.featureEdges.size(), 12u);
        entry.draw(kIdentity, kColour, c.mode, c.edges);
        if (c.corner != any) {
            EXPECT_EQ(pixelAt({0, 0, 2}), c.corner);
        }
        if (c.edgeMid != any) {
            EXPECT_EQ(pixelAt({1, 0, 2}), c.edgeMid);
        }
        EXPECT_EQ(pixelAt({1.5f, 0.5f, 2}), c.inside);
        if (c.mode == 2) {
            GLfloat size = 0;
            glGetFloatv(GL_POINT_SIZE, &size);
            EXPECT_EQ(size, 2.0f);
        }
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

TEST_F(MeshDraw, TwoSidedAndSectionedDrawing)
{
    PartSettings& part = PartSettings::instance();
    part.pick = 0xFF0000F0;
    part.back = 0xFF00F000;
    const uint32_t front = gf_rgba(0xF0, 0, 0);
    const uint32_t back = gf_rgba(0, 0xF0, 0);
    bvk::SectionPlane planes[3];

    // No plane on: the whole cube in the front colour, and every clip plane off afterwards,
    // also one that was on before.
    MeshData3D entry;
    analysedCube(entry);
    glEnable(GL_CLIP_PLANE2);
    entry.drawSectioned(kIdentity, planes);
    EXPECT_EQ(pixelAt({0.5f, 1.3f, 2}), front);
    EXPECT_EQ(pixelAt({1.5f, 1.3f, 2}), front);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(glIsEnabled(GLenum(GL_CLIP_PLANE0 + i))) << i;

    // Keep z <= x + 1: the left half of the top is cut away, and there the inside of the
    // bottom shows its back faces.
    clear(kClear);
    planes[1].on = 1;
    planes[1].coefficients[0] = 1;
    planes[1].coefficients[2] = -1;
    planes[1].coefficients[3] = 1;
    entry.drawSectioned(kIdentity, planes);
    EXPECT_EQ(pixelAt({0.5f, 1.3f, 2}), back);
    EXPECT_EQ(pixelAt({1.5f, 1.3f, 2}), front);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(glIsEnabled(GLenum(GL_CLIP_PLANE0 + i))) << i;
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    // Two-sided with explicit colours: culling and two-sided lighting end switched off.
    clear(kClear);
    entry.drawTwoSided(int(part.back), kColour, kIdentity, 0);
    EXPECT_EQ(pixelAt({1.5f, 1.3f, 2}), kColourPixel);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint twoSide = 1;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSide);
    EXPECT_EQ(twoSide, 0);
}

TEST_F(MeshDraw, LayerSteps)
{
    SliceSettings::instance().sprt_hatch = 0xFF10E0F0;
    const uint32_t line = gf_rgba(0xF0, 0xE0, 0x10);
    // One open line per layer, each at its own height on the screen.
    const int ids[] = {0, 3, 5, 10, 20, 25};
    MeshData3D entry;
    for (int i = 0; i < 6; ++i) {
        bvk::SliceLayers2D::Layer& layer = entry.layers.layers[ids[i]];
        layer.z = float(i);
        bvk::Polyline<2, float> p;
        p.kind = bvk::kPolylineLine;
        p.points = {{0.2f, -0.5f + 0.5f * float(i)}, {1.8f, -0.5f + 0.5f * float(i)}};
        layer.polylines.push_back(p);
    }
    struct Case {
        int step;
        std::set<int> drawn;
    };
    const Case cases[] = {
        {0, {0}}, {-5, {5}}, {-7, {}}, {-25, {25}}, {10, {0, 10, 20}}, {5, {0, 5, 10, 20, 25}}, {1, {0, 3, 5, 10, 20, 25}},
        {INT_MIN, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        clear(kClear);
        entry.drawLayers(kIdentity, c.step);
        for (int i = 0; i < 6; ++i) {
            const uint32_t got = pixelAt({1, -0.5f + 0.5f * float(i), 0});
            EXPECT_EQ(got, c.drawn.count(ids[i]) ? line : kClear) << "layer " << ids[i];
        }
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

TEST_F(MeshDraw, PolylineKinds)
{
    SliceSettings& s = SliceSettings::instance();
    s.nrml_hatch = 0xFF0000FF;
    s.nrml_outer = 0xFF00FF00;
    s.sprt_hatch = 0xFFFF0000;
    struct Case {
        uint8_t kind;
        uint32_t colour;
        bool closing;   // the segment from the last point back to the first
        bool middle;    // the segment between the second and third points
    };
    const Case cases[] = {
        {bvk::kPolylineLine, gf_rgba(0, 0, 0xFF), false, true},
        {bvk::kPolylineOuter, gf_rgba(0, 0xFF, 0), true, true},
        {bvk::kPolylineHatch, gf_rgba(0xFF, 0, 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        clear(kClear);
        glDisable(GL_LIGHTING);
        bvk::SliceLayers2D::Layer layer;
        bvk::Polyline<2, float> p;
        p.kind = c.kind;
        // Along the bottom, up the right side, along the top: (0, 0) (2, 0) (2, 2) (0, 2).
        p.points = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
        layer.polylines.push_back(p);
        MeshData3D::drawLayer(layer);
        EXPECT_EQ(pixelAt({1, 0, 0}), c.colour);
        EXPECT_EQ(pixelAt({1, 2, 0}), c.colour);
        EXPECT_EQ(pixelAt({2, 1, 0}), c.middle ? c.colour : kClear);
        EXPECT_EQ(pixelAt({0, 1, 0}), c.closing ? c.colour : kClear);
    }
}

TEST_F(MeshDraw, PlacedAndPickDrawsApplyTheirMatrices)
{
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    MeshData3D entry;
    analysedCube(entry);
    float before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    const auto sameModelView = [&before] {
        float now[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, now);
        return std::equal(now, now + 16, before);
    };

    // drawAt needs the buffers of an earlier draw.
    entry.drawAt(moved, up, kColour);
    EXPECT_EQ(pixelAt({0, 2, 2}), kClear);
    entry.draw(moved, kColour, 0, 0);
    clear(kClear);
    entry.drawAt(moved, up, kColour);
    EXPECT_EQ(pixelAt({0, 2.5f, 2}), kColourPixel);
    EXPECT_EQ(pixelAt({0, 0.5f, 2}), kClear);
    EXPECT_TRUE(sameModelView());

    clear(kClear);
    glDisable(GL_LIGHTING);
    entry.drawFlat(kColour, moved);
    EXPECT_EQ(pixelAt({0, 1, 2}), kColourPixel);
    EXPECT_EQ(pixelAt({1.5f, 1, 2}), kClear);
    EXPECT_TRUE(sameModelView());

    clear(0);
    int counter = 100;
    entry.drawPickFaces(counter, moved);
    EXPECT_EQ(counter, 112);
    // The top is faces 2 and 3: numbers 103 and 104.
    const uint32_t id = pixelAt({0.5f, 0.5f, 2});
    EXPECT_TRUE(id == 103u || id == 104u) << id;
    EXPECT_EQ(pixelAt({1.5f, 1, 2}), 0u);
    EXPECT_TRUE(sameModelView());
}

TEST_F(MeshDraw, EntriesDroppedOnAJobThreadOnlyQueueTheirNames)
{
    struct Case {
        const char* name;
        std::function<void(MeshData3D*)> drop;
        bool listed; // the entry is still stored afterwards
    };
    const Case cases[] = {
        {"purge all", [](MeshData3D*) { MeshesManager::purgeUnused({}); }, false},
        {"purge unlisted", [](MeshData3D*) { MeshesManager::purgeUnused({"0123456789abcdef0123456789abcdef"}); },
         false},
        // The repaired mesh is a new entry; the unrepaired one is dropped with its names.
        {"repair",
         [](MeshData3D* e) {
             const MeshData3D* repaired = MeshesManager::repairMesh(e);
             MeshesManager::purgeUnused({repaired ? repaired->id : std::string()});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An open cube, so that the repair has work and succeeds.
        MeshData3D fresh;
        fresh.mesh = makeCube(2.0f);
        fresh.mesh.faces.pop_back();
        fresh.mesh.md5Hex(fresh.id);
        MeshData3D* entry = MeshesManager::addMesh(std::move(fresh));
        ASSERT_NE(entry, nullptr);
        entry->draw(kIdentity, kColour, 0, 1);
        const GLuint vao = entry->glBuffer.vao;
        const GLuint vbo = entry->glBuffer.vbo;
        const GLuint faces = entry->glBuffer.faceBuffer.name;
        const GLuint edges = entry->glBuffer.edgeBuffer.name;
        ASSERT_TRUE(glIsVertexArray(vao) && glIsBuffer(vbo) && glIsBuffer(faces) && glIsBuffer(edges));

        std::thread job([&] { c.drop(entry); });
        job.join();
        EXPECT_EQ(MeshesManager::meshes().size(), c.listed ? 1u : 0u);
        EXPECT_TRUE(gf_glGarbagePending());
        EXPECT_TRUE(glIsVertexArray(vao) && glIsBuffer(vbo) && glIsBuffer(faces) && glIsBuffer(edges))
            << "a name was deleted off the GUI thread";
        gf_flushGlGarbage();
        EXPECT_FALSE(glIsVertexArray(vao) || glIsBuffer(vbo) || glIsBuffer(faces) || glIsBuffer(edges));

        if (c.listed) {
            // The first draw of the repaired entry uploads its mesh.
            MeshData3D* repaired = MeshesManager::findMesh(MeshesManager::meshes().front().id);
            ASSERT_NE(repaired, nullptr);
            EXPECT_EQ(repaired->glBuffer.vao, 0u);
            clear(kClear);
            repaired->draw(kIdentity, kColour, 0, 0);
            EXPECT_NE(repaired->glBuffer.vao, 0u);
            EXPECT_EQ(pixelAt({1, 1, 2}), kColourPixel);
        }
        MeshesManager::purgeUnused({});
        gf_flushGlGarbage();
    }
}

TEST_F(MeshDraw, ReanalysingDropsTheOldEdgeBuffer)
{
    MeshData3D entry;
    analysedCube(entry);
    entry.draw(kIdentity, kColour, 0, 1);
    const GLuint edges = entry.glBuffer.edgeBuffer.name;
    ASSERT_TRUE(glIsBuffer(edges));
    std::thread job([&entry] { entry.analyse(); });
    job.join();
    EXPECT_EQ(entry.glBuffer.edgeBuffer.name, 0u);
    EXPECT_EQ(entry.featureEdges.size(), 12u);
    EXPECT_TRUE(glIsBuffer(edges));
    gf_flushGlGarbage();
    EXPECT_FALSE(glIsBuffer(edges));
}
