#pragma once

#include "external/ClipPath64.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace bvk {

// Result of a difference as outer loops with their holes; owns the paths.
class ClipPolyTree
{
public:
    // map := one entry per outer loop, listing its holes. The pointers stay valid while the tree lives.
    void output(std::unordered_map<Path64*, std::vector<Path64*>>& map);
    void clear();

private:
    friend class ClipClipper;
    std::vector<Path64> m_paths;
    std::vector<std::pair<size_t, std::vector<size_t>>> m_polygons;
};

// Booleans of closed paths under the non-zero fill rule. Outer loops of a result have a
// positive area, holes a negative one. One object per operation; separate objects may run
// on separate threads at once.
class ClipClipper
{
public:
    void addSubject(const Path64& path);
    void addSubjects(const Paths64& paths);
    void addClip(const Path64& path);
    void addClips(const Paths64& paths);

    // Keeps the corners that lie on a straight run of an input path (dropped by default).
    void preserveCollinear(bool on) { m_preserveCollinear = on; }

    // strictlySimple: loops that touch at a vertex come out as separate loops.
    bool execUnion(Paths64& out, bool strictlySimple);
    bool execIntersection(Paths64& out);
    bool execDifference(Paths64& out);
    bool execDifference(ClipPolyTree& tree);

    void clear();

private:
    bool execute(int op, Paths64& out, bool strictlySimple);

    Paths64 m_subjects;
    Paths64 m_clips;
    bool m_preserveCollinear = false;
};

} // namespace bvk
