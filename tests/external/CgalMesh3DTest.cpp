/*
 * Drives the mesh class with plain arrays of vertices and indices and judges what comes back by
 * geometry computed here, apart from the class. Builders make a raw mesh, load() hands it over, an
 * operation runs, and unload() reads the result, which is then measured for volume, area,
 * closedness or edge lengths. Failing operations are tested as closely as working ones: a refused
 * call has to leave the mesh, or the result it was given, as it was, while a refused create() or
 * box has to leave its output empty. Random input comes from fixed seeds.
 */
#include "external/cgal/CgalMesh3D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>

using bvk::CgalMesh3D;

namespace {

// Flat arrays, three floats to a vertex and three indices to a face. Coordinates are widened to
// double on reading, which is exact, so the measures below add no float rounding of their own.
struct RawMesh {
    std::vector<float> xyz;
    std::vector<unsigned> indices;

    size_t vertexCount() const { return xyz.size() / 3; }
    size_t faceCount() const { return indices.size() / 3; }
    std::array<double, 3> point(size_t i) const { return {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]}; }
};

// Closed, outward box; vertex i takes its x, y, z from bits 0, 1, 2.
RawMesh box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    RawMesh m;
    for (int i = 0; i < 8; ++i) {
        // For example vertex 5, binary 101, lies at (x1, y0, z1).
        m.xyz.push_back(i & 1 ? x1 : x0);
        m.xyz.push_back(i & 2 ? y1 : y0);
        m.xyz.push_back(i & 4 ? z1 : z0);
    }
    // Two triangles to a side, in the order z0, z1, y0, y1, x0, x1. RemoveInvalidCleansAndStitches
    // counts on the last six indices being the x1 side, so keep the order.
    m.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return m;
}

// Only x moves: unitCube(0.5f) spans 0.5 to 1.5 in x and still 0 to 1 in y and z, so two such
// cubes overlap by half and share side planes.
RawMesh unitCube(float x0 = 0)
{
    return box(x0, 0, 0, x0 + 1, 1, 1);
}

// Closed, outward UV sphere.
RawMesh sphere(float r, int rings, int segs)
{
    // Vertex 0 is the bottom pole, then come rings - 1 rings of segs vertices, then the top pole.
    // sphere(1, 12, 16) has 2 + 11 * 16 = 178 vertices and 2 * 16 * 11 = 352 faces. At least two
    // rings are needed, or there is no row between the poles to join them.
    RawMesh m;
    auto add = [&m](double x, double y, double z) {
        m.xyz.insert(m.xyz.end(), {float(x), float(y), float(z)});
    };
    add(0, 0, -r);
    // Runs from 1 to rings - 1, since a row at 0 or at rings would shrink to a pole and give faces
    // without area.
    for (int i = 1; i < rings; ++i) {
        const double phi = -M_PI / 2 + M_PI * i / rings;
        for (int j = 0; j < segs; ++j) {
            const double th = 2 * M_PI * j / segs;
            add(r * std::cos(phi) * std::cos(th), r * std::cos(phi) * std::sin(th), r * std::sin(phi));
        }
    }
    add(0, 0, r);
    const unsigned top = unsigned(m.vertexCount() - 1);
    // Rows count from 1 because the pole holds index 0. The modulo closes the seam: with 16
    // segments at(1, 16) is at(1, 0), vertex 1, so the last column shares its vertices with the
    // first instead of doubling them.
    auto at = [segs](int ring, int j) { return unsigned(1 + (ring - 1) * segs + (j % segs)); };
    auto tri = [&m](unsigned a, unsigned b, unsigned c) { m.indices.insert(m.indices.end(), {a, b, c}); };
    // The pole fans wind opposite ways round, at(1, j + 1) before at(1, j) below and the reverse
    // on top, so that both face outward.
    for (int j = 0; j < segs; ++j)
        tri(0, at(1, j + 1), at(1, j));
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < segs; ++j) {
            tri(at(i, j), at(i, j + 1), at(i + 1, j + 1));
            tri(at(i, j), at(i + 1, j + 1), at(i + 1, j));
        }
    for (int j = 0; j < segs; ++j)
        tri(at(rings - 1, j), at(rings - 1, j + 1), top);
    return m;
}

bool load(CgalMesh3D& out, const RawMesh& m)
{
    // The pointers lead into m's own arrays. Tests pass temporaries, as in load(a, unitCube()), so
    // they count on the mesh not needing those arrays once create() has returned.
    std::vector<const float*> v;
    for (size_t i = 0; i < m.vertexCount(); ++i)
        v.push_back(&m.xyz[3 * i]);
    std::vector<const unsigned*> f;
    for (size_t i = 0; i < m.faceCount(); ++i)
        f.push_back(&m.indices[3 * i]);
    return out.create(v, f);
}

// The return value of output() is passed over: an empty mesh gives empty arrays, and the caller
// sees a face count of 0.
RawMesh unload(const CgalMesh3D& mesh)
{
    RawMesh m;
    mesh.output(m.xyz, m.indices);
    return m;
}

