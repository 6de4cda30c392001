#pragma once

// The build platform: the current platform parameter set and everything derived from it (plate
// outline, scan fields, boundary lines and bands, filleted corners, bolts, ruler grids), the check
// of the layout's parts against it, and its drawing.
//
// Threads: rebuild, rulerStep and the drawing run on the GUI thread, which alone changes param.
// rebuild builds the derived geometry aside and swaps it in under the platform lock, so
// checkParts (layout thread, jobs, GUI) and the queries (any thread) never meet half-built
// containers; they read only the copies rebuild took, never param. checkParts computes the check
// state aside and publishes it whole under the lock. Code on another thread that reads the
// exposed lists directly holds readLock() meanwhile.

#include "geometry/Point.h"
#include "geometry/Primitive.h"
#include "params/BenchParam.h"
#include "scene/GlMeshBuffer.h"

#include <pthread.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace bvk {

using Segment2f = Primitive<2, 2, float>;

struct ScanField {
    std::vector<Segment2f> label;
    std::vector<Point<2, float>> cell;
    std::vector<uint8_t> lasers;
    Primitive<2, 2, int> cellBoxUm;
    Primitive<2, 2, float> cellBox;
    Point<2, float> centre;
    uint8_t number = 0;
    uint8_t belowFlag = 0;
    uint8_t tallFlag = 0;
    uint8_t touchFlag = 0;
};

struct BenchBolt {
    Point<2, float> position;
    float radius = 0.f;
    uint8_t hit = 0;

    // A disc of the given radius at the bolt; GUI thread.
    void draw(float discRadius) const;
};

struct BenchCorner {
    GlMeshBuffer mesh;
    int32_t centreX = 0; // fillet centre, micrometres
    int32_t centreY = 0;
    Primitive<2, 2, int> cornerBoxUm;
    uint8_t index = 0;
    uint8_t hit = 0;
    Primitive<2, 2, float> cornerBox;
    std::vector<Point<2, float>> cutRegion;

    BenchCorner() = default;
    BenchCorner(BenchCorner&& other) noexcept;
    BenchCorner& operator=(BenchCorner&& other) noexcept;

    // The cut-away piece on the plate; GUI thread.
    void draw();
};

struct BenchBand {
    Segment2f edges[2];
};

struct TexVertex {
    float u = 0.f;
    float v = 0.f;
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
};

// A reader-writer lock that lets a waiting writer in before new readers: slicing workers that
// trim path after path must not starve a rebuild on the GUI thread.
class PlatformLock
{
public:
    PlatformLock();
    ~PlatformLock();
    PlatformLock(const PlatformLock&) = delete;
    PlatformLock& operator=(const PlatformLock&) = delete;

    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    pthread_rwlock_t m_lock;
};

class Bench3D
{
public:
    std::vector<BenchBand> bands;
    std::vector<Segment2f> boundaryLines;
    std::map<int8_t, ScanField> fields;
    std::vector<BenchBolt> bolts;
    std::vector<BenchCorner> corners;
    BenchParam param;
    Primitive<3, 2, float> plateBox;
    Primitive<2, 2, int> plateBoxUm;
    int64_t circleRadiusSq = 0;
    int64_t filletRadiusSq = 0;
    uint8_t outsideFlag = 0;
    std::vector<Segment2f> axisSymbol;
    std::vector<Point<2, float>> boltOutline;
    std::vector<Segment2f> outline;
    GlMeshBuffer cageBuffer;
    GlMeshBuffer slabBuffer;
    GlMeshBuffer arrowBuffer;
    std::vector<Segment2f> sliceGrid;
    std::vector<Segment2f> layoutGrid;
    std::vector<int32_t> crossedBands;
    std::vector<int32_t> crossedLines;
    std::vector<TexVertex> logoStrip;
    uint8_t checkResult = 0;

    // Created (and rebuilt) on first use, kept until exit.
    static Bench3D* instance();

    Bench3D(const Bench3D&) = delete;
    Bench3D& operator=(const Bench3D&) = delete;

    // GUI thread: everything derived from param again, then checkParts.
    void rebuild();
    // Any thread: the parts of the store against the platform; the result in checkResult.
    void checkParts();
    void clearChecks();
    // 0 nothing wrong; else 1 when out-of-bounds parts are allowed, 2 when not.
    int fieldMode() const;
    // The field whose scope square holds the box, nearest centre first; 0 for none.
    uint8_t fieldForBox(const Primitive<3, 2, float>& box) const;
    Point<3, float> nearestField(const Point<3, float>& p) const;
    // (field number, laser slot) for every field in number order.
    void scanFieldSlots(std::vector<std::pair<int32_t, int32_t>>& out) const;
    bool isOnPlatform(const Point<2, int>& p) const;
    // All nine points p + (i, j) * step, i, j in {-1, 0, 1}, on the plate.
    bool squareOnPlatform(const Point<2, float>& p, float step) const;
    // Trims a layer path (micrometres) to the plate; true when all of it was dropped. Safe on
    // many threads at once.
    bool trimToPlatform(std::vector<Point<2, int>>& path, const Primitive<2, 2, int>& box) const;
    // GUI thread: the ruler step for a camera distance; true when the current page's grid
    // lines were rebuilt.
    bool rulerStep(double distance, bool force);
    // The step chosen last, millimetres (1 before the first call).
    static double currentRulerStep();

    // GUI thread, GL context current.
    void draw();
    void drawFields();
    void drawHighlights();
    void drawPlate();
    void drawOriginAxes();

    // Held by code on other threads while it reads the exposed lists.
    std::shared_lock<PlatformLock> readLock() const { return std::shared_lock<PlatformLock>(m_lock); }

private:
    Bench3D();

    // What the checks and queries read of param, as the last rebuild took it.
    struct Taken {
        float width = 0.f;
        float depth = 0.f;
        bool circular = false;
        bool single = true;
        bool multi = false;
        bool boundary = false;
        float scope = 0.f;
    };
    struct Checks;

    bool onPlatformLocked(const Point<2, int>& p) const;
    void computeChecks(Checks& out) const;

    mutable PlatformLock m_lock;
    // One check at a time, so that an older result never lands over a newer one.
    std::mutex m_checkRun;
    uint64_t m_generation = 0;
    Taken m_taken;
};

// Process-wide pointer to Bench3D::param, set once by the constructor.
extern const BenchParam* currentBenchParam;

} // namespace bvk

// '0'-'9' for 0-9, 'A'-'Z' for 10-35, then 'a' + (n - 36).
char gf_indexToAlnum(int n);
bvk::Primitive<2, 2, float> gf_squareAround(const bvk::Point<2, float>& p, float r);
// Axis lines in the X, Y and Z colours from (x, y, z); GUI thread.
void gf_glAxes(float length, float x, float y, float z);
// One quad standing on the segment from z0 to z1.
void gf_glSegmentWall(const bvk::Primitive<2, 2, float>& s, float z0, float z1);
