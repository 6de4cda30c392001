/*
 * Tests how OffsetMeshPatch samples the band between a patch and its offset level on a cubic grid.
 * PrepareField lays out the grid, builds a distance model, fills one sample per node and puts
 * vertices into cells along the patch's boundary; FindEdgeCrossings then reads those samples and
 * lists where grid edges leave the band. Most tests go through prepare(), while others call single
 * stages and must size and fill the shared arrays themselves. Results are checked against
 * closed-form distances, brute-force searches or hand-made samples.
 */
#include "OffsetFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using Vec = Eigen::Vector3d;
using Cell = std::tuple<int, int, int>;

// Corners of the box that fixtures::cube() fills, passed to box_distance as the reference surface.
const Vec CUBE_LO(0, 0, 0);
const Vec CUBE_HI(1, 1, 1);

// Returns a reference so that tests can also overwrite nodes. Indices run from 0 to resolution
// inclusive, since there is one more node than cells on each axis.
bv::GridSample& sample(bv::OffsetMeshPatch& e, int i, int j, int k)
{
    return e.samples[size_t(e.SampleIndex(i, j, k))];
}

// Runs PrepareField and returns what it printed.
std::string prepare(bv::OffsetMeshPatch& e, bv::MeshPatch& patch, double offset, int resolution, bool expect = true)
{
    // Google Test allows one stdout capture at a time, so a caller may start its own only after
    // this function has returned.
    testing::internal::CaptureStdout();
    // The patch is not const for a reason: the call can flip it and add boundary vertices to its
    // node list. Tests that need the original nodes collect them first.
    EXPECT_EQ(e.PrepareField(&patch, offset, resolution), expect);
    return testing::internal::GetCapturedStdout();
}

// Every entry of the cell columns, by cell.
std::map<Cell, const bv::CellVertexEntry*> cell_entries(const bv::OffsetMeshPatch& e)
{
    // Each column (i, j) is a chain linked through next, with k stored in the entry. A failed
    // emplace means that a cell appears twice. The map's sorted order also lets two grids be
    // compared entry by entry.
    std::map<Cell, const bv::CellVertexEntry*> out;
    for (int j = 0; j < e.resolution; ++j)
        for (int i = 0; i < e.resolution; ++i)
            for (const bv::CellVertexEntry* c = e.columns[size_t(e.ColumnIndex(i, j))]; c != nullptr; c = c->next)
                EXPECT_TRUE(out.emplace(Cell{i, j, c->k}, c).second) << "two vertices in one cell";
    return out;
}

// One crossing with its grid edge worked out as points in space.
struct Crossing
{
    int axis;
    Vec from;
    Vec to;
    // Fraction of the way from `from` to `to`, 0 to 1.
    double t;
    // True when the edge passes the offset level, false when it leaves the band for another
    // reason, such as the boundary flag.
    bool level;
    Vec point() const { return from + t * (to - from); }
};

// Every crossing with its grid edge; checks that each line lists its edges from the top down.
std::vector<Crossing> all_crossings(const bv::OffsetMeshPatch& e)
{
    std::vector<Crossing> out;
    for (int axis = 0; axis < 3; ++axis) {
        for (int k = 0; k <= e.resolution; ++k) {
            for (int l = 0; l <= e.resolution; ++l) {
                // Starts above every index so that the first entry passes. The strict comparison
                // below also rules out two crossings on one grid edge.
                int previous = std::numeric_limits<int>::max();
                for (const bv::EdgeCrossing* c = e.crossings[axis][size_t(e.CrossingListIndex(l, k))]; c != nullptr;
                     c = c->next) {
                    EXPECT_LT(c->index, previous);
                    previous = c->index;
                    int node[3];
                    // A list is addressed by the two axes that follow its own in cyclic order. For
                    // axis 1, l counts along z and k along x, so the node is (k, index, l).
                    node[axis] = c->index;
                    node[(axis + 1) % 3] = l;
                    node[(axis + 2) % 3] = k;
                    const Vec from = e.NodePosition(node[0], node[1], node[2]);
                    // The edge ends one node further along its own axis, so t is measured from the
                    // lower node.
                    node[axis] += 1;
                    out.push_back({axis, from, e.NodePosition(node[0], node[1], node[2]), c->t, c->offset_level});
                }
            }
        }
    }
    return out;
}

// Ignores z and counts points on the sides as inside.
bool in_triangle_prism(const Vec& p)
{
    return p.x() >= 0 && p.y() >= 0 && p.x() + p.y() <= 1;
}

