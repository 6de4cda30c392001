/*
 * Builds a lattice of thin walls that carries support columns, and meshes it. Nodes stand in a
 * checkerboard over the grid columns, and each holds four ribs running one cell sideways and one
 * level down, made of a slanted band and two upright posts. Data flows in a fixed order: sizes and
 * column tops, nodes, ribs cut by the part's layers, links from column tips, live ribs spread down
 * from the linked nodes, and last the mesh. Later steps mostly switch rib parts off, so each
 * relies on the flags left by the one before. Outside the design pass a rib counts only once it is
 * live.
 */
#include "supports/SprtTrussGrid.h"

#include "supports/SprtParallel.h"
#include "supports/SprtPartJudge.h"

#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "params/TrussParam.h"
#include "supports/SprtSegment.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

using namespace bvk;

float SprtTrussSize_::tanAngle = 1.0f;
float SprtTrussSize_::cellSize = 2.5f;
float SprtTrussSize_::levelStep = 2.5f;
float SprtTrussSize_::ribRise = 0.70710677f;
float SprtTrussSize_::ribRun = 0.70710677f;

namespace {

// Down codes of the sides -x, +x, -y, +y.
constexpr uint8_t kDownCodes[4] = {5, 9, 6, 10};

int sideStepI(int side)
{
    return side == kSideMinusX ? -1 : side == kSidePlusX ? 1 : 0;
}

int sideStepJ(int side)
{
    return side == kSideMinusY ? -1 : side == kSidePlusY ? 1 : 0;
}

// Sides are numbered in pairs, the odd one of a pair pointing to the higher index. The opposite
// lookup, the mirrored winding and the post tests all build on that.
bool towardHigher(int side)
{
    return (side & 1) != 0;
}

// In the design pass the whole lattice is shown, so ribs count without having been made live by a
// link.
bool designing()
{
    return SprtSettings::instance().designPass;
}

// a, b, c, or a, c, b for a side toward lower index.
void addFace(TriangleSoup& soup, const Point<3, float> p[12], int a, int b, int c, bool reversed)
{
    if (reversed)
        soup.push_back({{p[a], p[c], p[b]}});
    else
        soup.push_back({{p[a], p[b], p[c]}});
}

std::vector<int> itemList(size_t n)
{
    std::vector<int> items(n);
    for (size_t k = 0; k < n; ++k)
        items[k] = int(k);
    return items;
}

} // namespace

// Flipping the lowest bit swaps the two sides of one axis: 0 with 1, 2 with 3.
int gf_trussOpposite(int side)
{
    return side ^ 1;
}

void gf_trussPerpendicular(int side, int out[2])
{
    out[0] = side < 2 ? kSideMinusY : kSideMinusX;
    out[1] = out[0] + 1;
}

const TrussParam& gf_trussParam()
{
    return gf_familyParam<TrussParam>();
}

// The angle is measured from the vertical, so one level down goes exactly one cell sideways. With
// 30 degrees and a 3 mm cell the tangent is 0.577 and a level is 5.196 mm high. The angle has to
// lie strictly between 0 and 90 degrees, since levelStep divides by its tangent. ribRise and
// ribRun are the upright and sideways half extents of a band of the given width.
void SprtTrussSize_::assign(const TrussParam& set)
{
    const double a = double(set.truss.angle) * 0.01745329252;
    tanAngle = float(std::tan(a));
    cellSize = set.truss.space;
    levelStep = cellSize / tanAngle;
    ribRise = float(std::cos(a) * double(set.truss.width));
    ribRun = ribRise * tanAngle;
}

// ---- node

TrussNode::TrussNode()
{
    for (int s = 0; s < 4; ++s)
        ribs[s].dir = kDownCodes[s];
}

TrussNode::TrussNode(int ci, int cj, int cl) : TrussNode()
{
    i = int16_t(ci);
    j = int16_t(cj);
    level = int16_t(cl);
}

// Written out because the atomic link count cannot be copied by default; buildNodes moves a
// temporary node into the map through this.
TrussNode::TrussNode(const TrussNode& other)
    : i(other.i), j(other.j), level(other.level), floating(other.floating), linkCount(other.links())
{
    std::copy(std::begin(other.ribs), std::end(other.ribs), std::begin(ribs));
}

TrussNode& TrussNode::operator=(const TrussNode& other)
{
    i = other.i;
    j = other.j;
    level = other.level;
    std::copy(std::begin(other.ribs), std::end(other.ribs), std::begin(ribs));
    floating = other.floating;
    linkCount.store(other.links(), std::memory_order_relaxed);
    return *this;
}

// Counts the bands left on this node; linkCandidates compares it with the leafs setting to refuse
// weakly braced nodes.
int TrussNode::diagonalCount() const
{
    int n = 0;
    for (const TrussRib& r : ribs)
        n += r.band ? 1 : 0;
    return n;
}

// ---- grid placement

SprtTrussGrid::~SprtTrussGrid()
{
    // The qualified call names this class's own clear, which leaves links alone; they are emptied
    // separately.
    SprtTrussGrid::clear();
    links.clear();
}

Point<3, float> SprtTrussGrid::nodePoint(int i, int j, int level) const
{
    const Point<2, float> c = cellPoint(i, j);
    return {c.x, c.y, float(level) * levelStep};
}

