/*
 * Checks how a mesh is compacted: corners at equal positions weld into one vertex, deleted and
 * degenerate faces drop out, and unreferenced vertices go. A test builds a mesh, calls
 * garbage_collection with two index maps and then reads the result through them: vmap leads from
 * an old vertex to its new number, fmap does the same for faces, and INVALID stands for a removed
 * element. The return value tells whether the mesh changed. Where points weld, several tests also
 * expect them strictly sorted by x, y and z.
 */
#include "MeshFixtures.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>

using fixtures::make_mesh;

using fixtures::face_points;

namespace {

constexpr size_t INV = bv::xMesh::INVALID;

// Compares by x, then y, then z. -0 and +0 count as equal, so they share one key in a std::map. A
// NaN is neither less nor greater than anything, so this is a valid map order only for points
// without NaN.
struct PointLess
{
    bool operator()(const Eigen::Vector3f& a, const Eigen::Vector3f& b) const
    {
        return std::tie(a.x(), a.y(), a.z()) < std::tie(b.x(), b.y(), b.z());
    }
};

// Comparing neighbours is enough: the order is transitive, so a repeated point anywhere would
// leave some pair that does not rise. An empty list or a single point passes.
bool sorted_unique(const std::vector<Eigen::Vector3f>& pts)
{
    for (size_t i = 1; i < pts.size(); ++i) {
        if (!PointLess()(pts[i - 1], pts[i]))
            return false;
    }
    return true;
}

} // namespace

TEST(GarbageCollection, EmptyOrAllDeletedClears)
{
    // The maps start with marker values, because a call that clears the mesh must leave both of
    // them as they were. A caller therefore cannot read them as index maps after such a call.
    std::vector<size_t> vmap{5}, fmap{6};
    bv::xMesh none;
    none.add_data({{0, 0, 0}}, {});
    EXPECT_TRUE(none.garbage_collection(vmap, fmap));
    EXPECT_EQ(none.num_v(), 0u);

    bv::xMesh m = fixtures::cube();
    for (size_t f = 0; f < m.num_f(); ++f)
        m.delete_f(f);
    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    EXPECT_EQ(m.num_v(), 0u);
    EXPECT_EQ(m.num_f(), 0u);
    EXPECT_EQ(vmap, std::vector<size_t>{5});
    EXPECT_EQ(fmap, std::vector<size_t>{6});
}

TEST(GarbageCollection, CompactMeshUnchanged)
{
    bv::xMesh m = fixtures::cube();
    m.build_topology();
    const bv::xMesh before = m;
    std::vector<size_t> vmap, fmap;
    // With nothing to remove or weld the call returns false and keeps the topology, yet it still
    // fills both maps, here with the identity.
    EXPECT_FALSE(m.garbage_collection(vmap, fmap));
    EXPECT_EQ(m.points, before.points);
    EXPECT_EQ(m.faces, before.faces);
    EXPECT_TRUE(m.has_topology());
    for (size_t v = 0; v < 8; ++v)
        EXPECT_EQ(vmap[v], v);
    for (size_t f = 0; f < 12; ++f)
        EXPECT_EQ(fmap[f], f);
}

TEST(GarbageCollection, DuplicatedEdgePointsWeld)
{
    // The shared edge is stored twice: vertices 3 and 4 repeat 0 and 2.
    bv::xMesh m = make_mesh({{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}},
                            {{0, 1, 2}, {3, 4, 5}});
    m.build_topology();
    std::vector<size_t> vmap, fmap;
    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    // The vertices were renumbered, so the topology built above no longer applies and has to be
    // gone.
    EXPECT_FALSE(m.has_topology());
    EXPECT_EQ(m.num_v(), 4u);
    EXPECT_TRUE(sorted_unique(m.points));
    EXPECT_EQ(vmap[0], vmap[3]);
    EXPECT_EQ(vmap[2], vmap[4]);
    // Two separate triangles have six sides; once the shared diagonal is welded it counts once,
    // which leaves five.
    EXPECT_EQ(fixtures::edge_set(m).size(), 5u);
    // This corner was vertex 5 before the run, so the check shows that faces were rewritten to the
    // new numbers.
    EXPECT_EQ(m.point(m.fv(1, 2)), Eigen::Vector3f(0, 1, 0));
}

