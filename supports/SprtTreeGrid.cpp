/*
 * Builds tree-shaped supports on a regular lattice of nodes. buildNodes turns the recorded column
 * tops into free nodes, attach picks and flags a start node for a support tip, grow links the open
 * nodes downward until they join or reach the stump level, and buildMesh draws the linked branches
 * as welded shells. The calls depend on each other in that order, because each works on what the
 * previous one left in the shared node map. Links are plain pointers into that map, so rebuilding
 * or clearing it ends every tree. Obstacle tests run in integer micrometres, while node positions
 * stay in float millimetres.
 */
#include "supports/SprtTreeGrid.h"

#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "geometry/Math3D.h"
#include "geometry/RingTools.h"
#include "params/TreedParam.h"
#include "supports/SprtParallel.h"
#include "supports/SprtPartJudge.h"
#include "supports/SprtSegment.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

using bvk::Point;
using bvk::Primitive;
using bvk::SprtTreeGrid;
using bvk::TreedParam;
using bvk::TreeNode;
using bvk::TriangleSoup;

namespace {

// Micrometres, truncated as the obstacle tests take them.
int um(float v)
{
    return int(v * 1000.0f);
}

float distance3(const Point<3, float>& a, const Point<3, float>& b)
{
    const Point<3, float> d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

} // namespace

// ---- nodes

void TreeNode::updateScale()
{
    // Each child offers its own scale plus ramus.scale for every level it stands higher, capped at
    // stump.scale, and the largest offer wins with 1 as the floor. With ramus.scale 0.05, a child
    // of scale 1.2 three levels up offers 1.35. Just the direct children are read, so a change
    // higher up has to be carried down node by node.
    const bvk::TreedParam& p = gf_treeParam();
    float s = 1.0f;
    for (const TreeNode* c : children)
        s = std::max(s, std::min(p.stump.scale, float(c->level - level) * p.ramus.scale + c->scale));
    scale = s;
}

// The scale this node's branch would bring to lower if it were the sole child: the offer
// updateScale computes, but without the floor of 1.
float TreeNode::lowerScale(const TreeNode* lower) const
{
    if (lower == nullptr)
        return 1.0f;
    const bvk::TreedParam& p = gf_treeParam();
    return std::min(p.stump.scale, float(level - lower->level) * p.ramus.scale + scale);
}

// A node at or below stump.znum counts as closed without any link, which is how a trunk ends.
bool TreeNode::isClosed() const
{
    return down != nullptr || level <= gf_treeParam().stump.znum;
}

bool TreeNode::isOpenHead() const
{
    if (down != nullptr || level <= gf_treeParam().stump.znum)
        return false;
    // Most of the lattice may be free nodes that no tree uses, so being unlinked is not enough: a
    // head also needs a branch arriving from above or a tip attached to it.
    return !children.empty() || (flags.load(std::memory_order_relaxed) & kPivotStart) != 0;
}

// from must not be linked yet: its old lower node would keep it in children. A null target is
// ignored, which grow relies on for heads without a candidate. Passing false for updateScale lets
// a caller link several nodes and refresh the target once; nodes below the target are not
// refreshed in either case.
void gf_linkNodes(TreeNode& from, TreeNode* to, bool updateScale)
{
    if (to == nullptr)
        return;
    from.down = to;
    to->children.push_back(&from);
    if (updateScale)
        to->updateScale();
}

// The lower node keeps its old scale; a caller that wants the trunk to thin out again has to
// refresh it and the nodes under it, as gf_scaleChain does.
void gf_unlinkNode(TreeNode& from)
{
    TreeNode* lower = from.down;
    if (lower == nullptr)
        return;
    std::vector<TreeNode*>& c = lower->children;
    c.erase(std::remove(c.begin(), c.end(), &from), c.end());
    from.down = nullptr;
}

float gf_branchLowerScale(const TreeNode& n)
{
    const TreeNode* lower = n.down;
    if (lower == nullptr || lower == &n)
        return n.scale;
    // The lower node's scale may come from a thicker sibling, so the branch ends at its own growth
    // instead. A branch of scale 1 dropping four levels at 0.05 a level ends at 1.2 even where it
    // joins a trunk of scale 1.8.
    return std::min(lower->scale, n.lowerScale(lower));
}

void gf_dropClosedHeads(std::vector<TreeNode*>& heads)
{
    heads.erase(std::remove_if(heads.begin(), heads.end(), [](const TreeNode* n) { return n->isClosed(); }),
                heads.end());
}

TreeNode* gf_chainEnd(TreeNode* node)
{
    while (node != nullptr && node->down != nullptr)
        node = node->down;
    return node;
}

// The walk has to go from top to bottom, since each updateScale reads the scale just set on the
// node above. The visited nodes are collected in out, which is not cleared first.
void gf_scaleChain(TreeNode* node, bvk::TreeNodeSet& out)
{
    for (; node != nullptr; node = node->down) {
        node->updateScale();
        out.insert(node);
    }
}

// ---- grid slots

Point<3, float> SprtTreeGrid::nodePoint(int i, int j, int level) const
{
    const Point<2, float> p = cellPoint(i, j);
    return {p.x, p.y, float(level) * step};
}

// The indexes are read as signed 16-bit values, matching the halves of a column key, so 65535
// means cell -1.
Point<2, float> SprtTreeGrid::cellPoint(int i, int j) const
{
    return {float(int16_t(i)) * step + origin[0], float(int16_t(j)) * step + origin[1]};
}

void SprtTreeGrid::setColumnTop(const Cell& c, float z)
{
    // The division truncates, so a top at 7.9 with a step of 2 gives level 3, the last one not
    // above the top. A second call for the same cell replaces the first. step must already be
    // positive.
    columns[cellKey(c)] = int(z / step);
}

// Pointers returned by attach or held in a node set point into nodes and are invalid after this.
void SprtTreeGrid::clear()
{
    SprtGrid_::clear();
    nodes.clear();
}

// Creates a node at every level of a column, from 0 up to its top, except where a layer box blocks
// the cell. The old nodes go first, and all links, flags and scales with them.
void SprtTreeGrid::buildNodes()
{
    nodes.clear();
    const int tolerance = um(gf_treeParam().slc_thick);
    const int half = um(step * 0.5f);
    for (const auto& column : columns) {
        const uint32_t key = uint32_t(column.first);
        const int i = int16_t(key >> 16), j = int16_t(key & 0xffffu);
        const Point<2, float> c = cellPoint(i, j);
        const int cx = um(c.x), cy = um(c.y);
        int f = 0;
        for (int k = 0; k <= column.second; ++k) {
            const int h = int(float(k) * step * 1000.0f);
            // The first layer closer than the tolerance, whether or not it meets the cell.
            const auto layer = layerBoxes.lower_bound(h - tolerance + 1);
            // The range is open at both ends: at h = 4000 with a tolerance of 50, layers keyed
            // 3951 to 4049 count. A tolerance of zero switches the test off, and every level gets
            // a node.
            if (tolerance > 0 && layer != layerBoxes.end() && layer->first < h + tolerance &&
                layer->second.intersectsRect(cx - half, cy - half, cx + half, cy + half)) {
                // f remembers the highest blocked level passed so far. If level 2 alone is
                // blocked, nodes 0 and 1 get floor 0, level 2 gets no node, and those from 3 up
                // get floor 2. fallbackCandidate prefers low floors.
                f = k;
                continue;
            }
            TreeNode& n = nodes[nodeKey(i, j, k)];
            n.i = int16_t(i);
            n.j = int16_t(j);
            n.level = int16_t(k);
            n.floor = int16_t(f);
        }
    }
}

// ---- attaching

void SprtTreeGrid::findNodes(std::vector<TreeNode*>& out, const NodeCell& c, const Point<3, float>& from,
                             int firstDepth, float radius)
{
    out.clear();
    if (!(step > 0.0f))
        return;
    const int lowest = gf_treeParam().stump.znum;
    // The radius becomes a whole number of cells, rounded to nearest, and bounds the depth as well
    // as both sideways directions: radius 5 with step 2 searches three levels and three cells each
    // way. It is a box, so its corners lie farther away than the radius, and callers test the real
    // distance themselves.
    const int e = int(radius / step + 0.5f);
    for (int d = firstDepth; d <= e; ++d) {
        const int level = c.level - d;
        // Levels fall as d grows, so the first one below the stump ends the search. The results
        // therefore come highest level first, an order reachableNodes depends on.
        if (level < lowest || level < 0)
            break;
        // A steep drop keeps within about 0.88 of its depth sideways: cells farther out on
        // either axis are not looked up (a wider bound, the exact test follows).
        const float reach = 0.9f * (from.z - float(level) * step) + 0.001f;
        if (reach < 0.0f)
            continue;
        for (int a = -e; a <= e; ++a) {
            const int i = c.i + a;
            if (i < 0 || i > INT16_MAX || std::fabs(cellPoint(i, 0).x - from.x) > reach)
                continue;
            for (int b = -e; b <= e; ++b) {
                const int j = c.j + b;
                if (j < 0 || j > INT16_MAX || std::fabs(cellPoint(0, j).y - from.y) > reach)
                    continue;
                const auto it = nodes.find(nodeKey(i, j, level));
                if (it != nodes.end() && gf_isSteepDrop(from, nodePoint(i, j, level)))
                    out.push_back(&it->second);
            }
        }
    }
}

// Returns the node where the twig from top should end, or null when none qualifies. The search box
// widens by one step at a time and stops at the first size that has a winner, so a better aligned
// node farther out does not replace it.
TreeNode* SprtTreeGrid::attach(const Point<3, float>& top, const Point<3, float>& normal, float baseZ)
{
    if (!(step > 0.0f))
        return nullptr;
    const TreedParam& p = gf_treeParam();
    const NodeCell start{int((top.x - origin[0]) / step), int((top.y - origin[1]) / step), int(top.z / step)};
    Point<3, float> s = top;
    // With the base at the platform, the column test starts below the head, rebar.height under the
    // tip.
    if (baseZ < 0.001f)
        s.z -= p.rebar.height;
    const int zLimit = um(baseZ);
    const int r0 = int(p.rebar.size * p.rebar.cone * 0.5f * 1000.0f);
    const int r1 = int(p.rebar.size * 0.5f * 1000.0f);
    const Point<3, float> tip(top.x, top.y, top.z + p.rebar.extend);
    const float slack = gf_tipSlack(p), body = gf_bodySlack(p);
    std::vector<TreeNode*> found;
    TreeNode* winner = nullptr;
    // Once the rings reach every level and every cell a steep drop can reach, wider ones find
    // the same nodes, none of which won.
    const int allCells = std::max(start.level, int(std::max(0.0f, 0.9f * top.z + 0.001f) / step) + 2);
    int lastRing = -1;
    for (float r = p.ramus.length; r < p.ramus.limit && winner == nullptr; r += step) {
        const int ring = int(r / step + 0.5f);
        // The test looks at the previous ring, so the first ring to reach allCells is still
        // searched. With allCells 5, ring 5 runs and ring 6 ends the loop.
        if (lastRing >= allCells)
            break;
        lastRing = ring;
        findNodes(found, start, top, 0, r);
        // Starting at zero demands a positive score, so a node lying against the direction of
        // normal cannot win. Equal scores keep the node found first.
        float best = 0.0f;
        for (TreeNode* n : found) {
            const Point<3, float> q = nodePoint(*n);
            const Point<3, float> d = q - top;
            const double squared = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
            if (squared > double(p.ramus.limit) * p.ramus.limit)
                continue;
            double unit = 1.0;
            gf_normalizeScale(unit, squared, 1.0);
            const float w = float((d.x * normal.x + d.y * normal.y + d.z * normal.z) * unit);
            // Only a node that would win is worth the column tests; the winner is the same.
            if (!(w > best))
                continue;
            if (blockedBetween(s, q, zLimit, r0, r1))
                continue;
            // The twig's own section, tip to node, against the part itself.
            if (partLayers != nullptr && gf_linkColumnBlocked(*partLayers, tip, p.rebar.size * p.rebar.cone * 0.5f, q,
                                                              p.rebar.size * 0.5f, p.rebar.height, slack, body,
                                                              q.z < 0.05f))
                continue;
            best = w;
            winner = n;
        }
    }
    if (winner != nullptr)
        winner->flags.fetch_or(TreeNode::kPivotStart, std::memory_order_relaxed);
    return winner;
}

// ---- growth

bool SprtTreeGrid::branchBlocked(const TreeNode& upper, const TreeNode& lower) const
{
    // Walks the layers between the two nodes and tests a square around the branch axis in each.
    // lower must not stand above upper, or the layer range is empty and nothing is tested.
    const TreedParam& p = gf_treeParam();
    const Point<3, float> P = nodePoint(upper), Q = nodePoint(lower);
    const int px = um(P.x), py = um(P.y), pz = um(P.z);
    const int qx = um(Q.x), qy = um(Q.y), qz = um(Q.z);
    // The squares need 64 bits: a 50 mm difference is 50000 micrometres, and its square of 2.5
    // billion overflows a 32-bit int.
    const int64_t dx = qx - px, dy = qy - py, dz = qz - pz;
    const int64_t limit = um(p.ramus.limit);
    if (dx * dx + dy * dy + dz * dz > limit * limit)
        return true;
    const int r0 = 5 + int(p.rebar.size * 0.5f * upper.scale * 1000.0f);
    const int r1 = 5 + int(p.rebar.size * 0.5f * upper.lowerScale(&lower) * 1000.0f);
    for (auto layer = layerBoxes.lower_bound(qz); layer != layerBoxes.end() && layer->first <= pz; ++layer) {
        // f runs from 0 at the upper node to 1 at the lower. From pz 10000 to qz 6000, a layer at
        // 7000 gives 0.75: a dx of 2000 shifts the axis by 1500, and half widths 505 and 705 give
        // 655.
        const double f = pz == qz ? 0.0 : double(pz - layer->first) / double(pz - qz);
        const int ax = px + int(double(dx) * f);
        const int ay = py + int(double(dy) * f);
        const int g = int(double(r1 - r0) * f + r0);
        if (layer->second.intersectsRect(ax - g, ay - g, ax + g, ay + g))
            return true;
    }
    return false;
}

// Tests the branch with the same end widths gf_appendBranch draws, so the node scales should be
// current. Without part layers or without a link there is nothing to test and the result is false.
bool SprtTreeGrid::branchCutsPart(const TreeNode& n, float slack) const
{
    if (partLayers == nullptr || n.down == nullptr || n.down == &n)
        return false;
    const float half = gf_treeParam().rebar.size * 0.5f;
    return gf_memberBlocked(*partLayers, nodePoint(n), half * n.scale, nodePoint(*n.down), half * gf_branchLowerScale(n),
                            slack);
}

bool SprtTreeGrid::reachableNodes(const TreeNode& head, std::vector<TreeNode*>& out)
{
    out.clear();
    std::vector<TreeNode*> found;
    // Starting at depth 1 leaves out the head's own level. Every link thus leads to a lower level,
    // and chains cannot form a loop.
    findNodes(found, {head.i, head.j, head.level}, nodePoint(head), 1, searchRadius);
    for (TreeNode* n : found) {
        if (branchBlocked(head, *n))
            continue;
        if (n->down != nullptr) {
            // Joining an existing branch beats every free node.
            out.assign(1, n);
            break;
        }
        out.push_back(n);
    }
    return !out.empty();
}

TreeNode* SprtTreeGrid::closestReachable(const TreeNode& from, const std::vector<TreeNode*>& candidates) const
{
    const Point<3, float> P = nodePoint(from);
    TreeNode* best = nullptr;
    float bestSquared = 0.0f;
    for (TreeNode* n : candidates) {
        const Point<3, float> q = nodePoint(*n);
        // The candidates were collected for another head, so both the slope and the obstacles have
        // to be checked again from this one.
        if (!gf_isSteepDrop(P, q) || branchBlocked(from, *n))
            continue;
        const Point<3, float> d = q - P;
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        if (best == nullptr || squared < bestSquared) {
            best = n;
            bestSquared = squared;
        }
    }
    return best;
}

// Looks for two heads that can share a node and links the first such pair. It stops there because
// both heads are now closed; the caller must drop them from heads before calling again.
bool SprtTreeGrid::mergePair(std::vector<TreeNode*>& heads, TreeReach& reach)
{
    for (size_t a = 0; a < heads.size(); ++a)
        for (size_t b = a + 1; b < heads.size(); ++b) {
            TreeNode* p = heads[a];
            TreeNode* q = heads[b];
            TreeNode* n = nullptr;
            if (p->level >= q->level) {
                // The higher head tries the nodes found for the lower one, which lie beneath both.
                // With heads at levels 9 and 6, the candidates are at level 5 or less. The reverse
                // could offer a node at level 7, above the lower head, so it is tried just for
                // heads of equal level.
                n = closestReachable(*p, reach[q]);
                if (n == nullptr && p->level > q->level)
                    continue;
            }
            if (n == nullptr)
                n = closestReachable(*q, reach[p]);
            if (n != nullptr) {
                gf_linkNodes(*p, n, false);
                gf_linkNodes(*q, n, true);
                return true;
            }
        }
    return false;
}

bool SprtTreeGrid::openHeads(std::vector<TreeNode*>& out)
{
    out.clear();
    for (auto& entry : nodes)
        if (entry.second.isOpenHead())
            out.push_back(&entry.second);
    return !out.empty();
}

namespace {

// Entries drop their closed heads; entries left empty are erased.
void dropClosedEntries(bvk::TreeReach& reach)
{
    for (auto it = reach.begin(); it != reach.end();) {
        gf_dropClosedHeads(it->second);
        if (it->second.empty())
            it = reach.erase(it);
        else
            ++it;
    }
}

// Links as many heads as possible to the one node most of them reach (ties: the higher node,
// then the first in key order), again and again while a node gathers two or more open heads;
// true when any were linked. The entries wait in that order of choice, and a link updates only
// the entries that hold the linked heads, instead of a scan of all after each link.
bool gatherHeads(bvk::TreeReach& reach)
{
    struct Entry {
        TreeNode* node;
        const std::vector<TreeNode*>* heads;
        size_t open; // heads not yet closed, each place counted
    };
    std::vector<Entry> entries;
    entries.reserve(reach.size());
    std::unordered_map<const TreeNode*, std::vector<size_t>> holders; // head -> its entries, once a place
    for (const auto& e : reach) {
        size_t open = 0;
        for (TreeNode* head : e.second)
            if (!head->isClosed()) {
                ++open;
                holders[head].push_back(entries.size());
            }
        entries.push_back({e.first, &e.second, open});
    }
    // Entries keep the reach's key order as their index.
    const auto before = [&entries](size_t a, size_t b) {
        // The most open heads come first, then the higher node, then the lower index. The index
        // makes the order strict, without which the set would treat two tied entries as one and
        // lose the second.
        const Entry& x = entries[a];
        const Entry& y = entries[b];
        if (x.open != y.open)
            return x.open > y.open;
        if (x.node->level != y.node->level)
            return x.node->level > y.node->level;
        return a < b;
    };
    std::set<size_t, decltype(before)> queue(before);
    for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k].open > 0)
            queue.insert(k);
    bool gathered = false;
    std::vector<TreeNode*> linked;
    // Say node A is reached by heads 1, 2 and 3, and node B by 3 and 4. A takes its three, B drops
    // to one open head, and the loop ends with head 4 left for the later stages of grow.
    while (!queue.empty() && entries[*queue.begin()].open >= 2) {
        const Entry& best = entries[*queue.begin()];
        linked.clear();
        for (TreeNode* head : *best.heads)
            if (!head->isClosed())
                linked.push_back(head);
        for (TreeNode* head : linked)
            gf_linkNodes(*head, best.node, false);
        best.node->updateScale();
        gathered = true;
        for (TreeNode* head : linked) {
            const auto it = holders.find(head);
            if (it == holders.end())
                continue;
            for (size_t e : it->second) {
                // The set orders entries by their open count, so an entry must leave it before the
                // count changes and return afterwards. Changing the count in place would break the
                // order and make the entry impossible to find.
                queue.erase(e);
                if (--entries[e].open > 0)
                    queue.insert(e);
            }
            holders.erase(it);
        }
    }
    // The reach as the links left it: closed heads and emptied entries gone.
    if (gathered)
        dropClosedEntries(reach);
    return gathered;
}

