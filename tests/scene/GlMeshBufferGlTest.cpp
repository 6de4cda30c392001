// GL mesh buffers and immediate helpers in a real GL context, judged by the pixels they leave.

#include <GL/glew.h>

#include "foundation/WorkSettings.h"
#include "scene/GlHelpers.h"
#include "scene/GlMeshBuffer.h"
#include "tests/scene/GlMeshFixtures.h"
#include "tests/scene/GlCamera.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

using bvk::GlMeshBuffer;
using bvk::Mesh3D;

namespace {

const uint32_t kClear = gf_rgba(20, 30, 40);

class GlMeshBufferGl : public GlCameraFixture
{
};

} // namespace

// Draws the cube through GL's matrix stack and predicts its place with project(), which does the
// same sums on the CPU. A mismatch in matrix layout or order moves the pixels away from the
// prediction.
TEST_F(GlMeshBufferGl, CubeShowsItsColourAtItsProjectedCentre)
{
    for (bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "flat" : "smooth");
        clear(kClear);
        setCamera({10, -8, 6}, {0, 0, 0}, {0, 0, 1}, 6);
        // The cube of edge 2 centred on the origin, turned and moved: the model matrix goes
        // through glMultMatrixf unchanged, so the conventions of both sides must agree.
        Matrix model;
        // The cube spans 0 to 2 on each axis, so this shift comes first to make the turn go about
        // its own centre.
        gf_translateMatrix(model.m, {-1, -1, -1});
        gf_rotateZ4(model.m, 0.4);
        gf_translateMatrix(model.m, {2, 1.5f, -0.5f});
        Mesh3D mesh = makeTopologyCube();
        GlMeshBuffer buffer;
        buffer.upload(mesh, flat);
        ASSERT_NE(buffer.faceBuffer.name, 0u);

        // The model matrix is multiplied onto the view that setCamera loaded; the push and pop
        // keep that view for what follows.
        glPushMatrix();
        glMultMatrixf(model.m);
        // With lighting off, the current colour reaches the framebuffer unchanged and can be
        // compared exactly.
        glDisable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColor3ub(200, 40, 90);
        buffer.drawFaces();
        glPopMatrix();

        const std::pair<int, int> centre = project(gf_transformPoint4(model.m, {1, 1, 1}));
        EXPECT_EQ(pixel(centre.first, centre.second), gf_rgba(200, 40, 90));
        // Any point inside the solid shows it, however near a corner.
        EXPECT_EQ(pixelAt(gf_transformPoint4(model.m, {0.1f, 0.1f, 1.9f})), gf_rgba(200, 40, 90));
        // Just beyond the leftmost and rightmost projected corners on the centre's row.
        bvk::Primitive<3, 2, float> box;
        box.x0 = box.y0 = box.z0 = 0;
        box.x1 = box.y1 = box.z1 = 2;
        std::vector<P3> corners;
        gf_boxCorners(corners, box);
        // Both start at the far end, so the first corner replaces them. A convex solid reaches
        // furthest at a corner, so these bounds hold on every row; the two pixels of margin below
        // absorb rounding.
        int left = kWidth, right = 0;
        for (const P3& c : corners) {
            const int x = project(gf_transformPoint4(model.m, c)).first;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        EXPECT_EQ(pixel(left - 2, centre.second), kClear);
        EXPECT_EQ(pixel(right + 2, centre.second), kClear);
        EXPECT_EQ(pixel(0, 0), kClear);
        EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), kClear);
    }
}

TEST_F(GlMeshBufferGl, PickPassShowsEachFaceNumber)
{
    // Zero is the background here, so a pixel without a face cannot be taken for a face number.
    clear(0);
    // Straight down on the top of the cube, x to the right and y up.
    setCamera({1, 1, 10}, {1, 1, 0}, {0, 1, 0}, 2);
    Mesh3D mesh = makeTopologyCube();
    glDisable(GL_LIGHTING);
    // The counter is raised before each face is drawn, so face k shows first + k + 1: face 2 gives
    // first + 3. After twelve faces it holds the last number used.
    const int first = 0x040302F0;
    int counter = first;
    gf_glPickTriangles(counter, mesh.vertices, mesh.faces);
    EXPECT_EQ(counter, first + 12);
    // Faces 2 and 3 make the top: (4, 5, 7) below the diagonal, (4, 7, 6) above it.
    EXPECT_EQ(pixelAt({1.5f, 0.5f, 2}), uint32_t(first + 3));
    EXPECT_EQ(pixelAt({0.5f, 1.5f, 2}), uint32_t(first + 4));
    EXPECT_EQ(pixelAt({2.5f, 1.0f, 2}), 0u);
}

