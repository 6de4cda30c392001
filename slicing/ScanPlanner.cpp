/*
 * Turns one part's contours in one layer into tagged scan paths and appends them as records to the
 * layer's list. A layer starts with beginLayer, which reseeds the random source; then each part
 * goes through prepare, which takes its contour and settles its laser field or field cuts, and
 * planPart, which needs both done first. planPart picks first-layer, support, skin or normal
 * planning and feeds outlines through addContours, addLine and addPath, and areas through
 * planRegion to hatching. Both kinds of path collect in the planner's group containers, which are
 * ordered, optionally spread over laser slots, and emitted. The part, its plan, its field and
 * fillMode are shared state that the steps read instead of passing along.
 */
#include "slicing/ScanPlanner.h"

#include "external/ClipClipper.h"
#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/ContourBooleans.h"
#include "geometry/MeshTypeBits.h"
#include "scene/Bench3D.h"
#include "scene/Part3D.h"
#include "slicing/LayersManager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace bvk {

namespace {

// A positive distance insets the rings, as the shell and the borders use it; a negative one grows
// them, as detectSkin does with the neighbouring layer.
ClipOffsetParam offsetBy(int32_t distance) { return {distance, distance, 2, 0, 0}; }

// Closing edges longer than 2 mm get their start moved off the vertex.
constexpr int64_t kMinSeam2 = 4000000;
// Islands are numbered only while the contour has fewer polygons than the tag field holds.
constexpr size_t kMaxIslands = 65535;

bool isSupportPart(const Part3D* part)
{
    return part && part->dim != 0 && part->root.id != 0 && part->root.dim != 0;
}

// dst := subjects minus clips (intersect: subjects and clips), as polygons; dst's lines stay.
void replaceByBoolean(Contour<2, int>& dst, const Contour<2, int>& subjects, const Contour<2, int>& clips,
                      bool intersect)
{
    ClipClipper clipper;
    gf_clipAddContourSubjects(clipper, subjects);
    gf_clipAddContourClips(clipper, clips);
    Paths64 result;
    if (intersect)
        clipper.execIntersection(result);
    else
        clipper.execDifference(result);
    // The result is complete before dst is emptied. Lines are left alone, so a caller that wants
    // none must pass a contour without them.
    dst.polygons.clear();
    dst.box.reset();
    dst.fromPaths64(result);
}

} // namespace

bool gf_rotateRing(std::vector<Point<2, int>>& out, const Polyline<2, int>& polyline, size_t start, int64_t minSeam2)
{
    const size_t count = polyline.points.size();
    if (!polyline.isClosed() || count < 3)
        return false;
    out.clear();
    // Room for the ring plus the two points that can still come: the seam point below and the
    // closing point that addLine has gf_closeRing append.
    out.reserve(count + 2);
    if (start > 0 && start < count) {
        out.insert(out.end(), polyline.points.begin() + std::ptrdiff_t(start), polyline.points.end());
        out.insert(out.end(), polyline.points.begin(), polyline.points.begin() + std::ptrdiff_t(start));
    } else {
        out = polyline.points;
    }
    // The new point becomes the first, so the path starts and ends in the middle of the closing
    // edge. With first (0, 0), last (3000, 0) and the limit 4000000, the squared length 9000000
    // exceeds it and the point lands at x between 600 and 2400. The differences are 64-bit because
    // the square of anything above 46340 no longer fits in an int.
    if (minSeam2 > 0) {
        const Point<2, int> first = out.front();
        const Point<2, int> last = out.back();
        const int64_t dx = int64_t(last.x) - first.x;
        const int64_t dy = int64_t(last.y) - first.y;
        if (dx * dx + dy * dy > minSeam2) {
            const double r = 0.2 + 0.6 * double(gf_randomUnit());
            out.insert(out.begin(), Point<2, int>(int32_t(first.x + int64_t(double(dx) * r)),
                                                  int32_t(first.y + int64_t(double(dy) * r))));
        }
    }
    return true;
}

