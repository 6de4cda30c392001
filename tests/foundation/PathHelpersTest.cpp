#include "foundation/PathHelpers.h"

#include <gtest/gtest.h>

TEST(PathHelpers, JoinPath)
{
    EXPECT_EQ(gf_joinPath("/a", "b", ""), QString("/a/b"));
    EXPECT_EQ(gf_joinPath("/a", "b", "stl"), QString("/a/b.stl"));
}
