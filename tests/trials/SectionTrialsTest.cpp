// Seeded trials of the part slicer's layer contours against the exact plane section
// (PlaneSection.h, which shares no step with the slicer): fine tubes and pins with tall thin
// wall facets, a pin standing in a ring listed either way round, cones, tilted tori, stacked
// plates and openscad's example models, at layer heights from 0.01 to 0.2 mm, with horizontal
// faces exactly on a cut height or 1e-6 mm beside one. Every layer's area must match and every
// loop of the section must be there with its orientation. The optimised pass of CI runs the
// full sweep; the sanitizer build runs a couple of trials.

#include "PlaneSection.h"
#include "geometry/MeshTypeBits.h"
#include "slicing/PartSlicer.h"
#include "tests/geometry/MeshFixtures.h"
#include "tests/libs/TrialShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Named, not anonymous: the folder's files share unity groups and use trial_shapes' names.
namespace section_trials {

using Points = std::vector<std::array<float, 3>>;
using Faces = std::vector<std::array<uint32_t, 3>>;
constexpr double kPi = 3.14159265358979323846;

#if defined(NDEBUG)
constexpr bool kOptimised = true;
constexpr unsigned kTrialsPerKind = 12;
constexpr int kMostPinFacets = 10000;
constexpr int kFineWallLayerUm = 50;
#else
// Repairing the CAD models takes minutes under the sanitizers: they run optimised only.
constexpr bool kOptimised = false;
constexpr unsigned kTrialsPerKind = 1;
constexpr int kMostPinFacets = 2000;
// Layers of 0.2 mm: the first still cuts segments shorter than a micrometre.
constexpr int kFineWallLayerUm = 200;
#endif

struct Body {
    std::string name;
    Points points;
    Faces faces;

    void append(const Body& other)
    {
        const uint32_t base = uint32_t(points.size());
        points.insert(points.end(), other.points.begin(), other.points.end());
        for (const auto& f : other.faces)
            faces.push_back({f[0] + base, f[1] + base, f[2] + base});
    }
};

// A closed prism between z0 and z1 over the ring of n points (x, y) at radius r(i), walls split
// into rows; the caps are fans around a centre vertex. inward turns the faces (a hole's wall).
void addWall(Body& b, const std::vector<std::array<double, 2>>& ring, double z0, double z1, int rows, bool inward)
{
    const uint32_t n = uint32_t(ring.size());
    const uint32_t base = uint32_t(b.points.size());
    for (int r = 0; r <= rows; ++r) {
        const double z = z0 + (z1 - z0) * r / rows;
        for (const auto& p : ring)
            b.points.push_back({float(p[0]), float(p[1]), float(z)});
    }
    for (int r = 0; r < rows; ++r)
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t a = base + uint32_t(r) * n + i, c = base + uint32_t(r) * n + (i + 1) % n;
            const uint32_t d = a + n, e = c + n;
            if (inward) {
                b.faces.push_back({a, e, c});
                b.faces.push_back({a, d, e});
            } else {
                b.faces.push_back({a, c, e});
                b.faces.push_back({a, e, d});
            }
        }
}

std::vector<std::array<double, 2>> circle(double r, int n, double phase)
{
    std::vector<std::array<double, 2>> out;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * kPi * i / n;
        out.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return out;
}

// A cylinder of n facets around from z0 to z1, its caps fans around the axis.
Body pin(double r, int n, double z0, double z1, int rows, double phase)
{
    Body b;
    addWall(b, circle(r, n, phase), z0, z1, rows, false);
    const uint32_t bottom = uint32_t(b.points.size());
    b.points.push_back({0.f, 0.f, float(z0)});
    b.points.push_back({0.f, 0.f, float(z1)});
    const uint32_t un = uint32_t(n), top = uint32_t(rows) * un;
    for (uint32_t i = 0; i < un; ++i) {
        b.faces.push_back({bottom, (i + 1) % un, i});
        b.faces.push_back({bottom + 1, top + i, top + (i + 1) % un});
    }
    return b;
}