void gf_splitInfill(Contour<2, int>& region, Contour<2, int>& core, int thickness, int width)
{
    core.reset();
    Contour<2, int>::copyAssign(core, region);
    core.lines.clear();
    // When the inset leaves nothing, region stays whole and the caller plans it without a core.
    if (!core.offset(offsetBy(thickness))) {
        core.reset();
        return;
    }
    Contour<2, int> thin;
    core.offsetAll(thin, width);
    if (!core.hasContent())
        return;
    // The difference goes to a separate contour and only polygons and box are taken over, so the
    // lines of region survive.
    Contour<2, int> band;
    replaceByBoolean(band, region, core, false);
    region.polygons.swap(band.polygons);
    region.box = band.box;
}

void gf_clipLinesToPlatform(Contour<2, int>& contour)
{
    const Bench3D* bench = Bench3D::instance();
    bool emptied = false;
    for (Polyline<2, int>& line : contour.lines) {
        if (bench->trimToPlatform(line.points, line.box)) {
            line.points.clear();
            emptied = true;
        }
        // Trimming can shorten a line without emptying it, so the box is refreshed for all of
        // them; later field decisions read it.
        line.updateBox();
    }
    if (emptied)
        contour.lines.remove_if([](const Polyline<2, int>& line) { return !line.isUsable(); });
}

ScanPlanOptions ScanPlanOptions::fromSettings()
{
    ScanPlanOptions o;
    const SliceSettings& slice = SliceSettings::instance();
    o.destAppl = UiSettings::instance().dest_appl;
    o.rangeFirst = slice.rangeFrom;
    o.rangeLast = slice.rangeTo;
    o.windSort = slice.wind_sort;
    // Without a current platform the member defaults stand: one slot per field, no line clipping
    // and an empty platform rectangle.
    if (currentBenchParam) {
        o.exclip = currentBenchParam->exclip;
        o.galva = currentBenchParam->galva;
        o.pvxy = currentBenchParam->pvxy;
        o.pathOrder.sweep.pvxy = currentBenchParam->pvxy;
        o.pathOrder.sweep.order = currentBenchParam->order;
        const Primitive<3, 2, float> box = currentBenchParam->box();
        // Millimetres to micrometres: a corner at 125.5 becomes 125500.
        o.pathOrder.platform.extend(int32_t(box.x0 * 1000.f), int32_t(box.y0 * 1000.f));
        o.pathOrder.platform.extend(int32_t(box.x1 * 1000.f), int32_t(box.y1 * 1000.f));
    }
    o.pathOrder.scanSort = slice.scan_sort;
    o.hatch = &ScanPlanner::hatchWithCells;
    // The run's warnings go to the message window.
    o.notice = [](const std::string& text) { emit SynchMP::instance()->sendMessage(QString::fromStdString(text), false); };
    if (currentBenchParam)
        o.fields = ScanFieldPlatform::fromPlatform();
    return o;
}

// The splitter gets the address of the fields inside the planner's own copy of the options, so the
// caller's options need not outlive the call, and a copied planner would point into the other one.
// m_randomScope is declared after m_random and is therefore destroyed first, which ends the scope
// while its generator still exists.
ScanPlanner::ScanPlanner(const ScanPlanOptions& options)
    : splitter(&m_options.fields), m_options(options), m_random(1u), m_randomScope(RandomUnitSource{&ScanPlanner::drawUnit, this})
{
    if (!m_options.readLayer)
        m_options.readLayer = gf_readPartContour;
    beginLayer(1, 0, nullptr);
}

ScanPlanner::~ScanPlanner() = default;

// One random stream runs through all parts of the layer in ascending id. Adding or skipping a part
// can therefore move the seams of the parts after it, though not those of other layers.
void ScanPlanner::planLayer(int layerIndex, std::map<uint16_t, Contour<2, int>>& contours, const PartPlanLookup& lookup,
                            const ScanPlanOptions& options, std::list<LayerScanPath>& out,
                            const Contour<2, int>* unionOutline)
{
    ScanPlanner planner(options);
    planner.beginLayer(layerIndex, 0, unionOutline);
    for (auto& entry : contours) {
        const std::pair<const Part3D*, const ProcessParam*> found = lookup(entry.first);
        if (planner.prepare(found.first, entry.second, found.second))
            planner.planPart(out);
    }
}

