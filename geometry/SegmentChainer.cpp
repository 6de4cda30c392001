#include "geometry/SegmentChainer.h"

#include "external/ClipClipper.h"
#include "external/ClipPathHelpers.h"
#include "geometry/ContourBooleans.h"
#include "geometry/ContourOffsets.h"
#include "geometry/PointClusterer2D.h"
#include "geometry/PointHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Tolerances of the chains' simplification in tenths of a micrometre, before they are rounded
// to micrometres. Dropping points cuts corners on one side only: with half a micrometre a fine
// tessellation's section lost or gained up to 0.15 % (0.005 mm2 on a loop of 3.9 mm2), so
// without a later simplification the chains keep points off the line by a twentieth. With
// one ("smpl_poly" of 2 um or more), which moves the outline far more, the coarse tolerance
// saves that pass most of its points.
constexpr double kFineChainTolerance = 0.5;
constexpr double kCoarseChainTolerance = 5.0;

// Tenths of a micrometre to micrometres, halves away from zero.
int64_t tenthsToUm(int64_t c)
{
    if (c > 0)
        return (c + 5) / 10;
    if (c < 0)
        return (c - 5) / 10;
    return 0;
}

// Unites paths in place; on failure the paths stay as they were.
void uniteInPlace(bvk::Paths64& paths, bool strictlySimple)
{
    bvk::ClipClipper clipper;
    clipper.addSubjects(paths);
    bvk::Paths64 united;
    if (clipper.execUnion(united, strictlySimple))
        paths.swap(united);
}

// A wall narrower than twice the offset takes the largest inset, in 5 um steps, that leaves it
// (outer loop and holes alike), so that its contour runs along its centre; dst gets them and
// rejected keeps only what no inset leaves.
void insetThinWalls(bvk::Contour<2, int>& dst, bvk::Contour<2, int>& rejected, const bvk::ClipOffsetParam& s)
{
    for (int32_t n = std::min(s[0], s[1]) - 5; n > 0 && rejected.hasContent(); n -= 5) {
        bvk::Contour<2, int> thin, lost;
        bvk::Contour<2, int>::offsetPolygonsInto(thin, lost, rejected, {n, n, s[2], 0, 0}, gf_offsetOuter);
        dst.merge(thin);
        rejected.swap(lost);
    }
}

// The offset stage: outer and inner offset, optional first-layer adjustment, thin-wall
// regrouping and the compensation outlines. On failure the contour is left as it is.
void offsetLayerContour(bvk::Contour<2, int>& contour, const bvk::SliceCutOptions& section, int8_t flag, int32_t z)
{
    int16_t outer = section.outin;
    const int16_t inner = section.inout;
    if (flag > 0) {
        const int64_t fillet = section.fillet;
        const int64_t e = (fillet != 0 && int64_t(z) < std::llabs(fillet)) ? int64_t(z) - fillet : 0;
        outer = int16_t(uint16_t(int64_t(outer) + e));
        contour.regroup(section.thin_max, section.thin_min);
    }
    bvk::ClipOffsetParam s = {outer, inner, section.miter_limit, 0, 0};
    bvk::Contour<2, int> dst;
    dst.flag = 1;
    bool ok = false;
    if (flag <= 0 || section.keep_ccw == bvk::kCompensationSafeOffset)
        ok = contour.offsetWith(dst, s);
    if (!ok) {
        dst.reset();
        contour.refreshBox(false);
        int centre[2] = {0, 0};
        if (!contour.box.isEmpty()) {
            centre[0] = int(std::trunc(float(int64_t(contour.box.x0) + contour.box.x1) * 0.5f));
            centre[1] = int(std::trunc(float(int64_t(contour.box.y0) + contour.box.y1) * 0.5f));
        }
        const int back[2] = {centre[0], centre[1]};
        const int there[2] = {-centre[0], -centre[1]};
        contour.translate(there);
        bvk::Contour<2, int> rejected;
        ok = contour.offsetInto(dst, rejected, s);
        if (section.keep_ccw != bvk::kCompensationKeepRejected)
            insetThinWalls(dst, rejected, s);
        dst.merge(rejected);
        ok = dst.hasContent();
        dst.translate(back);
        contour.translate(back);
    }
    if (!ok)
        return;
    if (section.keep_ccw == bvk::kCompensationFitSegments) {
        s[3] = section.cmps_clip;
        s[4] = section.dest_appl != kScenarioShoeMoulds ? 1 : 0;
        const double t = section.dest_appl >= kScenarioIndustry ? 5.0 : 10.0;
        contour.compensationOffset(dst, s, {t, t});
    }
    contour.swap(dst);
    // The flag is the caller's: the offset result must not turn, say, a support contour into a part's.
    contour.flag = flag;
}

} // namespace

