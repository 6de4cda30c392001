#pragma once

#include "geometry/Primitive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bvk {

template <int N, typename T>
struct Polyline;

// Kind bits of a polyline, and the kinds in use.
enum PolylineKind : uint8_t {
    kPolylineOpen = 1,
    kPolylineClosed = 2,
    kPolylineCcw = 4,
    kPolylineCw = 8,
    kPolylineHatch = 0,
    kPolylineUnset = kPolylineOpen,
    kPolylineLine = kPolylineOpen | kPolylineCcw,     // 5
    kPolylineOuter = kPolylineClosed | kPolylineCcw,  // 6
    kPolylineInner = kPolylineClosed | kPolylineCw,   // 10
};

// A loop, open path or hatch set in micrometres.
template <>
struct Polyline<2, int>
{
    Primitive<2, 2, int> box;
    std::vector<Point<2, int>> points;
    float area = 0.0f; // square millimetres: > 0 outer loop, < 0 hole, 0 open
    int16_t tag = 0;
    uint8_t kind = kPolylineUnset;
    uint8_t spare = 0; // neither copied nor swapped

    Polyline() = default;
    Polyline(const Polyline& o);
    Polyline(Polyline&& o) noexcept;
    Polyline& operator=(const Polyline& o);
    Polyline& operator=(Polyline&& o) noexcept;

    bool isClosed() const { return (kind & kPolylineClosed) != 0; }
    // At least 3 points when closed, 2 otherwise.
    bool isUsable() const { return points.size() >= (isClosed() ? 3u : 2u); }

    // Fixes area and orientation from the kind and recomputes the box.
    void normalize();
    // Box from the points; the point storage is shrunk to fit.
    void updateBox();
    void swap(Polyline& o) noexcept;
    // Thins the points in place; box and area are left as they are.
    void reducePoints(int tolerance, int64_t minDistance2);
};

// The same record in millimetres (imported and cached slice stacks).
template <>
struct Polyline<2, float>
{
    Primitive<2, 2, float> box;
    std::vector<Point<2, float>> points;
    float area = 0.0f;
    int16_t tag = 0;
    uint8_t kind = kPolylineUnset;
    uint8_t spare = 0; // not copied

    Polyline() = default;
    Polyline(const Polyline& o);
    Polyline(Polyline&& o) noexcept = default;
    Polyline& operator=(const Polyline& o);
    Polyline& operator=(Polyline&& o) noexcept = default;

    bool isClosed() const { return (kind & kPolylineClosed) != 0; }
    // Empties box and points; area, tag and kind stay.
    void reset();
    // Three or more points: a last point within 0.005 mm of the first becomes the first,
    // else the first point is appended.
    void close();
    // Shoelace area in mm^2, positive for counter-clockwise order; with four or more points a
    // last point within 0.005 mm of the first is removed and closed (when given) set to true.
    double signedArea(bool* closed = nullptr);
    // Box from the points; the point storage is shrunk to fit.
    void refreshBox();
};

} // namespace bvk

// Three or more points: a last point within 0.005 mm of the first on both axes is set onto it,
// else the first point is appended. Fewer points stay as they are.
void gf_closeRing2f(std::vector<bvk::Point<2, float>>& points);
// Shoelace area in double, positive for counter-clockwise order; 0 below three points. A
// repeated closing point adds nothing.
double gf_signedArea2f(const std::vector<bvk::Point<2, float>>& points);
// Sum of the segment lengths in millimetres; closed adds the closing segment; 0 below two points.
double gf_polylineLength2f(const bvk::Point<2, float>* points, size_t count, bool closed);
// Millimetres to micrometres, truncated toward zero.
void gf_pointsMmToUm(std::vector<bvk::Point<2, int>>& out, const std::vector<bvk::Point<2, float>>& points);
// v truncated toward zero; values beyond int32 are clamped rather than overflowing, NaN gives 0.
int32_t gf_truncToInt32(double v);

// Moves the usable polylines of src, in order, to the end of dst; src ends empty.
void gf_keepUsablePolylines(std::vector<bvk::Polyline<2, int>>& dst, std::vector<bvk::Polyline<2, int>>& src);
