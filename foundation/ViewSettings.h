#pragma once

// Settings groups of the OpenGL views: gl, grid, axis and base, and the run-time view flags.

#include <QByteArray>

#include <atomic>
#include <cstdint>

class KeyValueConfig;

// Group "gl": camera, mouse response, rendering quality, preview size, picking.
struct GlSettings {
    float cam2_dist = 0.f;
    float cam3_dist = 0.f;
    float zoom = 0.f;
    float move = 0.f;
    float turn = 0.f;
    int32_t viewMode = 0; // 0 layout, 1 slice contours, 2 scan paths
    int32_t gpu = 0;
    int16_t prvw_size = 0;
    int8_t bit = 0;
    bool mouse = false;
    bool measureDist = false;
    bool showPreview = false;
    // The busy flag: a background job is changing the scene, so the views skip painting. Set on
    // the GUI thread, cleared by the job's commit on the job thread.
    std::atomic<bool> sceneBusy{false};
    // OpenGL clip-plane equation A, B, C, D; applied only while D < 0.
    double clipPlane[4] = {0, 0, 0, 0};

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static GlSettings& instance();
};

// Group "grid": colour of the platform ruler.
struct GridSettings {
    uint32_t color = 0;
    bool showRuler = false;

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static GridSettings& instance();
};

// Group "axis": axis colours.
struct AxisSettings {
    uint32_t clrX = 0;
    uint32_t clrY = 0;
    uint32_t clrZ = 0;
    // Keeps markers at a constant screen size; set by each view before painting.
    float markerScale = 0.f;
    float axisLength = 0.f;
    bool showAxes = false;
    bool arrows = false;

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static AxisSettings& instance();
};

// Group "base": platform colours.
struct BaseSettings {
    uint32_t idle = 0;
    uint32_t actv = 0;
    uint32_t bolt = 0;
    uint32_t warn = 0;
    uint32_t bid = 0;
    uint32_t logoTexture = 0;
    float logoAspect = 0.f;
    float logoSize = 0.f;       // mm
    float plateThickness = 0.f; // mm

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static BaseSettings& instance();
};

// Run-time pick and display flags that operations and support tools set for the layout view.
struct ViewState {
    uint8_t multiSelect = 0;
    uint8_t pickCursor = 0;
    uint8_t supportMode = 0;
    uint8_t supportHand = 0;
    uint8_t faceEvents = 0;
    uint8_t facePick = 0;
    uint8_t pointPick = 0;
    uint8_t edgePick = 0;

    // facePick keeps its value.
    void reset();
    bool isPicking() const { return multiSelect || pickCursor; }

    static ViewState& instance();
};
