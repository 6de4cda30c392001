/*
 * Divides the outlines of a layer among the scan fields of a platform, along cut lines that may be
 * straight or wavy. The job's cut positions come from the platform's border lines and can be moved
 * so that the marked area is shared more evenly. A splitter copies them in beginLayer, and
 * prepareCells then takes the section parameters and builds overlapping cells from stripes in x
 * and y. Regions are clipped against those cells, while contours get points inserted at the cuts
 * and are broken into pieces there. The crossing tests and contour cuts read whichever list is
 * active, normal or alternate, so beginLayer and prepareCells must come first.
 */
#include "slicing/ScanFieldSplitter.h"

#include "external/ClipClipper.h"
#include "external/ClipOffsets.h"
#include "external/ClipPathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "geometry/RasterGrid2D.h"
#include "params/BenchParam.h"
#include "params/SliceSection.h"
#include "scene/Bench3D.h"
#include "slicing/ScanPlanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bvk {

// Cut positions in um shared by the whole job: gf_initJobCuts fills them, gf_balanceJobCuts moves
// them in place, and beginLayer copies them so that changes for one layer stay out of the job's
// lists.
std::vector<int32_t> g_jobCutsX;
std::vector<int32_t> g_jobCutsY;

namespace {

constexpr int kBalanceCell = 500;   // um
constexpr int64_t kNearPoint = 5;   // um: points this close count as one
constexpr double kQuarterStep = 0.15707963268; // pi / 20

int32_t toUm(float mm)
{
    return int32_t(mm * 1000.f);
}

// Balances the cuts of one direction: count(first, last) gives the marked cells in the
// columns (rows) [first, last).
template <typename Count>
void balanceAxis(std::vector<int32_t>& cuts, int32_t origin, int total, int range, const Count& count)
{
    // The cuts must be in ascending order, because each one counts its cells from the column where
    // the previous cut was placed.
    std::sort(cuts.begin(), cuts.end());
    // Each section should hold an equal share: 1000 marked cells and 3 cuts give a target of 250.
    const int target = total / int(cuts.size() + 1);
    int start = 0;
    for (int32_t& cut : cuts) {
        // The cut becomes a cell index, and the indices up to range on either side are tried. On a
        // tie the lowest one wins, since only a strictly smaller difference replaces the best.
        const int d = (cut - origin) / kBalanceCell;
        int best = 0;
        int64_t bestDiff = total;
        for (int i = -range; i <= range; ++i) {
            const int64_t diff = std::llabs(int64_t(count(start, d + i)) - target);
            if (diff < bestDiff) {
                bestDiff = diff;
                best = i;
            }
        }
        // The chosen column starts the next section. The cut is also snapped to the 500 um grid,
        // even where best is 0: with origin 0, a cut at 100300 lands on 100000.
        start = d + best;
        cut = origin + start * kBalanceCell;
    }
}

bool nearPoint(const Point64& a, const Point64& b)
{
    return std::llabs(a.x - b.x) <= kNearPoint && std::llabs(a.y - b.y) <= kNearPoint;
}

// The straight line of a stripe's outer edge, (across, along) already in x, y.
Path64 straight(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return Path64{Point64(x0, y0), Point64(x1, y1)};
}

// Cuts strictly inside the box shrunk by 100 and more than margin from both its sides.
std::vector<int32_t> crossingCuts(const std::vector<int32_t>& cuts, int64_t lo, int64_t hi, int64_t margin)
{
    // For a box from 0 to 100000 and a margin of 10000, a cut is kept when it lies above 10100 and
    // below 89900.
    std::vector<int32_t> out;
    lo += 100;
    hi -= 100;
    for (int32_t c : cuts)
        if (c > lo && c < hi && c - lo > margin && hi - c > margin)
            out.push_back(c);
    std::sort(out.begin(), out.end());
    return out;
}

// The extra 100 um on each side puts the outer stripe edges beyond the platform, so geometry on
// its border still falls inside a cell.
Primitive<2, 2, int> grownPlatform(const ScanFieldPlatform& platform)
{
    const Primitive<2, 2, int>& b = platform.box;
    return Primitive<2, 2, int>(b.x0 - 100, b.y0 - 100, b.x1 + 100, b.y1 + 100);
}

// A random offset in (-a, a) of the contour cuts against the hatch cells.
int32_t altShift(int32_t size, float varb)
{
    const int a = int(float(size) * varb);
    if (a == 0)
        return 0;
    // One random draw gives both size and direction, as the parity serves as the sign: 356 stays
    // 356 and 357 becomes -357.
    int b = int(gf_randomUnit() * float(a));
    if (b % 2 != 0)
        b = -b;
    return b;
}

// Every cut gets its own random step, scaled by half the size, but all move the same way. The list
// is changed in place, so repeated swings add up.
void swingList(std::vector<int32_t>& cuts, int32_t size, bool up)
{
    const int range = int(float(size) * 0.5f);
    for (int32_t& c : cuts) {
        const int step = int(gf_randomUnit() * float(range));
        c += up ? step : -step;
    }
}

// A cut counts when it lies strictly between the ends and more than margin from both. From 0 to
// 30000 with margin 10000, a cut at 15000 counts and one at 10000 does not.
bool crossesList(const std::vector<int32_t>& cuts, int32_t lo, int32_t hi, int32_t margin)
{
    for (int32_t c : cuts) {
        const int64_t a = int64_t(lo) - c;
        const int64_t b = int64_t(hi) - c;
        if (((a < 0) != (b < 0)) && a != 0 && b != 0 && std::llabs(a) > margin && std::llabs(b) > margin)
            return true;
    }
    return false;
}

} // namespace

