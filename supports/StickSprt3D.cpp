/*
 * Builds thin rod supports under a part, from sampled points to the triangles of each column.
 * StickSprt3D::setSupportParam comes first: it fills the parameter set and prepares the shared rod
 * pieces that columns later copy, stretch and place. Batches turn grid samples and outlines into
 * pivots, have their bases checked and pack the remaining ones into regions, while the support
 * object keeps the part's layer boxes and takes regions placed by hand. The shape follows
 * rebar.edges: two edges give flat plates, or webs joining neighbouring pivots in adjoin mode, and
 * other values give rods put together from the prepared pieces.
 */
#include "supports/StickSprt3D.h"

#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "geometry/RingTools.h"
#include "params/RebarParam.h"
#include "scene/Part3D.h"
#include "supports/PivotLines.h"
#include "supports/RebarRods.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SprtParallel.h"
#include "supports/SprtSegment.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>

using namespace bvk;

namespace {

// The one set of rod pieces for all columns, created on first use. Columns must copy a piece
// before moving it, since a shift made here would carry over into the next column.
StickTemplates& templates()
{
    static StickTemplates t;
    return t;
}

// Lowest and highest z of the soup; an empty soup gives 0 for both. The first point sets both
// limits, so a soup lying wholly above or below zero is measured correctly.
void soupZRange(const TriangleSoup& soup, float& lo, float& hi)
{
    lo = 0.0f;
    hi = 0.0f;
    bool first = true;
    for (const Primitive<3, 3, float>& t : soup)
        for (const Point<3, float>& p : t.v) {
            lo = first ? p.z : std::min(lo, p.z);
            hi = first ? p.z : std::max(hi, p.z);
            first = false;
        }
}

// dz added to every z, also below the helpers' smallest shift.
void shiftZ(TriangleSoup& soup, float dz)
{
    for (Primitive<3, 3, float>& t : soup)
        for (Point<3, float>& p : t.v)
            p.z += dz;
}

// A base more than 0.05 above z 0 counts as standing off the platform and gets a shaped lower end;
// one at 0.03 still counts as on the platform.
bool hangs(const Point<3, float>& base)
{
    return base.z > 0.05f;
}

// The caller takes the new region over and has to put it into a region list or hand it on.
SprtStickRegion* newRegion(uint8_t flags)
{
    SprtStickRegion* region = new SprtStickRegion;
    region->setFlags(flags);
    return region;
}

void addTriangle(TriangleSoup& soup, const Point<3, float>& a, const Point<3, float>& b, const Point<3, float>& c)
{
    Primitive<3, 3, float> t;
    t.v[0] = a;
    t.v[1] = b;
    t.v[2] = c;
    soup.push_back(t);
}

using P3 = Point<3, float>;

// a + s b
P3 addScaled(const P3& a, const P3& b, float s)
{
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}

P3 midpoint(const P3& a, const P3& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

P3 raised(const P3& a, float dz)
{
    return {a.x, a.y, a.z + dz};
}

// The point at distance r from one point in the direction of the other. Points closer than 1e-6
// give no usable direction, so the start point comes back instead of a division by almost zero.
// The distance is not limited to the gap between the points.
P3 towards(const P3& from, const P3& to, float r)
{
    const P3 d = to - from;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len < 1e-6f)
        return from;
    return addScaled(from, d, r / len);
}

// One half of a web: the post at a and its side of the middle strip; reversed turns every
// triangle round so that the half at the other end faces the same way.
void appendWebHalf(TriangleSoup& soup, const Point<3, float>& A0, const Point<3, float>& A2, const Point<3, float>& B0,
                   const Point<3, float>& B2, float r, bool reversed)
{
    const float h = gf_supportParam().rebar.height;
    // Both halves compute these midpoints from the same two ends, and swapping the ends gives the
    // same sums, so the halves meet without a gap.
    const P3 MT = midpoint(A0, B0);
    const P3 MB = midpoint(A2, B2);
    const P3 top = B0 - A0, foot = B2 - A2;
    const P3 a0 = A0, a2 = A2;
    const P3 a0r = towards(A0, B0, r), a2r = towards(A2, B2, r);
    // The corners of the opening next to the post: 15% of the way along the edge, and h inside the
    // top and bottom edges.
    const P3 u = raised(addScaled(A0, top, 0.15f), -h);
    const P3 l = raised(addScaled(A2, foot, 0.15f), h);
    P3 mb = raised(MB, h), mt = raised(MT, -h);
    P3 m8, m9;
    // The opening's corners near the middle strip. With level edges, h = 1 and a middle height of
    // 10, m8 lies 2 above the foot and m9 2 below the top, leaving 6 between them; at a height of
    // 4.5 or less both fall on one point halfway up.
    if (MT.z - MB.z > 4.0f * h + 0.5f) {
        m8 = raised(addScaled(MB, foot, -0.15f), 2.0f * h);
        m9 = raised(addScaled(MT, top, -0.15f), -2.0f * h);
    } else {
        m8 = m9 = addScaled(midpoint(mb, mt), top, -0.15f);
    }
    // A middle strip no higher than 0.5 shrinks to a single point. With h = 1 and a middle height
    // of 2.4 only 0.4 would remain between mb and mt, so both take their midpoint.
    if (!(mt.z > mb.z + 0.5f))
        mb = mt = midpoint(mb, mt);
    auto tri = [&](const Point<3, float>& p, const Point<3, float>& q, const Point<3, float>& s) {
        if (reversed)
            addTriangle(soup, s, q, p);
        else
            addTriangle(soup, p, q, s);
    };
    // The half gets its opening only where more than 0.5 of height is left beside the post. A
    // lower web is filled with three triangles running from the post to mb.
    if (u.z > l.z + 0.5f) {
        tri(a0, u, a0r);
        tri(a2, a2r, l);
        tri(a0, a2, u);
        tri(a2, l, u);
        tri(a2r, mb, l);
        tri(mb, m8, l);
        tri(mt, a0r, m9);
        tri(a0r, u, m9);
        tri(mb, mt, m8);
        // Left out when m8 and m9 are the same point, as the triangle would have no area.
        if (m9.z > m8.z + 0.5f)
            tri(mt, m9, m8);
    } else {
        tri(a0, a2, a0r);
        tri(a2, a2r, a0r);
        tri(a2r, mb, a0r);
    }
}

} // namespace

