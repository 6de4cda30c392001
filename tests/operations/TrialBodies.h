#pragma once

// Seeded bodies for the trials of the cutting and combining operations: curved primitives of
// random non-integer sizes, random turns, and placements where one body rests on, touches or
// is flush with another. Positions end as floats, as a part stores them.

#include "geometry/Mesh3D.h"
#include "geometry/PrimitiveMeshes.h"
#include "tests/geometry/MeshFixtures.h"

#include <Eigen/Geometry>

#include <random>

namespace trials {

inline Eigen::Matrix3d randomRotation(std::mt19937& rng)
{
    std::normal_distribution<double> g;
    Eigen::Quaterniond q(g(rng), g(rng), g(rng), g(rng));
    q.normalize();
    return q.toRotationMatrix();
}

// Every point p becomes scale * (r * p) + shift, rounded to float.
inline void place(bvk::Mesh3D& mesh, const Eigen::Matrix3d& r, const Eigen::Vector3d& shift, double scale = 1.0)
{
    for (bvk::Mesh3D::Vertex& v : mesh.vertices) {
        const Eigen::Vector3d p = scale * (r * Eigen::Vector3d(v.position.x, v.position.y, v.position.z)) + shift;
        v.position = {float(p.x()), float(p.y()), float(p.z())};
    }
    mesh.updateBox();
}

inline bvk::Mesh3D meshOfSoup(const bvk::TriangleSoup& soup)
{
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    mesh.updateBox();
    return mesh;
}

enum Kind { Cylinder, Sphere, Torus, Box, KindCount };

const char* const kKindNames[] = {"cylinder", "sphere", "torus", "box"};

// A body of the kind with random non-integer sizes from 6 to 14 mm, centred on the origin; fine
// multiplies the facet counts.
inline bvk::Mesh3D curvedBody(Kind kind, std::mt19937& rng, int fine = 1)
{
    std::uniform_real_distribution<float> size(6.f, 14.f);
    bvk::TriangleSoup soup;
    switch (kind) {
    case Cylinder:
        bvk::makeCylinderMesh(soup, {size(rng), size(rng), size(rng)}, fine * (12 + int(rng() % 21)), true, true);
        break;
    case Sphere:
        bvk::makeSphereMesh(soup, size(rng), fine * (3 + int(rng() % 3)));
        break;
    case Torus: {
        const float tube = std::uniform_real_distribution<float>(2.f, 4.f)(rng);
        const float ring = size(rng) + tube;
        bvk::makeTorusMesh(soup, {ring, ring}, fine * (12 + int(rng() % 9)), {tube, tube}, fine * (6 + int(rng() % 5)));
        break;
    }
    default:
        bvk::makeCubeMesh(soup, {size(rng), size(rng), size(rng)}, true, true);
        break;
    }
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    mesh.updateBox();
    const P3 centre = {(mesh.box.x0 + mesh.box.x1) / 2, (mesh.box.y0 + mesh.box.y1) / 2, (mesh.box.z0 + mesh.box.z1) / 2};
    for (bvk::Mesh3D::Vertex& v : mesh.vertices)
        v.position = {v.position.x - centre.x, v.position.y - centre.y, v.position.z - centre.z};
    mesh.updateBox();
    return mesh;
}

// The box standing on z = 0, centred on the Z axis.
inline bvk::Mesh3D boxBody(const P3& size)
{
    bvk::TriangleSoup soup;
    bvk::makeCubeMesh(soup, size, true, true);
    return meshOfSoup(soup);
}

// A sphere centred on the origin, turned by r.
inline bvk::Mesh3D sphereBody(float diameter, int subdivisions, const Eigen::Matrix3d& r)
{
    bvk::TriangleSoup soup;
    bvk::makeSphereMesh(soup, diameter, subdivisions);
    bvk::Mesh3D mesh = meshOfSoup(soup);
    place(mesh, r, Eigen::Vector3d::Zero());
    return mesh;
}

// The mesh moved so that its lowest vertex lies at (x, y, z): it rests there on a plane.
inline void lowerOnto(bvk::Mesh3D& mesh, double x, double y, double z)
{
    const bvk::Mesh3D::Vertex* lowest = &mesh.vertices.front();
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        if (v.position.z < lowest->position.z)
            lowest = &v;
    const Eigen::Vector3d shift(x - lowest->position.x, y - lowest->position.y, z - lowest->position.z);
    place(mesh, Eigen::Matrix3d::Identity(), shift);
}

// b moved so that its vertex furthest along -d meets a's vertex furthest along d: the two touch
// at one point, apart along d.
inline void touchAlong(const bvk::Mesh3D& a, bvk::Mesh3D& b, const Eigen::Vector3d& d)
{
    const auto along = [&d](const P3& p) { return d.x() * p.x + d.y() * p.y + d.z() * p.z; };
    const P3* far = &a.vertices.front().position;
    for (const bvk::Mesh3D::Vertex& v : a.vertices)
        if (along(v.position) > along(*far))
            far = &v.position;
    const P3* near = &b.vertices.front().position;
    for (const bvk::Mesh3D::Vertex& v : b.vertices)
        if (along(v.position) < along(*near))
            near = &v.position;
    place(b, Eigen::Matrix3d::Identity(),
          Eigen::Vector3d(double(far->x) - near->x, double(far->y) - near->y, double(far->z) - near->z));
}

} // namespace trials
