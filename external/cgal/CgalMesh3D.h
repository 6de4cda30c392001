#pragma once

// 3D mesh booleans, hulls, remeshing, decimation and oriented boxes over CGAL. The header
// holds no CGAL type: only the two sources of this library compile CGAL. Nothing throws;
// every failure is a false result that leaves the operands as they were.

#include <memory>
#include <vector>

namespace bvk {

class CgalMesh3D
{
public:
    CgalMesh3D();
    ~CgalMesh3D();
    CgalMesh3D(const CgalMesh3D&) = delete;
    CgalMesh3D& operator=(const CgalMesh3D&) = delete;

    // Copies a triangle mesh from three floats per vertex and three indices per face. Faces
    // that repeat a vertex are skipped; edges shared by more than two faces are split apart.
    // False, with an empty mesh, for a null pointer, an index outside the vertices, a
    // coordinate that is not finite, or no face left.
    bool create(const std::vector<const float*>& vertices, const std::vector<const unsigned*>& faces);
    // Flat x, y, z per vertex and three indices per triangle, vertices numbered densely.
    // False (both emptied) for a mesh without faces.
    bool output(std::vector<float>& xyz, std::vector<unsigned>& indices) const;

    void clear();
    // No face.
    bool empty() const;
    void swap(CgalMesh3D& other) noexcept;

    // Drops degenerate faces and vertices no face uses, and stitches border edges that
    // coincide.
    bool removeInvalid();

    // Why the last boolean into this mesh, or its last rounding, failed or came out empty.
    enum class Fault {
        None,
        FirstOperand,  // the operand called on is no solid (open, self-intersecting, inside out)
        SecondOperand, // the other operand is no solid
        Empty,         // nothing of volume is left (slivers thinner than the rounding shift count as none)
        Slivers,       // a real share of the volume lies in slivers thinner than the rounding shift
        Touching,      // the bodies meet only at points or along edges: no manifold result
        Rounding,      // in float the result is no sound solid and could not be mended
        Error,         // CGAL failed
    };
    Fault fault() const;

    // result := this op other (difference: this minus other). Both operands must be closed,
    // free of self-intersections and bound a volume; they are left unchanged. result may be
    // either operand. An empty result is a success (result.empty(), fault Empty). The result
    // depends on the operands' surfaces alone, not on how their vertices and faces are
    // numbered: its faces come sorted by their corners' coordinates.
    bool execUnion(CgalMesh3D& result, CgalMesh3D& other);
    bool execDifference(CgalMesh3D& result, CgalMesh3D& other);
    bool execIntersection(CgalMesh3D& result, CgalMesh3D& other);
    // result := this and other side by side as shells of one mesh, for two solids that only
    // touch (at points, or in a sliver thinner than maxShift) and so have no manifold union:
    // other is moved away from this, along the mean of both surfaces' normals where they meet
    // (or, failing that, either's alone), by the least float step up to maxShift after which
    // they no longer meet. Points end as floats.
    // False (fault Touching) when no such step parts them, or when they overlap by more.
    bool execTouchingUnion(CgalMesh3D& result, CgalMesh3D& other, double maxShift);
    // Whether the mesh meets those conditions (closed, no self-intersection, bounds a volume,
    // outward): what a caller checks before it cuts or combines a mesh.
    bool boundsVolume() const;
    // Rounds every point to single precision, the form parts are stored in, so that output()
    // hands back exactly what was checked. Shells thinner on average than maxShift (three
    // times volume over area) are dropped first: no float solid holds them (fault Slivers when
    // they hold more than a hundredth of the volume, Empty when nothing is left). A boolean's result
    // carries slivers along its cuts; where the rounding folds one over a neighbour, the
    // sliver's short edge is collapsed onto one of its ends (an end that was a float already
    // when there is one) or a flat triangle's long edge is flipped (when no fold can be so
    // mended, the faces around its corners are), only where that moves the
    // surface by less than maxShift (0 mends nothing), in a bounded number of passes, until
    // the mesh bounds a volume again. The result keeps its number of shells and its volume
    // within its area times maxShift. False, mesh unchanged and fault() saying why, when it
    // cannot be made so.
    bool roundToFloat(double maxShift);

    // Edge-collapse decimation until the edge count falls to ratio times the count before;
    // ratio in (0, 1), anything else is refused. With keepFacing, no collapse turns a face
    // around it over (CGAL's bounded normal change): no folds where the mesh was smooth.
    bool simplify(double ratio, bool keepFacing = false);
    // Isotropic remeshing of every face towards edges of the target length (three passes).
    // Refused for a length that is not positive and finite, or so short that the surface would
    // need more than 50 million triangles.
    bool isotropicRemesh(double targetEdgeLength);
    // this := the convex hull of the points. False, mesh unchanged, for a null pointer or a
    // coordinate that is not finite, or points that span no volume.
    bool convexHull(const std::vector<const float*>& points);
    // The oriented box of the vertices (of their convex hull when useHull is true) as eight
    // corners, x y z each: with the box's edge directions a, b, c from corner 0, corner i lies
    // at corner 0 + (bit 0 of i) a + (bit 1) b + (bit 2) c. False, out empty, without vertices.
    bool optimalBox(std::vector<float>& out, bool useHull);

    struct Impl;

private:
    friend class CgalMeshDistance;
    std::unique_ptr<Impl> d;
};

} // namespace bvk
