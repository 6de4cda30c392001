// The layout document on three threads at once: edits on the test's (GUI) thread, the layout
// pass, and a job that adds and removes parts and commits. Meant for LAM_SANITIZE=thread.

#include "tests/scene/LayoutFixtures.h"

#include <atomic>
#include <thread>

namespace {

TEST_F(Document, EditsThePassAndAJobRunTogether)
{
    Part3D* kept = add(4, 0, "kept.stl");
    const uint16_t keptId = kept->id;
    PartsManager::setSelected(keptId, true);
    std::atomic<bool> stop{false};

    std::thread job([this, &stop] {
        for (int i = 0; i < 40 && !stop; ++i) {
            bvk::Mesh3D mesh = makeCube(2, float(10 + i));
            Part3D* part = doc->addPart(mesh, QStringLiteral("job.stl"), true);
            ASSERT_NE(part, nullptr);
            const int id = part->id;
            doc->removeParts({id});
            doc->commitChange(i % 4 == 0, i % 2 == 0);
        }
    });
    for (int i = 0; i < 60; ++i) {
        doc->translateSelected({0.5f, 0, 0});
        doc->rotateSelected(2, 0.01);
        doc->selectPart(keptId, i % 3 != 0);
        doc->updateSelectionBox(false);
        doc->schedule(i % 5 == 0, true);
    }
    stop = true;
    job.join();
    doc->waitForPass();

    ASSERT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_NE(PartsManager::findPart(keptId), nullptr);
    EXPECT_EQ(doc->pendingCount.load(), 0);
    EXPECT_FALSE(doc->isRunning());
}

} // namespace
