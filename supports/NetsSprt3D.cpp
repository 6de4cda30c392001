/*
 * Builds net supports by linking the pivots of a region to up to four neighbours and joining
 * linked pairs with walls. gf_newNetsRegion checks the pivots, sets the flags and links;
 * SprtNetsRegion::rebuildPivots then adds separate columns and, if set, blades; collect delivers
 * flat sheets or thickened shells. SprtNetsPart keeps the layer boxes that its pivots point to as
 * obstacles, so these pointers must be shared before walls are tested. Walls mark the pivots they
 * end at, and buildOwnColumn relies on that mark.
 */
#include "supports/NetsSprt3D.h"

#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "params/NettyParam.h"
#include "scene/Part3D.h"
#include "supports/NetWalls.h"
#include "supports/PivotLines.h"
#include "supports/SprtPartJudge.h"
#include "supports/SprtSegment.h"
#include "supports/StickSprt3D.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

using namespace bvk;

namespace {

// Opposite directions sit side by side, so i ^ 1 is the way back: 0 and 1 run along x, 2 and 3
// along y. The linking and unlinking code depends on this order.
const float kDirections[4][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};

// The pivot stands on the part; a base at 0.05 or lower counts as standing on the plate.
bool onPart(const SprtPivot_& pivot)
{
    return pivot.base.z > 0.05f;
}

// Scan-line pivots of a grid region: linked last, no own column, no blade.
bool isScanPivot(const SprtPivot_& pivot)
{
    return (pivot.flags & SprtPivot_::kGrid) && (pivot.flags & SprtPivot_::kCorner);
}

// The region's pivots binned into square cells of the link reach, so that a pivot looks only
// at the nine cells around it.
class PivotCells
{
public:
    // Stores positions in the list, not pointers, so the list must keep its order while the cells
    // are used. A reach that is zero, negative or not finite leaves the cells empty, and no pivot
    // finds another.
    PivotCells(const std::vector<SprtPivot_*>& pivots, float reach) : m_reach(reach)
    {
        if (!(reach > 0.0f) || !std::isfinite(reach))
            return;
        for (size_t i = 0; i < pivots.size(); ++i) {
            int64_t key = 0;
            if (cellKey(key, pivots[i]->top.x, pivots[i]->top.y, 0, 0))
                m_cells[key].push_back(int(i));
        }
    }

    // Indices of the pivots in the nine cells around (x, y), each cell in list order.
    template <typename Visit>
    void around(float x, float y, Visit visit) const
    {
        // The cells are as wide as the reach, so the nine hold everything within it. With reach
        // 5.5, x = 12 lies in cell 2, and cells 1 to 3 cover 5.5 to 22, more than the needed 6.5
        // to 17.5.
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                int64_t key = 0;
                if (!cellKey(key, x, y, i, j))
                    continue;
                const auto cell = m_cells.find(key);
                if (cell != m_cells.end())
                    for (int index : cell->second)
                        visit(index);
            }
    }

private:
    bool cellKey(int64_t& key, float x, float y, int di, int dj) const
    {
        if (!(m_reach > 0.0f))
            return false;
        // floor, not truncation: -0.5 belongs to cell -1, and cell 0 would otherwise be twice as
        // wide.
        const double cx = std::floor(double(x) / m_reach), cy = std::floor(double(y) / m_reach);
        // Keeps both indices within 32 bits, so two cells cannot share a key; the negated
        // comparisons also refuse NaN.
        if (!(std::fabs(cx) < 1.0e9) || !(std::fabs(cy) < 1.0e9))
            return false;
        // x fills the upper half and y is added with its sign: cell (-1, 2) gives -4294967294.
        key = (int64_t(cx) + di) * (int64_t(1) << 32) + (int64_t(cy) + dj);
        return true;
    }

    float m_reach;
    std::unordered_map<int64_t, std::vector<int>> m_cells;
};

