/*
 * Turns the regions of a layer into hatch vectors and files them in the planner's hatchGroups.
 * Control runs from hatchWithCells, which refuses a faulty plan and scans thin walls first,
 * through hatchPolygon to hatchRings. There makeCells lays a pattern grid over the region and
 * clips it to the rings, or keeps the region as one whole cell. One ScanLines2D object is then
 * re-aimed from cell to cell while hatchCell cuts the rings into segments and links them into
 * chains. Merging of short stripe ends and stub centre lines follow once the cells are hatched,
 * and addHatchGroup slices the remaining chains into tagged groups.
 */
#include "slicing/Hatching.h"

#include "external/ClipClipper.h"
#include "external/ClipOffsets.h"
#include "foundation/TextHelpers.h"
#include "geometry/PointHelpers.h"
#include "geometry/RayTests.h"
#include "slicing/ScanPlanner.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <utility>

namespace bvk {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A code outside 0 to 5 gives "?", so a notice can be composed for whatever code the caller
// passes.
const char* planName(int code)
{
    static const char* const names[] = {"init", "sprt", "nrml", "upsk", "dwsk", "nrml_shell"};
    return code >= 0 && code <= 5 ? names[code] : "?";
}

// Increasing x (increasing y when x ties) when up, else the reverse.
void orient(Primitive<2, 2, int>& s, bool up)
{
    const bool increasing = s.x0 < s.x1 || (s.x0 == s.x1 && s.y0 <= s.y1);
    if (increasing != up) {
        std::swap(s.x0, s.x1);
        std::swap(s.y0, s.y1);
    }
}

// The int coordinates widen to 64 bits as arguments, so the difference is taken in 64 bits and
// cannot wrap as an int subtraction could.
int64_t sq(int64_t a, int64_t b) { return (a - b) * (a - b); }

// Chaining distance of candidate s after the chain's last vector c, either way round.
int64_t chainDistance(const Primitive<2, 2, int>& s, const Primitive<2, 2, int>& c)
{
    // The result is the sum of two squared end gaps, not one gap. Two parallel vectors 80 apart at
    // both ends give 6400 + 6400 = 12800, which already fails a limit of 100 (10000 squared) in
    // gf_chainByProximity.
    const int64_t crossed = sq(s.x1, c.x0) + sq(s.y1, c.y0) + sq(s.x0, c.x1) + sq(s.y0, c.y1);
    const int64_t straight = sq(s.x0, c.x0) + sq(s.y0, c.y0) + sq(s.x1, c.x1) + sq(s.y1, c.y1);
    return std::min(crossed, straight);
}

} // namespace

std::string gf_hatchPlanFault(const FillPlan& fill)
{
    if (fill.dist < 1)
        return "fill_dist " + std::to_string(fill.dist) + " is below 1 um";
    // Written as a negated less-than so that NaN is refused as well.
    if (!(fill.windy < 90.f))
        return "fill_windy " + std::to_string(fill.windy) + " forbids every hatch direction";
    // These patterns divide by the size when they count grid positions, so a size below 1 must be
    // stopped here; other patterns pass this check with any size.
    const bool cellPattern = fill.cell == 0 || fill.cell == 1 || fill.cell == 2 || fill.cell == 4 || fill.cell == 5;
    if (cellPattern && fill.size < 1)
        return "fill_size " + std::to_string(fill.size) + " with cell pattern " + std::to_string(int(fill.cell));
    return std::string();
}

// The angle must already lie in [0, pi). Hatch directions repeat after half a turn, so the band
// around 0 appears at both ends of that range: with a half width of 20 degrees, 0 to 20 and 160 to
// 180 are inside.
bool gf_inWindBand(double angle, double half, bool pvxy)
{
    if (pvxy)
        return angle >= kPi / 2 - half && angle <= kPi / 2 + half;
    return angle <= half || angle >= kPi - half;
}

double gf_leaveWindBand(double angle, float windyDegrees, bool pvxy)
{
    // A width below the threshold, or NaN, returns the angle exactly as it came, not wrapped.
    if (!(windyDegrees >= 0.005f))
        return angle;
    // The factor is pi / 180, degrees to radians.
    const double half = double(windyDegrees) * 0.01745329252;
    // A band of 90 degrees or more has no way out; one turn of steps is enough otherwise.
    int steps = int(std::ceil(2 * kPi / kWindBandStep)) + 1;
    // The incoming angle is tested as it stands and only stepped angles are wrapped. One step is
    // about 6.7 degrees: from 0 with a 20 degree band around 0 the angle goes 6.7, 13.4, 20.1 and
    // stops there after three steps.
    while (steps-- > 0 && gf_inWindBand(angle, half, pvxy))
        angle = gf_wrapAngle(angle + kWindBandStep, kPi);
    return angle;
}

// Expects theta between 0 and 90 degrees. The corner (x0, y0) is then the lowest one along theta,
// and (x1, y0) the lowest along theta + 90 degrees. The origin takes its first coordinate from the
// former and its second from the latter by moving back w * sin(theta) across theta. A box from (0,
// 0) to (1000, 1000) at 45 degrees gives about (500, -500).
Point<2, int> gf_patternOrigin(double theta, const Primitive<2, 2, int>& box)
{
    const double w = double(box.x1) - double(box.x0);
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    return Point<2, int>(int(std::trunc(box.x0 + w * s * s)), int(std::trunc(box.y0 - w * s * c)));
}

