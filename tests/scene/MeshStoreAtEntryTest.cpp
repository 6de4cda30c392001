// The mesh store as a program finds it at its entry, before anything was stored: its own
// executable, so no other test has touched the process-wide state yet.

#include "scene/MeshesManager.h"

#include <gtest/gtest.h>

using bvk::MeshData3D;
using bvk::MeshesManager;

TEST(MeshStoreAtEntry, EmptyListAndTheEmptySolidEntry)
{
    EXPECT_TRUE(MeshesManager::meshes().empty());

    const MeshData3D* empty = MeshesManager::emptyMesh();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->id, "abcdef0123456789");
    EXPECT_EQ(empty->meshType, MeshData3D::TypeSolid);
    EXPECT_EQ(empty->problemFlags, 0);
    EXPECT_EQ(empty->kind(), 0);
    EXPECT_GT(empty->mesh.box.x0, empty->mesh.box.x1);
    EXPECT_TRUE(empty->mesh.vertices.empty() && empty->mesh.faces.empty());
    EXPECT_TRUE(empty->layers.layers.empty());
    EXPECT_TRUE(empty->name.isEmpty());
    EXPECT_EQ(empty->glBuffer.vao, 0u);

    // Nothing is listed by a look-up, and purging never touches the empty entry.
    EXPECT_EQ(MeshesManager::findMesh("abcdef0123456789"), empty);
    MeshesManager::purgeUnused({});
    MeshesManager::purgeUnused({"abcdef0123456789"});
    EXPECT_TRUE(MeshesManager::meshes().empty());
    EXPECT_EQ(MeshesManager::findMesh("abcdef0123456789"), empty);
    EXPECT_EQ(empty->meshType, MeshData3D::TypeSolid);
}
