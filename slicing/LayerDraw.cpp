// Slice view drawing of one layer: GUI thread, GL context current, model scaled to millimetres
// by the caller. The dot counting is SliceLayer::playScanDots; only the GL calls live here.

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "scene/GlHelpers.h"
#include "slicing/LayersManager.h"
#include "slicing/Slicer2D.h"

#include <GL/gl.h>

namespace {

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
// ignored.
void setColour(uint32_t c)
{
    glColor3ub(GLubyte(c & 0xff), GLubyte((c >> 8) & 0xff), GLubyte((c >> 16) & 0xff));
}

} // namespace

// Only emits vertices, so it has to run between glBegin(GL_LINES) and glEnd(). The flag of the end
// point decides the kind of segment: 1 is a path, anything else a jump, each with its own view
// switch.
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
    // Runs inside the open glBegin(), where only vertex and attribute calls are allowed; the
    // markers therefore wait until after glEnd().
    const std::vector<LayerScanPoint> positions = playScanDots(dots);
    glEnd();
    if (positions.empty())
        return;
    // Without this, lines already drawn could hide the markers.
    glClear(GL_DEPTH_BUFFER_BIT);
    setColour(PartSettings::instance().tool); // the seventh part colour marks the lasers
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const float scale = AxisSettings::instance().markerScale;
    for (const LayerScanPoint& p : positions)
        gf_glMarker(bvk::Point<2, int>(p.x, p.y), midHeight, scale);
}

namespace bvk {

void Slicer2D::draw()
{
    if (currentLayer) {
        glLineWidth(2.f);
        glPushMatrix();
        // Layer coordinates are integer micrometres. The distance line below is drawn after
        // glPopMatrix() because its points are already in millimetres.
        glScalef(0.001f, 0.001f, 0.001f);
        if (g_sliceViewMode.load() == 1)
            currentLayer->drawContours();
        else if (shownDots > 0)
            currentLayer->drawScanDots(size_t(shownDots));
        glPopMatrix();
    }
    const Point<3, float>& first = distPoints[0];
    // The second point takes precedence; the third serves as the end while the second is not set.
    const Point<3, float>& end = isDistPointSet(distPoints[1]) ? distPoints[1] : distPoints[2];
    if (!g_sliceDistTool.load() || !isDistPointSet(first) || !isDistPointSet(end))
        return;
    glClear(GL_DEPTH_BUFFER_BIT);
    glLineWidth(3.f);
    glColor3ub(255, 255, 255);
    glBegin(GL_LINES);
    glVertex3f(first.x, first.y, first.z);
    glVertex3f(end.x, end.y, end.z);
    glEnd();
}

} // namespace bvk