// Distance from p to the nearest side of the prism over the unit right triangle, or to its
// band's top and bottom planes: below 1e-6 the sampled flags may go either way.
double band_border_distance(const Vec& p, double offset)
{
    // The slanted side x + y = 1 has a normal of length sqrt(2), hence the division. Distances go
    // to whole lines and planes, which are at least as near as the sides themselves, so callers
    // may skip a few nodes more than needed but none too few.
    return std::min({std::fabs(p.x()), std::fabs(p.y()), std::fabs(p.x() + p.y() - 1) / std::sqrt(2.0),
                     std::fabs(p.z()), std::fabs(p.z() + offset)});
}

// Wound so that the normal is +z; a positive offset therefore puts the band below the triangle, at
// negative z.
void unit_triangle(bv::MeshPatch& patch)
{
    fixtures::build_patch(patch, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
}

TEST(OffsetGrid, ResolutionIsAPowerOfTwoOfAtLeastFour)
{
    // Pairs of requested and expected resolution. Powers of two stay as they are, others round up,
    // and requests below 4, negative ones included, give 4.
    const int cases[][2] = {{100, 128}, {64, 64}, {3, 4}, {2, 4}, {1, 4}, {0, 4}, {-5, 4}, {5, 8}, {128, 128}, {129, 256}};
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::cube());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c[0]);
        bv::OffsetMeshPatch e;
        e.SetupGrid(&patch, c[0], 0.5);
        EXPECT_EQ(e.resolution, c[1]);
        // The cube grown by the offset sits in the middle with at least one cell to spare.
        const double side = e.cell * e.resolution;
        EXPECT_NEAR((e.origin + Vec::Constant(side / 2) - Vec::Constant(0.5)).norm(), 0.0, 1e-12);
        // The cube reaches from -0.5 to 1.5 once grown by 0.5, and the grid has to start and end
        // at least a cell beyond that.
        EXPECT_LE(e.origin.maxCoeff(), -0.5 - e.cell);
        EXPECT_GE(e.origin.minCoeff() + side, 1.5 + e.cell);
    }
    // The formula itself, at 4 cells: half side = 2 / 3 * 2 + 2 * 0.55.
    bv::OffsetMeshPatch e;
    e.SetupGrid(&patch, 3, 0.5);
    const double half = 2.0 / 3.0 * 2.0 + 1.1;
    // Half the side is about 2.433 and covers two of the four cells, so a cell measures about
    // 1.217 and the grid starts at 0.5 - 2.433 = -1.933.
    EXPECT_NEAR(e.cell, half / 2.0, 1e-12);
    EXPECT_NEAR(e.origin.x(), 0.5 - half, 1e-12);
}

TEST(OffsetGrid, SampleIndicesAreSixtyFourBit)
{
    bv::MeshPatch patch;
    unit_triangle(patch);
    bv::OffsetMeshPatch e;
    e.SetupGrid(&patch, 2048, 0.0);
    ASSERT_EQ(e.resolution, 2048);
    EXPECT_EQ(e.SampleIndex(1, 0, 0), 1);
    EXPECT_EQ(e.SampleIndex(0, 1, 0), 2049);
    EXPECT_EQ(e.SampleIndex(0, 0, 1), 2049 * 2049);
    // 2049 cubed is 8602523649, far beyond a 32-bit int. The cast on the first factor makes the
    // expected product 64-bit too.
    EXPECT_EQ(e.SampleIndex(2048, 2048, 2048), int64_t(2049) * 2049 * 2049 - 1);
    EXPECT_EQ(e.CrossingListIndex(2048, 2048), int64_t(2049) * 2049 - 1);
}

