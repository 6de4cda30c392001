#pragma once

// Column segments with a plus-shaped cross-section: two crossing plates whose arms can be
// switched off one by one and whose arm length may differ at the two ends. With a wall
// thickness above 0.001 a segment is a closed solid, otherwise zero-thickness plates. Float
// millimetres in the support frame; everything is appended to the caller's soup.

#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"

#include <cstdint>

namespace bvk {

class SprtPivot_;

struct SprtSegment {
    struct End {
        bool capped = false;
        float size = 0.0f; // arm length from the centre to the tip
        Point<3, float> point;
    };

    uint8_t arms[4] = {1, 1, 1, 1}; // -x, +x, -y, +y; nonzero: the arm exists
    End top;
    End bottom;

    // Solid when thick > 0.001, plates otherwise. A segment whose ends coincide adds nothing.
    void appendSoup(TriangleSoup& soup, float thick) const;
    // One zero-thickness plate along x (axis 0) or y (1).
    void appendPlate(TriangleSoup& soup, int axis) const;
    // Two plates, the one across the lattice side (bit 0x01 an x side, 0x04 a negative side)
    // widened at the bottom toward that side.
    void appendSpreadPlates(TriangleSoup& soup, uint8_t side) const;

private:
    bool isPoint() const;
    void appendSolid(TriangleSoup& soup, float thick) const;
    void appendPlates(TriangleSoup& soup, int axis) const;
};

} // namespace bvk

// rebar = (size, cone, height). Cone and body of a pivot standing on the platform: one
// segment, or two when the column is at least height + 0.5 long.
void gf_appendPivotColumn(bvk::TriangleSoup& soup, const bvk::SprtPivot_& pivot, const float rebar[3], float thick);
// One straight segment, tip-wide at both ends, for a pivot standing on the part.
void gf_appendPivotStraight(bvk::TriangleSoup& soup, const bvk::SprtPivot_& pivot, const float rebar[3], float thick);
// Zero-thickness plates from a to b.
void gf_appendSegmentPlates(bvk::TriangleSoup& soup, const bvk::Point<3, float>& a, float sizeA,
                            const bvk::Point<3, float>& b, float sizeB);
// The drop from upper to lower is within about 41.4 degrees of the vertical.
bool gf_isSteepDrop(const bvk::Point<3, float>& upper, const bvk::Point<3, float>& lower);
// Solid walls of thickness thick from a zero-thickness wall mesh, one nearly flat patch at a
// time. The wall mesh needs its edge links (Mesh3D::rebuildTopology). With patchEnds, the end of
// every patch's triangles in out is appended, so that a caller can weld each solid on its own.
void gf_thickenWalls(bvk::TriangleSoup& out, const bvk::Mesh3D& wall, float thick,
                     std::vector<size_t>* patchEnds = nullptr);
// Links every face edge to a face that runs the same two corners the other way, the closest
// normal first, and nothing else. The general topology also links an open edge to a face with
// a corner on the edge's line, which on a wall's straight posts and rungs joins open borders
// and leaves the thickened patches open.
void gf_linkEdgesExactly(bvk::Mesh3D& mesh);
// out := the soup with every triangle edge that passes through a corner of another triangle
// split there, keeping the winding. Walls meet other pieces at corners inside their edges; a
// thickened patch closes only on a mesh without such junctions.
void gf_splitWallJunctions(bvk::TriangleSoup& out, const bvk::TriangleSoup& soup);
// Each soup welded on its own and appended to out in order, storage reserved once: shells that
// touch share no vertex.
void gf_appendShells(bvk::Mesh3D& out, const std::vector<bvk::TriangleSoup>& soups);
// out := solid walls of thickness thick from a zero-thickness wall soup: junctions split, edges
// linked exactly, each patch thickened and welded on its own (welded together, two patches'
// solids would share edges with four faces where walls meet).
void gf_thickenedWallShells(bvk::Mesh3D& out, const bvk::TriangleSoup& wall, float thick);
