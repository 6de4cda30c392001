#pragma once

// The part store emptied around each test, on top of the mesh store fixture, and stored cubes.

#include "scene/PartsManager.h"
#include "tests/scene/StoreFixtures.h"

class PartStoreTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        bvk::PartsManager::parts().clear();
    }
    void TearDown() override
    {
        bvk::PartsManager::parts().clear();
        StoreTest::TearDown();
    }
    // A stored cube entry of edge size from (x0, 0, 0).
    static bvk::MeshData3D* storeCube(float size, float x0 = 0.0f, const char* name = "cube.stl")
    {
        bvk::Mesh3D mesh = makeCube(size, x0);
        std::string id;
        mesh.md5Hex(id);
        return bvk::MeshesManager::addOrGet(std::move(mesh), QString::fromUtf8(name), id);
    }
    static bvk::Part3D* cubePart(float size, float x0 = 0.0f, const char* name = "cube.stl")
    {
        return bvk::PartsManager::createPart(storeCube(size, x0, name), QString());
    }
};