// A tube of n facets around on both walls, its caps strips between the rings.
Body tube(double ro, double ri, int n, double z0, double z1, int rows, double phase)
{
    Body b;
    addWall(b, circle(ro, n, phase), z0, z1, rows, false);
    const uint32_t inner = uint32_t(b.points.size());
    addWall(b, circle(ri, n, phase), z0, z1, rows, true);
    const uint32_t un = uint32_t(n), top = uint32_t(rows) * un;
    for (uint32_t i = 0; i < un; ++i) {
        const uint32_t j = (i + 1) % un;
        b.faces.push_back({i, inner + i, inner + j});
        b.faces.push_back({i, inner + j, j});
        b.faces.push_back({top + i, top + j, inner + top + j});
        b.faces.push_back({top + i, inner + top + j, inner + top + i});
    }
    return b;
}

// A cone of n facets around, apex on the axis at z1.
Body cone(double r, int n, double z0, double z1, double phase)
{
    Body b;
    for (const auto& p : circle(r, n, phase))
        b.points.push_back({float(p[0]), float(p[1]), float(z0)});
    const uint32_t un = uint32_t(n);
    b.points.push_back({0.f, 0.f, float(z0)});
    b.points.push_back({0.f, 0.f, float(z1)});
    for (uint32_t i = 0; i < un; ++i) {
        b.faces.push_back({un, (i + 1) % un, i});
        b.faces.push_back({un + 1, i, (i + 1) % un});
    }
    return b;
}

// A torus of tube radius a around a ring of radius R, around x across facets.
Body torus(double R, double a, int around, int across)
{
    Body b;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            const double u = 2 * kPi * i / around, v = 2 * kPi * j / across;
            const double r = R + a * std::cos(v);
            b.points.push_back({float(r * std::cos(u)), float(r * std::sin(u)), float(a * std::sin(v))});
        }
    const auto at = [&](int i, int j) { return uint32_t((i % around) * across + j % across); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            b.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            b.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return b;
}

void transform(Body& b, const Eigen::Matrix3d& r, const Eigen::Vector3d& shift)
{
    for (auto& p : b.points) {
        const Eigen::Vector3d q = r * Eigen::Vector3d(p[0], p[1], p[2]) + shift;
        p = {float(q.x()), float(q.y()), float(q.z())};
    }
}

// The slicer's integer heights are trunc(10000 z) of a single-precision product; a z whose
// product rounds onto the next integer is moved by an ulp so that both sides class it alike.
void onHeightGrid(Body& b)
{
    for (auto& p : b.points) {
        float& z = p[2];
        for (int i = 0; i < 8 && std::trunc(10000.0f * z) != std::trunc(double(z) * 10000.0); ++i)
            z = std::nextafter(z, std::fabs(std::trunc(10000.0f * z)) > std::fabs(std::trunc(double(z) * 10000.0))
                                      ? (z > 0 ? 1e30f : -1e30f) : (z > 0 ? -1e30f : 1e30f));
    }
}

double lowestZ(const Body& b)
{
    double z = 1e300;
    for (const auto& p : b.points)
        z = std::min(z, double(p[2]));
    return z;
}

void lift(Body& b, double dz)
{
    for (auto& p : b.points)
        p[2] = float(double(p[2]) + dz);
}

// A height on the cut grid of layers of t micrometres (mm), or beside it by the offset asked.
double gridHeight(int t, int layer, double beside)
{
    return (double(t) * 10 * layer + double(t) * 5) / 10000.0 + beside;
}

double besideOf(std::mt19937& rng)
{
    const double choices[] = {0.0, 1e-6, -1e-6, 0.0, 0.37e-3};
    return choices[rng() % 5];
}

struct Trial {
    Body body;
    int thickness = 50; // um
};

