// Part3D drawing in the layout view and previews, and its colour-id pick passes.

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/Math3D.h"
#include "scene/FacePick3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <algorithm>

namespace bvk {

namespace {

// Part ids have 16 bits, so they never reach the alpha byte: id 5 is drawn as 0xFF000005.
constexpr uint32_t kOpaque = 0xFF000000u;

} // namespace

bool Part3D::drawable() const
{
    return dim != DimGroup && !hide && entry;
}

void Part3D::drawPart()
{
    PartDrawing call;
    if (drawing(call))
        call.draw();
}

// Copies all that the later draw needs, so PartDrawing::draw does not go back to the part record.
bool Part3D::drawing(PartDrawing& out) const
{
    if (!drawable())
        return false;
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
        rgb = colours.back;
        break;
    default:
        return false;
    }
    out.entry = entry;
    std::copy(trfm, trfm + 16, out.trfm);
    out.colour = int(rgb);
    out.mode = draw;
    const int gpu = GlSettings::instance().gpu;
    // Two-sided drawing is kept for mesh parts of tag 0 when gpu is 2; other parts get edges at
    // any positive gpu.
    if (colorMode == 3 || gpu <= 0)
        out.style = 0;
    else
        out.style = gpu == 2 && tag == 0 && dim == DimMesh ? 2 : 1;
    return true;
}

void PartDrawing::draw() const
{
    if (style == 2)
        entry->drawTwoSided(colour, colour, trfm, mode);
    else
        entry->draw(trfm, colour, mode, style);
}

// Takes the colour and mode from the caller and ignores colorMode, so it also draws parts that
// drawing() turns down.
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
    // The range is noted before the counter is handed on, so pickFirst is the id just before this
    // part's first face.
    pickFirst = uint32_t(counter);
    pickCount = uint32_t(entry->mesh.faces.size());
    entry->drawPickFaces(counter, trfm);
}

bool Part3D::pickFace(FacePick3D& pick, uint32_t faceId) const
{
    if (!slct || !drawable())
        return false;
    // With pickFirst 100 and pickCount 12, ids 101 to 112 belong here and 101 is face 0. The sum
    // is taken in 64 bits so that it cannot wrap.
    if (faceId <= pickFirst || uint64_t(faceId) > uint64_t(pickFirst) + pickCount)
        return false;
    const uint32_t f = faceId - pickFirst - 1;
    // The range dates from the last pick pass, so the index is checked again against the mesh as
    // it is now.
    if (f >= entry->mesh.faces.size())
        return false;
    pick.part = id;
    pick.face = int32_t(f);
    entry->mesh.faceTriangle(pick.triangle, f);
    // The triangle is placed before the normal is formed, so the normal follows the part's turn
    // and scale.
    pick.triangle.transform(trfm);
    const Point<3, float>* c = pick.triangle.v;
    pick.normal = gf_cross3f(c[1] - c[0], c[2] - c[0]);
    pick.normal.normalize(1.0f);
    return true;
}

} // namespace bvk