const StickTemplates& gf_stickTemplates()
{
    return templates();
}

bool gf_stickLineShape()
{
    return gf_supportParam().rebar.edges == 2;
}

// Adjoining needs the two-edged shape; with any other edge value the adjoin setting has no effect.
bool gf_stickAdjoinMode()
{
    return gf_stickLineShape() && gf_supportParam().adjoin;
}

// Must run again after the rod settings change, because the columns use the pieces as they were
// last made. The two-edged shape does not use them, so the earlier pieces are then left as they
// are.
void gf_buildStickTemplates()
{
    const RebarSettings& r = gf_supportParam().rebar;
    if (r.edges == 2)
        return;
    StickTemplates& t = templates();
    t.tipCone.clear();
    t.footCone.clear();
    t.body.clear();
    t.footCap.clear();
    gf_makeTaperedRod(t.tipCone, r, false);
    gf_makeTaperedRod(t.footCone, r, true);
    gf_makeUnitRod(t.body, r, true);
    float lo, hi;
    // The tip's wide end is its lowest z and the foot's wide end its highest. appendRoundColumn
    // uses these two heights to set the cones against the body.
    soupZRange(t.tipCone, lo, hi);
    t.tipWideZ = lo;
    soupZRange(t.footCone, lo, hi);
    t.footWideZ = hi;
    std::vector<Point<2, float>> ring;
    // The flat cap closes columns standing on the platform, which have no lower cone. If no ring
    // can be made, the cap stays empty.
    if (gf_ringPolygon2f(ring, r.size, r.size, r.edges, true))
        gf_capRing(t.footCap, ring, 0.0f, false, true);
}