// Divergence theorem in double precision.
double volume(const RawMesh& m)
{
    double sum = 0;
    for (size_t f = 0; f < m.faceCount(); ++f) {
        const auto a = m.point(m.indices[3 * f]), b = m.point(m.indices[3 * f + 1]), c = m.point(m.indices[3 * f + 2]);
        // This is a . (b x c), six times the signed volume of the tetrahedron from the origin to
        // the face. On a closed mesh the parts outside cancel, wherever the origin lies. A mesh
        // wound inside out comes out negative, which outward() uses.
        sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return sum / 6;
}

double area(const RawMesh& m)
{
    double sum = 0;
    for (size_t f = 0; f < m.faceCount(); ++f) {
        const auto a = m.point(m.indices[3 * f]), b = m.point(m.indices[3 * f + 1]), c = m.point(m.indices[3 * f + 2]);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The length of the cross product of two sides is twice the triangle's area, hence the
        // half below.
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        sum += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    return sum;
}

// Every directed edge exactly once and its reverse present: closed and consistently oriented.
bool closed(const RawMesh& m)
{
    // Edges are told apart by index, not by position, so two vertices at the same place leave a
    // gap here. Two neighbours wound against each other run along their edge in the same direction
    // and count it twice, which fails as well.
    std::map<std::pair<unsigned, unsigned>, int> edges;
    for (size_t f = 0; f < m.faceCount(); ++f)
        for (int k = 0; k < 3; ++k)
            ++edges[{m.indices[3 * f + size_t(k)], m.indices[3 * f + size_t((k + 1) % 3)]}];
    for (const auto& e : edges)
        if (e.second != 1 || !edges.count({e.first.second, e.first.first}))
            return false;
    // Without faces the loop above finds nothing wrong, so an empty mesh is turned down here.
    return m.faceCount() > 0;
}

// An edge between two faces is listed twice. On a closed mesh this holds for every edge, so the
// median and the percentiles taken from the list are not shifted.
std::vector<double> edgeLengths(const RawMesh& m)
{
    std::vector<double> out;
    for (size_t f = 0; f < m.faceCount(); ++f)
        for (int k = 0; k < 3; ++k) {
            const auto a = m.point(m.indices[3 * f + size_t(k)]), b = m.point(m.indices[3 * f + size_t((k + 1) % 3)]);
            out.push_back(std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])));
        }
    return out;
}

// The same surface with its vertices renumbered, its faces reordered and each face started at
// another corner.
RawMesh shuffled(const RawMesh& m, unsigned seed)
{
    std::mt19937 rng(seed);
    // number[i] is the new index of old vertex i; the coordinates and the face indices below must
    // both go through it, or the surface would change.
    std::vector<unsigned> number(m.vertexCount());
    for (unsigned i = 0; i < number.size(); ++i)
        number[i] = i;
    std::shuffle(number.begin(), number.end(), rng);
    RawMesh out;
    out.xyz.resize(m.xyz.size());
    for (size_t i = 0; i < number.size(); ++i)
        std::copy_n(&m.xyz[3 * i], 3, &out.xyz[3 * number[i]]);
    std::vector<size_t> order(m.faceCount());
    for (size_t f = 0; f < order.size(); ++f)
        order[f] = f;
    std::shuffle(order.begin(), order.end(), rng);
    for (size_t f : order) {
        // Turning the start corner keeps the cyclic order, so (a, b, c) may become (b, c, a) but
        // never (a, c, b), and the face still looks the same way.
        const size_t start = rng() % 3;
        for (size_t k = 0; k < 3; ++k)
            out.indices.push_back(number[m.indices[3 * f + (start + k) % 3]]);
    }
    return out;
}

// The groups of v's faces joined through edges at v: more than one where separate fans of faces
// meet at v.
size_t fansAt(const RawMesh& m, unsigned v)
{
    // Gathers the faces at v, then joins them pairwise into groups as a union-find forest. A
    // closed pyramid's apex gives 1, two pieces touching at a point give 2, and a vertex without
    // faces gives 0.
    std::vector<size_t> faces;
    for (size_t f = 0; f < m.faceCount(); ++f)
        if (std::count(&m.indices[3 * f], &m.indices[3 * f] + 3, v))
            faces.push_back(f);
    std::vector<size_t> group(faces.size());
    for (size_t i = 0; i < group.size(); ++i)
        group[i] = i;
    // A group is known by the entry that points to itself; following the links from any member
    // ends there.
    const auto root = [&group](size_t i) {
        while (group[i] != i)
            i = group[i];
        return i;
    };
    for (size_t i = 0; i < faces.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            size_t shared = 0;
            for (size_t a = 0; a < 3; ++a)
                shared += size_t(std::count(&m.indices[3 * faces[j]], &m.indices[3 * faces[j]] + 3, m.indices[3 * faces[i] + a]));
            // Both faces hold v, so v itself is one of the two. The other is a second common
            // corner, which makes the pair neighbours over an edge that ends at v. Sharing v alone
            // gives 1 and does not join them.
            if (shared == 2)
                group[root(i)] = root(j);
        }
    size_t count = 0;
    for (size_t i = 0; i < group.size(); ++i)
        count += root(i) == i ? 1 : 0;
    // One entry in each group is its own root, so counting roots counts groups.
    return count;
}

// Faces turned to face outward.
void outward(RawMesh& m)
{
    // The sign is that of the whole mesh, and the faces are flipped together. This works only if
    // they already agree with one another; a single face turned the wrong way would stay wrong.
    if (volume(m) < 0)
        for (size_t f = 0; f < m.faceCount(); ++f)
            std::swap(m.indices[3 * f], m.indices[3 * f + 1]);
}