// For each free direction takes the nearest pivot that lies within reach and close enough to the
// axis, and links the two both ways. Slots filled during an earlier pivot's turn are kept.
void linkIn(const PivotCells& cells, const std::vector<SprtPivot_*>& pivots, SprtNetsPivot* p, float cosLimit)
{
    // A tenth more than the spacing: 5 gives 5.5. The cells must be built with at least this reach
    // or neighbours would be missed.
    const float reach = 1.1f * gf_netsParam().space;
    for (int i = 0; i < 4; ++i) {
        if (p->neighbours[i] != nullptr)
            continue;
        int best = -1;
        float bestD2 = 0.0f;
        cells.around(p->top.x, p->top.y, [&](int index) {
            const SprtPivot_* other = pivots[size_t(index)];
            if (other == p)
                return;
            const float dx = other->top.x - p->top.x, dy = other->top.y - p->top.y;
            const float d2 = dx * dx + dy * dy;
            const float d = std::sqrt(d2);
            // Pivots at the same spot have no direction, and the division below needs a distance
            // above zero.
            if (!(d > 0.0f) || d > reach)
                return;
            // The cosine of the angle to the axis; a limit of 0.99 admits about 8 degrees.
            if ((dx * kDirections[i][0] + dy * kDirections[i][1]) / d <= cosLimit)
                return;
            // The first of equals in list order wins, whatever order the cells give.
            if (best < 0 || d2 < bestD2 || (d2 == bestD2 && index < best)) {
                best = index;
                bestD2 = d2;
            }
        });
        if (best < 0)
            continue;
        SprtNetsPivot* winner = static_cast<SprtNetsPivot*>(pivots[size_t(best)]);
        SprtNetsPivot*& back = winner->neighbours[i ^ 1];
        // The link is made only if the winner's opposite slot is free or already names p.
        // Otherwise this direction stays empty; the next nearest pivot is not tried.
        if (back == nullptr || back == p) {
            back = p;
            p->neighbours[i] = winner;
        }
    }
}

} // namespace

// The current set is used when its type is GridSuprt, which is what permits the cast; otherwise
// the generator's own net set answers.
const NettyParam& gf_netsParam()
{
    const StickParam& current = gf_supportParam();
    if (current.type == GridSuprt)
        return static_cast<const NettyParam&>(current);
    return NetsSprt3D::netsParam();
}

void gf_projectOutline(std::vector<Point<2, float>>& out, const std::vector<OutlinePoint>& outline,
                       const float m[16])
{
    out.clear();
    out.reserve(outline.size());
    for (const OutlinePoint& point : outline) {
        const Point<3, float>& p = point.position;
        // The matrix is stored by columns, with the shift in m[12] and m[13]. The z row is left
        // out and nothing is divided by w, so m has to be affine.
        out.push_back({m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]});
    }
}

// Takes the pivots over from the list, which ends up empty, and returns a region that the caller
// owns, or null when the check leaves no pivot.
SprtNetsRegion* gf_newNetsRegion(std::vector<SprtPivot_*>& pivots, uint8_t flags, const SprtFace* faces,
                                 const std::vector<int>& faceIds)
{
    gf_checkPivotBases(pivots, flags, faces, faceIds, true);
    if (pivots.empty())
        return nullptr;
    SprtNetsRegion* region = new SprtNetsRegion;
    region->pivots = std::move(pivots);
    pivots.clear();
    region->setFlags(flags);
    // Comes last, because linking reads both the pivots and the flags of the region.
    region->linkPivots();
    return region;
}

// ---- pivot

SprtNetsPivot::SprtNetsPivot(const OutlinePoint& seed)
{
    top = seed.position;
}

SprtNetsPivot::~SprtNetsPivot()
{
    SprtNetsPivot::clear();
}

SprtPivot_* SprtNetsPivot::make(const OutlinePoint& seed)
{
    return new SprtNetsPivot(seed);
}

