#pragma once

// Primitive solids as triangle soups, counter-clockwise seen from outside. Sizes are full
// extents in millimetres; shapes stand on z = 0 centred on the Z axis unless told otherwise.
// A top cap lies at the shape's height facing +z, a bottom cap at z = 0 facing -z.

#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"

#include <QByteArrayList>

#include <string>
#include <vector>

namespace bvk {

// Builders empty the soup first and return whether it holds a triangle afterwards.

// Shaft of width d from z = 0 to length, closed at the bottom, then a head 2.5 d wide and
// 7.5 d tall on top of it.
bool makeArrowMesh(TriangleSoup& soup, float d, float length, int sides);
// The box that fills the mesh's bounding box; false for a mesh with an empty box.
bool makeBoxOfMesh(TriangleSoup& soup, const Mesh3D& mesh);
bool makePrismMesh(TriangleSoup& soup, float width, float depth, float height, int sides, bool top, bool bottom);
bool makePlaneMesh(TriangleSoup& soup, const Point<3, float>& sizes);
// kind as numbered in the create-part panel, its numbers in text cut at separator:
// 0-5: X, Y, Z, N; 6-9: DX, DY, dx, dy, HZ, N, n; 12: SX, SY, gx, gy, HZ, NX, NY, B.
// Too few numbers, or kinds 10, 11, 13 and above, give false.
bool makePrimitiveMesh(TriangleSoup& soup, int kind, const std::string& text, char separator, bool top, bool bottom);
bool makeFrustumMesh(TriangleSoup& soup, float bottomWidth, float bottomDepth, float topWidth, float topDepth,
                     float height, int sides, bool top, bool bottom);
bool makeSphereMesh(TriangleSoup& soup, float diameter, int subdivisions);
bool makeTubeMesh(TriangleSoup& soup, float ringWidth, float ringDepth, float tubeDiameter, int ringSegments,
                  int tubeSegments);

// Generators append; a refused input appends nothing.

void makeCubeMesh(TriangleSoup& soup, const Point<3, float>& size, bool top, bool bottom);
// Regular prism on the X x Y ellipse; 4 sides are the axis-aligned box.
void makeCylinderMesh(TriangleSoup& soup, const Point<3, float>& size, int sides, bool top, bool bottom);
// Apex at (0, 0, Z); never a cap at the apex.
void makeConeMesh(TriangleSoup& soup, const Point<3, float>& size, int sides, bool bottom);
// Centred on the origin, n subdivisions per octant; refused when a size is below 0.001.
void makeEllipsoidMesh(TriangleSoup& soup, const Point<3, float>& size, int subdivisions);
// bars X x Y x Z boxes (sheets when |Y| < 0.001) spread over half a turn about Z.
void makeCrossMesh(TriangleSoup& soup, const Point<3, float>& size, int bars);
// Two triangles: upright in x = 0 when |X/2| < 0.001, else upright in y = 0 when
// |Y/2| < 0.001, else flat at z = 0.
void makeFaceMesh(TriangleSoup& soup, const Point<3, float>& size);
// Outer (DX, DY) with N sides around a hole (dx, dy) with n sides, HZ tall; refused unless the
// outer size exceeds the inner by 0.1 on both axes.
void makeDiskMesh(TriangleSoup& soup, const Point<2, float>& outer, int outerSides, const Point<3, float>& inner,
                  int innerSides, bool top, bool bottom);
// Tube of cross-section tube (dx radially, dz vertically) with tubeSides sides around the
// ring's (DX, DY) ellipse of ringSides sides at z = 0. Refused below 3 sides of either, for an
// absent tube, and when any ring of the tube would be refused.
void makeTorusMesh(TriangleSoup& soup, const Point<2, float>& ring, int ringSides, const Point<2, float>& tube,
                   int tubeSides);
// inner is (dx, dy, HZ). With top or bottom a star prism, else a double pyramid with the
// outline at HZ / 2 and apexes at 0 and HZ.
void makeStarMesh(TriangleSoup& soup, const Point<2, float>& outer, const Point<3, float>& inner, int points, bool top,
                  bool bottom);
// Base (DX, DY) at z = 0, top (dx, dy) at z = HZ; corner i of the base joins corner i of the top.
void makeTaperedPrism(TriangleSoup& soup, const Point<2, float>& base, const Point<3, float>& topAndHeight, int sides,
                      bool top, bool bottom);
// nx x ny crosses of two upright sheets (SX in y = 0, SY in x = 0, HZ tall) at pitch (gx, gy).
void makeCalibGridMesh(TriangleSoup& soup, const Point<2, float>& cross, const Point<3, float>& pitchAndHeight, int nx,
                       int ny);

} // namespace bvk

// The disk's rings (outer counter-clockwise, inner reversed) are handed back and the caps of
// the annulus between them appended; false, nothing appended, when the disk is refused.
bool gf_annulusCap(bvk::TriangleSoup& soup, std::vector<bvk::Point<2, float>>& outerRing,
                   std::vector<bvk::Point<2, float>>& innerRing, const bvk::Point<2, float>& outer, int outerSides,
                   const bvk::Point<3, float>& inner, int innerSides, bool top, bool bottom);
// Only the flat annulus at z = HZ.
void gf_appendAnnulusTop(bvk::TriangleSoup& soup, const bvk::Point<2, float>& outer, int outerSides,
                         const bvk::Point<3, float>& inner, int innerSides);
// The flat ring at height z, facing +z, between an outer and an inner polygon; nothing unless
// the outer exceeds the inner by 0.1 on both axes.
void gf_appendTubeSolid(bvk::TriangleSoup& soup, float outerWidth, float outerDepth, int outerSides, float innerWidth,
                        float innerDepth, float z, int innerSides);

// Two or three numbers from tokens[index] on (leading blanks skipped, the longest number
// prefix counts, none gives 0); index moves past them. Missing tokens read as 0.
void gf_readFloatPair(float out[2], const QByteArrayList& tokens, int& index);
void gf_readFloatTriple(float out[3], const QByteArrayList& tokens, int& index);
