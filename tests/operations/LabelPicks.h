#pragma once

// Picking label patches as the layout view does, without GL: window pixels of world points
// under a camera, the faces a rubber band covers, and the top surface point under (x, y).

#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "scene/CameraGL.h"
#include "tests/geometry/MeshFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct Pixel {
    double x;
    double y;
};

// Window pixel (y up) of a world point under projection x view.
inline Pixel pixelOf(const float m[16], const bvk::CameraGL& camera, const P3& p)
{
    float v[4] = {p.x, p.y, p.z, 1};
    gf_transformPoint4(v, m);
    return {(0.5 * v[0] / v[3] + 0.5) * camera.viewportWidth + camera.viewportX,
            (0.5 * v[1] / v[3] + 0.5) * camera.viewportHeight + camera.viewportY};
}

// A face turned to the camera (counter-clockwise in the window) covers a corner, a centre or a
// sample of the rectangle lo..hi, or has a corner inside it: what the colour-id pick would see.
inline bool coversRectangle(const Pixel p[3], const Pixel& lo, const Pixel& hi)
{
    const auto cross = [](const Pixel& a, const Pixel& b, const Pixel& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    if (cross(p[0], p[1], p[2]) <= 0)
        return false;
    const double x0 = std::min(lo.x, hi.x), x1 = std::max(lo.x, hi.x);
    const double y0 = std::min(lo.y, hi.y), y1 = std::max(lo.y, hi.y);
    for (int k = 0; k < 3; ++k)
        if (p[k].x >= x0 && p[k].x <= x1 && p[k].y >= y0 && p[k].y <= y1)
            return true;
    // Samples a tenth of a pixel apart at most: fine facets are not skipped.
    const int nx = 1 + int(10 * (x1 - x0)), ny = 1 + int(10 * (y1 - y0));
    for (int i = 0; i <= nx; ++i)
        for (int j = 0; j <= ny; ++j) {
            const Pixel q{x0 + (x1 - x0) * i / nx, y0 + (y1 - y0) * j / ny};
            if (cross(p[0], p[1], q) >= 0 && cross(p[1], p[2], q) >= 0 && cross(p[2], p[0], q) >= 0)
                return true;
        }
    return false;
}

// The faces of mesh that a rubber band from lo to hi covers under projection x view m.
inline std::vector<uint32_t> facesUnderBand(const bvk::Mesh3D& mesh, const float m[16], const bvk::CameraGL& camera,
                                            const Pixel& lo, const Pixel& hi)
{
    std::vector<uint32_t> faces;
    for (uint32_t f = 0; f < mesh.faces.size(); ++f) {
        Pixel p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = pixelOf(m, camera, mesh.vertices[mesh.faces[f].corners[k]].position);
        if (coversRectangle(p, lo, hi))
            faces.push_back(f);
    }
    return faces;
}

// The faces seen at the pixel centres of the rubber band from lo to hi under projection x view m:
// the nearest face turned to the camera at each, as the colour-id pick reads them back.
inline std::vector<uint32_t> visibleFacesUnderBand(const bvk::Mesh3D& mesh, const float m[16], const Pixel& lo,
                                                   const Pixel& hi, const bvk::CameraGL& camera)
{
    const int x0 = int(std::floor(std::min(lo.x, hi.x))), x1 = int(std::ceil(std::max(lo.x, hi.x)));
    const int y0 = int(std::floor(std::min(lo.y, hi.y))), y1 = int(std::ceil(std::max(lo.y, hi.y)));
    const int w = std::max(x1 - x0, 1), h = std::max(y1 - y0, 1);
    std::vector<double> depth(size_t(w) * size_t(h), 1e300);
    std::vector<int64_t> id(depth.size(), -1);
    for (uint32_t f = 0; f < mesh.faces.size(); ++f) {
        Pixel p[3];
        double z[3];
        for (int k = 0; k < 3; ++k) {
            const P3& q = mesh.vertices[mesh.faces[f].corners[k]].position;
            float v[4] = {q.x, q.y, q.z, 1};
            gf_transformPoint4(v, m);
            p[k] = pixelOf(m, camera, q);
            z[k] = double(v[2]) / double(v[3]);
        }
        const double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        if (area <= 0)
            continue;
        const int i0 = std::max(x0, int(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
        const int i1 = std::min(x1 - 1, int(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
        const int j0 = std::max(y0, int(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
        const int j1 = std::min(y1 - 1, int(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                const Pixel c{i + 0.5, j + 0.5};
                double b[3];
                for (int k = 0; k < 3; ++k) {
                    const Pixel& a = p[(k + 1) % 3];
                    const Pixel& d = p[(k + 2) % 3];
                    b[k] = ((d.x - a.x) * (c.y - a.y) - (d.y - a.y) * (c.x - a.x)) / area;
                }
                if (b[0] < 0 || b[1] < 0 || b[2] < 0)
                    continue;
                const double at = b[0] * z[0] + b[1] * z[1] + b[2] * z[2];
                const size_t cell = size_t(i - x0) * size_t(h) + size_t(j - y0);
                if (at < depth[cell]) {
                    depth[cell] = at;
                    id[cell] = f;
                }
            }
    }
    std::vector<uint32_t> faces;
    for (const int64_t f : id)
        if (f >= 0)
            faces.push_back(uint32_t(f));
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}

// The highest surface point straight above-below (x, y) of the mesh, by a downward ray.
inline bool topHit(const bvk::Mesh3D& mesh, float x, float y, P3& hit)
{
    bool found = false;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const P3& a = mesh.vertices[f.corners[0]].position;
        const P3& b = mesh.vertices[f.corners[1]].position;
        const P3& c = mesh.vertices[f.corners[2]].position;
        const double d = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        if (std::fabs(d) < 1e-12)
            continue;
        const double u = ((double(x) - a.x) * (double(c.y) - a.y) - (double(y) - a.y) * (double(c.x) - a.x)) / d;
        const double v = ((double(b.x) - a.x) * (double(y) - a.y) - (double(b.y) - a.y) * (double(x) - a.x)) / d;
        if (u < 0 || v < 0 || u + v > 1)
            continue;
        const float z = float(a.z + u * (double(b.z) - a.z) + v * (double(c.z) - a.z));
        if (!found || z > hit.z)
            hit = {x, y, z};
        found = true;
    }
    return found;
}
