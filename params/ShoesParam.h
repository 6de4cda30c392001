#pragma once

#include "params/Parameter.h"

namespace bvk {

// Shoe-mould hollowing (type HollowShoes): the shell, the hollow cells cut into it, the drain
// holes and the inner holes.
class ShoesParam : public Parameter {
public:
    ShoesParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;

    // Defaults in the key table.
    float angle;    // taper angle, degrees
    float shell;    // shell wall thickness, mm
    float thick;    // top offset, mm
    float space;    // gap between hollow cells, mm
    float size;     // hollow cell size, mm
    float hole_hz;  // drain hole height, mm
    float hole_wxy; // drain hole width, mm
    float side_wxy; // inner hole width, mm
    float side_dis; // inner hole spacing, mm
    float error;    // intersection tolerance, mm
    float min_area; // area tolerance, mm2
    uint8_t shape;  // hollow cell shape, the index of the editor's list
    bool altern;    // alternate the drain holes
    bool side_max;  // inner holes pass all the way through
};

} // namespace bvk
