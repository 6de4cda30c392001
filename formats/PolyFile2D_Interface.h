#pragma once

#include "formats/FileXD_Interface.h"
#include "geometry/Primitive.h"
#include "geometry/SliceLayers2D.h"

#include <cstddef>
#include <string>

class ByteWriter;

namespace bvk {

// Base of the slice formats: a load fills layers, a save writes them with the format's options.
class PolyFile2D_Interface : public FileXD_Interface
{
public:
    // Layers a slice file may hold: a build a metre high at 1 µm layers. An empty layer costs
    // far more memory than its few bytes in a file, so a file of more is refused, not read.
    static constexpr size_t kMaxLayers = size_t(1) << 20;

    // Thickness and preview step from the layer heights, then the stack into the cache file. A
    // height or point that is not finite refuses the whole stack.
    void checkData() override;
    // Drops empty layers, sets box and closes the closed polylines; false while no mode is set.
    bool prepareSave() override;
    bool isEmpty() const override { return layers.layers.empty(); }
    // Empties the layer map; thickness, step and box stay.
    void clear() override;
    // The export option text of the format.
    virtual void setOptions(const std::string& options) { (void)options; }

    SliceLayers2D layers;
    Primitive<3, 2, float> box;

protected:
    // Float pairs as the binary slice formats store points, copied as one block where the
    // memory layout is already the file's.
    static void writePoints(ByteWriter& out, const Point<2, float>* points, size_t count);
    // The file is refused whole: no layer stays, the reason goes to the log, the fault is kept.
    void refuse(const QString& reason, LoadFault fault = LoadDamaged);
    // A new layer at z, or null (refused) once the stack holds kMaxLayers.
    SliceLayers2D::Layer* addLayer(int& counter, float z);
};

} // namespace bvk
