// The part store and the operation state as a program finds them at its entry: its own
// executable, so no other test has touched the process-wide state yet. Records left in the map
// are destroyed after the program returns.

#include "scene/OperationScene.h"
#include "scene/PartsManager.h"

#include <gtest/gtest.h>

using bvk::Part3D;
using bvk::PartsManager;

TEST(PartStoreAtEntry, EmptyMapNoOperationAndRecordsLeftForTheExit)
{
    EXPECT_TRUE(PartsManager::parts().empty());
    EXPECT_EQ(PartsManager::firstPart(0), nullptr);
    EXPECT_EQ(PartsManager::currentPart(), nullptr);
    EXPECT_EQ(bvk::currentOperationType, 0);

    Part3D* group = PartsManager::createGroup(QStringLiteral("frame"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->id, 10001);
    EXPECT_EQ(group->entry, bvk::MeshesManager::emptyMesh());
    Part3D* member = PartsManager::createGroup(QString());
    group->attachChild(member);
    EXPECT_EQ(PartsManager::checkState(group->id, [](const Part3D*) { return true; }), 0);
    EXPECT_EQ(PartsManager::parts().size(), 2u);
}