// The cast makes an index signed again when it arrives as a 16-bit pattern, so 65535 is placed as
// -1.
Point<2, float> SprtTrussGrid::cellPoint(int i, int j) const
{
    return {float(int16_t(i)) * cellSize + origin[0], float(int16_t(j)) * cellSize + origin[1]};
}

// The top is cut down to a whole level: 6.2 mm at a level of 2.5 mm gives 2, so nodes may stand on
// levels 0 to 2. A top a full level or more below zero gives a negative number, and buildNodes
// then creates nothing in that column.
void SprtTrussGrid::setColumnTop(const Cell& c, float z)
{
    columns[cellKey(c)] = int(z / levelStep);
}

void SprtTrussGrid::clear()
{
    SprtGrid_::clear();
    nodes.clear();
}

// Neighbour lookups step off the grid at its edge and below the platform, so negative places
// answer null before a key is made from them.
TrussNode* SprtTrussGrid::findNode(int i, int j, int level)
{
    if (i < 0 || j < 0 || level < 0)
        return nullptr;
    auto it = nodes.find(nodeKey(i, j, level));
    return it == nodes.end() ? nullptr : &it->second;
}

const TrussNode* SprtTrussGrid::findNode(int i, int j, int level) const
{
    return const_cast<SprtTrussGrid*>(this)->findNode(i, j, level);
}

// The node on which the rib of this side ends. It is null at the grid's edge, below level 0 and
// where the neighbouring column is too low.
TrussNode* SprtTrussGrid::downNeighbour(const TrussNode& n, int side)
{
    return findNode(n.i + sideStepI(side), n.j + sideStepJ(side), n.level - 1);
}

// The node whose rib on the opposite side comes down to n.
TrussNode* SprtTrussGrid::upNeighbour(const TrussNode& n, int side)
{
    return findNode(n.i + sideStepI(side), n.j + sideStepJ(side), n.level + 1);
}

const TrussNode* SprtTrussGrid::downNeighbour(const TrussNode& n, int side) const
{
    return const_cast<SprtTrussGrid*>(this)->downNeighbour(n, side);
}

const TrussNode* SprtTrussGrid::upNeighbour(const TrussNode& n, int side) const
{
    return const_cast<SprtTrussGrid*>(this)->upNeighbour(n, side);
}

void SprtTrussGrid::buildNodes()
{
    nodes.clear();
    for (const auto& column : columns) {
        // The column key holds i in its upper and j in its lower 16 bits; both halves go back
        // through int16_t to recover their sign.
        const uint32_t key = uint32_t(column.first);
        const int i = int(int16_t(key >> 16 & 0xffffu));
        const int j = int(int16_t(key & 0xffffu));
        for (int k = 0; k <= column.second; ++k)
            if (k == 0 || k % 2 == (i + j) % 2)
                nodes.emplace(nodeKey(i, j, k), TrussNode(i, j, k));
    }
    // A second pass, because a rib can be judged only when the neighbouring columns have their
    // nodes too. Where the lower end is missing, the band and the post at that end go, while the
    // post in the node's own column may stay.
    for (auto& entry : nodes) {
        TrussNode& n = entry.second;
        for (int s = 0; s < 4; ++s) {
            if (downNeighbour(n, s) != nullptr)
                continue;
            TrussRib& r = n.ribs[s];
            r.band = 0;
            if (n.level == 0) {
                r.lowPost = 0;
                r.highPost = 0;
            } else {
                r.lowerPost() = 0;
            }
        }
    }
}

// ---- obstacles

void SprtTrussGrid::testNodeAtLayer(TrussNode& n, int z, const LayerBoxes& boxes) const
{
    // From here on lengths are whole micrometres, the unit of the layer keys. The layer has to lie
    // strictly between the node and the level below it.
    const Point<3, float> p = nodePoint(n);
    const int X = int(p.x * 1000.0f), Y = int(p.y * 1000.0f), H = int(p.z * 1000.0f);
    if (H <= z || H - int(levelStep * 1000.0f) >= z)
        return;
    // How far the band's middle has moved sideways at this layer. At 45 degrees and 1 mm below the
    // node, m is 1000, and with a ribRun of 0.707 mm the band covers 293 to 1707 from the node's
    // column.
    const int m = int(float(H - z) * tanAngle);
    const int w = int(ribRun * 1000.0f);
    const int v = int(cellSize * 1000.0f);
    // Half the wall thickness on top of 50 micrometres.
    const int tol = 50 + int(gf_trussParam().truss.thick * 500.0f);
    for (int s = 0; s < 4; ++s) {
        TrussRib& r = n.ribs[s];
        if (!r.hasParts())
            continue;
        // lowPost and highPost are named by coordinate, not by height. On a side toward higher
        // index the low one stands in the node's own column, on the other sides it stands in the
        // neighbour's.
        const bool plus = towardHigher(s);
        const bool alongX = s < 2;
        const int c = alongX ? X : Y;
        const auto hits = [&](int a, int b) {
            if (b < a)
                std::swap(a, b);
            const Primitive<2, 2, int> seg = alongX ? Primitive<2, 2, int>(a, Y, b, Y) : Primitive<2, 2, int>(X, a, X, b);
            return boxes.intersectsSegment(seg, tol);
        };
        // The band's section is clamped to the cell, since near the node and near the lower end it
        // would reach past the columns: 0.2 mm below the node it starts at the column itself, not
        // at -507.
        if (r.band) {
            const bool hit = plus ? hits(std::max(c, c + m - w), c + std::min(v, m + w))
                                  : hits(std::max(c - m - w, c - v), std::min(c, c - m + w));
            if (hit)
                r.band = 0;
        }
        if (r.lowPost && (plus ? hits(c, c + w) : hits(c - v, c - v + w)))
            r.lowPost = 0;
        if (r.highPost && (plus ? hits(c + v - w, c + v) : hits(c - w, c)))
            r.highPost = 0;
    }
}

