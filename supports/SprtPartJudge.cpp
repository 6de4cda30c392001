#include "supports/SprtPartJudge.h"

#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "params/RebarParam.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SprtPart_.h"
#include "supports/SprtParallel.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

using bvk::Point;
using bvk::SprtPart_;

namespace {

// How much deeper a square section's corner may lie than the layer boxes' scan lines show, mm.
constexpr float kScanLineMiss = 0.05f;
// How far members away from the tips keep from the part while hanging supports are off, mm: a
// corner of material hiding between two scan lines still leaves more than 0.05 mm.
constexpr float kClearance = 0.15f;

using P3 = Point<3, float>;

// The range of t in [t0, t1] where f0 + t (f1 - f0) stays at or below a (atMost) or at or above it.
void clipLinear(double& t0, double& t1, double f0, double f1, double a, bool atMost)
{
    const double d = f1 - f0;
    if (d == 0.0) {
        if (atMost ? f0 > a : f0 < a)
            t1 = -1.0;
        return;
    }
    const double at = (a - f0) / d;
    if ((d > 0.0) == atMost)
        t1 = std::min(t1, at);
    else
        t0 = std::max(t0, at);
}

} // namespace

float gf_tipEmbedding(const bvk::StickParam& param)
{
    const bvk::RebarSettings& rod = param.rebar;
    return rod.extend + rod.size * rod.cone * 0.5f * 1.41421356f;
}

float gf_tipSlack(const bvk::StickParam& param)
{
    // Material that enters a square section by s puts a corner of it up to s sqrt 2 deep.
    return gf_tipEmbedding(param) * 0.70710678f;
}

float gf_memberSlack(const bvk::StickParam& param)
{
    // The layer boxes see a layer along scan lines 0.1 mm apart: a corner of material up to
    // 0.1 mm along the section's sides can hide between two lines, up to 0.05 mm deeper at the
    // corner.
    return std::max(0.0f, gf_tipSlack(param) - kScanLineMiss);
}

float gf_bodySlack(const bvk::StickParam& param)
{
    return SprtSettings::instance().allowHanging ? gf_memberSlack(param) : -kClearance;
}

bool gf_memberBlocked(const std::map<int, bvk::LayerBoxes>& layers, const bvk::Point<3, float>& upper, float upperHalf,
                      const bvk::Point<3, float>& lower, float lowerHalf, float slack)
{
    const int zu = int(upper.z * 1000.0f), zl = int(lower.z * 1000.0f);
    const int ux = int(upper.x * 1000.0f), uy = int(upper.y * 1000.0f);
    const int lx = int(lower.x * 1000.0f), ly = int(lower.y * 1000.0f);
    // A member kept clear of the part (negative slack) is also clear under its lower end, where
    // its end ring lies.
    const int band = slack < 0.0f ? int(-slack * 1000.0f) : 0;
    const auto first = band > 0 ? layers.lower_bound(zl - band) : layers.upper_bound(zl);
    for (auto it = first; it != layers.end() && it->first < zu; ++it) {
        const double f = zu == zl ? 1.0 : std::min(1.0, double(zu - it->first) / double(zu - zl));
        const int ax = ux + int(double(lx - ux) * f), ay = uy + int(double(ly - uy) * f);
        const int h = int((double(upperHalf) + double(lowerHalf - upperHalf) * f - double(slack)) * 1000.0);
        if (h > 0 && it->second.intersectsRect(ax - h, ay - h, ax + h, ay + h))
            return true;
    }
    return false;
}

