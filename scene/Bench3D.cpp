#include "scene/Bench3D.h"

#include "external/ClipClipper.h"
#include "foundation/ViewSettings.h"
#include "geometry/Math3D.h"
#include "geometry/Polyline.h"
#include "geometry/RingTools.h"
#include "geometry/StrokeFont.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/PartsManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace bvk {

const BenchParam* currentBenchParam = nullptr;

namespace {

using Ring2 = std::vector<Point<2, float>>;

double g_rulerStep = 1.0;
double g_lastRulerStep = 0.0;

int32_t toUm(float mm)
{
    return int32_t(mm * 1000.f);
}

Primitive<2, 2, int> boxToUm(const Primitive<2, 2, float>& box)
{
    return {toUm(box.x0), toUm(box.y0), toUm(box.x1), toUm(box.y1)};
}

Path64 ringToPath(const Ring2& ring)
{
    std::vector<Point<2, int>> um;
    gf_pointsMmToUm(um, ring);
    Path64 path;
    path.reserve(um.size());
    for (const Point<2, int>& p : um)
        path.emplace_back(p.x, p.y);
    return path;
}

Ring2 pathToRing(const Path64& path)
{
    Ring2 ring;
    ring.reserve(path.size());
    for (const Point64& p : path)
        ring.emplace_back(float(double(p.x) * 0.001), float(double(p.y) * 0.001));
    return ring;
}

Segment2f segment(float x0, float y0, float x1, float y1)
{
    Segment2f s;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    return s;
}

// Vertical lines at xs, then horizontal ones at ys: chords of the W x H ellipse on a round
// plate, full plate-length lines on a rectangular one.
void appendLines(std::vector<Segment2f>& out, const std::vector<float>& xs, const std::vector<float>& ys, float w,
                 float h, bool circular)
{
    for (float x : xs) {
        const float half = circular ? (h / w) * std::sqrt(std::max(0.f, (w / 2) * (w / 2) - x * x)) : h / 2;
        out.push_back(segment(x, -half, x, half));
    }
    for (float y : ys) {
        const float half = circular ? (w / h) * std::sqrt(std::max(0.f, (h / 2) * (h / 2) - y * y)) : w / 2;
        out.push_back(segment(-half, y, half, y));
    }
}

void addPosition(std::vector<float>& list, float value, float plateEdge)
{
    if (std::fabs(value - plateEdge) < 1.f)
        return;
    for (float v : list)
        if (std::fabs(v - value) < 1.f)
            return;
    list.push_back(value);
}

bool boxesOverlapXY(const Primitive<2, 2, float>& a, const Primitive<3, 2, float>& b)
{
    return !b.isEmpty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool containsBox(const Primitive<2, 2, int>& outer, const Primitive<2, 2, int>& inner)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

bool boxContains(const Primitive<2, 2, int>& box, const Point<2, int>& p)
{
    return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
}

// A part's mesh vertices under its placement, any beyond the circle of squared radius r2.
bool leavesCircle(const Part3D& part, float r2)
{
    const MeshData3D* entry = part.entry;
    if (!entry)
        return false;
    const bool identity = gf_isIdentity4(part.trfm);
    for (const Mesh3D::Vertex& v : entry->mesh.vertices) {
        const Point<3, float> p = identity ? v.position : gf_transformPoint4(part.trfm, v.position);
        if (p.x * p.x + p.y * p.y > r2)
            return true;
    }
    return false;
}

bool crossesLine(const Segment2f& line, const Primitive<3, 2, float>& box)
{
    if (std::fabs(line.y0 - line.y1) < 1.f)
        return box.y0 < line.y0 && line.y0 < box.y1;
    if (std::fabs(line.x0 - line.x1) < 1.f)
        return box.x0 < line.x0 && line.x0 < box.x1;
    return false;
}

void buildCorner(BenchCorner& corner, uint8_t index, const Primitive<3, 2, float>& plate, float r)
{
    corner.index = index;
    Primitive<2, 2, float>& b = corner.cornerBox;
    float cx = 0.f;
    float cy = 0.f;
    switch (index) {
    case 0:
        b = segment(plate.x0, plate.y0, plate.x0 + r, plate.y0 + r);
        cx = plate.x0 + r;
        cy = plate.y0 + r;
        break;
    case 1:
        b = segment(plate.x0, plate.y1 - r, plate.x0 + r, plate.y1);
        cx = plate.x0 + r;
        cy = plate.y1 - r;
        break;
    case 2:
        b = segment(plate.x1 - r, plate.y1 - r, plate.x1, plate.y1);
        cx = plate.x1 - r;
        cy = plate.y1 - r;
        break;
    default:
        b = segment(plate.x1 - r, plate.y0, plate.x1, plate.y0 + r);
        cx = plate.x1 - r;
        cy = plate.y0 + r;
        break;
    }
    corner.cornerBoxUm = boxToUm(b);
    corner.centreX = toUm(cx);
    corner.centreY = toUm(cy);
    const Ring2 square = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
    Ring2 circle;
    gf_ringPolygon2f(circle, 2 * r, 2 * r, 36, false);
    for (Point<2, float>& p : circle) {
        p.x += cx;
        p.y += cy;
    }
    ClipClipper clipper;
    clipper.addSubject(ringToPath(square));
    clipper.addClip(ringToPath(circle));
    Paths64 result;
    corner.cutRegion.clear();
    if (clipper.execDifference(result) && !result.empty())
        corner.cutRegion = pathToRing(result.front());
    corner.mesh.release();
}

} // namespace

PlatformLock::PlatformLock()
{
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&m_lock, &attr);
    pthread_rwlockattr_destroy(&attr);
}