void SprtNetsPivot::clear()
{
    SprtPivot_::clear();
    // Links are kept in pairs: the pivot that goes takes itself out of its neighbours, so that
    // no pointer outlives the pivot it names.
    for (int i = 0; i < 4; ++i) {
        SprtNetsPivot* n = neighbours[i];
        // The neighbour's slot may name another pivot by now; only a link back to this one is cut.
        if (n != nullptr && n->neighbours[i ^ 1] == this)
            n->neighbours[i ^ 1] = nullptr;
        neighbours[i] = nullptr;
    }
}

bool SprtNetsPivot::reset()
{
    // Set for every kind of pivot, although only grid pivots are cleared; rebuildPivots gives no
    // blade to a pivot that carries it.
    wasReset = true;
    if (!(flags & kGrid))
        return false;
    clear();
    return true;
}

void SprtNetsPivot::findBase(const SprtFaceGrid& ground)
{
    // One ray from the top misses a ledge that its column and walls stand over (a flush edge);
    // the framework's cross samples meet it.
    SprtPivot_::findBase(ground);
    if (!onPart(*this))
        return;
    // A wall's foot is a line through the pivot: on a slope of the part it stands where the
    // floor under the pivot itself is, not on the highest floor beside it, which would leave it
    // hanging above the slope.
    const Point<3, float> under = gf_castDown(top, ground);
    // A base of 12 over a floor at 10 drops to 10. A ray that reaches the plate is ignored, so the
    // pivot stays on the part.
    if (under.z > 0.05f && under.z < base.z)
        base.z = under.z;
}

void SprtNetsPivot::makeColumnSoup(TriangleSoup& soup)
{
    if (isShortOnPart())
        return;
    const NettyParam& set = gf_netsParam();
    // Two opposite slots are left out, so a linked pair is built once, by the pivot that holds the
    // other in slot 1 or 3.
    for (int i : {1, 3}) {
        SprtNetsPivot* n = neighbours[i];
        if (n == nullptr || onPart(*this) != onPart(*n) || !roomForWall(*n) || wallBlocked(*n))
            continue;
        // On false nothing was appended, so the web does not overlap a half-built wall.
        if (!gf_appendNetWall(soup, this, n, set))
            gf_appendStickWeb(soup, *this, *n);
        // The wall ends at n and stands in for the separate column that buildOwnColumn would add
        // there.
        n->ownColumn = false;
    }
}

bool SprtNetsPivot::roomForWall(const SprtNetsPivot& n) const
{
    // A wall's lowest rung stands on the higher foot; above the lower pivot's cone it would run
    // through the part that pivot carries.
    return std::max(base.z, n.base.z) < std::min(top.z, n.top.z) - gf_netsParam().rebar.height;
}

bool SprtNetsPivot::wallBlocked(const SprtNetsPivot& n) const
{
    // Without layer boxes nothing counts as blocked.
    if (obstacles == nullptr)
        return false;
    const float embed = gf_tipEmbedding(gf_netsParam());
    // The foot gets the embedding only on the part and 0 on the plate. The last value is above
    // zero only for a negative slack: -0.2 gives 0.2, while 0.3 gives 0.
    return gf_netStripBlocked(*obstacles, endPoint(2), n.endPoint(2), endPoint(0), n.endPoint(0), embed,
                              onPart(*this) ? embed : 0.0f, -std::min(0.0f, gf_bodySlack(gf_netsParam())));
}

void SprtNetsPivot::buildOwnColumn(const float frame[16])
{
    const RebarSettings& r = gf_netsParam().rebar;
    // No separate column when the cone is taller than the column, for scan pivots, or where a wall
    // already ends.
    if (r.height > columnLength() || isScanPivot(*this) || !ownColumn)
        return;
    // Existing geometry is kept, so a second pass does not replace a column.
    if (!column.vertices.empty() && !column.faces.empty())
        return;
    const float rebar[3] = {r.size, r.cone, r.height};
    TriangleSoup soup;
    if (onPart(*this))
        gf_appendPivotStraight(soup, *this, rebar, 0.0f);
    else
        gf_appendPivotColumn(soup, *this, rebar, 0.0f);
    // The column is about to change, and the buffer would no longer match it.
    glBuffer.release();
    setColumnSoup(soup, frame);
}

