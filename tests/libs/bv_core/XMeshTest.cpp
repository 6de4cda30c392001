#include "MeshFixtures.h"

#include <gtest/gtest.h>

TEST(XMesh, DefaultIsEmpty)
{
    bv::xMesh m;
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.num_v(), 0u);
    EXPECT_EQ(m.num_f(), 0u);
    EXPECT_FALSE(m.has_topology());
    EXPECT_FALSE(m.is_manifold());
}

TEST(XMesh, InvalidConstant)
{
    EXPECT_EQ(bv::xMesh::INVALID, size_t(18446744073709551615ull));
    EXPECT_FALSE(bv::xMesh::is_valid(bv::xMesh::INVALID));
    EXPECT_TRUE(bv::xMesh::is_valid(0));
}
