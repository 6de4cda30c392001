#pragma once

// The process-wide values of support design: the current support parameter set, the support
// frame (a rotation about a vertical line through the centre of the parts) and how columns are
// drawn. The generator sets them before a design; workers only read them.

#include "geometry/Point.h"

namespace bvk {

class StickParam;

struct SupportContext {
    // The parameter set of the current family (a StickParam or one of its subclasses).
    StickParam* currentSupportParam = nullptr;
    // Rotation of the support frame about Z, radians.
    float frameAngle = 0.0f;
    // Pivot columns are drawn with both sides lit.
    bool twoSidedColumns = false;
    Point<2, float> frameCentre;
    // Column-major frame matrix: T(centre) * Rz(angle) * T(-centre).
    float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

} // namespace bvk

bvk::SupportContext& gf_supportContext();
// The current support parameter set; without one, a set with the default values, so that no
// framework code reads through a null pointer.
const bvk::StickParam& gf_supportParam();
// A family's own copy of its parameter set type, one per process: the family's setSupportParam
// copies the chosen set into it; the family, its grid and its pivots read it from here.
template <class Param>
Param& gf_familyParam()
{
    static Param own;
    return own;
}

// Stores the centre and rebuilds the frame matrix from the identity with the current angle.
void setSupportFrame(const bvk::Point<2, float>& centre);
// out := the part matrix with the rotation by minus the frame angle about the centre composed
// onto it, so that the part's geometry lands in the support frame. out may be matrix.
void toSupportFrame(float out[16], const float matrix[16]);
// The rotation of directions into the support frame: the identity below 0.001 rad, else the
// pure rotation by minus the angle.
void supportFrameRotation(float out[16]);
// Pushes the GL modelview matrix and multiplies it by the frame matrix (GUI thread, context
// current), so geometry built in the support frame is drawn in place.
void gf_pushSupportFrame();