void SprtNetsPivot::buildBlade(const float frame[16])
{
    if (isScanPivot(*this))
        return;
    const SprtNetsPivot* n = nullptr;
    // The first link in slot order sets the direction; the others do not matter.
    for (const SprtNetsPivot* candidate : neighbours)
        if (n == nullptr)
            n = candidate;
    if (n == nullptr)
        return;
    const float dx = top.x - n->top.x, dy = top.y - n->top.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f))
        return;
    // The horizontal normal to the line to the neighbour, so the blade crosses that line at a
    // right angle. A neighbour 5 further along x gives (0, -1, 0).
    const Point<3, float> across{-dy / length, dx / length, 0.0f};
    const RebarSettings& r = gf_netsParam().rebar;
    const float rebar[3] = {r.size, r.cone, r.height};
    if (obstacles != nullptr) {
        // The blade at its full width over its whole height, judged like a wall.
        const Point<3, float> side{across.x * r.size * 0.5f, across.y * r.size * 0.5f, 0.0f};
        const Point<3, float> T = endPoint(0), B = endPoint(2);
        const float embed = gf_tipEmbedding(gf_netsParam());
        const auto moved = [](const Point<3, float>& p, const Point<3, float>& d, float f) {
            return Point<3, float>(p.x + d.x * f, p.y + d.y * f, p.z);
        };
        if (gf_netStripBlocked(*obstacles, moved(B, side, -1.0f), moved(B, side, 1.0f), moved(T, side, -1.0f),
                               moved(T, side, 1.0f), embed, onPart(*this) ? embed : 0.0f,
                               -std::min(0.0f, gf_bodySlack(gf_netsParam()))))
            return;
    }
    TriangleSoup blade;
    gf_appendBlade(blade, endPoint(0), endPoint(2), across, rebar);
    TriangleSoup placed;
    // The column is held in placed coordinates, so the blade goes through the frame before it
    // joins.
    TriangleSoup::appendTransformed(placed, blade, frame);
    glBuffer.release();
    // Added to what the column already holds; the normals are then computed again to cover the new
    // faces.
    column.appendTriangleSoup(placed);
    column.computeNormals();
}

// ---- region

void SprtNetsRegion::setFlags(uint8_t kind)
{
    flags = kind;
    // Decides in collect between flat sheets (2) and thickened shells (1). It is fixed here, so a
    // later change of the thickness has no effect until setFlags runs again.
    meshKind = gf_netsParam().grid.thick > 0.001f ? 1 : 2;
}

void SprtNetsRegion::rebuildPivots(const float frame[16])
{
    // Only a column built in this pass gets a blade: a kept column has its blade already.
    std::vector<const SprtPivot_*> fresh;
    // Must be gathered before the base class pass, which may fill the empty columns.
    for (const SprtPivot_* pivot : pivots)
        if (pivot->column.faces.empty())
            fresh.push_back(pivot);
    SprtRegion_::rebuildPivots(frame);
    // Runs ahead of the blades: a blade makes the column non-empty, and buildOwnColumn would then
    // leave the pivot without its rod.
    for (SprtPivot_* pivot : pivots)
        static_cast<SprtNetsPivot*>(pivot)->buildOwnColumn(frame);
    if (!gf_netsParam().grid.edge_rib)
        return;
    for (SprtPivot_* pivot : pivots) {
        SprtNetsPivot* p = static_cast<SprtNetsPivot*>(pivot);
        if (!p->wasReset && std::find(fresh.begin(), fresh.end(), pivot) != fresh.end())
            p->buildBlade(frame);
    }
}

