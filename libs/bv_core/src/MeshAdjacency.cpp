#include "bv_core/bv_core.h"

#include "FanOrder.h"
#include "ParallelLoops.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <tuple>

namespace bv {
namespace details {

// Sort record of one half-edge; ordered by its unordered vertex pair only.
// Trivial, so that the record array can be filled in parallel without zeroing first.
struct HE_auxiliary
{
    size_t he_face;
    size_t he_corner;
    size_t key_min;
    size_t key_max;
    float fan_angle;

    // Total (face and corner after the edge), so that the order is the sort's on any implementation.
    bool operator<(const HE_auxiliary& o) const
    {
        return std::tie(key_min, key_max, he_face, he_corner) < std::tie(o.key_min, o.key_max, o.he_face, o.he_corner);
    }
};

} // namespace details

namespace {

using details::FanFrame;
using details::HE_auxiliary;

bool same_edge(const HE_auxiliary& a, const HE_auxiliary& b)
{
    return a.key_min != xMesh::INVALID && a.key_min == b.key_min && a.key_max == b.key_max;
}

// Face chunks and key ranges of the half-edge sort: enough ranges to keep every
// worker busy, few enough that the per-chunk counts stay small.
constexpr size_t kSortChunks = 256;
constexpr size_t kSortParts = 256;

} // namespace

void xMesh::build_topology()
{
    std::vector<std::array<bool, 3>> dirs;
    std::vector<std::array<float, 3>> angles;
    build_topology(true, dirs, angles, true);
}

void xMesh::build_topology(bool order_fans, std::vector<std::array<bool, 3>>& same_dir,
                           std::vector<std::array<float, 3>>& fan_angles, bool border_first)
{
    if (empty())
        return;
    details::parallel_pair([&] { build_ff_topology(order_fans, same_dir, fan_angles); },
                          [&] { build_vf_topology(0, num_f(), true); });
    if (border_first) {
        details::parallel_indices(num_v(), [&](size_t v) {
            if (!is_delete_v(v))
                shuffle_vf_list(v);
        });
    }
    topology_built = true;
}

void xMesh::build_ff_topology(bool order_fans, std::vector<std::array<bool, 3>>& same_dir,
                              std::vector<std::array<float, 3>>& fan_angles)
{
    const size_t nf = num_f();
    details::reserve_large(ff_links, nf);
    details::reserve_large(same_dir, nf);
    details::reserve_large(fan_angles, nf);
    ff_links.resize(nf);
    same_dir.resize(nf);
    fan_angles.resize(nf);

    // Records 0 and 3*nf+1 are sentinels so that grouping never runs off either end;
    // deleted faces give sentinel records, which sort last.
    const HE_auxiliary sentinel{INVALID, INVALID, INVALID, INVALID, 0.0f};
    const auto recs = details::scratch<HE_auxiliary>(3 * nf + 2);
    recs[0] = sentinel;
    recs[3 * nf + 1] = sentinel;

    // Parallel partition sort: the records go straight into ranges of key_min (the last
    // range takes the sentinels), then every range is sorted on its own. Unlike a
    // quicksort no pass over all records runs on one thread.
    const size_t chunks = std::min<size_t>(nf, kSortChunks);
    const size_t parts = kSortParts + 1;
    const size_t key_span = num_v() + 1;
    auto part_of = [&](size_t key_min) { return std::min(key_min, key_span - 1) * kSortParts / key_span; };
    auto chunk_faces = [&](size_t c) { return std::array<size_t, 2>{nf * c / chunks, nf * (c + 1) / chunks}; };
    std::vector<size_t> slots(chunks * parts, 0);
    details::parallel_indices(chunks, [&](size_t c) {
        size_t* count = &slots[c * parts];
        const auto range = chunk_faces(c);
        for (size_t f = range[0]; f < range[1]; ++f) {
            same_dir[f] = {true, true, true};
            fan_angles[f] = {0.0f, 0.0f, 0.0f};
            if (is_delete_f(f)) {
                count[kSortParts] += 3;
                continue;
            }
            for (size_t k = 0; k < 3; ++k)
                ++count[part_of(std::min(fv(f, k), fv_next(f, k)))];
        }
    });
    // Counts become each chunk's first slot in each range, ranges in key order.
    std::vector<size_t> part_begin(parts + 1, 0);
    size_t next = 1;
    for (size_t p = 0; p < parts; ++p) {
        part_begin[p] = next;
        for (size_t c = 0; c < chunks; ++c) {
            const size_t n = slots[c * parts + p];
            slots[c * parts + p] = next;
            next += n;
        }
    }
    part_begin[parts] = next;
    details::parallel_indices(chunks, [&](size_t c) {
        size_t* slot = &slots[c * parts];
        const auto range = chunk_faces(c);
        for (size_t f = range[0]; f < range[1]; ++f) {
            const bool live = !is_delete_f(f);
            for (size_t k = 0; k < 3; ++k) {
                if (!live) {
                    recs[slot[kSortParts]++] = sentinel;
                    continue;
                }
                const size_t a = fv(f, k);
                const size_t b = fv_next(f, k);
                const size_t key_min = std::min(a, b);
                recs[slot[part_of(key_min)]++] = {f, k, key_min, std::max(a, b), 0.0f};
            }
        }
    });
    details::parallel_indices(kSortParts, [&](size_t p) {
        std::sort(recs.get() + part_begin[p], recs.get() + part_begin[p + 1], std::less<HE_auxiliary>());
    });

    size_t last = 3 * nf;
    while (last > 0 && recs[last].key_min == INVALID)
        --last;

    auto order_fan = [&](size_t a, size_t e) {
        const size_t F = recs[a].he_face;
        const size_t k = recs[a].he_corner;
        const FanFrame<float> frame(point(fv(F, k)), point(fv_next(F, k)), point(fv_prior(F, k)));
        const size_t s = fv(F, k);
        for (size_t j = a + 1; j < e; ++j) {
            const size_t g = recs[j].he_face;
            const size_t c = recs[j].he_corner;
            const float theta = frame.angle(point(fv_prior(g, c)));
            recs[j].fan_angle = theta;
            fan_angles[g][c] = theta;
            same_dir[g][c] = fv(g, c) == s;
        }
        // Sorted aside and written back without the keys: neighbouring sub-ranges read
        // the keys of this group while they look for their own first group.
        std::vector<HE_auxiliary> fan(recs.get() + a + 1, recs.get() + e);
        // Faces at one angle (copies of one facet) keep the records' order.
        std::sort(fan.begin(), fan.end(), [](const HE_auxiliary& x, const HE_auxiliary& y) {
            return std::tie(x.fan_angle, x.he_face, x.he_corner) < std::tie(y.fan_angle, y.he_face, y.he_corner);
        });
        for (size_t j = 0; j < fan.size(); ++j) {
            HE_auxiliary& r = recs[a + 1 + j];
            r.he_face = fan[j].he_face;
            r.he_corner = fan[j].he_corner;
            r.fan_angle = fan[j].fan_angle;
        }
    };

    auto link_group = [&](size_t a, size_t e) {
        if (e - a >= 3 && order_fans)
            order_fan(a, e);
        for (size_t j = a; j < e; ++j) {
            const HE_auxiliary& next = recs[j + 1 < e ? j + 1 : a];
            ff_links[recs[j].he_face][recs[j].he_corner] = {next.he_face, next.he_corner};
        }
    };

    if (last == 0)
        return;
    details::parallel_ranges(1, last + 1, [&](size_t b, size_t e) {
        // Each sub-range owns the groups that start inside it.
        while (same_edge(recs[b], recs[b - 1]))
            ++b;
        while (same_edge(recs[e], recs[e - 1]))
            ++e;
        while (b < e) {
            size_t g = b + 1;
            while (g < e && same_edge(recs[g], recs[b]))
                ++g;
            link_group(b, g);
            b = g;
        }
    });
}

void xMesh::build_vf_topology(size_t first_face, size_t end_face, bool reset)
{
    if (reset)
        vf_heads.clear();
    details::reserve_large(vf_heads, num_v());
    details::reserve_large(vf_links, num_f());
    vf_heads.resize(num_v(), CornerRef{INVALID, INVALID});
    vf_links.resize(num_f());
    for (size_t f = first_face; f < end_face; ++f) {
        if (is_delete_f(f))
            continue;
        for (size_t k = 0; k < 3; ++k) {
            CornerRef& head = vf_heads[fv(f, k)];
            vf_links[f][k] = head;
            head = {f, k};
        }
    }
}

void xMesh::shuffle_vf_list(size_t v)
{
    CornerRef prev{INVALID, INVALID};
    for (CornerRef c = vf_heads[v]; c[0] != INVALID; c = vf_links[c[0]][c[1]]) {
        if (ff(c[0], c[1]) == c[0]) {
            if (prev[0] != INVALID) {
                vf_links[prev[0]][prev[1]] = vf_links[c[0]][c[1]];
                vf_links[c[0]][c[1]] = vf_heads[v];
                vf_heads[v] = c;
            }
            return;
        }
        prev = c;
    }
}

void xMesh::compact_vf_list(size_t v)
{
    CornerRef head{INVALID, INVALID};
    CornerRef c = vf_heads[v];
    while (c[0] != INVALID) {
        const CornerRef next = vf_links[c[0]][c[1]];
        if (!is_delete_f(c[0])) {
            vf_links[c[0]][c[1]] = head;
            head = c;
        }
        c = next;
    }
    vf_heads[v] = head;
}

bool xMesh::check_manifold_ff(std::vector<std::array<int, 3>>& marks, bool cut)
{
    if (empty())
        return true;
    const size_t nf = num_f();
    marks.assign(nf, {0, 0, 0});
    std::atomic<bool> ok{true};
    details::parallel_indices(nf, [&](size_t f) {
        if (is_delete_f(f))
            return;
        for (size_t k = 0; k < 3; ++k) {
            const size_t g = ff(f, k);
            const size_t j = ff_heid(f, k);
            if (g == f || ff(g, j) != f)
                continue;
            if (fv_prior(g, j) == fv_prior(f, k)) {
                marks[f][k] = 1;
                ok.store(false, std::memory_order_relaxed);
            } else if (fv(g, j) == fv(f, k)) {
                marks[f][k] = 2;
                ok.store(false, std::memory_order_relaxed);
            }
        }
    });
    if (ok.load() || !cut)
        return ok.load();
    details::parallel_indices(nf, [&](size_t f) {
        if (is_delete_f(f))
            return;
        for (size_t k = 0; k < 3; ++k) {
            if (marks[f][k] > 0)
                ff_links[f][k] = {f, k};
        }
    });
    return true;
}

} // namespace bv
