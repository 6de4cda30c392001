/*
 * Generates the closed loops of three bar patterns and of a drain band, together with the box
 * arithmetic they share. Each pattern function clears its output, takes the number of periods from
 * gridCount(), lays out its shapes on a grid around the origin and lets placeInBox() turn and
 * shift the finished loops. The drain band is the exception: it works out its slanted corners
 * directly around the box centre and appends them to the region it is given. No state is kept
 * between calls.
 */
#include "slicing/LatticePatterns.h"

#include "external/ClipClipper.h"
#include "external/ClipPathHelpers.h"
#include "geometry/Math3D.h"

#include <algorithm>
#include <cmath>

using bvk::Path64;
using bvk::Paths64;

namespace {

constexpr double kDegreesToRadians = 0.01745329252;

// Looking at x alone is enough, because gf_boxMicrometres() fills all minima and maxima of an
// empty box together.
bool boxIsEmpty(const int32_t box[6])
{
    return box[0] > box[3];
}

void boxCentre(int32_t out[2], const int32_t box[6])
{
    if (boxIsEmpty(box)) {
        out[0] = out[1] = 0;
        return;
    }
    // A float sum cannot overflow as an int32_t sum could; the cast cuts towards zero, so -3 and 0
    // give -1.
    out[0] = int32_t((float(box[0]) + float(box[3])) * 0.5f);
    out[1] = int32_t((float(box[1]) + float(box[4])) * 0.5f);
}

// Periods on each side of the centre so that the pattern covers the part at any angle.
int gridCount(const int32_t box[6], const LightweightGrid& s)
{
    if (s.dist <= 0)
        return 0;
    // Half the diagonal is the farthest the footprint reaches from its centre. Width 400, dist
    // 2000 and a footprint of 30000 x 40000 give (400 + 25000) / 2000 = 12; the next pillar would
    // start at 25800, outside that reach.
    return (s.width + int(gf_boxDiagonal(box) * 0.5)) / s.dist;
}

// Corners counter-clockwise from the lower left.
Path64 rectangle(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return Path64{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

Path64 moved(const Path64& src, int64_t dx, int64_t dy)
{
    Path64 out;
    // The shifts are narrowed to int, so grid offsets have to stay within its range.
    gf_translatedPath(out, src, int(dx), int(dy));
    return out;
}

void placeInBox(Paths64& out, const int32_t box[6], const LightweightGrid& s)
{
    int32_t centre[2];
    boxCentre(centre, box);
    gf_placePattern(out, s.angle, centre);
}

} // namespace

void gf_boxMicrometres(int32_t out[6], const bvk::Primitive<3, 2, float>& partBox)
{
    if (partBox.isEmpty()) {
        std::fill(out, out + 3, bvk::Primitive<2, 2, int>::kEmptyMin);
        std::fill(out + 3, out + 6, bvk::Primitive<2, 2, int>::kEmptyMax);
        return;
    }
    const float v[6] = {partBox.x0, partBox.y0, partBox.z0, partBox.x1, partBox.y1, partBox.z1};
    for (int i = 0; i < 6; ++i)
        out[i] = int32_t(v[i] * 1000.f);
}

void latticeBox(int32_t out[6], const bvk::Primitive<3, 2, float>& partBox, const SliceSection& section,
                int32_t thickness)
{
    if (partBox.isEmpty()) {
        gf_boxMicrometres(out, partBox);
        return;
    }
    const float v[6] = {partBox.x0, partBox.y0, partBox.z0, partBox.x1, partBox.y1, partBox.z1};
    // i % 3 pairs each corner value with its axis: index 4 (y1) uses scale[1].
    for (int i = 0; i < 6; ++i)
        out[i] = int32_t(v[i] * section.scale[i % 3] * 1000.f);
    out[5] += int32_t(section.erase) * thickness + 1;
}

int32_t gf_boxDiagonal(const int32_t box[6])
{
    if (boxIsEmpty(box))
        return 0;
    // The final + 1 makes up for the truncation, so 3000 x 4000 gives 5001 and the reach is not
    // short.
    const double dx = double(box[3]) - box[0];
    const double dy = double(box[4]) - box[1];
    return int32_t(std::sqrt(dx * dx + dy * dy)) + 1;
}

void gf_placePattern(Paths64& paths, float angleDeg, const int32_t centre[2])
{
    // Points are multiplied as row vectors, so the negated angle turns clockwise: at 90 degrees
    // (1000, 0) lands on (0, -1000).
    const double theta = -double(angleDeg) * kDegreesToRadians;
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[0] = std::cos(theta);
    m[1] = std::sin(theta);
    m[4] = -m[1];
    m[5] = m[0];
    if (std::fabs(double(centre[0])) >= 0.001 || std::fabs(double(centre[1])) >= 0.001) {
        const double t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, double(centre[0]), double(centre[1]), 0, 1};
        gf_multMatrix4d(m, t);
    }
    for (Path64& path : paths)
        for (bvk::Point64& p : path) {
            const double x = double(p.x), y = double(p.y);
            p = bvk::Point64(int64_t(m[0] * x + m[4] * y + m[12]), int64_t(m[1] * x + m[5] * y + m[13]));
        }
}

void gf_dropEmptyPaths(Paths64& paths)
{
    // Callers mark a path for removal by clearing its points; this erases all marked ones in one
    // pass.
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const Path64& p) { return p.empty(); }),
                paths.end());
}

void gf_translatedPath(Path64& out, const Path64& src, int dx, int dy)
{
    out.resize(src.size());
    for (size_t i = 0; i < src.size(); ++i)
        out[i] = bvk::Point64(src[i].x + dx, src[i].y + dy);
}