PlatformLock::~PlatformLock()
{
    pthread_rwlock_destroy(&m_lock);
}

void PlatformLock::lock()
{
    pthread_rwlock_wrlock(&m_lock);
}

void PlatformLock::unlock()
{
    pthread_rwlock_unlock(&m_lock);
}

void PlatformLock::lock_shared()
{
    pthread_rwlock_rdlock(&m_lock);
}

void PlatformLock::unlock_shared()
{
    pthread_rwlock_unlock(&m_lock);
}

BenchCorner::BenchCorner(BenchCorner&& other) noexcept
{
    *this = std::move(other);
}

BenchCorner& BenchCorner::operator=(BenchCorner&& other) noexcept
{
    mesh.swap(other.mesh);
    centreX = other.centreX;
    centreY = other.centreY;
    cornerBoxUm = other.cornerBoxUm;
    index = other.index;
    hit = other.hit;
    cornerBox = other.cornerBox;
    cutRegion.swap(other.cutRegion);
    return *this;
}

// The check state of one checkParts run, built aside and published whole.
struct Bench3D::Checks {
    std::vector<uint8_t> below, tall, touch;
    std::vector<int32_t> lines, crossedBands;
    std::vector<uint8_t> boltHits, cornerHits;
    uint8_t outside = 0;
    uint8_t result = 0;
};

Bench3D::Bench3D()
{
    plateBox.reset();
    param.resetDefaults();
    currentBenchParam = &param;
    rebuild();
}

Bench3D* Bench3D::instance()
{
    static Bench3D* bench = new Bench3D; // never deleted: threads may still ask at exit
    return bench;
}

double Bench3D::currentRulerStep()
{
    return g_rulerStep;
}