void SprtTrussGrid::testRibs()
{
    std::vector<TrussNode*> list;
    list.reserve(nodes.size());
    for (auto& entry : nodes)
        list.push_back(&entry.second);
    // The layer range below leaves out both ends of the level, matching the test in
    // testNodeAtLayer.
    const int dz = int(levelStep * 1000.0f);
    MultiTaskMP task;
    task.reset();
    // Each item writes only its own node.
    task.job = [&](int32_t k) {
        TrussNode& n = *list[size_t(k)];
        const int H = int(nodePoint(n).z * 1000.0f);
        // Only layers strictly inside the span of the node's ribs can cut them.
        for (auto it = layerBoxes.upper_bound(H - dz); it != layerBoxes.end() && it->first < H; ++it) {
            // Once each part of the four ribs is gone, further layers have nothing to cut.
            if (std::none_of(std::begin(n.ribs), std::end(n.ribs), [](const TrussRib& r) { return r.hasParts(); }))
                break;
            testNodeAtLayer(n, it->first, it->second);
        }
    };
    if (task.setItems(itemList(list.size())))
        gf_runParallel(&task);
    // Joining reads neighbours' ribs, so it has to wait until the parallel items have written
    // theirs.
    joinPosts();
}

// A post between two nodes of one column is two levels high and made of two halves in different
// ribs: the upper half belongs to the upper node's rib, the lower half to the rib coming back from
// the neighbour between them. A half stays only with its partner. Each half has just one partner,
// so a single pass settles it. It runs again after the links, when liveness decides which partners
// count.
void SprtTrussGrid::joinPosts()
{
    const bool design = designing();
    for (auto& entry : nodes) {
        TrussNode& n = entry.second;
        for (int s = 0; s < 4; ++s) {
            TrussRib& r = n.ribs[s];
            if (!r.hasParts() || (!design && !r.live))
                continue;
            const int o = gf_trussOpposite(s);
            // At level 1 the upper post already stands on the platform and needs no partner below.
            if (n.level > 1) {
                const TrussNode* m = downNeighbour(n, s);
                const TrussRib* e = m != nullptr ? &m->ribs[o] : nullptr;
                const bool f = e != nullptr && e->lowerPost() && (design || e->live);
                if (r.upperPost())
                    r.upperPost() = f ? 1 : 0;
            }
            // The lower post stands in the neighbour's column; its other half is the upper post of
            // the node one level higher in that column.
            const TrussNode* a = upNeighbour(n, s);
            const TrussRib* e = a != nullptr ? &a->ribs[o] : nullptr;
            const bool f = e != nullptr && e->upperPost() && (design || e->live);
            if (r.lowerPost())
                r.lowerPost() = f ? 1 : 0;
        }
    }
}

// Decides for each node whether something still carries it and drops rib parts that end on a
// floating node. A node without a band or upper post of its own is grounded only if dropsClear
// accepts its place. The floating marks are rewritten on each call, and linkCandidates reads them.
void SprtTrussGrid::groundNodes(const std::function<bool(const Point<3, float>&)>& dropsClear,
                                const std::function<bool(const Point<3, float>&)>& endClear)
{
    const bool design = designing();
    const auto counts = [design](const TrussRib& r) { return r.hasParts() && (design || r.live); };
    // The band and the lower post end on the edge from the lower node's column one run back
    // toward n, where nothing of the lattice lies under them.
    const auto endFree = [&](const TrussNode& n, int s) {
        // Without an endClear test each rib end counts as free.
        if (!endClear)
            return true;
        Point<3, float> p[12];
        ribOutline(p, n.i, n.j, n.level, s);
        const Point<3, float> mid((p[3].x + p[4].x) * 0.5f, (p[3].y + p[4].y) * 0.5f, p[3].z);
        return endClear(p[3]) && endClear(mid) && endClear(p[4]);
    };
    // Key order finishes every level before the next: the nodes a rib ends on are judged first.
    for (auto& entry : nodes) {
        TrussNode& n = entry.second;
        n.floating = 0;
        if (n.level == 0)
            continue;
        bool grounded = false;
        for (int s = 0; s < 4; ++s) {
            TrussRib& r = n.ribs[s];
            if (!counts(r))
                continue;
            const TrussNode* m = downNeighbour(n, s);
            // The band and the lower post end on m.
            if (m == nullptr || m->floating || ((r.band || r.lowerPost()) && !endFree(n, s))) {
                r.band = 0;
                r.lowerPost() = 0;
            }
            // The upper post runs down n's column to m's level; m's rib back toward that column
            // carries it on to the node two levels below n, whose own grounding it then shares.
            if (r.upperPost() && n.level > 1) {
                // That rib was judged one level earlier, so its lower post is already cleared when
                // the node two levels below floats. A break low in a post therefore travels up the
                // column.
                const TrussRib* e = m != nullptr ? &m->ribs[gf_trussOpposite(s)] : nullptr;
                if (e == nullptr || !counts(*e) || !e->lowerPost())
                    r.upperPost() = 0;
            }
            grounded = grounded || r.band || r.upperPost();
        }
        if (!grounded)
            grounded = dropsClear(nodePoint(n));
        n.floating = grounded ? 0 : 1;
    }
}

