/*
 * Finds the point on a set of triangles closest to a given point, with its distance, the
 * triangle's id and the corner, side or interior it lies on. Triangles are added between
 * begin_model and end_model; end_model builds a tree of bounding boxes by median splits and then
 * sorts the triangles into leaf order. A query descends into the nearer box first and drops boxes
 * that cannot beat the best squared distance so far. It returns false until end_model has run on a
 * non-empty set.
 */
#include "ClosestPointModel.h"

#include "ParallelLoops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bv::details {
namespace {


// Subtrees this large are built in parallel.
constexpr uint32_t PARALLEL_BUILD = 1u << 14;
// Median splits keep the depth at log2(n / LEAF_SIZE) + 1, below 32 for 32-bit triangle numbers;
// a depth-first search holds at most one waiting sibling per level.
constexpr int STACK_SIZE = 96;

// For a = (0,0,0), b = (4,0,0) and p = (1,3,0), t is 4/16 = 0.25, the foot is (1,0,0) and the
// result 9. The negated test also sends a NaN t to corner a, and a segment of zero length ends
// there too.
double closest_on_segment(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                          int side, int corner_a, int corner_b, Eigen::Vector3d& foot, int& feature)
{
    const Eigen::Vector3d ab = b - a;
    const double len2 = ab.squaredNorm();
    const double t = len2 > 0.0 ? (p - a).dot(ab) / len2 : 0.0;
    if (!(t > 0.0)) {
        foot = a;
        feature = corner_a;
    } else if (t >= 1.0) {
        foot = b;
        feature = corner_b;
    } else {
        foot = a + t * ab;
        feature = side;
    }
    return (p - foot).squaredNorm();
}

// The comparisons are strict, so on a tie the earlier side wins, in the order AB, BC, CA.
double closest_on_sides(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                        const Eigen::Vector3d& c, Eigen::Vector3d& foot, int& feature)
{
    double best = closest_on_segment(p, a, b, FEATURE_SIDE_AB, FEATURE_CORNER_A, FEATURE_CORNER_B, foot, feature);
    Eigen::Vector3d q;
    int f = 0;
    const double d_bc = closest_on_segment(p, b, c, FEATURE_SIDE_BC, FEATURE_CORNER_B, FEATURE_CORNER_C, q, f);
    if (d_bc < best) {
        best = d_bc;
        foot = q;
        feature = f;
    }
    const double d_ca = closest_on_segment(p, c, a, FEATURE_SIDE_CA, FEATURE_CORNER_C, FEATURE_CORNER_A, q, f);
    if (d_ca < best) {
        best = d_ca;
        foot = q;
        feature = f;
    }
    return best;
}

// The cast rounds to nearest and may land above v; one step down then restores the bound. A box
// that failed to contain its triangles could report too large a distance and make query skip the
// closest one.
float round_down(double v)
{
    const float f = static_cast<float>(v);
    return double(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float round_up(double v)
{
    const float f = static_cast<float>(v);
    return double(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

} // namespace

// Voronoi regions of the triangle decided by the signs of the same dot products that place
// the foot point, so the feature always agrees with the point returned.
double closest_on_triangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                           const Eigen::Vector3d& c, Eigen::Vector3d& foot, int& feature)
{
    const Eigen::Vector3d ab = b - a;
    const Eigen::Vector3d ac = c - a;
    const Eigen::Vector3d ap = p - a;
    const double d1 = ab.dot(ap);
    const double d2 = ac.dot(ap);
    if (d1 <= 0.0 && d2 <= 0.0) {
        foot = a;
        feature = FEATURE_CORNER_A;
        return ap.squaredNorm();
    }
    const Eigen::Vector3d bp = p - b;
    const double d3 = ab.dot(bp);
    const double d4 = ac.dot(bp);
    if (d3 >= 0.0 && d4 <= d3) {
        foot = b;
        feature = FEATURE_CORNER_B;
        return bp.squaredNorm();
    }
    // vc has the sign of C's weight, so zero or less puts p on or beyond side AB. With a =
    // (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4, d3 = -12 and vc = -128, and the
    // foot is 4/16 along AB, at (1,0,0).
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        foot = a + (d1 / (d1 - d3)) * ab;
        feature = FEATURE_SIDE_AB;
        return (p - foot).squaredNorm();
    }
    const Eigen::Vector3d cp = p - c;
    const double d5 = ab.dot(cp);
    const double d6 = ac.dot(cp);
    if (d6 >= 0.0 && d5 <= d6) {
        foot = c;
        feature = FEATURE_CORNER_C;
        return cp.squaredNorm();
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        foot = a + (d2 / (d2 - d6)) * ac;
        feature = FEATURE_SIDE_CA;
        return (p - foot).squaredNorm();
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0) {
        foot = b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
        feature = FEATURE_SIDE_BC;
        return (p - foot).squaredNorm();
    }
    // For the triangle (0,0,0), (4,0,0), (0,4,0) and p = (1,1,5), va, vb and vc are 128, 64 and
    // 64, so v = w = 0.25, the foot is (1,1,0) and the squared distance 25.
    const double denom = va + vb + vc;
    const double v = vb / denom;
    const double w = vc / denom;
    // A (nearly) flat triangle makes these weights meaningless; its sides then decide.
    if (!(denom > 0.0) || !(v >= 0.0) || !(w >= 0.0) || !(v + w <= 1.0))
        return closest_on_sides(p, a, b, c, foot, feature);
    foot = a + v * ab + w * ac;
    feature = FEATURE_INTERIOR;
    return (p - foot).squaredNorm();
}

void ClosestPointModel::begin_model(size_t reserve)
{
    tris.clear();
    nodes.clear();
    built = false;
    reserve_large(tris, reserve);
}

void ClosestPointModel::add_triangle(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
                                     int32_t id)
{
    tris.push_back({a, b, c, id});
    // A triangle added after end_model makes query return false until end_model runs again.
    built = false;
}

uint32_t ClosestPointModel::tree_nodes(uint32_t count)
{
    // Halving leaves at most two neighbouring sizes on each level: `small` subtrees of
    // `size` triangles and `big` ones of size + 1. Only sizes above LEAF_SIZE split.
    uint32_t total = 0;
    uint32_t size = count;
    uint32_t small = 1;
    uint32_t big = 0;
    // If LEAF_SIZE were 4, ten triangles would give levels of 1, 2 and 4 nodes, 7 in all: 10
    // splits into 5 and 5, and each 5 into 2 and 3. The halving must match the choice of mid in
    // build_node, or the node ranges would overlap.
    while (small + big > 0) {
        total += small + big;
        const uint32_t half = size / 2;
        uint32_t next_small = 0;
        uint32_t next_big = 0;
        const auto split = [&](uint32_t s, uint32_t n) {
            if (s <= LEAF_SIZE || n == 0)
                return;
            for (const uint32_t part : {s / 2, s - s / 2})
                (part == half ? next_small : next_big) += n;
        };
        split(size, small);
        split(size + 1, big);
        size = half;
        small = next_small;
        big = next_big;
    }
    return total;
}

void ClosestPointModel::end_model()
{
    nodes.clear();
    built = true;
    if (tris.empty())
        return;
    const uint32_t n = static_cast<uint32_t>(tris.size());
    std::vector<Item> items(n);
    // Centres are stored as floats because they only steer the splits; the leaf boxes are taken
    // from the exact corners.
    parallel_indices(n, [&](size_t i) {
        const Eigen::Vector3d c = (tris[i].a + tris[i].b + tris[i].c) / 3.0;
        items[i] = {{float(c.x()), float(c.y()), float(c.z())}, uint32_t(i)};
    });
    // The layout follows from the triangle count alone, so subtrees build in parallel
    // into their own node ranges and every build gives the same tree.
    reserve_large(nodes, tree_nodes(n));
    // The vector gets its full size first, since build_node holds references into it while
    // subtrees, possibly in parallel, fill their parts.
    nodes.resize(tree_nodes(n));
    build_node(0, 1, items.data(), 0, n);

    // Leaves address runs of the reordered triangles, so a leaf reads one block of memory.
    std::vector<Triangle> sorted;
    reserve_large(sorted, n);
    sorted.resize(n);
    parallel_indices(n, [&](size_t i) { sorted[i] = tris[items[i].tri]; });
    tris.swap(sorted);
}

// region is the first node number free for descendants of this node. The two children sit side by
// side there, then come the left child's descendants, then the right's. With ten triangles and a
// LEAF_SIZE of 4, the root's children are 1 and 2, the left's descendants start at 3 and the
// right's at 3 + 3 - 1 = 5.
void ClosestPointModel::build_node(uint32_t node, uint32_t region, Item* items, uint32_t begin, uint32_t end)
{
    Node& out = nodes[node];
    if (end - begin <= LEAF_SIZE) {
        Eigen::Vector3d lo = Eigen::Vector3d::Constant(std::numeric_limits<double>::infinity());
        Eigen::Vector3d hi = -lo;
        for (uint32_t i = begin; i < end; ++i) {
            const Triangle& t = tris[items[i].tri];
            lo = lo.cwiseMin(t.a).cwiseMin(t.b).cwiseMin(t.c);
            hi = hi.cwiseMax(t.a).cwiseMax(t.b).cwiseMax(t.c);
        }
        for (int k = 0; k < 3; ++k) {
            out.lo[k] = round_down(lo[k]);
            out.hi[k] = round_up(hi[k]);
        }
        // A count above zero marks a leaf, with first pointing at triangles; in an inner node
        // count is 0 and first is the left child.
        out.first = begin;
        out.count = end - begin;
        return;
    }
    float lo[3] = {items[begin].centre[0], items[begin].centre[1], items[begin].centre[2]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (uint32_t i = begin + 1; i < end; ++i) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], items[i].centre[k]);
            hi[k] = std::max(hi[k], items[i].centre[k]);
        }
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis] - lo[axis])
            axis = k;
    const uint32_t mid = begin + (end - begin) / 2;
    // The split goes by position in the order, not by coordinate, so even triangles with identical
    // centres are halved and the depth stays bounded.
    std::nth_element(items + begin, items + mid, items + end,
                     [axis](const Item& x, const Item& y) { return x.centre[axis] < y.centre[axis]; });

    const uint32_t left = region;
    const uint32_t left_region = region + 2;
    const uint32_t right_region = left_region + tree_nodes(mid - begin) - 1;
    out.first = left;
    out.count = 0;
    const auto build_left = [&] { build_node(left, left_region, items, begin, mid); };
    const auto build_right = [&] { build_node(left + 1, right_region, items, mid, end); };
    if (end - begin >= PARALLEL_BUILD) {
        parallel_pair(build_left, build_right);
    } else {
        build_left();
        build_right();
    }
    for (int k = 0; k < 3; ++k) {
        out.lo[k] = std::min(nodes[left].lo[k], nodes[left + 1].lo[k]);
        out.hi[k] = std::max(nodes[left].hi[k], nodes[left + 1].hi[k]);
    }
}

