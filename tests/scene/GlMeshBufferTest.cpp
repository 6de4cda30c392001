// GL mesh buffers without a GL context. Every GL entry point the buffers and helpers may reach is
// replaced by a recording spy (GL 1.x functions by definitions in this program, which the linker
// prefers to libGL's; GLEW's function pointers by assignment), so "no GL call" is observable.

#include <GL/glew.h>

#include "geometry/Math3D.h"
#include "scene/GlHelpers.h"
#include "scene/GlMeshBuffer.h"
#include "tests/scene/GlMeshFixtures.h"

#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using bvk::GlIndexBuffer;
using bvk::GlMeshBuffer;
using bvk::Mesh3D;

namespace {

// Shared log of the replaced GL functions. The mutex guards only calls, which worker threads may
// reach in the release tests; data and nextName are used without it, so uploads and name
// generation belong on one thread.
struct GlSpy {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::map<GLenum, std::vector<unsigned char>> data; // last upload per target
    GLenum boundElementTarget = 0;
    // Starts well above 0, which the buffers use for no object, and above the names 5 to 8 that a
    // test sets by hand.
    GLuint nextName = 100;

    void record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Empties the log as it returns it, so each check sees only the calls made since the previous
    // take().
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

// Built on first use, so the GL replacements can record whenever they are called, whatever the
// order of static initialisation.
GlSpy& spy()
{
    static GlSpy s;
    return s;
}

// Joins name and arguments with spaces, as in "glVertex3f 1 2 3", so that tests compare plain
// strings. %g keeps six significant digits, enough for GL enum values to print whole, and it shows
// the sign of a negative zero.
std::string withArgs(const char* name, std::initializer_list<double> args)
{
    std::string s = name;
    for (double a : args) {
        char text[32];
        std::snprintf(text, sizeof text, " %g", a);
        s += text;
    }
    return s;
}

// A Qt message handler is a plain function and cannot carry state, so the texts gather here. SetUp
// empties the list.
QStringList s_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    s_messages.append(message);
}

} // namespace

extern "C" {
// The signatures must match the declarations in the GL header, since these define the very same
// functions. Enums are logged as numbers: GL_TRIANGLES gives "glBegin 4".
void GLAPIENTRY glBegin(GLenum mode) { spy().record(withArgs("glBegin", {double(mode)})); }
void GLAPIENTRY glEnd() { spy().record("glEnd"); }
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) { spy().record(withArgs("glVertex3f", {x, y, z})); }
void GLAPIENTRY glVertex3i(GLint x, GLint y, GLint z) { spy().record(withArgs("glVertex3i", {double(x), double(y), double(z)})); }
void GLAPIENTRY glNormal3f(GLfloat x, GLfloat y, GLfloat z) { spy().record(withArgs("glNormal3f", {x, y, z})); }
void GLAPIENTRY glColor3ub(GLubyte r, GLubyte g, GLubyte b) { spy().record(withArgs("glColor3ub", {double(r), double(g), double(b)})); }
void GLAPIENTRY glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a)
{
    spy().record(withArgs("glColor4ub", {double(r), double(g), double(b), double(a)}));
}
void GLAPIENTRY glPointSize(GLfloat size) { spy().record(withArgs("glPointSize", {size})); }
void GLAPIENTRY glLineWidth(GLfloat width) { spy().record(withArgs("glLineWidth", {width})); }
void GLAPIENTRY glPolygonMode(GLenum face, GLenum mode) { spy().record(withArgs("glPolygonMode", {double(face), double(mode)})); }
void GLAPIENTRY glEnable(GLenum cap) { spy().record(withArgs("glEnable", {double(cap)})); }
void GLAPIENTRY glDisable(GLenum cap) { spy().record(withArgs("glDisable", {double(cap)})); }
void GLAPIENTRY glCullFace(GLenum mode) { spy().record(withArgs("glCullFace", {double(mode)})); }
void GLAPIENTRY glLightModeli(GLenum name, GLint value) { spy().record(withArgs("glLightModeli", {double(name), double(value)})); }
void GLAPIENTRY glEnableClientState(GLenum array) { spy().record(withArgs("glEnableClientState", {double(array)})); }
void GLAPIENTRY glVertexPointer(GLint, GLenum, GLsizei, const void*) { spy().record("glVertexPointer"); }
void GLAPIENTRY glNormalPointer(GLenum, GLsizei, const void*) { spy().record("glNormalPointer"); }
// Logs mode and count but not the index type or the pointer.
void GLAPIENTRY glDrawElements(GLenum mode, GLsizei count, GLenum, const void*)
{
    spy().record(withArgs("glDrawElements", {double(mode), double(count)}));
}
void GLAPIENTRY glDrawArrays(GLenum mode, GLint, GLsizei count) { spy().record(withArgs("glDrawArrays", {double(mode), double(count)})); }
void GLAPIENTRY glPushMatrix() { spy().record("glPushMatrix"); }
void GLAPIENTRY glPopMatrix() { spy().record("glPopMatrix"); }
void GLAPIENTRY glTranslatef(GLfloat x, GLfloat y, GLfloat z) { spy().record(withArgs("glTranslatef", {x, y, z})); }
void GLAPIENTRY glScalef(GLfloat x, GLfloat y, GLfloat z) { spy().record(withArgs("glScalef", {x, y, z})); }
}

