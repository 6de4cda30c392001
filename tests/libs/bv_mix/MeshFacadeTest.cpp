/*
 * Checks how the mesh operations treat the caller's record: what they read, when they write, and
 * that they refuse bad input without side effects. Two tables drive the first tests: one spoils a
 * single field of a good record, the other wraps each operation as a function that takes a spoiled
 * and a good record, and the tests run the operations against the bad input. The later tests
 * follow single classes through their order of calls, usually handing over the mesh first and then
 * running the operation. Callback counters in CallerMesh show whether a read or write took place.
 */
#include "../CallerMesh.h"

#include "bv_mix/bv_mix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

using meshtest::CallerMesh;
using meshtest::Tri;
using meshtest::Vec3;

namespace {

using Spoil = std::function<void(API_Mesh_3D&)>;

// Each entry breaks one field and leaves the rest valid, so a refusal can be traced to that field.
// The name only serves the failure message.
struct SpoiledRecord
{
    const char* name;
    Spoil spoil;
};

const SpoiledRecord kUnreadable[] = {
    {"no user data", [](API_Mesh_3D& r) { r.user_data = nullptr; }},
    {"no vertices", [](API_Mesh_3D& r) { r.vertex_count = 0; }},
    {"no faces", [](API_Mesh_3D& r) { r.face_count = 0; }},
    {"no vertex getter", [](API_Mesh_3D& r) { r.get_vertex = nullptr; }},
    {"no face getter", [](API_Mesh_3D& r) { r.get_face = nullptr; }},
};

// Both records come by value, so an entry may change its copies without affecting the caller's
// record. The meshes behind them are still shared, which is how writes are noticed. True means the
// operation accepted its input, and the tests here expect false.
struct EntryPoint
{
    const char* name;
    // Runs the operation with the spoiled record where a mesh is read; good is a readable one.
    std::function<bool(API_Mesh_3D spoiled, API_Mesh_3D good)> run;
};

const float kDir[3] = {0.f, 0.f, -1.f};
const float kPlane[4] = {0.f, 0.f, 1.f, -0.5f};

const EntryPoint kEntryPoints[] = {
    {"mesh_fix", [](API_Mesh_3D s, API_Mesh_3D) { return bv::mesh_fix(s).auto_fix({}); }},
    {"ray_intersect",
     [](API_Mesh_3D s, API_Mesh_3D) {
         // set_ori_mesh_data gives no verdict that is used here, so the refusal has to show in the
         // next call. The ray starts above the middle of the cube and points down at it, so with a
         // readable record it would hit. hit stays unset because only the return value matters.
         bv::ray_intersect rays;
         rays.set_ori_mesh_data(s);
         const float org[3] = {0.5f, 0.5f, 10.f};
         float hit[3];
         return rays.ray_shooting(org, kDir, hit);
     }},
    {"mesh_offset",
     [](API_Mesh_3D s, API_Mesh_3D) {
         bv::mesh_offset offset;
         offset.set_ori_mesh_data(s);
         return offset.apply(0.1f, 32.f);
     }},
    {"filter_sharp_triangles",
     [](API_Mesh_3D s, API_Mesh_3D) {
         bv::filter_sharp_triangles filter;
         filter.set_ori_mesh_data(s);
         return filter.apply_resolve_sharp_triangles();
     }},
    {"mesh_label part",
     [](API_Mesh_3D s, API_Mesh_3D g) {
         bv::mesh_label label;
         label.set_ori_mesh_data(s);
         // The part is unreadable but the label is fine. Both calls must fail for the expression
         // to be false, so applying the labels without a part is covered too.
         return label.get_3d_font_mesh(g, kDir, 0.5f) || label.apply_labeling();
     }},
    {"mesh_label label",
     [](API_Mesh_3D s, API_Mesh_3D g) {
         // The good record stands for the part; only its getters may run.
         bv::mesh_label label;
         // Changes only this copy of the record. If the part needed its resize callback, it would
         // show here.
         g.resize_mesh = nullptr;
         label.set_ori_mesh_data(g);
         return label.get_3d_font_mesh(s, kDir, 0.5f);
     }},
    {"clip",
     [](API_Mesh_3D s, API_Mesh_3D g) {
         // Both outputs lead to the partner mesh, so a write to either half is counted there.
         API_Mesh_3D below = g;
         return bv::common::clip(s, kPlane, g, below);
     }},
    {"convex_hull", [](API_Mesh_3D s, API_Mesh_3D g) { return bv::common::convex_hull(s, g); }},
    {"mesh_union first", [](API_Mesh_3D s, API_Mesh_3D g) { return bv::common::mesh_union(s, g); }},
    {"mesh_union second", [](API_Mesh_3D s, API_Mesh_3D g) { return bv::common::mesh_union(g, s); }},
    {"mesh_difference", [](API_Mesh_3D s, API_Mesh_3D g) { return bv::common::mesh_difference(g, s); }},
    {"mesh_intersection", [](API_Mesh_3D s, API_Mesh_3D g) { return bv::common::mesh_intersection(s, g); }},
    {"obb",
     [](API_Mesh_3D s, API_Mesh_3D) {
         std::vector<std::array<float, 3>> corners;
         return bv::common::obb(s, corners);
     }},
};

// Every operation refuses an unreadable record without calling any of its callbacks, and
// leaves the readable partner record's mesh as it was.
TEST(MeshFacade, UnreadableRecordsAreRefusedWithoutCallbacks)
{
    for (const EntryPoint& entry : kEntryPoints) {
        for (const SpoiledRecord& spoiled : kUnreadable) {
            // Fresh meshes for each combination keep the counters at zero and stop one failing
            // entry from spoiling the next.
            const auto mesh = meshtest::unit_cube();
            const auto partner = meshtest::unit_cube();
            API_Mesh_3D record = mesh->record();
            spoiled.spoil(record);
            const bool ok = entry.run(record, partner->record());
            EXPECT_FALSE(ok) << entry.name << ", " << spoiled.name;
            EXPECT_EQ(mesh->callbacks(), 0) << entry.name << ", " << spoiled.name;
            // The partner is readable and may be read before the other record is refused, so only
            // resizing and setting are ruled out.
            EXPECT_EQ(partner->resize_calls + partner->setter_calls, 0) << entry.name << ", " << spoiled.name;
            EXPECT_EQ(partner->points, meshtest::unit_cube()->points) << entry.name;
        }
    }
}

// A face naming a vertex beyond the count makes the read fail: nothing is computed or written.
TEST(MeshFacade, FaceIndexBeyondTheVerticesIsRefused)
{
    for (const EntryPoint& entry : kEntryPoints) {
        const auto mesh = meshtest::unit_cube();
        const auto partner = meshtest::unit_cube();
        // The cube's vertices are 0 to 7, so 8 is the first index out of range.
        mesh->tris[5][1] = 8;
        EXPECT_FALSE(entry.run(mesh->record(), partner->record())) << entry.name;
        // Unlike a null callback, a bad index is found only by reading the faces. The getters may
        // therefore run, and only writes are excluded.
        EXPECT_EQ(mesh->resize_calls + mesh->setter_calls, 0) << entry.name;
        EXPECT_EQ(partner->resize_calls + partner->setter_calls, 0) << entry.name;
    }
}

// The caller's own mesh type goes through the repair with every step off and comes back the
// same, each index read once and written once, vertices before faces.
TEST(MeshFacade, AutoFixWithEveryStepOffRoundTripsTheCallerMesh)
{
    auto mesh = meshtest::unit_cube();
    const auto original = meshtest::unit_cube();
    bv::mesh_fix fix(mesh->record());
    // The constructor reads the whole mesh, eight vertices and twelve faces. Later changes to the
    // caller's mesh do not reach the repair.
    EXPECT_EQ(mesh->getter_calls, int(8 + 12));
    EXPECT_TRUE(mesh->each_index_once());
    EXPECT_EQ(mesh->setter_calls, 0);

    fix.set_debug_path("");
    ASSERT_TRUE(fix.auto_fix(bv::mesh_fix::AutoFix_Parameters{}));
    // One resize comes with the write, followed by one setter call per vertex and face, 20 in all.
    EXPECT_EQ(mesh->resize_calls, 1);
    EXPECT_EQ(mesh->setter_calls, int(8 + 12));
    EXPECT_TRUE(mesh->each_index_once());
    EXPECT_EQ(mesh->points, original->points);
    EXPECT_EQ(mesh->tris, original->tris);
}

TEST(MeshFacade, RefusedResizeAbortsTheWriteBeforeAnySetter)
{
    auto mesh = meshtest::unit_cube();
    bv::mesh_fix fix(mesh->record());
    mesh->accept_resize = false;
    // The mesh was already read, so this marks the caller's copy only. A write in spite of the
    // refused resize would put the old corner back and remove the mark.
    mesh->points[0] = {9.f, 9.f, 9.f};
    EXPECT_FALSE(fix.auto_fix({}));
    EXPECT_EQ(mesh->resize_calls, 1);
    EXPECT_EQ(mesh->setter_calls, 0);
    EXPECT_EQ(mesh->points[0], (Vec3{9.f, 9.f, 9.f}));
}

TEST(MeshFacade, RecordWithoutWritersIsNotWritten)
{
    // The getters stay in place, so reading works and only the write can fail. Even with just
    // set_face missing, resize must not run: the caller's mesh would otherwise be resized and then
    // never filled.
    const Spoil spoils[] = {
        [](API_Mesh_3D& r) { r.resize_mesh = nullptr; },
        [](API_Mesh_3D& r) { r.set_vertex = nullptr; },
        [](API_Mesh_3D& r) { r.set_face = nullptr; },
    };
    for (const Spoil& spoil : spoils) {
        auto mesh = meshtest::unit_cube();
        API_Mesh_3D record = mesh->record();
        spoil(record);
        bv::mesh_fix fix(record);
        EXPECT_FALSE(fix.auto_fix({}));
        EXPECT_EQ(mesh->resize_calls + mesh->setter_calls, 0);
    }
}

TEST(RayIntersect, HitsTheCubeTopAndMissesUpward)
{
    const auto cube = meshtest::unit_cube();
    bv::ray_intersect rays;
    rays.set_ori_mesh_data(cube->record());
    // Reading happens when the mesh is handed over, not at the first ray.
    EXPECT_EQ(cube->callbacks(), 8 + 12);

    const float org[3] = {0.5f, 0.5f, 10.f};
    const float down[3] = {0.f, 0.f, -1.f};
    const float up[3] = {0.f, 0.f, 1.f};
    float hit[3] = {-1.f, -1.f, -1.f};
    // The ray passes through the top at z = 1 and the bottom at z = 0. The top is nearer to the
    // start at z = 10, so it has to be the one reported.
    ASSERT_TRUE(rays.ray_shooting(org, down, hit));
    EXPECT_NEAR(hit[0], 0.5f, 1e-5f);
    EXPECT_NEAR(hit[1], 0.5f, 1e-5f);
    EXPECT_NEAR(hit[2], 1.f, 1e-5f);

    // On a miss the output keeps the caller's values, so it means something only after a true
    // result.
    float untouched[3] = {7.f, 7.f, 7.f};
    EXPECT_FALSE(rays.ray_shooting(org, up, untouched));
    EXPECT_EQ(untouched[0], 7.f);

    // With no mesh set, a ray simply misses.
    bv::ray_intersect empty;
    EXPECT_FALSE(empty.ray_shooting(org, down, untouched));
}

TEST(FilterSharpTriangles, NonPositiveThresholdsRefuseWithoutReading)
{
    // One of the two thresholds is zero or negative in each pair and the other is usable, so both
    // are tested on their own. Zero is refused just like a negative value.
    const double params[][2] = {{0.0, 5.0}, {0.02, 0.0}, {-1.0, 5.0}, {0.02, -3.0}};
    for (const auto& p : params) {
        const auto mesh = meshtest::unit_cube();
        bv::filter_sharp_triangles filter;
        filter.set_ori_mesh_data(mesh->record());
        filter.set_filter_params(p[0], p[1]);
        EXPECT_FALSE(filter.apply_resolve_sharp_triangles()) << p[0] << ", " << p[1];
        // Handing over the mesh reads nothing in this class, unlike ray_intersect. The thresholds
        // are checked first, so bad ones cost no callback at all.
        EXPECT_EQ(mesh->callbacks(), 0);
    }
}

TEST(MeshLabel, LabelBeforePartIsRefusedUnread)
{
    const auto label = meshtest::unit_cube();
    bv::mesh_label labeller;
    // The part has to be set before a label is added. Without it the label is turned down before
    // its record is read, and there is nothing to apply.
    EXPECT_FALSE(labeller.get_3d_font_mesh(label->record(), kDir, 0.5f));
    EXPECT_FALSE(labeller.apply_labeling());
    EXPECT_EQ(label->callbacks(), 0);
}

std::string temp_path(const char* name)
{
    // TempDir() ends with a path separator, so the name can be appended directly.
    return std::string(::testing::TempDir()) + name;
}

// A file that cannot be opened gives an empty string, so a missing file fails the size check
// instead of stopping the test. Binary mode keeps line-end conversion from changing the byte
// count.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The debug files hold the meshes as read: binary STL for parts, OFF for labels.
TEST(MeshFacade, DebugOutputWritesTheMeshesRead)
{
    const std::string offset_stl = temp_path("bv_mix_offset_debug.stl");
    const std::string part_stl = temp_path("bv_mix_part_debug.stl");
    const std::string label_off = temp_path("bv_mix_label_debug.off");
    // Removes leftovers of an earlier run, which could otherwise pass for the output of this one.
    for (const std::string& p : {offset_stl, part_stl, label_off})
        std::remove(p.c_str());

    const auto cube = meshtest::unit_cube();
    bv::mesh_offset offset;
    // The path must be set before the mesh, because the file is written while the mesh is handed
    // over, as the size check right after it shows.
    offset.set_debug_output(offset_stl);
    offset.set_ori_mesh_data(cube->record());
    // Binary STL has an 80-byte header, a 4-byte count and 50 bytes a triangle: 84 + 12 * 50 =
    // 684.
    EXPECT_EQ(file_bytes(offset_stl).size(), 84u + 12u * 50u);

    bv::mesh_label label;
    label.set_debug_output(part_stl, label_off);
    label.set_ori_mesh_data(cube->record());
    EXPECT_EQ(file_bytes(part_stl).size(), 84u + 12u * 50u);
    const auto text = meshtest::unit_cube();
    // Whether the label can be placed does not matter here, so the result is dropped. Reading it
    // is enough to produce the file.
    label.get_3d_font_mesh(text->record(), kDir, 0.5f);
    EXPECT_EQ(text->getter_calls, 8 + 12);
    const std::string off = file_bytes(label_off);
    // rfind with start 0 can match only at the beginning, so this asks whether the text starts
    // with OFF.
    EXPECT_EQ(off.rfind("OFF", 0), 0u) << off.substr(0, 40);

    for (const std::string& p : {offset_stl, part_stl, label_off})
        std::remove(p.c_str());
}

} // namespace