// A pyramid with its apex at (1, 1, 1), a ring of n corners 5e-4 below the apex turned by theta
// about the vertical, and its base 1 below.
RawMesh peak(int n, double theta)
{
    RawMesh m;
    // Vertex 0 is the apex, 1 to n the small ring, n + 1 to 2n the base. The same r serves as
    // radius and as depth, so the sides fall at 45 degrees. With n = 4 that makes 9 vertices and 4
    // + 8 + 2 = 14 faces.
    m.xyz = {1, 1, 1};
    for (double r : {5e-4, 1.0})
        for (int i = 0; i < n; ++i) {
            const double t = theta + 2 * M_PI * i / n;
            m.xyz.insert(m.xyz.end(), {float(1 + r * std::cos(t)), float(1 + r * std::sin(t)), float(1 - r)});
        }
    // The modulo lets i + 1 run past the last corner back to the first, closing the sides.
    const auto ring = [n](int i) { return unsigned(1 + i % n); };
    const auto base = [n](int i) { return unsigned(1 + n + i % n); };
    for (int i = 0; i < n; ++i)
        m.indices.insert(m.indices.end(), {0u, ring(i), ring(i + 1), ring(i), base(i), base(i + 1), ring(i), base(i + 1), ring(i + 1)});
    // Fans the base out from its first corner, wound against the sides so that shared edges run in
    // opposite directions.
    for (int i = 1; i + 1 < n; ++i)
        m.indices.insert(m.indices.end(), {base(0), base(i + 1), base(i)});
    outward(m);
    return m;
}

// A wedge as thin as floats allow, its edge along x through (1, 1, 1), opening downwards at phi
// from the vertical.
RawMesh slot(double phi)
{
    RawMesh m;
    // Vertices 0 and 1 are the two ends of the edge; 2 and 3 then end one side, 4 and 5 the other.
    // The sides are 2 long, so the wedge ends at z = -1 for phi 0 and near -0.80 for phi 0.45.
    // Both lie below the pyramid's base at z = 0, so the cut goes right through it.
    m.xyz = {2, 1, 1, 0, 1, 1};
    for (double side : {1.0, -1.0}) {
        // The two sides stand 4e-7 radians apart, about 8e-7 at their far end 2 away. That is a
        // few float steps near 1; a much smaller angle would round both sides onto the same
        // points.
        const double t = phi + side * 2e-7;
        const float y = float(1 + 2 * std::sin(t)), z = float(1 - 2 * std::cos(t));
        m.xyz.insert(m.xyz.end(), {2, y, z, 0, y, z});
    }
    m.indices = {0, 1, 3, 0, 3, 2, 0, 4, 5, 0, 5, 1, 2, 3, 5, 2, 5, 4, 0, 2, 4, 1, 5, 3};
    outward(m);
    return m;
}

} // namespace