float ScanPlanner::drawUnit(void* context)
{
    auto* planner = static_cast<ScanPlanner*>(context);
    // The top 24 of 32 random bits are scaled by 2^-24. A float holds 24 bits exactly, so the
    // largest value is 16777215/16777216 and the result stays below 1; with 32 bits it could round
    // up to 1.
    return float(uint32_t(planner->m_random()) >> 8) * (1.0f / 16777216.0f);
}

bool ScanPlanner::freqSelects(int freq, int layer)
{
    if (freq == 1)
        return layer % 2 == 0;
    if (freq == 2)
        return layer % 2 != 0;
    return true;
}

void ScanPlanner::beginLayer(int layerIndex, int splitFlags, const Contour<2, int>* unionOutline)
{
    (void)splitFlags;
    layer = layerIndex;
    islandCounter = 0;
    std::seed_seq seq{m_options.seed, uint32_t(layerIndex)};
    m_random.seed(seq);
    splitter.beginLayer(unionOutline);
}

bool ScanPlanner::prepare(const Part3D* partIn, Contour<2, int>& contourIn, const ProcessParam* paramsIn)
{
    part = partIn;
    params = paramsIn;
    // The reset comes before the swap so that the caller gets an empty contour back. This happens
    // before the null checks, so a skipped part loses its contour too.
    contour.reset();
    contour.swap(contourIn);
    islandBoxes.clear();
    // With too many polygons the list stays empty, and islandOf then answers 0 for all paths.
    // Otherwise the boxes are taken here, before skins and borders change the contour, because
    // islandOf matches later rings against them.
    if (contour.polygons.size() < kMaxIslands)
        for (Polygon<2, int>& polygon : contour.polygons) {
            polygon.outer.updateBox();
            islandBoxes.push_back(polygon.outer.box);
        }
    if (!params || !part)
        return false;
    prepareFields();
    return contour.hasContent();
}

// Leaves either a nonzero partField, which addPath gives to all paths of the part, or 0, which
// makes addPath choose a field for each path. The cells must be prepared before the splitter is
// asked about cuts.
void ScanPlanner::prepareFields()
{
    contour.refreshBox(true);
    splitter.prepareCells(&params->scrp, contour.box);
    const bool force = isSupportLayer() && params->sprt.scrap;
    // A field fixed on the part by the platform check wins.
    if (part->bench > 0) {
        partField = int8_t(part->bench);
        splitter.cutEnabled = false;
        return;
    }
    // The first decision uses the box of the whole part, not the outline of this layer, converted
    // from millimetres to micrometres.
    Primitive<2, 2, int> partBox;
    if (!part->box.isEmpty()) {
        partBox.extend(int32_t(part->box.x0 * 1000.f), int32_t(part->box.y0 * 1000.f));
        partBox.extend(int32_t(part->box.x1 * 1000.f), int32_t(part->box.y1 * 1000.f));
    }
    if (m_options.fields.isMultiPlate(force) && splitter.crossesCuts(partBox)) {
        partField = 0;
    } else {
        partField = int8_t(splitter.fieldAtCentre(partBox));
        if (partField > 0) {
            splitter.cutEnabled = false;
            return;
        }
    }
    // Reached by a part that crosses the cuts or has no field at its centre. Now the outline of
    // this layer decides: if it needs no cutting, the layer goes whole to the field at its centre.
    splitter.decideCutting(contour.box, force);
    if (splitter.cutEnabled)
        splitter.swingCuts(layer % 2 != 0);
    else
        partField = int8_t(splitter.fieldAtCentre(contour.box));
}

