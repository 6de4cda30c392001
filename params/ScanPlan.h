#pragma once

#include "foundation/KeyValueConfig.h"

#include <cstdint>
#include <string>
#include <vector>

// Layer region served by a plan of the slice plan: 0 initial layers, 1 support, 2 part,
// 3 up-skin, 4 down-skin, 5 inner fill.
using ScanRegion = int8_t;

// Fill (hatch) settings. Lengths in micrometres, angles in degrees.
struct FillPlan {
    std::vector<float> aglist; // angles of the cycling modes
    int32_t size = 10000;
    int32_t dist = 100;
    int32_t ovlap = 0;
    int32_t belt = 0;
    int32_t strip = 0;
    float angle = 66.667f;
    float stub = 2.5f;
    float windy = 0.f;
    uint16_t split = 0;
    int8_t cell = 0;   // 0 checkerboard, 1 honeycomb, 2 octagon, 3 lines, 4 stripes, 5 optimal
    int8_t next = 0;   // layer to layer: 0 rotate, 1 random, 2 perpendicular, 3 constant, 4 cycle
    int8_t poly = 1;   // contour start: 0 rotating, 1 random
    int8_t opthin = 0;
    int8_t multi = 0;  // pass to pass, as next
    int8_t sort = 0;
    int8_t aglstp = 1; // layers per angle step

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    // Radians, reduced to [0, pi) except in the cycling mode.
    float hatchAngle(int layer) const;
    float passAngle(int layer, int pass) const;
    int contourOffset() const;
    bool cellModeAbove2() const;
};

// Transition between contour and fill.
struct MaskPlan {
    int32_t dist = 80;
    int32_t offn = 1;
    int8_t mode = 0;       // 0 none, 1 offset, 2 fill
    int8_t freq = 0;       // 0 all layers; 1, 2 by layer parity
    int8_t first_cntr = 1; // 1 contour, 2 fill, 3 inner fill
    bool smpl_vert = false;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    bool isActive() const;
};

struct LaserScanItem {
    float power = 100.f;
    float speed = 1000.f;
    float ringx = 0.f;
    int8_t repeat = 1;
    bool skyw = false;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
};

struct ScanPlan {
    FillPlan fill;
    MaskPlan mask;
    LaserScanItem hatch;
    LaserScanItem outer;
    LaserScanItem inner;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
    void assign(const ScanPlan& other);

    // The dynamic split is set but below size / dist.
    bool countBelowRatio() const;
};

struct ShellPlan {
    LaserScanItem laser;
    int32_t thick = 0;
    int32_t ovlap = 0;
    int32_t freq = 0;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
};

// Part body (regions 2 and 5).
struct NormalPlan : ScanPlan {
    ShellPlan shell;
    float fast_area = 0.f;
    int8_t skin_mask = 0; // 0 off, 1 contour, 2 fill
    bool whole_cntr = false;
    bool fast_rect = false;

    // Leaves whole_cntr false whatever the text holds.
    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;

    bool maskModesDiffer() const;
};

// Supports (region 1).
struct SupportPlan : ScanPlan {
    int8_t freq = 2;
    bool solid = false;
    bool scrap = false;
    bool link = false;
    bool noskn = false;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
};

// Up-skin (region 3) and down-skin (region 4).
struct SkinPlan : ScanPlan {
    int32_t refer = 0; // 0 switches the plan off
    int32_t ovlap = 0;
    int32_t scrap = 100;
    int32_t offdis = 0;
    float length = 2.f;
    float area = 0.1f;
    int32_t wthin = 100;
    bool expoly = false;
    bool exfill = false;
    int8_t begdir = 0;

    void readConfig(KeyValueConfig& config, const std::string& prefix);
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
    void assign(const SkinPlan& other);
};

// Mode 1: odd layers, mode 2: even layers, otherwise false.
bool gf_layerParityMatch(int8_t mode, int layer);
