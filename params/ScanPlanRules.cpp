// Per-layer rules on the slice plan's records: angles, offsets, region queries,
// plausibility tests and the random draws of the stitching line.

#include "foundation/DateUnitColor.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TextHelpers.h"
#include "params/ProcessParam.h"
#include "params/ScanPlan.h"
#include "params/SliceSection.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kDegToRad = 0.01745329252;
constexpr double kQuarterTurn = 1.5707963268;
constexpr double kHalfTurn = 3.1415926536;

// Index into a cycle of n entries, also for negative steps.
size_t cycleIndex(long long step, size_t n)
{
    const long long m = step % (long long)n;
    return size_t(m < 0 ? m + (long long)n : m);
}

// Whole multiple 0-179 for the random angle modes.
int randomMultiple()
{
    return std::min(int(double(gf_randomUnit()) * 180.0), 179);
}

// Truncation toward zero that saturates instead of overflowing.
int truncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// The angle of one step k in the given mode; the cycle mode is not reduced.
float stepAngle(const FillPlan& plan, int mode, long long k)
{
    if (mode == 4) {
        if (plan.aglist.empty())
            return float(double(plan.angle) * kDegToRad);
        return float(double(plan.aglist[cycleIndex(k, plan.aglist.size())]) * kDegToRad);
    }
    double theta = double(plan.angle) * kDegToRad;
    if (mode == 0)
        theta *= double(k);
    else if (mode == 1)
        theta *= double(randomMultiple());
    else if (mode == 2 && k % 2 != 0)
        theta += kQuarterTurn;
    return float(gf_wrapAngle(theta, kHalfTurn));
}

} // namespace

// ---- angles ----

float FillPlan::hatchAngle(int layer) const
{
    // A stored step below 1 (never offered by the editor) counts as 1 instead of dividing by 0.
    const int step = aglstp < 1 ? 1 : aglstp;
    return stepAngle(*this, next, layer / step);
}

float FillPlan::passAngle(int layer, int pass) const
{
    if (multi != 2)
        return stepAngle(*this, multi, (long long)layer + pass);
    const float base = stepAngle(*this, next, layer);
    if (pass % 2 == 0)
        return base;
    return float(gf_wrapAngle(double(base) + kQuarterTurn, kHalfTurn));
}

int FillPlan::contourOffset() const
{
    if (opthin > 0)
        return truncToInt(double(dist) * 0.8);
    return truncToInt(double(float(dist) * 0.5f));
}

bool FillPlan::cellModeAbove2() const
{
    return cell > 2;
}

// ---- plan tests ----

bool ScanPlan::countBelowRatio() const
{
    // Without a spacing there is no ratio to fall below.
    if (fill.split == 0 || fill.dist == 0)
        return false;
    return (long long)fill.split < (long long)fill.size / (long long)fill.dist;
}

bool MaskPlan::isActive() const
{
    return dist != 0 && offn > 0 && mode != 0;
}

bool NormalPlan::maskModesDiffer() const
{
    return mask.isActive() && mask.first_cntr != 3 && skin_mask != 0 && skin_mask != mask.first_cntr;
}

bool LightweightGrid::isActive() const
{
    return thick > 0 && width < dist && dist > gf_settingsSnapshot().layerThickness;
}

bool SliceSection::thinWallInvalid() const
{
    if (thin_max == 0)
        return false;
    return thin_max < std::max(outin, inout) || thin_min > std::min(outin, inout);
}

bool SliceSection::scaleIsUniform() const
{
    return std::fabs(double(scale[0] - scale[1])) <= 1e-6 && std::fabs(double(scale[2]) - 1.0) <= 1e-6;
}

bool gf_layerParityMatch(int8_t mode, int layer)
{
    if (mode == 1)
        return layer % 2 != 0;
    if (mode == 2)
        return layer % 2 == 0;
    return false;
}

// ---- regions ----

namespace bvk {

const ScanPlan* ProcessParam::planOf(int region) const
{
    switch (region) {
    case RegionInitial:
        return &init;
    case RegionSupport:
        return &sprt;
    case RegionPart:
    case RegionInfill:
        return &nrml;
    case RegionUpskin:
        return &upsk;
    case RegionDownskin:
        return &dwsk;
    default:
        return nullptr;
    }
}

bool ProcessParam::regionMaskOff(ScanRegion region) const
{
    const ScanPlan* plan = planOf(region);
    return !plan || plan->mask.mode != 2;
}

int8_t ProcessParam::regionFlag(int region) const
{
    const ScanPlan* plan = planOf(region);
    return plan ? plan->fill.poly : int8_t(1);
}

int ProcessParam::maxPlanCount(int& out) const
{
    out = std::max({nrml.fill.split, upsk.fill.split, dwsk.fill.split});
    return out;
}

} // namespace bvk

// ---- stitching draws ----

float ScrapSection::randomShift() const
{
    const float r = gf_randomUnit();
    const float b = r * varb;
    if (int(r * 100.f) % 2 != 0)
        return (b + 1.f) * 0.5f;
    return (1.f - b) * 0.5f;
}

int ScrapSection::jitteredWidth(int axis) const
{
    // Any axis but X is Y.
    const int32_t width = size[axis == 0 ? 0 : 1];
    const float r = gf_randomUnit();
    return truncToInt(double(float(width) * (std::fabs(0.95f - (r + varb) * varb) * 0.5f)));
}

int ScrapSection::pickWave() const
{
    if (wave == 3)
        return int(gf_randomUnit() * 3.f) % 3;
    return wave;
}
