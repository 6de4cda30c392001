#pragma once

// The bodies of the seeded trials (boxes, spheres and cylinders, which are convex, tori, the
// repair tests' generated noisy scans and openscad's example models, the last two repaired as
// the program repairs an import) at random rotations and scales, and the volume of such a
// body moved inward or outward by a distance, worked out without any offset code of the
// program: exactly for a convex mesh (the faces' planes pushed in; Steiner's formula out), and
// by counting jittered grid points against CGAL's exact distance for any other. Shared by the
// offset and hollowing trials.

#include "bv_pmp/CrackFixtures.h"
#include "bv_pmp/RealMeshFixtures.h"
#include "TrialGeometry.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace trial_shapes {

const double kPi = 3.14159265358979323846;

inline double signedVolume(const Points& points, const Triangles& triangles)
{
    double volume = 0;
    for (const auto& t : triangles)
        volume += points[t[0]].dot(points[t[1]].cross(points[t[2]])) / 6;
    return volume;
}

// Steiner's formula for a convex mesh grown by r: volume, plus area times r, plus half the sum of
// edge length times the turn of the normal across it, times r squared, plus the ball.
inline double convexOuterVolume(const Points& points, const Triangles& triangles, double r)
{
    double area = 0, bend = 0;
    std::map<std::pair<uint32_t, uint32_t>, Eigen::Vector3d> normals;
    for (const auto& t : triangles) {
        const Eigen::Vector3d& a = points[t[0]];
        const Eigen::Vector3d n = (points[t[1]] - a).cross(points[t[2]] - a);
        area += n.norm() / 2;
        for (size_t k = 0; k < 3; ++k)
            normals[{t[k], t[(k + 1) % 3]}] = n.normalized();
    }
    for (const auto& [edge, n] : normals) {
        const auto back = normals.find({edge.second, edge.first});
        if (edge.first < edge.second && back != normals.end())
            bend += (points[edge.first] - points[edge.second]).norm() * std::acos(std::clamp(n.dot(back->second), -1.0, 1.0));
    }
    return signedVolume(points, triangles) + area * r + bend / 2 * r * r + 4.0 / 3 * kPi * r * r * r;
}

// The offset body's volume by counting points of a jittered cells^3 grid over its box: inside the
// mesh and at least r from it (inward), or inside or within r of it (outward).
inline double sampledOffsetVolume(const Points& points, const Triangles& triangles, double r, bool inward,
                                  std::mt19937& rng, int cells = 56)
{
    Eigen::AlignedBox3d box;
    for (const Eigen::Vector3d& p : points)
        box.extend(p);
    if (!inward)
        box = Eigen::AlignedBox3d(box.min().array() - r, box.max().array() + r);
    const SurfaceDistance surface(points, triangles);
    const Eigen::Vector3d step = box.sizes() / cells;
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    size_t counted = 0;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            for (int k = 0; k < cells; ++k) {
                const Eigen::Vector3d q =
                    box.min() + step.cwiseProduct(Eigen::Vector3d(i + jitter(rng), j + jitter(rng), k + jitter(rng)));
                const double d = surface.distance(q);
                if (inward && d < r)
                    continue;
                if (!inward && d <= r) {
                    ++counted;
                    continue;
                }
                counted += surface.inside(q);
            }
    return double(counted) * step.prod();
}

// The radius of the largest ball inside the mesh, about: the greatest distance to the surface of
// the centres of a cells^3 grid over its box that lie inside.
inline double inscribedRadius(const Points& points, const Triangles& triangles, int cells = 40)
{
    Eigen::AlignedBox3d box;
    for (const Eigen::Vector3d& p : points)
        box.extend(p);
    const SurfaceDistance surface(points, triangles);
    const Eigen::Vector3d step = box.sizes() / cells;
    double best = 0;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            for (int k = 0; k < cells; ++k) {
                const Eigen::Vector3d q = box.min() + step.cwiseProduct(Eigen::Vector3d(i + 0.5, j + 0.5, k + 0.5));
                const double d = surface.distance(q);
                if (d > best && surface.inside(q))
                    best = d;
            }
    return best;
}

enum Kind { Box, Sphere, Cylinder, Torus, Scan, Cad, RepairedScan, KindCount };
const char* const kKindNames[] = {"box", "sphere", "cylinder", "torus", "scan", "cad", "repaired scan"};

struct Shape
{
    Points points;
    Triangles triangles;
    bool convex = false;
    // The radius of the largest inscribed ball (about, for the torus and the scan): how far an
    // inward offset may go before nothing is left.
    double inradius = 0;
    // Tube and ring radius of a torus.
    double tube = 0, ring = 0;
};

