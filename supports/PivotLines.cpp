/*
 * Turns a line of seeds into owned pivots and weeds them in place, with the pivot flags carrying
 * results from step to step. Resampling records where the original seeds land in the longer line,
 * and pivot making turns those indices into corner bits. Thinning reads these bits, whereas the
 * base check overwrites the flags, so thinning after it finds corners only if the mark includes
 * that bit. Both weeding steps only clear a pivot during their loop and delete afterwards, so
 * positions in the list stay valid meanwhile.
 */
#include "supports/PivotLines.h"

#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "params/RebarParam.h"
#include "supports/SprtParallel.h"
#include "supports/SprtPivot_.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>

using bvk::OutlinePoint;
using bvk::Point;
using bvk::SprtPivot_;

namespace {

float horizontalDistance(const Point<3, float>& a, const Point<3, float>& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    return float(std::sqrt(dx * dx + dy * dy));
}

OutlinePoint between(const OutlinePoint& from, const OutlinePoint& to, float t)
{
    OutlinePoint p;
    p.position = {from.position.x + (to.position.x - from.position.x) * t,
                  from.position.y + (to.position.y - from.position.y) * t,
                  from.position.z + (to.position.z - from.position.z) * t};
    // The end seed's normal is taken whole rather than blended, so its length stays as given.
    p.normal = to.normal;
    return p;
}

void compact(std::vector<SprtPivot_*>& pivots)
{
    bvk::gf_disposeSprtIf(pivots, [](const SprtPivot_* p) { return p->flags == 0; });
}

// Unit horizontal direction from a to b; a shorter one than 1e-6 keeps its length.
void direction(double d[2], const Point<3, float>& a, const Point<3, float>& b)
{
    d[0] = double(b.x) - a.x;
    d[1] = double(b.y) - a.y;
    double s = 1.0;
    gf_normalizeScale(s, d[0] * d[0] + d[1] * d[1], 1.0);
    d[0] *= s;
    d[1] *= s;
}

} // namespace

bool gf_resampleSeeds(std::vector<OutlinePoint>& line, std::vector<int>& corners, float spacing, bool equalSteps)
{
    // Emptied ahead of the checks, so a refused line leaves no indices from an earlier call.
    corners.clear();
    // A spacing of 0 read from a foreign set would insert without end.
    if (line.size() < 2 || !(spacing > 0.0f) || !std::isfinite(spacing))
        return false;
    std::vector<OutlinePoint> out;
    out.reserve(line.size());
    out.push_back(line[0]);
    corners.push_back(0);
    for (size_t i = 1; i < line.size(); ++i) {
        const OutlinePoint& from = line[i - 1];
        const OutlinePoint& to = line[i];
        const float d = horizontalDistance(from.position, to.position);
        // An infinite length must not reach the loops below, as the fixed steps would never get to
        // its end.
        if (d > spacing && std::isfinite(d)) {
            if (equalSteps) {
                // With spacing 3, a length of 10 gives k = 3 and a remainder of 1, hence 4 pieces
                // of 2.5; a length of 9.04 stays at 3 pieces, each slightly over 3.
                int k = int(d / spacing);
                // A remainder of up to 0.05 mm does not earn another piece.
                if (d > k * spacing + 0.05f)
                    ++k;
                for (int j = 1; j < k; ++j)
                    out.push_back(between(from, to, float(j) / float(k)));
            } else {
                // With spacing 3, a length of 10 gets seeds at 3, 6 and 9 and a last gap of 1. The
                // strict comparison keeps a length of 9 from getting a second seed on its end.
                for (int j = 1; float(j) * spacing < d; ++j)
                    out.push_back(between(from, to, float(j) * spacing / d));
            }
        }
        // Taken before the push, so it is the index the original seed is about to get.
        corners.push_back(int(out.size()));
        out.push_back(to);
    }
    line.swap(out);
    return true;
}