// ---- links

void SprtTrussGrid::linkCandidates(TrussCandidates& out, const Point<3, float>& top, float baseZ) const
{
    out.byDistance.clear();
    const TrussParam& set = gf_trussParam();
    Point<3, float> T = top;
    T.z += set.rebar.extend;
    // With verty the search starts at the foot of the tip instead of its top. If that foot lies
    // below baseZ there is no room for a column, and the empty list makes the commit return null.
    if (set.link.verty) {
        T.z -= set.rebar.height;
        if (baseZ > T.z)
            return;
    }
    const float R = float(set.link.range) * set.truss.space;
    const int leafs = set.link.leafs;
    // Every node within R of T, visited in key order: level, then i, then j.
    const int lmax = levelStep > 0.0f ? int(std::floor(T.z / levelStep)) : 0;
    const int lmin = levelStep > 0.0f ? std::max(0, int(std::floor((T.z - R) / levelStep)) - 1) : 0;
    const int r = cellSize > 0.0f ? int(std::ceil(R / cellSize)) + 1 : 0;
    const int ci = cellSize > 0.0f ? int(std::floor((T.x - origin[0]) / cellSize)) : 0;
    const int cj = cellSize > 0.0f ? int(std::floor((T.y - origin[1]) / cellSize)) : 0;
    std::map<int, std::vector<TrussNode*>> found;
    for (int l = lmin; l <= lmax; ++l)
        for (int i = std::max(0, ci - r); i <= ci + r + 1; ++i)
            for (int j = std::max(0, cj - r); j <= cj + r + 1; ++j) {
                const TrussNode* n = findNode(i, j, l);
                if (n == nullptr)
                    continue;
                const Point<3, float> p = nodePoint(*n);
                if (p.z > T.z)
                    continue;
                // Nodes on the platform are taken whatever their bracing; higher ones need enough
                // bands and must not float.
                if (p.z > 0.05f && (n->diagonalCount() < leafs || n->floating))
                    continue;
                const Point<3, float> d = T - p;
                const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                if (dist > R || !gf_isSteepDrop(T, p))
                    continue;
                // Distances are grouped by whole micrometres, so 3.2004 and 3.2009 mm share group
                // 3200 and tiny differences do not decide. Within a group the nodes keep key
                // order.
                found[int(dist * 1000.0f)].push_back(const_cast<TrussNode*>(n));
            }
    out.top = T;
    out.zLimit = int(baseZ * 1000.0f);
    for (auto& group : found) {
        std::vector<TrussCandidates::Entry> entries;
        for (TrussNode* n : group.second)
            entries.push_back({n, 0});
        out.byDistance.emplace_back(group.first, std::move(entries));
    }
    // Without full nodes the commit takes the last node of the first distance that is open.
    for (auto& group : out.byDistance)
        if (!linkBlocked(out, group.second.back()))
            break;
}

// The result is kept in entry.state: 0 not judged yet, 1 blocked, 2 open. The wide test between
// tip and node comes first, the exact section against the part only if that one passes.
bool SprtTrussGrid::linkBlocked(const TrussCandidates& candidates, TrussCandidates::Entry& entry) const
{
    if (entry.state == 0) {
        const int upper = int(gf_trussParam().rebar.size * 0.5f * 1000.0f);
        const int lower = int(ribRun * 1000.0f);
        const TrussParam& set = gf_trussParam();
        bool blocked = blockedBetween(candidates.top, nodePoint(*entry.node), candidates.zLimit, upper, lower);
        // The column's own section, tip to node, against the part itself.
        if (!blocked && partLayers != nullptr) {
            // The column keeps its cone upright when it ends on the platform or falls steeply.
            const Point<3, float> node = nodePoint(*entry.node), tip = candidates.top;
            const Point<3, float> cone(tip.x, tip.y, tip.z - set.rebar.height);
            const Point<3, float> d = cone - node;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The limit of 0.75 is a lean of about 41 degrees. A node 4 mm below and 3 mm beside
            // the cone's foot gives 0.8 and keeps the cone upright; 3 below and 4 beside gives 0.6
            // and does not.
            const bool upright = node.z < 0.05f || (node.z <= cone.z && length > 0.0f && d.z / length > 0.75f);
            blocked = gf_linkColumnBlocked(*partLayers, tip, set.rebar.size * set.rebar.cone * 0.5f, node,
                                           std::max(ribRun, set.rebar.size * 0.5f), set.rebar.height,
                                           gf_tipSlack(set), gf_bodySlack(set), upright);
        }
        entry.state = blocked ? 1 : 2;
    }
    return entry.state == 1;
}