void gf_chessCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, int size, double angle)
{
    if (size < 1 || box.isEmpty())
        return;
    // A square grid looks the same after a quarter turn, so only the remainder sets the grid.
    const double theta = gf_wrapAngle(angle, kPi / 2);
    const Point<2, int> o = gf_patternOrigin(theta, box);
    const double dx = double(box.x1) - box.x0;
    const double dy = double(box.y1) - box.y0;
    // The diagonal bounds the box's reach in whatever direction the grid is turned. A 1000 by 1000
    // box with size 300 has a diagonal of 1414 and n = 4, so the indices run from -1 to 9: 11
    // positions per axis, the n + 7 that gf_patternCellCount squares.
    const int64_t n = int64_t(std::sqrt(dx * dx + dy * dy)) / size;
    // The steps are truncated once and both the cell origins and the corners use them, so
    // neighbouring squares share identical corner points with no sliver between them.
    const int64_t gc = int64_t(size * std::cos(theta));
    const int64_t gs = int64_t(size * std::sin(theta));
    for (int64_t i = -1; i <= n + 5; ++i)
        for (int64_t j = -1; j <= n + 5; ++j) {
            const int64_t x = o.x + i * gc - j * gs;
            const int64_t y = o.y + i * gs + j * gc;
            PatternCell cell;
            cell.polygon = {Point64(x, y), Point64(x + gc, y + gs), Point64(x + gc - gs, y + gs + gc),
                            Point64(x - gs, y + gc)};
            cell.box.setFromPaths(Paths64{cell.polygon});
            // Only the boxes are compared, so a turned cell near a corner may stay although its
            // polygon misses the box; gf_clipCell discards it later if it holds nothing of the
            // region.
            if (!cell.box.overlaps(box))
                continue;
            // The test is against 0, not 1, because the remainder of a negative odd sum is -1.
            const double turn = ((i + j) % 2 != 0) ? kPi / 2 : 0.0;
            cell.angle = float(gf_wrapAngle(theta + turn, kPi));
            out.push_back(std::move(cell));
        }
}

namespace {

// Adds the cell when its box overlaps the pattern box.
void addCell(std::vector<PatternCell>& out, Path64 polygon, double angle, const Primitive<2, 2, int>& box)
{
    PatternCell cell;
    cell.polygon = std::move(polygon);
    cell.box.setFromPaths(Paths64{cell.polygon});
    if (!cell.box.overlaps(box))
        return;
    // Opposite directions are the same hatch direction, so the angle is reduced to half a turn.
    cell.angle = float(gf_wrapAngle(angle, kPi));
    out.push_back(std::move(cell));
}

// Whole cell sizes along the box diagonal. The size must be at least 1, which the cell makers
// check before they call.
int64_t gridCount(const Primitive<2, 2, int>& box, int size)
{
    const double dx = double(box.x1) - box.x0;
    const double dy = double(box.y1) - box.y0;
    return int64_t(std::sqrt(dx * dx + dy * dy)) / size;
}

} // namespace

// The sums here must match the index ranges in the cell makers: -1 to n + 5 is n + 7 positions, -5
// to n + 5 is n + 11. Change a loop there and this count must follow. A 10000 by 10000 box with
// size 1000 gives n = 14, hence 441 squares, 625 hexagon or octagon positions, or 21 stripes.
int64_t gf_patternCellCount(const Primitive<2, 2, int>& box, const FillPlan& fill)
{
    if (fill.size < 1 || box.isEmpty())
        return 0;
    // The cell makers walk the box grown by 100 um, a few positions past each side; a square past
    // 64 bits counts as the largest value.
    const double dx = double(box.x1) - box.x0 + 200, dy = double(box.y1) - box.y0 + 200;
    const int64_t n = int64_t(std::sqrt(dx * dx + dy * dy)) / fill.size;
    // 3000000000 squared is 9e18, just below the 64-bit maximum of about 9.22e18, so the product
    // cannot overflow.
    auto square = [](int64_t side) { return side > 3000000000 ? INT64_MAX : side * side; };
    switch (fill.cell) {
    case 0:
        return square(n + 7);
    case 1:
    case 2:
        return square(n + 11);
    case 4:
    case 5:
        return n + 7;
    default:
        return 0;
    }
}

// Hexagons stand in rows 1.5 sizes apart along theta. Within a row they are two half-heights apart
// across theta, and odd rows shift by one half-height to interlock. A position whose hexagon box
// misses the box is skipped before its rhombi are made.
void gf_hexRhombCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, int size, double angle,
                      int phase)
{
    if (size < 1 || box.isEmpty())
        return;
    const double theta = gf_wrapAngle(angle, kPi / 2);
    const Point<2, int> o = gf_patternOrigin(theta, box);
    const int64_t n = gridCount(box, size);
    const double s = size, c = std::cos(theta), sn = std::sin(theta);
    const int64_t rowX = int64_t(1.5 * s * c), rowY = int64_t(1.5 * s * sn);
    const double sin60 = std::sin(kPi / 3);
    // Half the height of a hexagon, size * sin 60, as a vector pointing at theta + 90 degrees.
    const int64_t hx = int64_t(-s * sin60 * sn), hy = int64_t(s * sin60 * c);
    // Indexed by the rhombus's first corner. Each entry makes the hatch run parallel to one pair
    // of the rhombus's sides, and the three rhombi of a hexagon get directions 60 degrees apart:
    // corners 0, 2 and 4 give 0, -60 and +60.
    const double turn[6] = {0, 0, -kPi / 3, -kPi / 3, kPi / 3, kPi / 3};
    for (int64_t i = -5; i <= n + 5; ++i) {
        // Adding 2 before the second remainder makes negative odd rows count as odd too.
        const bool odd = (i % 2 + 2) % 2 == 1;
        const int64_t sx = o.x + i * rowX + (odd ? hx : 0);
        const int64_t sy = o.y + i * rowY + (odd ? hy : 0);
        for (int64_t j = -5; j <= n + 5; ++j) {
            const int64_t cx = sx + 2 * j * hx, cy = sy + 2 * j * hy;
            Point64 corner[6];
            Primitive<2, 2, int> hexBox;
            for (int k = 0; k < 6; ++k) {
                const double a = theta + k * kPi / 3;
                corner[k] = Point64(cx + int64_t(s * std::cos(a)), cy + int64_t(s * std::sin(a)));
                hexBox.extend(int32_t(corner[k].x), int32_t(corner[k].y));
            }
            if (!hexBox.overlaps(box))
                continue;
            const Point64 mid((int64_t(hexBox.x0) + hexBox.x1) / 2, (int64_t(hexBox.y0) + hexBox.y1) / 2);
            for (int r = 0; r < 3; ++r) {
                // Phase 0 starts rhombi at corners 0, 2 and 4, phase 1 at 1, 3 and 5. A rhombus
                // spans 120 degrees around the centre, so either set fills the hexagon, with the
                // seams turned by 60 degrees.
                const int k = (phase + 2 * r) % 6;
                addCell(out, Path64{mid, corner[k], corner[(k + 1) % 6], corner[(k + 2) % 6]}, theta + turn[k], box);
            }
        }
    }
}

