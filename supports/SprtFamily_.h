#pragma once

// What every support family's generator shares: one generator for the process, the family's
// support object class, and the family's own copy of its parameter set, which setSupportParam
// makes the current support parameter set.

#include "supports/SprtGenerator_.h"
#include "supports/SupportFrame.h"

#include <memory>

namespace bvk {

template <class Generator, class Part, class Param>
class SprtFamily_ : public SprtGenerator_
{
public:
    // Created on first use, destroyed at exit.
    static Generator* instance()
    {
        static std::unique_ptr<Generator> one(new Generator);
        return one.get();
    }
    // The family's own parameter set (gf_familyParam: the family's grid reads the same object).
    static Param& ownParam() { return gf_familyParam<Param>(); }

    SprtPart_* newSupportPart() override { return new Part; }

protected:
    // The family's own set made current, columns drawn two-sided or not, the support frame
    // turned by angle (radians) about its centre.
    static void makeCurrent(bool twoSided, float angle)
    {
        SupportContext& context = gf_supportContext();
        context.currentSupportParam = &ownParam();
        context.twoSidedColumns = twoSided;
        context.frameAngle = angle;
        setSupportFrame(context.frameCentre);
    }
};

} // namespace bvk
