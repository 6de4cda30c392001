#pragma once

// One layer of the layer store: per-part contours, the planned scan paths and their scan order.

#include "geometry/Contour.h"
#include "geometry/SliceLayers2D.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace bvk {
struct ScanSortOptions;
}

// A point of a scan path in micrometres; flag 1: the laser exposes on the way here (mark),
// anything else (0 jump, 2 first point of a pass) is a jump.
struct LayerScanPoint {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t flag = 0;
};

// The 64-bit tag of a scan path, lowest bits first: part (16), island (16), scan field (8),
// laser slot (8), region (8), line kind (8).
struct ScanTag {
    static uint64_t make(uint16_t part, uint16_t island, uint8_t field, uint8_t slot, uint8_t region,
                         uint8_t kind)
    {
        return uint64_t(part) | uint64_t(island) << 16 | uint64_t(field) << 32 | uint64_t(slot) << 40 |
               uint64_t(region) << 48 | uint64_t(kind) << 56;
    }
    static uint16_t part(uint64_t tag) { return uint16_t(tag); }
    static uint16_t island(uint64_t tag) { return uint16_t(tag >> 16); }
    static uint8_t field(uint64_t tag) { return uint8_t(tag >> 32); }
    static uint8_t slot(uint64_t tag) { return uint8_t(tag >> 40); }
    static uint8_t region(uint64_t tag) { return uint8_t(tag >> 48); }
    static uint8_t kind(uint64_t tag) { return uint8_t(tag >> 56); }
    // (field << 8) | slot: the paths one laser scans.
    static uint16_t slotGroup(uint64_t tag) { return uint16_t(tag >> 32); }
};

struct LayerScanPath {
    uint64_t tag = 0;
    uint32_t colour = 0; // red in the low byte; never stored on disk
    std::vector<LayerScanPoint> points;
    bvk::Primitive<2, 2, int> box;

    // Box from the points (empty without points).
    void updateBox();
};

// Segment painter of the dot player: from, to, colour, height.
using ScanSegmentPainter = void (*)(const LayerScanPoint& from, const LayerScanPoint& to, const uint32_t& colour,
                                    int z);
// The slice view's painter: marks in the path colour while exposures are shown, jumps in the
// jump colour while jumps are shown, as two GL_LINES vertices at height z.
void drawScanSegment(const LayerScanPoint& from, const LayerScanPoint& to, const uint32_t& colour, int z);

class SliceLayer {
public:
    SliceLayer() = default;
    ~SliceLayer();
    SliceLayer(const SliceLayer&) = delete;
    SliceLayer& operator=(const SliceLayer&) = delete;

    std::map<uint16_t, bvk::Contour<2, int>> contours; // by part id
    std::list<LayerScanPath> paths;                    // in planning order
    std::vector<uint64_t> order;                       // scan order as path tags; empty: unknown
    int32_t midHeight = 0;                             // micrometres
    int32_t maxDots = 0;                               // largest point count of one slot group
    bool scratch = false; // a worker's private layer: never shown, so it leaves the display list alone

    // Empties the display list, the contours and the paths; order and heights stay.
    void clear();
    void setMidHeight(int32_t h) { midHeight = h; }
    // Appends empty paths or drops paths from the end until there are n.
    void resizePaths(size_t n);
    // maxDots := the largest per-slot-group sum of point counts (0 without paths).
    int32_t countMaxDots();
    // Every path's colour from its tag under the current colour mode; recount: countMaxDots.
    int32_t refreshColours(bool recount);

    // Slice view drawing on the GUI thread with a current GL context (LayerDraw.cpp).
    void drawContours() const;
    void drawScanDots(size_t dots) const;
    // The dot player without GL: sends the segments of the first `dots` points of every slot
    // group of the display list to the segment painter and returns the laser positions (one per
    // group that stopped inside a path, in group order).
    std::vector<LayerScanPoint> playScanDots(size_t dots) const;

    // order := the paths' tags in scan order under the options (ScanOrder.cpp); empties the
    // display list.
    void sortPaths(const bvk::ScanSortOptions& options);
    // out := the paths in the order of `order`; a tag listed twice gives its paths once, paths
    // whose tag is not listed are left out.
    void buildDisplayOrder(std::vector<LayerScanPath*>& out);

    // Appends the part's contour polylines (bit 0 of flags) or its scan paths' exposed runs to
    // out, in millimetres; out's height := midHeight. True when out holds any polyline.
    bool exportPart(bvk::SliceLayers2D::Layer& out, uint16_t partId, int flags) const;

    // Fills the layer from its files: bit 0 contours, bit 1 scan paths; layer 0: the layer at
    // midHeight. False when a needed file is missing or holds nothing.
    bool load(int flags, int layer);
    // The contours from one contour record file; true when any part was read.
    bool loadContours(const QString& path);
    // The same from bytes. Records are read until the end or the first damaged one; a later
    // record of a part replaces an earlier one.
    bool readContours(const char* data, size_t size);
    // The paths from the bytes of a scan file; a damaged path ends the read, earlier ones stay.
    // True when the layer has a path.
    bool readScanPaths(const char* data, size_t size);
};