bool ScanPlanner::fieldRingSets(std::list<Paths64>& sets, const Paths64& rings, const Primitive<2, 2, int>& box,
                                const ScanPlan& plan) const
{
    sets.clear();
    // With scrp.mode 0, plans whose cell is 2 or less are hatched uncut; cell 3 is cut, and any
    // other mode cuts whatever the cell.
    if (!params || !splitter.needsCut(box) || (params->scrp.mode == 0 && plan.fill.cell <= 2))
        return false;
    splitter.clipToCells(sets, rings);
    return !sets.empty();
}

bool ScanPlanner::isSupportLayer() const
{
    if (isSupportPart(part))
        return true;
    if (m_options.destAppl != kScenarioShoeMoulds)
        return false;
    // Equal ends mean that no range is set. Layers inside the range are normal ones.
    if (m_options.rangeFirst == m_options.rangeLast || (layer >= m_options.rangeFirst && layer <= m_options.rangeLast))
        return false;
    // The layer just below the range is planned normally when the support frequency would pass it
    // over. With range 100 to 200 and freq 1 (even layers), layer 99 is normal while 98 stays
    // support.
    if (params && !freqSelects(params->sprt.freq, layer) && layer + 1 == m_options.rangeFirst)
        return false;
    return true;
}

void ScanPlanner::planPart(std::list<LayerScanPath>& out)
{
    // The groups hold one part at a time; those of the part before are already in out as records.
    contourGroups.clear();
    looseContours.clear();
    hatchGroups.clear();
    if (!contour.hasContent() || !part || !params)
        return;
    const bool solidPart = (part->tag & kMeshHatchBit) != 0;
    const bool clipSheet = m_options.exclip && isSupportPart(part) && part->tag == 0;
    // Tested before the support case, so the first layers use the init plan for support parts too.
    if (layer <= params->init_layer) {
        // fillMode tells addPath where outlines go: true puts them in the tag groups, false puts
        // those with line flags in the loose list, which is emitted after the groups. planBorders
        // also sets it to true, so it is set again before outlines are added.
        fillMode = true;
        // Clipping has to come before addContours, which empties the line list.
        if (clipSheet)
            gf_clipLinesToPlatform(contour);
        addContours(contour, 0, 1, false, false);
        if (solidPart)
            planRegion(contour, 0, params->init, true);
    } else if (isSupportLayer()) {
        fillMode = true;
        const bool selected = freqSelects(params->sprt.freq, layer);
        if (selected) {
            if (clipSheet)
                gf_clipLinesToPlatform(contour);
            addContours(contour, 1, 1, false, false);
        }
        // A solid support is hatched in all support layers, while its outline is added just in the
        // selected ones.
        if (solidPart && (params->sprt.solid || selected))
            planRegion(contour, 1, params->sprt, true);
    } else if (!solidPart) {
        fillMode = false;
        addContours(contour, 2, params->nrml.fill.poly, true, false);
    } else {
        Contour<2, int> down, up;
        // A layer found wholly skin is planned as that skin, and nothing is left for the rest.
        auto skinOf = [this](Contour<2, int>& skin, int code, const SkinPlan& plan, bool upward) {
            if (plan.refer <= 0)
                return 0;
            const int result = detectSkin(skin, plan, upward);
            // Resetting the contour makes a following detectSkin return 0 and leaves the final
            // normal branch with nothing to plan.
            if (result == 2) {
                fillMode = false;
                addContours(contour, code, plan.fill.poly, true, false);
                planRegion(contour, code, plan, true);
                contour.reset();
            }
            return result;
        };
        // Downward is tested first, so a layer with no material on either side is planned as
        // downward skin, code 4.
        const int downResult = skinOf(down, 4, params->dwsk, false);
        const int upResult = skinOf(up, 3, params->upsk, true);
        if (downResult == 1 || upResult == 1) {
            // splitBySkins also plans the outline stretches, which is why this branch has no
            // addContours call.
            splitBySkins(up, down);
            // Read after the split, which cuts the skins out of contour. When nothing remains, the
            // skins get thin walls even with wthin 0.
            const bool rest = contour.hasContent();
            planRegion(up, 3, params->upsk, !rest || params->upsk.wthin > 0);
            planRegion(down, 4, params->dwsk, !rest || params->dwsk.wthin > 0);
            planRegion(contour, 2, params->nrml, true);
        } else {
            fillMode = false;
            addContours(contour, 2, params->nrml.fill.poly, true, false);
            planRegion(contour, 2, params->nrml, true);
        }
    }
    // The order matters: slots are balanced on ordered groups, and the records take the tags as
    // balanceSlots leaves them.
    orderGroups();
    if (m_options.galva > 1)
        balanceSlots();
    // out may already hold records of earlier parts; the count marks where this part's records
    // begin, so those are not reported again.
    const size_t before = out.size();
    emitRecords(out);
    reportBeyondReach(std::next(out.begin(), long(before)), out.end());
}

