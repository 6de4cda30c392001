/*
 * Manages what an overhang batch owns, its regions and the index over its ground faces, and sets
 * its limits for area and position.
 */
#include "supports/SprtBatch_.h"

#include "params/RebarParam.h"
#include "supports/SprtFaceGrid.h"
#include "supports/SupportFrame.h"

#include <algorithm>

using bvk::SprtBatch_;

SprtBatch_::~SprtBatch_()
{
    gf_disposeAllSprt(regions);
}

const bvk::SprtFaceGrid& SprtBatch_::groundGrid()
{
    // Only the face array is compared here, so code that changes groundFaces must reset
    // m_groundGrid itself, as clear does.
    if (m_groundGrid == nullptr || m_groundGrid->faces() != faces)
        m_groundGrid = std::make_unique<SprtFaceGrid>(faces, groundFaces);
    return *m_groundGrid;
}

const bvk::SprtFaceGrid* SprtBatch_::builtGroundGrid() const
{
    return m_groundGrid != nullptr && m_groundGrid->faces() == faces ? m_groundGrid.get() : nullptr;
}

void SprtBatch_::clear()
{
    faces = nullptr;
    faceIds.clear();
    groundFaces.clear();
    m_groundGrid.reset();
    outlines.clear();
    box.reset();
    gf_disposeAllSprt(regions);
}

float SprtBatch_::minArea() const
{
    const StickParam& param = gf_supportParam();
    // With size 2 and cone 0.5 the tip is 0.5, so the result is 0.25 unless the set's area is
    // larger.
    const float tip = param.rebar.size * param.rebar.cone * 0.5f;
    return std::max(param.area, tip * tip);
}

void SprtBatch_::draw()
{
    for (SprtRegion_* region : regions)
        region->draw();
}

bool SprtBatch_::acceptsPoint(const float xy[2], const float rect[4]) const
{
    return rect[0] <= xy[0] && xy[0] <= rect[2] && rect[1] <= xy[1] && xy[1] <= rect[3];
}