TEST(CgalMesh3D, BooleansOfOverlappingCubes)
{
    // The second cube shares four of its side planes with the first: coplanar faces throughout.
    struct Case {
        const char* name;
        // Called as (first.*op)(result, second): the result is the first argument and the other
        // operand the second.
        bool (CgalMesh3D::*op)(CgalMesh3D&, CgalMesh3D&);
        double volume;
    };
    // The cubes span 0 to 1 and 0.5 to 1.5 in x, so they overlap in half a unit: 1 + 1 - 0.5 = 1.5
    // joined, 1 - 0.5 = 0.5 left over, and 0.5 in common.
    const Case cases[] = {
        {"union", &CgalMesh3D::execUnion, 1.5},
        {"difference", &CgalMesh3D::execDifference, 0.5},
        {"intersection", &CgalMesh3D::execIntersection, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CgalMesh3D a, b, result;
        ASSERT_TRUE(load(a, unitCube()));
        ASSERT_TRUE(load(b, unitCube(0.5f)));
        ASSERT_TRUE((a.*k.op)(result, b));
        const RawMesh r = unload(result);
        EXPECT_TRUE(closed(r));
        EXPECT_NEAR(volume(r), k.volume, 1e-6);
        // The operands are left as they were, not corefined.
        EXPECT_EQ(unload(a).faceCount(), 12u);
        EXPECT_EQ(unload(b).faceCount(), 12u);

        // The result may be the first operand.
        ASSERT_TRUE((a.*k.op)(a, b));
        EXPECT_NEAR(volume(unload(a)), k.volume, 1e-6);
    }
    // Difference is this minus other.
    CgalMesh3D big, small, hollow;
    // The small cube lies wholly inside, so the result is two shells, the inner one facing into
    // the hollow and counting as negative: 64 - 1 = 63.
    ASSERT_TRUE(load(big, box(0, 0, 0, 4, 4, 4)));
    ASSERT_TRUE(load(small, box(1, 1, 1, 2, 2, 2)));
    ASSERT_TRUE(big.execDifference(hollow, small));
    EXPECT_NEAR(volume(unload(hollow)), 63.0, 1e-6);
    // Nothing is left of the small cube. That is a success with an empty mesh, not a refusal, and
    // it has to replace the 63 that the result still held.
    ASSERT_TRUE(small.execDifference(hollow, big));
    EXPECT_TRUE(hollow.empty());
}

// A result hangs on the operands' surfaces alone: renumbered operands give the same bytes, as
// raw and as rounded to float.
TEST(CgalMesh3D, BooleansDependOnlyOnTheOperandsSurfaces)
{
    RawMesh offset = sphere(0.8f, 10, 14);
    for (size_t i = 0; i < offset.xyz.size(); i += 3)
        offset.xyz[i] += 1.0f / 3.0f;
    const RawMesh ball = sphere(1.0f, 12, 16);
    const RawMesh cube = unitCube();
    const RawMesh half = unitCube(0.5f);
    struct Case {
        const char* name;
        const RawMesh* a;
        const RawMesh* b;
    };
    // The spheres cross in general position, while the cubes share planes, where equal-looking
    // choices could most easily fall by vertex or face order.
    const Case cases[] = {{"spheres", &ball, &offset}, {"coplanar cubes", &cube, &half}};
    bool (CgalMesh3D::*const ops[])(CgalMesh3D&, CgalMesh3D&) = {&CgalMesh3D::execUnion, &CgalMesh3D::execDifference,
                                                                 &CgalMesh3D::execIntersection};
    for (const Case& k : cases)
        for (int op = 0; op < 3; ++op) {
            SCOPED_TRACE(std::string(k.name) + ", operation " + std::to_string(op));
            // Holds the outputs for seed 0, the operands as built, raw at 0 and rounded at 1; the
            // shuffled runs are compared with them.
            RawMesh first[2];
            for (unsigned seed = 0; seed < 4; ++seed) {
                CgalMesh3D a, b, result;
                ASSERT_TRUE(load(a, seed == 0 ? *k.a : shuffled(*k.a, seed)));
                // The offset of 100 gives the second operand a shuffle unrelated to the first
                // one's.
                ASSERT_TRUE(load(b, seed == 0 ? *k.b : shuffled(*k.b, seed + 100)));
                ASSERT_TRUE((a.*ops[op])(result, b));
                // The raw output has to be read before the next line, because roundToFloat()
                // changes the mesh in place.
                RawMesh outputs[2] = {unload(result), RawMesh()};
                ASSERT_TRUE(result.roundToFloat(1e-3));
                outputs[1] = unload(result);
                EXPECT_TRUE(closed(outputs[1]));
                for (int i = 0; i < 2; ++i) {
                    if (seed == 0) {
                        first[i] = outputs[i];
                        continue;
                    }
                    // Exact comparison on purpose: the order of vertices and faces has to match
                    // too, not just the shape.
                    EXPECT_TRUE(outputs[i].xyz == first[i].xyz && outputs[i].indices == first[i].indices)
                        << "seed " << seed << (i ? ", rounded" : "");
                }
            }
        }
}

TEST(CgalMesh3D, BooleansRefuseWhatBoundsNoVolume)
{
    RawMesh open = unitCube(0.5f);
    // Takes away the last triangle, leaving 11 faces and a hole.
    open.indices.resize(open.indices.size() - 3);
    RawMesh crossing = unitCube(0.5f); // two overlapping cubes in one mesh
    // Starts inside the cube, at x = 0.8, and sticks out through its side at x = 1.5 to 1.8. The
    // surfaces cross, though each box on its own is closed and faces outward.
    const RawMesh second = box(0.8f, 0.3f, 0.3f, 1.8f, 0.7f, 0.7f);
    for (unsigned i : second.indices)
        crossing.indices.push_back(i + 8);
    crossing.xyz.insert(crossing.xyz.end(), second.xyz.begin(), second.xyz.end());
    RawMesh inverted = unitCube(0.5f);
    // Exchanging two corners reverses the winding of a face; done to them all, the cube is closed
    // but has a volume of -1.
    for (size_t f = 0; f < inverted.faceCount(); ++f)
        std::swap(inverted.indices[3 * f], inverted.indices[3 * f + 2]);

    struct Case {
        const char* name;
        const RawMesh* other; // null: an empty mesh
    };
    for (const Case& k : {Case{"open", &open}, Case{"self-intersecting", &crossing}, Case{"inside out", &inverted},
                          Case{"empty", nullptr}}) {
        SCOPED_TRACE(k.name);
        CgalMesh3D a, other, result;
        ASSERT_TRUE(load(a, unitCube()));
        if (k.other) {
            ASSERT_TRUE(load(other, *k.other));
        }
        // The result starts as a cube of volume 27, so that a refused operation that wrote or
        // cleared it would show below.
        ASSERT_TRUE(load(result, box(0, 0, 0, 3, 3, 3)));
        EXPECT_FALSE(a.execUnion(result, other));
        EXPECT_FALSE(a.execDifference(result, other));
        // Here the bad mesh is the object called and the good one the argument, so both places are
        // tested.
        EXPECT_FALSE(other.execIntersection(result, a));
        EXPECT_NEAR(volume(unload(result)), 27.0, 1e-9);
        EXPECT_EQ(unload(a).faceCount(), 12u);
    }
}

// The rounding keeps what is a solid in float and refuses the rest, leaving the mesh as it was.
TEST(CgalMesh3D, RoundToFloatKeepsSolidsAndRefusesTheRest)
{
    // A boolean of spheres offset by a third: its cut points are no floats.
    CgalMesh3D a, b, joined;
    ASSERT_TRUE(load(a, sphere(1.0f, 12, 16)));
    // A smaller sphere moved along x, so the surfaces cross and new points arise where edges meet
    // faces.
    RawMesh moved = sphere(0.8f, 10, 14);
    for (size_t i = 0; i < moved.xyz.size(); i += 3)
        moved.xyz[i] += 1.0f / 3.0f;
    ASSERT_TRUE(load(b, moved));
    ASSERT_TRUE(a.execUnion(joined, b));
    const double before = volume(unload(joined));
    ASSERT_TRUE(joined.roundToFloat(1e-3));
    EXPECT_TRUE(joined.boundsVolume());
    // What output() hands back is what was checked: it loads again as the same solid.
    const RawMesh rounded = unload(joined);
    CgalMesh3D reloaded;
    ASSERT_TRUE(load(reloaded, rounded));
    EXPECT_TRUE(reloaded.boundsVolume());
    EXPECT_NEAR(volume(rounded), before, 1e-5 * before);

    RawMesh open = unitCube();
    open.indices.resize(open.indices.size() - 3);
    CgalMesh3D openMesh;
    ASSERT_TRUE(load(openMesh, open));
    // The shift is the one that worked above, so it is the missing face that gets the mesh
    // refused, and its 11 faces remain.
    EXPECT_FALSE(openMesh.roundToFloat(1e-3));
    EXPECT_EQ(unload(openMesh).faceCount(), 11u);
    CgalMesh3D cube;
    ASSERT_TRUE(load(cube, unitCube()));
    // Negative and NaN shifts are refused, but 0 is allowed: the cube's corners are 0 and 1, which
    // float holds exactly, so nothing has to move.
    EXPECT_FALSE(cube.roundToFloat(-1.0));
    EXPECT_FALSE(cube.roundToFloat(std::nan("")));
    EXPECT_TRUE(cube.roundToFloat(0.0));
    CgalMesh3D empty;
    EXPECT_FALSE(empty.roundToFloat(1e-3));
}

// Shells thinner on average than the shift are dropped: beside a solid they hold next to nothing
// and go, a result mostly of them is refused as slivers (not stored a fraction of itself), and
// one of them alone as empty; a refused mesh is left as it was.
TEST(CgalMesh3D, RoundToFloatDropsSliversThatHoldNextToNothing)
{
    struct Case {
        const char* name;
        float solid;      // cube side, 0 for none
        float sliverSide; // a square slab 0.5 um thick
        bool kept;
        CgalMesh3D::Fault fault;
        double volume; // kept
    };
    const Case cases[] = {
        {"slab beside a large cube", 10.0f, 10.0f, true, CgalMesh3D::Fault::None, 1000.0},
        {"slab larger than the cube", 1.0f, 100.0f, false, CgalMesh3D::Fault::Slivers, 0.0},
        {"slab alone", 0.0f, 10.0f, false, CgalMesh3D::Fault::Empty, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slab starts at x = 20 and the largest cube ends at 10, so the two shells never
        // touch. Its thickness of 5e-4 is half the shift of 1e-3 used below. A side of 10 gives a
        // volume of 0.05 against the cube's 1000, a side of 100 gives 5 against 1.
        RawMesh m = box(20.0f, 0.0f, 0.0f, 20.0f + c.sliverSide, c.sliverSide, 5e-4f);
        if (c.solid > 0.0f) {
            const RawMesh cube = box(0.0f, 0.0f, 0.0f, c.solid, c.solid, c.solid);
            const unsigned base = unsigned(m.vertexCount());
            m.xyz.insert(m.xyz.end(), cube.xyz.begin(), cube.xyz.end());
            for (unsigned i : cube.indices)
                m.indices.push_back(base + i);
        }
        CgalMesh3D mesh;
        ASSERT_TRUE(load(mesh, m));
        EXPECT_EQ(mesh.roundToFloat(1e-3), c.kept);
        EXPECT_EQ(mesh.fault(), c.fault);
        const RawMesh out = unload(mesh);
        if (c.kept) {
            // The mesh went in with 24 faces; 12 left means the cube stayed and the slab went.
            EXPECT_EQ(out.faceCount(), 12u);
            // The tolerance comes to 1e-6, far below the slab's 0.05, so a slab left in place
            // would fail here too.
            EXPECT_NEAR(volume(out), c.volume, 1e-9 * c.volume);
        } else {
            EXPECT_EQ(out.faceCount(), m.faceCount());
            // Compared with the input's own volume, slab included, not with the table's 0.
            EXPECT_NEAR(volume(out), volume(m), 1e-12);
        }
    }
}

// Cut by a wedge through its apex, a pyramid falls apart into two halves that meet at the apex
// alone, one vertex between two fans of faces. The cut points 5e-4 from it move in float by
// more than the wedge is wide, so the halves fold into each other there, and the short edges
// at the apex are what the rounding collapses: the result is sound or refused as it was.
TEST(CgalMesh3D, RoundToFloatWhereHalvesMeetAtAPoint)
{
    struct Case {
        int sides;
        double theta;
        double phi;
    };
    // The first two pyramids are turned so that the wedge leans across their sides. In the last,
    // the wedge hangs straight down along y = 1, where two opposite corners of the ring and of the
    // base lie, so the cut runs through corners.
    for (const Case& k : {Case{4, 0.1, 0.45}, Case{6, 0.3, 0.45}, Case{4, 0.0, 0.0}}) {
        SCOPED_TRACE(std::to_string(k.sides) + " sides, turned " + std::to_string(k.theta) + ", wedge at " +
                     std::to_string(k.phi));
        CgalMesh3D body, wedge, cut;
        ASSERT_TRUE(load(body, peak(k.sides, k.theta)));
        ASSERT_TRUE(load(wedge, slot(k.phi)));
        ASSERT_TRUE(body.execDifference(cut, wedge));
        const RawMesh raw = unload(cut);
        std::vector<unsigned> apexes;
        for (unsigned i = 0; i < raw.vertexCount(); ++i)
            if (raw.point(i) == std::array<double, 3>{1, 1, 1})
                apexes.push_back(i);
        // Checks that the cut really built the case in question, one vertex with two fans.
        // Otherwise the rest would pass without testing it.
        ASSERT_EQ(apexes.size(), 1u);
        ASSERT_EQ(fansAt(raw, apexes[0]), 2u);

        // Both outcomes are allowed. A refusal has to name a fault and leave vertices and indices
        // exactly as they were; a success has to pass the checks after this block.
        if (!cut.roundToFloat(1e-3)) {
            EXPECT_NE(cut.fault(), CgalMesh3D::Fault::None);
            const RawMesh kept = unload(cut);
            EXPECT_TRUE(kept.xyz == raw.xyz && kept.indices == raw.indices);
            continue;
        }
        const RawMesh rounded = unload(cut);
        // Must come before max_element, whose result could not be read for an empty list.
        ASSERT_FALSE(rounded.indices.empty());
        EXPECT_LT(*std::max_element(rounded.indices.begin(), rounded.indices.end()), rounded.vertexCount());
        EXPECT_TRUE(closed(rounded));
        // Each point moved by less than the shift.
        EXPECT_NEAR(volume(rounded), volume(raw), 1e-3 * area(raw));
        EXPECT_TRUE(cut.boundsVolume());
    }
}

TEST(CgalMesh3D, HullHoldsEveryPoint)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.f, 3.f);
    std::vector<std::array<float, 3>> cloud(300);
    // Flattened in z, so the hull is no ball and its faces vary in size.
    for (auto& p : cloud)
        p = {g(rng), g(rng), 0.3f * g(rng)};
    std::vector<const float*> points;
    for (const auto& p : cloud)
        points.push_back(p.data());

    CgalMesh3D hull;
    ASSERT_TRUE(hull.convexHull(points));
    const RawMesh h = unload(hull);
    ASSERT_TRUE(closed(h));
    EXPECT_GT(volume(h), 0.0);
    // A hull takes its corners from the given points, so it can never have more of them.
    EXPECT_LE(h.vertexCount(), cloud.size());
    for (size_t f = 0; f < h.faceCount(); ++f) {
        const auto a = h.point(h.indices[3 * f]), b = h.point(h.indices[3 * f + 1]), c = h.point(h.indices[3 * f + 2]);
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (const auto& p : cloud) {
            // The signed distance of the point from the face's plane, positive outside because the
            // faces look outward. A convex hull holds a point if it lies behind all the planes;
            // the small allowance covers rounding to float.
            const double side = (n[0] * (p[0] - a[0]) + n[1] * (p[1] - a[1]) + n[2] * (p[2] - a[2])) / len;
            EXPECT_LE(side, 1e-5) << "face " << f;
        }
    }

    // No volume to hold: the mesh keeps what it had.
    const float flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const float bad[3] = {0, std::nanf(""), 0};
    // In turn: four points in one plane, three points, a NaN coordinate among good points, and a
    // null pointer. The hull made above has to survive them all.
    for (const std::vector<const float*>& refused :
         {std::vector<const float*>{flat[0], flat[1], flat[2], flat[3]}, std::vector<const float*>{flat[0], flat[1], flat[2]},
          std::vector<const float*>{points[0], points[1], points[2], bad},
          std::vector<const float*>{points[0], points[1], points[2], nullptr}}) {
        EXPECT_FALSE(hull.convexHull(refused));
        EXPECT_EQ(unload(hull).faceCount(), h.faceCount());
    }
}