void gf_makeLinePivots(std::vector<SprtPivot_*>& pivots, std::vector<OutlinePoint>& line,
                       const std::vector<int>& corners, SprtPivot_* (*makePivot)(const OutlinePoint&))
{
    bvk::gf_disposeAllSprt(pivots);
    // Corners index seeds, so a seed without a pivot keeps its null slot until the corner bits are
    // set.
    std::vector<SprtPivot_*> made(line.size(), nullptr);
    for (size_t i = 0; i < line.size(); ++i) {
        made[i] = makePivot(line[i]);
        if (made[i] != nullptr)
            made[i]->flags = SprtPivot_::kOutline;
    }
    for (int c : corners)
        if (c >= 0 && size_t(c) < made.size() && made[size_t(c)] != nullptr)
            made[size_t(c)]->flags |= SprtPivot_::kCorner;
    for (SprtPivot_* pivot : made)
        if (pivot != nullptr)
            pivots.push_back(pivot);
    line.clear();
}

void gf_checkPivotBases(std::vector<SprtPivot_*>& pivots, uint8_t mark, const bvk::SprtFace* faces,
                        const std::vector<int>& faceIds, bool dropHanging)
{
    gf_checkPivotBases(pivots, mark, bvk::SprtFaceGrid(faces, faceIds), dropHanging);
}

void gf_checkPivotBases(std::vector<SprtPivot_*>& pivots, uint8_t mark, const bvk::SprtFaceGrid& ground,
                        bool dropHanging)
{
    const bool allowHanging = SprtSettings::instance().allowHanging;
    // Each pivot finds its own base (the grid is only read); the marks follow in order.
    gf_runSprtItems(pivots.size(), [&](size_t k) { pivots[k]->findBase(ground); }, nullptr);
    for (SprtPivot_* pivot : pivots) {
        if (pivot->base.z > 0.05f && dropHanging) {
            if (allowHanging)
                pivot->flags = mark | SprtPivot_::kHanging;
            else
                pivot->clear();
        } else {
            // Replaces the outline and corner bits. A mark of 0 would get the pivot deleted by
            // compact.
            pivot->flags = mark;
        }
    }
    compact(pivots);
}

void gf_thinPivotLine(std::vector<SprtPivot_*>& pivots)
{
    const bvk::StickParam& param = gf_supportParam();
    const float minDistance = param.mdist;
    const float space = param.space;
    const double maxTurn = 3.14159265358979 / 6.0;
    // Repeats because a removal widens gaps and brings new neighbours together. With a minimum
    // distance of 1 and a space of 3, straight corners at 0, 0.5, 1, 1.5 and 2 lose 0.5 and 1.5 in
    // the first pass; the remaining gaps of 1 are not below the minimum, so the second pass ends
    // it. Both ends of the chain stay.
    while (pivots.size() >= 3) {
        bool removed = false;
        for (size_t i = 1; i + 1 < pivots.size(); ++i) {
            const SprtPivot_& prev = *pivots[i - 1];
            SprtPivot_& cur = *pivots[i];
            const SprtPivot_& next = *pivots[i + 1];
            // A pivot cleared earlier in this pass lost its corner bit: no two neighbours go.
            if (!(prev.flags & cur.flags & next.flags & SprtPivot_::kCorner))
                continue;
            double a[2], b[2];
            direction(a, prev.top, cur.top);
            direction(b, cur.top, next.top);
            // Rounding can push the product past -1, where acos gives NaN; the comparison below
            // would then let a full reversal pass as straight.
            const double dot = std::max(-1.0, std::min(1.0, a[0] * b[0] + a[1] * b[1]));
            if (std::acos(dot) > maxTurn)
                continue;
            const float before = horizontalDistance(prev.top, cur.top);
            const float after = horizontalDistance(cur.top, next.top);
            if (!(before < minDistance || after < minDistance))
                continue;
            // The gap left by the removal must itself stay below the support spacing.
            if (!(horizontalDistance(prev.top, next.top) < space))
                continue;
            cur.clear();
            removed = true;
        }
        if (!removed)
            return;
        compact(pivots);
    }
}