TEST(GarbageCollection, CubeSoupWeldsToEightVertices)
{
    bv::xMesh m = fixtures::cube_soup();
    ASSERT_EQ(m.num_v(), 36u);
    const auto before = face_points(m);
    std::vector<size_t> vmap, fmap;
    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    EXPECT_EQ(m.num_v(), 8u);
    EXPECT_EQ(m.num_f(), 12u);
    EXPECT_EQ(m.v_flags.size(), 8u);
    EXPECT_TRUE(sorted_unique(m.points));
    EXPECT_EQ(face_points(m), before);
    // Built again from the welded indices, every half-edge must find a partner. Without the weld
    // each triangle would stand alone and have nothing but border.
    m.build_topology();
    for (size_t f = 0; f < 12; ++f) {
        for (size_t k = 0; k < 3; ++k)
            EXPECT_FALSE(m.is_border_he(f, k));
    }
}

TEST(GarbageCollection, UnreferencedVertexWeldsAway)
{
    bv::xMesh m = make_mesh({{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}});
    std::vector<size_t> vmap, fmap;
    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    EXPECT_EQ(m.num_v(), 3u);
    EXPECT_TRUE(sorted_unique(m.points));
    // The unreferenced vertex gets the new number of vertex 0 although it lay at (5, 5, 5): a
    // valid entry in vmap does not prove that the position was kept.
    EXPECT_EQ(vmap[1], vmap[0]);

    // A deleted unreferenced vertex maps to nothing.
    bv::xMesh d = make_mesh({{0, 0, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}});
    d.v_flags[1] = 1;
    EXPECT_TRUE(d.garbage_collection(vmap, fmap));
    EXPECT_EQ(d.num_v(), 3u);
    EXPECT_EQ(vmap[1], INV);
    EXPECT_EQ(d.v_flags, (std::vector<int32_t>{0, 0, 0}));
}

TEST(GarbageCollection, DeletedFacesFilledFromTheEnd)
{
    std::vector<Eigen::Vector3f> pts;
    std::vector<std::array<size_t, 3>> tris;
    for (size_t f = 0; f < 5; ++f) {
        for (size_t k = 0; k < 3; ++k)
            pts.emplace_back(float(f), float(k), float(k == 2));
        tris.push_back({3 * f, 3 * f + 1, 3 * f + 2});
    }
    bv::xMesh m = make_mesh(pts, tris);
    const auto before = face_points(m);
    m.delete_f(0);
    m.delete_f(2);
    std::vector<size_t> vmap, fmap;
    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    // Faces 1, 3 and 4 survive. The last one, 4, fills the hole at 0 and the next from the end, 3,
    // fills the hole at 2, while face 1 stays in place. Survivors can thus change their relative
    // order.
    EXPECT_EQ(fmap, (std::vector<size_t>{INV, 1, INV, 2, 0}));
    ASSERT_EQ(m.num_f(), 3u);
    const auto after = face_points(m);
    EXPECT_EQ(after[0], before[4]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[3]);
    // The six vertices of the two deleted faces go in the same run, leaving 3 * 3.
    EXPECT_EQ(m.num_v(), 9u);
    EXPECT_EQ(m.f_flags, (std::vector<int32_t>{0, 0, 0}));
}

TEST(GarbageCollection, DegenerateFaceRemovedVertexLeftForNextRun)
{
    // Face 0 names vertex 0 twice, and vertices 0 and 1 belong to no other face. The first run
    // drops the face but keeps all five vertices under their old numbers; the second finds two of
    // them unreferenced; the third has nothing left to do. One call is therefore not enough to
    // reach a compact mesh.
    bv::xMesh m = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 0, 1}, {2, 3, 4}});
    std::vector<size_t> vmap, fmap;
    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    EXPECT_EQ(m.num_f(), 1u);
    EXPECT_EQ(m.num_v(), 5u);
    EXPECT_EQ(fmap, (std::vector<size_t>{INV, 0}));
    EXPECT_EQ(m.faces[0], bv::xMesh::Face(2, 3, 4));

    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    EXPECT_EQ(m.num_v(), 3u);
    EXPECT_EQ(m.num_f(), 1u);
    EXPECT_FALSE(m.garbage_collection(vmap, fmap));
}

