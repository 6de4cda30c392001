/*
 * Keeps the process-wide support context and derives from its centre and angle the matrices into
 * and out of the support frame. The angle must be in the context before setSupportFrame runs, as
 * that call only reads it.
 */
#include "supports/SupportFrame.h"

#include "geometry/Math3D.h"
#include "params/RebarParam.h"

#include <algorithm>
#include <cmath>

bvk::SupportContext& gf_supportContext()
{
    static bvk::SupportContext context;
    return context;
}

const bvk::StickParam& gf_supportParam()
{
    static const bvk::StickParam defaults;
    const bvk::StickParam* current = gf_supportContext().currentSupportParam;
    return current != nullptr ? *current : defaults;
}

namespace {

void setIdentity(float m[16])
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

} // namespace

void setSupportFrame(const bvk::Point<2, float>& centre)
{
    bvk::SupportContext& c = gf_supportContext();
    c.frameCentre = centre;
    setIdentity(c.frame);
    gf_rotateAboutZ(c.frame, centre, c.frameAngle);
}

void toSupportFrame(float out[16], const float matrix[16])
{
    const bvk::SupportContext& c = gf_supportContext();
    if (out != matrix)
        std::copy(matrix, matrix + 16, out);
    // The minus sign undoes the frame: at frameAngle 0.5 the part turns by -0.5 about the centre,
    // and the frame matrix turns it back by 0.5 when drawn.
    gf_rotateAboutZ(out, c.frameCentre, -double(c.frameAngle));
}

void supportFrameRotation(float out[16])
{
    const double angle = gf_supportContext().frameAngle;
    if (std::fabs(angle) < 0.001) {
        setIdentity(out);
        return;
    }
    gf_rotationZ(out, -angle);
}