TEST_F(GlMeshBufferGl, EdgesDrawInTheEdgeColourAlongTheOutline)
{
    clear(kClear);
    // The cube from the front at a scale that puts its sides inside pixels, not on their borders.
    setCamera({1, -10, 1}, {1, 0, 1}, {0, 0, 1}, 2.3f);
    Mesh3D mesh = makeTopologyCube();
    GlMeshBuffer buffer;
    // The three uploads are called one by one instead of through upload(), which drops the vertex
    // maps that uploadEdges() needs.
    ASSERT_TRUE(buffer.uploadVertices(mesh.vertices, mesh.faces, true));
    ASSERT_TRUE(buffer.uploadAllFaces(mesh.faces));
    ASSERT_TRUE(buffer.uploadEdges(buffer.edgeBuffer, makeCubeEdges()));
    // Twelve edges with two ends each.
    EXPECT_EQ(buffer.edgeBuffer.count, 24u);

    PartSettings::instance().edge = 0xFFFF8040;
    buffer.drawEdges();
    // The setting keeps red in its lowest byte, as gf_rgba does: 0xFFFF8040 is red 0x40, green
    // 0x80, blue 0xFF.
    const uint32_t edge = gf_rgba(0x40, 0x80, 0xFF);
    // The row at half height crosses only the two upright sides. At 256 / 4.6, or 55.65 pixels per
    // unit, they fall at 72.3 and 183.7, in columns 72 and 183. A face diagonal drawn by mistake
    // would show up between them.
    const int row = project({1, 0, 1}).second;
    const int left = project({0, 0, 1}).first;
    const int right = project({2, 0, 1}).first;
    std::vector<int> hits;
    for (int x = 0; x < kWidth; ++x) {
        if (pixel(x, row) == edge)
            hits.push_back(x);
        else
            EXPECT_EQ(pixel(x, row), kClear) << x;
    }
    // front() and back() below need at least one hit.
    ASSERT_FALSE(hits.empty());
    EXPECT_LE(std::abs(hits.front() - left), 1);
    EXPECT_LE(std::abs(hits.back() - right), 1);
    for (int x : hits)
        EXPECT_TRUE(std::abs(x - left) <= 1 || std::abs(x - right) <= 1) << x;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// upload() leaves the buffer drawable but without its maps, so a later edge upload must be refused
// and leave the edge buffer at name 0.
TEST_F(GlMeshBufferGl, EdgesNeedTheVertexMaps)
{
    Mesh3D mesh = makeCube(2.0f);
    GlMeshBuffer buffer;
    buffer.upload(mesh, true);
    ASSERT_NE(buffer.vao, 0u);
    EXPECT_FALSE(buffer.uploadEdges(buffer.edgeBuffer, makeCubeEdges()));
    EXPECT_EQ(buffer.edgeBuffer.name, 0u);
    EXPECT_EQ(buffer.edgeBuffer.count, 0u);
}

TEST_F(GlMeshBufferGl, EmptyFaceListQueuesTheOldName)
{
    Mesh3D mesh = makeTopologyCube();
    GlMeshBuffer buffer;
    ASSERT_TRUE(buffer.uploadVertices(mesh.vertices, mesh.faces, true));
    ASSERT_TRUE(buffer.uploadAllFaces(mesh.faces));
    const GLuint old = buffer.faceBuffer.name;
    // A generated name counts as a buffer only once it has been bound, so this shows that the
    // upload reached GL.
    ASSERT_TRUE(glIsBuffer(old));

    // An empty id list returns false but still replaces the old content: the name goes to the
    // garbage queue and the buffer reads as empty.
    EXPECT_FALSE(buffer.uploadFaces(buffer.faceBuffer, mesh.faces, {}));
    EXPECT_EQ(buffer.faceBuffer.name, 0u);
    EXPECT_EQ(buffer.faceBuffer.count, 0u);
    EXPECT_TRUE(gf_glGarbagePending());
    EXPECT_TRUE(glIsBuffer(old)) << "deleted before the flush";
    gf_flushGlGarbage();
    EXPECT_FALSE(glIsBuffer(old));
}

// A worker thread has no current context, so dropping a buffer there may only queue its names.
// They must stay alive until the flush on the thread that owns the context.
TEST_F(GlMeshBufferGl, WorkerReleaseKeepsNamesUntilTheGuiFlush)
{
    struct Case {
        const char* how;
        // Takes the pointer by reference so that a case can destroy the buffer on the worker
        // itself.
        std::function<void(std::unique_ptr<GlMeshBuffer>&)> drop;
    };
    const Case cases[] = {
        {"release", [](std::unique_ptr<GlMeshBuffer>& b) { b->release(); }},
        {"destructor", [](std::unique_ptr<GlMeshBuffer>& b) { b.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Mesh3D mesh = makeCube(2.0f);
        auto buffer = std::make_unique<GlMeshBuffer>();
        buffer->upload(mesh, true);
        // Copied now, because the buffer may be gone or zeroed after the drop.
        const GLuint vao = buffer->vao;
        const GLuint vbo = buffer->vbo;
        const GLuint faces = buffer->faceBuffer.name;
        ASSERT_TRUE(glIsVertexArray(vao) && glIsBuffer(vbo) && glIsBuffer(faces));

        std::thread worker([&] { c.drop(buffer); });
        worker.join();
        EXPECT_TRUE(glIsVertexArray(vao));
        EXPECT_TRUE(glIsBuffer(vbo));
        EXPECT_TRUE(glIsBuffer(faces));

        gf_flushGlGarbage();
        EXPECT_FALSE(glIsVertexArray(vao));
        EXPECT_FALSE(glIsBuffer(vbo));
        EXPECT_FALSE(glIsBuffer(faces));
        EXPECT_FALSE(gf_glGarbagePending());
    }
}

// Each inside and outside point lies close to the border, at 64 pixels per unit, so a shape
// slightly too small or too large fails. For the polygon the long side is x + y = 2: 0.9 + 0.9 is
// inside, 1.1 + 1.1 outside. For the marker, (0.5, 0.95) is 1.07 from the centre, beyond its
// radius of 1.
TEST_F(GlMeshBufferGl, FlatShapesCoverTheirInsideOnly)
{
    struct Case {
        const char* what;
        std::function<void()> draw;
        P3 inside;
        P3 outside;
    };
    const float a[2] = {-1.0f, -0.5f};
    const float b[2] = {1.5f, 1.0f};
    const Case cases[] = {
        {"rectangle", [&] { gf_drawRectAtZ(a, b, 0.0f); }, {1.3f, 0.8f, 0}, {1.7f, 0.8f, 0}},
        {"rectangle from the other corner", [&] { gf_drawRectAtZ(b, a, 0.0f); }, {-0.8f, -0.3f, 0}, {-0.8f, -0.7f, 0}},
        // The 12-gon of radius 1000 scaled to 1 mm: its flat sides lie at cos 15 degrees.
        {"marker", [] { gf_glMarker({0, 0}, 0, 0.001f); }, {0.95f, 0, 0}, {0.5f, 0.95f, 0}},
        {"polygon", [] { gf_glPolygon2f({{0, 0}, {2, 0}, {0, 2}}, 0.0f); }, {0.9f, 0.9f, 0}, {1.1f, 1.1f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear(kClear);
        setCamera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, 2);
        glDisable(GL_LIGHTING);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColor3ub(250, 200, 10);
        c.draw();
        EXPECT_EQ(pixelAt(c.inside), gf_rgba(250, 200, 10));
        EXPECT_EQ(pixelAt(c.outside), kClear);
    }
}
