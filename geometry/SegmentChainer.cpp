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
    size_t slots = 16;
    while (slots < 2 * n)
        slots *= 2;
    endpoints.assign(slots, {0u, -1});
    // A face listed twice keeps its last segment.
    for (size_t i = 0; i < n; ++i) {
        const uint32_t face = uint32_t(segments[i].face);
        size_t k = slotOf(face);
        while (endpoints[k].second >= 0 && endpoints[k].first != face)
            k = (k + 1) & (slots - 1);
        endpoints[k] = {face, int32_t(i)};
    }

    const int32_t g = section.vert_precs;
    if (n > 0 && g > 1) {
        for (CutSegment& s : segments)
            for (int32_t* c : {&s.x0, &s.y0, &s.x1, &s.y1})
                *c -= *c % g;
    }

    if (n > 0) {
        for (size_t i = 0; i < n; ++i) {
            const int32_t j = nextAtVertex(int32_t(i), mesh);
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
    std::vector<std::pair<uint32_t, int32_t>>().swap(endpoints);
    std::vector<CutSegment>().swap(segments);

    contour.reset();
    finish(contour, section, flags, z);
    return contour.hasContent();
}

bool SegmentChainer::qualifies(int32_t candidate, const CutSegment& current) const
{
    const CutSegment& c = segments[size_t(candidate)];
    return isFree(candidate) && std::llabs(int64_t(c.x0) - current.x1) < 5 && std::llabs(int64_t(c.y0) - current.y1) < 5;
}

size_t SegmentChainer::slotOf(uint32_t face) const
{
    // Fibonacci hashing: neighbouring faces spread over the table.
    return size_t((uint64_t(face) * 0x9E3779B97F4A7C15ull) >> 32) & (endpoints.size() - 1);
}

int32_t SegmentChainer::segmentOf(uint32_t face) const
{
    if (endpoints.empty())
        return -1;
    for (size_t k = slotOf(face);; k = (k + 1) & (endpoints.size() - 1)) {
        if (endpoints[k].second < 0)
            return -1;
        if (endpoints[k].first == face)
            return endpoints[k].second;
    }
}

int32_t SegmentChainer::nextAcrossEdge(int32_t s) const
{
    const CutSegment& current = segments[size_t(s)];
    const int32_t j = segmentOf(uint32_t(current.nextFace));
    return j >= 0 && qualifies(j, current) ? j : -1;
}

int32_t SegmentChainer::nextAtVertex(int32_t s, const Mesh3D& mesh) const
{
    const CutSegment& current = segments[size_t(s)];
    if (current.endVertex < 0)
        return current.nextFace < 0 ? -1 : nextAcrossEdge(s);
    if (size_t(current.endVertex) >= mesh.vertices.size())
        return -1;
    int32_t found = -1;
    for (uint32_t f : mesh.vertices[size_t(current.endVertex)].faces) {
        const int32_t j = segmentOf(f);
        if (j < 0 || !qualifies(j, current))
            continue;
        if (j == s)
            return s;
        found = j;
    }
    return found;
}

void SegmentChainer::trace(int32_t s, const Mesh3D& mesh)
{
    RingList2D::Chain chain;
    chain.emplace_back(segments[size_t(s)].x0, segments[size_t(s)].y0);
    for (int32_t current = s; current >= 0; current = nextAtVertex(current, mesh)) {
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
    chainsToPaths(open, openChains, simplify != 0, false);
    chainsToPaths(closed, closedChains, simplify != 0, true);
    // The height goes on in micrometres, as the paths do.
    const int32_t zUm = simplify ? int32_t(tenthsToUm(z)) : z;
    gf_finishLayerContour(contour, flags, section, closed, open, zUm);
    if (contour.flag == 0 && section.spare_dis != 0)
        contour.simplifyLines(section.spare_dis);
}

void SegmentChainer::chainsToPaths(Paths64& out, const RingList2D& chains, bool simplify, bool closed)
{
    out.reserve(out.size() + chains.size());
    for (const RingList2D::Chain& chain : chains) {
        if (chain.size() < 2)
            continue;
        Path64 path;
        gf_pathFromPoints2i(path, chain);
        if (simplify) {
            gf_clipSimplifyPath(path, 5.0, closed);
            for (Point64& p : path) {
                p.x = tenthsToUm(p.x);
                p.y = tenthsToUm(p.y);
            }
        }
        out.push_back(std::move(path));
    }
}

} // namespace bvk
