#pragma once

// The square grid of columns under tree and truss supports.

#include "geometry/Mesh3D.h"
#include "scene/GlMeshBuffer.h"
#include "supports/SprtFace.h"
#include "supports/SprtRootData_.h"

#include <cstdint>
#include <map>
#include <vector>

namespace bvk {

// The key of a lattice node, (level << 42) ^ (i << 21) ^ j, each index taken as a signed
// 16-bit value: for non-negative indices the key orders nodes by level, then i, then j.
inline int64_t nodeKey(int i, int j, int level)
{
    const uint64_t wi = uint64_t(int64_t(int16_t(i)));
    const uint64_t wj = uint64_t(int64_t(int16_t(j)));
    const uint64_t wl = uint64_t(int64_t(int16_t(level)));
    return int64_t(((wi ^ (wl << 21)) << 21) ^ wj);
}

class SprtGrid_ : public virtual SprtRootData_
{
public:
    // Grid indices; the low 16 bits are used, as signed values.
    struct Cell {
        int32_t i = 0;
        int32_t j = 0;
    };

    std::map<int, LayerBoxes> layerBoxes; // by layer height, micrometres
    GlMeshBuffer glBuffer;
    Mesh3D mesh; // for drawing
    float origin[2] = {0.0f, 0.0f};
    std::map<int, int> columns; // cell key -> the column's top level
    int32_t extent[2] = {0, 0}; // largest i and j after fitting

    SprtGrid_() = default;
    SprtGrid_(const SprtGrid_&) = delete;
    SprtGrid_& operator=(const SprtGrid_&) = delete;
    virtual ~SprtGrid_() = default;

    virtual Point<3, float> nodePoint(int i, int j, int level) const = 0;
    virtual Point<2, float> cellPoint(int i, int j) const = 0;
    virtual void setColumnTop(const Cell& c, float z) = 0;
    virtual void buildNodes() = 0;
    // Layer boxes, columns and mesh emptied, GL buffer released.
    virtual void clear();

    // columns := level 0 for every cell whose 3 x 3 neighbourhood, platformStep apart and taken
    // onto the platform by the frame's rotation and translation, lies on the platform; the
    // other cells are removed, the rest keep their order.
    void keepCellsOnPlatform(std::vector<Cell>& cells, const float frame[16], float platformStep);
    // The layers' boxes (rows, and with bothDirections columns) through the grid origin.
    void buildLayerBoxes(const std::map<int, Contour<2, int>>& layers, bool bothDirections);
    // Whether a straight member from upper down to lower (micrometre half-widths at its two
    // ends) meets a layer between them. Layers above zLimit (micrometres) count only once the
    // member's axis has left the upper end's own width.
    bool blockedBetween(const Point<3, float>& upper, const Point<3, float>& lower, int zLimit, int upperHalfWidth,
                        int lowerHalfWidth) const;

    // Every column at level 0 takes the level of the nearest column above 0 (by cell distance,
    // the first in key order on a tie); nothing without one. Negative levels are left alone.
    void fillMissingTops();

    // i << 16 | (j & 0xffff), as the column map's key.
    static int cellKey(const Cell& c) { return int((uint32_t(c.i) << 16) | (uint32_t(c.j) & 0xffffu)); }
};

} // namespace bvk