// Squared distance to the box, zero inside it, and so a lower bound for the triangles within. On
// an axis from 0 to 1, p = 3 adds 4.
double ClosestPointModel::box_distance2(const Node& node, const Eigen::Vector3d& p)
{
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double below = double(node.lo[k]) - p[k];
        const double above = p[k] - double(node.hi[k]);
        const double d = std::max(std::max(below, above), 0.0);
        sum += d * d;
    }
    return sum;
}

bool ClosestPointModel::query(const Eigen::Vector3d& p, ClosestPoint& out) const
{
    if (!built || nodes.empty())
        return false;
    struct Entry
    {
        uint32_t node;
        double d2;
    };
    Entry stack[STACK_SIZE];
    int top = 0;
    stack[top++] = {0, box_distance2(nodes[0], p)};
    double best2 = std::numeric_limits<double>::infinity();
    int32_t best_tri = -1;
    Eigen::Vector3d foot;
    int feature = 0;
    while (top > 0) {
        const Entry e = stack[--top];
        // The bound may have tightened since this entry was pushed, so it is tested again.
        if (!(e.d2 < best2))
            continue;
        const Node& n = nodes[e.node];
        if (n.count > 0) {
            for (uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Triangle& t = tris[i];
                const double d2 = closest_on_triangle(p, t.a, t.b, t.c, foot, feature);
                if (d2 < best2) {
                    best2 = d2;
                    best_tri = static_cast<int32_t>(i);
                    out.point = foot;
                    out.feature = feature;
                }
            }
            continue;
        }
        const double dl = box_distance2(nodes[n.first], p);
        const double dr = box_distance2(nodes[n.first + 1], p);
        // The nearer child goes on top, so it is searched first and tightens the bound.
        if (dl <= dr) {
            if (dr < best2)
                stack[top++] = {n.first + 1, dr};
            if (dl < best2)
                stack[top++] = {n.first, dl};
        } else {
            if (dl < best2)
                stack[top++] = {n.first, dl};
            if (dr < best2)
                stack[top++] = {n.first + 1, dr};
        }
    }
    // No triangle was accepted, as happens when p holds a NaN and the comparisons fail; out is
    // then unchanged.
    if (best_tri < 0)
        return false;
    out.distance = std::sqrt(best2);
    out.id = tris[best_tri].id;
    return true;
}

} // namespace bv::details