// Fine walls next to horizontal faces: tubes and pins of up to 10,000 facets around, bottom and
// top on a cut height or beside it.
Trial fineTube(std::mt19937& rng, bool withHole)
{
    Trial t;
    const int thicknesses[] = {10, 20, 25, 50, 100, 200};
    t.thickness = thicknesses[rng() % 6];
    const int n = withHole ? int(360 + rng() % 2000) : int(500 + rng() % unsigned(kMostPinFacets - 500));
    const double ro = withHole ? std::uniform_real_distribution<double>(3.0, 8.0)(rng)
                               : std::uniform_real_distribution<double>(0.5, 3.0)(rng);
    const double ri = ro * std::uniform_real_distribution<double>(0.4, 0.85)(rng);
    const int first = int(rng() % 3);
    const double z0 = gridHeight(t.thickness, first, besideOf(rng));
    const double z1 = gridHeight(t.thickness, first + 2 + int(rng() % 40), besideOf(rng));
    const int rows = 1 + int(rng() % 2);
    const double phase = std::uniform_real_distribution<double>(0, 1)(rng);
    t.body = withHole ? tube(ro, ri, n, z0, z1, rows, phase) : pin(ro, n, z0, z1, rows, phase);
    std::ostringstream name;
    name << (withHole ? "tube " : "pin ") << ro << (withHole ? "/" + std::to_string(ri) : std::string()) << " mm, "
         << n << " facets, z " << z0 << "-" << z1 << ", " << t.thickness << " um layers";
    t.body.name = name.str();
    return t;
}

// A pin standing in a ring's hole, the pin's faces before or after the ring's.
Trial pinInRing(std::mt19937& rng)
{
    Trial t;
    t.thickness = 20 + 10 * int(rng() % 8);
    const int n = int(360 + rng() % 1500);
    const double z1 = gridHeight(t.thickness, int(8 + rng() % 20), besideOf(rng));
    const Body p = pin(2.0, n, 0.0, z1 + 1.0, 1, 0.1);
    const Body r = tube(7.0, 4.5, n, 0.0, z1, 1, 0.2);
    const bool pinFirst = rng() % 2;
    t.body.append(pinFirst ? p : r);
    t.body.append(pinFirst ? r : p);
    t.body.name = std::string(pinFirst ? "pin before ring" : "ring before pin") + ", " + std::to_string(n) + " facets";
    return t;
}

Trial coneTrial(std::mt19937& rng)
{
    Trial t;
    t.thickness = 10 + 10 * int(rng() % 20);
    const int n = int(64 + rng() % 4000);
    const double r = std::uniform_real_distribution<double>(0.5, 6.0)(rng);
    const double z1 = gridHeight(t.thickness, int(5 + rng() % 60), besideOf(rng));
    t.body = cone(r, n, 0.0, z1, 0.3);
    const bool upsideDown = rng() % 2;
    if (upsideDown)
        transform(t.body, Eigen::AngleAxisd(kPi, Eigen::Vector3d::UnitX()).toRotationMatrix(), {0, 0, z1});
    t.body.name = "cone r " + std::to_string(r) + ", " + std::to_string(n) + " facets" + (upsideDown ? ", apex down" : "");
    return t;
}

Trial tiltedTorus(std::mt19937& rng)
{
    Trial t;
    t.thickness = 10 + 10 * int(rng() % 20);
    const double a = std::uniform_real_distribution<double>(0.5, 3.0)(rng);
    const double R = a + std::uniform_real_distribution<double>(0.5, 6.0)(rng);
    t.body = torus(R, a, int(48 + rng() % 400), int(24 + rng() % 100));
    transform(t.body, trial_shapes::randomRotation(rng), {0, 0, 0});
    lift(t.body, 0.5 - lowestZ(t.body));
    t.body.name = "torus " + std::to_string(R) + "/" + std::to_string(a);
    return t;
}

// Plates of many facets around stacked on one another, each on a cut height or beside it.
Trial stackedPlates(std::mt19937& rng)
{
    Trial t;
    t.thickness = 10 + 10 * int(rng() % 20);
    double z = 0;
    int layer = 0;
    double r = std::uniform_real_distribution<double>(4.0, 8.0)(rng);
    const int plates = 2 + int(rng() % 4);
    for (int k = 0; k < plates; ++k) {
        layer += 1 + int(rng() % 6);
        const double top = gridHeight(t.thickness, layer, k + 1 == plates ? besideOf(rng) : 0.0);
        const int n = int(8 + rng() % 2000);
        t.body.append(k % 2 ? tube(r, r * 0.5, n, z, top, 1, 0.05 * k) : pin(r, n, z, top, 1, 0.05 * k));
        z = top;
        r *= std::uniform_real_distribution<double>(0.5, 0.95)(rng);
    }
    t.body.name = std::to_string(plates) + " stacked plates";
    return t;
}

