// Slice view drawing of one layer: GUI thread, GL context current, model scaled to millimetres
// by the caller. The dot counting is SliceLayer::playScanDots; only the GL calls live here.

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/GlHelpers.h"
#include "slicing/LayersManager.h"

#include <GL/gl.h>

namespace {

void setColour(uint32_t c)
{
    glColor3ub(GLubyte(c & 0xff), GLubyte((c >> 8) & 0xff), GLubyte((c >> 16) & 0xff));
}

} // namespace

void drawScanSegment(const LayerScanPoint& from, const LayerScanPoint& to, const uint32_t& colour, int z)
{
    const SliceSettings& s = SliceSettings::instance();
    if (to.flag == 1) {
        if (!s.showPaths)
            return;
        setColour(colour);
    } else {
        if (!s.showJumps)
            return;
        setColour(s.nrml_jump);
    }
    glVertex3i(from.x, from.y, z);
    glVertex3i(to.x, to.y, z);
}

void SliceLayer::drawContours() const
{
    for (const auto& c : contours)
        bvk::Contour<2, int>::glDraw(c.second, int16_t(c.first), midHeight);
}

void SliceLayer::drawScanDots(size_t dots) const
{
    glBegin(GL_LINES);
    const std::vector<LayerScanPoint> positions = playScanDots(dots);
    glEnd();
    if (positions.empty())
        return;
    glClear(GL_DEPTH_BUFFER_BIT);
    setColour(PartSettings::instance().tool); // the seventh part colour marks the lasers
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const float scale = AxisSettings::instance().markerScale;
    for (const LayerScanPoint& p : positions)
        gf_glMarker(bvk::Point<2, int>(p.x, p.y), midHeight, scale);
}