namespace {

// Buffers and vertex arrays draw from one counter, so a name in the log points to a single object
// even though GL numbers the two kinds apart.
void GLAPIENTRY spyGenBuffers(GLsizei n, GLuint* names)
{
    spy().record("glGenBuffers");
    for (GLsizei i = 0; i < n; ++i)
        names[i] = spy().nextName++;
}
void GLAPIENTRY spyGenVertexArrays(GLsizei n, GLuint* names)
{
    spy().record("glGenVertexArrays");
    for (GLsizei i = 0; i < n; ++i)
        names[i] = spy().nextName++;
}
void GLAPIENTRY spyBindBuffer(GLenum target, GLuint name) { spy().record(withArgs("glBindBuffer", {double(target), double(name)})); }
void GLAPIENTRY spyBindVertexArray(GLuint name) { spy().record(withArgs("glBindVertexArray", {double(name)})); }
// Copies the bytes at once, because GL lets the caller free its array after the call. A later
// upload to the same target replaces the copy, and data must not be null.
void GLAPIENTRY spyBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum)
{
    spy().record(withArgs("glBufferData", {double(target), double(size)}));
    const auto* bytes = static_cast<const unsigned char*>(data);
    spy().data[target].assign(bytes, bytes + size);
}
// Logs one line per name, so the expected text does not depend on how many names go into one call.
void GLAPIENTRY spyDeleteBuffers(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        spy().record(withArgs("glDeleteBuffers", {double(names[i])}));
}
void GLAPIENTRY spyDeleteVertexArrays(GLsizei n, const GLuint* names)
{
    for (GLsizei i = 0; i < n; ++i)
        spy().record(withArgs("glDeleteVertexArrays", {double(names[i])}));
}

