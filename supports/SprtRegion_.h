#pragma once

// A group of pivots of one kind (outline, hand or grid) whose columns go into one output mesh.

#include "geometry/Mesh3D.h"
#include "supports/SprtPivot_.h"

#include <cstdint>
#include <vector>

namespace bvk {

class SprtRegion_ : public virtual SprtRootData_
{
public:
    uint8_t flags = SprtPivot_::kGrid; // 0x04 outline, 0x10 hand, 0x20 grid
    int32_t meshKind = 0;              // output mesh 0, 1 or 2 of the columns
    uint32_t id = 0;
    std::vector<SprtPivot_*> pivots; // owned

    SprtRegion_() = default;
    SprtRegion_(const SprtRegion_&) = delete;
    SprtRegion_& operator=(const SprtRegion_&) = delete;

    virtual ~SprtRegion_();
    // Every pivot cleared and deleted.
    virtual void clear();
    // Stores the flags; meshKind from the current parameter set's rod and solid switch.
    virtual void setFlags(uint8_t value);
    // Builds every pivot's column; pivots that cannot be built are cleared and deleted.
    virtual void rebuildPivots(const float frame[16]);
    // Whether each pivot's column depends on that pivot alone, so that the columns may be built
    // in parallel before rebuildPivots.
    virtual bool columnsApart() const { return true; }
    // The columns, clamped to z >= 0, appended to out[meshKind] when they lie inside box.
    virtual void collect(Mesh3D out[3], const Primitive<3, 2, float>& box);
    // The visible region's pivots (GUI thread, context current).
    virtual void draw();
    // Deletes and removes the void pivots (flags 0) and empty entries; the rest keep order.
    void compactPivots();
    // Of two live pivots whose tops are closer than mdist in x and y and whose columns share
    // height, one is cleared: grid regions win, else the pivot that beats the other.
    void mergeNearPivots(SprtRegion_& other);
    // The same within the region; grid regions are left alone.
    void mergeNearPivots();

    // out := the columns, clamped to z >= 0, without the box test.
    void columnsMesh(Mesh3D& out) const;
    // Hand regions always; grid regions while grid pivots are shown; others while edge
    // pivots are shown.
    bool isVisible() const;

protected:
    // Feet reach below the platform by the extension; the platform cuts them.
    static void clampToPlatform(TriangleSoup& soup);
    // mesh, its box updated, goes to out[meshKind] when it lies inside box.
    void appendInside(Mesh3D out[3], Mesh3D& mesh, const Primitive<3, 2, float>& box) const;

private:
    void clampedColumns(TriangleSoup& soup) const;
};

} // namespace bvk
