#pragma once

#include "foundation/KeyValueConfig.h"

#include <cstdint>
#include <string>

// Lightweight grid fill of solid regions; lengths in micrometres.
struct LightweightGrid {
    int32_t thick = 0; // solid wall; 0 leaves the grid off
    int32_t width = 1000;
    int32_t dist = 8000;
    float angle = 0.f;
    int32_t hole[3] = {0, 0, 0}; // drain slot X, Y, radius
    uint8_t shape = 1;           // 0 dots, 1 grid, 2 net
    uint8_t objct = 1;           // bits: 1 parts, 2 supports
    bool upskn = false;
    bool dwskn = false;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // Uses the layer thickness of the published settings (foundation/SettingsSnapshot.h).
    bool isActive() const;
};

// Slicing and contour correction of a slice plan; lengths in micrometres unless noted.
struct SliceSection {
    LightweightGrid liwgt;
    float scale[3] = {1.f, 1.f, 1.f};
    float area = 0.02f;   // mm²
    float tiny_len = 0.f; // mm
    int32_t fillet = 0;
    int32_t block = 50000;
    int16_t outin = 50;
    int16_t inout = 50;
    int16_t thin_max = 0;
    int16_t thin_min = 0;
    int16_t miter_limit = 2;
    int16_t smpl_poly = 5;
    int16_t cmps_clip = 100;
    uint16_t erase = 0;
    uint16_t refer = 1;
    uint16_t stit_err = 50;
    uint8_t stit_step = 20;
    uint8_t max_dis = 20;
    uint8_t spare_dis = 20;
    uint8_t vert_precs = 0;
    bool piece = true;
    bool beam_2d = false;
    bool zoom_2d = false;
    int8_t keep_ccw = 0; // bvk::OffsetCompensation: 0 off, 1 safe offset, 2 keep, 3 fit segments

    // A scale factor below 0.001 in magnitude makes the scale X, X, 1.
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
    void setDefaults();
    // Defaults without beam compensation: for parts and cuts without a slice plan.
    void resetDefaults();
    void copyFrom(const SliceSection& other);

    bool thinWallInvalid() const;
    bool scaleIsUniform() const;
};

// Stitching of neighbouring scan fields.
struct ScrapSection {
    int32_t size[2] = {5000, 5000}; // widths in X and Y, micrometres
    float varb = 0.3f;
    float coeff = 2.5f;
    int32_t ovlap = 500;
    int32_t pylap = 2000;
    int8_t mode = 1; // 0 automatic, 1 curve, 2 native
    int8_t wave = 0; // 0 cosine, 1 sawtooth, 2 square, 3 random
    bool verty = false;
    bool randm = false;
    bool sixsm = false;

    // A width of 0 becomes 5000 in X and the X width in Y.
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // Random draws of the stitching line; safe on worker threads.
    float randomShift() const;
    int jitteredWidth(int axis) const;
    int pickWave() const;
};
