#pragma once

#include "external/ClipPath64.h"

namespace bvk {

// Offset of closed paths with mitred corners. Every path is taken as the region it
// encloses whatever its orientation: a positive delta grows it, a negative one shrinks it,
// and a region that vanishes leaves nothing. Outer loops of the result turn
// counter-clockwise, holes clockwise.
class ClipOffsets
{
public:
    ClipOffsets(double miterLimit, double arcTolerance);

    void addPath(const Path64& path);
    void addPaths(const Paths64& paths);
    // out := the offset loops; false when the offset could not run (out is then empty).
    bool execute(Paths64& out, double delta);

private:
    double m_miterLimit;
    double m_arcTolerance;
    Paths64 m_paths;
};

} // namespace bvk