bool gf_linkColumnBlocked(const std::map<int, bvk::LayerBoxes>& layers, const bvk::Point<3, float>& tip,
                          float tipHalf, const bvk::Point<3, float>& end, float endHalf, float coneHeight, float slack,
                          float bodySlack, bool coneUnderTip)
{
    if (!coneUnderTip) {
        // One member: the stretch of the cone height next to the tip keeps the tip's slack.
        const bvk::Point<3, float> d = end - tip;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (slack == bodySlack || !(length > coneHeight))
            return gf_memberBlocked(layers, tip, tipHalf, end, endHalf, slack);
        const float f = coneHeight / length;
        const bvk::Point<3, float> mid(tip.x + d.x * f, tip.y + d.y * f, tip.z + d.z * f);
        const float midHalf = tipHalf + (endHalf - tipHalf) * f;
        return gf_memberBlocked(layers, tip, tipHalf, mid, midHalf, slack) ||
               gf_memberBlocked(layers, mid, midHalf, end, endHalf, bodySlack);
    }
    const bvk::Point<3, float> cone(tip.x, tip.y, std::max(tip.z - coneHeight, end.z));
    return gf_memberBlocked(layers, tip, tipHalf, cone, endHalf, slack) ||
           gf_memberBlocked(layers, cone, endHalf, end, endHalf, bodySlack);
}

bool gf_netStripBlocked(const std::map<int, bvk::LayerBoxes>& layers, const P3& bottom0, const P3& bottom1,
                        const P3& top0, const P3& top1, float tipEmbed, float footEmbed, float clearance)
{
    const double lowZ = std::min(bottom0.z, bottom1.z) + footEmbed, highZ = std::max(top0.z, top1.z) - tipEmbed;
    if (!(highZ > lowZ) || !(lowZ > -1.0e6) || !(highZ < 1.0e6))
        return false;
    const double px = double(top0.x) * 1000.0, py = double(top0.y) * 1000.0;
    const double dx = double(top1.x) * 1000.0 - px, dy = double(top1.y) * 1000.0 - py;
    if (!(std::fabs(px) < 1.0e9 && std::fabs(py) < 1.0e9 && std::fabs(dx) < 1.0e9 && std::fabs(dy) < 1.0e9))
        return false;
    // Squares at least 100 micrometres wide a half step apart: each holds a scan line of the
    // layer, so that material crossing the strip is met wherever it crosses.
    constexpr int kStep = 50;
    const int kHalf = kStep + (clearance > 0.0f && clearance < 1.0e3f ? int(clearance * 1000.0f) : 0);
    for (auto it = layers.upper_bound(int(lowZ * 1000.0)); it != layers.end() && it->first < int(highZ * 1000.0); ++it) {
        const double a = double(it->first) * 0.001;
        double t0 = 0.0, t1 = 1.0;
        clipLinear(t0, t1, double(bottom0.z) + footEmbed, double(bottom1.z) + footEmbed, a, true);
        clipLinear(t0, t1, double(top0.z) - tipEmbed, double(top1.z) - tipEmbed, a, false);
        if (t0 > t1)
            continue;
        const int64_t x0 = int64_t(px + dx * t0), y0 = int64_t(py + dy * t0);
        const int64_t x1 = int64_t(px + dx * t1), y1 = int64_t(py + dy * t1);
        const bvk::LayerBoxes& boxes = it->second;
        if (!boxes.intersectsRect(int(std::min(x0, x1) - kHalf), int(std::min(y0, y1) - kHalf),
                                  int(std::max(x0, x1) + kHalf), int(std::max(y0, y1) + kHalf)))
            continue;
        const double length = std::hypot(double(x1 - x0), double(y1 - y0));
        const int steps = int(std::ceil(length / kStep));
        for (int k = 0; k <= steps; ++k) {
            const double f = steps == 0 ? 0.0 : double(k) / steps;
            const int x = int(double(x0) + double(x1 - x0) * f), y = int(double(y0) + double(y1 - y0) * f);
            if (boxes.intersectsRect(x - kHalf, y - kHalf, x + kHalf, y + kHalf))
                return true;
        }
    }
    return false;
}

