/*
 * Describes reinforcing rods and column supports through key tables that name each setting's key,
 * member, default and range once, so reading, writing and defaults agree. The rod's table is
 * nested in the rebar set's, and the stick set adds its own keys on top. The rest derives values
 * from those settings and captions them.
 */
#include "params/RebarParam.h"

#include "params/ParamKeys.h"

#include <cmath>

namespace {

const auto rodKeys = [](auto& r, auto& v) {
    v.real("size", r.size, 1.f, {0.1, 99.99});
    v.real("cone", r.cone, 0.5f, {0.1, 1.0});
    v.real("height", r.height, 1.f, {0.1, 99.99});
    v.real("extend", r.extend, 0.05f, {0.0, 99.99});
    v.integer("edges", r.edges, 4, {2, 99});
};

const auto rebarKeys = [](auto& r, auto& v) { v.record("", r.rebar); };

const auto stickKeys = [](auto& r, auto& v) {
    v.real("angle", r.angle, 55.f, {0.0, 89.9});
    v.real("space", r.space, 1.5f, {0.0, 99.99});
    v.real("area", r.area, 0.1f, {0.0, 99.99});
    v.real("mdist", r.mdist, 0.6f, {0.0, 99.99});
    v.real("hitz", r.hitz, 2.f, {0.0, 99.99});
    v.integer("egoffs", r.egoffs, 0, {0, 99990});
    v.integer("outin", r.outin, 0, {0, 99990});
    v.flag("solid", r.solid);
    v.flag("adjoin", r.adjoin);
};

} // namespace

LAM_PARAM_KEYS(bvk::RebarSettings, rodKeys)

namespace bvk {

void RebarSettings::resetDefaults()
{
    gf_readRecordDefaults(*this);
}

RebarParam::RebarParam() : Parameter(ExtraRebar)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(RebarParam, Parameter, rebarKeys)

int RebarParam::extendMode(const RebarSettings& rod, bool solid)
{
    // Decided before solid is looked at, so a flat rod gives 2 on solid supports too.
    if (rod.edges == 2)
        return 2;
    if (rod.edges == 4)
        return 0;
    return solid ? 0 : 1;
}

StickParam::StickParam() : RebarParam(StickSuprt)
{
    // The protected RebarParam constructor reads no defaults, and the stick members hold no value
    // until this call.
    readDefaults();
}

LAM_PARAM_SET_KEYS(StickParam, RebarParam, stickKeys)

void StickParam::assignStick(const StickParam& other)
{
    gf_assignOwnFields(*this, other);
}

float StickParam::negSinAngle() const
{
    // Degrees to radians first: the default 55 gives about -0.819.
    return float(-std::sin(double(angle) * 0.01745329252));
}

// Compares half the width lost over the cone, plus 0.001, with the cone height: size 1 and cone
// 0.5 give 0.251, so a height of 0.25 is too steep and 1 is not.
bool StickParam::tiltTooSteep(const RebarSettings& rod)
{
    // Single precision throughout, so the editors' warning matches the stored floats.
    return (1.f - rod.cone) * rod.size * 0.5f + 0.001f > rod.height;
}

} // namespace bvk

QString gf_supportParamLabel(int index)
{
    // The position is the index callers pass, so inserting an entry would shift the captions after
    // it.
    static const char* const labels[] = {
        QT_TRANSLATE_NOOP("QObject", "支撑最小长度"), QT_TRANSLATE_NOOP("QObject", "节点间距"),
        QT_TRANSLATE_NOOP("QObject", "零件避让"),     QT_TRANSLATE_NOOP("QObject", "外围延申"),
        QT_TRANSLATE_NOOP("QObject", "基本设置"),     QT_TRANSLATE_NOOP("QObject", "切片层厚"),
        QT_TRANSLATE_NOOP("QObject", "零件支点"),     QT_TRANSLATE_NOOP("QObject", "肋片角度"),
        QT_TRANSLATE_NOOP("QObject", "肋片宽度"),     QT_TRANSLATE_NOOP("QObject", "支撑厚度"),
        QT_TRANSLATE_NOOP("QObject", "旋转角度"),
    };
    return gf_translatedLabel(labels, index);
}
