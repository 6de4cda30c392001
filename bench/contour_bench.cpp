// Union and offset of one generated layer of 10,000 contours (rectangles and circles),
// through the contour layer and through Clipper called directly on the same paths.

#include "BenchSupport.h"
#include "geometry/ContourBooleans.h"
#include "geometry/ContourOffsets.h"
#include "geometry/PointHelpers.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Contour = bvk::Contour<2, int>;
using Pts = std::vector<bvk::Point<2, int>>;

constexpr int kContours = 10000;
constexpr int kField = 500000;    // micrometres
constexpr int kCirclePoints = 64;
// The direct calls read element 0 as the inset distance and element 2 as the miter limit, so both
// offset benchmarks take their settings from here.
const bvk::ClipOffsetParam kInset = {100, 100, 2, 0, 0};

struct Layer
{
    std::vector<Contour> contours;
    ClipperLib::Paths paths; // the same outer loops for the direct calls
};

// Built on the first call and shared from then on. Each benchmark calls it before its timed loop,
// so generation stays off the clock, and the fixed seed gives every benchmark the same shapes.
const Layer& layer()
{
    static const Layer generated = [] {
        Layer l;
        std::mt19937 rng(20261213);
        std::uniform_int_distribution<int> pos(0, kField), size(1000, 8000);
        l.contours.resize(kContours);
        for (int i = 0; i < kContours; ++i) {
            // All four numbers are drawn for circles too, though these ignore h, so each contour
            // uses up the same draws whatever its shape.
            const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            Pts pts;
            if (i % 2 == 0) {
                pts = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
            } else {
                for (int k = 0; k < kCirclePoints; ++k) {
                    const double t = 2.0 * M_PI * k / kCirclePoints;
                    // The cast cuts toward zero: with w = 1000 and k = 8 the offset is 500 *
                    // 0.7071 = 353.55, stored as 353.
                    pts.emplace_back(x + int(w * 0.5 * std::cos(t)), y + int(w * 0.5 * std::sin(t)));
                }
            }
            bvk::Path64 path;
            gf_pathFromPoints2i(path, pts);
            l.contours[size_t(i)].addOuterPath(path);
            ClipperLib::Path direct;
            // Read back from the stored contour rather than from pts, so Clipper gets exactly the
            // points the contour layer holds. This needs addOuterPath to have left a polygon.
            for (const bvk::Point<2, int>& p : l.contours[size_t(i)].polygons.front().outer.points)
                direct.emplace_back(p.x, p.y);
            l.paths.push_back(std::move(direct));
        }
        return l;
    }();
    return generated;
}

void setRate(benchmark::State& state)
{
    state.counters["contours/s"] = benchmark::Counter(kContours, benchmark::Counter::kIsIterationInvariantRate);
}

// Both halves of the layer united into one contour.
void BM_UnionContour(benchmark::State& state)
{
    const Layer& l = layer();
    for (auto _ : state) {
        // unite leaves its result in a, so both operands must be rebuilt for each iteration, off
        // the clock. Contours 0 to 4999 go to a, the rest to b.
        state.PauseTiming();
        Contour a, b;
        for (int i = 0; i < kContours; ++i)
            Contour::appendCopy(i < kContours / 2 ? a : b, l.contours[size_t(i)]);
        state.ResumeTiming();
        Contour::unite(a, b);
        benchmark::DoNotOptimize(a.polygons.size());
    }
    setRate(state);
}

// Clipper takes all paths as subjects of a single union, not as two halves. The non-zero rule
// keeps areas covered twice by like-wound paths filled, where even-odd would cut holes.
void BM_UnionClipper(benchmark::State& state)
{
    const Layer& l = layer();
    for (auto _ : state) {
        ClipperLib::Clipper c;
        c.AddPaths(l.paths, ClipperLib::ptSubject, true);
        ClipperLib::PolyTree tree;
        c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(tree.Total());
    }
    setRate(state);
}

// Every contour inset by 100 micrometres on its own.
void BM_OffsetContour(benchmark::State& state)
{
    const Layer& l = layer();
    Contour dst, rejected;
    for (auto _ : state) {
        size_t kept = 0;
        for (const Contour& c : l.contours)
            kept += c.offsetInto(dst, rejected, kInset);
        benchmark::DoNotOptimize(kept);
    }
    setRate(state);
}

// Each path gets its own ClipperOffset, because paths added to one object come out merged where
// they overlap. kept counts the paths that leave at least one outline.
void BM_OffsetClipper(benchmark::State& state)
{
    const Layer& l = layer();
    for (auto _ : state) {
        size_t kept = 0;
        for (const ClipperLib::Path& path : l.paths) {
            ClipperLib::ClipperOffset offset(kInset[2], 0.0);
            offset.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
            ClipperLib::Paths out;
            offset.Execute(out, -double(kInset[0]));
            kept += !out.empty();
        }
        benchmark::DoNotOptimize(kept);
    }
    setRate(state);
}

// A first run pays the page faults of fresh memory; a longer run keeps that out of the ratio.
BENCHMARK(BM_UnionContour)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_UnionClipper)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OffsetContour)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OffsetClipper)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Keeps each benchmark's CPU time per iteration for the ratios printed at the end; CPU time
// rather than wall time, since other builds may share the machine.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Keyed by the bare function name, without the min_time and real_time suffixes, which is what
    // main looks up. The values are in each benchmark's display unit, here milliseconds, so a
    // ratio holds only between benchmarks registered with the same unit.
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Aggregate rows such as mean and median are skipped. With repetitions, the last one
        // overwrites the earlier ones.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* op : {"Union", "Offset"}) {
        const auto ours = reporter.seconds.find(std::string("BM_") + op + "Contour");
        const auto direct = reporter.seconds.find(std::string("BM_") + op + "Clipper");
        // A command-line filter can leave out either benchmark, and then no ratio is printed. For
        // example, 60 ms against 50 ms prints 1.20, meaning the contour layer took a fifth longer.
        if (ours != reporter.seconds.end() && direct != reporter.seconds.end() && direct->second > 0)
            std::printf("%s: contour layer / direct Clipper = %.2f (CPU time)\n", op, ours->second / direct->second);
    }
    benchmark::Shutdown();
    return 0;
}
