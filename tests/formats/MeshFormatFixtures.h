#pragma once

// Helpers of the mesh format tests: faces and positions as plain arrays, "%g" rounding, and
// the check every accepted mesh from outside bytes must pass.

#include "FormatFixtures.h"
#include "tests/geometry/MeshFixtures.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using Corners = std::vector<std::array<uint32_t, 3>>;
using Xyz = std::array<float, 3>;

inline Corners cornersOf(const bvk::Mesh3D& mesh)
{
    Corners out;
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        out.push_back({f.corners[0], f.corners[1], f.corners[2]});
    return out;
}

// Each triangle turned to start at its smallest index (orientation kept), the list sorted: the
// triangles of a polygon come in the order the triangulation leaves open.
inline Corners canonical(Corners faces)
{
    for (auto& f : faces)
        std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
    std::sort(faces.begin(), faces.end());
    return faces;
}

inline Xyz xyz(const P3& p)
{
    return {p.x, p.y, p.z};
}

inline std::vector<Xyz> positionsOf(const bvk::Mesh3D& mesh)
{
    std::vector<Xyz> out;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        out.push_back(xyz(v.position));
    return out;
}

// The value as "%g" writes and strtof reads it back.
inline float sixDigits(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return std::strtof(text, nullptr);
}

inline std::vector<Xyz> sixDigits(std::vector<Xyz> points)
{
    for (Xyz& p : points)
        for (float& v : p)
            v = sixDigits(v);
    return points;
}

// Faces name only the mesh's own vertices and every position is finite.
inline ::testing::AssertionResult isSoundMesh(const bvk::Mesh3D& mesh)
{
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        for (uint32_t c : f.corners)
            if (c >= mesh.vertices.size())
                return ::testing::AssertionFailure() << "corner " << c << " of " << mesh.vertices.size();
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z))
            return ::testing::AssertionFailure() << "position not finite";
    return ::testing::AssertionSuccess();
}

// A mesh of several shapes for the writers: a closed tetrahedron and a cube beside it.
inline bvk::Mesh3D makeSampleMesh()
{
    bvk::Mesh3D mesh = makeMesh({{0.1f, -1234567.8f, 3.3e-5f}, {1.0f / 3, 2, 1e-12f}, {7, 0.7f, -0.0625f},
                                 {123.456789f, 5, 5}},
                                {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}});
    mesh.append(makeCube(10.0f, 20.0f));
    return mesh;
}

// Closed UV sphere: 2 * around * (rings - 1) triangles.
inline bvk::Mesh3D makeSphere(int around, int rings, float radius)
{
    std::vector<P3> points{{0, 0, radius}, {0, 0, -radius}};
    for (int r = 1; r < rings; ++r) {
        const double phi = M_PI * r / rings;
        for (int a = 0; a < around; ++a) {
            const double theta = 2 * M_PI * a / around;
            points.push_back({float(radius * std::sin(phi) * std::cos(theta)),
                              float(radius * std::sin(phi) * std::sin(theta)), float(radius * std::cos(phi))});
        }
    }
    auto ring = [around](int r, int a) { return uint32_t(2 + (r - 1) * around + (a % around)); };
    std::vector<std::array<uint32_t, 3>> tris;
    for (int a = 0; a < around; ++a) {
        tris.push_back({0, ring(1, a), ring(1, a + 1)});
        tris.push_back({1, ring(rings - 1, a + 1), ring(rings - 1, a)});
        for (int r = 1; r + 1 < rings; ++r) {
            tris.push_back({ring(r, a), ring(r + 1, a), ring(r + 1, a + 1)});
            tris.push_back({ring(r, a), ring(r + 1, a + 1), ring(r, a + 1)});
        }
    }
    return makeMesh(points, tris);
}

// The first number after the label in the program's output, -1 when it did not run or say it.
inline int countFrom(const QString& program, const QStringList& arguments, const QString& label)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    const QString output = QString::fromLocal8Bit(process.readAll());
    const QRegularExpression number(QRegularExpression::escape(label) + QStringLiteral("\\s*:?\\s*(\\d+)"));
    const QRegularExpressionMatch m = number.match(output);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
