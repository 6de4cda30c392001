#pragma once

// One overhang area of a support object with the regions that carry it.

#include "supports/SprtFace.h"
#include "supports/SprtRegion_.h"

#include <cstdint>
#include <list>
#include <vector>

namespace bvk {

class SprtBatch_ : public virtual SprtRootData_
{
public:
    const SprtFace* faces = nullptr; // the owning support object's faces
    uint32_t id = 0;
    std::vector<int> faceIds;      // the overhang faces
    std::vector<int> groundFaces;  // up faces under the batch's box
    std::list<std::vector<OutlinePoint>> outlines;
    std::vector<SprtRegion_*> regions; // owned
    Primitive<3, 2, float> box;

    SprtBatch_() = default;
    SprtBatch_(const SprtBatch_&) = delete;
    SprtBatch_& operator=(const SprtBatch_&) = delete;

    // Deletes regions a missed clear left behind.
    virtual ~SprtBatch_();
    // Forgets the faces, empties every list and the box; regions cleared and deleted.
    virtual void clear();
    // The smallest area worth supporting: the set's area, or the tip's half width squared.
    virtual float minArea() const;
    virtual void buildInner() = 0;
    virtual void buildOutline() = 0;
    virtual void draw();
    // xy inside the rectangle (min x, min y, max x, max y), border included.
    virtual bool acceptsPoint(const float xy[2], const float rect[4]) const;
};

} // namespace bvk