inline Shape boxShape(std::mt19937& rng)
{
    std::uniform_real_distribution<double> size(2.0, 10.0);
    const Eigen::Vector3d s(size(rng), size(rng), size(rng));
    Shape out;
    for (int i = 0; i < 8; ++i)
        out.points.emplace_back(((i & 1) - 0.5) * s.x(), (((i >> 1) & 1) - 0.5) * s.y(), (((i >> 2) & 1) - 0.5) * s.z());
    out.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                     {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    out.convex = true;
    return out;
}

// A UV sphere: its quadrilaterals are planar, so it is convex.
inline Shape sphereShape(std::mt19937& rng)
{
    const double radius = std::uniform_real_distribution<double>(2.0, 6.0)(rng);
    const size_t rings = 12 + rng() % 12, sectors = 16 + rng() % 20;
    Shape out;
    out.points = {{0, 0, -radius}, {0, 0, radius}};
    for (size_t r = 1; r < rings; ++r) {
        const double theta = kPi * double(r) / double(rings) - kPi / 2;
        for (size_t s = 0; s < sectors; ++s) {
            const double phi = 2 * kPi * double(s) / double(sectors);
            out.points.emplace_back(radius * std::cos(theta) * std::cos(phi), radius * std::cos(theta) * std::sin(phi),
                                    radius * std::sin(theta));
        }
    }
    const auto at = [&](size_t r, size_t s) { return uint32_t(2 + (r - 1) * sectors + s % sectors); };
    for (size_t s = 0; s < sectors; ++s) {
        out.triangles.push_back({0, at(1, s + 1), at(1, s)});
        out.triangles.push_back({1, at(rings - 1, s), at(rings - 1, s + 1)});
        for (size_t r = 1; r + 1 < rings; ++r) {
            out.triangles.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1)});
            out.triangles.push_back({at(r, s), at(r + 1, s + 1), at(r + 1, s)});
        }
    }
    out.convex = true;
    return out;
}

inline Shape cylinderShape(std::mt19937& rng)
{
    std::uniform_real_distribution<double> size(1.5, 6.0);
    const double radius = size(rng), half = size(rng);
    const size_t sectors = 12 + rng() % 30;
    Shape out;
    out.points = {{0, 0, -half}, {0, 0, half}};
    for (size_t s = 0; s < sectors; ++s) {
        const double phi = 2 * kPi * double(s) / double(sectors);
        out.points.emplace_back(radius * std::cos(phi), radius * std::sin(phi), -half);
        out.points.emplace_back(radius * std::cos(phi), radius * std::sin(phi), half);
    }
    const auto lo = [&](size_t s) { return uint32_t(2 + 2 * (s % sectors)); };
    for (size_t s = 0; s < sectors; ++s) {
        out.triangles.push_back({0, lo(s + 1), lo(s)});
        out.triangles.push_back({1, lo(s) + 1, lo(s + 1) + 1});
        out.triangles.push_back({lo(s), lo(s + 1), lo(s + 1) + 1});
        out.triangles.push_back({lo(s), lo(s + 1) + 1, lo(s) + 1});
    }
    out.convex = true;
    return out;
}