Trial cadTrial(std::mt19937& rng)
{
    Trial t;
    t.thickness = 10 + 10 * int(rng() % 20);
    const auto& shapes = trial_shapes::cadShapes();
    const size_t pick = rng() % shapes.size();
    trial_shapes::Shape s = shapes[pick];
    const double scale = std::uniform_real_distribution<double>(0.3, 2.0)(rng);
    trial_shapes::place(s, scale, trial_shapes::randomRotation(rng), Eigen::Vector3d::Zero());
    for (const Eigen::Vector3d& p : s.points)
        t.body.points.push_back({float(p.x()), float(p.y()), float(p.z())});
    t.body.faces = s.triangles;
    lift(t.body, 0.1 - lowestZ(t.body));
    t.body.name = "openscad model " + std::to_string(pick) + " x" + std::to_string(scale);
    return t;
}

// The area centroid of a loop, in the unit of at(point).
template <class P, class At>
void centroid(double out[2], const std::vector<P>& points, const At& at)
{
    double a = 0, cx = 0, cy = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::array<double, 2> p = at(points[i]), q = at(points[(i + 1) % points.size()]);
        const double w = p[0] * q[1] - q[0] * p[1];
        a += w;
        cx += (p[0] + q[0]) * w;
        cy += (p[1] + q[1]) * w;
    }
    out[0] = a != 0 ? cx / (3 * a) : 0;
    out[1] = a != 0 ? cy / (3 * a) : 0;
}

double loopArea(const std::vector<bvk::Point<2, int>>& points)
{
    double a = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        const auto& q = points[(i + 1) % points.size()];
        a += 0.5 * (double(p.x) * q.y - double(q.x) * p.y);
    }
    return a * 1e-6; // mm^2
}

struct SlicedLoop {
    double area;  // signed, mm^2: holes negative
    double box[4]; // mm
    double centre[2]; // mm
    double perimeter = 0; // mm
};

std::vector<SlicedLoop> slicedLoops(const bvk::Contour<2, int>& contour)
{
    std::vector<SlicedLoop> out;
    const auto add = [&out](const bvk::Polyline<2, int>& line, double sign) {
        SlicedLoop l{sign * std::fabs(loopArea(line.points)), {1e300, 1e300, -1e300, -1e300}, {0, 0}};
        centroid(l.centre, line.points, [](const bvk::Point<2, int>& p) { return std::array<double, 2>{p.x * 1e-3, p.y * 1e-3}; });
        for (const auto& p : line.points) {
            l.box[0] = std::min(l.box[0], p.x * 1e-3);
            l.box[1] = std::min(l.box[1], p.y * 1e-3);
            l.box[2] = std::max(l.box[2], p.x * 1e-3);
            l.box[3] = std::max(l.box[3], p.y * 1e-3);
        }
        out.push_back(l);
    };
    for (const auto& polygon : contour.polygons) {
        add(polygon.outer, 1.0);
        for (const auto& hole : polygon.holes)
            add(hole, -1.0);
    }
    return out;
}

// The bound, 0.05 % or 0.002 mm2, plus a tenth of a micrometre along the outline: the
// contour comes on a micrometre grid, and a long thin loop (a tilted wall's sliver of 1.2 mm2
// with 17 mm of outline) moves by 0.003 mm2 when its points round 0.15 um the same way.
double tolerance(double area, double perimeter = 0) { return std::max(0.0005 * std::fabs(area), 0.002) + perimeter * 1e-4; }

// Loops of one side found on the other with the same turn, the area within the tolerance and
// the centroid within 3 um and what the area's difference may move it; the first unmatched
// one described, or empty.
template <class A, class B>
std::string unmatched(const std::vector<A>& from, const std::vector<B>& in, const char* what)
{
    for (const A& a : from) {
        if (std::fabs(a.area) <= 0.002)
            continue;
        bool found = false;
        for (const B& b : in) {
            bool near = (a.area > 0) == (b.area > 0) &&
                        std::fabs(a.area - b.area) <= tolerance(a.area, std::max(a.perimeter, b.perimeter));
            // The centroid moves with the area: a sliver's tip moves it along the sliver.
            const double extent = std::hypot(a.box[2] - a.box[0], a.box[3] - a.box[1]);
            const double shift = 0.003 + extent * std::fabs(a.area - b.area) / std::fabs(a.area);
            near = near && std::hypot(a.centre[0] - b.centre[0], a.centre[1] - b.centre[1]) <= shift;
            if (near) {
                found = true;
                break;
            }
        }
        if (!found) {
            std::ostringstream s;
            s << what << " loop of " << a.area << " mm2 at (" << a.box[0] << ", " << a.box[1] << ")-(" << a.box[2]
              << ", " << a.box[3] << ")";
            return s.str();
        }
    }
    return {};
}

