#pragma once

// Flat packing on a platform built for the test: the platform, the packing settings and the
// current packing parameters back to known values.

#include "geometry/PackKeepOut.h"
#include "operations/PackFlat2D.h"
#include "operations/PackRasters.h"
#include "params/PackParams.h"
#include "scene/Bench3D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationFixtures.h"

#include <vector>

struct PackPlatform {
    int numX = 1;
    int numY = 1;
    float size = 140.f; // plate side
    bool single = true;
    float extrem = 0.f; // plate-gap band width
    int shape = 0;
    float fillet = 0.f;
    std::vector<bvk::Point<3, float>> bolts; // x, y and radius
    float boltRadius = 5.f;
};

// The platform, settings for the whole of it (bolts avoided, compact search) and the
// default parameters with the given cell edge and angle step.
inline bvk::Bench3D* gf_setPackPlatform(const PackPlatform& p, float dist = 1.f, int angle = 10)
{
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bvk::BenchParam& param = bench->param;
    param.resetDefaults();
    param.numX = p.numX;
    param.numY = p.numY;
    param.sizeX = param.sizeY = p.size;
    param.gapX = param.gapY = 0.f;
    param.single = p.single;
    param.extrem = p.extrem;
    param.shape = int8_t(p.shape);
    param.fillet = p.fillet;
    param.radius = p.boltRadius;
    param.bolts = p.bolts;
    bench->rebuild();
    bvk::PackSettings& s = bvk::PackSettings::instance();
    s = bvk::PackSettings();
    s.setArea(0.f, 0.f);
    bvk::PkflatParam flat;
    flat.dist = dist;
    flat.angle = angle;
    bvk::PackFlat2D::setParam(&flat);
    return bench;
}

class PackTest : public OperationTest
{
protected:
    void SetUp() override
    {
        OperationTest::SetUp();
        setPlatform(PackPlatform());
        gf_packKeepOuts().clear();
    }
    void TearDown() override
    {
        gf_packKeepOuts().clear();
        bvk::PackEngineState::instance().platform = nullptr;
        hub->threadCount = 2;
        setPlatform(PackPlatform());
        OperationTest::TearDown();
    }
    static bvk::Bench3D* setPlatform(const PackPlatform& p, float dist = 1.f, int angle = 10)
    {
        return gf_setPackPlatform(p, dist, angle);
    }
    // A box part lo..hi, selected with the others already selected.
    Part3D* addBox(const P3& lo, const P3& hi, const char* name)
    {
        Part3D* part = addMesh(boxMesh(lo, hi), name);
        if (part)
            PartsManager::setSelected(part->id, true);
        return part;
    }
};