namespace {

// Two disjoint pieces: a closed unit cube (12 faces) and a lone scrap of a triangle, a hundredth
// of the cube across.
std::unique_ptr<CallerMesh> cube_and_stray_triangle()
{
    const auto cube = meshtest::unit_cube();
    std::vector<Vec3> points = cube->points;
    std::vector<Tri> tris = cube->tris;
    // Taken before the new points go in: with the cube's eight vertices it is 8, and the scrap
    // uses 8, 9 and 10. It shares no vertex with the cube, which makes it a piece of its own.
    const uint32_t base = uint32_t(points.size());
    points.push_back({2.f, 2.f, 2.f});
    points.push_back({2.01f, 2.f, 2.f});
    points.push_back({2.f, 2.01f, 2.f});
    tris.push_back({base, base + 1, base + 2});
    return std::make_unique<CallerMesh>(std::move(points), std::move(tris));
}

} // namespace

TEST(MeshFacade, AutoFixRemovesSmallPartsThroughTheRecord)
{
    auto mesh = cube_and_stray_triangle();
    bv::mesh_fix fix(mesh->record());
    bv::mesh_fix::AutoFix_Parameters params;
    params.remove_small_parts = true;
    // The limit of 10 lies between the scrap's one face and the cube's twelve, so only the scrap
    // goes. Its three points must go with it, which leaves eight.
    params.small_part_size = 10;
    ASSERT_TRUE(fix.auto_fix(params));
    EXPECT_EQ(fix.report().removed_fragments, 1u);
    EXPECT_EQ(fix.report().removed_faces, 1u);
    EXPECT_EQ(mesh->resize_calls, 1);
    EXPECT_EQ(mesh->points.size(), 8u);
    EXPECT_EQ(mesh->tris.size(), 12u);
    EXPECT_TRUE(mesh->each_index_once());
    // Cube coordinates end at 1 and the scrap's start at 2, so any leftover point of the scrap
    // would fail.
    for (const Vec3& p : mesh->points)
        for (float c : p)
            EXPECT_LE(c, 1.f);
}

