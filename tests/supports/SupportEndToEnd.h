#pragma once

// Parts in the part store for Analyse and Generate through a family's generator: added as mesh
// parts, the design read back as bytes, everything removed again.

#include "foundation/TaskRunners.h"
#include "scene/PartsManager.h"
#include "supports/SprtGenerator_.h"
#include "tests/scene/PlacedPart.h"

#include <memory>
#include <string>
#include <vector>

namespace supports_test {

class StoredParts
{
public:
    std::vector<bvk::Part3D*> list;
    std::vector<uint16_t> made; // every part to remove, support parts included

    StoredParts() = default;
    StoredParts(const StoredParts&) = delete;
    StoredParts& operator=(const StoredParts&) = delete;
    ~StoredParts() { removeAll(); }

    // A group in the part store that shares the mesh entry of a part placed by m.
    bvk::Part3D* add(bvk::Mesh3D mesh, const float m[16], const QString& name)
    {
        m_placed.push_back(std::make_unique<PlacedPart>(std::move(mesh), m));
        bvk::Part3D* group = bvk::PartsManager::createGroup("p");
        made.push_back(group->id);
        const uint16_t id = group->id;
        *group = m_placed.back()->part;
        group->id = id;
        group->name = name;
        list.push_back(group);
        return group;
    }
    // A box from (x, y, z) to (x + sx, y + sy, z + sz), named after its place in the list.
    bvk::Part3D* addBox(float x, float y, float z, float sx, float sy, float sz)
    {
        float m[16];
        translationMatrix(m, x, y, z);
        return add(makeBox(sx, sy, sz), m, QStringLiteral("box%1.stl").arg(list.size()));
    }
    void removeAll()
    {
        for (bvk::Part3D* part : list)
            part->entry = nullptr;
        for (uint16_t id : made)
            bvk::PartsManager::removePart(id);
        bvk::PartsManager::purgeUnusedMeshes();
        list.clear();
        made.clear();
        m_placed.clear();
    }
    void analyse(bvk::SprtGenerator_* generator)
    {
        generator->buildSupports(list, nullptr);
        generator->finishSupports(nullptr, QStringLiteral("t"));
    }
    // Every object's collected columns as bytes, in map order.
    static std::string designBytes(bvk::SprtGenerator_* generator, float extent)
    {
        std::string out;
        const bvk::Primitive<3, 2, float> box{-extent, -extent, -extent, extent, extent, extent};
        for (auto& entry : generator->supportMap) {
            bvk::Mesh3D meshes[3];
            entry.second->collectGeometry(meshes, box);
            for (const bvk::Mesh3D& m : meshes)
                for (const bvk::Mesh3D::Vertex& v : m.vertices)
                    out.append(reinterpret_cast<const char*>(&v.position), sizeof v.position);
        }
        return out;
    }

private:
    std::vector<std::unique_ptr<PlacedPart>> m_placed;
};

} // namespace supports_test