TEST(CgalMesh3D, IsotropicRemeshKeepsTheSphere)
{
    // The input is uneven: around the row next to a pole its edges are about 0.17 long, at the
    // equator about 1.31. Reaching an even 1.5 therefore takes real work.
    const RawMesh input = sphere(10.f, 24, 48);
    CgalMesh3D m;
    ASSERT_TRUE(load(m, input));
    const double target = 1.5;
    ASSERT_TRUE(m.isotropicRemesh(target));
    const RawMesh r = unload(m);
    EXPECT_TRUE(closed(r));
    EXPECT_NEAR(volume(r), volume(input), 0.01 * volume(input));
    std::vector<double> lengths = edgeLengths(r);
    std::sort(lengths.begin(), lengths.end());
    // The median may lie between 1.2 and 1.8. The 5th and 95th percentiles, bounded by 0.75 and
    // 2.25, are used in place of the shortest and longest edge, so a few stragglers do not fail
    // the test.
    EXPECT_NEAR(lengths[lengths.size() / 2], target, 0.2 * target);
    EXPECT_GT(lengths[lengths.size() / 20], 0.5 * target);
    EXPECT_LT(lengths[lengths.size() * 19 / 20], 1.5 * target);

    // Lengths that are no length, or would need billions of triangles, change nothing.
    for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY), 1e-5}) {
        SCOPED_TRACE(bad);
        // Runs on the mesh already remeshed, so its face count is the one to keep.
        EXPECT_FALSE(m.isotropicRemesh(bad));
        EXPECT_EQ(unload(m).faceCount(), r.faceCount());
    }
}