// The octagons sit on a square grid, and each figure brings along the one square gap beside its
// side from p[0] to p[1], so the gaps are filled once. The six pieces inside the octagon meet at
// the inner points p[8] to p[10].
void gf_octagonCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, int size, double angle)
{
    if (size < 1 || box.isEmpty())
        return;
    const double theta = gf_wrapAngle(angle, kPi / 2);
    const Point<2, int> o = gf_patternOrigin(theta, box);
    const int64_t n = gridCount(box, size);
    const double eighth = kPi / 8; // 22.5 degrees
    // The octagon's width between opposite sides, which is also the grid step: side 1000 gives
    // 2414.
    const double w = double(size) / std::tan(eighth);
    const int64_t wc = int64_t(w * std::cos(theta)), ws = int64_t(w * std::sin(theta));
    // Distance from the centre to a corner: side 1000 gives 1306.
    const int64_t radius = int64_t(double(size) / (2 * std::sin(eighth)));
    struct Quad {
        int corner[4];
        double even, odd; // angle offsets in degrees for even and odd figures
    };
    // Corners index the array p below. Both angles of a piece follow one of its two side
    // directions; the parity of the grid position picks which, so neighbouring figures differ.
    static const Quad quads[7] = {{{0, 1, 2, 8}, 90, 45},   {{2, 3, 4, 9}, 0, -45},  {{4, 5, 10, 9}, -45, 45},
                                  {{5, 6, 7, 10}, 90, -45}, {{7, 0, 8, 10}, 0, 90},  {{8, 2, 9, 10}, 45, 0},
                                  {{1, 0, 11, 12}, 45, -45}};
    const double degree = kPi / 180;
    for (int64_t i = -5; i <= n + 5; ++i)
        for (int64_t j = -5; j <= n + 5; ++j) {
            const int64_t cx = o.x + i * wc - j * ws, cy = o.y + i * ws + j * wc;
            Point64 p[13];
            for (int k = 0; k < 8; ++k) {
                const double a = theta - 3 * eighth + k * 2 * eighth;
                p[k] = Point64(cx + int64_t(double(radius) * std::cos(a)), cy + int64_t(double(radius) * std::sin(a)));
            }
            // One octagon side as a vector. The inner points and the gap square are made by adding
            // whole vectors to rounded corners, not from new angles, so adjoining pieces share
            // exact points.
            const Point64 d(p[7].x - p[6].x, p[7].y - p[6].y);
            p[8] = Point64(p[0].x + p[2].x - p[1].x, p[0].y + p[2].y - p[1].y);
            p[9] = Point64(p[4].x + d.x, p[4].y + d.y);
            p[10] = Point64(p[5].x + d.x, p[5].y + d.y);
            p[11] = Point64(p[0].x + d.x, p[0].y + d.y);
            p[12] = Point64(p[1].x + d.x, p[1].y + d.y);
            Primitive<2, 2, int> figure;
            for (const Point64& q : p)
                figure.extend(int32_t(q.x), int32_t(q.y));
            if (!figure.overlaps(box))
                continue;
            const bool even = (i + j) % 2 == 0;
            for (const Quad& q : quads)
                addCell(out, Path64{p[q.corner[0]], p[q.corner[1]], p[q.corner[2]], p[q.corner[3]]},
                        theta + (even ? q.even : q.odd) * degree, box);
        }
}

bool gf_stripeCells(std::vector<PatternCell>& out, const Primitive<2, 2, int>& box, const FillPlan& fill,
                    double angle, bool pvxy)
{
    const int size = fill.size;
    if (size < 1 || box.isEmpty())
        return true;
    // The stripes run along the angle and are hatched across it. At 10 degrees theta is 10, the
    // stripes run at 10 and the hatch at 100. At 100 degrees theta is again 10, but the stripes
    // run at 100 and the hatch at 10.
    const double theta = gf_wrapAngle(angle, kPi / 2);
    const bool up = angle <= kPi / 2;
    const double hatch = up ? theta + kPi / 2 : theta;
    // Decided before the first cell is added, so the caller can turn the angle and try again with
    // the same list.
    if (fill.windy > 0.005f && gf_inWindBand(hatch, double(fill.windy) * 0.01745329252, pvxy))
        return false;
    const Point<2, int> o = gf_patternOrigin(theta, box);
    const int64_t n = gridCount(box, size);
    // A stripe is this many sizes long and starts one size before the origin, so it spans the same
    // range as the rows of a square grid.
    const int64_t m = n + 7;
    const int64_t cr = int64_t(size * std::cos(theta)), sr = int64_t(size * std::sin(theta));
    const int64_t l = cr * m, ls = sr * m;
    for (int64_t i = -1; i <= n + 5; ++i) {
        if (up) {
            const Point64 a(o.x - i * sr - cr, o.y + i * cr - sr);
            addCell(out, Path64{a, Point64(a.x + l, a.y + ls), Point64(a.x + l - sr, a.y + ls + cr), Point64(a.x - sr, a.y + cr)},
                    hatch, box);
        } else {
            const Point64 a(o.x + sr + i * cr, o.y + i * sr - cr);
            addCell(out, Path64{a, Point64(a.x + cr, a.y + sr), Point64(a.x + cr - ls, a.y + sr + l), Point64(a.x - ls, a.y + l)},
                    hatch, box);
        }
    }
    return true;
}