void gf_appendStickWeb(TriangleSoup& soup, const SprtPivot_& a, const SprtPivot_& b)
{
    const Point<3, float> A0 = a.endPoint(0), A2 = a.endPoint(2), B0 = b.endPoint(0), B2 = b.endPoint(2);
    const float dx = a.top.x - b.top.x, dy = a.top.y - b.top.y;
    // Half the width of the contact at each end, as a share of the pivots' horizontal distance:
    // pivots 2 apart with cone 0.4 give r = 0.4.
    const float r = std::sqrt(dx * dx + dy * dy) * gf_supportParam().rebar.cone * 0.5f;
    appendWebHalf(soup, A0, A2, B0, B2, r, false);
    appendWebHalf(soup, B0, B2, A0, A2, r, true);
}

// ---- pivot

SprtPivot_* SprtStickPivot::make(const OutlinePoint& seed)
{
    SprtStickPivot* pivot = new SprtStickPivot;
    pivot->top = seed.position;
    return pivot;
}

void SprtStickPivot::makeColumnSoup(TriangleSoup& soup)
{
    if (isShortOnPart())
        return;
    if (!gf_stickLineShape()) {
        appendRoundColumn(soup);
        return;
    }
    const RebarSettings& r = gf_supportParam().rebar;
    const float length = columnLength();
    if (length < r.height)
        return;
    // When the rod is as wide as the pivot spacing, two crossed plates are used. Each reaches half
    // the size to either side, so the plates of pivots exactly one spacing apart meet edge to
    // edge. The length condition leaves more than 0.5 between the two end zones of height h.
    if (std::fabs(r.size - gf_supportParam().space) < 0.001f && length > 2.0f * r.height + 0.5f) {
        appendBlade(soup, 0);
        appendBlade(soup, 1);
        return;
    }
    const float rebar[3] = {r.size, r.cone, r.height};
    if (hangs(base))
        gf_appendPivotStraight(soup, *this, rebar, 0.0f);
    else
        gf_appendPivotColumn(soup, *this, rebar, 0.0f);
}

void SprtStickPivot::appendRoundColumn(TriangleSoup& soup) const
{
    const float h = gf_supportParam().rebar.height;
    const bool hanging = hangs(base);
    // The body's length is what the cones leave over: one h for the tip, and another for the foot
    // when the column hangs. A length of 10 with h = 1 gives 9 on the platform and 8 when hanging.
    // A column too short for its cones adds nothing.
    float b = columnLength() - h;
    if (hanging)
        b -= h;
    if (b + 0.001f < 0.0f)
        return;
    const StickTemplates& t = templates();
    TriangleSoup pieces;
    // With no body length left the cones meet directly, and a body scaled to nearly zero is
    // avoided.
    if (b > 0.001f) {
        pieces = t.body;
        gf_scaleSoupZ(pieces, b);
    }
    // The cones are moved by b / 2 + h as two steps: their wide ends land exactly on the
    // body's ends.
    const float half = b * 0.5f;
    TriangleSoup tip = t.tipCone;
    shiftZ(tip, -t.tipWideZ);
    shiftZ(tip, half);
    pieces.insert(pieces.end(), tip.begin(), tip.end());
    TriangleSoup foot = hanging ? t.footCone : t.footCap;
    if (hanging)
        shiftZ(foot, -t.footWideZ);
    shiftZ(foot, -half);
    pieces.insert(pieces.end(), foot.begin(), foot.end());
    // The middle of the body, not of the column. From base 0 to top 10 with h = 1 it is 4.5, so
    // the body spans 0 to 9 and the tip the rest; hanging from 2 to 10 it is 6, with the body from
    // 3 to 9.
    const float m = hanging ? (base.z + top.z) * 0.5f : (base.z + top.z - h) * 0.5f;
    pieces.translate({top.x, top.y, m});
    soup.insert(soup.end(), pieces.begin(), pieces.end());
}