// The candidate a lone head steps to: lowest floor, then nearest cell, then highest level.
TreeNode* fallbackCandidate(const TreeNode& head, const std::vector<TreeNode*>& candidates)
{
    TreeNode* best = nullptr;
    int64_t bestCell = 0;
    // An empty list gives null. A candidate with floor 0 beats one with floor 3 even when the
    // latter is nearer, since its column is clear farther down.
    for (TreeNode* n : candidates) {
        const int64_t di = n->i - head.i, dj = n->j - head.j;
        const int64_t cell = di * di + dj * dj;
        if (best == nullptr || n->floor < best->floor ||
            (n->floor == best->floor && (cell < bestCell || (cell == bestCell && n->level > best->level)))) {
            best = n;
            bestCell = cell;
        }
    }
    return best;
}

// The open heads after a pass, in key order as openHeads gives them. Every link of a pass starts
// at one of its heads, so only those heads and the nodes they now continue to can be open: no
// scan of the whole grid.
void nextOpenHeads(std::vector<bvk::TreeNode*>& out, const std::vector<bvk::TreeNode*>& passHeads)
{
    out.clear();
    for (bvk::TreeNode* head : passHeads) {
        if (head->isOpenHead())
            out.push_back(head);
        else if (head->down != nullptr && head->down->isOpenHead())
            out.push_back(head->down);
    }
    // Heads that joined the same node each add it, so three merged heads give three copies;
    // sorting brings them together for unique to remove.
    std::sort(out.begin(), out.end(), bvk::NodeKeyLess());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

} // namespace

