#pragma once

// Conversions between our 64-bit paths and Clipper's; used only inside this layer.

#include "external/ClipPath64.h"

#include <polyclipping/clipper.hpp>

namespace bvk {

ClipperLib::Path gf_toClipperPath(const Path64& path);
ClipperLib::Paths gf_toClipperPaths(const Paths64& paths);
Path64 gf_fromClipperPath(const ClipperLib::Path& path);
void gf_fromClipperPaths(Paths64& out, const ClipperLib::Paths& paths);

} // namespace bvk