struct Judged {
    int layers = 0;
    int wrong = 0;
    std::string first;
};

// Every cut height of the trial through the part slicer, judged against the exact section.
// linked: the mesh's vertex face lists and edge links are built, as an imported part's are.
Judged judge(const Trial& trial, bool withSimplification, bool linked = true)
{
    Judged out;
    Body body = trial.body;
    onHeightGrid(body);
    std::vector<P3> points;
    for (const auto& p : body.points)
        points.emplace_back(p[0], p[1], p[2]);
    bvk::Mesh3D mesh = makeMesh(points, body.faces);
    if (linked)
        mesh.rebuildTopology(nullptr);
    MeshSliceScratch scratch;
    scratch.cut.thickness = trial.thickness;
    if (!prepareMeshSlicingInto(scratch, &mesh, nullptr, false)) {
        out.first = "no cut heights";
        ++out.wrong;
        return out;
    }
    bvk::SliceCutOptions options = scratch.options;
    if (!withSimplification) {
        options.smpl_poly = 0;
        options.area = 0.f;
    }
    for (const int32_t h : scratch.layerHeights) {
        const plane_section::Section exact = plane_section::cut(body.points, body.faces, h);
        if (!exact.closed) {
            out.first = "the exact section does not close: not a closed mesh";
            ++out.wrong;
            return out;
        }
        std::vector<SlicedLoop> want;
        double perimeter = 0;
        for (const plane_section::Loop& l : exact.loops) {
            want.push_back({l.area * 1e-8, {l.box[0] * 1e-4, l.box[1] * 1e-4, l.box[2] * 1e-4, l.box[3] * 1e-4}, {0, 0}});
            centroid(want.back().centre, l.points, [](const std::array<double, 2>& p) { return std::array<double, 2>{p[0] * 1e-4, p[1] * 1e-4}; });
            for (size_t i = 0; i < l.points.size(); ++i) {
                const auto& p = l.points[i];
                const auto& q = l.points[(i + 1) % l.points.size()];
                want.back().perimeter += std::hypot(q[0] - p[0], q[1] - p[1]) * 1e-4;
            }
            perimeter += want.back().perimeter;
        }
        bvk::Contour<2, int> contour;
        contour.flag = 1;
        sliceMeshAtHeight(scratch, contour, mesh, options, h, kMeshOffsetBit | kMeshHatchBit | kMeshBooleanBit);
        const std::vector<SlicedLoop> got = slicedLoops(contour);
        double area = 0;
        for (const SlicedLoop& l : got)
            area += l.area;
        const double exactArea = exact.area * 1e-8;
        ++out.layers;
        std::string fault;
        if (withSimplification) {
            // Simplification moves no point of the outline further than its tolerance.
            const double bound = perimeter * options.smpl_poly * 1e-3 + tolerance(exactArea, perimeter);
            if (std::fabs(area - exactArea) > bound)
                fault = "area beyond the simplification's bound";
            else {
                // Loops the hole filter or the simplification may drop count at most; the
                // loops clear of both must be there.
                const double simplified = perimeter * options.smpl_poly * 1e-3;
                int wantCount = 0, wantBig = 0, gotCount = 0;
                for (const SlicedLoop& l : want) {
                    wantCount += std::fabs(l.area) > 0.002;
                    wantBig += l.area > 0.002 + simplified || -l.area > 2 * options.area + simplified;
                }
                for (const SlicedLoop& l : got)
                    gotCount += std::fabs(l.area) > 0.002;
                if (gotCount < wantBig || gotCount > wantCount)
                    fault = "loops lost or added";
            }
        } else if (std::fabs(area - exactArea) > tolerance(exactArea, perimeter)) {
            fault = "area";
        } else {
            fault = unmatched(want, got, "exact");
            if (fault.empty())
                fault = unmatched(got, want, "sliced");
        }
        if (fault.empty())
            continue;
        if (++out.wrong == 1) {
            std::ostringstream s;
            s << trial.body.name << ": at " << h / 10000.0 << " mm " << area << " mm2 against " << exactArea << " ("
              << exact.loops.size() << " loops, " << got.size() << " sliced): " << fault;
            const auto list = [&s](const char* what, const std::vector<SlicedLoop>& loops) {
                for (size_t i = 0; i < loops.size() && i < 12; ++i)
                    s << "\n  " << what << " " << loops[i].area << " mm2 at (" << loops[i].centre[0] << ", "
                      << loops[i].centre[1] << ")";
            };
            list("exact", want);
            list("sliced", got);
            out.first = s.str();
        }
    }
    return out;
}

