#pragma once

// Triangle soups shared by the self-intersection steps and the automatic repair: repair,
// self-intersection tests, exact refinement and the solid a soup bounds.

#include "bv_core/bv_core.h"

#include "UnfilledVector.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace bv {
namespace detail {

using Soup_points = std::vector<Point_3>;
using Soup_triangles = std::vector<std::array<size_t, 3>>;

// One use of an edge by a triangle, which runs lo -> hi along it when forward.
struct Edge_use
{
    size_t lo;
    size_t hi;
    size_t face;
    bool forward;
};

using Edge_uses = details::unfilled_vector<Edge_use>;

// Every edge use of the triangles, sorted so that the uses of one edge are adjacent.
Edge_uses sorted_edge_uses(const Soup_triangles& triangles);

// The live faces of mesh whose corners exist and are finite, over all of its points.
void live_soup(const xMesh& mesh, Soup_points& points, Soup_triangles& triangles);

// Triangles on the same three points become one, turned the way most of them run, counted as
// that many less the ones running the other way; copies that cancel out go. Returns the counts.
std::vector<int> merge_coincident(Soup_triangles& triangles);

// Welds equal points, drops triangles that name a missing or non-finite point, repeat a corner
// or have three collinear corners, and drops points no triangle uses. With merge_repeats,
// triangles on the same three points become the first of them, whatever their orientation.
// Marks, one per triangle, follow the triangles kept; a triangle with a welded corner loses
// its mark.
void repair_soup(Soup_points& points, Soup_triangles& triangles, bool merge_repeats,
                 std::vector<char>* marks = nullptr);

// Triangles known to be free of contacts among themselves, by the coordinates of their corners
// (sorted), so that the knowledge outlives the soup's numbering: in any repaired soup two of
// them touch only at the corners they share. Sorted.
using Clean_faces = std::vector<std::array<double, 9>>;

// The soup's triangles as clean faces (taken as free of contacts among themselves).
Clean_faces clean_faces_of(const Soup_points& points, const Soup_triangles& triangles);

// 1 for each triangle of the soup that is among known, 0 otherwise.
std::vector<char> known_clean(const Soup_points& points, const Soup_triangles& triangles, const Clean_faces& known);

// True when two triangles share a point that is not a corner they have in common (touching
// counts, as for CGAL's self-intersection test). Triangles on the same three points are one
// surface counted twice, not an intersection. Expects a repaired soup.
bool soup_self_intersects(const Soup_points& points, const Soup_triangles& triangles);

// soup_self_intersects for the pairs that hold one of the triangles from first on, the ones
// before it being taken as free of such contacts among themselves.
bool soup_part_intersects(const Soup_points& points, const Soup_triangles& triangles, size_t first);

// soup_self_intersects, the triangles marked in clean (when it is not empty) being taken as free
// of contacts among themselves.
bool soup_self_intersects(const Soup_points& points, const Soup_triangles& triangles, const std::vector<char>& clean);

// True when a triangle listed in first and one listed in second meet as soup_self_intersects
// counts it.
bool soup_faces_touch(const Soup_points& points, const Soup_triangles& triangles, const std::vector<size_t>& first,
                      const std::vector<size_t>& second);

// Every pair of triangles that soup_self_intersects would report (with clean, as above), in an
// order that depends on the soup alone.
std::vector<std::pair<size_t, size_t>> soup_intersecting_pairs(const Soup_points& points,
                                                               const Soup_triangles& triangles,
                                                               const std::vector<char>& clean = {});

// Cuts the soup along its self-intersections with exact constructions, so that they become
// shared edges and points, then rounds every new point to float (to double without to_float) and
// welds equal points.
// Rounding can create new contacts; refinement and rounding repeat up to max_rounds times.
// Triangles on the same three points are cut alike and all kept. Returns whether the final
// soup is free of self-intersections; the soup is repaired (without merging) on return.
// Pairs of triangles among known are not looked at (only pairs with a triangle new or cut).
// outgrown, when given, tells whether the first cut alone multiplied the soup past what cuts that
// settle make (the same pairs cut into the same pieces whether rounded to float or to double).
bool autorefine_soup(Soup_points& points, Soup_triangles& triangles, int max_rounds,
                     const Clean_faces* known = nullptr, bool to_float = true, bool* outgrown = nullptr);

// The triangles around each point, found side by side: those of point v are around[first[v]] up to
// around[first[v + 1]], in ascending order (in no set order without ascending).
void triangles_around(size_t point_count, const Soup_triangles& triangles, std::vector<size_t>& first,
                      std::vector<size_t>& around, bool ascending = true);

// True when every triangle has three corners apart among the point_count points, every edge
// runs once each way, and the triangles around each point form one fan: a halfedge mesh then
// takes every triangle, in any order, and has no border.
bool closed_manifold_soup(size_t point_count, const Soup_triangles& triangles);

// The nearest point of float coordinates.
Point_3 float_point(const Point_3& p);

// Moves corners of touching or flat triangles of a soup whose points are floats, each by at most
// steps float steps of the largest coordinate per axis and pass, to the float point nearest it
// where its triangles have the fewest contacts, if fewer than before: contacts only go. Returns
// whether the soup is then free of self-intersections and flat triangles. The triangles stay as
// they are; those marked in clean (when it is not empty) are taken as free of contacts among
// themselves until a corner moves.
bool clear_contacts(Soup_points& points, const Soup_triangles& triangles, std::vector<char> clean, int steps,
                    int passes);

// The distance below which points of the soup count as touching: fraction of its size, and
// never less than a few float steps at its largest coordinate.
double soup_tolerance(const Soup_points& points, double fraction);

// Closes cracks between surfaces meshed apart (T-junctions, the gap a dropped flat facet leaves):
// a point of a border that lies within tolerance of a border edge, away from its ends, splits
// the face of that edge there, unless an edge would then have more than two faces, or (oriented)
// two running the same way. A point of a border on an edge of more than two faces (the crack's
// long edge also used by another body) splits one of them where each piece meets a border edge
// running against it. Returns the number of faces split. edge_uses, if given, receives the sorted
// edge uses of the triangles as returned, or nothing where the last round left them unsorted.
size_t zip_cracks(const Soup_points& points, Soup_triangles& triangles, double tolerance, bool oriented,
                  Edge_uses* edge_uses = nullptr);

// Points of one shell (faces joined by edges) that lie within tolerance of an edge of another,
// away from its ends, split every face of that edge there, along the chains of such edges (joined
// by their ends and the points on them) that reach a point marked in ends (one per point). A
// marked point that no face uses lies in no shell: it splits the edges it lies on and reaches
// them. Returns the number of faces split.
size_t split_edges_at_points(const Soup_points& points, Soup_triangles& triangles, double tolerance,
                             std::vector<char> ends);

// Replaces the closed surfaces of a soup free of self-intersections by the boundary of the solid
// they bound: the points whose winding number is positive, each face oriented with the solid
// behind it. Coincident faces count with their orientation (opposite copies cancel), so touching
// solids merge and inner walls, inner sheets and overlaps go. Open surfaces bound nothing and
// stay as they are. False, soup unchanged, when the boundary found is open or empty.
bool keep_bounded_solid(Soup_points& points, Soup_triangles& triangles);

// Solid angle of triangle abc seen from p, positive when p lies behind it (abc turns
// counter-clockwise seen from p).
double solid_angle(const Point_3& a, const Point_3& b, const Point_3& c, const Point_3& p);

// Winding number of the listed triangles around p: solid angles summed, in turns.
double winding_number(const Soup_points& points, const Soup_triangles& triangles, const std::vector<size_t>& listed,
                      const Point_3& p);

// The first defect found that keeps a mesh from being a solid (closed asked) or a clean surface:
// no live face, a face with a missing, non-finite or repeated corner or collinear corners, an
// edge of more than two faces or of two running the same way, a border edge (closed only), a
// self-intersection, shells not turned to bound their solid (closed only).
enum class Solid_defect { none, empty, degenerate, non_manifold, open, self_intersecting, inward };
// self_union's work: the boundary of the solid the mesh's closed shells bound, its open surfaces
// kept as they are. Pairs of triangles among known are not looked at for self-intersections;
// clean, if given, receives the result's solid faces. With join, the closed shells' edges are
// first split at the points of other shells lying within a few float steps of them, so that
// bodies that met on a face drawn differently in each meet along common edges before the cut.
// With exact_when_torn, a cut rounded to float that leaves an edge of other than two faces running
// against each other is made once more exactly, and that result taken when its edges are all of
// two such faces and it is not pinched. cut, if given, receives how a union that gives a solid
// cut: rounded to float, exactly as rounded cuts did not settle, or exactly as the cut rounded to
// float tore. shells, if given, receives the closed shells the cut was given (before any join),
// when the union gives a solid. With redraw, flat patches of the closed shells on which points or
// outlines of other patches lie (within a few float steps) are first drawn again over all of them
// alike, so that faces two bodies shared cancel as coincident even where each drew them differently,
// and an open surface whose border runs along the solid's edges (a body glued on without the faces
// where it touches) is closed by the solid's faces that border encloses, which then go; redrawn,
// if given, tells whether a patch was drawn again or a surface so closed.
enum class Union_cut { rounded, exact, mended };
struct Closed_shells
{
    Soup_points points;
    Soup_triangles triangles;
};
bool unite_shells(xMesh& mesh, const Clean_faces* known, Clean_faces* clean, bool join = false,
                  bool exact_when_torn = false, Union_cut* cut = nullptr, Closed_shells* shells = nullptr,
                  bool redraw = false, bool* redrawn = nullptr);

// Whether a point of the shells lies within a few float steps of an edge of a shell it is not
// on, away from the edge's ends, and splitting such edges (unite_shells' join) leaves the shells
// fewer pairs of crossing faces, or at most a twentieth more.
bool shells_to_join(const Closed_shells& shells);

// The points around which the triangles form more than one fan (joined by edges).
std::vector<size_t> pinch_points(const Soup_triangles& triangles, size_t point_count);

// Pairs of triangles among known are not looked at for self-intersections.
Solid_defect solid_defect(const xMesh& mesh, bool closed, const Clean_faces* known = nullptr);

// What CGAL's corefinement asks of a mesh: live faces with finite corners, none degenerate, each
// edge of one face or of two running against each other, no self-intersection; when closed is
// asked, every edge of two faces and the shells turned to bound a volume.
bool fit_for_corefinement(const xMesh& mesh, bool closed);

// Moves the surfaces (triangles joined by edges of two triangles) that have a border edge, one
// used by a single triangle, from triangles to bordered. uses, if given, are the triangles'
// sorted edge uses (their forward flags unread), so that they are not sorted again.
void split_off_bordered(Soup_triangles& triangles, Soup_triangles& bordered, const Edge_uses* uses = nullptr);

// Turns faces so that each patch joined by two-face edges runs one way, then turns whole patches
// so that they bound positive volume, except a closed patch inside an odd number of other closed
// patches it does not touch: the wall of a cavity (or a solid within a solid) keeps its turn. An
// open patch every border loop of which lies flat inside another open patch's flat border loop,
// in its plane (a pocket's wall where the face around the pocket is missing), turns so that its
// loops run against those.
// edge_uses, if given, receives the sorted edge uses of the triangles as they came: the same
// edges, faces and order as the turned triangles', only their forward flags not turned. known, if
// not empty, are the sorted edge uses of the triangles as they come, so that they are not sorted
// again.
void orient_shells(const Soup_points& points, Soup_triangles& triangles, Edge_uses* edge_uses = nullptr,
                   Edge_uses known = Edge_uses());

} // namespace detail
} // namespace bv