TEST(CgalMesh3D, SimplifyKeepsTheRatioOfEdges)
{
    // 2 * 48 * 23 = 2208 faces and so 3312 edges. A quarter is 828 edges or 552 faces, and the
    // tolerance of 0.01 below lets the count lie between 530 and 574.
    const RawMesh input = sphere(10.f, 24, 48);
    CgalMesh3D m;
    ASSERT_TRUE(load(m, input));
    ASSERT_TRUE(m.simplify(0.25));
    const RawMesh r = unload(m);
    EXPECT_TRUE(closed(r));
    // A closed triangle mesh has 3/2 edges per face, so the face ratio follows the edge ratio.
    EXPECT_NEAR(double(r.faceCount()) / double(input.faceCount()), 0.25, 0.01);
    EXPECT_NEAR(volume(r), volume(input), 0.05 * volume(input));
    // The ratio has to lie strictly between 0 and 1: keeping every edge is refused just like
    // keeping none.
    for (double bad : {0.0, 1.0, 1.5, -0.5, std::nan("")}) {
        EXPECT_FALSE(m.simplify(bad));
        EXPECT_EQ(unload(m).faceCount(), r.faceCount());
    }
}

TEST(CgalMesh3D, OptimalBoxCornersFollowTheirBits)
{
    // A 4 x 2 x 1 box turned about two axes and moved.
    RawMesh turned = box(0, 0, 0, 4, 2, 1);
    // Turned by 0.4 about z, then by 0.9 about x, then moved by (5, -2, 1), so no side is left
    // parallel to y or z and a box along the axes would be too large.
    const double a = 0.4, b = 0.9;
    for (size_t i = 0; i < turned.vertexCount(); ++i) {
        float* p = &turned.xyz[3 * i];
        // The new x, y and z are worked out before p is written, since they need the old values
        // together.
        const double x = p[0] * std::cos(a) - p[1] * std::sin(a), y = p[0] * std::sin(a) + p[1] * std::cos(a), z = p[2];
        p[0] = float(x + 5);
        p[1] = float(y * std::cos(b) - z * std::sin(b) - 2);
        p[2] = float(y * std::sin(b) + z * std::cos(b) + 1);
    }
    for (bool useHull : {false, true}) {
        SCOPED_TRACE(useHull);
        CgalMesh3D m;
        ASSERT_TRUE(load(m, turned));
        std::vector<float> corners;
        ASSERT_TRUE(m.optimalBox(corners, useHull));
        ASSERT_EQ(corners.size(), 24u);
        auto corner = [&corners](int i) {
            return std::array<double, 3>{corners[size_t(3 * i)], corners[size_t(3 * i + 1)], corners[size_t(3 * i + 2)]};
        };
        auto minus = [](std::array<double, 3> p, std::array<double, 3> q) {
            return std::array<double, 3>{p[0] - q[0], p[1] - q[1], p[2] - q[2]};
        };
        auto dot = [](std::array<double, 3> p, std::array<double, 3> q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
        const auto o = corner(0);
        // Corners 1, 2 and 4 have a single bit set, so their offsets from corner 0 are the box's
        // three edges.
        const std::array<double, 3> axes[3] = {minus(corner(1), o), minus(corner(2), o), minus(corner(4), o)};
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < 3; ++k) {
                // For example corner 6, binary 110, must be corner 0 plus the second and third
                // edges.
                double expected = o[size_t(k)];
                for (int bit = 0; bit < 3; ++bit)
                    if (i & (1 << bit))
                        expected += axes[bit][size_t(k)];
                EXPECT_NEAR(corner(i)[size_t(k)], expected, 1e-4) << "corner " << i;
            }
        std::vector<double> sides;
        for (int i = 0; i < 3; ++i) {
            sides.push_back(std::sqrt(dot(axes[i], axes[i])));
            // The pairs are (0, 1), (1, 2) and (2, 0), so each two edges are checked to be square
            // to each other.
            EXPECT_NEAR(dot(axes[i], axes[(i + 1) % 3]), 0.0, 1e-3);
        }
        // Which edge belongs to which bit is left open, so the lengths are sorted before they are
        // compared with 1, 2 and 4.
        std::sort(sides.begin(), sides.end());
        EXPECT_NEAR(sides[0], 1.0, 0.02);
        EXPECT_NEAR(sides[1], 2.0, 0.02);
        EXPECT_NEAR(sides[2], 4.0, 0.02);
    }
    CgalMesh3D none;
    // Filled beforehand to show that a refusal empties the list instead of leaving old corners in
    // it.
    std::vector<float> corners{1, 2, 3};
    EXPECT_FALSE(none.optimalBox(corners, false));
    EXPECT_TRUE(corners.empty());
}