// Takes the nearest group that yields an open node and counts the link there. Commits belong one
// after another in a fixed order: the limit check and the increment are separate steps, and each
// choice depends on the counts left by earlier ones.
TrussNode* SprtTrussGrid::commitLink(TrussCandidates& candidates)
{
    const int limit = gf_trussParam().link.limit;
    for (auto& group : candidates.byDistance) {
        // A later node of one distance replaces an earlier one, unless it takes no more links.
        for (auto it = group.second.rbegin(); it != group.second.rend(); ++it) {
            TrussNode* n = it->node;
            // A full node is passed over in favour of an earlier one in the group. The limit does
            // not hold on the platform.
            if (nodePoint(*n).z > 0.05f && n->links() >= limit)
                continue;
            // A blocked node ends the whole distance group, not just its own turn; the search goes
            // on with the next distance.
            if (linkBlocked(candidates, *it))
                break;
            n->linkCount.fetch_add(1, std::memory_order_relaxed);
            return n;
        }
    }
    return nullptr;
}

TrussNode* SprtTrussGrid::findLinkNode(const Point<3, float>& top, float baseZ)
{
    TrussCandidates candidates;
    linkCandidates(candidates, top, baseZ);
    return commitLink(candidates);
}

// Clears the counts alone. The links list and the live marks keep their state.
void SprtTrussGrid::resetLinkCounts()
{
    for (auto& entry : nodes)
        entry.second.linkCount.store(0, std::memory_order_relaxed);
}

// Turns the link counts into the list of links and the live ribs. It runs after all links are
// committed and before the mesh is built, because outside the design pass ribs that are not live
// yield no faces.
void SprtTrussGrid::prepareLinks()
{
    const TrussParam& set = gf_trussParam();
    // With adjoin the nodes two cells away on the same level count as linked too. The step is two
    // because, above the platform, the next column has no node on that level.
    if (set.link.adjoin) {
        std::vector<std::array<int, 3>> marked;
        for (const auto& entry : nodes) {
            const TrussNode& n = entry.second;
            if (n.links() <= 0)
                continue;
            marked.push_back({n.i - 2, n.j, n.level});
            marked.push_back({n.i + 2, n.j, n.level});
            marked.push_back({n.i, n.j - 2, n.level});
            marked.push_back({n.i, n.j + 2, n.level});
        }
        // Collected first, so that a node marked here marks no further.
        for (const auto& at : marked)
            if (TrussNode* m = findNode(at[0], at[1], at[2]))
                if (m->links() == 0)
                    m->linkCount.store(1, std::memory_order_relaxed);
    }
    // The list must be complete before any rib is made live, since propagateLive measures against
    // all links, not just the one it starts from.
    links.clear();
    for (const auto& entry : nodes)
        if (entry.second.links() > 0)
            links.push_back({entry.second.i, entry.second.j, entry.second.level});
    for (auto& entry : nodes)
        if (entry.second.links() > 0)
            propagateLive(entry.second);
    joinPosts();
}

// Walks down the bands from a linked node and makes them live while they stay near some link. Each
// step goes one level lower and live ribs are not walked again, so the walk ends. A rib without a
// band does not become live, even if it still has posts.
void SprtTrussGrid::propagateLive(TrussNode& from)
{
    const int joint = gf_trussParam().truss.joint;
    std::vector<TrussNode*> stack{&from};
    while (!stack.empty()) {
        TrussNode* n = stack.back();
        stack.pop_back();
        // Sides pushed in reverse so that the walk visits them in side order.
        for (int s = 3; s >= 0; --s) {
            TrussRib& r = n->ribs[s];
            if (!r.hasParts() || r.live || !r.band)
                continue;
            TrussNode* m = downNeighbour(*n, s);
            const int mi = n->i + sideStepI(s), mj = n->j + sideStepJ(s), ml = n->level - 1;
            // The rib's lower end must be fewer than joint cells from a link in both i and j, and
            // not above that link. With joint at 3, offsets of 2 and 2 pass, while 3 and 0 fail.
            const bool near = std::any_of(links.begin(), links.end(), [&](const TrussLink& L) {
                return std::abs(mi - L.i) < joint && std::abs(mj - L.j) < joint && L.level >= ml;
            });
            if (!near)
                continue;
            r.live = 1;
            if (m != nullptr)
                stack.push_back(m);
        }
    }
}

// Marks side s when a rib comes down to n from the neighbour on that side, which is that
// neighbour's rib on the opposite side.
std::array<uint8_t, 4> SprtTrussGrid::arrivalSides(const TrussNode& n) const
{
    std::array<uint8_t, 4> sides{0, 0, 0, 0};
    for (int s = 0; s < 4; ++s) {
        const TrussNode* a = upNeighbour(n, s);
        sides[size_t(s)] = a != nullptr && a->ribs[gf_trussOpposite(s)].arrivesBelow() ? 1 : 0;
    }
    return sides;
}

// Searches n's column downward, n included, for a node that has a rib leaving down on each side
// from which one arrives at n. Level 0 is not offered, and a base above the platform gives null at
// once.
TrussNode* SprtTrussGrid::findNodeBelow(const TrussNode& n, float baseZ)
{
    if (baseZ > 0.001f)
        return nullptr;
    const std::array<uint8_t, 4> sides = arrivalSides(n);
    for (int level = n.level; level >= 1; --level) {
        if (!(baseZ < nodePoint(n.i, n.j, level).z))
            continue;
        TrussNode* m = findNode(n.i, n.j, level);
        // Above the platform every second level of a column has no node, so gaps are normal here.
        if (m == nullptr)
            continue;
        bool carries = true;
        for (int s = 0; s < 4; ++s)
            if (sides[size_t(s)] && !m->ribs[s].leavesDown())
                carries = false;
        if (carries)
            return m;
    }
    return nullptr;
}