void Bench3D::rebuild()
{
    param.fixSingle();
    const Primitive<3, 2, float> plate = param.box();
    const float w = plate.x1 - plate.x0;
    const float h = plate.y1 - plate.y0;
    Taken taken;
    taken.width = w;
    taken.depth = h;
    taken.circular = param.shape == 1;
    taken.single = param.single;
    taken.multi = std::llabs(param.numX) + std::llabs(param.numY) > 2;
    taken.boundary = param.boundary;
    taken.scope = param.scope;

    const Primitive<2, 2, int> plateUm(toUm(plate.x0), toUm(plate.y0), toUm(plate.x1), toUm(plate.y1));
    const float radiusSqMm = w * w * 0.25f + 0.001f;
    const int64_t radiusSq = int64_t(double(radiusSqMm) * 1000.0 * 1000.0);
    const int64_t filletUm = int64_t(int32_t(param.fillet * 1000.f));
    BaseSettings::instance().logoSize = std::max(param.sizeZ * 0.1f, 10.f);

    // Plate outline, and the round plate in micrometres for clipping the fields.
    std::vector<Segment2f> newOutline;
    Ring2 ring;
    Path64 circleUm;
    if (taken.circular) {
        gf_ringPolygon2f(ring, w, h, 180, false);
        circleUm = ringToPath(ring);
    } else {
        gf_ringRectangle2f(ring, w, h, false);
    }
    if (ring.size() >= 2) {
        for (size_t i = 0; i + 1 < ring.size(); ++i)
            newOutline.push_back(segment(ring[i].x, ring[i].y, ring[i + 1].x, ring[i + 1].y));
        newOutline.push_back(segment(ring.back().x, ring.back().y, ring.front().x, ring.front().y));
    }

    std::map<int8_t, ScanField> newFields;
    std::vector<Segment2f> newAxis;
    int j = 0;
    // Field numbers are signed bytes: a larger grid is outside the model and stops at 127.
    for (int i = 0; i < param.numX && j < 127; ++i) {
        for (int k = 0; k < param.numY && j < 127; ++k) {
            ++j;
            ScanField& f = newFields[int8_t(j)];
            f.number = uint8_t(j);
            f.centre = {plate.x0 + float(i) * (param.sizeX + param.gapX) + param.sizeX / 2,
                        plate.y0 + float(k) * (param.sizeY + param.gapY) + param.sizeY / 2};
            for (int s = 0; s < param.galva; ++s)
                f.lasers.push_back(uint8_t(s));
            f.cellBox = segment(f.centre.x - param.sizeX / 2, f.centre.y - param.sizeY / 2,
                                f.centre.x + param.sizeX / 2, f.centre.y + param.sizeY / 2);
            f.cellBoxUm = boxToUm(f.cellBox);
            const Primitive<2, 2, float>& c = f.cellBox;
            f.cell = {{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}};
            if (taken.circular) {
                ClipClipper clipper;
                clipper.addSubject(ringToPath(f.cell));
                clipper.addClip(circleUm);
                Paths64 result;
                if (clipper.execIntersection(result) && !result.empty())
                    f.cell = pathToRing(result.front());
            }
            const float m = std::min(param.sizeX, param.sizeY);
            if (newAxis.empty()) {
                const float len = m * 0.4f;
                newAxis.push_back(segment(0, 0, len, 0));
                newAxis.push_back(segment(0, 0, 0, len));
                std::vector<Segment2f> glyph;
                const float cellX[4] = {1.1f * len, 0, 0.1f * len, 0.1f * len};
                strokeGlyph('X', glyph, cellX);
                newAxis.insert(newAxis.end(), glyph.begin(), glyph.end());
                const float cellY[4] = {0, 1.1f * len, 0.1f * len, 0.1f * len};
                strokeGlyph('Y', glyph, cellY);
                newAxis.insert(newAxis.end(), glyph.begin(), glyph.end());
            }
            const float cellLabel[4] = {f.centre.x, f.centre.y, m * 0.125f, m * 0.125f};
            strokeGlyph(gf_indexToAlnum(j), f.label, cellLabel);
        }
    }

    std::vector<BenchBolt> newBolts;
    newBolts.reserve(param.bolts.size());
    for (const Point<3, float>& b : param.bolts) {
        BenchBolt bolt;
        bolt.position = {b.x, b.y};
        bolt.radius = b.z;
        newBolts.push_back(bolt);
    }

    std::vector<BenchCorner> newCorners;
    if (!taken.circular && param.fillet > 0.005f) {
        newCorners.resize(4);
        for (uint8_t c = 0; c < 4; ++c)
            buildCorner(newCorners[c], c, plate, param.fillet);
    }

    std::vector<Segment2f> newLines;
    std::vector<BenchBand> newBands;
    if (taken.multi) {
        std::vector<float> xs, ys;
        if (std::fabs(param.gapX) < 0.001f && std::fabs(param.gapY) < 0.001f) {
            for (const auto& entry : newFields) {
                const Primitive<2, 2, float>& c = entry.second.cellBox;
                addPosition(xs, c.x0, plate.x0);
                addPosition(xs, c.x1, plate.x1);
                addPosition(ys, c.y0, plate.y0);
                addPosition(ys, c.y1, plate.y1);
            }
        }
        appendLines(newLines, xs, ys, w, h, taken.circular);
        if (!param.single && param.extrem > 1.f) {
            const float e = param.extrem / 2;
            std::vector<float> wideX, wideY;
            for (float x : xs) {
                wideX.push_back(x - e);
                wideX.push_back(x + e);
            }
            for (float y : ys) {
                wideY.push_back(y - e);
                wideY.push_back(y + e);
            }
            std::vector<Segment2f> edges;
            appendLines(edges, wideX, wideY, w, h, taken.circular);
            for (size_t k = 0; k + 1 < edges.size(); k += 2)
                newBands.push_back({{edges[k], edges[k + 1]}});
        }
    }

    {
        std::unique_lock<PlatformLock> lock(m_lock);
        ++m_generation;
        m_taken = taken;
        plateBox = plate;
        plateBoxUm = plateUm;
        circleRadiusSq = radiusSq;
        filletRadiusSq = filletUm * filletUm;
        outline.swap(newOutline);
        fields.swap(newFields);
        axisSymbol.swap(newAxis);
        bolts.swap(newBolts);
        corners.swap(newCorners);
        boundaryLines.swap(newLines);
        bands.swap(newBands);
        boltOutline.clear();
        crossedBands.clear();
        crossedLines.clear();
        outsideFlag = 0;
        checkResult = 0;
        cageBuffer.release();
        slabBuffer.release();
        sliceGrid.clear();
        layoutGrid.clear();
        logoStrip.clear();
    }
    // The old containers (now in the locals) go after the lock is given back. The check walks
    // the part map, which belongs to the layout document's lock.
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    checkParts();
}