void gf_finishLayerContour(bvk::Contour<2, int>& contour, int32_t flags, const bvk::SliceCutOptions& section,
                           bvk::Paths64& closed, bvk::Paths64& open, int32_t z)
{
    contour.reset();
    const int8_t flag = contour.flag;
    if (flag > 0 && (flags & kMeshHatchBit)) {
        for (bvk::Path64& path : open)
            if (std::fabs(gf_clipPathArea(path)) > 1000.0)
                closed.push_back(std::move(path));
        open.clear();
    }
    if (section.smpl_poly > 1)
        for (bvk::Path64& path : closed)
            gf_clipSimplifyPath(path, section.smpl_poly, true);

    if (!closed.empty()) {
        if (flags == 0 || (flags == kMeshOffsetBit && flag == 0)) {
            contour.addOuterPaths(closed);
        } else {
            if (flags & kMeshHatchBit)
                uniteInPlace(closed, false);
            uniteInPlace(closed, true);
            contour.fromPaths64(closed);
        }
    }

    if (contour.hasContent() && (flags & kMeshOffsetBit) && (flag > 0 || section.dest_appl == kScenarioShoeMoulds))
        offsetLayerContour(contour, section, flag, z);

    if (flag > 0 && (flags & kMeshHatchBit))
        contour.smoothHoles(section.area, 0.0);
    if (!open.empty())
        contour.addOpenPaths(open);
    contour.refreshBox(true);
    contour.numberPolylines();
}