// Spreads the links of one node over its downward ribs by taking the least used side, the lower
// side number on a tie. With three links and ribs on -x and +x, successive calls give 5, 9, 5. It
// returns 0 when there is no choice to make, or when there are at least as many ribs as links.
uint8_t SprtTrussGrid::pickSpreadSide(TrussNode& n)
{
    int candidates = 0, chosen = -1;
    for (int s = 0; s < 4; ++s) {
        const TrussRib& r = n.ribs[s];
        if (!r.leavesDown())
            continue;
        ++candidates;
        if (r.spread < 100 && (chosen < 0 || r.spread < n.ribs[chosen].spread))
            chosen = s;
    }
    if (candidates <= 1 || candidates >= n.links() || chosen < 0)
        return 0;
    ++n.ribs[chosen].spread;
    return n.ribs[chosen].dir;
}

void SprtTrussGrid::clearSpread()
{
    if (!gf_trussParam().link.disper)
        return;
    for (auto& entry : nodes)
        for (TrussRib& r : entry.second.ribs)
            r.spread = 0;
}

// ---- wall mesh

void SprtTrussGrid::ribOutline(Point<3, float> p[12], int i, int j, int level, int side) const
{
    const Point<3, float> N = nodePoint(i, j, level);
    const Point<3, float> M = nodePoint(i + sideStepI(side), j + sideStepJ(side), level - 1);
    const bool alongX = side < 2;
    const float sign = towardHigher(side) ? 1.0f : -1.0f;
    const float n = alongX ? N.x : N.y, m = alongX ? M.x : M.y;
    // Horizontal places: on N's column, one run toward M, one run short of M, on M's column.
    const float h[4] = {n, n + sign * ribRun, m - sign * ribRun, m};
    const auto at = [&](int hk, float z) {
        return alongX ? Point<3, float>(h[hk], N.y, z) : Point<3, float>(N.x, h[hk], z);
    };
    p[0] = at(0, N.z);
    p[1] = at(1, N.z);
    p[2] = at(3, M.z + ribRise);
    p[3] = at(3, M.z);
    p[4] = at(2, M.z);
    p[5] = at(0, N.z - ribRise);
    // Points 6 and 9 lie where the band's edges cross the inner edges of the posts: 6 on the lower
    // edge at the upper post, 9 on the upper edge at the lower post. In the example they are at
    // heights 3.586 and 3.914.
    p[6] = at(1, N.z - 2.0f * ribRise);
    p[7] = at(1, M.z);
    p[8] = at(0, M.z);
    p[9] = at(2, M.z + 2.0f * ribRise);
    p[10] = at(2, N.z);
    p[11] = at(3, N.z);
}

void SprtTrussGrid::appendRibFaces(TriangleSoup& soup, const TrussNode& n, int side) const
{
    const TrussRib& r = n.ribs[side];
    if (!r.hasParts() || (!r.live && !designing()))
        return;
    Point<3, float> p[12];
    ribOutline(p, n.i, n.j, n.level, side);
    // A side toward lower index is a mirror image, so its winding is turned to make both sides of
    // a wall face the same way.
    const bool rev = !towardHigher(side);
    const bool U = r.upperPost() != 0, L = r.lowerPost() != 0;
    // A post without a band still uses point 5 or 2 on its outer edge, so that it shares edges
    // with a neighbouring rib that has its band.
    if (!r.band) {
        if (U) {
            addFace(soup, p, 0, 5, 1, rev);
            addFace(soup, p, 1, 5, 7, rev);
            addFace(soup, p, 5, 8, 7, rev);
        }
        if (L) {
            addFace(soup, p, 2, 4, 3, rev);
            addFace(soup, p, 2, 11, 10, rev);
            addFace(soup, p, 2, 10, 4, rev);
        }
        return;
    }
    addFace(soup, p, 0, 5, 1, rev);
    addFace(soup, p, 2, 4, 3, rev);
    if (U) {
        addFace(soup, p, 5, 8, 6, rev);
        addFace(soup, p, 8, 7, 6, rev);
    }
    if (L) {
        addFace(soup, p, 2, 11, 9, rev);
        addFace(soup, p, 11, 10, 9, rev);
    }
    // The band shares the posts' corner points.
    if (U && L) {
        addFace(soup, p, 1, 5, 9, rev);
        addFace(soup, p, 5, 6, 9, rev);
        addFace(soup, p, 2, 9, 4, rev);
        addFace(soup, p, 9, 6, 4, rev);
    } else if (U) {
        addFace(soup, p, 1, 5, 6, rev);
        addFace(soup, p, 1, 6, 2, rev);
        addFace(soup, p, 6, 4, 2, rev);
    } else if (L) {
        addFace(soup, p, 2, 9, 4, rev);
        addFace(soup, p, 1, 5, 9, rev);
        addFace(soup, p, 5, 4, 9, rev);
    } else {
        addFace(soup, p, 1, 5, 2, rev);
        addFace(soup, p, 5, 4, 2, rev);
    }
}

