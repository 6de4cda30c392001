// Feeds small triangle soups through the soup welding and the automatic repair with the program's
// repair settings. Corners lie on a coarse grid, so that coplanar, collinear and coincident
// triangles are common.
#include "bv_pmp/bv_pmp.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Nine bytes a triangle, up to a few hundred triangles; each byte is one coordinate on a
    // 0..7 grid, its high bit halving the step for a few off-grid points.
    const size_t triangles = std::min<size_t>(size / 9, 300);
    if (triangles == 0)
        return 0;
    std::vector<float> xyz(9 * triangles);
    for (size_t i = 0; i < xyz.size(); ++i)
        xyz[i] = float(data[i] & 7) + ((data[i] & 0x80) != 0 ? 0.5f : 0.f);
    bv::xMesh mesh;
    bv::common::remove_duplicated_v(xyz.data(), unsigned(xyz.size()), mesh);
    const bv::xMesh before = mesh;
    bv::xmesh_fix fix;
    fix.set_ori_xmesh(mesh);
    if (!fix.auto_fix(true, 10, true, 16, true, 0.002f, true, true, 0.005f)) {
        // A failed repair gives back the mesh it was given.
        if (mesh.points != before.points || mesh.faces != before.faces)
            std::abort();
        return 0;
    }
    for (const bv::xMesh::Face& f : mesh.faces)
        if (f.maxCoeff() >= mesh.num_v())
            std::abort();
    return 0;
}