void Bench3D::clearChecks()
{
    std::unique_lock<PlatformLock> lock(m_lock);
    crossedBands.clear();
    crossedLines.clear();
    for (auto& entry : fields) {
        entry.second.belowFlag = 0;
        entry.second.tallFlag = 0;
        entry.second.touchFlag = 0;
    }
    for (BenchBolt& b : bolts)
        b.hit = 0;
    for (BenchCorner& c : corners)
        c.hit = 0;
    checkResult = 0;
    outsideFlag = 0;
}

void Bench3D::computeChecks(Checks& out) const
{
    std::vector<Part3D*> parts;
    PartsManager::listParts(parts, FilterNoGroup);
    const size_t nf = fields.size();
    out.below.assign(nf, 0);
    out.tall.assign(nf, 0);
    out.touch.assign(nf, 0);
    const float circleR2 = m_taken.width * m_taken.width * 0.25f + 0.001f;
    for (const Part3D* part : parts) {
        const Primitive<3, 2, float>& b = part->box;
        size_t i = 0;
        for (const auto& entry : fields) {
            if (boxesOverlapXY(entry.second.cellBox, b)) {
                if (std::fabs(b.z0 - plateBox.z0) < 0.05f)
                    out.touch[i] = 1;
                else if (b.z0 < plateBox.z0)
                    out.below[i] = 1;
                if (b.z1 > plateBox.z1)
                    out.tall[i] = 1;
            }
            ++i;
        }
        if (!out.outside && !part->isRootedSheet() && !b.isEmpty()) {
            if (b.x0 < plateBox.x0 || b.x1 > plateBox.x1 || b.y0 < plateBox.y0 || b.y1 > plateBox.y1)
                out.outside = 1;
            else if (m_taken.circular && leavesCircle(*part, circleR2))
                out.outside = 1;
        }
    }

    if (m_taken.multi) {
        if (m_taken.single) {
            for (size_t k = 0; k < boundaryLines.size(); ++k) {
                for (const Part3D* part : parts) {
                    if (!part->isRootedSheet() && crossesLine(boundaryLines[k], part->box)) {
                        out.lines.push_back(int32_t(k));
                        break;
                    }
                }
            }
        } else {
            for (size_t k = 0; k < bands.size(); ++k) {
                for (const Part3D* part : parts) {
                    if (!part->isRootedSheet() && crossesLine(bands[k].edges[0], part->box) &&
                        crossesLine(bands[k].edges[1], part->box)) {
                        out.crossedBands.push_back(int32_t(k));
                        break;
                    }
                }
            }
        }
    }

    for (const BenchBolt& bolt : bolts) {
        const Primitive<2, 2, float> square = gf_squareAround(bolt.position, bolt.radius);
        uint8_t hit = 0;
        for (const Part3D* part : parts)
            if (boxesOverlapXY(square, part->box)) {
                hit = 1;
                break;
            }
        out.boltHits.push_back(hit);
    }
    for (const BenchCorner& corner : corners) {
        uint8_t hit = 0;
        if (!corner.cornerBox.isEmpty())
            for (const Part3D* part : parts)
                if (boxesOverlapXY(corner.cornerBox, part->box)) {
                    hit = 1;
                    break;
                }
        out.cornerHits.push_back(hit);
    }

    bool fieldProblem = false;
    for (size_t i = 0; i < nf; ++i)
        fieldProblem = fieldProblem || out.below[i] || out.tall[i];
    bool boltHit = false;
    for (uint8_t h : out.boltHits)
        boltHit = boltHit || h;
    if (!out.crossedBands.empty())
        out.result = 1;
    else if (!out.lines.empty())
        out.result = m_taken.single ? 0 : 1;
    else if (fieldProblem || boltHit)
        out.result = 1;
    else
        out.result = out.outside;
}

