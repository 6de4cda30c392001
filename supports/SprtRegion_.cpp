#include "supports/SprtRegion_.h"

#include "foundation/WorkSettings.h"
#include "params/RebarParam.h"
#include "supports/SupportFrame.h"

using bvk::SprtRegion_;

SprtRegion_::~SprtRegion_()
{
    SprtRegion_::clear();
}

void SprtRegion_::clear()
{
    gf_disposeAllSprt(pivots);
}

void SprtRegion_::setFlags(uint8_t value)
{
    flags = value;
    const StickParam& param = gf_supportParam();
    meshKind = RebarParam::extendMode(param.rebar, param.solid);
}

void SprtRegion_::rebuildPivots(const float frame[16])
{
    for (SprtPivot_* pivot : pivots) {
        if (!pivot->buildColumn(frame))
            pivot->clear();
    }
    compactPivots();
}

void SprtRegion_::clampToPlatform(TriangleSoup& soup)
{
    for (Primitive<3, 3, float>& t : soup)
        for (Point<3, float>& p : t.v)
            if (p.z < 0.0f)
                p.z = 0.0f;
}

void SprtRegion_::clampedColumns(TriangleSoup& soup) const
{
    // Room for every column at once: the soup is neither copied nor faulted in again per pivot.
    size_t total = soup.size();
    for (const SprtPivot_* pivot : pivots)
        if (pivot != nullptr && pivot->flags != 0)
            total += pivot->column.faces.size();
    soup.reserve(total);
    for (const SprtPivot_* pivot : pivots)
        pivot->appendColumnSoup(soup);
    clampToPlatform(soup);
}

void SprtRegion_::appendInside(Mesh3D out[3], Mesh3D& mesh, const Primitive<3, 2, float>& box) const
{
    if (mesh.faces.empty() || meshKind < 0 || meshKind > 2)
        return;
    mesh.updateBox();
    const Primitive<3, 2, float>& m = mesh.box;
    if (box.x0 <= m.x0 && box.y0 <= m.y0 && box.z0 <= m.z0 && m.x1 <= box.x1 && m.y1 <= box.y1 && m.z1 <= box.z1)
        out[meshKind].append(mesh);
}

void SprtRegion_::collect(Mesh3D out[3], const Primitive<3, 2, float>& box)
{
    TriangleSoup soup;
    clampedColumns(soup);
    if (soup.empty() || meshKind < 0 || meshKind > 2)
        return;
    Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    appendInside(out, mesh, box);
}

void SprtRegion_::columnsMesh(Mesh3D& out) const
{
    TriangleSoup soup;
    clampedColumns(soup);
    out.fromTriangleSoup(soup);
    out.updateBox();
}

bool SprtRegion_::isVisible() const
{
    const SprtSettings& s = SprtSettings::instance();
    if (flags & SprtPivot_::kHand)
        return true;
    if (flags & SprtPivot_::kGrid)
        return s.showGridPivots;
    return s.showEdgePivots;
}