// One field by one gives a sum of 2 and is not several; 2 by 1 gives 3 and is.
bool ScanFieldPlatform::hasSeveralFields() const
{
    return std::llabs(int64_t(numX)) + std::llabs(int64_t(numY)) > 2;
}

ScanFieldPlatform ScanFieldPlatform::fromPlatform()
{
    ScanFieldPlatform out;
    out.destAppl = UiSettings::instance().dest_appl;
    const Bench3D* bench = Bench3D::instance();
    const BenchParam& param = bench->param;
    out.numX = param.numX;
    out.numY = param.numY;
    out.single = param.single;
    out.scrap = param.scrap;
    const Primitive<3, 2, float> box = param.box();
    out.boxMm = Primitive<2, 2, float>();
    out.boxMm.x0 = box.x0;
    out.boxMm.y0 = box.y0;
    out.boxMm.x1 = box.x1;
    out.boxMm.y1 = box.y1;
    out.box = Primitive<2, 2, int>(toUm(box.x0), toUm(box.y0), toUm(box.x1), toUm(box.y1));
    // The lock object lives until the return, so the border lines and the fields are both copied
    // under it.
    const auto lock = bench->readLock();
    out.borderLines = bench->boundaryLines;
    for (const auto& field : bench->fields)
        out.fields.emplace_back(int(field.first), field.second.cellBoxUm);
    out.scope = toUm(param.scope);
    return out;
}

// With a positive scope the reach is a square of that side around the field's centre and overlap
// is ignored: a field from 0 to 100000 with scope 120000 reaches from -10000 to 110000. Otherwise
// the field's box grows by overlap, with a negative one taken as 0. An unknown or empty field
// gives an empty box, which gf_beyondReach treats as no limit.
Primitive<2, 2, int> ScanFieldPlatform::reachOf(int id, int32_t overlap) const
{
    for (const auto& field : fields) {
        if (field.first != id || field.second.isEmpty())
            continue;
        const Primitive<2, 2, int>& r = field.second;
        if (scope > 0) {
            const int64_t cx = (int64_t(r.x0) + r.x1) / 2, cy = (int64_t(r.y0) + r.y1) / 2, h = scope / 2;
            return Primitive<2, 2, int>(int(cx - h), int(cy - h), int(cx + h), int(cy + h));
        }
        const int g = std::max(overlap, 0);
        return Primitive<2, 2, int>(r.x0 - g, r.y0 - g, r.x1 + g, r.y1 + g);
    }
    return Primitive<2, 2, int>();
}

