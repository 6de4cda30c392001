#pragma once

#include "geometry/Point.h"
#include "geometry/Primitive.h"
#include "params/Parameter.h"

#include <string>
#include <vector>

namespace bvk {

// Build platform (type WorkBench): a grid of numX x numY plates (scan fields) with gaps,
// its height, shape, scanners, tolerances, field order and fixing screws. Millimetres.
class BenchParam : public Parameter {
public:
    BenchParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;
    // The base reset, then a single 140 x 140 x 120 square plate; the gaps stay.
    void resetDefaults() override;

    // A 1 x 1 platform is single; a single platform has no gaps.
    void fixSingle();
    // Centred on the origin in X and Y, from Z = 0 to sizeZ.
    Primitive<3, 2, float> box() const;
    // Of the whole grid; a round plate is the ellipse inside it.
    float area() const;
    // Whether one scanner reaches across the plates, so parts must be given scan fields.
    bool checkBorder() const;
    // Order of two coordinates: 0 ascending, 1 descending, 2 farther from the centre first.
    bool precedes(int a, int b) const;
    bool isMultiPlate(bool force) const;

    std::vector<Point<3, float>> bolts; // screws: x, y and the radius in z
    std::string image;                  // carried unchanged
    // Sizes, gaps and counts keep their values when their keys are missing.
    float sizeX = 0.f;
    float sizeY = 0.f;
    float sizeZ = 0.f;
    float gapX = 0.f;
    float gapY = 0.f;
    int32_t numX = 0;
    int32_t numY = 0;
    // The defaults of the rest are in the key table.
    float radius;
    float extrem;
    float powder;
    float fillet;
    float scrap;
    float scope;
    bool single;
    bool pvxy;
    bool exsprt;
    bool boundary;
    bool exclip;
    int8_t shape; // 0 square, 1 round
    int8_t galva; // scanners per plate
    int8_t order;
    int8_t dynam; // 0 off, 1 global, 2 automatic, 3 manual

private:
    // Of the whole grid: plates and the gaps between them.
    float extentX() const;
    float extentY() const;
    // |numX| + |numY| in 64 bits, so that extreme counts cannot overflow.
    long long plateSum() const;
};

} // namespace bvk
