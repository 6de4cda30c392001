/*
 * Passes meshes through the API_Mesh_3D callback record in both directions, for xMesh, TriMesh,
 * Surface_mesh and soup alike. CallerMesh plays the caller: it hands out the record and counts the
 * getter, setter and resize calls that arrive. Readers take the counts from the record and fetch
 * by index; writers put the counts into the record, call resize once, then set each vertex and
 * face. Since the callbacks run on several threads, the checks look at what each index received
 * and not at the order of the calls.
 */
#include "TriMeshFixtures.h"
#include "../CallerMesh.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using bv::Point_3;
using bv::Surface_mesh;

namespace {

using meshtest::CallerMesh;
using meshtest::Tri;

// x equals the index, so no two points coincide. For i = 3 the y value is 9 % 7 = 2, which gives
// the point (3, 2, 0.5) that the soup reader is checked against.
std::vector<std::array<float, 3>> grid_points(size_t n)
{
    std::vector<std::array<float, 3>> p;
    for (size_t i = 0; i < n; ++i)
        p.push_back({float(i), float(i * i % 7), 0.5f});
    return p;
}

// A fan of triangles over many vertices, enough to spread over the worker threads.
CallerMesh big_caller()
{
    // The loop makes 398 triangles, face f being {0, f + 1, f + 2}; face 5 is {0, 6, 7}.
    // Neighbours run their shared edge in opposite directions, so a Surface_mesh can take them
    // all.
    std::vector<Tri> tris;
    for (uint32_t i = 1; i + 1 < 400; ++i)
        tris.push_back({0, i, i + 1});
    return CallerMesh(grid_points(400), tris);
}

// Runs every reader on the record; returns how many accepted it.
int run_readers(const API_Mesh_3D& api)
{
    bv::xMesh x;
    bv::TriMesh tri;
    Surface_mesh sm;
    std::vector<Point_3> pts;
    std::vector<std::array<size_t, 3>> soup;
    // The results are added and not joined with &&, so a refusal by one reader doesn't keep the
    // others from running.
    return int(bv::read_xmesh_from_3dmeshapi(x, api)) + int(bv::data_convert::read_vcgmesh_from_3dmeshapi(tri, api)) +
           int(bv::data_convert::read_cgalmesh_from_3dmeshapi(sm, api)) +
           int(bv::data_convert::read_triangle_soup_from_3dmeshapi(pts, soup, api));
}

// The same cube in all four representations, so one set of expected numbers fits every writer. The
// order in the constructor matters: tri must be filled before sm is made from it, while x is ready
// before the body starts.
struct Sources
{
    bv::xMesh x = fixtures::cube();
    bv::TriMesh tri;
    Surface_mesh sm;
    std::vector<Point_3> pts;
    std::vector<std::array<size_t, 3>> soup;

    Sources()
    {
        fixtures::fill_trimesh(tri, fixtures::cube_points(), fixtures::cube_triangles());
        bv::data_convert::save_vcgmesh_to_cgalmesh(tri, sm);
        bv::save_xmesh_to_triangle_soup(x, pts, soup);
    }

    // Runs writer w (0..3) on the record.
    bool write(int w, API_Mesh_3D& api) const
    {
        switch (w) {
        case 0:
            return bv::save_xmesh_to_3dmeshapi(x, api);
        case 1:
            return bv::data_convert::save_vcgmesh_to_3dmeshapi(tri, api);
        case 2:
            return bv::data_convert::save_cgalmesh_to_3dmeshapi(sm, api);
        default:
            return bv::data_convert::save_triangle_soup_to_3dmeshapi(pts, soup, api);
        }
    }
};

} // namespace