void Bench3D::checkParts()
{
    std::lock_guard<std::mutex> run(m_checkRun);
    Checks checks;
    uint64_t generation = 0;
    {
        std::shared_lock<PlatformLock> lock(m_lock);
        generation = m_generation;
        computeChecks(checks);
    }
    std::unique_lock<PlatformLock> lock(m_lock);
    // A rebuild in between: its own check describes the new platform.
    if (generation != m_generation)
        return;
    size_t i = 0;
    for (auto& entry : fields) {
        entry.second.belowFlag = checks.below[i];
        entry.second.tallFlag = checks.tall[i];
        entry.second.touchFlag = checks.touch[i];
        ++i;
    }
    crossedLines.swap(checks.lines);
    crossedBands.swap(checks.crossedBands);
    for (size_t k = 0; k < bolts.size(); ++k)
        bolts[k].hit = checks.boltHits[k];
    for (size_t k = 0; k < corners.size(); ++k)
        corners[k].hit = checks.cornerHits[k];
    outsideFlag = checks.outside;
    checkResult = checks.result;
}

int Bench3D::fieldMode() const
{
    std::shared_lock<PlatformLock> lock(m_lock);
    bool decided = outsideFlag != 0;
    for (const auto& entry : fields)
        if (entry.second.belowFlag || entry.second.tallFlag) {
            decided = true;
            break;
        }
    if (!decided)
        return 0;
    return m_taken.boundary ? 1 : 2;
}

uint8_t Bench3D::fieldForBox(const Primitive<3, 2, float>& box) const
{
    std::shared_lock<PlatformLock> lock(m_lock);
    const float s = m_taken.scope / 2;
    const bool empty = box.x0 > 1e20f;
    const float cx = empty ? 0.f : (box.x0 + box.x1) / 2;
    const float cy = empty ? 0.f : (box.y0 + box.y1) / 2;
    float best = 1e20f;
    uint8_t number = 0;
    for (const auto& entry : fields) {
        const Point<2, float>& c = entry.second.centre;
        if (!empty && (box.x0 < c.x - s || box.y0 < c.y - s || box.x1 > c.x + s || box.y1 > c.y + s))
            continue;
        const float d = (c.x - cx) * (c.x - cx) + (c.y - cy) * (c.y - cy);
        if (d < best) {
            best = d;
            number = entry.second.number;
        }
    }
    return number;
}

Point<3, float> Bench3D::nearestField(const Point<3, float>& p) const
{
    std::shared_lock<PlatformLock> lock(m_lock);
    float best = 1e20f;
    Point<3, float> out(0, 0, p.z);
    for (const auto& entry : fields) {
        const Point<2, float>& c = entry.second.centre;
        const float d = (c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y);
        if (d < best) {
            best = d;
            out = {c.x, c.y, p.z};
        }
    }
    return out;
}

void Bench3D::scanFieldSlots(std::vector<std::pair<int32_t, int32_t>>& out) const
{
    std::shared_lock<PlatformLock> lock(m_lock);
    out.clear();
    for (const auto& entry : fields)
        for (uint8_t s : entry.second.lasers)
            out.emplace_back(int32_t(entry.second.number), int32_t(s));
}

bool Bench3D::onPlatformLocked(const Point<2, int>& p) const
{
    if (m_taken.circular)
        return int64_t(p.x) * p.x + int64_t(p.y) * p.y < circleRadiusSq;
    if (plateBoxUm.isEmpty() || !boxContains(plateBoxUm, p))
        return false;
    for (const BenchCorner& c : corners) {
        if (c.cornerBoxUm.isEmpty() || !boxContains(c.cornerBoxUm, p))
            continue;
        const int64_t dx = int64_t(p.x) - c.centreX;
        const int64_t dy = int64_t(p.y) - c.centreY;
        if (dx * dx + dy * dy > filletRadiusSq)
            return false;
    }
    return true;
}

