// A caller-owned mesh type lent to the facade through API_Mesh_3D, counting every callback.
#pragma once

#include "bv_core/bv_core.h"

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace meshtest {

using Vec3 = std::array<float, 3>;
using Tri = std::array<uint32_t, 3>;

// Lends its points and triangles out through the callbacks of record(), which reach the object by
// raw address, so it must outlive the record; its atomics and mutex keep it from being copied or
// moved. Getters and setters may overlap on different indices. A resize replaces the vectors and
// the counter arrays, so it must not overlap another callback. After changing the size of points
// or tris directly, call reset_counters() before the callbacks run again.
class CallerMesh
{
public:
    std::vector<Vec3> points;
    std::vector<Tri> tris;
    bool accept_resize = true;

    std::atomic<int> resize_calls{0};
    std::atomic<int> getter_calls{0};
    std::atomic<int> setter_calls{0};
    // Counts asked for by the last resize.
    uint32_t resize_nv = 0;
    uint32_t resize_nf = 0;
    std::thread::id resize_thread;

    // With hold set, a getter or setter waits (up to 0.2 s) until another call runs beside it, so
    // that calls that can overlap do. Threads seen, and the most calls in flight at once.
    bool hold = false;
    std::atomic<int> most_in_flight{0};
    // Returns a copy, so the caller can walk it while callbacks still insert.
    std::set<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> lock(thread_lock);
        return seen_threads;
    }

    CallerMesh() { reset_counters(); }
    CallerMesh(std::vector<Vec3> p, std::vector<Tri> t) : points(std::move(p)), tris(std::move(t))
    {
        reset_counters();
    }

    // Refused resizes count too, and reset_counters() leaves these totals alone.
    int callbacks() const { return resize_calls + getter_calls + setter_calls; }

    // Every index of the current content was passed exactly once since the last reset.
    bool each_index_once() const
    {
        for (size_t i = 0; i < points.size(); ++i)
            if (per_vertex[i] != 1)
                return false;
        for (size_t i = 0; i < tris.size(); ++i)
            if (per_face[i] != 1)
                return false;
        return faces_before_vertices == 0;
    }

    API_Mesh_3D record()
    {
        API_Mesh_3D api;
        api.user_data = this;
        // A snapshot: after a resize, a new record is needed to see the new counts.
        api.vertex_count = uint32_t(points.size());
        api.face_count = uint32_t(tris.size());
        api.get_vertex = [](void* user, uint32_t i) {
            CallerMesh& m = of(user);
            const Call call(m);
            ++m.getter_calls;
            m.vertex_seen(i);
            return m.points[i];
        };
        api.get_face = [](void* user, uint32_t i) {
            CallerMesh& m = of(user);
            const Call call(m);
            ++m.getter_calls;
            m.face_seen(i);
            return m.tris[i];
        };
        api.resize_mesh = [](void* user, uint32_t nv, uint32_t nf) {
            CallerMesh& m = of(user);
            ++m.resize_calls;
            m.resize_thread = std::this_thread::get_id();
            m.resize_nv = nv;
            m.resize_nf = nf;
            // A refusal leaves the content and the per-index counts as they were, though the call
            // and the sizes asked for are already noted.
            if (!m.accept_resize)
                return false;
            m.points.assign(nv, Vec3{0.f, 0.f, 0.f});
            m.tris.assign(nf, Tri{0, 0, 0});
            // Must follow both assigns, since it sizes the arrays from the vectors. It also drops
            // the counts of earlier reads, so a mesh read, resized and written is judged on the
            // writes alone.
            m.reset_counters();
            return true;
        };
        api.set_vertex = [](const float* xyz, void* user, uint32_t i) {
            CallerMesh& m = of(user);
            const Call call(m);
            ++m.setter_calls;
            m.points[i] = {xyz[0], xyz[1], xyz[2]};
            // Counted after the write, so that a full vertices_done means the points are already
            // stored.
            m.vertex_seen(i);
        };
        api.set_face = [](const uint32_t* v, void* user, uint32_t i) {
            CallerMesh& m = of(user);
            const Call call(m);
            ++m.setter_calls;
            m.face_seen(i);
            m.tris[i] = {v[0], v[1], v[2]};
        };
        return api;
    }

    void reset_counters()
    {
        per_vertex.reset(new std::atomic<int>[points.size() + 1]);
        per_face.reset(new std::atomic<int>[tris.size() + 1]);
        for (size_t i = 0; i <= points.size(); ++i)
            per_vertex[i] = 0;
        for (size_t i = 0; i <= tris.size(); ++i)
            per_face[i] = 0;
        vertices_done = 0;
        faces_before_vertices = 0;
    }

private:
    // One getter or setter call, from entry to return.
    struct Call
    {
        CallerMesh& m;
        explicit Call(CallerMesh& mesh) : m(mesh)
        {
            const int now = ++m.in_flight;
            // Raises the maximum without a lock: a failed exchange reloads most, and the loop ends
            // once this count is stored or another thread has stored one as high.
            for (int most = m.most_in_flight; now > most && !m.most_in_flight.compare_exchange_weak(most, now);) {
            }
            {
                std::lock_guard<std::mutex> lock(m.thread_lock);
                m.seen_threads.insert(std::this_thread::get_id());
            }
            // Nothing here lowers most_in_flight, so the waiting ends for good after the first
            // overlap. A strictly serial caller pays the full 2000 x 100 us on each call: at least
            // 4 s for a cube's 8 vertices and 12 faces.
            for (int wait = 0; m.hold && m.most_in_flight < 2 && wait < 2000; ++wait)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ~Call() { --m.in_flight; }
    };

    std::atomic<int> in_flight{0};
    std::mutex thread_lock;
    std::set<std::thread::id> seen_threads;
    std::unique_ptr<std::atomic<int>[]> per_vertex;
    std::unique_ptr<std::atomic<int>[]> per_face;
    std::atomic<int> vertices_done{0};
    std::atomic<int> faces_before_vertices{0};

    static CallerMesh& of(void* user) { return *static_cast<CallerMesh*>(user); }

    void vertex_seen(uint32_t i)
    {
        ++per_vertex[i];
        ++vertices_done;
    }

    // Faces are read or written only after every vertex.
    void face_seen(uint32_t i)
    {
        // Tests for the exact count, so a repeated vertex also marks later faces: with 8 points, a
        // ninth call gives 9 != 8.
        if (vertices_done != int(points.size()))
            ++faces_before_vertices;
        ++per_face[i];
    }
};

// Closed unit cube [0,1]^3, faces outward.
inline std::unique_ptr<CallerMesh> unit_cube()
{
    std::vector<Vec3> p{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    std::vector<Tri> t{{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                       {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    return std::make_unique<CallerMesh>(std::move(p), std::move(t));
}


// Every directed edge has exactly one opposite partner: closed and consistently oriented.
inline bool closed(const CallerMesh& m)
{
    // Keyed by index, not position: the unit cube's 36 directed edges form 18 pairs. A triangle
    // {0, 0, 0}, as a resize leaves it, counts edge (0, 0) three times and fails.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (const Tri& t : m.tris)
        for (int k = 0; k < 3; ++k)
            ++edges[{t[size_t(k)], t[size_t((k + 1) % 3)]}];
    for (const auto& e : edges) {
        const auto back = edges.find({e.first.second, e.first.first});
        if (e.second != 1 || back == edges.end() || back->second != 1)
            return false;
    }
    return !m.tris.empty();
}

// Sums signed tetrahedra between the origin and each triangle, positive for outward faces. In the
// unit cube the triangles in planes through the origin add 0 and the other six add 1/6 each,
// giving 1.
inline double volume(const CallerMesh& m)
{
    double v = 0;
    for (const Tri& t : m.tris) {
        const Vec3& a = m.points[t[0]];
        const Vec3& b = m.points[t[1]];
        const Vec3& c = m.points[t[2]];
        v += (double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
              double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
              double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
             6.0;
    }
    return v;
}

} // namespace meshtest