bool SprtPart_::blockedAt(const SprtPivot_* pivot, const std::map<int, LayerBoxes>& layerBoxes) const
{
    if (pivot == nullptr || layerBoxes.empty())
        return false;
    const StickParam& param = gf_supportParam();
    const RebarSettings& rod = param.rebar;
    // The tip cone, and the foot cone of a column on the part, enter the part by design; between
    // them, the tip cone's wide ring included, the column is body: within the member slack, or
    // kept clear of the part when hanging supports are off, down to a band under its foot.
    const float slack = gf_tipSlack(param);
    const float body = gf_bodySlack(param);
    const float band = std::max(0.0f, -body);
    const float ringZ = pivot->top.z - rod.height + band;
    const float tipZ = pivot->top.z + rod.extend;
    const float coneZ = tipZ - rod.height;
    const bool onPart = pivot->base.z > 0.05f;
    const float footZ = pivot->base.z - rod.extend;
    const float footConeZ = footZ + rod.height;
    const float narrow = rod.size * rod.cone * 0.5f, wide = rod.size * 0.5f;
    const auto halfWidth = [&](float z) {
        float w = wide;
        if (z > coneZ && rod.height > 0.0f)
            w = std::min(w, narrow + (wide - narrow) * (tipZ - z) / rod.height);
        if (onPart && z < footConeZ && rod.height > 0.0f)
            w = std::min(w, narrow + (wide - narrow) * (z - footZ) / rod.height);
        return w;
    };
    const int x = int(pivot->top.x * 1000.0f);
    const int y = int(pivot->top.y * 1000.0f);
    const int top = int(tipZ * 1000.0f);
    const int foot = int((pivot->base.z - band) * 1000.0f) - (band > 0.0f ? 1 : 0);
    for (auto it = layerBoxes.upper_bound(foot); it != layerBoxes.end() && it->first < top; ++it) {
        const float z = float(it->first) * 0.001f;
        const bool cone = z > ringZ || (onPart && z < footConeZ);
        const int h = int((halfWidth(z) - (cone ? slack : body)) * 1000.0f);
        if (h > 0 && it->second.intersectsRect(x - h, y - h, x + h, y + h))
            return true;
    }
    return false;
}

bool SprtPart_::checkPivots(const std::map<int, LayerBoxes>& layerBoxes, SynchMP* progress)
{
    // The tests run in parallel, each pivot's answer in its own slot; the removals follow in
    // order, so the result does not depend on the thread count.
    std::vector<SprtPivot_*> all;
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            for (SprtPivot_* pivot : region->pivots)
                if (pivot != nullptr)
                    all.push_back(pivot);
    std::vector<char> blocked(all.size(), 0);
    if (!gf_runSprtItems(all.size(), [&](size_t k) { blocked[k] = blockedAt(all[k], layerBoxes) ? 1 : 0; }, progress))
        return false;
    size_t k = 0;
    for (SprtBatch_* batch : batches) {
        for (SprtRegion_* region : batch->regions) {
            bool any = false;
            for (SprtPivot_* pivot : region->pivots) {
                if (pivot == nullptr || blocked[k++] == 0)
                    continue;
                // A family whose reset keeps some pivots (the nets' outline pivots) must not
                // keep one the part runs through.
                if (!pivot->reset() || pivot->flags != 0)
                    pivot->clear();
                any = true;
            }
            if (any)
                region->compactPivots();
        }
    }
    return true;
}

float SprtPart_::columnHalfWidth() const
{
    return 0.5f * std::max(0.0f, gf_supportParam().rebar.size);
}