TEST(OffsetField, EveryNodeIsWrittenByExactlyOneBlock)
{
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::sphere(1.f, 12, 16));
    bv::OffsetMeshPatch e;
    e.SetupGrid(&patch, 128, 0.02);
    // PrepareField is bypassed here, so the offset is assigned by hand before sampling.
    e.offset = 0.02;
    const bv::details::ClosestPointModel* model = e.BuildDistanceModel(&patch);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(e.resolution, 128);
    const size_t count = size_t(129) * 129 * 129;

    // Any write changes the marker: a skipped node loses its inside flag, a queried one
    // gains its computed flag.
    const bv::GridSample marker{true, true, false, 0xAB, std::numeric_limits<float>::quiet_NaN()};
    // Compares raw bits because the marker's distance is NaN, which is unequal even to itself. The
    // copy relies on a sample filling eight bytes.
    const auto bits = [](const bv::GridSample& g) {
        uint64_t v;
        std::memcpy(&v, &g, sizeof v);
        return v;
    };
    const uint64_t marker_bits = bits(marker);
    std::vector<uint8_t> writers(count, 0);
    std::vector<bv::GridSample> by_owner(count);
    // 128 cells in blocks of 32 give four blocks per axis, 64 in all.
    const int s = 32;
    for (int b = 0; b < 64; ++b) {
        e.samples.assign(count, marker);
        // Splits the block number into base-4 digits, x first: block 37 is 1, 1, 2 and starts at
        // (32, 32, 64).
        const int x = b % 4 * s;
        const int y = b / 4 % 4 * s;
        const int z = b / 16 * s;
        // Neighbouring blocks are given the same border plane, one's end being the next one's
        // start. Exactly one of them may write it, and the last plane, 128, must not be left out.
        e.SampleBlock(*model, x, y, z, x + s, y + s, z + s);
        for (size_t i = 0; i < count; ++i) {
            if (bits(e.samples[i]) != marker_bits) {
                ++writers[i];
                by_owner[i] = e.samples[i];
            }
        }
    }
    size_t wrong = 0;
    size_t computed = 0;
    for (size_t i = 0; i < count; ++i) {
        // Counts both nodes that no block wrote and nodes written more than once.
        wrong += writers[i] != 1;
        computed += by_owner[i].computed;
    }
    EXPECT_EQ(wrong, 0u);
    // Far blocks were skipped, near ones refined.
    EXPECT_GT(computed, 1000u);
    EXPECT_LT(computed, count / 2);

    // The parallel run writes what each block wrote alone.
    e.samples.assign(count, bv::GridSample{});
    // The samples were reset just before, so a node that the full run misses cannot pass on values
    // left by the last single block.
    e.SampleField(*model);
    size_t differ = 0;
    for (size_t i = 0; i < count; ++i) {
        const bv::GridSample& got = e.samples[i];
        const bv::GridSample& want = by_owner[i];
        differ += got.inside != want.inside || got.computed != want.computed;
        // Distances are compared for computed nodes alone; a skipped node may still carry the
        // marker's NaN, which would count as a difference.
        if (want.computed)
            differ += got.distance != want.distance || got.on_boundary != want.on_boundary;
    }
    EXPECT_EQ(differ, 0u);
}

TEST(OffsetField, SignedDistanceAroundAUnitCube)
{
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::cube());
    bv::OffsetMeshPatch e;
    e.SetupGrid(&patch, 16, 0.5);
    const bv::details::ClosestPointModel* model = e.BuildDistanceModel(&patch);
    ASSERT_NE(model, nullptr);

    // Hand-picked points nearest to a face, an edge or a corner of the cube, both inside and
    // outside, before the random ones.
    std::vector<Vec> points = {{0.5, 0.5, 0.5}, {0.5, 0.5, 1.3}, {1.2, 1.2, 0.5}, {1.1, 1.2, 1.3}, {-0.1, 0.5, 0.5},
                               {0.1, 0.5, 0.5}, {0.05, 0.02, 0.5}, {-0.3, -0.3, -0.3}, {0.99, 0.98, 0.97}, {2, 2, 2}};
    // The fixed seed keeps a failing point reproducible.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 2.0);
    for (int i = 0; i < 20000; ++i)
        points.emplace_back(u(rng), u(rng), u(rng));
    for (const Vec& p : points) {
        // Negative inside: the centre gives -0.5, and (1.2, 1.2, 0.5), nearest to an edge, gives
        // sqrt(0.08), about 0.283.
        const double expected = fixtures::box_distance(p, CUBE_LO, CUBE_HI);
        const bv::SignedDistanceResult r = e.SignedDistance(*model, p);
        // Stops at the first wrong point instead of reporting up to 20010 failures.
        ASSERT_NEAR(r.distance, expected, 1e-5) << p.transpose();
        // The closest point has to fit the distance, and the next check puts it on the cube's
        // surface, so the two results cannot drift apart.
        EXPECT_NEAR((p - r.closest).norm(), std::fabs(r.distance), 1e-12);
        EXPECT_NEAR(fixtures::box_distance(r.closest, CUBE_LO, CUBE_HI), 0.0, 1e-12);
        EXPECT_FALSE(r.on_boundary);
    }
}

