#pragma once

// OpenGL objects of one triangle mesh. GL names are never deleted where they are released: they
// wait in a process-wide queue until gf_flushGlGarbage runs on the GUI thread with the context
// current, so buffers may be released, and their owners destroyed, on any thread.

#include "geometry/Mesh3D.h"
#include "scene/FeatureEdge.h"

#include <cstdint>
#include <map>
#include <vector>

class QMutex;

namespace bvk {

// An element buffer name (0 = none) and the number of 32-bit indices it holds.
struct GlIndexBuffer {
    uint32_t name = 0;
    uint32_t count = 0;
};

class GlMeshBuffer
{
public:
    // Flat mode: per mesh vertex, normal key -> emitted vertex. Empty in smooth mode and once
    // the maps were dropped.
    std::vector<std::map<uint32_t, uint32_t>> vertexMaps;
    GlIndexBuffer faceBuffer;
    GlIndexBuffer edgeBuffer;
    uint32_t vao = 0;
    uint32_t vbo = 0;
    uint32_t vertexCount = 0; // emitted vertices

    // Floats per emitted vertex: position then normal, 24 bytes.
    static constexpr int kStride = 6;

    GlMeshBuffer() = default;
    // Queues the names; never calls GL, so it may run on any thread.
    ~GlMeshBuffer();
    GlMeshBuffer(const GlMeshBuffer&) = delete;
    GlMeshBuffer& operator=(const GlMeshBuffer&) = delete;

    // Faces whose normals agree to the hundredth share a key.
    static uint32_t normalKey(const Point<3, float>& normal);

    // Releases everything, then rebuilds the vertex maps and the interleaved vertex data that
    // uploadVertices sends to GL; no GL call. Flat: one vertex per (mesh vertex, face normal
    // key); smooth: one per mesh vertex with its averaged normal. False, with the buffer left
    // empty and "OpenGL: Buffer is Incorrect" in the debug log, when a face names a vertex
    // outside the list.
    bool buildVertexData(std::vector<float>& data, const std::vector<Mesh3D::Vertex>& vertices,
                         const std::vector<Mesh3D::Face>& faces, bool flat);
    // buildVertexData, then the vertex buffer and its vertex array. Nothing is made for a mesh
    // without vertices or faces, or one that buildVertexData refuses.
    bool uploadVertices(const std::vector<Mesh3D::Vertex>& vertices, const std::vector<Mesh3D::Face>& faces,
                        bool flat);
    // faceBuffer of every face in order.
    bool uploadAllFaces(const std::vector<Mesh3D::Face>& faces);
    // An element buffer of the listed faces. The old name of out is queued first; a face id or a
    // corner that the vertex data cannot answer gives the diagnostic and false, and nothing is
    // uploaded.
    bool uploadFaces(GlIndexBuffer& out, const std::vector<Mesh3D::Face>& faces, const std::vector<int>& faceIds);
    // Line indices of the edges, in map order. Needs the flat vertex maps.
    bool uploadEdges(GlIndexBuffer& out, const FeatureEdgeMap& edges);
    // Normals recomputed, vertices and all faces uploaded, then the maps dropped (no edge buffer
    // can follow). A mesh without vertices or faces leaves the buffer as it was.
    void upload(Mesh3D& mesh, bool flat);
    // The emitted vertex of a mesh vertex under a normal key; without that key the copy with the
    // smallest key; -1 with the diagnostic when the vertex has no copy.
    int mappedVertex(uint32_t vertex, uint32_t key) const;
    // Frees the map storage.
    void dropMaps();

    // Queue the names for deletion; may run on any thread.
    void release();
    static void releaseIndexBuffer(GlIndexBuffer& buffer);

    // GUI thread, context current. Each draws nothing when the buffer it needs has no name;
    // colours, matrices and lighting are the caller's unless said otherwise.
    void drawFaces() const;
    void drawIndexed(const GlIndexBuffer& buffer) const;
    // Back faces first, then front faces, with two-sided lighting.
    void drawTwoSided() const;
    // Lines in the "edge" colour of the part settings, lighting off.
    void drawEdges() const;
    // Every emitted vertex once as a point, lighting off.
    void drawVertices() const;

    void swap(GlMeshBuffer& other) noexcept;
};

} // namespace bvk

// Deletes every queued name. GUI thread only, with the GL context current; with both queues
// empty it neither locks nor calls GL.
void gf_flushGlGarbage();
// True while names wait for deletion. A lock-free read: an answer that is already stale only
// delays the deletion to the next flush.
bool gf_glGarbagePending();
// The one lock of both deletion queues.
QMutex& gf_glGarbageMutex();