using Maker = Trial (*)(std::mt19937&);

struct Kind {
    const char* name;
    Maker make;
    unsigned seed;
};

Trial fineTubeTrial(std::mt19937& rng) { return fineTube(rng, true); }
Trial finePinTrial(std::mt19937& rng) { return fineTube(rng, false); }

const Kind kKinds[] = {{"tube", fineTubeTrial, 1},  {"pin", finePinTrial, 2},   {"pin in ring", pinInRing, 3},
                       {"cone", coneTrial, 4},      {"torus", tiltedTorus, 5},  {"plates", stackedPlates, 6},
                       {"cad", cadTrial, 7}};

class SectionTrials : public ::testing::TestWithParam<Kind> {};

TEST_P(SectionTrials, EveryLayerIsTheExactSection)
{
    const Kind& kind = GetParam();
    if (kind.make == cadTrial && !kOptimised)
        GTEST_SKIP() << "the CAD models run in the optimised build";
    std::mt19937 rng(kind.seed);
    int layers = 0, wrong = 0;
    for (unsigned i = 0; i < kTrialsPerKind; ++i) {
        const Trial trial = kind.make(rng);
        const Judged exact = judge(trial, false);
        const Judged usual = judge(trial, true);
        layers += exact.layers;
        wrong += exact.wrong + usual.wrong;
        EXPECT_EQ(exact.wrong, 0) << exact.first;
        EXPECT_EQ(usual.wrong, 0) << "with the default simplification: " << usual.first;
    }
    std::printf("[ TRIALS   ] %s: %u trials, %d layers, %d wrong\n", kind.name, kTrialsPerKind, layers, wrong);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SectionTrials, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A tube 7/4.5 mm and a pin of 3 mm, 720 facets around, and a pin and a hole of 1 mm with
// 10,000 facets, 8 mm tall: next to the caps the cut segments of the tall thin wall facets are
// shorter than a micrometre. Chained
// by coordinates, the first and last layers filled the tube's hole (153.8 mm2 against 90.32)
// and lost half the pin; the chains must follow the faces' corners, with or without the
// mesh's edge links.
TEST(SectionOfFineWalls, TubeAndPinOf720FacetsKeepEveryLayer)
{
    struct Case {
        const char* name;
        Body body;
        int layerUm;
        bool sanitized; // also run in the sanitizer build
    } cases[] = {{"tube 7/4.5 mm", tube(7.0, 4.5, 720, 0.0, 8.0, 1, 0.0), kFineWallLayerUm, true},
                 {"pin r 3 mm", pin(3.0, 720, 0.0, 8.0, 1, 0.0), kFineWallLayerUm, true},
                 {"pin of 1 mm, 10,000 facets", pin(0.5, 10000, 0.0, 8.0, 1, 0.0), 200, false},
                 {"hole of 1 mm, 10,000 facets", tube(1.5, 0.5, 10000, 0.0, 8.0, 1, 0.0), 200, false}};
    for (Case& c : cases)
        for (bool linked : {true, false}) {
            if (!c.sanitized && !kOptimised)
                continue;
            c.body.name = std::string(c.name) + (linked ? "" : ", no edge links");
            Trial t;
            t.body = c.body;
            t.thickness = c.layerUm;
            const Judged j = judge(t, false, linked);
            EXPECT_EQ(j.wrong, 0) << j.first;
            EXPECT_EQ(j.layers, 8000 / c.layerUm) << c.body.name;
        }
}

} // namespace section_trials