// Returns false just when cancelled, and the links made until then stay. Each pass first links
// heads with a single choice, then gathers groups on shared nodes, then merges pairs, and finally
// lets lone heads step down. A pass in which some head finds a node adds at least one link, so the
// loop ends.
bool SprtTreeGrid::grow(SynchMP* progress)
{
    const TreedParam& p = gf_treeParam();
    searchRadius = p.ramus.length;
    std::vector<TreeNode*> heads;
    if (!openHeads(heads))
        return true;
    const int32_t first = int32_t(std::min<size_t>(heads.size(), size_t(std::numeric_limits<int32_t>::max())));
    if (progress != nullptr) {
        progress->count = 0;
        progress->total = first;
        progress->progress = 0;
    }
    std::vector<std::vector<TreeNode*>> found;
    std::vector<TreeNode*> passHeads;
    while (!heads.empty()) {
        if (progress != nullptr) {
            if (progress->cancelled)
                return false;
            // Progress counts how far the number of open heads has fallen: from 40 at the start to
            // 30 now, with progressMax 100, gives 25. The clamp keeps it from going negative.
            const int32_t closed = first - int32_t(std::min<size_t>(heads.size(), size_t(first)));
            progress->count = closed;
            progress->progress = int32_t(int64_t(closed) * int64_t(progress->progressMax) / first);
        }
        passHeads = heads;
        // Every head searches on its own slot while nothing is linked; links follow in list
        // order on this thread, so neither timing nor thread count changes the trees.
        found.assign(heads.size(), {});
        gf_runSprtItems(heads.size(), [&](size_t k) { reachableNodes(*heads[k], found[k]); }, nullptr, 1);

        bool productive = false;
        TreeReach reach;
        for (size_t k = 0; k < heads.size(); ++k) {
            if (found[k].empty())
                continue;
            productive = true;
            if (found[k].size() == 1) {
                gf_linkNodes(*heads[k], found[k][0], true);
                continue;
            }
            for (TreeNode* n : found[k])
                reach[n].push_back(heads[k]);
        }
        // No head found a node, so the remaining ones stay open where they are and the result is
        // still true.
        if (!productive)
            break;

        const bool gathered = gatherHeads(reach);
        gf_dropClosedHeads(heads);
        if (!gathered) {
            if (heads.size() >= 2) {
                // Each head's nearest later head in parallel; the least of them is exact in any order.
                std::vector<float> nearest(heads.size(), std::numeric_limits<float>::max());
                gf_runSprtItems(
                    heads.size(),
                    [&](size_t a) {
                        for (size_t b = a + 1; b < heads.size(); ++b)
                            nearest[a] = std::min(nearest[a], distance3(nodePoint(*heads[a]), nodePoint(*heads[b])));
                    },
                    nullptr, 8);
                // The last head has no later one and keeps the maximum value, which cannot win
                // because two or more heads exist. The radius can grow here but not shrink: a gap
                // of 12 and a ratio of 0.5 raise a radius of 4 to 6.
                const float dmin = *std::min_element(nearest.begin(), nearest.end());
                searchRadius = std::max(searchRadius, dmin * p.ramus.ratio);
            }
            bool merged = false;
            TreeReach inverse;
            if (!reach.empty()) {
                // reach lists heads by node, while pairing and stepping need the nodes by head.
                for (const auto& entry : reach)
                    for (TreeNode* head : entry.second)
                        inverse[head].push_back(entry.first);
                while (mergePair(heads, inverse)) {
                    merged = true;
                    gf_dropClosedHeads(heads);
                }
            }
            if (!merged) {
                // mergePair's lookups may have added heads with empty lists here. They get a null
                // candidate, which gf_linkNodes ignores, and try again next pass with the wider
                // radius.
                for (const auto& entry : inverse)
                    if (entry.first->down == nullptr)
                        gf_linkNodes(*entry.first, fallbackCandidate(*entry.first, entry.second), true);
                searchRadius += step;
            }
        }
        // heads has already lost its closed members, so the pass's full list is needed to find the
        // nodes they now continue to.
        nextOpenHeads(heads, passHeads);
    }
    if (progress != nullptr) {
        progress->count = first;
        progress->progress = int32_t(progress->progressMax);
    }
    return true;
}