inline Shape torusShape(std::mt19937& rng)
{
    const double tube = std::uniform_real_distribution<double>(1.0, 3.0)(rng);
    const double ring = tube + std::uniform_real_distribution<double>(2.0, 5.0)(rng);
    const size_t around = 64, across = 40;
    Shape out;
    for (size_t i = 0; i < around; ++i) {
        const double u = 2 * kPi * double(i) / double(around);
        for (size_t j = 0; j < across; ++j) {
            const double v = 2 * kPi * double(j) / double(across);
            const double r = ring + tube * std::cos(v);
            out.points.emplace_back(r * std::cos(u), r * std::sin(u), tube * std::sin(v));
        }
    }
    const auto at = [&](size_t i, size_t j) { return uint32_t((i % around) * across + j % across); };
    for (size_t i = 0; i < around; ++i)
        for (size_t j = 0; j < across; ++j) {
            out.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            out.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    out.inradius = tube;
    out.tube = tube;
    out.ring = ring;
    return out;
}

// The noisy, bumpy ellipsoid of the repair tests' generated scan, 10 mm along its longest axis.
inline Shape scanShape(std::mt19937& rng)
{
    const bv::xMesh scan = fixtures::uv_ellipsoid(24, 40, {4.1f, 3.4f, 5.f}, Eigen::Vector3f::Zero(), 0.03f, 0.002f,
                                                  unsigned(rng() % 1000));
    Shape out;
    for (const Eigen::Vector3f& p : scan.points)
        out.points.push_back(p.cast<double>());
    for (size_t f = 0; f < scan.num_f(); ++f)
        out.triangles.push_back({uint32_t(scan.fv(f, 0)), uint32_t(scan.fv(f, 1)), uint32_t(scan.fv(f, 2))});
    out.inradius = 3.4 * 0.9;
    return out;
}

// A mesh repaired as the program repairs an import, moved to the origin and scaled to 10 mm
// along its longest side; its inscribed ball measured. Empty when the repair fails.
inline Shape repairedShape(bv::xMesh mesh)
{
    Shape out;
    if (mesh.num_f() == 0 || !fixtures::program_repair(mesh))
        return out;
    mesh.garbage_collection();
    Eigen::AlignedBox3d box;
    for (const Eigen::Vector3f& p : mesh.points)
        box.extend(p.cast<double>());
    const double scale = 10.0 / box.sizes().maxCoeff();
    for (const Eigen::Vector3f& p : mesh.points)
        out.points.push_back((p.cast<double>() - box.center()) * scale);
    for (size_t f = 0; f < mesh.num_f(); ++f)
        out.triangles.push_back({uint32_t(mesh.fv(f, 0)), uint32_t(mesh.fv(f, 1)), uint32_t(mesh.fv(f, 2))});
    out.inradius = inscribedRadius(out.points, out.triangles);
    return out;
}

// openscad's example models, exported by the build (tests/CMakeLists.txt) and repaired; read once.
inline const std::vector<Shape>& cadShapes()
{
    static const std::vector<Shape> shapes = [] {
        std::vector<Shape> out;
        for (const char* model : {"example001", "example002", "example003", "example004", "example005", "example007",
                                  "example013", "example016"}) {
            bv::xMesh mesh;
            if (bv::read_stl(mesh, std::string(LAM_OPENSCAD_MODELS) + "/" + model + ".stl"))
                out.push_back(repairedShape(std::move(mesh)));
        }
        return out;
    }();
    return shapes;
}

// The repair tests' scanned head (noisy, holed, crossed by small shells), repaired; built once.
inline const Shape& repairedScanShape()
{
    static const Shape shape = repairedShape(fixtures::scanned_head(40, 24));
    return shape;
}

inline Shape makeShape(Kind kind, std::mt19937& rng)
{
    Shape out;
    switch (kind) {
    case Box:
        out = boxShape(rng);
        break;
    case Sphere:
        out = sphereShape(rng);
        break;
    case Cylinder:
        out = cylinderShape(rng);
        break;
    case Torus:
        return torusShape(rng);
    case Cad:
        return cadShapes()[rng() % cadShapes().size()];
    case RepairedScan:
        return repairedScanShape();
    default:
        return scanShape(rng);
    }
    // The convex shapes are symmetric about the origin, where their largest inscribed ball is
    // centred: its radius is the distance to the nearest face plane.
    out.inradius = 1e300;
    for (const Plane& plane : facePlanes(out.points, out.triangles))
        out.inradius = std::min(out.inradius, plane.h);
    return out;
}

inline Eigen::Matrix3d randomRotation(std::mt19937& rng)
{
    std::normal_distribution<double> g;
    Eigen::Quaterniond q(g(rng), g(rng), g(rng), g(rng));
    q.normalize();
    return q.toRotationMatrix();
}

// Scaled, turned and moved; the points rounded to float as callers store them, and read back,
// so that every judgement sees the mesh the operation saw.
inline void place(Shape& shape, double scale, const Eigen::Matrix3d& r, const Eigen::Vector3d& shift)
{
    for (Eigen::Vector3d& p : shape.points)
        p = (r * (scale * p) + shift).cast<float>().cast<double>();
    shape.inradius *= scale;
    shape.tube *= scale;
    shape.ring *= scale;
}

// The volume of the shape moved inward (r > 0) or outward (r < 0) by |r|: exact for the convex
// ones, the round torus's for a torus (while the grown tube leaves the hole open), else counted.
inline double offsetVolume(const Shape& shape, Kind kind, double r, std::mt19937& rng)
{
    const bool inward = r > 0;
    const double d = std::fabs(r);
    if (shape.convex)
        return inward ? convexInnerVolume(shape.points, shape.triangles, d) : convexOuterVolume(shape.points, shape.triangles, d);
    if (kind == Torus && (inward || d < shape.ring - shape.tube))
        return 2 * kPi * kPi * shape.ring * std::pow(std::max(shape.tube - r, 0.0), 2);
    return sampledOffsetVolume(shape.points, shape.triangles, d, inward, rng, 44);
}

} // namespace trial_shapes
