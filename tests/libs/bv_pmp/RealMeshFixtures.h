#pragma once

// Meshes as users bring them, generated: a noisy scan with long non-planar holes and crossing
// shells, a ball bearing whose balls touch their rings tangentially, a motor of thin laminations
// stacked on shared faces around a shaft, and any of them as an unwelded soup. Shared by the
// repair tests and benchmarks.

#include "PmpFixtures.h"
#include "../../geometry/ScanSurface.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace fixtures {

const float real_pi = 3.14159265358979f;

// The mesh of a UV grid whose points point(theta, phi) gives, sectors around, rings from pole to
// pole (the poles first, then ring by ring). The faces of the two pole fans come first, then the
// bands ring by ring, two faces a sector.
template <class Point>
bv::xMesh uv_grid(size_t rings, size_t sectors, const Point& point)
{
    std::vector<Eigen::Vector3f> pts;
    pts.push_back(point(-real_pi / 2, 0.f));
    pts.push_back(point(real_pi / 2, 0.f));
    for (size_t r = 1; r < rings; ++r)
        for (size_t s = 0; s < sectors; ++s)
            pts.push_back(point(real_pi * float(r) / float(rings) - real_pi / 2, 2 * real_pi * float(s) / float(sectors)));
    const auto at = [&](size_t r, size_t s) { return 2 + (r - 1) * sectors + s % sectors; };
    std::vector<bv::xMesh::Face> faces;
    for (size_t s = 0; s < sectors; ++s)
        faces.emplace_back(0, at(1, s + 1), at(1, s));
    for (size_t s = 0; s < sectors; ++s)
        faces.emplace_back(1, at(rings - 1, s), at(rings - 1, s + 1));
    for (size_t r = 1; r + 1 < rings; ++r)
        for (size_t s = 0; s < sectors; ++s) {
            faces.emplace_back(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            faces.emplace_back(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    bv::xMesh m;
    m.add_data(pts, faces);
    return m;
}

// UV ellipsoid, its radius varied by bumps of relative height bump and its points shaken by
// noise of that relative size along each axis, on the grid of uv_grid.
inline bv::xMesh uv_ellipsoid(size_t rings, size_t sectors, const Eigen::Vector3f& radii, const Eigen::Vector3f& centre,
                              float bump, float noise = 0.f, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-1.f, 1.f);
    return uv_grid(rings, sectors, [&](float theta, float phi) -> Eigen::Vector3f {
        const float scale = scanBumpScale(theta, phi, bump);
        const Eigen::Vector3f shake = noise * Eigen::Vector3f(jitter(rng), jitter(rng), jitter(rng));
        return centre + (scale * Eigen::Vector3f::Ones() + shake)
                            .cwiseProduct(Eigen::Vector3f(radii.x() * std::cos(theta) * std::cos(phi),
                                                          radii.y() * std::cos(theta) * std::sin(phi), radii.z() * std::sin(theta)));
    });
}

// The same grid on the bumpy ellipsoid, as a scanner sees it: each point shaken along each axis
// by up to spacing_noise times the distance to its nearer neighbour there, the sector's width
// (next to nothing at the poles) or the ring's height.
inline bv::xMesh spaced_scan_ellipsoid(size_t rings, size_t sectors, const Eigen::Vector3f& radii, const Eigen::Vector3f& centre,
                                       float bump, float spacing_noise, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-1.f, 1.f);
    return uv_grid(rings, sectors, [&](float theta, float phi) -> Eigen::Vector3f {
        const float scale = scanBumpScale(theta, phi, bump);
        const float ct = std::cos(theta), st = std::sin(theta), cp = std::cos(phi), sp = std::sin(phi);
        const float width = 2 * real_pi / float(sectors) * scale * ct * std::hypot(radii.x() * sp, radii.y() * cp);
        const float height = real_pi / float(rings) * scale *
                             std::sqrt(radii.x() * radii.x() * st * st * cp * cp + radii.y() * radii.y() * st * st * sp * sp +
                                       radii.z() * radii.z() * ct * ct);
        const float step = spacing_noise * std::min(std::max(width, 0.f), height);
        const float x = jitter(rng), y = jitter(rng), z = jitter(rng);
        return centre + scale * Eigen::Vector3f(radii.x() * ct * cp, radii.y() * ct * sp, radii.z() * st) +
               step * Eigen::Vector3f(x, y, z);
    });
}

// The faces of a uv_ellipsoid of that many sectors, pole fans left out, that drop(band, sector)
// keeps; bands count from 1 at the south pole fan.
template <class Drop>
std::vector<bv::xMesh::Face> bands_without(const bv::xMesh& ellipsoid, size_t sectors, const Drop& drop)
{
    std::vector<bv::xMesh::Face> kept;
    for (size_t f = 2 * sectors; f < ellipsoid.num_f(); ++f)
        if (!drop((f - 2 * sectors) / (2 * sectors) + 1, ((f - 2 * sectors) % (2 * sectors)) / 2))
            kept.push_back(ellipsoid.faces[f]);
    return kept;
}

// A noisy, bumpy ellipsoid (noise well below its sector width, so that it does not cross itself)
// with one hole that is not seen without folds from any direction: a band one ring high around
// three quarters of it, its border 2 * (3 * sectors / 4) + 2 edges long.
inline bv::xMesh long_hole(size_t sectors, size_t rings)
{
    const bv::xMesh full = uv_ellipsoid(rings, sectors, {90.f, 75.f, 110.f}, Eigen::Vector3f::Zero(), 0.03f, 0.0005f, 3);
    std::vector<bv::xMesh::Face> kept(full.faces.begin(), full.faces.begin() + std::ptrdiff_t(2 * sectors));
    const std::vector<bv::xMesh::Face> bands =
        bands_without(full, sectors, [&](size_t band, size_t sector) { return band == rings / 3 && sector < 3 * sectors / 4; });
    kept.insert(kept.end(), bands.begin(), bands.end());
    bv::xMesh m;
    m.add_data(full.points, kept);
    m.garbage_collection();
    return m;
}

// A scanned head: a noisy, bumpy ellipsoid of 2 * sectors * (rings - 1) faces, pole fans left
// out, with four more holes: wavy bands one or two rings high around nine tenths of the head,
// each starting a quarter turn further, whose borders are longer than 1.8 times the sector count
// and step between rings. Nine small shells (ears, eyes, a nose) cross its surface, three of
// them inside-out; in most shells 30 % of the faces are flipped (when flipped is set).
// The head's points are shaken by 0.002 of its radii along each axis, which makes fine grids
// cross themselves and shakes the pole rings far beyond their spacing, or when spacing_noise is
// set, by that fraction of their spacing (spaced_scan_ellipsoid).
inline bv::xMesh scanned_head(size_t sectors, size_t rings, bool flipped = true, float spacing_noise = 0.f)
{
    const Eigen::Vector3f radii(90.f, 75.f, 110.f);
    const bv::xMesh head = spacing_noise > 0.f
                               ? spaced_scan_ellipsoid(rings, sectors, radii, Eigen::Vector3f::Zero(), 0.03f, spacing_noise, 5)
                               : uv_ellipsoid(rings, sectors, radii, Eigen::Vector3f::Zero(), 0.03f, 0.002f, 5);
    const auto wave = [&](size_t s, float periods) {
        return std::sin(2.f * real_pi * periods * float(s) / float(sectors)) > 0.f ? size_t(1) : size_t(0);
    };
    const std::vector<bv::xMesh::Face> kept = bands_without(head, sectors, [&](size_t band, size_t sector) {
        for (size_t i = 0; i < 4; ++i) {
            const size_t turned = (sector + i * sectors / 4) % sectors;
            const size_t row = (i + 1) * rings / 5;
            if (turned < sectors * 9 / 10 && band >= row && band <= row + wave(turned, 17.f + 6.f * float(i)))
                return true;
        }
        return false;
    });
    std::vector<bv::xMesh> shells;
    bv::xMesh open_head;
    open_head.add_data(head.points, kept);
    shells.push_back(open_head);

    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    for (int i = 0; i < 9; ++i) {
        const Eigen::Vector3f dir = Eigen::Vector3f(unit(rng), unit(rng), 0.5f * unit(rng)).normalized();
        bv::xMesh part = uv_ellipsoid(10, 16, Eigen::Vector3f(12.f, 9.f, 15.f) * (1.f + 0.5f * unit(rng)),
                                      dir.cwiseProduct(radii), 0.03f, 0.01f, unsigned(i + 20));
        if (i % 3 == 0)
            for (bv::xMesh::Face& f : part.faces)
                std::swap(f[1], f[2]);
        shells.push_back(part);
    }
    bv::xMesh all;
    for (size_t i = 0; i < shells.size(); ++i) {
        if (flipped && i % 4 != 3)
            for (bv::xMesh::Face& f : shells[i].faces)
                if (rng() % 10 < 3)
                    std::swap(f[1], f[2]);
        bv::combine_meshes(all, shells[i]);
    }
    all.garbage_collection();
    return all;
}

// The closed surface of revolution of a profile (r, z) loop about the z axis, sectors around,
// starting at angle phase. The profile runs counter-clockwise in the (r, z) plane.
inline bv::xMesh revolved(const std::vector<Eigen::Vector2f>& profile, size_t sectors, float phase = 0.f)
{
    std::vector<Eigen::Vector3f> pts;
    for (size_t s = 0; s < sectors; ++s) {
        const float phi = phase + 2.f * real_pi * float(s) / float(sectors);
        for (const Eigen::Vector2f& p : profile)
            pts.emplace_back(p.x() * std::cos(phi), p.x() * std::sin(phi), p.y());
    }
    const size_t n = profile.size();
    std::vector<bv::xMesh::Face> faces;
    for (size_t s = 0; s < sectors; ++s) {
        const size_t t = (s + 1) % sectors;
        for (size_t k = 0; k < n; ++k) {
            const size_t l = (k + 1) % n;
            faces.emplace_back(s * n + k, t * n + k, t * n + l);
            faces.emplace_back(s * n + k, t * n + l, s * n + l);
        }
    }
    bv::xMesh m;
    m.add_data(pts, faces);
    return m;
}

// Profile of a bearing ring between radii r0 < r1 and heights -h..h, with a circular groove of
// radius g centred at (centre_r, 0) cut into the side at r0 (inner = false: the outer ring) or
// at r1 (inner = true: the inner ring).
inline std::vector<Eigen::Vector2f> ring_profile(float r0, float r1, float h, float centre_r, float g, bool inner,
                                                 size_t arc_steps)
{
    std::vector<Eigen::Vector2f> p;
    const float half = std::asin(std::min(0.95f * h / g, 1.f));
    p.emplace_back(r0, -h);
    p.emplace_back(r1, -h);
    if (inner)
        for (size_t k = 0; k <= arc_steps; ++k) {
            const float b = -half + 2.f * half * float(k) / float(arc_steps);
            p.emplace_back(centre_r - g * std::cos(b), g * std::sin(b));
        }
    p.emplace_back(r1, h);
    p.emplace_back(r0, h);
    if (!inner)
        for (size_t k = 0; k <= arc_steps; ++k) {
            const float b = half - 2.f * half * float(k) / float(arc_steps);
            p.emplace_back(centre_r + g * std::cos(b), g * std::sin(b));
        }
    return p;
}

// A ball bearing: inner and outer rings with grooves 4 % wider than the balls, and balls that
// touch both grooves at one point each, a ball vertex on each contact point.
struct Bearing
{
    bv::xMesh mesh;
    double volume = 0.0; // of the bodies, which only touch
};

// Every triangle with its own three corners, each coordinate rounded off by up to 1e-6 of
// itself, as an exporter that writes each facet alone does.
inline bv::xMesh unwelded(const bv::xMesh& m, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Eigen::Vector3f> pts;
    std::vector<bv::xMesh::Face> faces;
    for (size_t f = 0; f < m.num_f(); ++f) {
        for (size_t k = 0; k < 3; ++k) {
            const Eigen::Vector3f& p = m.point(m.fv(f, k));
            Eigen::Vector3f q;
            for (int a = 0; a < 3; ++a)
                q[a] = float(double(p[a]) * (1.0 + 1e-6 * unit(rng)));
            pts.push_back(q);
        }
        faces.emplace_back(3 * f, 3 * f + 1, 3 * f + 2);
    }
    bv::xMesh out;
    out.add_data(pts, faces);
    return out;
}

// m turned about a seeded axis (none for seed 0) and moved by offset, as an unwelded soup whose
// every triangle's corners were worked out apart where placed: each corner rounded to float from
// up to steps float steps of its coordinates off, so that copies of one corner differ by up to
// twice that in each axis.
inline bv::xMesh unwelded_where_placed(const bv::xMesh& m, unsigned turn_seed, const Eigen::Vector3d& offset, double steps,
                                       unsigned seed)
{
    Eigen::Matrix3d turn = Eigen::Matrix3d::Identity();
    if (turn_seed != 0) {
        std::mt19937 rng(turn_seed);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        const Eigen::Vector3d axis = Eigen::Vector3d(unit(rng), unit(rng), unit(rng)).normalized();
        turn = Eigen::AngleAxisd(3.14159265358979 * unit(rng), axis).toRotationMatrix();
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> off(-steps, steps);
    std::vector<Eigen::Vector3f> pts;
    std::vector<bv::xMesh::Face> faces;
    for (size_t f = 0; f < m.num_f(); ++f) {
        for (size_t k = 0; k < 3; ++k) {
            const Eigen::Vector3d p = turn * m.point(m.fv(f, k)).cast<double>() + offset;
            Eigen::Vector3f q;
            for (int a = 0; a < 3; ++a) {
                const float r = std::fabs(float(p[a]));
                q[a] = float(p[a] + off(rng) * double(std::nextafter(r, std::numeric_limits<float>::infinity()) - r));
            }
            pts.push_back(q);
        }
        faces.emplace_back(3 * f, 3 * f + 1, 3 * f + 2);
    }
    bv::xMesh out;
    out.add_data(pts, faces);
    return out;
}

// The points of m turned about a random axis and moved by a random offset: no face stays
// axis-aligned and coordinates are no longer round.
inline void place_at_random(bv::xMesh& m, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.f, 1.f);
    const Eigen::Vector3f axis = Eigen::Vector3f(unit(rng), unit(rng), unit(rng)).normalized();
    const Eigen::Affine3f place =
        Eigen::Translation3f(7.3f * unit(rng), 7.3f * unit(rng), 7.3f * unit(rng)) * Eigen::AngleAxisf(3.f * unit(rng), axis);
    for (Eigen::Vector3f& p : m.points)
        p = place * p;
}

inline Bearing ball_bearing(size_t balls, size_t sectors, size_t ball_rings, size_t ball_sectors, unsigned seed = 0)
{
    const float pitch = 20.f;
    const float ball = 3.9687f;
    const float groove = 1.04f * ball;
    const float h = 3.5f;
    Bearing b;
    std::vector<bv::xMesh> parts;
    // Groove centres sit so that the groove bottom is at pitch +- ball: the ball touches there.
    parts.push_back(revolved(ring_profile(pitch + 2.5f, pitch + 8.f, h, pitch + ball - groove, groove, false, 24), sectors));
    parts.push_back(revolved(ring_profile(pitch - 8.f, pitch - 2.5f, h, pitch - ball + groove, groove, true, 24), sectors));
    for (size_t i = 0; i < balls; ++i) {
        // Balls turned so that equator vertices point along the radius: vertex-on-groove contact.
        const float phi = 2.f * real_pi * float(i) / float(balls);
        bv::xMesh s = uv_ellipsoid(ball_rings, ball_sectors, Eigen::Vector3f::Constant(ball), Eigen::Vector3f::Zero(), 0.f);
        const Eigen::Affine3f place =
            Eigen::Translation3f(pitch * std::cos(phi), pitch * std::sin(phi), 0.f) * Eigen::AngleAxisf(phi, Eigen::Vector3f::UnitZ());
        for (Eigen::Vector3f& p : s.points)
            p = place * p;
        parts.push_back(s);
    }
    for (const bv::xMesh& p : parts) {
        b.volume += signed_volume(p);
        bv::combine_meshes(b.mesh, p);
    }
    if (seed != 0)
        place_at_random(b.mesh, seed);
    // Welded as a file reader welds.
    b.mesh.garbage_collection();
    return b;
}

// A motor: a stack of thin annular laminations, each sharing its top face with the next one's
// bottom, on a shaft whose wall lies in the laminations' bore walls, with thin magnets on the
// outside sharing their inner faces with the stack's outer wall. Every body is a surface of
// revolution or a prism, so the long thin triangles of their fans and walls meet coplanar. With
// open_magnets the magnets come as shells glued onto the stack, without their inner faces.
struct Motor
{
    bv::xMesh mesh;
    double volume = 0.0; // of the bodies, which only touch
};

inline Motor motor(size_t laminations, size_t sectors, unsigned seed = 0, bool open_magnets = false)
{
    const float bore = 4.25f;
    const float outer = 17.5f;
    const float sheet = 0.35f;
    Motor m;
    std::vector<bv::xMesh> parts;
    for (size_t i = 0; i < laminations; ++i) {
        const float z0 = float(i) * sheet;
        const float z1 = float(i + 1) * sheet;
        parts.push_back(revolved({{bore, z0}, {outer, z0}, {outer, z1}, {bore, z1}}, sectors));
    }
    // The shaft: a solid cylinder reaching past both ends, its wall on the bore.
    const float top = float(laminations) * sheet;
    parts.push_back(revolved({{0.f, -6.f}, {bore, -6.f}, {bore, top + 9.f}, {0.f, top + 9.f}}, sectors));
    // Magnets on the stack's outer wall, two sectors wide, as tall as the stack.
    const bv::xMesh shell = revolved({{outer, 0.f}, {outer + 1.2f, 0.f}, {outer + 1.2f, top}, {outer, top}}, sectors);
    for (size_t k = 0; k + 2 < sectors; k += sectors / 8) {
        // Per sector two faces for each profile edge; the last edge is the inner face.
        std::vector<bv::xMesh::Face> faces;
        std::vector<bv::xMesh::Face> open_faces;
        for (size_t f = 8 * k; f < 8 * k + 16; ++f) {
            faces.push_back(shell.faces[f]);
            if (f % 8 < 6)
                open_faces.push_back(shell.faces[f]);
        }
        const size_t a = 4 * k;
        const size_t b = 4 * (k + 2);
        for (const bv::xMesh::Face& end : {bv::xMesh::Face(a, a + 2, a + 3), bv::xMesh::Face(a, a + 1, a + 2),
                                           bv::xMesh::Face(b, b + 3, b + 2), bv::xMesh::Face(b, b + 2, b + 1)}) {
            faces.push_back(end);
            open_faces.push_back(end);
        }
        bv::xMesh magnet;
        magnet.add_data(shell.points, faces);
        magnet.garbage_collection();
        m.volume += signed_volume(magnet);
        if (open_magnets) {
            magnet = bv::xMesh();
            magnet.add_data(shell.points, open_faces);
            magnet.garbage_collection();
        }
        bv::combine_meshes(m.mesh, magnet);
    }
    for (const bv::xMesh& p : parts) {
        m.volume += signed_volume(p);
        bv::combine_meshes(m.mesh, p);
    }
    if (seed != 0)
        place_at_random(m.mesh, seed);
    m.mesh.garbage_collection();
    return m;
}

} // namespace fixtures