int64_t gf_beyondReach(const std::vector<LayerScanPoint>& points, const Primitive<2, 2, int>& reach)
{
    if (reach.isEmpty())
        return 0;
    // The excess is the largest along one axis, not a diagonal distance; a point inside gives 0.
    const auto outside = [&reach](const LayerScanPoint& p) {
        return std::max({int64_t(reach.x0) - p.x, int64_t(p.x) - reach.x1, int64_t(reach.y0) - p.y,
                         int64_t(p.y) - reach.y1, int64_t(0)});
    };
    int64_t worst = 0;
    // A flag of 1 marks the line that arrives at a point, so the point before it is measured too,
    // even if its own flag differs.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].flag == 1) {
            worst = std::max(worst, outside(points[i]));
            if (i > 0)
                worst = std::max(worst, outside(points[i - 1]));
        }
    return worst;
}

void gf_initJobCuts(const ScanFieldPlatform& platform)
{
    if (!platform.hasSeveralFields())
        return;
    g_jobCutsX.clear();
    g_jobCutsY.clear();
    for (const Primitive<2, 2, float>& line : platform.borderLines) {
        // A border whose ends differ by less than 0.005 mm in y is a horizontal line and gives a y
        // cut. Any other line gives an x cut at its first end.
        if (std::fabs(line.y0 - line.y1) < 0.005f)
            g_jobCutsY.push_back(toUm(line.y0));
        else
            g_jobCutsX.push_back(toUm(line.x0));
    }
}

bool gf_balanceJobCuts(const ScanFieldPlatform& platform, const Contour<2, int>& outline)
{
    if (!platform.hasSeveralFields())
        return false;
    return gf_balanceCuts(g_jobCutsX, g_jobCutsY, outline, platform);
}

// Returning false leaves both lists as they were. A scrap below 0.5 is turned away because the
// search range, int(scrap * 2) cells, would be 0; a scrap of 2 allows 4 cells, or 2000 um, either
// way.
bool gf_balanceCuts(std::vector<int32_t>& xs, std::vector<int32_t>& ys, const Contour<2, int>& outline,
                    const ScanFieldPlatform& platform)
{
    if (!outline.hasContent() || platform.scrap < 0.5f)
        return false;
    const Primitive<2, 2, int>& p = platform.box;
    RasterGrid2D grid;
    if (!grid.allocate((p.x1 - p.x0) / kBalanceCell + 2, (p.y1 - p.y0) / kBalanceCell + 2))
        return false;
    std::vector<Point<2, int>> cells;
    gf_rasterizeContour(cells, outline, float(kBalanceCell));
    if (cells.empty())
        return false;
    Primitive<2, 2, int> outlineBox = outline.box;
    // An outline without a stored box gets one from its paths, since the cells are placed by that
    // box's lower corner.
    if (outlineBox.isEmpty()) {
        Paths64 paths;
        outline.appendPaths64(paths, true);
        outlineBox.setFromPaths(paths);
    }
    int minX = cells.front().x, minY = cells.front().y;
    for (const Point<2, int>& c : cells) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
    }
    // Shifts the cells so that the lowest one falls on the outline's lower corner within the
    // platform grid. If the outline begins 25000 um from the platform edge and minX is 3, dx is 50
    // - 3 = 47.
    const int dx = (outlineBox.x0 - p.x0) / kBalanceCell - minX;
    const int dy = (outlineBox.y0 - p.y0) / kBalanceCell - minY;
    for (Point<2, int>& c : cells) {
        c.x += dx;
        c.y += dy;
    }
    // The value 2 written here is the one the column and row counts below look for.
    grid.setCells(cells, 2);
    const int total = int(cells.size());
    const int range = int(platform.scrap * 2.f);
    if (!xs.empty())
        balanceAxis(xs, p.x0, total, range,
                    [&grid](int first, int last) { return grid.countInColumns(2, first, last); });
    if (!ys.empty())
        balanceAxis(ys, p.y0, total, range, [&grid](int first, int last) { return grid.countInRows(2, first, last); });
    return true;
}