namespace bvk {

void SegmentChainer::reset()
{
    endpoints.clear();
    endKeys.clear();
    freeWords.clear();
    freeCount = 0;
    closedChains.clear();
    openChains.clear();
}

bool SegmentChainer::build(Contour<2, int>& contour, const Mesh3D& mesh, int32_t flags,
                           const SliceCutOptions& section, int32_t z)
{
    reset();
    const size_t n = segments.size();
    freeCount = uint32_t(n);
    freeWords.assign((n + 31) / 32, ~0u);
    if (n % 32)
        freeWords.back() = (1u << (n % 32)) - 1u;
    std::vector<uint32_t> noPredecessor = freeWords;
    // Starts on a vertex in the plane go in once more under the vertex, for the chains that end
    // there on an edge no other face continues (a face with two corners below and one on the
    // plane gives no segment).
    std::vector<uint64_t> startKeys(n, kNoEdge);
    endKeys.assign(n, kNoEdge);
    size_t entries = 0;
    for (size_t i = 0; i < n; ++i) {
        cutEdges(startKeys[i], endKeys[i], segments[i], mesh);
        if (startKeys[i] != kNoEdge)
            entries += (segments[i].cutCorners & CutSegment::kStartAtCorner) ? 2 : 1;
    }
    size_t slots = 16;
    while (slots < 2 * entries)
        slots *= 2;
    endpoints.assign(slots, {0u, -1});
    const auto insert = [this, slots](uint64_t key, size_t i) {
        size_t k = slotOf(key);
        while (endpoints[k].second >= 0)
            k = (k + 1) & (slots - 1);
        endpoints[k] = {key, int32_t(i)};
    };
    for (size_t i = 0; i < n; ++i) {
        if (startKeys[i] == kNoEdge)
            continue;
        insert(startKeys[i], i);
        const CutSegment& s = segments[i];
        if (s.cutCorners & CutSegment::kStartAtCorner)
            insert(vertexKey(mesh.faces[size_t(s.face)].corners[(s.cutCorners >> 2) & 3]), i);
    }
    std::vector<uint64_t>().swap(startKeys);

    const int32_t g = section.vert_precs;
    if (n > 0 && g > 1) {
        for (CutSegment& s : segments)
            for (int32_t* c : {&s.x0, &s.y0, &s.x1, &s.y1})
                *c -= *c % g;
    }

    if (n > 0) {
        for (size_t i = 0; i < n; ++i) {
            const int32_t j = successor(int32_t(i), mesh);
            if (j >= 0)
                noPredecessor[size_t(j) >> 5] &= ~(1u << (j & 31));
        }
        for (size_t i = 0; i < n; ++i)
            if (((noPredecessor[i >> 5] >> (i & 31)) & 1u) && isFree(int32_t(i)))
                trace(int32_t(i), mesh);
        for (size_t i = 0; i < n; ++i)
            if (isFree(int32_t(i)))
                trace(int32_t(i), mesh);
    }
    // The tracing's tables go before the paths are made and united, which take their memory
    // instead of the thread's fresh pages.
    std::vector<uint32_t>().swap(noPredecessor);
    std::vector<uint32_t>().swap(freeWords);
    freeCount = 0;
    std::vector<std::pair<uint64_t, int32_t>>().swap(endpoints);
    std::vector<uint64_t>().swap(endKeys);
    std::vector<CutSegment>().swap(segments);

    contour.reset();
    finish(contour, section, flags, z);
    return contour.hasContent();
}

void SegmentChainer::cutEdges(uint64_t& start, uint64_t& end, const CutSegment& s, const Mesh3D& mesh)
{
    start = end = kNoEdge;
    if (s.cutCorners < 0 || s.face < 0 || size_t(s.face) >= mesh.faces.size())
        return;
    const uint32_t* c = mesh.faces[size_t(s.face)].corners;
    const uint32_t apex = c[s.cutCorners & 3];
    const uint32_t from = c[(s.cutCorners >> 2) & 3];
    const uint32_t to = c[(s.cutCorners >> 4) & 3];
    const auto key = [apex](uint32_t other) {
        return apex < other ? uint64_t(apex) << 32 | other : uint64_t(other) << 32 | apex;
    };
    // A face with two corners on one vertex has no edge to go on from.
    if (apex == from || apex == to || from == to)
        return;
    start = key(from);
    end = key(to);
}

size_t SegmentChainer::slotOf(uint64_t edge) const
{
    // Fibonacci hashing: neighbouring edges spread over the table.
    return size_t((edge * 0x9E3779B97F4A7C15ull) >> 32) & (endpoints.size() - 1);
}

int32_t SegmentChainer::startingOn(uint64_t key, int32_t s) const
{
    for (size_t k = slotOf(key);; k = (k + 1) & (endpoints.size() - 1)) {
        const int32_t j = endpoints[k].second;
        if (j < 0)
            return -1;
        if (endpoints[k].first == key && j != s && isFree(j))
            return j;
    }
}

int32_t SegmentChainer::successor(int32_t s, const Mesh3D& mesh) const
{
    const uint64_t edge = endKeys[size_t(s)];
    if (edge == kNoEdge || endpoints.empty())
        return -1;
    const int32_t j = startingOn(edge, s);
    const CutSegment& c = segments[size_t(s)];
    if (j >= 0 || !(c.cutCorners & CutSegment::kEndAtCorner))
        return j;
    return startingOn(vertexKey(mesh.faces[size_t(c.face)].corners[(c.cutCorners >> 4) & 3]), s);
}

void SegmentChainer::trace(int32_t s, const Mesh3D& mesh)
{
    RingList2D::Chain chain;
    chain.emplace_back(segments[size_t(s)].x0, segments[size_t(s)].y0);
    for (int32_t current = s; current >= 0; current = successor(current, mesh)) {
        chain.emplace_back(segments[size_t(current)].x1, segments[size_t(current)].y1);
        clearFree(current);
    }
    openChains.push_back(std::move(chain));
}

void SegmentChainer::finish(Contour<2, int>& contour, const SliceCutOptions& section, int32_t flags, int32_t z)
{
    const bool cluster = flags != 0 ? !openChains.empty() : (contour.flag == 0 && section.piece);
    if (cluster) {
        PointClusterer2D clusterer(&closedChains);
        if (flags != 0) {
            clusterer.clusterSteps(openChains, section.stit_err, section.stit_step);
            if (flags & kMeshHatchBit)
                clusterer.closeAll(openChains, false);
        } else {
            clusterer.clusterInBlocks(openChains, section.stit_err, section.block, section.platform);
            clusterer.clusterSteps(openChains, 2 * int32_t(section.stit_err), 2);
        }
    }
    if (contour.flag == 0 && section.max_dis > 1)
        for (RingList2D::Chain& chain : openChains)
            gf_reducePoints2i(chain, section.max_dis, int64_t(section.max_dis) * section.max_dis);

    Paths64 open, closed;
    const double tolerance = section.smpl_poly > 1 ? kCoarseChainTolerance : kFineChainTolerance;
    chainsToPaths(open, openChains, simplify != 0, false, tolerance);
    chainsToPaths(closed, closedChains, simplify != 0, true, tolerance);
    // The height goes on in micrometres, as the paths do.
    const int32_t zUm = simplify ? int32_t(tenthsToUm(z)) : z;
    gf_finishLayerContour(contour, flags, section, closed, open, zUm);
    if (contour.flag == 0 && section.spare_dis != 0)
        contour.simplifyLines(section.spare_dis);
}

void SegmentChainer::chainsToPaths(Paths64& out, const RingList2D& chains, bool simplify, bool closed,
                                   double tolerance)
{
    out.reserve(out.size() + chains.size());
    for (const RingList2D::Chain& chain : chains) {
        if (chain.size() < 2)
            continue;
        Path64 path;
        gf_pathFromPoints2i(path, chain);
        if (simplify) {
            gf_clipSimplifyPath(path, tolerance, closed);
            for (Point64& p : path) {
                p.x = tenthsToUm(p.x);
                p.y = tenthsToUm(p.y);
            }
        }
        out.push_back(std::move(path));
    }
}

} // namespace bvk