void ScanPlanner::reportBeyondReach(std::list<LayerScanPath>::const_iterator from,
                                    std::list<LayerScanPath>::const_iterator to) const
{
    if (!m_options.notice || !params)
        return;
    // The furthest excess per laser (field << 8 | slot).
    std::map<int, int64_t> worst;
    for (auto it = from; it != to; ++it) {
        const int field = ScanTag::field(it->tag);
        if (field == 0)
            continue;
        const int64_t excess = gf_beyondReach(it->points, m_options.fields.reachOf(field, params->scrp.ovlap / 2));
        if (excess > 0) {
            // Field 2 with slot 1 gives key 2 * 256 + 1 = 513, which the message shows as laser
            // 2.2 because slots are printed from one. A new entry starts at 0, so the maximum
            // needs no first-time case.
            int64_t& w = worst[field << 8 | ScanTag::slot(it->tag)];
            w = std::max(w, excess);
        }
    }
    for (const auto& entry : worst) {
        char mm[32];
        std::snprintf(mm, sizeof(mm), "%.2f", double(entry.second) / 1000.0);
        m_options.notice("Layer " + std::to_string(layer) + ", laser " + std::to_string(entry.first >> 8) + "." +
                         std::to_string((entry.first & 0xff) + 1) + ": vectors up to " + mm +
                         " mm beyond the field's reach");
    }
}

int ScanPlanner::detectSkin(Contour<2, int>& skin, const SkinPlan& plan, bool up)
{
    skin.reset();
    if (!contour.hasContent() || !part)
        return 0;
    // Computed in 64 bits so that a large refer cannot wrap. Layer 3 with refer 5 gives -2
    // downward, which is not read and makes the whole layer skin.
    const int64_t other = up ? int64_t(layer) + plan.refer : int64_t(layer) - plan.refer;
    Contour<2, int> beside;
    // Layers below the first hold no material: no file to read.
    const bool found = other >= 1 && other <= INT32_MAX && m_options.readLayer(beside, part->id, int(other));
    // A layer that could not be read counts like an empty one: the whole contour is skin.
    if (!found || beside.polygons.empty())
        return 2;
    // The neighbour is grown before it is subtracted, so small shifts between the two outlines do
    // not count as skin. With wthin 100 a step of up to 50 um disappears; the growth is at least
    // 10 um.
    const int32_t grow = std::max<int32_t>(plan.wthin / 2, 10);
    beside.lines.clear();
    beside.offset(offsetBy(-grow));
    replaceByBoolean(skin, contour, beside, false);
    if (!skin.hasContent())
        return 0;
    // Growing the skin makes up for the growth of the neighbour and then overlaps the covered
    // area. With wthin 100 and offdis 200 it grows by 50 + 200 + 10 = 260 um, of which 50 recover
    // the ground lost above.
    const int32_t reach = int32_t(double(plan.wthin) * 0.5) + plan.offdis + 10;
    skin.offset(offsetBy(-reach));
    Contour<2, int> grown;
    grown.swap(skin);
    // The growth also spills over the part's outer edge; the intersection cuts it back to the
    // contour.
    replaceByBoolean(skin, grown, contour, true);
    if (!skin.hasContent())
        return 0;
    // The area limit is applied to the grown and clipped skin, not to the raw difference.
    if (plan.area > 0.005f)
        skin.dropSmallPolygons(plan.area);
    skin.refreshBox(false);
    return 1;
}