Point64 gf_appendWavePiece(Path64& out, int shape, const Point64& p, int64_t a, int64_t b, int phase)
{
    // Phases 0 and 3 swing toward -a, 1 and 2 toward +a.
    const int64_t sign = (phase == 0 || phase == 3) ? -1 : 1;
    // The piece advances by b in y and by a sideways. From (0, 0) with a 1000 and b 5000, phase 1
    // ends at (1000, 5000).
    const Point64 end(p.x + sign * a, p.y + b);
    Path64 piece{p};
    if (shape == 0) {
        // Nine points at tenths of b draw a quarter wave. Phases 0 and 2 use the sine and flatten
        // toward the outer extreme, while 1 and 3 use 1 - cos and leave it flat, so that
        // consecutive pieces join smoothly.
        for (int i = 1; i <= 9; ++i) {
            const double t = double(i) * kQuarterStep;
            const double across = (phase == 0 || phase == 2) ? std::sin(t) : 1.0 - std::cos(t);
            piece.emplace_back(p.x + int64_t(across * double(sign * a)), p.y + int64_t(double(i) * (double(b) / 10.0)));
        }
    } else if (shape == 2) {
        // The square shape moves sideways first on the way out and along first on the way back,
        // which leaves a flat top between the two.
        if (phase == 0 || phase == 2)
            piece.emplace_back(p.x + sign * a, p.y);
        else
            piece.emplace_back(p.x, p.y + b);
    }
    piece.push_back(end);
    // Once out has points, those near the end, and the end itself, are left out, because the next
    // piece begins with that same point. The caller must therefore add the end of the last piece.
    for (const Point64& q : piece)
        if (out.empty() || !nearPoint(q, end))
            out.push_back(q);
    return end;
}

// Draws the cut at c along y, from one end to the other. An empty range gives an empty path; mode
// 2 gives a straight line before any random value is drawn.
void gf_cutLine(Path64& out, const ScrapSection& s, int64_t c, int64_t from, int64_t to, int index)
{
    out.clear();
    if (from >= to)
        return;
    const Path64 straightLine{Point64(c, from), Point64(c, to)};
    if (s.mode == 2) {
        out = straightLine;
        return;
    }
    const int e = s.size[index == 0 ? 0 : 1];
    const int shape = s.pickWave();
    int64_t h = s.jitteredWidth(index);
    auto drawLength = [&s, e] { return int64_t(s.randomShift() * float(int(float(e) * s.coeff))); };
    int64_t m = drawLength();
    // A piece of no length never reaches the end and a wave of no height is a straight line.
    if (m <= 0 || h <= 0) {
        out = straightLine;
        return;
    }
    // The parity of the first length picks the starting side: odd makes the first piece phase 1,
    // toward +h, and even makes it phase 3, toward -h.
    int o = (m % 2 != 0) ? 0 : 2;
    Point64 p(c, from);
    // Runs while another full piece ends short of the far end. The rest is then drawn as one last
    // piece that stops exactly there.
    while (from + m < to) {
        o = (o + 1) % 4;
        p = gf_appendWavePiece(out, shape, p, h, m, o);
        from += m;
        m = drawLength();
        if (m <= 0) {
            out = straightLine;
            return;
        }
        // The height changes only after phases 1 and 3, so a swing out and its return share one
        // height. The line thus comes back to the same x instead of drifting away.
        if (o == 1 || o == 3)
            h = s.jitteredWidth(index);
    }
    if (to - from > 0) {
        h = s.jitteredWidth(index);
        o = (o + 1) % 4;
        p = gf_appendWavePiece(out, shape, p, h, to - from, o);
    }
    // The last piece's end has no next piece to start it.
    if (out.empty() || out.back() != p)
        out.push_back(p);
    // Merges a short tail: while the last two points are less than 2000 um apart in y, the earlier
    // one is moved to the end and the last is dropped. With the end at 100000, a point at 98500 is
    // raised to 100000. Two points always remain.
    while (out.size() >= 3 && out.back().y - out[out.size() - 2].y <= 1999) {
        out[out.size() - 2].y = to;
        out.pop_back();
    }
}

