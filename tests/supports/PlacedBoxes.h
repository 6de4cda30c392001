#pragma once

// Boxes added to the part store for support runs from Analyse to Generate; release() takes
// them out again.

#include "scene/PartsManager.h"
#include "tests/scene/PlacedPart.h"

#include <QString>

#include <memory>
#include <vector>

namespace supports_test {

struct PlacedBoxes {
    std::vector<std::unique_ptr<PlacedPart>> placed;
    std::vector<bvk::Part3D*> list; // the parts, in the order added
    std::vector<uint16_t> made;     // every store id to remove, support parts included

    // A box from (x, y, z) to (x + sx, y + sy, z + sz) as a new part of the store.
    bvk::Part3D* addBox(float x, float y, float z, float sx, float sy, float sz)
    {
        float m[16];
        translationMatrix(m, x, y, z);
        placed.push_back(std::make_unique<PlacedPart>(makeBox(sx, sy, sz), m));
        bvk::Part3D* group = bvk::PartsManager::createGroup("p");
        made.push_back(group->id);
        const uint16_t id = group->id;
        *group = placed.back()->part;
        group->id = id;
        group->name = QStringLiteral("box%1.stl").arg(list.size());
        list.push_back(group);
        return group;
    }
    void release()
    {
        for (bvk::Part3D* part : list)
            part->entry = nullptr;
        for (uint16_t id : made)
            bvk::PartsManager::removePart(id);
        bvk::PartsManager::purgeUnusedMeshes();
        list.clear();
        made.clear();
        placed.clear();
    }
};

} // namespace supports_test