TEST(MeshExchange, RefusedRecordsInvokeNoCallback)
{
    // Each spoil function breaks one field of an otherwise valid record, so a refusal can be
    // traced to that field.
    struct Case {
        const char* name;
        void (*spoil)(API_Mesh_3D&);
    };
    const Case cases[] = {
        {"no faces", [](API_Mesh_3D& a) { a.face_count = 0; }},
        {"no vertices", [](API_Mesh_3D& a) { a.vertex_count = 0; }},
        {"null user", [](API_Mesh_3D& a) { a.user_data = nullptr; }},
        {"no get_vertex", [](API_Mesh_3D& a) { a.get_vertex = nullptr; }},
        {"no get_face", [](API_Mesh_3D& a) { a.get_face = nullptr; }},
    };
    for (const Case& c : cases) {
        CallerMesh caller(grid_points(3), {{0, 1, 2}});
        API_Mesh_3D api = caller.record();
        c.spoil(api);
        EXPECT_EQ(run_readers(api), 0) << c.name;
        // A refusal has to come before the first callback: a reader that fetched some vertices and
        // then gave up would leave a count above 0 here.
        EXPECT_EQ(caller.getter_calls + caller.setter_calls + caller.resize_calls, 0) << c.name;
    }
    // And the targets stay as they were.
    CallerMesh caller(grid_points(3), {});
    // The record has three vertices but no face, so the readers refuse it, and the filled cubes
    // must keep their 12 faces.
    API_Mesh_3D api = caller.record();
    bv::xMesh x = fixtures::cube();
    EXPECT_FALSE(bv::read_xmesh_from_3dmeshapi(x, api));
    EXPECT_EQ(x.num_f(), 12u);
    bv::TriMesh tri;
    fixtures::fill_trimesh(tri, fixtures::cube_points(), fixtures::cube_triangles());
    EXPECT_FALSE(bv::data_convert::read_vcgmesh_from_3dmeshapi(tri, api));
    EXPECT_EQ(tri.fn, 12);
}

TEST(MeshExchange, ReadersCallEachGetterOnceVerticesFirst)
{
    for (int reader = 0; reader < 4; ++reader) {
        // Each reader gets its own caller, as the call counts add up over the life of the object.
        CallerMesh caller = big_caller();
        const API_Mesh_3D api = caller.record();
        bv::xMesh x;
        bv::TriMesh tri;
        Surface_mesh sm;
        std::vector<Point_3> pts;
        std::vector<std::array<size_t, 3>> soup;
        bool ok = false;
        switch (reader) {
        case 0:
            ok = bv::read_xmesh_from_3dmeshapi(x, api);
            EXPECT_EQ(x.num_f(), caller.tris.size());
            EXPECT_EQ(x.fv(5, 2), 7u);
            break;
        case 1:
            ok = bv::data_convert::read_vcgmesh_from_3dmeshapi(tri, api);
            EXPECT_EQ(tri.fn, int(caller.tris.size()));
            EXPECT_EQ(bv::get_f_vids(tri, &tri.face[5])[2], 7u);
            break;
        case 2:
            ok = bv::data_convert::read_cgalmesh_from_3dmeshapi(sm, api);
            // Just the count is checked here, because CGAL may start a face at another corner than
            // the caller did.
            EXPECT_EQ(sm.number_of_faces(), caller.tris.size());
            break;
        default:
            ok = bv::data_convert::read_triangle_soup_from_3dmeshapi(pts, soup, api);
            EXPECT_EQ(soup[5], (std::array<size_t, 3>{0, 6, 7}));
            EXPECT_EQ(pts[3], Point_3(3, 2, 0.5));
            break;
        }
        EXPECT_TRUE(ok) << "reader " << reader;
        EXPECT_TRUE(caller.each_index_once());
        EXPECT_EQ(caller.setter_calls + caller.resize_calls, 0);
    }
}

