#pragma once

// Immediate-mode drawing for overlays and pick passes, and the one-time GLEW start. GUI thread,
// GL context current; positions in the caller's units. Colours, matrices and lighting are the
// caller's unless a helper says otherwise.

#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"

#include <array>
#include <set>
#include <vector>

// Runs glewInit the first time it is called; true once GLEW has started.
bool gf_initGlew();

// The normal, then the three positions; no begin or end (call inside GL_TRIANGLES).
void gf_glTriangle(const bvk::Mesh3D::Vertex& a, const bvk::Mesh3D::Vertex& b, const bvk::Mesh3D::Vertex& c,
                   const bvk::Point<3, float>& normal);
// Every face with its normal. Face ids outside the list are skipped.
void gf_glTriangles(const std::vector<bvk::Mesh3D::Vertex>& vertices, const std::vector<bvk::Mesh3D::Face>& faces);
void gf_glTriangleSet(const std::vector<bvk::Mesh3D::Vertex>& vertices, const std::vector<bvk::Mesh3D::Face>& faces,
                      const std::set<int>& faceIds);
void gf_glTriangleList(const std::vector<bvk::Mesh3D::Vertex>& vertices,
                       const std::vector<bvk::Mesh3D::Face>& faces, const std::vector<uint32_t>& faceIds);
// The soup's triangles under m (multiplied onto the model view for the call), GL_NORMALIZE off.
void gf_glSoupAt(const bvk::TriangleSoup& soup, const float m[16]);
// Every face in the colour of its number: counter is incremented before each face and its four
// bytes, lowest first, are red, green, blue and alpha.
void gf_glPickTriangles(int& counter, const std::vector<bvk::Mesh3D::Vertex>& vertices,
                        const std::vector<bvk::Mesh3D::Face>& faces);
// Filled and lit, front under the normal and back under its negation. Nothing for the empty
// pick marker (first corner x above 1e20).
void gf_glTriangleBothSides(const bvk::Primitive<3, 3, float>& triangle, const bvk::Point<3, float>& normal);
// Lighting off.
void gf_glLine(const bvk::Point<3, float>& a, const bvk::Point<3, float>& b);
// An 8-pixel point, lighting off. Nothing for the empty marker (x above 1e20).
void gf_glPoint(const bvk::Point<3, float>& p);
// A 12-gon of radius 1000 at height z, scaled about p, in the current polygon mode.
void gf_glMarker(const bvk::Point<2, int>& p, int z, float scale);
// Both ends of every segment at height z, as lines.
void gf_glSegments2f(const std::vector<std::array<bvk::Point<2, float>, 2>>& segments, float z);
// One polygon through the points at height z, in the current polygon mode.
void gf_glPolygon2f(const std::vector<bvk::Point<2, float>>& points, float z);
// One quad with the corners (a.x, a.y), (b.x, a.y), (b.x, b.y), (a.x, b.y) at height z, in the
// current polygon mode.
void gf_drawRectAtZ(const float a[2], const float b[2], float z);