void gf_joinStripes(Paths64& out, const std::vector<Path64>& lines, bool alongY)
{
    out.clear();
    // Two lines are just the outer edges with no cut between them, so there is nothing to divide
    // and out stays empty.
    if (lines.size() < 3)
        return;
    auto along = [alongY](const Point64& p) { return alongY ? p.y : p.x; };
    for (size_t k = 1; k < lines.size(); ++k) {
        const Path64& prev = lines[k - 1];
        const Path64& line = lines[k];
        if (prev.empty() || line.empty())
            continue;
        Path64 ring = prev;
        // The next line is appended from whichever end lies closer to where the previous one
        // stopped, so that the ring does not cross itself.
        const int64_t toLast = std::llabs(along(line.back()) - along(prev.back()));
        const int64_t toFirst = std::llabs(along(line.front()) - along(prev.back()));
        if (toLast <= toFirst)
            ring.insert(ring.end(), line.rbegin(), line.rend());
        else
            ring.insert(ring.end(), line.begin(), line.end());
        // Stripes across x and across y are traced in opposite senses, so the ring's direction is
        // settled here.
        gf_clipCcwPath(ring);
        out.push_back(std::move(ring));
    }
}

// Both sides must be short: with sizes of 10000 the limit is 7071 each, and one longer side is
// enough to fail. An empty box is measured as 0 by 0.
bool gf_isSmallForFields(const Primitive<2, 2, int>& box, const ScrapSection& s)
{
    const int64_t w = box.isEmpty() ? 0 : int64_t(box.x1) - box.x0;
    const int64_t h = box.isEmpty() ? 0 : int64_t(box.y1) - box.y0;
    return w < int(double(s.size[0]) * 0.707107) && h < int(double(s.size[1]) * 0.707107);
}

bool gf_isSixLaserShoeMode(const ScrapSection& s, const ScanFieldPlatform& platform)
{
    return s.sixsm && platform.destAppl == kScenarioShoeMoulds && int64_t(platform.numX) * platform.numY == 6;
}

// The platform is held by pointer, so it must outlive the splitter.
ScanFieldSplitter::ScanFieldSplitter(const ScanFieldPlatform* platform) : bench(platform) {}

void ScanFieldSplitter::beginLayer(const Contour<2, int>* outline)
{
    cells.clear();
    if (!multiField())
        return;
    // Starting again from the job's cuts discards any balancing or swinging done for the previous
    // layer.
    cutsX = g_jobCutsX;
    cutsY = g_jobCutsY;
    if (outline)
        gf_balanceCuts(cutsX, cutsY, *outline, *bench);
}

