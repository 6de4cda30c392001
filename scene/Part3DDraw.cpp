// Part3D drawing in the layout view and previews, and its colour-id pick passes.

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "scene/FacePick3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

namespace bvk {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

} // namespace

bool Part3D::drawable() const
{
    return dim != DimGroup && !hide && entry;
}

void Part3D::drawPart()
{
    const PartSettings& colours = PartSettings::instance();
    uint32_t rgb = 0;
    switch (colorMode) {
    case 0:
        rgb = slct ? colours.pick : colours.idle;
        break;
    case 1:
        rgb = colours.subj;
        break;
    case 2:
        rgb = colours.tool;
        break;
    case 3:
        // Marked parts (collisions) stand out flat: no edges, never two-sided.
        if (drawable())
            entry->draw(trfm, int(colours.back), draw, 0);
        return;
    default:
        return;
    }
    drawColored(rgb, draw, GlSettings::instance().gpu > 0);
}

void Part3D::drawColored(uint32_t rgb, uint8_t drawMode, bool edges)
{
    if (!drawable())
        return;
    const int colour = int(rgb);
    if (edges && GlSettings::instance().gpu == 2 && tag == 0 && dim == DimMesh)
        entry->drawTwoSided(colour, colour, trfm, drawMode);
    else
        entry->draw(trfm, colour, drawMode, edges ? 1 : 0);
}

void Part3D::drawPreview(const float m[16], uint32_t rgb)
{
    if (!drawable())
        return;
    entry->drawAt(m, trfm, int(rgb));
}

void Part3D::drawPickColor()
{
    if (!drawable())
        return;
    entry->drawFlat(int(kOpaque | id), trfm);
}

bool Part3D::matchesPickColor(uint32_t colour) const
{
    return drawable() && (kOpaque | id) == colour;
}

void Part3D::pickColorFaces(int& counter)
{
    if (!slct || !drawable())
        return;
    pickFirst = uint32_t(counter);
    pickCount = uint32_t(entry->mesh.faces.size());
    entry->drawPickFaces(counter, trfm);
}

bool Part3D::pickFace(FacePick3D& pick, uint32_t faceId) const
{
    if (!slct || !drawable())
        return false;
    if (faceId <= pickFirst || uint64_t(faceId) > uint64_t(pickFirst) + pickCount)
        return false;
    const uint32_t f = faceId - pickFirst - 1;
    if (f >= entry->mesh.faces.size())
        return false;
    pick.part = id;
    pick.face = int32_t(f);
    entry->mesh.faceTriangle(pick.triangle, f);
    pick.triangle.transform(trfm);
    const Point<3, float>* c = pick.triangle.v;
    pick.normal = gf_cross3f(c[1] - c[0], c[2] - c[0]);
    pick.normal.normalize(1.0f);
    return true;
}

} // namespace bvk