// Cells keep their order. Both neighbours of a seam grow, so they overlap by twice the amount
// passed in.
void gf_growCells(std::vector<PatternCell>& cells, int grow)
{
    std::vector<PatternCell> kept;
    kept.reserve(cells.size());
    for (PatternCell& cell : cells) {
        ClipOffsets offsets(2.0, 0.0);
        offsets.addPath(cell.polygon);
        Paths64 grown;
        if (!offsets.execute(grown, double(grow)) || grown.empty())
            continue;
        cell.polygon.swap(grown.front());
        cell.box = Primitive<2, 2, int>(cell.box.x0 - grow, cell.box.y0 - grow, cell.box.x1 + grow, cell.box.y1 + grow);
        kept.push_back(std::move(cell));
    }
    cells.swap(kept);
}

void gf_clipCell(std::vector<HatchCell>& out, const PatternCell& cell, const Paths64& rings, uint8_t field)
{
    ClipClipper clipper;
    clipper.addSubjects(rings);
    clipper.addClip(cell.polygon);
    HatchCell result;
    if (!clipper.execIntersection(result.rings) || result.rings.empty())
        return;
    result.angle = cell.angle;
    result.field = field;
    result.box.setFromPaths(result.rings);
    // The pattern cell is stored unclipped while the box shrinks to the clipped rings.
    // gf_cellLinePhase centres lines on the full cell, so a cell cut by the region's edge keeps
    // the phase it would have had inside.
    result.pattern = cell.polygon;
    out.push_back(std::move(result));
}

int gf_cellLinePhase(const ScanLines2D& lines, const Path64& cell, int dist)
{
    const int64_t s = lines.offsetStep(dist);
    // An empty polygon is the mark of a whole cell and gets phase 0; a step below 1 would break
    // the remainders below.
    if (cell.empty() || s < 1)
        return 0;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    bool sharp = false;
    for (size_t k = 0; k < cell.size(); ++k) {
        const Point64& p = cell[k];
        const int64_t v = lines.lineOffset(int(p.x), int(p.y));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // The index wraps round, so the first and last corners are tested with their true
        // neighbours.
        const Point64& a = cell[(k + cell.size() - 1) % cell.size()];
        const Point64& b = cell[(k + 1) % cell.size()];
        const double ax = double(a.x - p.x), ay = double(a.y - p.y), bx = double(b.x - p.x), by = double(b.y - p.y);
        const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        // cos 75 degrees
        if (la > 0 && lb > 0 && (ax * bx + ay * by) > 0.2588 * la * lb)
            sharp = true;
    }
    // Lines centred across the cell at the laid step, as many as leave at most half a step plus
    // a slack on either side; an extra line lies at least the slack from each side, so that the
    // rounded cell corners cannot make it miss the cell. A corner sharper than 75 degrees lies
    // the gap over the sine of its angle from the nearest vector (six hexagon rhombi meet at
    // 60 degrees), so such cells allow 2 um; squares 5 um.
    const int slack = sharp ? 2 : 5;
    // Taking offsets as plain um with a step of 100 and a slack of 5: a range of 1030 leaves 30,
    // at least 10, so 11 lines are laid, the first 15 inside the side. A range of 1006 leaves only
    // 6, so 10 lines are laid, the first 53 inside, within half a step plus the slack.
    const int64_t range = hi - lo;
    const int64_t rest = range % s;
    const bool extra = rest >= std::min<int64_t>(s, lines.offsetStep(2 * slack));
    // A cell narrower than one step still gets a line, through its middle.
    const int64_t count = std::max<int64_t>(1, range / s + (extra ? 1 : 0));
    const int64_t first = lo + (range - (count - 1) * s) / 2;
    // The offset may be negative, and so would its remainder; adding s and reducing again brings
    // the phase into 0 to s - 1.
    return int(((first % s) + s) % s);
}

void gf_zigzagAll(HatchChains& out, ScanSegmentMap& lines)
{
    if (lines.empty())
        return;
    const int first = lines.begin()->first;
    HatchSegments chain;
    for (auto& line : lines) {
        // Line parity by key, so lines without crossings still count.
        const bool up = (int64_t(line.first) - first) % 2 == 0;
        // Reversing the order of the vectors as well as their ends makes the scan travel back
        // along the line; this relies on a line's vectors arriving in increasing order.
        if (!up)
            std::reverse(line.second.begin(), line.second.end());
        for (Primitive<2, 2, int>& s : line.second) {
            orient(s, up);
            chain.push_back(s);
        }
    }
    lines.clear();
    // With no vectors the map stays empty, which hatchCell reports as nothing hatched.
    if (!chain.empty())
        out[1] = std::move(chain);
}