// A cube and an inside-out copy of it cancel out: the repair would leave nothing, and nothing
// is written.
TEST(MeshFacade, AutoFixThatEmptiesTheMeshWritesNothing)
{
    auto mesh = meshtest::unit_cube();
    const size_t corners = mesh->points.size();
    // The count is fixed before the loop because the list grows inside it; testing the current
    // size would never end. Swapping two corners turns the face around. The copies use the same
    // eight vertices, so only the face count doubles, to 24.
    for (size_t t = 0, n = mesh->tris.size(); t < n; ++t) {
        Tri flipped = mesh->tris[t];
        std::swap(flipped[1], flipped[2]);
        mesh->tris.push_back(flipped);
    }
    mesh->reset_counters();
    ASSERT_EQ(mesh->points.size(), corners);
    const auto before = mesh->tris;
    bv::mesh_fix fix(mesh->record());
    bv::mesh_fix::AutoFix_Parameters params;
    params.remove_small_parts = true;
    params.small_part_size = 12;
    params.fix_self_intersections = true;
    EXPECT_FALSE(fix.auto_fix(params));
    // The reason sets an emptied mesh apart from one that is left open, since auto_fix returns
    // false for both.
    EXPECT_EQ(fix.failure(), bv::mesh_fix::AutoFix_Failure::emptied);
    EXPECT_EQ(mesh->resize_calls, 0);
    EXPECT_EQ(mesh->setter_calls, 0);
    EXPECT_EQ(mesh->tris, before);
}