void ScanPlanner::hatchRegion(Contour<2, int>& region, const ScanPlan& plan, const HatchRequest& request)
{
    // The request is copied because the angle depends on plan and layer and is filled in here;
    // callers leave it unset.
    HatchRequest r = request;
    r.angle = plan.fill.hatchAngle(layer);
    if (m_options.hatch)
        m_options.hatch(*this, region, plan, r);
}

// Works from the outside in and uses region up: shell core, small fast islands, borders and belt
// are handled in turn, and the last step hatches what remains. A step that leaves region empty
// ends the planning, and the caller must not expect its contour back.
void ScanPlanner::planRegion(Contour<2, int>& region, int code, const ScanPlan& plan, bool thinWalls)
{
    region.lines.clear();
    if (region.polygons.empty() || !params)
        return;
    const NormalPlan& nrml = params->nrml;
    if (code == 2 && nrml.shell.thick > 0) {
        Contour<2, int> core;
        gf_splitInfill(region, core, nrml.shell.thick, nrml.fill.dist);
        // region is already reduced to the outer band here, whether or not this layer hatches the
        // core. With freq 1 the core is hatched in even layers, and odd layers get just the band.
        if (core.hasContent() && freqSelects(int(nrml.shell.freq), layer)) {
            // The core is grown back into the band so that the two hatches overlap.
            if (nrml.shell.ovlap > 0)
                core.offset(offsetBy(-nrml.shell.ovlap));
            ScanPlan fill;
            // A local copy of the normal plan, because sort is changed for the core and the plan
            // in params is shared and const.
            fill.assign(nrml);
            fill.fill.sort = 0;
            HatchRequest request;
            request.code = 5;
            request.passes = nrml.fill.multi == 3 ? 1 : nrml.shell.laser.repeat;
            hatchRegion(core, fill, request);
        }
    }
    const int passes = plan.fill.multi == 3 ? 1 : plan.hatch.repeat;
    if (code == 2 && nrml.fast_area > 0.005f) {
        std::list<Polyline<2, int>> islands;
        // Square millimetres to square micrometres: 0.5 becomes 500000.
        const double maxArea = double(nrml.fast_area) * 1e6;
        // The extraction stands first in the condition, so it also runs in layers that the support
        // settings then pass over. The islands are hatched with the support plan instead of the
        // normal one.
        if (Contour<2, int>::extractSmallOpen(region, islands, maxArea, nrml.fast_rect) &&
            (params->sprt.solid || freqSelects(params->sprt.freq, layer)))
            for (Polyline<2, int>& outline : islands) {
                Contour<2, int> one;
                one.polygons.emplace_back();
                one.polygons.back().outer.swap(outline);
                one.refreshBox(false);
                HatchRequest request;
                request.code = 1;
                request.passes = passes;
                request.polygon = true;
                hatchRegion(one, params->sprt, request);
            }
        if (!region.hasContent())
            return;
    }
    // The borders come before the hatch because planBorders shrinks region to the innermost ring,
    // and the hatch has to stay inside it.
    if (freqSelects(plan.mask.freq, layer) && plan.mask.isActive()) {
        planBorders(region, code, plan.mask, passes);
        if (!region.hasContent())
            return;
    }
    if (plan.fill.belt != 0) {
        Contour<2, int> inset, rejected;
        region.offsetInto(inset, rejected, offsetBy(plan.fill.belt));
        region.swap(inset);
        if (!region.hasContent())
            return;
    }
    HatchRequest request;
    request.code = code;
    request.passes = passes;
    request.thinWalls = thinWalls;
    hatchRegion(region, plan, request);
}