void ScanFieldSplitter::prepareCells(const ScrapSection* paramsIn, const Primitive<2, 2, int>& box)
{
    // Kept as a pointer and read by the later calls, so the section has to stay alive as long as
    // they are made.
    params = paramsIn;
    cells.clear();
    // A platform with one field has no cuts to shift and draws nothing.
    if (!params || !multiField())
        return;
    if (params->verty) {
        altCutsX = cutsX;
        altCutsY = cutsY;
    } else {
        // One offset per axis moves the whole alternate list, so the distances between its cuts
        // stay the same.
        const int32_t bx = altShift(params->size[0], params->varb);
        const int32_t by = altShift(params->size[1], params->varb);
        altCutsX = cutsX;
        altCutsY = cutsY;
        for (int32_t& c : altCutsX)
            c += bx;
        for (int32_t& c : altCutsY)
            c += by;
    }
    // The stripes below read the active lists, which an earlier useAltCuts may have left on the
    // alternates.
    activeX = &cutsX;
    activeY = &cutsY;
    cells.clear();
    if (!bench)
        return;
    Paths64 xs, ys;
    stripesAcrossX(xs, box);
    stripesAcrossY(ys, box);
    // When one direction has no cuts, the stripes of the other are the cells. Otherwise each pair
    // is intersected, so two x cuts and one y cut make up to 3 * 2 = 6 stripe pairs. Without cuts
    // in either direction there are no cells.
    if (xs.empty() || ys.empty()) {
        cells = xs.empty() ? ys : xs;
    } else {
        for (const Path64& x : xs)
            for (const Path64& y : ys) {
                ClipClipper clipper;
                clipper.addSubject(x);
                clipper.addClip(y);
                Paths64 result;
                if (clipper.execIntersection(result))
                    for (Path64& path : result)
                        if (!path.empty())
                            cells.push_back(std::move(path));
            }
    }
    // Each cell grows by half the overlap, so neighbours share the full width: an ovlap of 200
    // grows each by 100. An ovlap of 1 rounds down to 0 and skips the step.
    const int d = int(double(params->ovlap) * 0.5);
    if (d > 0 && !cells.empty()) {
        std::vector<Path64> grown;
        for (const Path64& cell : cells) {
            ClipOffsets offsets(2.0, 0.0);
            offsets.addPath(cell);
            Paths64 result;
            if (offsets.execute(result, d))
                for (Path64& path : result)
                    grown.push_back(std::move(path));
        }
        cells.swap(grown);
    }
}

// The box decides which cuts take part, but the lines run over the whole grown platform, so the
// stripes cover more than the box.
void ScanFieldSplitter::stripesAcrossX(Paths64& out, const Primitive<2, 2, int>& box) const
{
    out.clear();
    if (box.isEmpty() || !params || !bench)
        return;
    const std::vector<int32_t> cuts = crossingCuts(*activeX, box.x0, box.x1, params->size[0]);
    if (cuts.empty())
        return;
    const Primitive<2, 2, int> p = grownPlatform(*bench);
    std::vector<Path64> lines;
    lines.push_back(straight(p.x0, p.y0, p.x0, p.y1));
    for (int32_t c : cuts) {
        lines.emplace_back();
        gf_cutLine(lines.back(), *params, c, p.y0, p.y1, 0);
    }
    lines.push_back(straight(p.x1, p.y0, p.x1, p.y1));
    gf_joinStripes(out, lines, true);
}

void ScanFieldSplitter::stripesAcrossY(Paths64& out, const Primitive<2, 2, int>& box) const
{
    out.clear();
    if (box.isEmpty() || !params || !bench)
        return;
    const std::vector<int32_t> cuts = crossingCuts(*activeY, box.y0, box.y1, params->size[1]);
    if (cuts.empty())
        return;
    const Primitive<2, 2, int> p = grownPlatform(*bench);
    std::vector<Path64> lines;
    lines.push_back(straight(p.x0, p.y0, p.x1, p.y0));
    for (int32_t c : cuts) {
        lines.emplace_back();
        gf_cutLine(lines.back(), *params, c, p.x0, p.x1, 1);
        // gf_cutLine draws along y, so a cut across y is drawn with the x range and has its
        // coordinates exchanged afterwards.
        for (Point64& q : lines.back())
            std::swap(q.x, q.y);
    }
    lines.push_back(straight(p.x0, p.y1, p.x1, p.y1));
    gf_joinStripes(out, lines, false);
}