void SprtStickPivot::appendBlade(TriangleSoup& soup, int axis) const
{
    const RebarSettings& r = gf_supportParam().rebar;
    const Point<3, float> T = endPoint(0), B = endPoint(2);
    // Half widths of the plate: f at the contact edge, g at full width and q at the inner opening.
    // Size 2 with cone 0.4 gives 0.4, 1 and 0.5.
    const float h = r.height, f = r.size * r.cone * 0.5f, g = r.size * 0.5f, q = r.size * 0.25f;
    auto at = [axis](const Point<3, float>& p, float u, float z) {
        Point<3, float> out(p.x, p.y, z);
        if (axis == 0)
            out.x += u;
        else
            out.y += u;
        return out;
    };
    // The inner points stay 2h from each end while that leaves more than 0.5 between them. On a
    // shorter plate upper and lower inner points share the middle height, and one triangle per
    // side replaces the two used below for a long plate.
    const bool longPlate = T.z - B.z > 4.0f * h + 0.5f;
    const float mid = ((T.z - h) + (B.z + h)) * 0.5f;
    const float innerTop = longPlate ? T.z - 2.0f * h : mid;
    const float innerBottom = longPlate ? B.z + 2.0f * h : mid;
    // Upper end: the tip edge, centre, cone start and inner points; the lower end mirrors it.
    const Point<3, float> tl = at(T, -f, T.z), tr = at(T, f, T.z), tc = at(T, 0.0f, T.z - h);
    const Point<3, float> tgl = at(T, -g, T.z - h), tgr = at(T, g, T.z - h);
    const Point<3, float> til = at(T, -q, innerTop), tir = at(T, q, innerTop);
    const Point<3, float> bl = at(B, -f, B.z), br = at(B, f, B.z), bc = at(B, 0.0f, B.z + h);
    const Point<3, float> bgl = at(B, -g, B.z + h), bgr = at(B, g, B.z + h);
    const Point<3, float> bil = at(B, -q, innerBottom), bir = at(B, q, innerBottom);

    addTriangle(soup, tl, tc, tr);
    addTriangle(soup, tl, tgl, til);
    addTriangle(soup, tl, til, tc);
    addTriangle(soup, tr, tc, tir);
    addTriangle(soup, tr, tir, tgr);

    addTriangle(soup, bl, br, bc);
    addTriangle(soup, bl, bil, bgl);
    addTriangle(soup, bl, bc, bil);
    addTriangle(soup, br, bir, bc);
    addTriangle(soup, br, bgr, bir);

    if (longPlate) {
        addTriangle(soup, tgl, bgl, bil);
        addTriangle(soup, tgl, bil, til);
        addTriangle(soup, tgr, tir, bir);
        addTriangle(soup, tgr, bir, bgr);
    } else {
        addTriangle(soup, tgl, bgl, til);
        addTriangle(soup, tgr, tir, bgr);
    }
}

// ---- region

void SprtStickRegion::buildAdjoined(const std::vector<PivotEnds>& ends, const float frame[16])
{
    clear();
    for (const PivotEnds& e : ends) {
        SprtStickPivot* pivot = new SprtStickPivot;
        pivot->top = e.top;
        pivot->base = e.base;
        pivot->flags = uint8_t(flags | SprtPivot_::kOutline);
        pivots.push_back(pivot);
    }
    if (pivots.size() < 2)
        return;
    // Each web is kept by the earlier pivot of its pair, so three pivots put webs on the first two
    // and the last one carries none. A single pivot stays in the region without a web.
    TriangleSoup soup;
    for (size_t i = 1; i < pivots.size(); ++i) {
        soup.clear();
        gf_appendStickWeb(soup, *pivots[i], *pivots[i - 1]);
        SprtPivot_* prev = pivots[i - 1];
        prev->setColumnSoup(soup, frame);
        if (hangs(prev->base))
            prev->flags |= SprtPivot_::kHanging;
    }
}

// ---- batch

void SprtStickBatch::addGridRegion(std::vector<SprtPivot_*>& pivots, uint8_t kind)
{
    // The check can shorten the list, so emptiness is tested only afterwards, and no region is
    // made without pivots.
    gf_checkPivotBases(pivots, kind, groundGrid(), true);
    if (pivots.empty())
        return;
    SprtStickRegion* region = newRegion(kind);
    region->pivots = std::move(pivots);
    // A moved-from vector has no guaranteed content; clearing it makes sure the caller no longer
    // holds pivots that now belong to the region.
    pivots.clear();
    regions.push_back(region);
}