void SprtNetsRegion::collect(Mesh3D out[3], const Primitive<3, 2, float>& box)
{
    if (meshKind == 2) {
        SprtRegion_::collect(out, box);
        return;
    }
    // out has three entries; a kind outside them delivers nothing.
    if (meshKind < 0 || meshKind > 2)
        return;
    Mesh3D sheets;
    columnsMesh(sheets);
    if (sheets.faces.empty())
        return;
    TriangleSoup raw;
    sheets.appendTriangles(raw);
    Mesh3D shells;
    gf_thickenedWallShells(shells, raw, gf_netsParam().grid.thick);
    const Primitive<3, 2, float>& m = shells.box;
    // Tested after thickening and for the region as a whole: if its shells reach past the box on
    // one side, none of it is delivered.
    if (box.x0 <= m.x0 && box.y0 <= m.y0 && box.z0 <= m.z0 && m.x1 <= box.x1 && m.y1 <= box.y1 && m.z1 <= box.z1)
        out[meshKind].append(shells);
}

void SprtNetsRegion::linkPivots()
{
    // An outline is a chain in list order, with the previous pivot in slot 0 and the next in slot
    // 1. It is not closed: the first has no previous pivot and the last no next.
    if (flags & SprtPivot_::kOutline) {
        for (size_t i = 0; i < pivots.size(); ++i) {
            SprtNetsPivot* p = static_cast<SprtNetsPivot*>(pivots[i]);
            p->neighbours[0] = i > 0 ? static_cast<SprtNetsPivot*>(pivots[i - 1]) : nullptr;
            p->neighbours[1] = i + 1 < pivots.size() ? static_cast<SprtNetsPivot*>(pivots[i + 1]) : nullptr;
        }
        return;
    }
    // Pivots that are neither outline nor grid, such as a single one set by hand, stay without
    // links.
    if (!(flags & SprtPivot_::kGrid))
        return;
    const PivotCells cells(pivots, 1.1f * gf_netsParam().space);
    // The ordinary grid pivots choose first; the scan-line pivots then get the slots that are
    // still free.
    for (int scanPass = 0; scanPass < 2; ++scanPass)
        for (SprtPivot_* pivot : pivots)
            if (isScanPivot(*pivot) == (scanPass == 1))
                linkIn(cells, pivots, static_cast<SprtNetsPivot*>(pivot), 0.99f);
}

// Links one pivot after the fact. The cells are built anew for each call, from the pivots as they
// are now.
void SprtNetsRegion::linkNeighbours(SprtNetsPivot* pivot, float cosLimit)
{
    const PivotCells cells(pivots, 1.1f * gf_netsParam().space);
    linkIn(cells, pivots, pivot, cosLimit);
}

// ---- support object

SprtNetsPart::~SprtNetsPart()
{
    layerBoxes.clear();
}

void SprtNetsPart::clear()
{
    layerBoxes.clear();
    SprtPart_::clear();
}

void SprtNetsPart::rebuild(SynchMP* progress)
{
    if (!checkPivots(layerBoxes, progress))
        return;
    // The walls are tested against these boxes, so the pointers have to be in place before the
    // base class rebuilds.
    shareObstacles();
    SprtPart_::rebuild(progress);
}

void SprtNetsPart::shareObstacles()
{
    const auto share = [this](SprtRegion_* region) {
        // The pivots point at this object's own member, which must outlive their use of it. An
        // empty list is shared as null, which switches the tests off; pivots of another class are
        // skipped.
        for (SprtPivot_* pivot : region->pivots)
            if (SprtNetsPivot* net = dynamic_cast<SprtNetsPivot*>(pivot))
                net->obstacles = layerBoxes.empty() ? nullptr : &layerBoxes;
    };
    for (SprtRegion_* region : freeRegions)
        share(region);
    for (SprtBatch_* batch : batches)
        for (SprtRegion_* region : batch->regions)
            share(region);
}