// Insets region step by step and keeps a copy of the rings after each step as a border. A negative
// dist instead adds a single outward ring and leaves region as it was.
void ScanPlanner::planBorders(Contour<2, int>& region, int code, const MaskPlan& mask, int passes)
{
    struct Border {
        Contour<2, int> rings;
        int region = 0;
        bool asHatch = false;
    };
    std::list<Border> borders;
    auto addBorder = [&borders](const Contour<2, int>& rings, int borderRegion, bool asHatch) {
        borders.emplace_back();
        // A copy is needed because region goes on shrinking, and addContours later empties the
        // line list of what it is given.
        Contour<2, int>::copyAssign(borders.back().rings, rings);
        borders.back().region = borderRegion;
        borders.back().asHatch = asHatch;
    };
    Contour<2, int> leftover;
    // Mode 2 has no set number of borders: the loop ends when an inset leaves nothing.
    const int limit = mask.mode == 2 ? INT_MAX : mask.offn;
    if (mask.dist > 0) {
        for (int i = 0; i < limit; ++i) {
            Contour<2, int> next, vanished;
            // Nothing left: the region keeps its rings, and what vanished now is the region itself.
            if (!region.offsetInto(next, vanished, offsetBy(mask.dist)))
                break;
            region.swap(next);
            // Narrow parts that disappear in this inset can carry no border, so they are kept for
            // the hatch.
            leftover.merge(vanished);
            if (mask.smpl_vert)
                region.simplifyAll(5, 100);
            // The first border can be a plain contour or a code 5 hatch line, added once; other
            // borders are added once per pass. With offn 3, passes 2 and first_cntr 1 that makes 1
            // + 2 + 2 = 5 entries.
            if (i == 0 && mask.first_cntr == 1)
                addBorder(region, code, false);
            else if (i == 0 && mask.first_cntr == 3)
                addBorder(region, 5, true);
            else
                for (int p = 0; p < passes; ++p)
                    addBorder(region, code, true);
        }
    } else if (mask.dist < 0) {
        Contour<2, int> outward, vanished;
        if (region.offsetInto(outward, vanished, offsetBy(mask.dist)))
            addBorder(outward, 5, false);
    }
    fillMode = true;
    // Walked backwards, so the innermost border is queued first and the outermost last.
    for (auto it = borders.rbegin(); it != borders.rend(); ++it)
        addContours(it->rings, it->region, 1, true, it->asHatch);
    // For codes 2 to 4 the vanished parts go back into region and are hatched with the rest; for
    // other codes they are dropped.
    if (code >= 2 && code <= 4 && leftover.hasContent())
        region.merge(leftover);
}

void ScanPlanner::addContours(Contour<2, int>& source, int region, int randomStart, bool shiftSeam, bool asHatch)
{
    for (Polygon<2, int>& polygon : source.polygons) {
        polygon.outer.updateBox();
        // The island is found by the outer ring and shared by its holes, whose own boxes could
        // match a different island. The box must be current for the match.
        const int island = islandOf(polygon.outer.box, region);
        addLine(polygon.outer, region, island, randomStart, shiftSeam, asHatch);
        for (const Polyline<2, int>& hole : polygon.holes)
            addLine(hole, region, island, randomStart, shiftSeam, asHatch);
    }
    addOpenLines(source, region, asHatch);
}

void ScanPlanner::addOpenLines(Contour<2, int>& source, int region, bool asHatch)
{
    for (const Polyline<2, int>& line : source.lines)
        addLine(line, region, 0, 1, false, asHatch);
    // Emptied so that a second call on the same contour does not plan the lines twice.
    source.lines.clear();
}