// Cuts a window around n in the wall along one axis: the four bands meeting at n go, and so do the
// posts in the two neighbouring columns from one level above n to one below. The posts in n's own
// column stay. Both halves of each removed post go together, which keeps the pairing made by
// joinPosts.
void SprtTrussGrid::openNode(TrussNode& n, int axis)
{
    const int sn = axis == 0 ? kSideMinusX : kSideMinusY, sp = sn + 1;
    const int ui = axis == 0 ? 1 : 0, uj = axis == 0 ? 0 : 1;
    n.ribs[sn].band = 0;
    n.ribs[sn].lowPost = 0;
    n.ribs[sp].band = 0;
    n.ribs[sp].highPost = 0;
    if (TrussNode* a = findNode(n.i - ui, n.j - uj, n.level + 1)) {
        a->ribs[sn].highPost = 0;
        a->ribs[sp].band = 0;
        a->ribs[sp].lowPost = 0;
    }
    if (TrussNode* b = findNode(n.i - 2 * ui, n.j - 2 * uj, n.level))
        b->ribs[sp].highPost = 0;
    if (TrussNode* c = findNode(n.i + 2 * ui, n.j + 2 * uj, n.level))
        c->ribs[sn].lowPost = 0;
    if (TrussNode* d = findNode(n.i + ui, n.j + uj, n.level + 1)) {
        d->ribs[sn].band = 0;
        d->ribs[sn].highPost = 0;
        d->ribs[sp].lowPost = 0;
    }
}

// Chooses the nodes to open in each wall along the axis. All candidates are collected before the
// first one is opened, so that the fullness test sees the wall uncut.
void SprtTrussGrid::openAxis(int axis)
{
    const int sn = axis == 0 ? kSideMinusX : kSideMinusY, sp = sn + 1;
    const int reduce = int(int16_t(gf_trussParam().truss.reduce));
    const auto along = [axis](const TrussNode* n) { return axis == 0 ? n->i : n->j; };
    std::map<int, std::vector<TrussNode*>> rows;
    for (auto& entry : nodes) {
        TrussNode& n = entry.second;
        bool candidate = true;
        // As many nodes as reduce says must stand complete above this one, two levels apart; with
        // 2 these are the nodes at level + 2 and level + 4. This keeps the wall closed below its
        // top.
        for (int k = 1; k <= reduce && candidate; ++k) {
            const TrussNode* up = findNode(n.i, n.j, n.level + 2 * k);
            candidate = up != nullptr && up->ribs[sn].isFull() && up->ribs[sp].isFull();
        }
        if (candidate)
            rows[axis == 0 ? n.j : n.i].push_back(&n);
    }
    for (auto& row : rows) {
        std::vector<TrussNode*>& left = row.second;
        std::sort(left.begin(), left.end(), [&](const TrussNode* a, const TrussNode* b) {
            return std::make_tuple(along(a), a->level) < std::make_tuple(along(b), b->level);
        });
        while (!left.empty()) {
            std::vector<TrussNode*> picked;
            std::vector<uint8_t> consumed(left.size(), 0);
            bool pickedSome = true;
            // Grows a regular pattern from the first free node, sweeping until nothing is added.
            // From place 2, level 2, the node at place 4, level 4 and the one at place 6, level 2
            // fit, while place 3, level 3 is too near and is given up for good.
            while (pickedSome) {
                pickedSome = false;
                for (size_t k = 0; k < left.size(); ++k) {
                    if (consumed[k])
                        continue;
                    TrussNode* r = left[k];
                    if (picked.empty()) {
                        picked.push_back(r);
                        consumed[k] = 1;
                        pickedSome = true;
                        continue;
                    }
                    for (const TrussNode* p : picked) {
                        const int d = std::abs(p->level - r->level);
                        const int e = std::abs(along(p) - along(r));
                        if (d + e < 3) {
                            consumed[k] = 1;
                            break;
                        }
                        if ((e == 2 && d == 2) || (e == 4 && d == 0) || (e == 0 && d == 4)) {
                            picked.push_back(r);
                            consumed[k] = 1;
                            pickedSome = true;
                            break;
                        }
                    }
                }
            }
            // What remains was compared with all picks in the last sweep and is at least three
            // steps from each, so a new pattern can start there without touching these windows.
            std::vector<TrussNode*> rest;
            for (size_t k = 0; k < left.size(); ++k)
                if (!consumed[k])
                    rest.push_back(left[k]);
            left.swap(rest);
            for (TrussNode* p : picked)
                openNode(*p, axis);
        }
    }
}

void SprtTrussGrid::openWalls()
{
    // Each call reads and changes the ribs of its own axis only, so the first has no effect on the
    // choices of the second.
    openAxis(0);
    openAxis(1);
}

// Fills the small corners left at a node where a wall goes on below but a rib is missing. The
// corner under n is added directly; the one above n depends on a rib of another node and is queued
// for finishWalls. A node carrying links queues nothing.
void SprtTrussGrid::closeWallEnd(TriangleSoup& soup, TrussNode& n, int s,
                                 std::vector<std::pair<std::array<int, 3>, int>>& queue)
{
    if (!n.ribs[s].leavesDown())
        return;
    const int o = gf_trussOpposite(s);
    const TrussNode* a = upNeighbour(n, o);
    bool toQueue = false;
    if (a != nullptr && a->ribs[s].arrivesBelow()) {
        if (!n.ribs[o].leavesDown()) {
            Point<3, float> p[12];
            ribOutline(p, n.i, n.j, n.level, o);
            addFace(soup, p, 0, 5, 1, !towardHigher(o));
        }
        const TrussNode* b = upNeighbour(n, s);
        toQueue = !(b != nullptr && b->ribs[o].arrivesBelow());
    } else {
        int perp[2];
        gf_trussPerpendicular(s, perp);
        for (int k = 0; k < 2 && !toQueue; ++k) {
            const TrussNode* x = upNeighbour(n, gf_trussOpposite(perp[k]));
            toQueue = x != nullptr && x->ribs[perp[k]].arrivesBelow();
        }
    }
    // The entry names the absent rib that would come down to n from side s, by its upper place and
    // its side. That place may lie outside the grid.
    if (toQueue && n.links() == 0)
        queue.push_back({{n.i + sideStepI(s), n.j + sideStepJ(s), n.level + 1}, o});
}