TEST(OffsetField, FlatTriangleBandLiesOnlyBehindTheFace)
{
    bv::MeshPatch patch;
    unit_triangle(patch);
    // Collected before the field is prepared, because that adds boundary vertices to the patch and
    // the flags checked below concern the three corners.
    const std::vector<bv::MeshNode*> corners = fixtures::node_list(patch);
    bv::OffsetMeshPatch e;
    EXPECT_EQ(prepare(e, patch, 1.0, 32), "");
    for (const bv::MeshEdge* edge : patch.edges)
        EXPECT_TRUE(edge->flags[0]);
    for (const bv::MeshNode* n : corners)
        EXPECT_TRUE(n->flags[0]);

    size_t inside = 0;
    size_t checked = 0;
    for (int k = 0; k <= e.resolution; ++k) {
        for (int j = 0; j <= e.resolution; ++j) {
            for (int i = 0; i <= e.resolution; ++i) {
                const Vec p = e.NodePosition(i, j, k);
                const bv::GridSample& s = sample(e, i, j, k);
                // On a border, rounding decides the flags, so such nodes are left out.
                if (band_border_distance(p, 1.0) < 1e-6)
                    continue;
                const bool band = in_triangle_prism(p) && p.z() < 0 && p.z() > -1;
                ASSERT_EQ(s.inside, band) << p.transpose();
                inside += s.inside;
                // A node that was not computed has a meaningful inside flag but no distance to
                // compare.
                if (!s.computed)
                    continue;
                ++checked;
                // Behind the plane is negative everywhere: sides and corners take the face's
                // normal. Only the boundary flag keeps the outer part out of the band.
                const double d = fixtures::triangle_distance(p, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
                // The sign depends on the side of the plane alone: a node 0.4 below the interior
                // gives -0.4, and one below but beside the triangle is negative too, with its
                // boundary flag set.
                EXPECT_NEAR(s.distance, p.z() < 0 ? -d : d, 1e-5);
                EXPECT_EQ(s.on_boundary, !in_triangle_prism(p));
            }
        }
    }
    // Keeps the loop from passing emptily if hardly any node lay in the band.
    EXPECT_GT(inside, 150u);
    EXPECT_GT(checked, inside);
}

// Behind a closed surface the band reaches through the surface: every node above the offset
// level counts as inside, so the offset level is the contour's only border.
TEST(OffsetField, ClosedCubeWarnsAndSamplesItsSolidSide)
{
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::cube());
    bv::OffsetMeshPatch e;
    // The closed surface causes a warning, not a failure: prepare() still expects PrepareField to
    // return true.
    EXPECT_EQ(prepare(e, patch, 0.2, 32), "Warning: this is not an open surface!\n");
    EXPECT_EQ(e.resolution, 32);
    EXPECT_EQ(e.offset, 0.2);
    size_t inside = 0;
    for (int k = 0; k <= e.resolution; ++k) {
        for (int j = 0; j <= e.resolution; ++j) {
            for (int i = 0; i <= e.resolution; ++i) {
                const Vec p = e.NodePosition(i, j, k);
                const double sd = fixtures::box_distance(p, CUBE_LO, CUBE_HI);
                const bv::GridSample& s = sample(e, i, j, k);
                if (s.computed) {
                    EXPECT_NEAR(s.distance, sd, 1e-5);
                    EXPECT_FALSE(s.on_boundary);
                }
                if (std::fabs(sd) < 1e-6 || std::fabs(sd + 0.2) < 1e-6)
                    continue;
                // Nodes outside the cube count as inside the band as well; only those deeper than
                // 0.2 do not.
                ASSERT_EQ(s.inside, sd > -0.2) << p.transpose();
                inside += s.inside;
            }
        }
    }
    EXPECT_GT(inside, 1000u);
    // A closed patch has no boundary edges, so no cell gets a boundary vertex.
    EXPECT_TRUE(cell_entries(e).empty());
}

TEST(OffsetField, NegativeOffsetGivesTheFlippedPatchsBand)
{
    // A sphere with an opening, so boundary flags and cells take part.
    const bv::xMesh cap = fixtures::open_sphere(10, 12, 30);

    bv::MeshPatch negative;
    fixtures::build_patch(negative, cap);
    bv::OffsetMeshPatch a;
    // No warning, since the opening leaves boundary edges; the same holds for the flipped patch
    // below.
    EXPECT_EQ(prepare(a, negative, -0.3, 32), "");

    bv::MeshPatch flipped;
    fixtures::build_patch(flipped, cap);
    flipped.Flip();
    bv::OffsetMeshPatch b;
    EXPECT_EQ(prepare(b, flipped, 0.3, 32), "");

    // The stored offset is the absolute value; the sign has gone into the patch's orientation.
    EXPECT_EQ(a.offset, 0.3);
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.cell, b.cell);
    ASSERT_EQ(a.samples.size(), b.samples.size());
    // Compared byte for byte: both runs must take the same path through the sampling, not just end
    // up close.
    EXPECT_EQ(std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(bv::GridSample)), 0);
    size_t inside = 0;
    for (const bv::GridSample& s : a.samples)
        inside += s.inside;
    EXPECT_GT(inside, 100u);

    const auto ea = cell_entries(a);
    const auto eb = cell_entries(b);
    ASSERT_EQ(ea.size(), eb.size());
    EXPECT_GT(ea.size(), 0u);
    // Both maps are sorted by cell and their equal size is asserted above, so the two iterators
    // stay in step and end together.
    for (auto ia = ea.begin(), ib = eb.begin(); ia != ea.end(); ++ia, ++ib) {
        EXPECT_EQ(ia->first, ib->first);
        EXPECT_EQ(ia->second->vertex->Position(), ib->second->vertex->Position());
    }
    // The caller's own patch stays flipped after a negative offset, so its normals match those of
    // the patch flipped by hand.
    for (auto fa = negative.faces.begin(), fb = flipped.faces.begin(); fa != negative.faces.end(); ++fa, ++fb)
        EXPECT_EQ((*fa)->normal, (*fb)->normal);
}

