// Immediate-mode drawing of layer outlines on the GUI thread.

#include "foundation/DateUnitColor.h"
#include "foundation/WorkSettings.h"
#include "geometry/Contour.h"

#include <GL/gl.h>

namespace bvk {

namespace {

// Colours keep red in the low byte.
void setColour(uint32_t c)
{
    // 0x0000ff gives full red without green or blue; the top eight bits are ignored.
    glColor3ub(GLubyte(c & 0xff), GLubyte((c >> 8) & 0xff), GLubyte((c >> 16) & 0xff));
}

} // namespace

void Polyline<2, int>::glDraw(int z) const
{
    // Hatch points are read in pairs as separate segments, so an odd last point is not drawn. A
    // loop gets its closing edge from OpenGL.
    const GLenum mode = kind == kPolylineHatch ? GL_LINES : (isClosed() ? GL_LINE_LOOP : GL_LINE_STRIP);
    glBegin(mode);
    for (const Point<2, int>& p : points)
        glVertex3i(p.x, p.y, z);
    glEnd();
}

void Contour<2, int>::glDraw(const Contour& contour, int16_t tag, int z)
{
    const SliceSettings& s = SliceSettings::instance();
    uint32_t outer = s.nrml_outer;
    uint32_t inner = s.nrml_inner;
    // Tags colour the contour in view 0 only. The step through uint16_t stops sign extension: tag
    // -1 becomes id 65535.
    if (tag != 0 && s.view == 0)
        outer = inner = gf_colorOfId(uint32_t(uint16_t(tag)));
    else if (contour.flag == 0)
        outer = inner = s.sprt_hatch;

    for (const Polygon<2, int>& polygon : contour.polygons) {
        setColour(outer);
        polygon.outer.glDraw(z);
        setColour(inner);
        for (const Polyline<2, int>& hole : polygon.holes)
            hole.glDraw(z);
    }
    // Set again, because the last polygon left the inner colour current.
    setColour(outer);
    for (const Polyline<2, int>& line : contour.lines)
        line.glDraw(z);
}

} // namespace bvk