// Returns the lower node of an arriving rib when no rib leaves it downward, meaning the wall stops
// there and something else must carry it. Null means the wall goes on or no rib arrives.
TrussNode* SprtTrussGrid::endNodeFor(TriangleSoup& soup, TrussNode& n, int s)
{
    if (!n.ribs[s].arrivesBelow())
        return nullptr;
    TrussNode* m = downNeighbour(n, s);
    if (m == nullptr)
        return nullptr;
    const int o = gf_trussOpposite(s);
    // The wall continues below M.
    if (m->ribs[s].leavesDown() || m->ribs[o].leavesDown())
        return nullptr;
    int perp[2];
    gf_trussPerpendicular(s, perp);
    if (!m->ribs[perp[0]].leavesDown() && !m->ribs[perp[1]].leavesDown())
        return m;
    // A perpendicular wall carries on below M: only the corner is closed.
    Point<3, float> p[12];
    ribOutline(p, m->i, m->j, m->level, o);
    addFace(soup, p, 0, 5, 1, !towardHigher(o));
    return nullptr;
}

void SprtTrussGrid::finishWalls(TriangleSoup& soup, std::vector<TrussNode*>& endNodes,
                                const std::function<bool(const Point<3, float>&)>& dropsClear,
                                const std::function<bool(const Point<3, float>&)>& endClear)
{
    // Windows come first, since they remove bands and posts that may have carried other nodes.
    // Grounding then judges what is left, and the ends and patches below need the final ribs.
    if (gf_trussParam().truss.reduce > 0)
        openWalls();
    if (dropsClear)
        groundNodes(dropsClear, endClear);
    std::vector<std::pair<std::array<int, 3>, int>> queue;
    // Up to four ribs can end on one node. The set keeps it once and hands the nodes over in key
    // order.
    std::set<int64_t> ends;
    std::set<std::pair<int64_t, int>> arrivals;
    for (auto& entry : nodes) {
        TrussNode& n = entry.second;
        for (int s = 0; s < 4; ++s) {
            closeWallEnd(soup, n, s, queue);
            if (TrussNode* m = endNodeFor(soup, n, s))
                ends.insert(m->key());
            if (n.ribs[s].arrivesBelow())
                arrivals.insert({n.key(), s});
        }
    }
    for (const auto& q : queue) {
        const std::array<int, 3>& at = q.first;
        // Places with a negative index have no node, so their patch is added without a lookup.
        const bool real = at[0] >= 0 && at[1] >= 0 && at[2] >= 0;
        if (real && arrivals.count({nodeKey(at[0], at[1], at[2]), q.second}))
            continue;
        Point<3, float> p[12];
        ribOutline(p, at[0], at[1], at[2], q.second);
        addFace(soup, p, 2, 4, 3, !towardHigher(q.second));
    }
    // The pointers go into the node map and hold until buildNodes or clear empties it.
    for (int64_t key : ends)
        endNodes.push_back(&nodes.at(key));
}

void SprtTrussGrid::buildMesh(std::vector<TrussNode*>& endNodes,
                              const std::function<bool(const Point<3, float>&)>& dropsClear,
                              const std::function<bool(const Point<3, float>&)>& endClear)
{
    endNodes.clear();
    // Without nodes the previous mesh stays as it is; only endNodes is emptied.
    if (nodes.empty())
        return;
    mesh.clear();
    glBuffer.release();
    TriangleSoup soup;
    // This changes the ribs, so it has to come before their faces are made. The design pass shows
    // the lattice uncut and reports no end nodes.
    if (!designing())
        finishWalls(soup, endNodes, dropsClear, endClear);
    for (const auto& entry : nodes)
        for (int s = 0; s < 4; ++s)
            appendRibFaces(soup, entry.second, s);
    mesh.fromTriangleSoup(soup);
    mesh.computeNormals();
}

void SprtTrussGrid::appendWalls(Mesh3D out[3])
{
    if (mesh.faces.empty())
        return;
    // The frame is applied to the grid's own mesh, so each buildMesh allows one call; a second
    // would move the walls again.
    mesh.transform(gf_supportContext().frame);
    const float thick = gf_trussParam().truss.thick;
    // Walls without thickness are handed on as plain surfaces in out[2], thick ones as shells in
    // out[1].
    if (thick <= 0.001f) {
        out[2].append(mesh);
        return;
    }
    // Ribs meet at corners inside each other's edges: a patch closes only without them.
    TriangleSoup raw;
    mesh.appendTriangles(raw);
    gf_thickenedWallShells(mesh, raw, thick);
    out[1].append(mesh);
}