// Asked only to remove small parts, a cube with a large loose triangle through it stays open
// (the triangle is no small part): no success, nothing written, and the reason given; with holes
// and self-intersections mended the cube is a solid again.
TEST(MeshFacade, AutoFixThatLeavesNoSolidSaysWhy)
{
    const auto cube = meshtest::unit_cube();
    std::vector<Vec3> points = cube->points;
    std::vector<Tri> tris = cube->tris;
    // The triangle lies in the plane y = 0.5 and pierces the bottom, the top and the side x = 1.
    // It has three vertices of its own, 8 to 10, so it meets the cube only by crossing its faces.
    points.push_back({0.5f, 0.5f, -0.5f});
    points.push_back({0.5f, 0.5f, 1.5f});
    points.push_back({1.5f, 0.5f, 0.5f});
    tris.push_back({8, 9, 10});
    auto mesh = std::make_unique<CallerMesh>(std::move(points), std::move(tris));
    const auto before = mesh->tris;
    bv::mesh_fix fix(mesh->record());
    bv::mesh_fix::AutoFix_Parameters params;
    params.remove_small_parts = true;
    // With a limit of 0 even a part with a single face is kept.
    params.small_part_size = 0;
    EXPECT_FALSE(fix.auto_fix(params));
    EXPECT_EQ(fix.failure(), bv::mesh_fix::AutoFix_Failure::open);
    EXPECT_EQ(mesh->setter_calls, 0);
    EXPECT_EQ(mesh->tris, before);
    // The same object can run again after a failure, because nothing was written to the caller.
    // The second run replaces the stored reason, which goes from open back to none.
    params.close_holes = true;
    params.fix_self_intersections = true;
    EXPECT_TRUE(fix.auto_fix(params));
    EXPECT_EQ(fix.failure(), bv::mesh_fix::AutoFix_Failure::none);
    EXPECT_TRUE(meshtest::closed(*mesh));
    EXPECT_NEAR(meshtest::volume(*mesh), 1.0, 1e-5);
}