void gf_squareLattice(Paths64& out, const int32_t box[6], const LightweightGrid& s)
{
    out.clear();
    if (s.width == 0)
        return;
    const int n = gridCount(box, s);
    // An odd width loses 1 um: 401 gives d = 200 and a pillar 400 wide.
    const int64_t d = int64_t(s.width * 0.5);
    const Path64 square = rectangle(-d, -d, d, d);
    out.reserve(size_t(2 * n + 1) * size_t(2 * n + 1));
    for (int i = -n; i <= n; ++i)
        for (int j = -n; j <= n; ++j)
            out.push_back(moved(square, int64_t(i) * s.dist, int64_t(j) * s.dist));
    placeInBox(out, box, s);
}

void gf_crossLattice(Paths64& out, const int32_t box[6], const LightweightGrid& s)
{
    out.clear();
    const int32_t reach = gf_boxDiagonal(box);
    if (s.width == 0 || reach == 0)
        return;
    const int n = gridCount(box, s);
    const int64_t c = int64_t(s.width * 0.5);
    const int64_t d = int64_t(reach * 0.5);
    const Path64 upright = rectangle(-c, -d, c, d);
    const Path64 lying = rectangle(-d, -c, d, c);
    bvk::ClipClipper clipper;
    // The middle pair goes in once here; the loop starts at 1, since k = 0 would add both walls
    // twice more.
    clipper.addSubject(lying);
    clipper.addSubject(upright);
    for (int k = 1; k <= n; ++k) {
        const int64_t shift = int64_t(k) * s.dist;
        clipper.addSubject(moved(upright, shift, 0));
        clipper.addSubject(moved(upright, -shift, 0));
        clipper.addSubject(moved(lying, 0, shift));
        clipper.addSubject(moved(lying, 0, -shift));
    }
    // The inner loops of this union are the gaps between the walls. They have to stay: dropping
    // them, as gf_layeredLattice() does with its holes, would fill the grid.
    clipper.execUnion(out, false);
    placeInBox(out, box, s);
}

void gf_layeredLattice(Paths64& out, const int32_t box[6], const LightweightGrid& s, int phase, int32_t thickness)
{
    out.clear();
    if (thickness <= 0 || s.dist <= 0)
        return;
    const int n = gridCount(box, s);
    const int64_t w = s.width;
    const int64_t d = int64_t(w * 0.5);
    const Path64 upright = rectangle(-d, -w, d, w);
    const Path64 lying = rectangle(-w, -d, w, d);
    // The shift grows by one thickness per layer, so the bars climb at 45 degrees, the two of a
    // pair in opposite directions. For dist 2000 and thickness 50, phase 0 gives -1000, phase 20
    // gives 0, where all four bars cross in the middle of the cell, and phase 39 gives 950.
    const int64_t shift = int64_t(phase) * thickness - int64_t(s.dist * 0.5);
    const Path64 bars[4] = {moved(lying, shift, 0), moved(lying, -shift, 0), moved(upright, 0, -shift),
                            moved(upright, 0, shift)};
    bvk::ClipClipper clipper;
    const int64_t reach = int64_t(n) * s.dist;
    for (int64_t t = -reach; t <= reach; t += s.dist)
        for (int64_t u = -reach; u <= reach; u += s.dist)
            for (const Path64& bar : bars)
                clipper.addSubject(moved(bar, t, u));
    clipper.execUnion(out, false);
    // Holes and degenerate loops of the union are no bars.
    for (Path64& path : out)
        if (gf_clipPathArea(path) < 0.01)
            path.clear();
    gf_dropEmptyPaths(out);
    placeInBox(out, box, s);
}

void gf_drainChannel(Paths64& region, const int32_t box[6], const LightweightGrid& s, int height)
{
    const double h = s.hole[2];
    // Half the chord of a circle of radius h at this height: radius 1000 at height 600 gives 800.
    // max() keeps a negative value out of sqrt.
    const double f = std::sqrt(std::max(0.0, h * h - double(height) * height));
    const double a = double(s.angle) * kDegreesToRadians;
    int32_t centre[2];
    boxCentre(centre, box);
    const int64_t cx = int64_t(centre[0]) + s.hole[0];
    const int64_t cy = int64_t(centre[1]) + s.hole[1];
    Path64 band;
    // Steep bands are spanned along y and flat ones along x, so from 0 to 90 degrees neither
    // divisor drops below about 0.7.
    if (s.angle > 45.f) {
        const int64_t v = 10 + int64_t((double(box[4]) - box[1]) * 0.5);
        const int64_t A = int64_t(f / std::sin(a));
        const int64_t B = int64_t(std::cos(a) * double(v) / std::sin(a));
        band = {{cx + A - B, cy + v}, {cx - B - A, cy + v}, {cx + B - A, cy - v}, {cx + B + A, cy - v}};
    } else {
        const int64_t v = 10 + int64_t((double(box[3]) - box[0]) * 0.5);
        // W is half the band measured along y, so that its width across stays 2 f: f = 800 at 45
        // degrees gives 1131. A is how far the centre line falls over v, which slopes the band
        // clockwise like the patterns.
        const int64_t W = int64_t(f / std::cos(a));
        const int64_t A = int64_t(std::sin(a) * double(v) / std::cos(a));
        band = {{cx - v, cy + A + W}, {cx - v, cy + A - W}, {cx + v, cy - W - A}, {cx + v, cy + W - A}};
    }
    region.push_back(std::move(band));
}
