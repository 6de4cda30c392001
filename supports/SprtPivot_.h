#pragma once

// One support point on the part with the column that carries it.

#include "geometry/Mesh3D.h"
#include "scene/GlMeshBuffer.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SprtRootData_.h"

#include <cstdint>
#include <vector>

namespace bvk {

class StickParam;

class SprtPivot_ : public virtual SprtRootData_
{
public:
    // Flag bits. 0 as a whole marks a void pivot: no column, skipped, deleted at compaction.
    static constexpr uint8_t kBaseFixed = 0x01; // the column ends exactly at base
    static constexpr uint8_t kHanging = 0x02;   // the base lands on the part
    static constexpr uint8_t kOutline = 0x04;
    static constexpr uint8_t kCorner = 0x08; // sits on a vertex of its seed line
    static constexpr uint8_t kHand = 0x10;
    static constexpr uint8_t kGrid = 0x20;

    GlMeshBuffer glBuffer;
    Mesh3D column; // platform coordinates
    Point<3, float> top;  // support frame
    Point<3, float> base; // support frame; z 0 is the platform
    uint32_t id = 0;
    uint8_t flags = 0;
    uint8_t selected = 0;

    SprtPivot_() = default;
    SprtPivot_(const SprtPivot_&) = delete;
    SprtPivot_& operator=(const SprtPivot_&) = delete;

    virtual ~SprtPivot_() = default;
    // GL buffer released, column emptied, flags 0.
    virtual void clear();
    virtual bool reset();
    // base := the base below top among the faces, sampled at half the tip width.
    virtual void findBase(const SprtFaceGrid& ground);
    // The same over a face list, indexed for this one call.
    void findBase(const SprtFace* faces, const std::vector<int>& upFaces);
    // Builds the column from the family's shape unless it is built already; false for a void
    // pivot or one shorter than the cone height.
    virtual bool buildColumn(const float frame[16]);
    // 0 the tip inside the part, 1 the start of the cone, 2 the foot.
    virtual Point<3, float> endPoint(int kind) const;
    virtual void makeColumnSoup(TriangleSoup& soup) = 0;

    // 0 when top is not 0.05 above base, else the distance between them.
    float columnLength() const;
    // Preferred over other: with equal flags the lower top, else the greater flags (signed).
    bool beats(const SprtPivot_& other) const;
    // The two columns share some height.
    bool zOverlaps(const SprtPivot_& other) const;
    // Stands on the part and is shorter than 1 mm.
    bool isShortOnPart() const;
    // The column's triangles, unless the pivot is void.
    void appendColumnSoup(TriangleSoup& soup) const;
    // column := the soup as a mesh moved by the matrix, with face normals.
    void setColumnSoup(const TriangleSoup& soup, const float matrix[16]);
    // Flat-shaded column in the "actv" or "idle" colour (GUI thread, context current).
    void draw();
};

} // namespace bvk
