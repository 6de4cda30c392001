// The GL side of the support framework: every call here runs on the GUI thread with the
// context current.

#include "foundation/WorkSettings.h"
#include "supports/SprtPivot_.h"
#include "supports/SprtRegion_.h"
#include "supports/SupportFrame.h"

#include <GL/glew.h>

void gf_pushSupportFrame()
{
    glPushMatrix();
    glMultMatrixf(gf_supportContext().frame);
}

void bvk::SprtPivot_::draw()
{
    if (glBuffer.vao == 0)
        glBuffer.upload(column, true);
    const SprtSettings& s = SprtSettings::instance();
    const uint32_t c = selected ? s.actv : s.idle;
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
    if (gf_supportContext().twoSidedColumns)
        glBuffer.drawTwoSided();
    else
        glBuffer.drawIndexed(glBuffer.faceBuffer);
}

void bvk::SprtRegion_::draw()
{
    if (!isVisible())
        return;
    for (SprtPivot_* pivot : pivots)
        pivot->draw();
}
