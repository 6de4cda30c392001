/*
 * Builds support rods as triangle soups standing on z = 0, then shifts them along z to put the
 * origin where it is needed.
 */
#include "supports/RebarRods.h"

#include "geometry/PrimitiveMeshes.h"
#include "params/RebarParam.h"

#include <cmath>

void gf_makeTaperedRod(bvk::TriangleSoup& soup, const bvk::RebarSettings& r, bool flip)
{
    const float wide = r.size;
    const float narrow = r.size * r.cone;
    const float bottom = flip ? narrow : wide;
    const float top = flip ? wide : narrow;
    bvk::makeFrustumMesh(soup, bottom, bottom, top, top, r.height + r.extend, r.edges, !flip, flip);
    gf_shiftSoupZ(soup, flip ? -r.extend : -r.height);
}

void gf_makeUnitRod(bvk::TriangleSoup& soup, const bvk::RebarSettings& r, bool open)
{
    // Centred on z = 0, the rod stays centred when gf_scaleSoupZ stretches it: a factor of 10
    // gives -5 to 5.
    bvk::makePrismMesh(soup, r.size, r.size, 1.0f, r.edges, false, !open);
    gf_shiftSoupZ(soup, -0.5f);
}

void gf_scaleSoupZ(bvk::TriangleSoup& soup, float s)
{
    // A factor near 0 would flatten the soup beyond recovery, so it is ignored.
    if (std::fabs(s) < 0.001f || std::fabs(double(s) - 1.0) <= 1e-6)
        return;
    for (bvk::Primitive<3, 3, float>& t : soup)
        for (bvk::Point<3, float>& p : t.v)
            p.z *= s;
}

void gf_shiftSoupZ(bvk::TriangleSoup& soup, float dz)
{
    if (std::fabs(dz) < 0.001f)
        return;
    soup.translate({0.0f, 0.0f, dz});
}