// Sets the switch that needsCut tests, and clears it first, so an early return leaves cutting off.
void ScanFieldSplitter::decideCutting(const Primitive<2, 2, int>& box, bool force)
{
    cutEnabled = false;
    if (!params || !bench || gf_isSmallForFields(box, *params))
        return;
    if (bench->isMultiPlate(force))
        cutEnabled = crossesCuts(box);
}

void ScanFieldSplitter::swingCuts(bool up)
{
    if (!params || !params->randm)
        return;
    // With verty the alternates keep the positions from before this swing, one step behind the
    // normal cuts. Without it they follow the swung cuts. The cells already built are not changed
    // either way.
    if (params->verty) {
        altCutsX = cutsX;
        altCutsY = cutsY;
    }
    swingList(cutsX, params->size[0], up);
    swingList(cutsY, params->size[1], up);
    if (!params->verty) {
        altCutsX = cutsX;
        altCutsY = cutsY;
    }
    activeX = &cutsX;
    activeY = &cutsY;
}

// Borders belong to the field on both sides, so on a shared edge the first field in the list wins.
// A point outside every field gives 0.
int ScanFieldSplitter::fieldAt(const Point<2, int>& p) const
{
    if (!bench)
        return 0;
    for (const auto& field : bench->fields) {
        const Primitive<2, 2, int>& r = field.second;
        if (!r.isEmpty() && p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1)
            return field.first;
    }
    return 0;
}

int ScanFieldSplitter::fieldAtCentre(const Primitive<2, 2, int>& box) const
{
    if (box.isEmpty())
        return fieldAt(Point<2, int>(0, 0));
    return fieldAt(Point<2, int>(int((int64_t(box.x0) + box.x1) / 2), int((int64_t(box.y0) + box.y1) / 2)));
}

void ScanFieldSplitter::clipToCells(std::list<Paths64>& out, const Paths64& region) const
{
    out.clear();
    for (const Path64& cell : cells) {
        ClipClipper clipper;
        clipper.addSubjects(region);
        clipper.addClip(cell);
        out.emplace_back();
        clipper.execIntersection(out.back());
    }
    // Empty results are removed, so a position in out does not tell which cell it came from.
    out.remove_if([](const Paths64& entry) { return entry.empty(); });
}

bool ScanFieldSplitter::crossesX(const Primitive<2, 2, int>& box) const
{
    return params && !box.isEmpty() && crossesList(*activeX, box.x0, box.x1, params->size[0]);
}

bool ScanFieldSplitter::crossesY(const Primitive<2, 2, int>& box) const
{
    return params && !box.isEmpty() && crossesList(*activeY, box.y0, box.y1, params->size[1]);
}

bool ScanFieldSplitter::crossesCuts(const Primitive<2, 2, int>& box) const
{
    return crossesX(box) || crossesY(box);
}

// The size and crossing tests are repeated for this box, which may differ from the one
// decideCutting saw, and against the list that is active now.
bool ScanFieldSplitter::needsCut(const Primitive<2, 2, int>& box) const
{
    return cutEnabled && params && !gf_isSmallForFields(box, *params) && crossesCuts(box);
}

// The lists are chosen by address, so later changes to them are seen at once; swingCuts and
// prepareCells switch back to the normal ones.
void ScanFieldSplitter::useAltCuts(bool alt)
{
    activeX = alt ? &altCutsX : &cutsX;
    activeY = alt ? &altCutsY : &cutsY;
}

bool ScanFieldSplitter::sixLaserShoeMode() const
{
    return params && bench && gf_isSixLaserShoeMode(*params, *bench);
}

