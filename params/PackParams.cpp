/*
 * Defines the key tables of flat packing and nesting, and works out the rotations that nesting may
 * try. One function builds the part of the table both packings share, and each packing passes its
 * own ranges to it. The angle limits and step of each axis are stored as whole degrees and become
 * radians only in rotationSteps.
 */
#include "params/PackParams.h"

#include "params/ParamKeys.h"

#include <QCoreApplication>

namespace {

// The keys both packings share; the spacing and the two sizes within the packing's own ranges.
auto packKeysIn(ParamRange dist, ParamRange size)
{
    // Captures the ranges by value, because the returned lambda outlives this call's parameters.
    return [=](auto& r, auto& v) {
        v.real("dist", r.dist, 1.f, dist);
        v.real("height", r.height, 0.f, size);
        v.real("margin", r.margin, 0.f, size);
        v.flag("orient", r.orient);
        v.flag("hole", r.hole);
    };
}

// Has no limits, so finite values read through readPackKeys stay as the file gives them.
const auto packKeys = packKeysIn({}, {});

const auto flatKeys = [](auto& r, auto& v) {
    packKeysIn({0.0, 999.9}, {0.0, 999.9})(r, v);
    v.real("tiny", r.tiny, 10.f, {0.0, 999.9});
    v.real("cover", r.cover, 1.5f, {0.0, 999.9});
    v.integer("angle", r.angle, 10, {5, 90});
};

const auto axisKeys = [](auto& r, auto& v) {
    v.integer("nega", r.nega, -90, {-180, 0});
    v.integer("posi", r.posi, 90, {0, 180});
    v.integer("step", r.step, 45, {0, 90});
};

const auto nestKeys = [](auto& r, auto& v) {
    packKeysIn({0.5, 99.9}, {0.0, 100.0})(r, v);
    v.record(gf_indexedKeyPrefix("angle", 1).constData(), r.axisX);
    v.record(gf_indexedKeyPrefix("angle", 2).constData(), r.axisY);
    v.record(gf_indexedKeyPrefix("angle", 3).constData(), r.axisZ);
    v.real("precs", r.precs, 0.1f, {0.05, 1.0});
    v.flag("moveZ", r.moveZ);
    v.flag("lazyXY", r.lazyXY);
};

} // namespace

LAM_PARAM_KEYS(bvk::PknestAxis, axisKeys)

namespace bvk {

void PackBaseParam_::writePackKeys(KeyValueConfig& config, const std::string& prefix) const
{
    gf_writeKeys(*this, config, prefix, packKeys);
}

void PackBaseParam_::readPackKeys(KeyValueConfig& config, const std::string& prefix)
{
    gf_readKeys(*this, config, prefix, packKeys);
}

PkflatParam::PkflatParam() : PackBaseParam_(PackFlat)
{
    readDefaults();
}

// Names Parameter as the base and not PackBaseParam_, since the table itself already lists the
// five shared keys.
LAM_PARAM_SET_KEYS(PkflatParam, Parameter, flatKeys)

PknestParam::PknestParam() : PackBaseParam_(PackNest)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(PknestParam, Parameter, nestKeys)

void PknestParam::rotationSteps(const PknestAxis& axis, std::vector<float>& out)
{
    out.clear();
    int first = 0;
    int last = 0;
    if (axis.step > 0) {
        // Integer division truncates towards zero: -100 to 100 with step 45 gives -2 to 2, hence
        // the angles 0, -90, -45, 45 and 90 degrees.
        first = axis.nega / axis.step;
        last = axis.posi / axis.step;
    }
    out.push_back(0.f);
    // 64-bit index: a last index of INT_MAX must not wrap.
    for (long long i = first; i <= last; ++i) {
        const long long degrees = i * axis.step;
        // Zero already stands at the front and must not be listed twice.
        if (degrees != 0)
            out.push_back(float(double(degrees) * 0.01745329252));
    }
}

void PknestParam::init(float partHeight, float spacing, float edgeMargin)
{
    height = partHeight;
    dist = spacing;
    margin = edgeMargin;
    orient = false;
    hole = false;
    // The step of 0 makes rotationSteps return the single angle 0, whatever the two limits are.
    for (PknestAxis* axis : {&axisX, &axisY, &axisZ})
        *axis = PknestAxis{-1, 1, 0};
    precs = 0.1f;
    moveZ = false;
    lazyXY = false;
}

} // namespace bvk

QString gf_packParamLabel(int index)
{
    // These literals are also the keys of the translation lookup, so a changed text no longer
    // finds its existing translation.
    static const char* const labels[] = {
        QT_TRANSLATE_NOOP("QObject", "排样间距"), QT_TRANSLATE_NOOP("QObject", "零件高度"),
        QT_TRANSLATE_NOOP("QObject", "贴边余量"), QT_TRANSLATE_NOOP("QObject", "最优取向"),
        QT_TRANSLATE_NOOP("QObject", "旋转步距"), QT_TRANSLATE_NOOP("QObject", "保留内孔"),
    };
    return gf_translatedLabel(labels, index);
}