TEST(GarbageCollection, SignedZeroWeldsNaNNever)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Eigen::Vector3f a, b;
        bool weld;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f}, true},
        {{1.0f, -0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}, true},
        {{nan, 0.0f, 0.0f}, {nan, 0.0f, 0.0f}, false},
        {{0.0f, 0.0f, nan}, {0.0f, 0.0f, nan}, false},
    };
    for (const Case& c : cases) {
        // Two triangles whose first corners sit at a and b.
        bv::xMesh m = make_mesh({c.a, {5, 0, 0}, {5, 1, 0}, c.b, {6, 0, 0}, {6, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
        std::vector<size_t> vmap, fmap;
        // All six vertices are referenced and both faces are sound, so a weld is the one thing
        // that can make the call return true.
        EXPECT_EQ(m.garbage_collection(vmap, fmap), c.weld);
        EXPECT_EQ(m.num_v(), c.weld ? 5u : 6u);
        EXPECT_EQ(vmap[0] == vmap[3], c.weld);
        EXPECT_EQ(m.num_f(), 2u);
    }
}

TEST(GarbageCollection, UnreferencedVertexGoesEvenWithNaNAnchor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Vertex 3 is the unreferenced one. Vertex 0 has a NaN coordinate and so equals nothing, not
    // even itself, but vertex 3 must still go, and the two NaN vertices must stay apart.
    bv::xMesh m = make_mesh({{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}, {nan, 1, 1}}, {{0, 1, 2}, {4, 1, 2}});
    std::vector<size_t> vmap, fmap;
    EXPECT_TRUE(m.garbage_collection(vmap, fmap));
    EXPECT_EQ(m.num_v(), 4u);
    EXPECT_EQ(m.num_f(), 2u);
    EXPECT_NE(vmap[0], vmap[4]);
    for (const auto& p : m.points)
        EXPECT_NE(p, Eigen::Vector3f(7, 7, 7));
}

TEST(GarbageCollection, RandomSoupMatchesMapReference)
{
    // 100k triangles over a pool of positions, so that most corners have twins.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grid(-20, 20);
    std::vector<Eigen::Vector3f> pool;
    // The steps are powers of two, so the coordinates are exact and equal grid positions compare
    // equal. A z of zero can come out as -0 or, from the second draw, as +0, which puts both signs
    // into the pool.
    for (int i = 0; i < 20000; ++i)
        pool.emplace_back(grid(rng) * 0.25f, grid(rng) * 0.5f, grid(rng) == 0 ? -0.0f : grid(rng) * 0.125f);
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);

    std::vector<Eigen::Vector3f> soup;
    std::vector<std::array<size_t, 3>> tris;
    std::map<Eigen::Vector3f, size_t, PointLess> reference;
    size_t live_faces = 0;
    for (size_t t = 0; t < 100000; ++t) {
        std::array<size_t, 3> tri;
        for (size_t k = 0; k < 3; ++k) {
            tri[k] = soup.size();
            soup.push_back(pool[pick(rng)]);
        }
        tris.push_back(tri);
        const auto& a = soup[tri[0]];
        const auto& b = soup[tri[1]];
        const auto& c = soup[tri[2]];
        PointLess less;
        auto same = [&](const Eigen::Vector3f& p, const Eigen::Vector3f& q) { return !less(p, q) && !less(q, p); };
        // A face with two corners at one position turns degenerate when they weld, so only faces
        // with three distinct positions are expected to survive.
        if (!same(a, b) && !same(b, c) && !same(a, c))
            ++live_faces;
        // Corners of collapsing faces are entered too, since the run that drops such a face still
        // keeps its vertices.
        for (const auto& p : {a, b, c})
            reference.emplace(p, 0);
    }
    // On one thread and on eight; a welded point keeps the bits of its first corner (-0 or +0).
    for (size_t threads : {size_t(1), size_t(8)}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        bv::xMesh m = make_mesh(soup, tris);
        std::vector<size_t> vmap, fmap;
        EXPECT_TRUE(m.garbage_collection(vmap, fmap));

        ASSERT_EQ(m.num_v(), reference.size());
        size_t i = 0;
        // The map iterates in PointLess order, the same order the welded points must have.
        for (const auto& entry : reference)
            ASSERT_EQ(m.points[i++], entry.first);
        EXPECT_EQ(m.num_f(), live_faces);
        std::vector<char> seen(m.num_v(), 0);
        for (size_t v = 0; v < soup.size(); ++v) {
            ASSERT_EQ(m.points[vmap[v]], soup[v]);
            if (!seen[vmap[v]]) {
                seen[vmap[v]] = 1;
                // The comparison above takes -0 and +0 as equal, so the bytes are compared as
                // well, but only for the lowest corner that reaches each welded vertex.
                ASSERT_EQ(std::memcmp(m.points[vmap[v]].data(), soup[v].data(), sizeof(soup[v])), 0) << "corner " << v;
            }
        }
        for (size_t f = 0; f < tris.size(); ++f) {
            if (fmap[f] == INV)
                continue;
            // A surviving face may sit in another slot, but its corners keep their order and
            // differ only by the renumbering in vmap.
            for (size_t k = 0; k < 3; ++k)
                ASSERT_EQ(m.fv(fmap[f], k), vmap[tris[f][k]]);
        }
    }
}
