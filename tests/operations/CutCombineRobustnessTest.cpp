// Random assemblies of lattice boxes (overlapping, touching, repeated) through boolean, clip
// at random planes and split: nothing crashes, and every result is a closed, outward solid or
// the inputs stay as they were.

#include "operations/BooleanPart3D.h"
#include "operations/ClipPart3D.h"
#include "operations/SplitPart3D.h"
#include "tests/operations/ResultChecks.h"

#include <random>

using bvk::OperationState;

namespace {

#if defined(NDEBUG)
const unsigned kSeeds = 40;
#else
const unsigned kSeeds = 12;
#endif

// 1 to 5 boxes on a 6-cell lattice of 2 mm cells, in one mesh.
bvk::Mesh3D randomAssembly(std::mt19937& rng)
{
    std::uniform_int_distribution<int> cell(0, 4);
    std::uniform_int_distribution<int> span(1, 3);
    const int count = std::uniform_int_distribution<int>(1, 5)(rng);
    bvk::Mesh3D mesh;
    for (int i = 0; i < count; ++i) {
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = cell(rng);
            hi[k] = std::min(6, lo[k] + span(rng));
        }
        mesh.append(boxMesh({2.0f * lo[0], 2.0f * lo[1], 2.0f * lo[2]}, {2.0f * hi[0], 2.0f * hi[1], 2.0f * hi[2]}));
    }
    return mesh;
}

struct Snapshot {
    std::map<uint16_t, size_t> faces; // part id -> face count
};

Snapshot snapshot()
{
    Snapshot s;
    for (auto& p : PartsManager::parts())
        if (const bvk::MeshData3D* e = p.second.meshEntry(false))
            s.faces[p.first] = e->mesh.faces.size();
    return s;
}

// Every part that was not there before is a solid; when none is new, the old ones are as
// they were. True when something changed.
bool expectSolidOrUnchanged(const Snapshot& before, const char* what)
{
    const Snapshot after = snapshot();
    bool changed = false;
    for (auto& p : PartsManager::parts()) {
        if (before.faces.count(p.first) && before.faces.at(p.first) == after.faces.at(p.first))
            continue;
        changed = true;
        EXPECT_TRUE(isSolid(meshOf(&p.second))) << what << " part " << p.first;
    }
    if (!changed) {
        EXPECT_EQ(after.faces, before.faces) << what;
    }
    return changed;
}

} // namespace

class CutCombineRobustnessTest : public OperationTest
{
protected:
    void TearDown() override
    {
        bvk::ClipPart3D::instance()->setShowPlane(false);
        bvk::SplitPart3D::instance()->setFaceMode(true);
        OperationTest::TearDown();
    }
};

TEST_F(CutCombineRobustnessTest, AssembliesThroughBooleanClipAndSplit)
{
    // Results per operation: the assemblies must not all be refused.
    int results[3] = {0, 0, 0};
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);

        // Boolean of an assembly with a box.
        {
            bvk::Mesh3D assembly = randomAssembly(rng);
            Part3D* a = doc->addPart(assembly, QStringLiteral("a.stl"), false);
            bvk::Mesh3D box = boxMesh({3, 3, 3}, {7, 7, 9});
            Part3D* b = doc->addPart(box, QStringLiteral("b.stl"), false);
            ASSERT_TRUE(a && b);
            bvk::BooleanPart3D* op = bvk::BooleanPart3D::instance();
            selectOnly({a});
            op->activate();
            ASSERT_EQ(op->pickSubject(), 1);
            selectOnly({b});
            ASSERT_EQ(op->pickTool(), 1);
            op->operation = int(rng() % 3);
            const Snapshot before = snapshot();
            op->execute(true);
            waitForJobs();
            results[0] += expectSolidOrUnchanged(before, "boolean");
            op->clear();
            removeAllParts();
        }

        // Clip at a random plane with caps, both halves kept.
        {
            bvk::Mesh3D assembly = randomAssembly(rng);
            Part3D* part = doc->addPart(assembly, QStringLiteral("c.stl"), false);
            ASSERT_NE(part, nullptr);
            bvk::ClipPart3D* op = bvk::ClipPart3D::instance();
            op->setShowPlane(true);
            op->keepBoth = true;
            op->fillSection = true;
            selectOnly({part});
            op->activate();
            ASSERT_EQ(OperationState::instance().pickedPart, part);
            const int axis = int(rng() % 3);
            for (int i = 0; i < 3; ++i)
                op->setPlane(i, false, false, 0);
            op->setPlane(axis, true, rng() % 2 == 0, std::uniform_real_distribution<float>(0.5f, 11.5f)(rng));
            const Snapshot before = snapshot();
            op->execute(true);
            waitForJobs();
            results[1] += expectSolidOrUnchanged(before, "clip");
            op->clear();
            removeAllParts();
        }

        // Split into shells.
        {
            bvk::Mesh3D assembly = randomAssembly(rng);
            Part3D* part = doc->addPart(assembly, QStringLiteral("s.stl"), false);
            ASSERT_NE(part, nullptr);
            bvk::SplitPart3D* op = bvk::SplitPart3D::instance();
            selectOnly({part});
            doc->updateSelectionBox(false);
            op->activate();
            op->setFaceMode(false);
            const Snapshot before = snapshot();
            op->execute(false);
            waitForJobs();
            results[2] += expectSolidOrUnchanged(before, "split");
            op->clear();
            removeAllParts();
        }
    }
    for (int n : results)
        EXPECT_GT(n, 0);
}
