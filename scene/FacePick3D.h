#pragma once

// The process-wide face-pick record: which part and face a colour-id face pick hit, the hit
// point, and optionally the triangle edge under the cursor. The part operations and supports
// read it. GUI thread only.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <cstdint>

namespace bvk {

struct FacePick3D
{
    // x of an empty hit (and of the triangle of an empty record): above 1e20.
    static constexpr float kEmpty = 1.1000001e20f;

    Primitive<3, 3, float> triangle; // world corners of the picked face; not cleared
    Point<3, float> normal;          // unit normal of the picked face; not cleared
    Point<3, float> hit;             // world hit point
    int32_t face = -1;               // face index in the part's mesh
    int32_t filter = 4;              // PartFilter bits of the parts face picks consider; kept
    uint16_t part = 0;               // picked part id
    uint8_t edgeA = 255;             // corner index of the picked edge's first end; 255 none
    uint8_t edgeB = 0;               // not cleared

    // Colour the hit point is drawn in: "vert" after a corner snap, else black.
    static uint32_t hitColor;
    // Set by the measuring modes: a face pick may snap to an edge of the face.
    static uint8_t snapEdges;

    FacePick3D();

    static FacePick3D& instance();

    void clear();
    // Cursor and the projected corners (window pixels) to the hit point: 1 snapped to a corner,
    // 2 an edge was chosen (hit not yet set), 0 interpolated inside the face.
    int locateHit(const int mouse[2], const int corners[3][2]);
    // locateHit, then the hit colour and, for an edge, the point on it.
    void resolveHit(const int mouse[2], const int corners[3][2]);
    bool pickedEdge(Point<3, float> out[2]) const;
    // 0 the triangle in "face", 1 the hit point, other values the picked edge in "vert".
    void draw(int what) const;
};

} // namespace bvk
