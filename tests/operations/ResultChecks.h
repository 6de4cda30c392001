#pragma once

// Judging the parts that cutting and combining operations leave behind.

#include "foundation/PathHelpers.h"
#include "geometry/CgalMeshConvert.h"
#include "scene/MeshData3D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/geometry/MeshFixtures.h"
#include "tests/operations/OperationFixtures.h"
#include "tests/supports/SolidCheck.h"

#include <vector>

inline std::vector<Part3D*> partsNamed(const QString& base)
{
    std::vector<Part3D*> out;
    for (auto& p : PartsManager::parts())
        if (gf_baseName(p.second.name) == base)
            out.push_back(&p.second);
    return out;
}

inline const bvk::Mesh3D& meshOf(Part3D* part)
{
    return part->meshEntry(false)->mesh;
}

// Enclosed volume in double precision (the mesh's own sum runs in single precision).
inline double volumeOf(const bvk::Mesh3D& mesh)
{
    double sum = 0;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const P3& a = mesh.vertices[f.corners[0]].position;
        const P3& b = mesh.vertices[f.corners[1]].position;
        const P3& c = mesh.vertices[f.corners[2]].position;
        sum += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
               6.0;
    }
    return sum;
}

// Closed and outward shell by shell, and as a whole free of self-intersections and bounding a
// volume (the conditions the booleans check).
inline ::testing::AssertionResult isSolid(const bvk::Mesh3D& mesh)
{
    ::testing::AssertionResult shells = isClosedOutward(mesh);
    if (!shells)
        return shells;
    if (!gf_meshBoundsVolume(mesh, nullptr))
        return ::testing::AssertionFailure() << "self-intersecting or bounding no volume";
    return ::testing::AssertionSuccess();
}