TEST(MeshExchange, WritersResizeOnceThenSetEachIndexOnce)
{
    const Sources src;
    for (int w = 0; w < 4; ++w) {
        // The caller starts empty, so all it holds afterwards came through resize and the setters.
        CallerMesh caller({}, {});
        API_Mesh_3D api = caller.record();
        ASSERT_TRUE(src.write(w, api)) << "writer " << w;
        EXPECT_EQ(caller.resize_calls, 1);
        EXPECT_EQ(caller.resize_nv, 8u);
        EXPECT_EQ(caller.resize_nf, 12u);
        EXPECT_EQ(api.vertex_count, 8u);
        EXPECT_EQ(api.face_count, 12u);
        // 8 vertices and 12 faces make 20 setter calls; with each index seen once, none is skipped
        // or repeated.
        EXPECT_EQ(caller.setter_calls, 20);
        EXPECT_TRUE(caller.each_index_once());
        // Corner 7 is binary 111, hence (1, 1, 1), and triangle 11 is the last of the cube.
        // Checking the last entries shows that the writer reached the end of both ranges.
        EXPECT_EQ(caller.points[7], (std::array<float, 3>{1, 1, 1}));
        EXPECT_EQ(caller.tris[11], (Tri{3, 7, 5}));
    }
}

TEST(MeshExchange, RefusedWritesInvokeNoSetter)
{
    const Sources src;
    // resize_calls is the expected number: 1 where the callback itself says no, 0 where a missing
    // pointer must be noticed before anything is called.
    struct Case {
        const char* name;
        bool accept_resize;
        void (*spoil)(API_Mesh_3D&);
        int resize_calls;
    };
    const Case cases[] = {
        {"resize refuses", false, [](API_Mesh_3D&) {}, 1},
        {"null user", true, [](API_Mesh_3D& a) { a.user_data = nullptr; }, 0},
        {"no set_face", true, [](API_Mesh_3D& a) { a.set_face = nullptr; }, 0},
        {"no set_vertex", true, [](API_Mesh_3D& a) { a.set_vertex = nullptr; }, 0},
        {"no resize", true, [](API_Mesh_3D& a) { a.resize_mesh = nullptr; }, 0},
    };
    for (const Case& c : cases)
        for (int w = 0; w < 4; ++w) {
            CallerMesh caller(grid_points(3), {{0, 1, 2}});
            caller.accept_resize = c.accept_resize;
            API_Mesh_3D api = caller.record();
            c.spoil(api);
            EXPECT_FALSE(src.write(w, api)) << c.name << ", writer " << w;
            EXPECT_EQ(caller.resize_calls, c.resize_calls) << c.name << ", writer " << w;
            EXPECT_EQ(caller.setter_calls, 0) << c.name << ", writer " << w;
            // The writers would have brought 8 points, so 3 means that the caller's old mesh is
            // still in place.
            EXPECT_EQ(caller.points.size(), 3u);
        }
}

TEST(MeshExchange, EmptySourcesAndTheirCounts)
{
    CallerMesh caller(grid_points(3), {{0, 1, 2}});
    API_Mesh_3D api = caller.record();
    // The two writers treat the record differently when the source is empty. The xMesh writer
    // leaves the counts at 3 and 1, while the TriMesh writer sets both to 0, so a caller must not
    // rely on the old counts after a failed write. The xMesh check has to come first, because the
    // second call overwrites the counts.
    EXPECT_FALSE(bv::save_xmesh_to_3dmeshapi(bv::xMesh(), api));
    EXPECT_EQ(api.vertex_count, 3u);
    EXPECT_EQ(api.face_count, 1u);
    EXPECT_FALSE(bv::data_convert::save_vcgmesh_to_3dmeshapi(bv::TriMesh(), api));
    EXPECT_EQ(api.vertex_count, 0u);
    EXPECT_EQ(api.face_count, 0u);
    EXPECT_EQ(caller.resize_calls + caller.setter_calls, 0);
}

