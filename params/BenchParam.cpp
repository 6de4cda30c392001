/*
 * Maps the build platform's settings to configuration keys and answers geometric questions about
 * its grid of plates. One key table stands behind the configuration functions, so a newly stored
 * field belongs there. The extents feed both the box and the area, while the plate sum decides
 * whether the grid holds more than one plate.
 */
#include "params/BenchParam.h"

#include "params/ParamKeys.h"

#include <algorithm>
#include <cstdlib>

namespace {

const auto benchKeys = [](auto& r, auto& v) {
    v.fieldList("size", {{0.1, 999.9, 140}, {0.1, 999.9, 140}, {0.1, 9999.9, 120}}, r.sizeX, r.sizeY, r.sizeZ);
    v.fieldList("gap", {{0.0, 999.9}, {0.0, 999.9}}, r.gapX, r.gapY);
    v.fieldList("num", {{1, 6}, {1, 6}}, r.numX, r.numY);
    v.real("radius", r.radius, 5.f, {0.1, 9999.9});
    v.real("extrem", r.extrem, 0.f, {0.0, 9999.9});
    v.real("powder", r.powder, 0.1f, {0.1, 0.99});
    v.real("fillet", r.fillet, 0.f, {0.0, 9999.9});
    // The editor starts at 0.1; 0, the default, stays readable.
    v.real("scrap", r.scrap, 0.f, {0.0, 9999.9});
    v.real("scope", r.scope, 0.f, {0.0, 999.9});
    v.flag("single", r.single);
    v.flag("pvxy", r.pvxy);
    v.flag("exsprt", r.exsprt);
    v.flag("boundary", r.boundary);
    v.flag("exclip", r.exclip);
    v.integer("shape", r.shape, 0, {0, 1});
    v.integer("galva", r.galva, 1, {1, 4});
    v.integer("order", r.order, 0, {0, 2});
    v.integer("dynam", r.dynam, 0, {0, 3});
    v.raw("image", r.image);
    // After "radius": every screw read takes the radius just read.
    v.pairList("bolts", r.bolts, r.radius);
};

} // namespace

namespace bvk {

BenchParam::BenchParam() : Parameter(WorkBench)
{
    // radius to dynam have no initialiser in the header, so the key table must fill them before
    // anything reads them.
    readDefaults();
}

LAM_PARAM_SET_KEYS(BenchParam, Parameter, benchKeys)

void BenchParam::resetDefaults()
{
    Parameter::resetDefaults();
    // Sizes and counts keep their values when their keys are missing, so the base reset alone
    // would not restore them.
    sizeX = 140.f;
    sizeY = 140.f;
    sizeZ = 120.f;
    numX = 1;
    numY = 1;
    shape = 0;
    extrem = 0.f;
    single = true;
}

long long BenchParam::plateSum() const
{
    return std::llabs(numX) + std::llabs(numY);
}

void BenchParam::fixSingle()
{
    // A 1 x 1 grid sums to 2. The flag is raised here but not cleared, and a larger grid that
    // already has it loses its gaps too.
    if (plateSum() <= 2)
        single = true;
    if (single) {
        gapX = 0.f;
        gapY = 0.f;
    }
}

float BenchParam::extentX() const
{
    // Each plate brings a gap and the last gap is taken off: two 140 mm plates 10 mm apart give
    // 150 * 2 - 10 = 290.
    return (gapX + sizeX) * float(numX) - gapX;
}

float BenchParam::extentY() const
{
    return (gapY + sizeY) * float(numY) - gapY;
}

Primitive<3, 2, float> BenchParam::box() const
{
    const float w = extentX();
    const float d = extentY();
    Primitive<3, 2, float> out;
    out.x0 = -w / 2;
    out.y0 = -d / 2;
    out.z0 = 0.f;
    out.x1 = w / 2;
    out.y1 = d / 2;
    out.z1 = sizeZ;
    return out;
}

float BenchParam::area() const
{
    const float rect = extentX() * extentY();
    return shape == 1 ? float(double(rect) * 0.7853981634) : rect;
}

bool BenchParam::checkBorder() const
{
    if (plateSum() <= 2)
        return false;
    return scope > std::max(sizeX, sizeY) - 10.f;
}

bool BenchParam::precedes(int a, int b) const
{
    switch (order) {
    case 0:
        return a < b;
    case 1:
        return a > b;
    // -3 precedes 2, while neither of -2 and 2 precedes the other.
    case 2:
        // In 64 bits: the magnitude of INT_MIN does not fit an int.
        return std::llabs(a) > std::llabs(b);
    default:
        return true;
    }
}

bool BenchParam::isMultiPlate(bool force) const
{
    return plateSum() > 2 && (single || force);
}

} // namespace bvk