void SprtTreeGrid::buildMesh(const TreeNodeSet& chain)
{
    if (nodes.empty())
        return;
    glBuffer.release();
    mesh.clear();
    // One welded shell per run of branches between merges, twigs and chain ends; runs only
    // touch, so welding them together would give edges on three or more faces.
    std::vector<TriangleSoup> runs;
    for (const TreeNode* n : chain) {
        // A joint whose upper neighbour is not in chain has no run arriving from above, so it
        // starts its own.
        if (gf_branchPassesThrough(*n) && chain.count(n->children.front()))
            continue; // drawn with the run coming from above
        TriangleSoup& soup = runs.emplace_back();
        // The walk follows down without asking whether the lower nodes are in chain. It stops at a
        // merge, a twig's node or the stump, where the next run begins with its own caps.
        for (const TreeNode* m = n;;) {
            gf_appendBranch(soup, *m, *this);
            const TreeNode* lower = m->down;
            if (lower == nullptr || lower == m || !gf_branchPassesThrough(*lower))
                break;
            m = lower;
        }
    }
    gf_appendShells(mesh, runs);
    mesh.computeNormals();
}

const TreedParam& gf_treeParam()
{
    return gf_familyParam<TreedParam>();
}

// ---- branch geometry

void gf_rodRing(std::vector<Point<3, float>>& ring, const Point<3, float>& c, float w, int sides)
{
    ring.clear();
    if (sides == 4) {
        // The square with its corners cut, so that thin branches keep a round look.
        const float h = w * 0.5f, k = std::min(1.0f, 0.2f * w), d = h - k;
        // Eight corners counterclockwise seen from above, with the first repeated to close the
        // ring. A width of 2 gives h = 1, k = 0.4 and d = 0.6; from a width of 5 on, the cut stays
        // at 1.
        const float xy[9][2] = {{h, d}, {d, h}, {-d, h}, {-h, d}, {-h, -d}, {-d, -h}, {d, -h}, {h, -d}, {h, d}};
        for (const auto& p : xy)
            ring.push_back({c.x + p[0], c.y + p[1], c.z});
        return;
    }
    std::vector<Point<2, float>> flat;
    // On failure the ring stays empty, and gf_appendRod then draws nothing.
    if (!gf_ringPolygon2f(flat, w, w, sides, true))
        return;
    for (const Point<2, float>& p : flat)
        ring.push_back({c.x + p.x, c.y + p.y, c.z});
}