bool ScanFieldSplitter::insertCutPoints(std::vector<ScanPathPoint>& points, bool closed,
                                        const Polyline<2, int>& line) const
{
    if (points.size() < 2)
        return false;
    std::vector<ScanPathPoint> source;
    source.swap(points);
    const bool acrossX = crossesX(line.box);
    const bool acrossY = crossesY(line.box);
    std::vector<double> ts;
    // Appends a (marked) and the crossings of a -> b; b's mark is set on its own entry.
    auto segment = [&](ScanPathPoint& a, ScanPathPoint& b) {
        points.push_back(a);
        // This reference points into the growing vector, so the crossings are gathered in ts and
        // added, and are inserted only after its last use.
        ScanPathPoint& start = points.back();
        ts.clear();
        auto axis = [&](const std::vector<int32_t>& cuts, int32_t ScanPathPoint::*coord) {
            const int64_t pa = a.*coord;
            const int64_t pb = b.*coord;
            for (int32_t c : cuts) {
                // A cut exactly on an end marks that point instead of adding another. Otherwise
                // the crossing is kept as a fraction of the way: from 0 to 1000 a cut at 250 gives
                // 0.25.
                if (c == pa)
                    start.cut = 1;
                else if (c == pb)
                    b.cut = 1;
                else if ((pa < c) != (pb < c))
                    ts.push_back(double(std::llabs(pa - c)) / double(std::llabs(pa - pb)));
            }
        };
        if (acrossX)
            axis(*activeX, &ScanPathPoint::x);
        if (acrossY)
            axis(*activeY, &ScanPathPoint::y);
        // Crossings of x and y cuts were collected one axis after the other, so they are sorted to
        // follow the line.
        std::sort(ts.begin(), ts.end());
        std::vector<ScanPathPoint> added;
        for (double t : ts) {
            ScanPathPoint q;
            q.x = int32_t(float(a.x) + float(t) * float(b.x - a.x));
            q.y = int32_t(float(a.y) + float(t) * float(b.y - a.y));
            q.cut = 1;
            // Where an x cut and a y cut meet almost on the line, two crossings can lie under 5 um
            // apart in both directions; the later one replaces the earlier.
            if (!added.empty() && std::abs(added.back().x - q.x) < kNearPoint &&
                std::abs(added.back().y - q.y) < kNearPoint)
                added.pop_back();
            added.push_back(q);
        }
        // The last point of a closed ring is the one before the first; for the first segment
        // its mark must land on the copy already appended.
        points.insert(points.end(), added.begin(), added.end());
    };
    for (size_t i = 0; i + 1 < source.size(); ++i)
        segment(source[i], source[i + 1]);
    if (closed) {
        // The ring is cyclic: the closing segment's points follow the last one, which is
        // appended once (not repeated), and a mark on the first point goes to its copy.
        ScanPathPoint first = source.front();
        segment(source.back(), first);
        if (first.cut)
            points.front().cut = 1;
    } else {
        points.push_back(source.back());
        // Both ends of an open line are marked as cuts, so the method returns true for it even
        // without a crossing. A closed ring returns true only if a cut meets it.
        ScanPathPoint& f = points.front();
        f.keepPrev = 0;
        f.cut = 1;
        ScanPathPoint& l = points.back();
        l.keepNext = 0;
        l.startable = 0;
        l.cut = 1;
    }
    return std::any_of(points.begin(), points.end(), [](const ScanPathPoint& p) { return p.cut != 0; });
}

// False means that no pieces were made here. The first test returns before out is cleared, so its
// old content remains in that case.
bool ScanFieldSplitter::splitContour(std::list<ScanPiece>& out, const Polyline<2, int>& line, bool extend) const
{
    if (sixLaserShoeMode() || !params)
        return false;
    ScanPath path;
    path.fromPolyline(line);
    out.clear();
    if (!insertCutPoints(path.points, (line.kind & kPolylineClosed) != 0, line))
        return false;
    // Inserting the cut points changed the length of the list, so count has to be set again before
    // the path is cut.
    path.count = path.points.size();
    return path.cutPieces(out, extend ? params->pylap : 0);
}

} // namespace bvk