TEST(CgalMesh3D, RemoveInvalidCleansAndStitches)
{
    // A unit square of four faces, one of them a sliver on the bottom edge through its midpoint,
    // then a cube whose vertex 7 is doubled on two faces, and a vertex no face uses.
    RawMesh m;
    // Vertex 4 is the midpoint (0.5, 0). The first three faces cover the square with 0.25 + 0.25 +
    // 0.5 = 1, and the last, through 0, 1 and 4, has no area.
    m.xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0, 0};
    m.indices = {0, 4, 3, 4, 1, 2, 4, 2, 3, 0, 1, 4};
    const RawMesh cube = box(3, 0, 3, 4, 1, 4);
    const unsigned base = 5;
    for (unsigned i : cube.indices)
        m.indices.push_back(i + base);
    m.xyz.insert(m.xyz.end(), cube.xyz.begin(), cube.xyz.end());
    // Index 13, after the square's 5 vertices and the cube's 8. It repeats the position of cube
    // vertex 7, so the x = 4 side hangs loose from its neighbours there until the two are made
    // one.
    const unsigned twin = unsigned(m.vertexCount());
    m.xyz.insert(m.xyz.end(), {4, 1, 4});
    for (size_t k = m.indices.size() - 6; k < m.indices.size(); ++k) // the x = 4 side, faces {1,3,7}, {1,7,5}
        if (m.indices[k] == base + 7)
            m.indices[k] = twin;
    m.xyz.insert(m.xyz.end(), {9, 9, 9});

    CgalMesh3D mesh;
    ASSERT_TRUE(load(mesh, m));
    ASSERT_TRUE(mesh.removeInvalid());
    const RawMesh r = unload(mesh);
    // Of the 16 faces just the flat one goes. Of the 15 vertices the twin and the unused one go,
    // which leaves 13.
    EXPECT_EQ(r.faceCount(), 3u + 12u);
    EXPECT_EQ(r.vertexCount(), 5u + 8u);
    double area = 0;
    for (size_t f = 0; f < r.faceCount(); ++f) {
        const auto a = r.point(r.indices[3 * f]), b = r.point(r.indices[3 * f + 1]), c = r.point(r.indices[3 * f + 2]);
        // Twice the signed area seen from above. It is positive only if the face still has its
        // winding, so a flipped or flat face fails below.
        const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        // Picks out the square's faces, as the cube lies between z = 3 and z = 4.
        if (a[2] == 0 && b[2] == 0 && c[2] == 0) {
            EXPECT_GT(cross, 1e-6) << "face " << f;
            area += cross / 2;
        }
    }
    EXPECT_NEAR(area, 1.0, 1e-9);
    // Faces in the plane z = 0 add nothing to the sum, so the volume is the cube's alone, though
    // the square is open.
    EXPECT_NEAR(volume(r), 1.0, 1e-9);
}