// Greedy linking: a chain starts at the first vector of the first remaining line and takes the
// nearest vector from the following line until none is close enough. Vectors are removed as they
// are used, so what is left starts later chains.
void gf_chainByProximity(HatchChains& out, ScanSegmentMap& lines, int64_t limit)
{
    const int64_t limit2 = limit * limit;
    // Empty lines go first, since front() below needs a vector. The loop keeps this true by
    // erasing a line once its last vector is taken and the chain moves on.
    for (auto it = lines.begin(); it != lines.end();)
        it = it->second.empty() ? lines.erase(it) : std::next(it);
    int number = 0;
    while (!lines.empty()) {
        HatchSegments chain;
        auto line = lines.begin();
        chain.push_back(line->second.front());
        line->second.erase(line->second.begin());
        for (;;) {
            // Fetched before the erase, which invalidates the iterator to the erased line but
            // leaves the others valid.
            auto next = std::next(line);
            if (line->second.empty())
                lines.erase(line);
            if (next == lines.end())
                break;
            // Starting at the squared limit means only a strictly closer vector is taken; an index
            // equal to the size stands for none found. On a tie the earlier vector wins.
            int64_t best = limit2;
            size_t bestIndex = next->second.size();
            for (size_t k = 0; k < next->second.size(); ++k) {
                const int64_t d = chainDistance(next->second[k], chain.back());
                if (d < best) {
                    best = d;
                    bestIndex = k;
                }
            }
            if (bestIndex == next->second.size())
                break;
            chain.push_back(next->second[bestIndex]);
            next->second.erase(next->second.begin() + std::ptrdiff_t(bestIndex));
            line = next;
        }
        // Directions can be set last because chainDistance accepts a vector either way round. They
        // alternate by position in the chain, not by line key.
        for (size_t k = 0; k < chain.size(); ++k)
            orient(chain[k], k % 2 == 0);
        out[++number] = std::move(chain);
    }
}

void gf_stubLines(std::vector<std::vector<Point<2, int>>>& out, HatchSegments& chain, int dist, float stub)
{
    const size_t count = chain.size();
    if (count < 3)
        return;
    auto mid = [&chain](size_t i) {
        const Primitive<2, 2, int>& s = chain[i];
        return Point<2, int>(int32_t((int64_t(s.x0) + s.x1) / 2), int32_t((int64_t(s.y0) + s.y1) / 2));
    };
    std::vector<int64_t> lengths(count);
    for (size_t i = 0; i < count; ++i)
        lengths[i] = int64_t(std::hypot(double(chain[i].x1) - chain[i].x0, double(chain[i].y1) - chain[i].y0));
    // A centre line through the midpoints covers a vector's ends only while the vector is at
    // most the spacing plus 20 um long: longer ones stay vectors, whatever the stub factor.
    const int64_t e = std::min(int64_t(double(dist) * double(stub)), int64_t(dist) + 20);
    // Squared reach of 1.73 spacings. At a spacing of 100 the limit is 30000: vectors on adjacent
    // lines link, while a pair 200 apart, two lines on, does not.
    const int64_t near2 = 3 * int64_t(dist) * int64_t(dist);
    std::vector<char> source(count, 0), target(count, 0);
    std::vector<std::vector<Point<2, int>>> lines;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (lengths[i] >= e || lengths[i + 1] >= e)
            continue;
        const Primitive<2, 2, int>& a = chain[i];
        const Primitive<2, 2, int>& b = chain[i + 1];
        const Point<2, int> a0(a.x0, a.y0), a1(a.x1, a.y1), b0(b.x0, b.y0), b1(b.x1, b.y1);
        // Neighbouring hatch vectors are parallel and do not cross, so their shortest distance
        // occurs at one of the four ends.
        const int64_t d = std::min(std::min(a0.segmentDistance2(b0, b1), a1.segmentDistance2(b0, b1)),
                                   std::min(b0.segmentDistance2(a0, a1), b1.segmentDistance2(a0, a1)));
        if (d >= near2)
            continue;
        // When vector i was already linked from the one before, the last line ends at its midpoint
        // and is simply continued; otherwise a new line starts here.
        if (!target[i])
            lines.push_back({mid(i)});
        lines.back().push_back(mid(i + 1));
        source[i] = 1;
        target[i + 1] = 1;
    }
    // A run of three links 0 to 1 and 1 to 2. Only vector 1 is both source and target, so it goes,
    // while 0 and 2 stay as the ends.
    HatchSegments kept;
    kept.reserve(count);
    // Short vectors outside a run stay: nothing else covers the points they expose.
    for (size_t i = 0; i < count; ++i)
        if (!(source[i] && target[i]))
            kept.push_back(chain[i]);
    chain.swap(kept);
    // A run of two loses no vector, so its two-point line is dropped; otherwise the same place
    // would be scanned twice.
    for (std::vector<Point<2, int>>& line : lines)
        if (line.size() >= 3)
            out.push_back(std::move(line));
}

// Tests nearness, not direction, so it suits vectors laid on common scan lines. For a from (0, 0)
// to (40, 0) and b from (300, 0) to (45, 0) the gap is 5, and b becomes (300, 0) to (0, 0), still
// running backwards. The vector a is left unchanged, so the caller has to drop it.
bool gf_mergeCollinear(const Primitive<2, 2, int>& a, Primitive<2, 2, int>& b)
{
    const Point<2, int> a0(a.x0, a.y0), a1(a.x1, a.y1), b0(b.x0, b.y0), b1(b.x1, b.y1);
    const int64_t ends = std::min(std::min(sq(a0.x, b0.x) + sq(a0.y, b0.y), sq(a0.x, b1.x) + sq(a0.y, b1.y)),
                                  std::min(sq(a1.x, b0.x) + sq(a1.y, b0.y), sq(a1.x, b1.x) + sq(a1.y, b1.y)));
    const int64_t d0 = a0.segmentDistance2(b0, b1);
    const int64_t d1 = a1.segmentDistance2(b0, b1);
    // Compared squared: 100 is a gap of 10 um.
    if (ends >= 100 && std::min(d0, d1) >= 100)
        return false;
    const Point<2, int> lo = std::min(std::min(a0, a1), std::min(b0, b1));
    const Point<2, int> hi = std::max(std::max(a0, a1), std::max(b0, b1));
    const bool forward = b0 < b1 || b0 == b1;
    b = forward ? Primitive<2, 2, int>(lo.x, lo.y, hi.x, hi.y) : Primitive<2, 2, int>(hi.x, hi.y, lo.x, lo.y);
    return true;
}