bool Bench3D::isOnPlatform(const Point<2, int>& p) const
{
    std::shared_lock<PlatformLock> lock(m_lock);
    return onPlatformLocked(p);
}

bool Bench3D::squareOnPlatform(const Point<2, float>& p, float step) const
{
    std::shared_lock<PlatformLock> lock(m_lock);
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (!onPlatformLocked({toUm(p.x + float(i) * step), toUm(p.y + float(j) * step)}))
                return false;
    return true;
}

bool Bench3D::trimToPlatform(std::vector<Point<2, int>>& path, const Primitive<2, 2, int>& box) const
{
    std::shared_lock<PlatformLock> lock(m_lock);
    if (!m_taken.circular && !plateBoxUm.isEmpty() && containsBox(plateBoxUm, box)) {
        bool nearCorner = false;
        for (const BenchCorner& c : corners)
            nearCorner = nearCorner || c.cornerBoxUm.overlaps(box);
        if (!nearCorner)
            return false;
    }
    if (path.size() < 2) {
        path.clear();
        return true;
    }
    if (path.size() == 2) {
        const bool on0 = onPlatformLocked(path[0]);
        const bool on1 = onPlatformLocked(path[1]);
        if (on0 && on1)
            return false;
        if (!on0 && !on1) {
            path.clear();
            return true;
        }
        const Point<2, int>& a = path[0];
        const Point<2, int>& b = path[1];
        const Point<2, int> mid(int32_t(a.x + (int64_t(b.x) - a.x) / 2), int32_t(a.y + (int64_t(b.y) - a.y) / 2));
        if (!onPlatformLocked(mid)) {
            path.clear();
            return true;
        }
        path[on0 ? 1 : 0] = mid;
        return false;
    }
    std::vector<Point<2, int>> kept;
    kept.reserve(path.size());
    for (const Point<2, int>& p : path)
        if (onPlatformLocked(p))
            kept.push_back(p);
    if (kept.size() == path.size())
        return false;
    if (kept.size() < 2) {
        path.clear();
        return true;
    }
    path.swap(kept);
    return false;
}

bool Bench3D::rulerStep(double distance, bool force)
{
    const double q = 5000.0 / distance;
    double base = 40;
    if (q > 4000)
        base = 0.1;
    else if (q > 2500)
        base = 0.2;
    else if (q > 2000)
        base = 0.5;
    else if (q > 1000)
        base = 1;
    else if (q > 500)
        base = 2;
    else if (q > 200)
        base = 5;
    else if (q > 100)
        base = 10;
    else if (q > 50)
        base = 20;
    const bool slicePage = GlSettings::instance().viewMode != 0;
    const double step = slicePage ? base * 0.5 : base;
    g_rulerStep = step;
    std::vector<Segment2f>& grid = slicePage ? sliceGrid : layoutGrid;
    if (force || std::fabs(step - g_lastRulerStep) >= 0.001)
        grid.clear();
    g_lastRulerStep = step;
    if (!grid.empty())
        return false;
    const float w = m_taken.width;
    const float h = m_taken.depth;
    std::vector<float> xs{0.f}, ys{0.f};
    for (int n = 1; double(n) < (w / 2) / step; ++n) {
        xs.push_back(float(n * step));
        xs.push_back(float(-n * step));
    }
    for (int n = 1; double(n) < (h / 2) / step; ++n) {
        ys.push_back(float(n * step));
        ys.push_back(float(-n * step));
    }
    appendLines(grid, xs, ys, w, h, m_taken.circular);
    return true;
}

} // namespace bvk

char gf_indexToAlnum(int n)
{
    if (n < 10)
        return char('0' + n);
    if (n < 36)
        return char('A' + (n - 10));
    return char('a' + (n - 36));
}

bvk::Primitive<2, 2, float> gf_squareAround(const bvk::Point<2, float>& p, float r)
{
    bvk::Primitive<2, 2, float> s;
    s.x0 = p.x - r;
    s.y0 = p.y - r;
    s.x1 = p.x + r;
    s.y1 = p.y + r;
    return s;
}