void ScanPlanner::addLine(const Polyline<2, int>& polyline, int region, int island, int randomStart, bool shiftSeam,
                          bool asHatch)
{
    const int lineFlags = asHatch ? 0 : polyline.kind;
    // The alternative cuts apply just to this test and split. Both ways out switch them off again,
    // and a new return in between has to do the same.
    splitter.useAltCuts(true);
    std::list<ScanPiece> pieces;
    if (splitter.needsCut(polyline.box) && splitter.splitContour(pieces, polyline, shiftSeam)) {
        splitter.useAltCuts(false);
        // Cut pieces carry 9 or 5 in place of the kind of the whole line; hatch-like borders stay
        // at 0, which keeps them out of the loose list.
        const int pieceFlags = asHatch ? 0 : ((polyline.kind & kPolylineCw) ? 9 : 5);
        for (ScanPiece& piece : pieces)
            addPath(piece.line.points, piece.line.box, region, pieceFlags, island);
        return;
    }
    splitter.useAltCuts(false);
    std::vector<Point<2, int>> points;
    const size_t count = polyline.points.size();
    if (polyline.isClosed() && count >= 3) {
        // Either a random vertex, with the index held below count, or one that moves on by a
        // vertex per layer: layer 10 on a ring of 4 points starts at index 10 % 4 = 2.
        const size_t start = randomStart == 1
                                 ? std::min(size_t(double(gf_randomUnit()) * double(count)), count - 1)
                                 : size_t(layer > 0 ? layer : 0) % count;
        // The ring is closed after the rotation, because the closing point must repeat the seam
        // point that gf_rotateRing may have put in front.
        gf_rotateRing(points, polyline, start, shiftSeam ? kMinSeam2 : 0);
        gf_closeRing(points);
    } else {
        points = polyline.points;
    }
    addPath(points, polyline.box, region, lineFlags, island);
}

void ScanPlanner::addPath(std::vector<Point<2, int>>& points, const Primitive<2, 2, int>& box, int region,
                          int lineFlags, int island)
{
    if (points.size() < 2)
        return;
    int field = partField;
    if (field == 0) {
        // In this mode the side of x = 0 on which the centre lies chooses field 2 or 5; an empty
        // box goes to 5. The sum is 64-bit so that it cannot overflow.
        if (splitter.sixLaserShoeMode())
            field = !box.isEmpty() && (int64_t(box.x0) + box.x1) / 2 < 0 ? 2 : 5;
        else
            field = fieldOfBox(box);
    }
    const std::pair<uint64_t, uint64_t> tags = makeTag(field, region, lineFlags, island);
    PlannedContour planned;
    planned.tag = tags.second;
    planned.box = box;
    planned.points.swap(points);
    // Both containers are keyed by the tag without its island, so the islands of one field, region
    // and line kind share a group; the full tag stays in the path.
    if (!fillMode && lineFlags != 0)
        looseContours.emplace_back(tags.first, std::move(planned));
    else
        contourGroups[tags.first].push_back(std::move(planned));
}

uint16_t ScanPlanner::islandOf(const Primitive<2, 2, int>& box, int region) const
{
    // Regions outside 2 to 4 share one number just past the last island, so they do not mix with
    // the numbered ones. It fits 16 bits because prepare keeps fewer than 65535 boxes.
    if (region < 2 || region > 4)
        return uint16_t(islandBoxes.size());
    if (islandBoxes.size() < 2)
        return 0;
    auto sq = [](int64_t a, int64_t b) { return (a - b) * (a - b); };
    // The closest box wins by the sum of the squared differences of its four sides. A ring inset
    // by 100 um on all sides scores 4 * 10000 = 40000 against its own island. On a tie the earlier
    // island stays, and if no sum is below the starting limit the answer is island 0.
    int64_t best = (int64_t(1) << 40) - 1;
    size_t bestIndex = 0;
    for (size_t i = 0; i < islandBoxes.size(); ++i) {
        const Primitive<2, 2, int>& b = islandBoxes[i];
        const int64_t d = sq(b.x0, box.x0) + sq(b.y0, box.y0) + sq(b.x1, box.x1) + sq(b.y1, box.y1);
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return uint16_t(bestIndex);
}

int8_t ScanPlanner::fieldOfBox(const Primitive<2, 2, int>& box) const
{
    return int8_t(splitter.fieldAtCentre(box));
}

} // namespace bvk