// Works in three steps: collect the short vectors, let other vectors absorb them, then compact the
// chains. Nothing is removed before the last step, because the candidates refer to vectors by
// index.
void gf_mergeShortVectors(std::vector<HatchRecord>& records, int strip)
{
    struct Where {
        size_t record;
        int chain;
        size_t index;
    };
    const int64_t strip2 = int64_t(strip) * strip;
    std::vector<Where> candidates;
    std::vector<std::map<int, std::vector<char>>> invalid(records.size());
    for (size_t r = 0; r < records.size(); ++r)
        for (const auto& chain : records[r].chains) {
            invalid[r][chain.first].assign(chain.second.size(), 0);
            for (size_t i = 0; i < chain.second.size(); ++i) {
                const Primitive<2, 2, int>& s = chain.second[i];
                if (sq(s.x0, s.x1) + sq(s.y0, s.y1) < strip2)
                    candidates.push_back({r, chain.first, i});
            }
        }
    if (candidates.empty())
        return;
    std::vector<char> absorbed(candidates.size(), 0);
    for (size_t r = 0; r < records.size(); ++r)
        for (auto& chain : records[r].chains) {
            std::vector<char>& gone = invalid[r][chain.first];
            for (size_t c = 0; c < candidates.size(); ++c) {
                if (absorbed[c])
                    continue;
                const Where& a = candidates[c];
                // Read from the chain at this point, not stored with the candidate, because the
                // candidate may itself have grown by absorbing another vector.
                const Primitive<2, 2, int> segment = records[a.record].chains[a.chain][a.index];
                for (size_t j = 0; j < chain.second.size(); ++j) {
                    // A vector must not absorb itself, and one already absorbed must not take in
                    // another, or both would vanish from the output.
                    if (gone[j] || (a.record == r && a.chain == chain.first && a.index == j))
                        continue;
                    if (gf_mergeCollinear(segment, chain.second[j])) {
                        absorbed[c] = 1;
                        invalid[a.record][a.chain][a.index] = 1;
                        break;
                    }
                }
            }
        }
    for (size_t r = 0; r < records.size(); ++r)
        for (auto& chain : records[r].chains) {
            // Survivors move forward in place and keep their scan order. A chain may end up empty;
            // the stub loop erases it and addHatchGroup ignores it.
            const std::vector<char>& gone = invalid[r][chain.first];
            size_t k = 0;
            for (size_t i = 0; i < chain.second.size(); ++i)
                if (!gone[i])
                    chain.second[k++] = chain.second[i];
            chain.second.resize(k);
        }
}

std::vector<size_t> gf_hatchGroupSizes(size_t count, int split)
{
    std::vector<size_t> sizes;
    if (count == 0)
        return sizes;
    // A split of 0 or less, or one not below the count, keeps the chain whole. Otherwise 10
    // vectors with split 3 give groups of 4, 4 and 2.
    if (split <= 0 || size_t(split) >= count) {
        sizes.push_back(count);
        return sizes;
    }
    const size_t piece = size_t(split) + 1;
    for (size_t done = 0; done < count; done += piece)
        sizes.push_back(std::min(piece, count - done));
    return sizes;
}

// --- planner members ---

void ScanPlanner::hatchWithCells(ScanPlanner& planner, Contour<2, int>& region, const ScanPlan& plan,
                                 const HatchRequest& request)
{
    const std::string fault = gf_hatchPlanFault(plan.fill);
    if (!fault.empty()) {
        // The region keeps its contours; the run hears once per plan.
        const ScanPlanOptions& o = planner.options();
        // One bit per plan code, masked to keep the shift below 32. fetch_or returns the bits as
        // they were, so only the call that first sets the bit sends the notice.
        const uint32_t bit = 1u << (uint32_t(request.code) & 31u);
        if (o.reported && (o.reported->fetch_or(bit) & bit) == 0 && o.notice)
            o.notice("Scan plan \"" + std::string(planName(request.code)) + "\" is not hatched: " + fault);
        return;
    }
    const int passes = std::max(1, request.passes);
    const FillPlan& fill = plan.fill;
    if (fill.opthin != 0 && request.thinWalls && !request.polygon) {
        // The sign of opthin picks the width: a spacing of 100 gives 80 when positive, 50 when
        // negative. offsetAll stands first in the condition below, so it runs for both signs,
        // ahead of the hatching loop.
        const int w = fill.opthin > 0 ? int(double(fill.dist) * 0.8) : int(double(fill.dist) * 0.5);
        Contour<2, int> thin;
        // A negative mode drops the thin parts unscanned.
        if (region.offsetAll(thin, w) && fill.opthin > 0) {
            std::list<Polyline<2, int>> centres;
            thin.triangulatedRings(centres, fill.opthin);
            planner.fillMode = true;
            for (Polyline<2, int>& line : centres) {
                line.reducePoints(int(fill.opthin * 0.5), int64_t(fill.opthin) * fill.opthin);
                for (int pass = 0; pass < passes; ++pass)
                    planner.addLine(line, request.code, 0, 1, false, true);
            }
        }
    }
    for (Polygon<2, int>& polygon : region.polygons) {
        // hatchPolygon reads this box from a const polygon, so it has to be brought up to date
        // here.
        polygon.outer.updateBox();
        for (int pass = 0; pass < passes; ++pass)
            planner.hatchPolygon(polygon, request.code, plan, pass);
    }
}

