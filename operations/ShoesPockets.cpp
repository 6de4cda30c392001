// The pocket and hole stages of the shoe hollowing. Not built yet: each stage adds nothing, so a
// run ends with an empty hollow mesh, which the job reports and never stores.

#include "operations/ShoesPart3D.h"

namespace bvk {

void ShoesPart3D::EvacNode_3D::prepareHoleShapes()
{
    sideHoleDiamond.clear();
    sideHoleNotches.clear();
    sideHoleBaseNotches.clear();
    sideHoleBase.clear();
}

void ShoesPart3D::computeCellHeights()
{
    topFaces.clear();
}

void ShoesPart3D::buildPockets(Mesh3D&, std::list<std::vector<Point<2, int>>>& rings)
{
    rings.clear();
}

void ShoesPart3D::buildSideHoles(Mesh3D&) {}

void ShoesPart3D::buildFloorAndLeaks(Mesh3D&, Mesh3D&, const std::list<std::vector<Point<2, int>>>&) {}

void ShoesPart3D::appendKeptFaces(Mesh3D&) {}

} // namespace bvk
