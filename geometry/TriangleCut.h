#pragma once

#include "geometry/Mesh3D.h"

#include <cstdint>
#include <vector>

namespace bvk {

// One face cut by a horizontal plane, in the integer unit of the cut vertices.
struct CutSegment
{
    int32_t x0 = Primitive<2, 2, int>::kEmptyMin; // start
    int32_t y0 = Primitive<2, 2, int>::kEmptyMin;
    int32_t x1 = Primitive<2, 2, int>::kEmptyMax; // end
    int32_t y1 = Primitive<2, 2, int>::kEmptyMax;
    int32_t face = -1;
    int32_t nextFace = -1;  // face across the edge that holds the end point
    int32_t endVertex = -1; // mesh vertex when the end point is that vertex
    // Face corners of the two cut edges: apex | start edge's far corner << 2 | end edge's << 4,
    // plus kStartAtCorner or kEndAtCorner when that far corner lies on the plane; -1 when
    // unknown. Both points lie on edges from the apex, the corner alone on its side.
    int32_t cutCorners = -1;

    static constexpr int32_t kStartAtCorner = 64;
    static constexpr int32_t kEndAtCorner = 128;
};

static_assert(sizeof(CutSegment) == 32, "eight int32");

// Integer corners are three int32 (x, y, z); z is in the same unit.

// First point on apex-b, second on apex-c, both at height z (truncated toward zero).
void edgePointsAtZ(Primitive<2, 2, int>& out, const int32_t* apex, const int32_t* b, const int32_t* c, int32_t z);

// Segment of the face at height z, oriented so that the solid lies to its left. Returns the
// face edge that holds the end point, or -1 when the face gives no segment; sets the four
// coordinates, endVertex and cutCorners only. A vertex on the plane counts as above it.
int32_t cutTriangleAtZ(CutSegment& out, const Mesh3D::Face& face, const int32_t* c0, const int32_t* c1,
                       const int32_t* c2, int32_t z);

// Appends the parts of the triangle below and above z as millimetre triangles (x 0.001),
// keeping the face's winding. A face lying in the plane goes below when its normal points up.
void sliceTriangleAtZ(std::vector<Primitive<3, 3, float>>& above, std::vector<Primitive<3, 3, float>>& below,
                      const Mesh3D::Face& face, const int32_t* c0, const int32_t* c1, const int32_t* c2, int32_t z);

} // namespace bvk