void SprtStickBatch::buildInner()
{
    const float rect[4] = {box.x0, box.y0, box.x1, box.y1};
    std::vector<OutlinePoint> samples;
    if (!sampleGrid(samples, rect))
        return;
    std::vector<SprtPivot_*> pivots;
    pivots.reserve(samples.size());
    for (const OutlinePoint& s : samples)
        pivots.push_back(SprtStickPivot::make(s));
    addGridRegion(pivots, SprtPivot_::kGrid);
}

SprtRegion_* SprtStickBatch::outlineRegion(std::vector<OutlinePoint>& line, const SprtFaceGrid& ground,
                                           bool adjoin) const
{
    const StickParam& param = gf_supportParam();
    std::vector<int> corners;
    // Fails for a line that cannot be resampled, which then gives no region. The corners found
    // here are passed on to the pivots when the line is not adjoined.
    if (!gf_resampleSeeds(line, corners, param.space, true))
        return nullptr;
    if (adjoin) {
        const RebarSettings& r = param.rebar;
        if (!findBasesAlong(line, ground, r.size * r.cone * 0.5f, 0.05f))
            return nullptr;
        const std::vector<PivotEnds> ends(reinterpret_cast<const PivotEnds*>(line.data()),
                                          reinterpret_cast<const PivotEnds*>(line.data()) + line.size());
        // The webs stay in the pivots' own coordinates here, whereas webs placed by hand are built
        // with the support frame.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        SprtStickRegion* region = newRegion(SprtPivot_::kOutline);
        region->buildAdjoined(ends, identity);
        return region;
    }
    std::vector<SprtPivot_*> pivots;
    gf_makeLinePivots(pivots, line, corners, &SprtStickPivot::make);
    gf_thinPivotLine(pivots);
    gf_checkPivotBases(pivots, SprtPivot_::kOutline, ground, true);
    if (pivots.empty())
        return nullptr;
    SprtStickRegion* region = newRegion(SprtPivot_::kOutline);
    region->pivots = std::move(pivots);
    return region;
}

void SprtStickBatch::buildOutline()
{
    const StickParam& param = gf_supportParam();
    // The outlines are replaced only when the offset succeeds; otherwise the original ones are
    // used. This has to come before pointers to the lines are collected, as these point into
    // outlines.
    if (param.egoffs > 0) {
        Contour<2, int> contour;
        outlineContour(contour);
        if (contour.offset({param.egoffs, param.egoffs, 2, 0, 0}))
            setOutlinesFromContour(outlines, contour);
    }
    const bool adjoin = gf_stickAdjoinMode();
    // The lines are worked on side by side, each into its own slot; the regions then follow
    // the lines' order. The ground index is built once, before the lines share it.
    std::vector<std::vector<OutlinePoint>*> lines;
    lines.reserve(outlines.size());
    for (std::vector<OutlinePoint>& line : outlines)
        lines.push_back(&line);
    if (lines.empty())
        return;
    const SprtFaceGrid& ground = groundGrid();
    std::vector<SprtRegion_*> made(lines.size(), nullptr);
    gf_runSprtItems(
        lines.size(), [&](size_t k) { made[k] = outlineRegion(*lines[k], ground, adjoin); }, nullptr, 1);
    // Lines that gave no region left a null slot, which is skipped.
    for (SprtRegion_* region : made)
        if (region != nullptr)
            regions.push_back(region);
}

// ---- support object

SprtStickPart::~SprtStickPart() = default;

void SprtStickPart::clear()
{
    layerBoxes.clear();
    SprtPart_::clear();
}

// The length limit follows what the column builders need: a hanging rod spends h on each of its
// two cones, while a flat one is built from a length of h upward. With h = 1.5 the limit is 3 for
// rods and 1.5 for flat shapes; it never falls below 1, and a negative height counts as 0.
float SprtStickPart::shortestOnPart() const
{
    const float h = std::max(0.0f, gf_supportParam().rebar.height);
    return std::max(1.0f, gf_stickLineShape() ? h : 2.0f * h);
}

void SprtStickPart::rebuild(SynchMP* progress)
{
    // When checkPivots returns false, neither the boxes nor the columns are touched here.
    if (!checkPivots(layerBoxes, progress))
        return;
    if (!gf_stickAdjoinMode())
        growBatchBoxes();
    SprtPart_::rebuild(progress);
}