float SprtPart_::uncoveredOverPart(BareOverhang* largest) const
{
    if (largest != nullptr)
        *largest = BareOverhang();
    const float space = gf_supportParam().space;
    if (!(space > 0.001f) || faces.empty())
        return 0.0f;
    // How far from a pivot's top in x and y its column carries: a spacing and the column's half
    // width. The carrying pivots' tops, and points along the other carrying members at most a
    // quarter spacing apart with their half widths, binned in cells as wide as the widest reach.
    struct Carrier {
        Point<3, float> p;
        float half;
        bool top;
    };
    std::vector<Carrier> carriers;
    const float topHalf = columnHalfWidth();
    const auto addTops = [&](const SprtRegion_* region) {
        for (const SprtPivot_* p : region->pivots)
            if (p != nullptr && pivotCarries(*p) && std::isfinite(p->top.x) && std::isfinite(p->top.y) &&
                std::isfinite(p->top.z))
                carriers.push_back({p->top, topHalf, true});
    };
    for (const SprtRegion_* region : freeRegions)
        addTops(region);
    for (const SprtBatch_* batch : batches)
        for (const SprtRegion_* region : batch->regions)
            addTops(region);
    std::vector<CarryingMember> members;
    carryingMembers(members);
    for (const CarryingMember& m : members) {
        const Point<3, float> d = m.b - m.a;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (!std::isfinite(length))
            continue;
        const int pieces = std::min(4096, std::max(1, int(std::ceil(length / (0.25f * space)))));
        for (int k = 0; k <= pieces; ++k) {
            const float f = float(k) / float(pieces);
            const Point<3, float> at(m.a.x + d.x * f, m.a.y + d.y * f, m.a.z + d.z * f);
            carriers.push_back({at, m.halfA + (m.halfB - m.halfA) * f, false});
        }
    }
    float widest = 0.0f;
    for (const Carrier& c : carriers)
        widest = std::max(widest, c.half);
    const float cell = space + widest;
    const auto cellKey = [cell](float x, float y, int di, int dj) {
        return (int64_t(std::floor(x / cell)) + di) * (int64_t(1) << 32) + (int64_t(std::floor(y / cell)) + dj);
    };
    std::unordered_map<int64_t, std::vector<Carrier>> binned;
    for (const Carrier& c : carriers)
        binned[cellKey(c.p.x, c.p.y, 0, 0)].push_back(c);
    // A point is carried by a pivot within reach in x and y whose top lies at most one spacing
    // below or above it (a neighbour on a sloped face) and not below the part's surface under
    // the point: a pivot under a lower overhang, with material between, carries nothing. A
    // member (its sections level, as the rods are drawn) carries where it passes within reach
    // no higher than the point and as high as a pivot's top would have to.
    constexpr float kSlack = 0.05f;
    const auto carried = [&](const Point<3, float>& p, float ground) {
        const float low = std::max(ground, p.z - space) - kSlack, high = p.z + space;
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj) {
                const auto found = binned.find(cellKey(p.x, p.y, di, dj));
                if (found == binned.end())
                    continue;
                for (const Carrier& c : found->second) {
                    const Point<3, float>& t = c.p;
                    const bool level = t.z >= low && t.z <= (c.top ? high : p.z + kSlack);
                    const float reach = space + c.half;
                    if (level && (t.x - p.x) * (t.x - p.x) + (t.y - p.y) * (t.y - p.y) <= reach * reach)
                        return true;
                }
            }
        return false;
    };
    // A batch's ground list is taken from the up faces in their order: one as long as they are
    // is the same list, and its index, once built, serves here too.
    const SprtFaceGrid* ground = nullptr;
    for (const SprtBatch_* batch : batches)
        if (batch->faces == faces.data() && batch->groundFaces.size() == upFaces.size() &&
            (ground = batch->builtGroundGrid()) != nullptr)
            break;
    std::unique_ptr<SprtFaceGrid> own;
    if (ground == nullptr) {
        own = std::make_unique<SprtFaceGrid>(faces.data(), upFaces);
        ground = own.get();
    }
    std::vector<int> joined;
    if (batches.size() != 1)
        for (const SprtBatch_* batch : batches)
            joined.insert(joined.end(), batch->faceIds.begin(), batch->faceIds.end());
    const std::vector<int>& listed = batches.size() == 1 ? batches.front()->faceIds : joined;
    // Each face is halved across its longest side until no side is longer than half a spacing
    // (at most 4096 parts); each part's centre stands for its area. A sliver is cut only along
    // its length, so its parts follow its area, not the square of its length. The faces are
    // judged on the workers, each writing the uncovered area of its own parts, added in part
    // order; the faces' areas are added afterwards in list order, so the sum is the same on any
    // number of threads.
    const double finest = 0.25 * double(space) * space;
    UnfilledVector<double> bare(listed.size());
    // Per face, the bare parts' area-weighted x, y, z, height above the surface under them and
    // the area over the part.
    UnfilledVector<std::array<double, 5>> bareAt(listed.size());
    gf_runSprtItems(
        listed.size(),
        [&](size_t n) {
            bare[n] = 0.0;
            bareAt[n] = {0.0, 0.0, 0.0, 0.0, 0.0};
            const SprtFace& f = faces[size_t(listed[n])];
            const Point<3, float> u = f.b - f.a, v = f.c - f.a;
            const double cx = double(u.y) * v.z - double(u.z) * v.y, cy = double(u.z) * v.x - double(u.x) * v.z,
                         cz = double(u.x) * v.y - double(u.y) * v.x;
            const double a = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
            if (!(a > 0.0) || !std::isfinite(a))
                return;
            // Parts as corners and depth, depth first from the first half.
            struct Part {
                Point<3, float> p[3];
                int depth;
            };
            constexpr int kDeepest = 12;
            std::vector<Part> open{{{f.a, f.b, f.c}, 0}};
            const auto planar = [](const Point<3, float>& p, const Point<3, float>& q) {
                return double(q.x - p.x) * (q.x - p.x) + double(q.y - p.y) * (q.y - p.y);
            };
            double sum = 0.0;
            while (!open.empty()) {
                const Part t = open.back();
                open.pop_back();
                const double e[3] = {planar(t.p[1], t.p[2]), planar(t.p[2], t.p[0]), planar(t.p[0], t.p[1])};
                const int longest = e[0] >= e[1] && e[0] >= e[2] ? 0 : e[1] >= e[2] ? 1 : 2;
                if (e[longest] > finest && t.depth < kDeepest) {
                    // Corner `longest` faces the longest side; its middle splits the part.
                    const Point<3, float>& o = t.p[longest];
                    const Point<3, float>& q = t.p[(longest + 1) % 3];
                    const Point<3, float>& r = t.p[(longest + 2) % 3];
                    const Point<3, float> m((q.x + r.x) * 0.5f, (q.y + r.y) * 0.5f, (q.z + r.z) * 0.5f);
                    open.push_back({{o, m, r}, t.depth + 1});
                    open.push_back({{o, q, m}, t.depth + 1});
                    continue;
                }
                const Point<3, float> p((t.p[0].x + t.p[1].x + t.p[2].x) / 3.0f,
                                        (t.p[0].y + t.p[1].y + t.p[2].y) / 3.0f,
                                        (t.p[0].z + t.p[1].z + t.p[2].z) / 3.0f);
                // A face resting on the platform needs nothing; tops within reach at any ground
                // are asked first, the cast then gives the ground and, for a bare part, its room.
                if (p.z <= kSlack)
                    continue;
                const bool near = carried(p, -1e30f);
                const float under = gf_castDown({p.x, p.y, p.z - 0.01f}, *ground).z;
                if (near && carried(p, under))
                    continue;
                const double w = std::ldexp(a, -t.depth);
                sum += w;
                std::array<double, 5>& at = bareAt[n];
                at[0] += w * p.x;
                at[1] += w * p.y;
                at[2] += w * p.z;
                at[3] += w * (p.z - std::max(0.0f, under));
                if (under > kSlack)
                    at[4] += w;
            }
            bare[n] = sum;
        },
        nullptr, 256);
    double area = 0.0;
    for (size_t n = 0; n < listed.size(); ++n)
        area += bare[n];
    if (largest != nullptr) {
        // The batches' faces follow each other in listed, batch by batch.
        size_t n = 0;
        double most = 0.0;
        for (const SprtBatch_* batch : batches) {
            double sum = 0.0;
            std::array<double, 5> at{};
            for (size_t k = 0; k < batch->faceIds.size() && n < listed.size(); ++k, ++n) {
                sum += bare[n];
                for (int i = 0; i < 5; ++i)
                    at[size_t(i)] += bareAt[n][size_t(i)];
            }
            if (!(sum > most))
                continue;
            most = sum;
            largest->at = Point<3, float>(float(at[0] / sum), float(at[1] / sum), float(at[2] / sum));
            largest->area = float(sum);
            largest->clearance = float(at[3] / sum);
            largest->overPart = at[4] > 0.5 * sum;
        }
        largest->shortest = shortestOnPart();
    }
    return float(area);
}