TEST(OffsetField, PatchWithoutFacesStopsBeforeTheModel)
{
    bv::MeshPatch empty;
    bv::OffsetMeshPatch e;
    EXPECT_EQ(prepare(e, empty, 1.0, 32, false), "");

    bv::MeshPatch points_only;
    fixtures::build_patch(points_only, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    // Set by hand to show that the early return happens before flags are touched.
    points_only.nodes.First()->flags[0] = true;
    EXPECT_EQ(prepare(e, points_only, -1.0, 32, false), "");
    // Neither call on this object got as far as building a model or allocating samples.
    EXPECT_EQ(e.DistanceModel(), nullptr);
    EXPECT_TRUE(e.samples.empty());
    EXPECT_TRUE(points_only.nodes.First()->flags[0]);
    EXPECT_EQ(points_only.nodes.Count(), 3);
}

TEST(OffsetField, CubeCrossingsLieOnTheOffsetLevel)
{
    bv::MeshPatch patch;
    fixtures::build_patch(patch, fixtures::cube());
    bv::OffsetMeshPatch e;
    prepare(e, patch, 0.2, 32);
    testing::internal::CaptureStdout();
    e.FindEdgeCrossings(*e.DistanceModel(), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // Which cube face is nearest to an inside point.
    const auto nearest_face = [](const Vec& p) {
        // Distances to the six face planes for a point inside the cube. On a tie the first one
        // wins.
        const double d[6] = {p.x(), 1 - p.x(), p.y(), 1 - p.y(), p.z(), 1 - p.z()};
        return int(std::min_element(d, d + 6) - d);
    };
    const std::vector<Crossing> crossings = all_crossings(e);
    size_t exact = 0;
    for (const Crossing& c : crossings) {
        EXPECT_TRUE(c.level);
        EXPECT_GE(c.t, 0.0);
        EXPECT_LE(c.t, 1.0);
        const double error = std::fabs(fixtures::box_distance(c.point(), CUBE_LO, CUBE_HI) + 0.2);
        // Where one face is nearest at both ends the field is linear along the edge.
        if (nearest_face(c.from) == nearest_face(c.to)) {
            EXPECT_LT(error, 1e-5);
            ++exact;
        } else {
            // Where the nearest face changes along the edge, the field bends and interpolation is
            // only approximate. A distance changes by no more than the length moved, so the error
            // stays below one cell.
            EXPECT_LT(error, e.cell);
        }
    }
    EXPECT_GT(exact, crossings.size() / 2);

    // One crossing per grid edge whose ends differ, unless it leaves toward the outside.
    size_t expected = 0;
    for (int axis = 0; axis < 3; ++axis)
        for (int k = 0; k <= e.resolution; ++k)
            for (int j = 0; j <= e.resolution; ++j)
                for (int i = 0; i <= e.resolution; ++i) {
                    // The far end of the edge is one step along its axis; an edge that would leave
                    // the grid is passed over.
                    int q[3] = {i, j, k};
                    if (++q[axis] > e.resolution)
                        continue;
                    const bv::GridSample& p0 = sample(e, i, j, k);
                    const bv::GridSample& p1 = sample(e, q[0], q[1], q[2]);
                    // A positive distance counts only on a computed node, since other nodes hold
                    // no value to judge by.
                    expected += p0.inside != p1.inside && !(p0.computed && p0.distance > 0) &&
                                !(p1.computed && p1.distance > 0);
                }
    EXPECT_EQ(crossings.size(), expected);
    EXPECT_GT(expected, 300u);
}

TEST(OffsetField, BoundaryCrossingsAreBisectedTo256thsOfTheEdge)
{
    bv::MeshPatch patch;
    unit_triangle(patch);
    bv::OffsetMeshPatch e;
    prepare(e, patch, 1.0, 32);
    e.FindEdgeCrossings(*e.DistanceModel(), true);

    size_t bisected = 0;
    for (const Crossing& c : all_crossings(e)) {
        // Level crossings are interpolated, not bisected, so they are checked for depth, and only
        // well inside the prism, where the field is linear.
        if (c.level) {
            // Under the interior the field is the depth below the plane.
            if (in_triangle_prism(c.from) && in_triangle_prism(c.to) && band_border_distance(c.from, 1.0) > 1e-6 &&
                band_border_distance(c.to, 1.0) > 1e-6) {
                EXPECT_NEAR(c.point().z(), -1.0, 1e-5);
            }
            continue;
        }
        // An end right on a side of the prism may count as either.
        if (band_border_distance(c.from, 1.0) < 1e-6 || band_border_distance(c.to, 1.0) < 1e-6)
            continue;
        // Where the prism over the triangle is left, found again by a much finer search.
        const bool start = in_triangle_prism(c.from);
        ASSERT_NE(start, in_triangle_prism(c.to));
        double lo = 0;
        double hi = 1;
        // Sixty halvings pin the side of the prism down to rounding. lo stays on the side where
        // the edge starts and hi on the other, which the assertion above guarantees to differ.
        for (int step = 0; step < 60; ++step) {
            const double mid = (lo + hi) / 2;
            (in_triangle_prism(c.from + mid * (c.to - c.from)) == start ? lo : hi) = mid;
        }
        // The middle of an interval 1/256 long is at most 1/512 away from the place it encloses.
        EXPECT_NEAR(c.t, lo, 1.0 / 512 + 1e-9);
        ++bisected;
    }
    EXPECT_GT(bisected, 50u);
}

TEST(OffsetField, EdgeCrossingRules)
{
    struct Case
    {
        const char* name;
        // Initialised in the order inside, on_boundary, computed, one more byte, distance.
        bv::GridSample p;
        bv::GridSample q;
        bool crossing;
        // For the offset level case the distance falls from -0.15 to -0.35 and meets -0.2 after
        // 0.05 of 0.2, so t is 0.25. Two equal distances would make that fraction 0 / 0; that case
        // has to give 0.5 through the boundary flag instead.
        double t;
        bool level;
        // Exact console output: an end without a value still gives a crossing at 0.5, but with a
        // warning.
        const char* printed;
    };
    const char* no_value = "Warning: a edge-node with no field-value is found!\n";
    // offset 0.2; p and q are the ends of one x edge.
    const Case cases[] = {
        {"offset level", {true, false, true, 0, -0.15f}, {false, false, true, 0, -0.35f}, true, 0.25, true, ""},
        {"outward side", {true, false, true, 0, -0.1f}, {false, false, true, 0, 0.1f}, false, 0, false, ""},
        {"both in the band", {true, false, true, 0, -0.1f}, {true, false, true, 0, -0.05f}, false, 0, false, ""},
        {"boundary flag only", {true, false, true, 0, -0.1f}, {false, true, true, 0, -0.1f}, true, 0.5, false, ""},
        {"both on the level", {true, false, true, 0, -0.2f}, {false, true, true, 0, -0.2f}, true, 0.5, false, ""},
        {"end without a value", {true, false, true, 0, -0.1f}, {false, false, false, 0, 0.f}, true, 0.5, false, no_value},
    };
    bv::MeshPatch patch;
    unit_triangle(patch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bv::OffsetMeshPatch e;
        // Four cells give five nodes per axis, hence 125 samples and 25 lines per axis in the
        // arrays filled below.
        e.SetupGrid(&patch, 4, 0.2);
        e.offset = 0.2;
        const bv::details::ClosestPointModel* model = e.BuildDistanceModel(&patch);
        // Everywhere else: outside, on the surface's own side, so no other edge counts.
        e.samples.assign(125, bv::GridSample{false, false, true, 0, 1.f});
        for (auto& lines : e.crossings)
            lines.assign(25, nullptr);
        // Only this one x edge joins the two ends; their other neighbours have the positive filler
        // distance.
        sample(e, 1, 2, 2) = c.p;
        sample(e, 2, 2, 2) = c.q;
        testing::internal::CaptureStdout();
        e.FindEdgeCrossings(*model, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        const std::vector<Crossing> found = all_crossings(e);
        ASSERT_EQ(found.size(), c.crossing ? 1u : 0u);
        if (!c.crossing)
            continue;
        EXPECT_EQ(found[0].axis, 0);
        EXPECT_EQ(found[0].from, e.NodePosition(1, 2, 2));
        EXPECT_NEAR(found[0].t, c.t, 1e-6);
        EXPECT_EQ(found[0].level, c.level);
    }
}

TEST(OffsetField, BoundaryCellsMatchABruteForceSearch)
{
    // A tilted triangle, so no side runs along a grid plane.
    bv::MeshPatch patch;
    fixtures::build_patch(patch, {{0.1f, 0.05f, 0.2f}, {1.3f, 0.2f, 0.1f}, {0.2f, 1.1f, 0.6f}}, {{0, 1, 2}});
    // Taken before the call, so that input corners can later be told apart from vertices added to
    // the patch.
    const std::vector<bv::MeshNode*> input = fixtures::node_list(patch);
    std::vector<const bv::MeshEdge*> edges;
    for (const bv::MeshEdge* edge : patch.edges)
        edges.push_back(edge);
    bv::OffsetMeshPatch e;
    EXPECT_EQ(prepare(e, patch, 0.5, 32), "");

    const auto entries = cell_entries(e);
    // A cell is expected when its eight corners disagree on the inside flag and a side of the
    // triangle overlaps its box. With a single triangle all three sides are boundary edges.
    std::set<Cell> expected;
    for (int k = 0; k < e.resolution; ++k)
        for (int j = 0; j < e.resolution; ++j)
            for (int i = 0; i < e.resolution; ++i) {
                const bool first = sample(e, i, j, k).inside;
                bool crossed = false;
                // The bits of c pick the corner: 5 is 101 in binary, which gives (i + 1, j, k +
                // 1). Corner 0 is the one compared against.
                for (int c = 1; c < 8; ++c)
                    crossed = crossed || sample(e, i + (c & 1), j + (c >> 1 & 1), k + (c >> 2)).inside != first;
                bool touched = false;
                for (const bv::MeshEdge* edge : edges)
                    touched = touched || bv::OffsetMeshPatch::SegmentOverlapsBox(e.CellBox(i, j, k), edge->start->Position(),
                                                                                 edge->end->Position());
                if (crossed && touched)
                    expected.insert({i, j, k});
            }
    std::set<Cell> got;
    for (const auto& entry : entries)
        got.insert(entry.first);
    EXPECT_EQ(got, expected);
    EXPECT_GT(got.size(), 10u);

    size_t made = 0;
    for (const auto& [cell, entry] : entries) {
        const auto [i, j, k] = cell;
        const bv::GridBox box = e.CellBox(i, j, k);
        const Vec v = entry->vertex->Position();
        EXPECT_TRUE(entry->boundary_cell);
        EXPECT_EQ(entry->vertex->weight, 1.0);
        EXPECT_TRUE((v.array() >= box.min.array() - 1e-9).all() && (v.array() <= box.max.array() + 1e-9).all());
        // Distance to the nearest side; the vertex has to lie on the boundary itself, not just
        // somewhere in the cell.
        double on_edge = std::numeric_limits<double>::infinity();
        for (const bv::MeshEdge* edge : edges)
            on_edge = std::min(on_edge, fixtures::segment_distance(v, edge->start->Position(), edge->end->Position()));
        EXPECT_LT(on_edge, 1e-9);
        // A cell holding a corner of the triangle takes that corner as its vertex.
        bool holds_corner = false;
        for (const bv::MeshNode* n : input)
            holds_corner = holds_corner || ((n->Position().array() >= box.min.array()).all() &&
                                            (n->Position().array() <= box.max.array()).all());
        // Compared by address: the cell must refer to the input node itself, not to a copy at the
        // same place.
        const bool is_input = std::find(input.begin(), input.end(), entry->vertex) != input.end();
        EXPECT_EQ(is_input, holds_corner);
        if (!is_input) {
            ++made;
            EXPECT_EQ(entry->vertex->owner, &patch);
        }
    }
    // Each new vertex is in the patch and attached to exactly one edge.
    EXPECT_EQ(size_t(patch.nodes.Count()), input.size() + made);
    size_t attached = 0;
    for (const bv::MeshEdge* edge : edges)
        for (const bv::MeshNode* n : edge->attached) {
            ++attached;
            EXPECT_LT(fixtures::segment_distance(n->Position(), edge->start->Position(), edge->end->Position()), 1e-9);
        }
    // Together with the node count this shows that made vertices hang on one edge each and that
    // reused corners are attached to none.
    EXPECT_EQ(attached, made);
}

TEST(OffsetField, BoundaryCellWithoutAFiniteVertexIsReported)
{
    bv::MeshPatch patch;
    unit_triangle(patch);
    bv::OffsetMeshPatch e;
    e.SetupGrid(&patch, 4, 0.5);
    // The arrays are sized by hand for 4 cells: 125 nodes, and 16 columns on the next line.
    e.samples.assign(125, bv::GridSample{});
    e.columns.assign(16, nullptr);
    // One node inside makes the corners of cell (0, 0, 0) disagree, so the cell counts as crossed.
    sample(e, 1, 0, 0).inside = true;
    bv::MeshNode a;
    bv::MeshNode b;
    // A NaN start coordinate makes the vertex derived from this edge non-finite.
    a.x = std::numeric_limits<double>::quiet_NaN();
    bv::MeshEdge bad;
    bad.start = &a;
    bad.end = &b;
    testing::internal::CaptureStdout();
    e.AssignBoundaryCells(&patch, {&bad}, 0, 0, 0, 1);
    // The cell is reported and then dropped: no entry, no new node in the patch and nothing
    // attached to the edge.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid boundary cell is found! bndEdgeNum=1\n");
    EXPECT_TRUE(cell_entries(e).empty());
    EXPECT_EQ(patch.nodes.Count(), 3);
    EXPECT_TRUE(bad.attached.IsEmpty());
}

TEST(OffsetGeometry, SegmentOverlapsBoxTable)
{
    // The box is closed, so touching a face, edge or corner counts as overlapping. The diagonal
    // from (.5, 1.5) to (1.5, .5) meets the edge at (1, 1) exactly, while the one from (.8, 1.8)
    // to (1.8, .8) stays on x + y = 2.6 and misses it, although its extent overlaps the box on
    // every axis.
    const bv::GridBox box{{0, 0, 0}, {1, 1, 1}};
    struct Case
    {
        const char* name;
        Vec a, b;
        bool overlaps;
    };
    const Case cases[] = {
        {"through", {-1, .5, .5}, {2, .5, .5}, true},
        {"inside", {.2, .2, .2}, {.3, .4, .5}, true},
        {"ends on a face", {1, .5, .5}, {2, .5, .5}, true},
        {"touches an edge", {1, 1, .5}, {2, 2, .5}, true},
        {"touches a corner", {1, 1, 1}, {2, 3, 4}, true},
        {"grazes an edge diagonally", {.5, 1.5, .5}, {1.5, .5, .5}, true},
        {"point inside", {.5, .5, .5}, {.5, .5, .5}, true},
        {"beside on x", {1.1, 0, 0}, {2, 1, 1}, false},
        {"below on z", {0, 0, -2}, {1, 1, -0.01}, false},
        {"passes a corner", {.8, 1.8, .5}, {1.8, .8, .5}, false},
        {"passes a vertical edge, rising", {.8, 1.8, .2}, {1.8, .8, .8}, false},
        {"passes a horizontal edge", {.5, .8, 1.8}, {.5, 1.8, .8}, false},
        {"point outside", {2, 2, 2}, {2, 2, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bv::OffsetMeshPatch::SegmentOverlapsBox(box, c.a, c.b), c.overlaps);
        // The order of the ends must not matter.
        EXPECT_EQ(bv::OffsetMeshPatch::SegmentOverlapsBox(box, c.b, c.a), c.overlaps);
    }
}

TEST(OffsetGeometry, ClipSegmentToBoxTable)
{
    const bv::GridBox box{{0, 0, 0}, {1, 1, 1}};
    struct Case
    {
        const char* name;
        Vec a, b;
        // Expected ends of the part inside the box. For the diagonal, a quarter and three quarters
        // of the way give (0, 0, .5) and (1, 1, .5).
        Vec lo, hi;
    };
    const Case cases[] = {
        {"through", {-1, .5, .5}, {2, .5, .5}, {0, .5, .5}, {1, .5, .5}},
        {"through backwards", {2, .5, .5}, {-1, .5, .5}, {0, .5, .5}, {1, .5, .5}},
        {"inside", {.2, .3, .4}, {.6, .7, .8}, {.2, .3, .4}, {.6, .7, .8}},
        {"diagonal", {-.5, -.5, .5}, {1.5, 1.5, .5}, {0, 0, .5}, {1, 1, .5}},
        {"one end out", {.5, .5, .5}, {.5, .5, 3}, {.5, .5, .5}, {.5, .5, 1}},
        {"along z only", {.5, .5, -1}, {.5, .5, 2}, {.5, .5, 0}, {.5, .5, 1}},
        // An extent of at most 1e-8 on an axis is not clipped on it.
        {"nearly flat in x", {.5, -1, .5}, {.5 + 1e-9, 2, .5}, {.5 + 1e-9 / 3, 0, .5}, {.5 + 2e-9 / 3, 1, .5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, because the clipping overwrites both ends in place.
        Vec a = c.a;
        Vec b = c.b;
        bv::OffsetMeshPatch::ClipSegmentToBox(box, a, b);
        // The ends may come back in either order, so both pairings are accepted. The tolerance of
        // 1e-12 still resolves the shift of about 3e-10 in the nearly flat case.
        const bool same = (a - c.lo).norm() < 1e-12 && (b - c.hi).norm() < 1e-12;
        const bool swapped = (b - c.lo).norm() < 1e-12 && (a - c.hi).norm() < 1e-12;
        EXPECT_TRUE(same || swapped) << a.transpose() << " / " << b.transpose();
    }
}

} // namespace