TEST(CgalMesh3D, CreateRefusesBadInput)
{
    const RawMesh cube = unitCube();
    std::vector<const float*> v;
    for (size_t i = 0; i < 8; ++i)
        v.push_back(&cube.xyz[3 * i]);
    std::vector<const unsigned*> f;
    for (size_t i = 0; i < 12; ++i)
        f.push_back(&cube.indices[3 * i]);
    const float nan[3] = {0, 0, std::nanf("")};
    // The cube's vertices are 0 to 7, so 8 is the first index outside.
    const unsigned outside[3] = {0, 1, 8};
    const unsigned repeated[3] = {2, 2, 3};

    struct Case {
        const char* name;
        std::vector<const float*> vertices;
        std::vector<const unsigned*> faces;
    };
    // Takes the list by value and returns the changed copy, so v and f stay good for the next
    // case. The arrays passed as value arrive as pointers.
    auto with = [](auto list, size_t at, auto value) {
        list[at] = value;
        return list;
    };
    const Case cases[] = {
        {"null vertex", with(v, 3, static_cast<const float*>(nullptr)), f},
        {"NaN vertex", with(v, 3, nan), f},
        {"null face", v, with(f, 5, static_cast<const unsigned*>(nullptr))},
        {"index outside", v, with(f, 5, outside)},
        {"no faces", v, {}},
        {"only a face through one vertex twice", v, {repeated}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CgalMesh3D m;
        // Loaded first with a good box, so the checks show that a refused create() empties the
        // mesh instead of keeping the old one.
        ASSERT_TRUE(load(m, box(0, 0, 0, 2, 2, 2)));
        EXPECT_FALSE(m.create(k.vertices, k.faces));
        EXPECT_TRUE(m.empty());
        // Both lists start with an entry, since output() on an empty mesh must clear them besides
        // returning false.
        std::vector<float> xyz{1};
        std::vector<unsigned> indices{1};
        EXPECT_FALSE(m.output(xyz, indices));
        EXPECT_TRUE(xyz.empty() && indices.empty());
    }

    // A face through a vertex twice is dropped; the rest is kept.
    CgalMesh3D m;
    // The bad face takes the place of the last good one, so 11 remain. The table's last case has
    // that face alone and is refused, because nothing would be left.
    EXPECT_TRUE(m.create(v, with(f, 12 - 1, repeated)));
    EXPECT_EQ(unload(m).faceCount(), 11u);

    // Three faces on one edge cannot share it in a halfedge mesh: they are split apart.
    const float fan[5][3] = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0}, {0.5f, 0, 1}};
    // The faces share the edge between vertices 0 and 1 and run along it as 0-1, 1-0 and 0-1. The
    // first two could be neighbours; the third finds both sides taken.
    const unsigned fanFaces[3][3] = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};
    EXPECT_TRUE(m.create({fan[0], fan[1], fan[2], fan[3], fan[4]}, {fanFaces[0], fanFaces[1], fanFaces[2]}));
    EXPECT_EQ(unload(m).faceCount(), 3u);
}

TEST(CgalMesh3D, ClearSwapAndEmpty)
{
    CgalMesh3D a, b;
    EXPECT_TRUE(a.empty());
    ASSERT_TRUE(load(a, unitCube()));
    EXPECT_FALSE(a.empty());
    // b was empty, so the exchange must leave a empty and carry the 12 faces over to b.
    a.swap(b);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(unload(b).faceCount(), 12u);
    b.clear();
    EXPECT_TRUE(b.empty());
}