TEST(MeshExchange, XMeshSendsDeletedFacesToo)
{
    std::vector<Eigen::Vector3f> pts;
    for (int i = 0; i < 10; ++i)
        pts.emplace_back(float(i), 0.f, 0.f);
    bv::xMesh x = fixtures::make_mesh(pts, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 0, 1}});
    // The deleted face keeps its index, so the caller receives 4 faces and not 3, with {6, 7, 8}
    // at index 2. A caller who wants it gone has to have it removed from the mesh before the
    // write.
    x.delete_f(2);
    CallerMesh caller({}, {});
    API_Mesh_3D api = caller.record();
    ASSERT_TRUE(bv::save_xmesh_to_3dmeshapi(x, api));
    EXPECT_EQ(caller.resize_nv, 10u);
    EXPECT_EQ(caller.resize_nf, 4u);
    EXPECT_TRUE(caller.each_index_once());
    EXPECT_EQ(caller.tris[2], (Tri{6, 7, 8}));
}

TEST(MeshExchange, XMeshRoundTripKeepsOrder)
{
    CallerMesh caller = big_caller();
    // Copies of the input are kept for an exact comparison: threads may finish in any order, yet
    // each point and triangle must land at its own index.
    const auto points = caller.points;
    const auto tris = caller.tris;
    bv::xMesh x;
    ASSERT_TRUE(bv::read_xmesh_from_3dmeshapi(x, caller.record()));
    CallerMesh out({}, {});
    API_Mesh_3D api = out.record();
    ASSERT_TRUE(bv::save_xmesh_to_3dmeshapi(x, api));
    EXPECT_EQ(out.points, points);
    EXPECT_EQ(out.tris, tris);
}

TEST(MeshExchange, SurfaceMeshSendsLiveCounts)
{
    Surface_mesh sm;
    for (const auto& p : grid_points(4))
        sm.add_vertex(Point_3(p[0], p[1], p[2]));
    sm.add_face(CGAL::SM_Vertex_index(0), CGAL::SM_Vertex_index(1), CGAL::SM_Vertex_index(2));
    CallerMesh caller({}, {});
    API_Mesh_3D api = caller.record();
    ASSERT_TRUE(bv::data_convert::save_cgalmesh_to_3dmeshapi(sm, api));
    EXPECT_EQ(caller.resize_nv, 4u);
    EXPECT_EQ(caller.resize_nf, 1u);
    // CGAL marks the vertex as removed and keeps its slot until garbage is collected, so the count
    // sent must be that of the live vertices, 3, and not the 4 slots. Vertex 3 belongs to no face,
    // so removing it leaves the triangle intact.
    sm.remove_vertex(CGAL::SM_Vertex_index(3));
    ASSERT_TRUE(bv::data_convert::save_cgalmesh_to_3dmeshapi(sm, api));
    EXPECT_EQ(caller.resize_nv, 3u);
}

// The getters and setters run on several threads at once, each index once; the resize runs on
// the thread that asked for the write.
TEST(MeshExchange, CallbacksRunOnSeveralThreadsAtOnce)
{
    // The checks below ask for two callbacks in flight at the same moment, which one hardware
    // thread can't be relied on to give.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one hardware thread";
    CallerMesh caller = big_caller();
    caller.hold = true;
    bv::xMesh x;
    ASSERT_TRUE(bv::read_xmesh_from_3dmeshapi(x, caller.record()));
    EXPECT_TRUE(caller.each_index_once());
    EXPECT_GE(caller.most_in_flight, 2);
    EXPECT_GE(caller.threads().size(), 2u);

    CallerMesh out({}, {});
    out.hold = true;
    API_Mesh_3D api = out.record();
    ASSERT_TRUE(bv::save_xmesh_to_3dmeshapi(x, api));
    // The caller can thus resize its storage without locking against the setters, which start
    // after resize has returned.
    EXPECT_EQ(out.resize_thread, std::this_thread::get_id());
    EXPECT_TRUE(out.each_index_once());
    EXPECT_GE(out.most_in_flight, 2);
    EXPECT_GE(out.threads().size(), 2u);
    EXPECT_EQ(out.tris, caller.tris);
}