void gf_fanCap(TriangleSoup& soup, const std::vector<Point<3, float>>& ring, bool reversed)
{
    if (ring.size() < 4)
        return;
    Primitive<3, 3, float> t;
    // The last point repeats the first, so the fan stops one short: nine points give six
    // triangles. Fanning from one corner needs a convex ring. reversed swaps two corners so that
    // the lower cap faces the other way.
    for (size_t i = 1; i + 2 < ring.size(); ++i) {
        t.v[0] = ring[0];
        t.v[1] = reversed ? ring[i + 1] : ring[i];
        t.v[2] = reversed ? ring[i] : ring[i + 1];
        soup.push_back(t);
    }
}

void gf_appendRod(TriangleSoup& soup, const Point<3, float>& upper, float wu, const Point<3, float>& lower, float wl,
                  int sides, bool capUpper, bool capLower)
{
    // Two sides mean crossing plates, whose arms are measured from the centre, hence the half
    // widths. The cap flags have no effect here.
    if (sides == 2) {
        gf_appendSegmentPlates(soup, upper, wu * 0.5f, lower, wl * 0.5f);
        return;
    }
    std::vector<Point<3, float>> top, bottom;
    gf_rodRing(top, upper, wu, sides);
    gf_rodRing(bottom, lower, wl, sides);
    if (top.size() < 2 || top.size() != bottom.size())
        return;
    gf_loftRings(soup, top, bottom);
    if (capUpper)
        gf_fanCap(soup, top, false);
    if (capLower)
        gf_fanCap(soup, bottom, true);
}

// True where one branch simply continues into the next, so both leave their caps off. Their open
// rings meet because a sole child's arriving scale is what updateScale gives the node, provided
// scales are current and stump.scale is at least 1.
bool gf_branchPassesThrough(const TreeNode& n)
{
    const TreeNode* lower = n.down;
    return lower != nullptr && lower != &n && n.level > gf_treeParam().stump.znum && n.children.size() == 1 &&
           !(n.flags.load(std::memory_order_relaxed) & TreeNode::kPivotStart);
}

void gf_appendBranch(TriangleSoup& soup, const TreeNode& n, const SprtTreeGrid& grid)
{
    const TreeNode* lower = n.down;
    if (lower == nullptr || lower == &n)
        return;
    const float size = gf_treeParam().rebar.size;
    // Each end is capped unless the run continues through it. This is the same test buildMesh uses
    // to split runs, and the two must agree or a shell would be left open or walled off inside.
    gf_appendRod(soup, grid.nodePoint(n), size * n.scale, grid.nodePoint(*lower), size * gf_branchLowerScale(n), 4,
                 !gf_branchPassesThrough(n), !gf_branchPassesThrough(*lower));
}
