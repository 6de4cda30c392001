/*
 * Keeps a mesh in OpenGL buffers: one interleaved array of positions and normals, plus index
 * buffers for faces and edges that refer to it. Vertices are uploaded first, because building an
 * index buffer needs their count or, for flat shading, the maps from mesh vertices to their
 * copies; dropMaps comes last. Releasing deletes nothing itself but queues the names under a
 * mutex, and gf_flushGlGarbage later deletes them on the thread that owns the context. The draw
 * methods skip buffers whose name is 0.
 */
#include "scene/GlMeshBuffer.h"

#include "foundation/TsanHints.h"
#include "foundation/WorkSettings.h"

#include <GL/glew.h>

#include <QDebug>
#include <QMutex>

#include <atomic>
#include <cmath>

namespace {

// Names released anywhere, deleted by the next flush on the GUI thread.
struct GlGarbage {
    QMutex mutex;
    std::map<uint32_t, bool> buffers;   // element buffer names
    std::map<uint32_t, uint32_t> arrays; // vertex array -> its vertex buffer
    std::atomic<bool> pending{false};
};

GlGarbage& garbage()
{
    // Never destroyed: buffers owned by other static objects may still be released at exit.
    static GlGarbage* g = new GlGarbage;
    return *g;
}

void reportIncorrect()
{
    qDebug().noquote() << "OpenGL: Buffer is Incorrect";
}

// v * 100 truncated towards zero, cut to 32 bits.
uint32_t hundredths(float v)
{
    // The cut keeps two decimals, so 0.123 and 0.128 both give 12. A negative value wraps, -0.5
    // becoming 2^32 - 50, which is harmless in a key.
    const float scaled = v * 100.0f;
    // A normal component is at most 1; anything else (NaN included) folds to 0 rather than
    // overflow the conversion.
    if (!(std::fabs(scaled) < 9.0e18f))
        return 0;
    return uint32_t(int64_t(scaled));
}

// Binds the element buffer inside the vertex array: the element binding is part of its state.
void drawElements(uint32_t vao, GLenum mode, const bvk::GlIndexBuffer& buffer)
{
    if (vao == 0 || buffer.name == 0)
        return;
    glBindVertexArray(vao);
    // One vertex array serves several index buffers, so the right one is bound for each draw; the
    // null pointer then means offset 0 in it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.name);
    glDrawElements(mode, GLsizei(buffer.count), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

} // namespace

namespace bvk {

GlMeshBuffer::~GlMeshBuffer()
{
    release();
}

// Normals that agree in the first two decimals of each component share a key, and so share one
// copy of a vertex. (0, 0, 1) gives 100 and (0, 1, 0) gives 100 << 10 = 102400.
uint32_t GlMeshBuffer::normalKey(const Point<3, float>& normal)
{
    return (((hundredths(normal.x) << 10) ^ hundredths(normal.y)) << 10) ^ hundredths(normal.z);
}

bool GlMeshBuffer::buildVertexData(std::vector<float>& data, const std::vector<Mesh3D::Vertex>& vertices,
                                   const std::vector<Mesh3D::Face>& faces, bool flat)
{
    // The old names are queued even if the new mesh is then rejected, so a failed build leaves an
    // empty object rather than the former mesh.
    release();
    data.clear();
    if (vertices.empty() || faces.empty())
        return false;
    // All corners are checked before anything is built, since the loops below index vertices and
    // vertexMaps without a test.
    for (const Mesh3D::Face& f : faces) {
        for (uint32_t v : f.corners) {
            if (v >= vertices.size()) {
                reportIncorrect();
                return false;
            }
        }
    }
    auto pushVertex = [&data](const Point<3, float>& p, const Point<3, float>& n) {
        data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    };
    if (flat) {
        // Flat shading needs one copy of a vertex per distinct face normal. A cube's 8 corners
        // become 24 vertices, three copies each, while the two triangles of one side share theirs.
        vertexMaps.resize(vertices.size());
        data.reserve(faces.size() * 18);
        for (const Mesh3D::Face& f : faces) {
            const uint32_t key = normalKey(f.normal);
            for (uint32_t v : f.corners) {
                // The index is taken before the insertion. emplace stores it only for a new key,
                // and just then is a vertex appended, so the stored number matches the position in
                // data.
                const uint32_t next = uint32_t(data.size() / kStride);
                if (vertexMaps[v].emplace(key, next).second)
                    pushVertex(vertices[v].position, f.normal);
            }
        }
    } else {
        // With smooth shading, data keeps the order of the mesh vertices. vertexMaps stays empty,
        // which tells uploadFaces that mesh indices can be used unchanged.
        data.reserve(vertices.size() * kStride);
        Point<3, float> n;
        for (const Mesh3D::Vertex& v : vertices) {
            Mesh3D::Vertex::normal(n, v, faces);
            pushVertex(v.position, n);
        }
    }
    vertexMaps.shrink_to_fit();
    vertexCount = uint32_t(data.size() / kStride);
    return true;
}

bool GlMeshBuffer::uploadVertices(const std::vector<Mesh3D::Vertex>& vertices, const std::vector<Mesh3D::Face>& faces,
                                  bool flat)
{
    std::vector<float> data;
    if (!buildVertexData(data, vertices, faces, flat))
        return false;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    // The enabled arrays, their pointers and the buffer they read from are recorded in the bound
    // vertex array, so drawing later needs only that one bind. Normals start at byte 12, behind
    // three position floats.
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, kStride * sizeof(float), nullptr);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, kStride * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    // Left bound, it would turn the client pointers of later array drawing into buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

bool GlMeshBuffer::uploadAllFaces(const std::vector<Mesh3D::Face>& faces)
{
    std::vector<int> ids(faces.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    return uploadFaces(faceBuffer, faces, ids);
}

namespace {

bool makeElementBuffer(GlIndexBuffer& out, const std::vector<uint32_t>& indices)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    // The element binding belongs to the bound vertex array, so this expects none to be bound;
    // otherwise that array's own binding would be replaced and then cleared.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    out.name = name;
    out.count = uint32_t(indices.size());
    return name != 0;
}

} // namespace

// Builds an index buffer for chosen faces. out is released first, so after a failure it has name 0
// and drawing skips it. For flat data this must run before dropMaps: with the maps gone, mesh
// indices would be taken as buffer indices although the copies are numbered differently.
bool GlMeshBuffer::uploadFaces(GlIndexBuffer& out, const std::vector<Mesh3D::Face>& faces,
                               const std::vector<int>& faceIds)
{
    releaseIndexBuffer(out);
    if (faceIds.empty())
        return false;
    std::vector<uint32_t> indices;
    indices.reserve(faceIds.size() * 3);
    for (int id : faceIds) {
        if (id < 0 || size_t(id) >= faces.size()) {
            reportIncorrect();
            return false;
        }
        const Mesh3D::Face& f = faces[size_t(id)];
        const uint32_t key = vertexMaps.empty() ? 0 : normalKey(f.normal);
        for (uint32_t v : f.corners) {
            if (vertexMaps.empty()) {
                // An index past the vertex data would have GL read outside the buffer.
                if (v >= vertexCount) {
                    reportIncorrect();
                    return false;
                }
                indices.push_back(v);
                continue;
            }
            const int mapped = mappedVertex(v, key);
            if (mapped < 0)
                return false;
            indices.push_back(uint32_t(mapped));
        }
    }
    return makeElementBuffer(out, indices);
}

// Edges need the maps and therefore flat vertex data that has not been through dropMaps; with
// smooth data the result is false and the buffer stays empty.
bool GlMeshBuffer::uploadEdges(GlIndexBuffer& out, const FeatureEdgeMap& edges)
{
    releaseIndexBuffer(out);
    if (vertexMaps.empty() || edges.empty())
        return false;
    std::vector<uint32_t> indices;
    indices.reserve(edges.size() * 2);
    for (const auto& entry : edges) {
        for (int32_t v : {entry.second.first, entry.second.second}) {
            // Any copy of the vertex will do, as all share its position and edges are drawn unlit.
            // A negative index becomes a huge unsigned one, which mappedVertex rejects.
            const int mapped = mappedVertex(uint32_t(v), 0);
            if (mapped < 0)
                return false;
            indices.push_back(uint32_t(mapped));
        }
    }
    return makeElementBuffer(out, indices);
}

// Replaces the content with the whole mesh, recomputing the mesh's normals on the way. An absent
// mesh leaves the present buffers alone. The edge buffer is released and not rebuilt, so drawEdges
// draws nothing afterwards.
void GlMeshBuffer::upload(Mesh3D& mesh, bool flat)
{
    if (!mesh.isPresent())
        return;
    mesh.computeNormals();
    if (uploadVertices(mesh.vertices, mesh.faces, flat))
        uploadAllFaces(mesh.faces);
    dropMaps();
}

int GlMeshBuffer::mappedVertex(uint32_t vertex, uint32_t key) const
{
    if (vertex < vertexMaps.size()) {
        const std::map<uint32_t, uint32_t>& copies = vertexMaps[vertex];
        const auto it = copies.find(key);
        if (it != copies.end())
            return int(it->second);
        // No copy has this normal, so the one with the lowest key stands in: the position is
        // right, the normal may belong to another face.
        if (!copies.empty())
            return int(copies.begin()->second);
    }
    reportIncorrect();
    return -1;
}

// Swapping with a temporary frees the memory, which clear alone would not guarantee.
void GlMeshBuffer::dropMaps()
{
    std::vector<std::map<uint32_t, uint32_t>>().swap(vertexMaps);
}

// Makes no GL call, so it needs no current context. Calling it again is harmless, because names
// are set to 0 once they are queued.
void GlMeshBuffer::release()
{
    vertexCount = 0;
    dropMaps();
    releaseIndexBuffer(faceBuffer);
    releaseIndexBuffer(edgeBuffer);
    if (vao == 0)
        return;
    GlGarbage& g = garbage();
    {
        MutexGuard lock(g.mutex);
        g.arrays[vao] = vbo;
        g.pending.store(true, std::memory_order_release);
    }
    vao = 0;
    vbo = 0;
}

void GlMeshBuffer::releaseIndexBuffer(GlIndexBuffer& buffer)
{
    buffer.count = 0;
    if (buffer.name == 0)
        return;
    GlGarbage& g = garbage();
    {
        MutexGuard lock(g.mutex);
        // The map serves as a set of names; the flag value is not read.
        g.buffers[buffer.name] = true;
        g.pending.store(true, std::memory_order_release);
    }
    buffer.name = 0;
}

void GlMeshBuffer::drawFaces() const
{
    drawElements(vao, GL_TRIANGLES, faceBuffer);
}

// The buffer must come from uploadFaces on this same object, since its indices count into this
// object's vertices.
void GlMeshBuffer::drawIndexed(const GlIndexBuffer& buffer) const
{
    drawElements(vao, GL_TRIANGLES, buffer);
}

void GlMeshBuffer::drawTwoSided() const
{
    if (vao == 0 || faceBuffer.name == 0)
        return;
    // Two-sided lighting flips the normal for back faces. Culling the front first draws the far
    // sides before the near ones, so with blending on the near surface is laid over the far one.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    drawFaces();
    glCullFace(GL_BACK);
    drawFaces();
    glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
}

void GlMeshBuffer::drawEdges() const
{
    if (vao == 0 || edgeBuffer.name == 0)
        return;
    const uint32_t colour = PartSettings::instance().edge;
    glColor3ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF));
    glLineWidth(1.0f);
    // Line mode and disabled lighting remain set after the call.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    drawElements(vao, GL_LINES, edgeBuffer);
}

void GlMeshBuffer::drawVertices() const
{
    if (vao == 0 || vertexCount == 0)
        return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glBindVertexArray(vao);
    // Flat data holds a point once per copy, so a shared corner is drawn several times at the same
    // place.
    glDrawArrays(GL_POINTS, 0, GLsizei(vertexCount));
    glBindVertexArray(0);
}

// Exchanges names and maps without touching GL. They have to move together, because maps and index
// buffers are valid only for their own vertex data.
void GlMeshBuffer::swap(GlMeshBuffer& other) noexcept
{
    vertexMaps.swap(other.vertexMaps);
    std::swap(faceBuffer, other.faceBuffer);
    std::swap(edgeBuffer, other.edgeBuffer);
    std::swap(vao, other.vao);
    std::swap(vbo, other.vbo);
    std::swap(vertexCount, other.vertexCount);
}

} // namespace bvk

// Needs a current context in which the queued names are valid. The first test reads only the
// atomic, so a call with nothing queued takes no lock.
void gf_flushGlGarbage()
{
    GlGarbage& g = garbage();
    if (!g.pending.load(std::memory_order_acquire))
        return;
    bvk::MutexGuard lock(g.mutex);
    for (const auto& entry : g.buffers) {
        const GLuint name = entry.first;
        glDeleteBuffers(1, &name);
    }
    g.buffers.clear();
    for (const auto& entry : g.arrays) {
        const GLuint vbo = entry.second;
        const GLuint vao = entry.first;
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
    }
    g.arrays.clear();
    // Cleared while the lock is still held and after both maps are emptied; a release waiting for
    // the mutex then sets it again, so its names are not overlooked.
    g.pending.store(false, std::memory_order_release);
}

// The answer is a snapshot: another thread may queue a name right after it.
bool gf_glGarbagePending()
{
    return garbage().pending.load(std::memory_order_acquire);
}

// QMutex is not recursive by default, so a thread holding this must not flush or release a buffer
// that still has names, or it would wait for itself.
QMutex& gf_glGarbageMutex()
{
    return garbage().mutex;
}