void SprtNetsPart::finishDesign(Part3D* part)
{
    // With no part there is nothing to slice: the batches are prepared and the layer boxes stay as
    // they were.
    if (part == nullptr) {
        prepareBatches();
        return;
    }
    sliceLayers(part, 0.03f);
    if (SprtSettings::instance().findLowest)
        addLowestPoints();
    const float x = part->box.x0 * 1000.0f, y = part->box.y0 * 1000.0f;
    // The part's corner in whole thousandths, cut towards zero: -12.3456 becomes -12345. Values
    // that do not fit an int, and NaN, become 0.
    const int origin[2] = {std::fabs(x) < 2.0e9f ? int(x) : 0, std::fabs(y) < 2.0e9f ? int(y) : 0};
    // Reads the layers, so the slicing above has to come first.
    buildLayerBoxes(layerBoxes, layers, origin, false);
}

void SprtNetsPart::mergeFrom(SprtPart_* other)
{
    SprtPart_::mergeFrom(other);
    // other is read once more after the base class merge, so it must still exist. Its boxes join
    // this list and its own is emptied.
    if (SprtNetsPart* nets = dynamic_cast<SprtNetsPart*>(other)) {
        gf_mergeLayerBoxes(layerBoxes, nets->layerBoxes);
        nets->layerBoxes.clear();
    }
}

bool SprtNetsPart::addHandRegion(std::vector<SprtPivot_*>& pivots)
{
    snapToFaces(pivots);
    // Lists every face index, so the base check considers all faces.
    std::vector<int> ids(faces.size());
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = int(i);
    // Two or more pivots also count as an outline, which makes linkPivots chain them in the order
    // given.
    const uint8_t flags = pivots.size() == 1 ? SprtPivot_::kHand : uint8_t(SprtPivot_::kHand | SprtPivot_::kOutline);
    SprtNetsRegion* region = gf_newNetsRegion(pivots, flags, faces.data(), ids);
    if (region == nullptr)
        return false;
    // Counted on the region, because the check may have dropped pivots and the incoming list is
    // empty by now.
    region->isLine = region->pivots.size() > 1;
    for (SprtPivot_* pivot : region->pivots)
        static_cast<SprtNetsPivot*>(pivot)->obstacles = layerBoxes.empty() ? nullptr : &layerBoxes;
    // Needs the obstacles set just above; without them a blocked wall or blade would still be
    // built.
    region->rebuildPivots(gf_supportContext().frame);
    freeRegions.push_back(region);
    return true;
}

bool SprtNetsPart::addPivotAt(const Point<3, float>& point, const Point<3, float>& normal)
{
    const OutlinePoint seed{point, normal};
    std::vector<SprtPivot_*> pivots{SprtNetsPivot::make(seed)};
    return addHandRegion(pivots);
}

bool SprtNetsPart::addPivotsAlong(std::vector<OutlinePoint>& path)
{
    std::vector<int> corners;
    // Resamples path in place, so the caller's points change; false means that no pivots are made.
    if (!gf_resampleSeeds(path, corners, gf_netsParam().space, false))
        return false;
    std::vector<SprtPivot_*> pivots;
    gf_makeLinePivots(pivots, path, corners, &SprtNetsPivot::make);
    // Lines with at most two corners keep all their pivots.
    if (corners.size() > 2)
        gf_thinPivotLine(pivots);
    return addHandRegion(pivots);
}

SprtBatch_* SprtNetsPart::newBatch()
{
    return new SprtNetsBatch;
}

// ---- generator

void NetsSprt3D::updateRibSizes()
{
    gf_computeRibSizes(gf_netRibSizes(), netsParam());
}

bool NetsSprt3D::setSupportParam(Parameter* set)
{
    // Columns are two-sided even when the set is refused.
    gf_supportContext().twoSidedColumns = true;
    NettyParam& own = netsParam();
    // The tests run from left to right, so a set of another type is refused before anything is
    // copied.
    if (set == nullptr || set->type != GridSuprt || !own.copyFrom(set))
        return false;
    makeCurrent(true, own.rot_angle * 0.01745329252f);
    // Follows the copy, as the sizes derive from the new set. Walls read them without a lock, so
    // no wall may be under construction now.
    updateRibSizes();
    return true;
}