void ScanPlanner::hatchPolygon(const Polygon<2, int>& polygon, int code, const ScanPlan& plan, int pass)
{
    const Primitive<2, 2, int>& box = polygon.outer.box;
    // The vectors of one polygon share this island number, unless addHatchGroup replaces it for
    // wind sorting.
    const int island = islandOf(box, code);
    Paths64 rings;
    polygon.appendPaths64(rings);
    hatchRings(rings, box, code, plan, island, pass);
}

void ScanPlanner::hatchRings(const Paths64& rings, const Primitive<2, 2, int>& box, int code, const ScanPlan& plan,
                             int island, int pass)
{
    if (rings.empty())
        return;
    const FillPlan& fill = plan.fill;
    const int64_t cellCount = gf_patternCellCount(box, fill);
    // The count needs only the box and the size, so an excessive grid is refused before a cell is
    // built. A size of 1 over 10000 by 10000 squares would walk 14431 squared, about 208 million
    // positions.
    if (cellCount > kMaxPatternCells) {
        // Left unhatched like a plan that cannot be hatched; a separate bit per plan.
        const uint32_t bit = 1u << ((uint32_t(code) + 8u) & 31u);
        if (m_options.reported && (m_options.reported->fetch_or(bit) & bit) == 0 && m_options.notice)
            m_options.notice("Scan plan \"" + std::string(planName(code)) + "\" is not hatched: fill_size " +
                             std::to_string(fill.size) + " um makes " + std::to_string(cellCount) +
                             " cells over one region (at most " + std::to_string(kMaxPatternCells) + ")");
        return;
    }
    // Code 2 takes its angle from the current layer's number, the other codes from the next one.
    const int n = code != 2 ? layer + 1 : layer;
    const float angle = pass > 0 ? fill.passAngle(n, pass) : fill.hatchAngle(n);
    std::vector<HatchCell> cells;
    // Across field seams every field cell gets its own ring set; the sets share one cell list
    // and one set of scan lines, so the hatching stays in phase across the seams.
    std::list<Paths64> sets;
    if (fieldRingSets(sets, rings, box, plan))
        for (const Paths64& set : sets)
            makeCells(cells, set, plan, angle);
    else
        makeCells(cells, rings, plan, angle);

    std::vector<HatchRecord> records;
    ScanLines2D lines;
    for (size_t i = 0; i < cells.size(); ++i) {
        const HatchCell& cell = cells[i];
        if (i == 0)
            lines.setup(cell.angle, box, fill.dist);
        if (fill.cell <= 2) {
            // A square's, rhombus's or octagon piece's vectors end on the sides of its
            // neighbours, whose lines run along those sides: each cell lays its lines centred
            // across itself.
            lines.setAngle(cell.angle);
            // A region left whole has no pattern polygon, so its phase is 0.
            lines.build(cell.box, fill.dist, gf_cellLinePhase(lines, cell.pattern, fill.dist));
        } else if (fill.cell != 4) {
            // Stripes share the first cell's lines, which cross every stripe seam.
            lines.setup(cell.angle, cell.box, fill.dist);
        }
        HatchRecord record;
        // A cell without vectors leaves no record, so the steps below work only on hatched cells.
        if (!hatchCell(cell, record.chains, lines, plan))
            continue;
        record.box = cell.box;
        record.field = cell.field;
        records.push_back(std::move(record));
    }
    // Must wait until the cells are hatched, since a short end may be absorbed by a vector of a
    // stripe made later, and must precede the stubs and groups, which take the chains apart.
    if (fill.cell == 4 && fill.strip > 0)
        gf_mergeShortVectors(records, fill.strip);
    const bool stubs = fill.stub > 1.1f && !(code == 1 && params && params->sprt.link);
    for (HatchRecord& record : records) {
        if (stubs) {
            std::vector<std::vector<Point<2, int>>> stubLines;
            // Erasing inside the loop needs the iterator that erase returns. Chains can be empty
            // here after gf_mergeShortVectors.
            for (auto it = record.chains.begin(); it != record.chains.end();) {
                gf_stubLines(stubLines, it->second, fill.dist, fill.stub);
                it = it->second.empty() ? record.chains.erase(it) : std::next(it);
            }
            for (std::vector<Point<2, int>>& points : stubLines) {
                Polyline<2, int> line;
                line.points.swap(points);
                line.reducePoints(5, 400);
                addPath(line.points, record.box, code, 0, island);
            }
        }
        for (auto& chain : record.chains)
            addHatchGroup(chain.second, record.field, code, island, fill.split);
    }
}

