#include "supports/SprtPivot_.h"

#include "geometry/Math3D.h"
#include "params/RebarParam.h"
#include "supports/SupportFrame.h"

#include <algorithm>
#include <cmath>

using bvk::Point;
using bvk::SprtPivot_;

void SprtPivot_::clear()
{
    glBuffer.release();
    column.clear();
    flags = 0;
}

bool SprtPivot_::reset()
{
    clear();
    return true;
}

void SprtPivot_::findBase(const SprtFaceGrid& ground)
{
    const RebarSettings& rod = gf_supportParam().rebar;
    base = gf_findBase(top, ground, rod.size * rod.cone * 0.5f);
}

void SprtPivot_::findBase(const SprtFace* faces, const std::vector<int>& upFaces)
{
    findBase(SprtFaceGrid(faces, upFaces));
}

bool SprtPivot_::buildColumn(const float frame[16])
{
    if (!column.vertices.empty() && !column.faces.empty())
        return true;
    glBuffer.release();
    column.clear();
    if (flags == 0)
        return false;
    if (columnLength() < gf_supportParam().rebar.height)
        return false;
    TriangleSoup soup;
    makeColumnSoup(soup);
    setColumnSoup(soup, frame);
    return true;
}

Point<3, float> SprtPivot_::endPoint(int kind) const
{
    const RebarSettings& rod = gf_supportParam().rebar;
    if (kind == 2) {
        if (flags & kBaseFixed)
            return base;
        const float z = base.z - rod.extend;
        // A foot on the platform never reaches below it.
        return {base.x, base.y, z < 0.001f ? 0.0f : z};
    }
    if (kind == 0)
        return {top.x, top.y, top.z + rod.extend};
    const float z = top.z + rod.extend - rod.height;
    return {top.x, top.y, std::max(z, base.z)};
}

float SprtPivot_::columnLength() const
{
    if (top.z < base.z + 0.05f)
        return 0.0f;
    const Point<3, float> d = top - base;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

bool SprtPivot_::isShortOnPart() const
{
    return base.z > 0.05f && top.z - base.z < 1.0f;
}

void SprtPivot_::appendColumnSoup(TriangleSoup& soup) const
{
    if (flags != 0)
        column.appendTriangles(soup);
}

void SprtPivot_::setColumnSoup(const TriangleSoup& soup, const float matrix[16])
{
    column.fromTriangleSoup(soup);
    column.transform(matrix);
    column.computeNormals();
}
