/*
 * Copies paths point by point between Point64 and Clipper's integer points, without scaling,
 * reordering or adding a closing point.
 */
#include "external/ClipConvert.h"

namespace bvk {

ClipperLib::Path gf_toClipperPath(const Path64& path)
{
    ClipperLib::Path out;
    out.reserve(path.size());
    for (const Point64& p : path)
        out.emplace_back(p.x, p.y);
    return out;
}

ClipperLib::Paths gf_toClipperPaths(const Paths64& paths)
{
    ClipperLib::Paths out;
    out.reserve(paths.size());
    for (const Path64& path : paths)
        out.push_back(gf_toClipperPath(path));
    return out;
}

Path64 gf_fromClipperPath(const ClipperLib::Path& path)
{
    Path64 out;
    out.reserve(path.size());
    for (const ClipperLib::IntPoint& p : path)
        out.emplace_back(p.X, p.Y);
    return out;
}

// Replaces what out held. Empty paths are kept as empty entries, so index i in out matches index i
// in paths.
void gf_fromClipperPaths(Paths64& out, const ClipperLib::Paths& paths)
{
    out.clear();
    out.reserve(paths.size());
    for (const ClipperLib::Path& path : paths)
        out.push_back(gf_fromClipperPath(path));
}

} // namespace bvk