// Reads the last upload to a target back as elements of T; a target that had none gives an empty
// vector. The bytes are copied, not cast, because the byte array promises no alignment for T.
template <typename T>
std::vector<T> uploaded(GLenum target)
{
    const std::vector<unsigned char>& bytes = spy().data[target];
    std::vector<T> out(bytes.size() / sizeof(T));
    // memcpy must not be given the null pointer that an empty vector may return.
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// Installs the replacements and starts each test with an empty log, no messages and an empty
// garbage queue. All of these are shared by the whole program, so a test that left something
// behind would disturb the next one.
class GlMeshBufferNoContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // glew.h turns names such as glGenBuffers into these global pointers, which glewInit would
        // fill from a live context. Without one they must be set by hand before the first upload.
        __glewGenBuffers = spyGenBuffers;
        __glewGenVertexArrays = spyGenVertexArrays;
        __glewBindBuffer = spyBindBuffer;
        __glewBindVertexArray = spyBindVertexArray;
        __glewBufferData = spyBufferData;
        __glewDeleteBuffers = spyDeleteBuffers;
        __glewDeleteVertexArrays = spyDeleteVertexArrays;
        spy().take();
        spy().data.clear();
        s_messages.clear();
        m_previous = qInstallMessageHandler(collectMessage);
        ASSERT_FALSE(gf_glGarbagePending());
    }
    void TearDown() override
    {
        // Buffers local to the test body are already destroyed, so their names are in the queue.
        // Flushing them into the replacements, which stay installed, lets the next SetUp find it
        // empty.
        qInstallMessageHandler(m_previous);
        gf_flushGlGarbage();
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace

// Flat shading needs a copy of a corner for each side that meets there: 8 corners times 3 sides
// make 24 vertices, with one map per mesh vertex. Smooth shading keeps the 8 vertices and needs no
// maps.
TEST_F(GlMeshBufferNoContext, CubeEmitsOneVertexPerCornerAndSide)
{
    struct Case {
        bool flat;
        uint32_t vertices;
        size_t maps;
    };
    for (const Case c : {Case{true, 24, 8}, Case{false, 8, 0}}) {
        SCOPED_TRACE(c.flat ? "flat" : "smooth");
        const Mesh3D mesh = makeTopologyCube();
        GlMeshBuffer buffer;
        std::vector<float> data;
        ASSERT_TRUE(buffer.buildVertexData(data, mesh.vertices, mesh.faces, c.flat));
        EXPECT_EQ(buffer.vertexCount, c.vertices);
        EXPECT_EQ(buffer.vertexMaps.size(), c.maps);
        ASSERT_EQ(data.size(), size_t(c.vertices) * GlMeshBuffer::kStride);
        for (uint32_t i = 0; i < buffer.vertexCount; ++i) {
            // Each vertex is a run of floats, the position first and the normal from offset 3.
            const float* v = &data[i * GlMeshBuffer::kStride];
            const P3 position{v[0], v[1], v[2]};
            const P3 normal{v[3], v[4], v[5]};
            EXPECT_NEAR(gf_dot3f(normal, normal), 1.0f, 1e-5f);
            if (c.flat) {
                // On the side the normal points out of.
                const P3 centre{1, 1, 1};
                // The cube spans 0 to 2, so its sides lie 1 from the centre. Corner (2, 2, 2) with
                // normal (1, 0, 0) gives 1, while the normal of the opposite side would give -1.
                EXPECT_NEAR(gf_dot3f(position - centre, normal), 1.0f, 1e-6f) << "vertex " << i;
            } else {
                // Averaged over the corner's faces: pointing into the corner's own octant.
                const P3 outward = position - P3{1, 1, 1};
                // A positive product means the same sign and no zero: corner (0, 0, 2) needs a
                // normal with negative x, negative y and positive z.
                EXPECT_GT(outward.x * normal.x, 0.0f) << "vertex " << i;
                EXPECT_GT(outward.y * normal.y, 0.0f) << "vertex " << i;
                EXPECT_GT(outward.z * normal.z, 0.0f) << "vertex " << i;
            }
        }
    }
    // Building the vertex data is work for the CPU alone; GL comes in with the uploads.
    EXPECT_TRUE(spy().take().empty());
}

TEST_F(GlMeshBufferNoContext, NormalsEqualToTheHundredthShareAKey)
{
    struct Case {
        P3 a;
        P3 b;
        bool same;
    };
    // A component counts in whole hundredths. In the first row 0.701 and 0.709 both give 70, and
    // 0.713 and 0.719 both give 71; in the second row 0.711 gives 71 against 70.
    const Case cases[] = {
        {{0.701f, 0.713f, 0}, {0.709f, 0.719f, 0.005f}, true},
        {{0.701f, 0.713f, 0}, {0.711f, 0.713f, 0}, false},
        // Truncation towards zero: both signs of a small component give 0.
        {{0, -0.009f, 1}, {0, 0.009f, 1}, true},
        {{0, -0.011f, 1}, {0, 0.011f, 1}, false},
        {{0, 0, 1}, {0, 0, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlMeshBuffer::normalKey(c.a) == GlMeshBuffer::normalKey(c.b), c.same)
            << c.a.x << " " << c.a.y << " " << c.a.z << " / " << c.b.x << " " << c.b.y << " " << c.b.z;

    // Ten bits per component, in 32 bits: x lands in the top bits, a negative z fills them.
    EXPECT_EQ(GlMeshBuffer::normalKey({1, 0, 0}), 100u << 20);
    EXPECT_EQ(GlMeshBuffer::normalKey({0, 0, -1}), uint32_t(-100));

    // Two triangles of a square, its far corner lifted: normals that differ only beyond the
    // hundredth share their corners; a real fold does not.
    struct Fold {
        float lift;
        uint32_t vertices;
    };
    // The triangles share corners 0 and 2. With a lift of 0.001 the normals differ by a thousandth
    // and the four corners do; with 0.5 they tilt by about 0.45 on different axes, so both shared
    // corners are doubled: 4 + 2 = 6.
    for (const Fold f : {Fold{0.001f, 4}, Fold{0.5f, 6}}) {
        Mesh3D m = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, f.lift}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
        // The normals must exist before the vertex data is built, since they decide which corners
        // are shared.
        m.computeNormals();
        GlMeshBuffer buffer;
        std::vector<float> data;
        ASSERT_TRUE(buffer.buildVertexData(data, m.vertices, m.faces, true));
        EXPECT_EQ(buffer.vertexCount, f.vertices) << "lift " << f.lift;
    }
}

// mappedVertex() turns a mesh vertex and a normal key into an index in the vertex data. An unknown
// key still yields a copy of that vertex, without a message; a vertex outside the mesh yields -1
// and a message.
TEST_F(GlMeshBufferNoContext, MappedVertexFallsBackToTheSmallestKey)
{
    const Mesh3D mesh = makeTopologyCube();
    GlMeshBuffer buffer;
    std::vector<float> data;
    ASSERT_TRUE(buffer.buildVertexData(data, mesh.vertices, mesh.faces, true));
    // Vertex 0 sits on the three sides facing -x, -y and -z.
    const std::map<uint32_t, uint32_t>& copies = buffer.vertexMaps[0];
    ASSERT_EQ(copies.size(), 3u);
    for (const P3 n : {P3{-1, 0, 0}, P3{0, -1, 0}, P3{0, 0, -1}}) {
        const int v = buffer.mappedVertex(0, GlMeshBuffer::normalKey(n));
        ASSERT_GE(v, 0);
        // Six floats per vertex, with the normal in the last three.
        EXPECT_EQ(data[size_t(v) * 6 + 3], n.x);
        EXPECT_EQ(data[size_t(v) * 6 + 4], n.y);
        EXPECT_EQ(data[size_t(v) * 6 + 5], n.z);
    }
    // No side here has this key. The map is ordered, so begin() is the copy with the smallest key,
    // which makes the fallback the same on every run.
    EXPECT_EQ(buffer.mappedVertex(0, 12345u), int(copies.begin()->second));
    EXPECT_TRUE(s_messages.isEmpty());

    // The cube's vertices run from 0 to 7, so 8 is the first one outside.
    EXPECT_EQ(buffer.mappedVertex(8, 0), -1);
    EXPECT_EQ(s_messages, QStringList{"OpenGL: Buffer is Incorrect"});
}

// Each case spoils one index in an otherwise good mesh. The call must then fail as a whole: one
// message, no GL call, an untouched output buffer and nothing queued.
TEST_F(GlMeshBufferNoContext, IndexOutsideTheMeshUploadsNothing)
{
    struct Case {
        const char* what;
        std::function<bool(GlMeshBuffer&, Mesh3D&, GlIndexBuffer&)> run;
    };
    const Case cases[] = {
        {"face id past the list",
         [](GlMeshBuffer& b, Mesh3D& m, GlIndexBuffer& out) { return b.uploadFaces(out, m.faces, {0, 12}); }},
        {"negative face id",
         [](GlMeshBuffer& b, Mesh3D& m, GlIndexBuffer& out) { return b.uploadFaces(out, m.faces, {-1}); }},
        {"flat corner without a copy",
         [](GlMeshBuffer& b, Mesh3D& m, GlIndexBuffer& out) {
             // Vertex 8 has no map, as the cube ends at 7. Face 4 before it is good and must not
             // be uploaded either.
             m.faces[5].corners[1] = 8;
             return b.uploadFaces(out, m.faces, {4, 5});
         }},
        {"smooth corner past the vertex data",
         [](GlMeshBuffer& b, Mesh3D& m, GlIndexBuffer& out) {
             std::vector<float> data;
             // Rebuilding as smooth replaces the flat data, so corners are checked against the 8
             // vertices and not the maps. A failed build returns true, which the loop below
             // reports as a failure.
             if (!b.buildVertexData(data, m.vertices, m.faces, false))
                 return true;
             m.faces[3].corners[2] = 8;
             return b.uploadFaces(out, m.faces, {3});
         }},
        {"edge end without a copy",
         [](GlMeshBuffer& b, Mesh3D&, GlIndexBuffer& out) {
             bvk::FeatureEdgeMap edges = makeCubeEdges();
             // One end of this added edge is -1, which is no vertex.
             edges[99] = {3, -1, 0};
             return b.uploadEdges(out, edges);
         }},
        {"face naming a vertex that does not exist",
         [](GlMeshBuffer& b, Mesh3D& m, GlIndexBuffer&) {
             m.faces[7].corners[0] = 1000;
             std::vector<float> data;
             const bool built = b.buildVertexData(data, m.vertices, m.faces, true);
             // The loop expects false, so this answers true if the build succeeded or left any
             // partial result behind. The output buffer is not used and stays empty.
             return built || b.vertexCount != 0 || !b.vertexMaps.empty() || !data.empty();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh3D mesh = makeTopologyCube();
        GlMeshBuffer buffer;
        std::vector<float> data;
        // The flat build gives every case its vertex maps, and it makes no GL call that would
        // upset the check of the log below.
        ASSERT_TRUE(buffer.buildVertexData(data, mesh.vertices, mesh.faces, true));
        s_messages.clear();
        GlIndexBuffer out;
        EXPECT_FALSE(c.run(buffer, mesh, out));
        EXPECT_EQ(s_messages, QStringList{"OpenGL: Buffer is Incorrect"});
        EXPECT_EQ(out.name, 0u);
        EXPECT_EQ(out.count, 0u);
        EXPECT_TRUE(spy().take().empty());
        EXPECT_FALSE(gf_glGarbagePending());
    }
}

// Follows each index back from the uploaded bytes: the vertex it names must have the position of
// the mesh corner and the normal of the face it belongs to.
TEST_F(GlMeshBufferNoContext, FlatUploadIndexesTheCopyOfEachCornerOnItsSide)
{
    Mesh3D mesh = makeCube(2.0f);
    GlMeshBuffer buffer;
    buffer.upload(mesh, true);
    EXPECT_NE(buffer.vao, 0u);
    // Twelve triangles with three corners each.
    EXPECT_EQ(buffer.faceBuffer.count, 36u);
    EXPECT_TRUE(buffer.vertexMaps.empty());

    const std::vector<float> vertices = uploaded<float>(GL_ARRAY_BUFFER);
    const std::vector<uint32_t> indices = uploaded<uint32_t>(GL_ELEMENT_ARRAY_BUFFER);
    ASSERT_EQ(vertices.size(), 24u * 6);
    ASSERT_EQ(indices.size(), 36u);
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            // Indices lie in face order, three per face: corner 2 of face 4 is entry 14.
            const uint32_t i = indices[f * 3 + size_t(k)];
            ASSERT_LT(i, 24u);
            const P3& p = mesh.vertices[mesh.faces[f].corners[k]].position;
            const P3& n = mesh.faces[f].normal;
            EXPECT_EQ(vertices[i * 6], p.x);
            EXPECT_EQ(vertices[i * 6 + 1], p.y);
            EXPECT_EQ(vertices[i * 6 + 2], p.z);
            // Both normals are unit vectors along an axis, so the product is exactly 1 when they
            // agree and 0 or -1 for another side of the cube.
            EXPECT_EQ(gf_dot3f(P3(vertices[i * 6 + 3], vertices[i * 6 + 4], vertices[i * 6 + 5]), n), 1.0f);
        }
    }
    // Maps dropped: no edge buffer can follow.
    spy().take();
    EXPECT_FALSE(buffer.uploadEdges(buffer.edgeBuffer, makeCubeEdges()));
    EXPECT_EQ(buffer.edgeBuffer.name, 0u);
    EXPECT_TRUE(spy().take().empty());
}

TEST_F(GlMeshBufferNoContext, EmptyPickDrawsNothing)
{
    // A huge x coordinate marks a pick that hit nothing. For the triangle it is set on the first
    // vertex alone.
    const P3 empty{2e20f, 0, 0};
    gf_glPoint(empty);
    bvk::Primitive<3, 3, float> none;
    none.v[0].x = 1.1000001e20f;
    gf_glTriangleBothSides(none, {0, 0, 1});
    std::vector<std::string> calls = spy().take();
    EXPECT_TRUE(calls.empty());

    // A real pick draws: the point, and the triangle from both sides.
    gf_glPoint({1, 2, 3});
    calls = spy().take();
    EXPECT_EQ(calls.front(), "glPointSize 8");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "glVertex3f 1 2 3"), calls.end());
    bvk::Primitive<3, 3, float> t{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    gf_glTriangleBothSides(t, {0, 0, 1});
    calls = spy().take();
    // Starts at the first triangle batch, so the state calls before it may change without breaking
    // the test.
    const std::vector<std::string> faces(std::find(calls.begin(), calls.end(), "glBegin 4"), calls.end());
    // The second triangle lists the corners backwards with the normal negated, so it faces the
    // other way. Negating a float 0 gives -0, which %g prints with its sign.
    EXPECT_EQ(faces, (std::vector<std::string>{"glBegin 4", "glNormal3f 0 0 1", "glVertex3f 0 0 0",
                                               "glVertex3f 1 0 0", "glVertex3f 0 1 0", "glNormal3f -0 -0 -1",
                                               "glVertex3f 0 1 0", "glVertex3f 1 0 0", "glVertex3f 0 0 0", "glEnd",
                                               withArgs("glDisable", {GL_CULL_FACE})}));
}

// The number is raised first and then split into bytes with red lowest: 0x040302FF + 1 =
// 0x04030300 is drawn as 0 3 3 4, and the twelfth face, 0x0403030B, as 11 3 3 4.
TEST_F(GlMeshBufferNoContext, PickColoursCarryTheRunningNumber)
{
    Mesh3D mesh = makeTopologyCube();
    int counter = 0x040302FF;
    gf_glPickTriangles(counter, mesh.vertices, mesh.faces);
    EXPECT_EQ(counter, 0x040302FF + 12);
    std::vector<std::string> colours;
    for (const std::string& call : spy().take()) {
        // rfind with position 0 matches only at the start of the string.
        if (call.rfind("glColor4ub", 0) == 0)
            colours.push_back(call);
    }
    ASSERT_EQ(colours.size(), 12u);
    // The carry into the second byte shows the order of the bytes.
    EXPECT_EQ(colours[0], "glColor4ub 0 3 3 4");
    EXPECT_EQ(colours[11], "glColor4ub 11 3 3 4");
}

// This thread holds the queue's lock while another one flushes. SetUp has checked that the queues
// are empty, so the flush must return without waiting.
TEST_F(GlMeshBufferNoContext, FlushWithEmptyQueuesTakesNoLockAndCallsNoGl)
{
    QMutex& lock = gf_glGarbageMutex();
    lock.lock();
    std::promise<void> flushed;
    std::future<void> done = flushed.get_future();
    std::thread flusher([&flushed] {
        gf_flushGlGarbage();
        flushed.set_value();
    });
    // Returning while the lock is held shows the lock was never asked for; the bound only keeps
    // a faulty flush from hanging the suite.
    const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Unlocked before the join: a flush that did wait for the lock can then finish, and the test
    // fails instead of hanging.
    lock.unlock();
    flusher.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(spy().take().empty());
}

// However a buffer is dropped on a worker thread, its names must only be queued there, and the
// flush on this thread must delete each of them exactly once.
TEST_F(GlMeshBufferNoContext, ReleasedNamesWaitForTheFlush)
{
    struct Case {
        const char* how;
        std::function<void(std::unique_ptr<GlMeshBuffer>&)> drop;
    };
    const Case cases[] = {
        {"release", [](std::unique_ptr<GlMeshBuffer>& b) { b->release(); }},
        {"release twice", [](std::unique_ptr<GlMeshBuffer>& b) {
             b->release();
             b->release();
         }},
        {"destructor", [](std::unique_ptr<GlMeshBuffer>& b) { b.reset(); }},
        {"swapped, then released", [](std::unique_ptr<GlMeshBuffer>& b) {
             GlMeshBuffer other;
             other.swap(*b);
             EXPECT_EQ(b->vao, 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        auto buffer = std::make_unique<GlMeshBuffer>();
        // Set by hand, so no upload is needed. Distinct numbers let the log show which object is
        // deleted when.
        buffer->vao = 5;
        buffer->vbo = 6;
        buffer->faceBuffer = {7, 36};
        buffer->edgeBuffer = {8, 24};
        buffer->vertexCount = 24;
        std::thread worker([&] { c.drop(buffer); });
        worker.join();
        EXPECT_TRUE(spy().take().empty()) << "GL called off the GUI thread";
        // The destructor case leaves a null pointer, so there are no fields to check.
        if (buffer) {
            EXPECT_EQ(buffer->vao, 0u);
            EXPECT_EQ(buffer->vbo, 0u);
            EXPECT_EQ(buffer->faceBuffer.name, 0u);
            EXPECT_EQ(buffer->faceBuffer.count, 0u);
            EXPECT_EQ(buffer->edgeBuffer.name, 0u);
            EXPECT_EQ(buffer->vertexCount, 0u);
        }
        EXPECT_TRUE(gf_glGarbagePending());
        gf_flushGlGarbage();
        // The order is part of the check: face, edge and vertex buffer first, then the vertex
        // array.
        EXPECT_EQ(spy().take(), (std::vector<std::string>{"glDeleteBuffers 7", "glDeleteBuffers 8",
                                                          "glDeleteBuffers 6", "glDeleteVertexArrays 5"}));
        EXPECT_FALSE(gf_glGarbagePending());
    }

    // An empty buffer queues nothing.
    GlMeshBuffer empty;
    // A name of 0 means no object and must not reach the queue.
    empty.release();
    EXPECT_FALSE(gf_glGarbagePending());
}