void SprtStickPart::finishDesign(Part3D* part)
{
    // Without a part there is nothing to slice, so only the batches are prepared and the layer
    // boxes stay as they are.
    if (part == nullptr) {
        prepareBatches();
        return;
    }
    sliceLayers(part, 0.03f);
    if (SprtSettings::instance().findLowest)
        addLowestPoints();
    // The box corner in whole micrometres: 12.5 mm becomes 12500.
    const int origin[2] = {int(std::lround(part->box.x0 * 1000.0f)), int(std::lround(part->box.y0 * 1000.0f))};
    buildLayerBoxes(layerBoxes, layers, origin, true);
    // The boxes keep the layers as sliced: the offset only reaches what is built from the
    // layers afterwards.
    const int outin = gf_supportParam().outin;
    if (outin != 0)
        offsetLayers(-outin);
}

// The base class merges first. Layer boxes are taken over only from another stick support, whose
// own set is then emptied.
void SprtStickPart::mergeFrom(SprtPart_* other)
{
    SprtPart_::mergeFrom(other);
    if (SprtStickPart* stick = dynamic_cast<SprtStickPart*>(other)) {
        gf_mergeLayerBoxes(layerBoxes, stick->layerBoxes);
        stick->layerBoxes.clear();
    }
}

bool SprtStickPart::addHandRegion(std::vector<SprtPivot_*>& pivots)
{
    // Snapping is for lines of pivots; a single pivot stays at the point given.
    if (pivots.size() >= 2)
        snapToFaces(pivots);
    // Every face is offered for the base check through a plain list of indices, instead of the
    // ground grid the batches use.
    std::vector<int> ids(faces.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    gf_checkPivotBases(pivots, SprtPivot_::kHand, faces.data(), ids, true);
    if (pivots.empty())
        return false;
    SprtStickRegion* region = newRegion(SprtPivot_::kHand);
    region->pivots = std::move(pivots);
    pivots.clear();
    // The columns are built at once with the support frame, before the region joins the free ones.
    region->rebuildPivots(gf_supportContext().frame);
    freeRegions.push_back(region);
    return true;
}

bool SprtStickPart::addPivotAt(const Point<3, float>& point, const Point<3, float>&)
{
    OutlinePoint seed;
    seed.position = point;
    std::vector<SprtPivot_*> pivots{SprtStickPivot::make(seed)};
    return addHandRegion(pivots);
}

bool SprtStickPart::addPivotsAlong(std::vector<OutlinePoint>& line)
{
    std::vector<int> corners;
    if (!gf_resampleSeeds(line, corners, gf_supportParam().space, true))
        return false;
    // In adjoin mode addAdjoinLine gets a callback that turns the line's ends into one region of
    // webs, so no separate pivots are made.
    if (gf_stickAdjoinMode()) {
        return addAdjoinLine(line, [](SprtPart_&, std::vector<OutlinePoint>& ends) -> SprtRegion_* {
            const std::vector<PivotEnds> list(reinterpret_cast<const PivotEnds*>(ends.data()),
                                              reinterpret_cast<const PivotEnds*>(ends.data()) + ends.size());
            SprtStickRegion* region = newRegion(SprtPivot_::kHand);
            region->buildAdjoined(list, gf_supportContext().frame);
            return region;
        });
    }
    std::vector<SprtPivot_*> pivots;
    gf_makeLinePivots(pivots, line, corners, &SprtStickPivot::make);
    // Thinning is done only from three corners on; outlineRegion thins its lines without this
    // condition.
    if (corners.size() >= 3)
        gf_thinPivotLine(pivots);
    return addHandRegion(pivots);
}

SprtBatch_* SprtStickPart::newBatch()
{
    return new SprtStickBatch;
}

// ---- generator

bool StickSprt3D::setSupportParam(Parameter* set)
{
    StickParam& own = stickParam();
    // Defaults come first, so a null set or one of another type leaves plain default settings and
    // the call still succeeds.
    own.resetDefaults();
    if (set != nullptr && set->type == StickSuprt)
        own.copyFrom(set);
    makeCurrent(own.rebar.edges == 2, 0.0f);
    // Comes last because the pieces are made from the current parameter set.
    gf_buildStickTemplates();
    return true;
}
