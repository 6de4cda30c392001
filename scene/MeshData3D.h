#pragma once

// One entry of the mesh store: a mesh, or the slice stack of a part imported from slice data,
// shared by every part that names its id, with what is derived from it for checks and drawing.

#include "geometry/Mesh3D.h"
#include "geometry/MeshTypeBits.h"
#include "geometry/SliceLayers2D.h"
#include "scene/FeatureEdge.h"
#include "scene/GlMeshBuffer.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class KeyValueConfig;

namespace bvk {

// Topology counts of an entry, taken from Mesh3D::rebuildTopology.
struct MeshCheckInfo {
    int32_t degenerateFaces = 0;
    int32_t overlapPairs = 0;
    int32_t openEdges = 0; // only when more than 2, else 0
    int32_t looseVertices = 0;
    uint8_t openFlag = 0; // possibly an open sheet
};

// A clip plane of a sectioned drawing: on flag and (a, b, c, d) as glClipPlane takes them.
struct SectionPlane {
    uint8_t on = 0;
    double coefficients[4] = {0, 0, 0, 0};
};

struct MeshData3D
{
    // Default mesh types of parts made from an entry: sets of MeshTypeBit.
    enum MeshType : uint8_t {
        TypeSheet = 0,
        TypeShell = kMeshOffsetBit,
        TypeIrregular = kMeshOffsetBit | kMeshHatchBit,
        TypeSolid = kMeshOffsetBit | kMeshHatchBit | kMeshBooleanBit,
    };
    // problemFlags bits.
    enum Problem : uint8_t { ProblemOpen = 2, ProblemLoose = 4, ProblemOverlap = 8 };

    Mesh3D mesh; // for a slice entry, the display solid built by analyse
    std::string id;
    GlMeshBuffer glBuffer;
    SliceLayers2D layers; // empty for a mesh entry
    MeshCheckInfo check;
    uint8_t meshType = TypeSolid;
    uint8_t problemFlags = 0;
    FeatureEdgeMap featureEdges; // sharp and open edges, only in GPU mode
    QString name;

    MeshData3D() = default;
    // Clears the geometry; the GL names only wait in the deletion queue, so an entry may be
    // dropped on any thread.
    ~MeshData3D();
    MeshData3D(const MeshData3D&) = delete;
    MeshData3D& operator=(const MeshData3D&) = delete;

    // 2 with layers, 3 with a present mesh, else 0.
    int kind() const;
    // Check record, type, problem flags and sharp edges from the geometry; for a slice entry
    // the display solid first. Nothing for an entry without geometry.
    void analyse();
    // Drops mesh, layers and what was derived from them; id, name and openFlag stay.
    void clearGeometry();
    // Mass centre of the solid (box centre for sheets and for a zero volume).
    Point<3, float> centroid() const;
    // The same in the frame of m (column-major).
    Point<3, float> centroid(const float m[16]) const;
    // "拓扑信息完好", or the non-empty check items joined by commas.
    QString checkReport() const;
    // "dim" with the kind, then "name" as UTF-16 units joined by ",".
    void writeConfig(KeyValueConfig& config, const QByteArray& prefix) const;
    // Takes only the name from a config text.
    void readConfig(const std::string& text);
    // The slice blob with layers, else the mesh blob: the bytes a mesh id names, when it is not
    // the digest of a file.
    void toBlob(std::string& out) const;
    // The digest that names this content when it comes from no file: Mesh3D::md5Hex of a mesh
    // entry, the digest of the slice blob of a slice entry.
    std::string contentDigest() const;
    // id, config text, blob: one row of the mesh table.
    void writeRow(std::vector<std::string>& row) const;
    // Exchanges every member, GL buffer included.
    void swap(MeshData3D& other) noexcept;

    // Drawing, GUI thread with the context current. Matrices are column-major; each call
    // pushes the model-view matrix and pops it again. Colours: red in the lowest byte.
    //
    // mode 0 filled and lit (with sharp edges when edges is non-zero), 1 wireframe, 2 points.
    // The first call fills the GL buffer.
    void draw(const float m[16], const int& colour, int mode, int edges);
    // Back faces in backColour, then front faces in frontColour.
    void drawTwoSided(const int& backColour, const int& frontColour, const float m[16], int mode);
    // Two-sided in the part colours "back" and "pick" under the planes that are on; the three
    // clip planes are disabled afterwards.
    void drawSectioned(const float m[16], const SectionPlane planes[3]);
    // Filled and lit under m then extra, from buffers an earlier draw filled.
    void drawAt(const float m[16], const float extra[16], const int& colour);
    // step > 0: the layers whose id is a multiple of step; otherwise the layer -step only.
    void drawLayers(const float m[16], int step);
    static void drawLayer(const SliceLayers2D::Layer& layer);
    // Every face in its own pick colour, counting on from counter.
    void drawPickFaces(int& counter, const float m[16]);
    // Every face in one colour, immediate mode.
    void drawFlat(const int& colour, const float m[16]);

private:
    void buildDisplaySolid();
    void collectFeatureEdges(float angleDegrees);
};

// Blending of filled meshes, 0 opaque to 254; GUI thread only (set by the preview panel,
// reset when an operation begins or ends).
extern uint8_t meshTransparency;

} // namespace bvk

// Translated name of a mesh type: 0 "片体", 1 "外壳", 3 "异形", 7 "实心"; empty otherwise.
QString gf_meshTypeName(int type);
// "[count]text," for items 0 to 3 of the check report; empty for count 0 or another item.
QString gf_meshCheckItem(int item, int count);
