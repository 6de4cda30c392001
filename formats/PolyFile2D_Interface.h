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
    // Thickness and preview step from the layer heights, then the stack into the cache file.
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
};

} // namespace bvk
