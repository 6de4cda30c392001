#pragma once

// A generated shoe sole for the hollowing tests and benchmark: a rounded outline standing flat
// on the platform, with a top that rises from the ends to the middle and falls off sideways.

#include "geometry/Mesh3D.h"

#include <cmath>
#include <vector>

// length x width outline (|x/a|^4 + |y/b|^4 = 1, centred on the origin), top between low (the
// ends) and high (the middle). outlinePoints per ring, rings from the centre to the rim: about
// 2 x outlinePoints x rings triangles. Face 0 and the first outlinePoints faces are the base.
inline bvk::Mesh3D soleMesh(float length, float width, float low, float high, int outlinePoints, int rings)
{
    const double a = length * 0.5, b = width * 0.5;
    auto topZ = [&](double x, double y) {
        const double along = 0.5 + 0.5 * std::cos(3.14159265358979 * x / a);
        return float(low + (high - low) * along * (1.0 - 0.3 * (y / b) * (y / b)));
    };
    std::vector<bvk::Point<3, float>> points;
    std::vector<bvk::Mesh3D::Face> faces;
    auto face = [&faces](uint32_t p, uint32_t q, uint32_t r) {
        bvk::Mesh3D::Face f;
        f.corners[0] = p;
        f.corners[1] = q;
        f.corners[2] = r;
        faces.push_back(f);
    };
    const uint32_t n = uint32_t(outlinePoints);
    std::vector<double> ux(n), uy(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double t = 6.283185307179586 * i / n;
        const double c = std::cos(t), s = std::sin(t);
        ux[i] = a * (c < 0 ? -1 : 1) * std::sqrt(std::fabs(c));
        uy[i] = b * (s < 0 ? -1 : 1) * std::sqrt(std::fabs(s));
    }
    // 0: base centre; 1..n: base rim; then the top centre and rings 1..rings of n points each.
    points.emplace_back(0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < n; ++i)
        points.emplace_back(float(ux[i]), float(uy[i]), 0.0f);
    const uint32_t topCentre = uint32_t(points.size());
    points.emplace_back(0.0f, 0.0f, topZ(0, 0));
    for (int k = 1; k <= rings; ++k) {
        const double f = double(k) / rings;
        for (uint32_t i = 0; i < n; ++i)
            points.emplace_back(float(ux[i] * f), float(uy[i] * f), topZ(ux[i] * f, uy[i] * f));
    }
    auto ring = [&](int k, uint32_t i) { return topCentre + 1 + uint32_t(k - 1) * n + i % n; };
    for (uint32_t i = 0; i < n; ++i)
        face(0, 1 + (i + 1) % n, 1 + i);
    for (uint32_t i = 0; i < n; ++i) {
        face(1 + i, 1 + (i + 1) % n, ring(rings, i + 1));
        face(1 + i, ring(rings, i + 1), ring(rings, i));
    }
    for (uint32_t i = 0; i < n; ++i)
        face(topCentre, ring(1, i), ring(1, i + 1));
    for (int k = 2; k <= rings; ++k)
        for (uint32_t i = 0; i < n; ++i) {
            face(ring(k, i), ring(k, i + 1), ring(k - 1, i + 1));
            face(ring(k, i), ring(k - 1, i + 1), ring(k - 1, i));
        }
    bvk::Mesh3D mesh;
    mesh.assignLists(points, faces);
    return mesh;
}
