#include "external/ClipOffsets.h"

#include "external/ClipConvert.h"
#include "external/ClipPathHelpers.h"

#include <cstdio>

namespace bvk {

ClipOffsets::ClipOffsets(double miterLimit, double arcTolerance)
    : m_miterLimit(miterLimit), m_arcTolerance(arcTolerance)
{
}

void ClipOffsets::addPath(const Path64& path) { m_paths.push_back(path); }

void ClipOffsets::addPaths(const Paths64& paths)
{
    m_paths.insert(m_paths.end(), paths.begin(), paths.end());
}

bool ClipOffsets::execute(Paths64& out, double delta)
{
    out.clear();
    // Clipper takes the orientation of the lowest path as outward; turning every path
    // counter-clockwise makes each one a region of its own that the delta grows or shrinks.
    ClipperLib::Paths paths;
    paths.reserve(m_paths.size());
    for (const Path64& path : m_paths) {
        ClipperLib::Path p = gf_toClipperPath(path);
        if (gf_clipPathArea(path) < 0)
            ClipperLib::ReversePath(p);
        paths.push_back(std::move(p));
    }
    ClipperLib::Paths result;
    try {
        // Clipper uses its own default arc tolerance for values <= 0.
        ClipperLib::ClipperOffset offset(m_miterLimit, m_arcTolerance);
        offset.AddPaths(paths, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        offset.Execute(result, delta);
    } catch (const std::exception& e) {
        std::printf("ClipOffsets: %s\n", e.what());
        return false;
    }
    gf_fromClipperPaths(out, result);
    return true;
}

} // namespace bvk
