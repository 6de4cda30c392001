#pragma once

#include "geometry/Polyline.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ByteReader;
class ByteWriter;

// Scan path of one part in one layer, as the scan-path stage hands it over.
struct PartScanPath {
    struct PathPoint {
        int32_t x = 0; // micrometres
        int32_t y = 0;
        uint8_t code = 0; // 1 continues the current piece, anything else starts a new one
    };

    int16_t tag = 0;
    uint8_t flag = 0; // two-point pieces stay polylines when set
    std::vector<PathPoint> points;
};

namespace bvk {

struct Mesh3D;

// An imported or cached slice stack: float polylines in millimetres per layer height.
struct SliceLayers2D
{
    struct Layer {
        std::vector<Polyline<2, float>> polylines;
        float z = 0.0f;

        // Moves p to the end of the list, scaled by factor, and leaves p empty for reuse (tag 0,
        // kind 1). A closed loop (6, 10) under 3 points or anything else under 2 is dropped.
        // Factors below 0.001 in magnitude or within 1e-6 of 1 leave the coordinates as read.
        void addPolyline(Polyline<2, float>& p, float factor);
        // One hatch polyline (kind 0) of the segment ends in order, tagged with id's low 16 bits;
        // the segments are scaled in place under the addPolyline rule. Nothing for no segment.
        void addHatches(std::vector<Primitive<2, 2, float>>& segments, int id, float factor);
    };

    std::map<int, Layer> layers; // ascending ids are ascending heights
    float thickness = 0.0f; // mm (files and previews)
    int32_t step = 1;  // preview step: max(1, layer count / 200)
    uint8_t flag = 0;  // owner's flag, moved only by swap

    void swap(SliceLayers2D& other) noexcept;
    // The layer with id ++counter (made when missing) at height z; readers start the counter at
    // 0, so layers get ids 1, 2, ... in file order.
    Layer& addLayer(int& counter, float z);
    float firstZ() const;
    // id 0: the stack height (last z - first z + thickness); else that layer's z, 0 when absent.
    float layerZ(int id) const;
    // First and last layer id; (1, 1) without layers.
    void idRange(int32_t out[2]) const;
    // Refreshes every polyline box; out spans them in x and y and the layer heights in z.
    void box3d(Primitive<3, 2, float>& out);
    // 2 with layers, else 3 for a present mesh, else 0.
    uint8_t dataKind(const Mesh3D& mesh) const;
    // Orients closed polylines by their kind (CLI import).
    void orientByKind();
    // Sets kinds from closure and orientation (SLC import).
    void classifyByOrientation();
    void closeAll();
    // Thickness from the most frequent layer gap; false below two layers.
    bool detectThickness();
    double volume(bool shell) const;

    // Reads the cache file of name: 3 into mesh, 2 into this stack, 0 nothing.
    uint8_t loadBlobFile(Mesh3D& mesh, const std::string& name);
    // The same on a blob in memory. Short, malformed or lying blobs give 0 with an empty
    // mesh and no layers.
    uint8_t loadBlob(Mesh3D& mesh, const char* data, size_t size);
    uint8_t loadBlob(Mesh3D& mesh, const std::string& bytes) { return loadBlob(mesh, bytes.data(), bytes.size()); }
    // Writes the slice blob to the cache file of name (a digest); unless force, a file of the
    // blob's size is taken as written.
    bool saveBlobFile(const std::string& name, bool force) const;
    size_t blobSize() const;
    // Layer count and layers; the caller writes tag and thickness.
    bool writeBlobBody(ByteWriter& out) const;
    // Tag, thickness and body.
    bool toBlob(std::string& out) const;

private:
    bool readBlobBody(ByteReader& in);
    void updateStep();
};

} // namespace bvk

// Adds dz to every layer height and returns the last layer's new height; |dz| < 0.001
// changes nothing. Without a change or without layers the result is 0.001.
float gf_shiftLayerHeights(std::map<int, bvk::SliceLayers2D::Layer>& layers, float dz);
// Surface-area estimate of a stack in mm^2.
double gf_layersAreaAndLength(const bvk::SliceLayers2D& stack);
// Outline points for a convex-hull preview: first and last layers half a thickness beyond
// their heights, and every layer whose id is a multiple of every (none other when every < 1).
void gf_extrudeLayers(const bvk::SliceLayers2D& stack, std::vector<bvk::Point<3, float>>& out, int every);
// Appends one part's scan path to a layer.
void gf_layersToContours(bvk::SliceLayers2D::Layer& layer, const PartScanPath& path);