void ScanPlanner::makeCells(std::vector<HatchCell>& out, const Paths64& rings, const ScanPlan& plan, float angle)
{
    const FillPlan& fill = plan.fill;
    Primitive<2, 2, int> box;
    box.setFromPaths(rings);
    const uint8_t field = uint8_t(partField != 0 ? partField : fieldOfBox(box));
    int pattern = fill.cell;
    const int64_t extent = box.isEmpty() ? 0 : std::max(int64_t(box.x1) - box.x0, int64_t(box.y1) - box.y0);
    // A region whose longer side is under size / sqrt 2 is hatched whole: with size 1000, anything
    // below 707.
    bool cut = pattern != 3 && extent >= int64_t(double(fill.size) * 0.707107);
    // Pattern 5 chooses between whole and stripes by area over outline length, which is about half
    // the width of a long wall. With size 1000 the limit is 400: a long wall 600 wide gives 300
    // and stays whole, a square of side 2000 gives 500 and is cut into stripes.
    if (cut && pattern == 5) {
        double area = 0, length = 0;
        for (const Path64& ring : rings)
            for (size_t k = 0; k < ring.size(); ++k) {
                const Point64& p = ring[k];
                const Point64& q = ring[(k + 1) % ring.size()];
                // Shoelace sum: rings of opposite orientation subtract, so holes reduce the area
                // while their outline still adds to the length.
                area += (double(p.x) * double(q.y) - double(q.x) * double(p.y)) * 0.5;
                length += std::hypot(double(q.x - p.x), double(q.y - p.y));
            }
        if (area < double(int(double(fill.size) * 0.4)) * length)
            cut = false;
        else
            pattern = 4;
    }
    if (cut) {
        Primitive<2, 2, int> grown = box;
        // With a size of 1 the limit above truncates to 0, so even an empty box can reach this
        // point and needs real coordinates.
        if (grown.isEmpty())
            grown = Primitive<2, 2, int>(0, 0, 0, 0);
        // This margin is the 200 that gf_patternCellCount adds to both dimensions; the two have to
        // agree for the cell limit to hold.
        grown = Primitive<2, 2, int>(grown.x0 - 100, grown.y0 - 100, grown.x1 + 100, grown.y1 + 100);
        std::vector<PatternCell> pattern_cells;
        if (pattern == 0) {
            gf_chessCells(pattern_cells, grown, fill.size, angle);
        } else if (pattern == 1) {
            // The phase decides at which hexagon corner the rhombi start. Alternating it by layer
            // moves the seams inside the hexagons from one layer to the next; a next value not
            // handled below keeps 0.
            int phase = 0;
            if (fill.next == 0 || fill.next == 2 || fill.next == 4)
                phase = layer % 2;
            else if (fill.next == 1)
                phase = int(gf_randomUnit() * float(layer + 100)) % 2;
            gf_hexRhombCells(pattern_cells, grown, fill.size, angle, phase);
        } else if (pattern == 2) {
            gf_octagonCells(pattern_cells, grown, fill.size, angle);
        } else if (pattern == 4) {
            // The plan check keeps the band below 90 degrees, so a way out exists within a turn.
            double turning = angle;
            for (int steps = int(std::ceil(2 * kPi / kWindBandStep)) + 1; steps > 0; --steps) {
                // A refused attempt adds no cells, so repeating it with a turned angle does not
                // mix two grids.
                if (gf_stripeCells(pattern_cells, grown, fill, turning, m_options.pvxy))
                    break;
                turning += kWindBandStep;
            }
        }
        // Half the overlap per cell, because both sides of a seam grow: 100 makes each cell grow
        // by 50. A lone cell has no neighbour to overlap and keeps its size.
        const int g = int(double(fill.ovlap) * 0.5);
        if (g > 0 && pattern_cells.size() > 1)
            gf_growCells(pattern_cells, g);
        for (const PatternCell& cell : pattern_cells)
            gf_clipCell(out, cell, rings, field);
        return;
    }
    // The pattern polygon stays empty here. Stripes leave the wind band in the loop above; a whole
    // cell does so through its angle below.
    HatchCell whole;
    whole.rings = rings;
    whole.whole = true;
    whole.field = field;
    whole.box = box;
    whole.angle = float(gf_leaveWindBand(angle, fill.windy, m_options.pvxy));
    out.push_back(std::move(whole));
}

bool ScanPlanner::hatchCell(const HatchCell& cell, HatchChains& out, ScanLines2D& lines, const ScanPlan& plan) const
{
    const FillPlan& fill = plan.fill;
    // The crossings of the cell's rings go into one map before the segments are formed, so holes
    // interrupt the same lines that the outlines bound.
    ScanCrossingMap crossings;
    std::vector<Point<2, int>> points;
    for (const Path64& ring : cell.rings) {
        gf_pointsFromPath64(points, ring);
        lines.cutPolyline(crossings, points, true);
    }
    ScanSegmentMap segments;
    lines.segmentsByLine(segments, crossings);
    // Vectors of a cut cell are already bounded by the cell. Those of a whole region can run its
    // full width, so they are split by the fill size here, with half the overlap, the same share a
    // cut cell grows by.
    if (cell.whole) {
        const int32_t a = int32_t(double(fill.ovlap) * 0.5);
        for (auto& line : segments)
            gf_splitSegments(line.second, double(fill.size), a > 0 ? a : 0);
    }
    if (fill.sort != 0)
        gf_zigzagAll(out, segments);
    else
        gf_chainByProximity(out, segments, fill.size);
    return !out.empty();
}

void ScanPlanner::addHatchGroup(const HatchSegments& segments, int field, int code, int island, int split)
{
    if (segments.empty())
        return;
    // With wind sorting each chain gets an island number of its own, replacing the one passed in.
    if (m_options.windSort)
        island = ++islandCounter;
    // The first tag selects the list in hatchGroups, the second is stored with the group.
    const std::pair<uint64_t, uint64_t> tags = makeTag(field, code, 0, island);
    std::list<HatchGroup>& list = hatchGroups[tags.first];
    size_t begin = 0;
    // The sizes add up to the chain's length, so the slices cover it without gaps and in scan
    // order.
    for (size_t size : gf_hatchGroupSizes(segments.size(), split)) {
        HatchGroup group;
        group.tag = tags.second;
        group.segments.assign(segments.begin() + std::ptrdiff_t(begin),
                              segments.begin() + std::ptrdiff_t(begin + size));
        for (const Primitive<2, 2, int>& s : group.segments) {
            group.box.extend(s.x0, s.y0);
            group.box.extend(s.x1, s.y1);
        }
        list.push_back(std::move(group));
        begin += size;
    }
}

} // namespace bvk
