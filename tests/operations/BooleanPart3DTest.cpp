// Booleans of two picked parts through the layout document's boolean job.

#include "operations/BooleanPart3D.h"
#include "tests/operations/ResultChecks.h"

#include <QSignalSpy>

using bvk::BooleanPart3D;
using bvk::OperationState;

// Gives each test two cubes of edge 10 overlapping by half along x, with a already picked as
// subject and b as tool. The operation object is a singleton, so whatever a test changes in it
// lasts until it is reset.
class BooleanPart3DTest : public OperationTest
{
protected:
    BooleanPart3D* op = nullptr;
    Part3D* a = nullptr;
    Part3D* b = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = BooleanPart3D::instance();
        // Values from the previous test would survive in the singleton, so both are reset before
        // anything is picked.
        op->toolPart = nullptr;
        op->operation = 0;
        a = add(10, 0, "a.stl");
        b = add(10, 5, "b.stl");
        selectOnly({a});
        op->activate();
        // A pick takes the current selection, which therefore has to be set just before it. The
        // result is 1 for an accepted part, 0 for an empty selection and 2 when the tool would be
        // the subject itself.
        ASSERT_EQ(op->pickSubject(), 1);
        selectOnly({b});
        ASSERT_EQ(op->pickTool(), 1);
    }
    void TearDown() override
    {
        // Drops the part pointers held by the singleton while the base fixture is still up.
        op->clear();
        OperationTest::TearDown();
    }
};

TEST_F(BooleanPart3DTest, ExactSolidsNamedWithoutSuffixes)
{
    struct Case {
        int operation;
        const char* name;
        double volume;
    };
    // Cubes 0..10 and 5..15 along x; 5 means difference.
    const Case cases[] = {{0, "a⊕b", 1500}, {1, "a◷b", 500}, {2, "a⊖b", 500}, {5, "a⊖b", 500}};
    // The cubes share x 5..10, a volume of 500. The union is 1000 + 1000 - 500 = 1500, the
    // intersection 500 and the difference 1000 - 500 = 500.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        op->operation = c.operation;
        const int before = snapshots();
        op->execute(true);
        // The result is made by a job, so the parts can be looked at only after the wait.
        waitForJobs();
        // A single match relies on the previous result having been removed: operations 2 and 5
        // both produce the name a⊖b.
        const std::vector<Part3D*> results = partsNamed(QString::fromUtf8(c.name));
        ASSERT_EQ(results.size(), 1u);
        const bvk::Mesh3D& mesh = meshOf(results[0]);
        EXPECT_NEAR(volumeOf(mesh), c.volume, c.volume * 1e-6);
        EXPECT_TRUE(isSolid(mesh));
        // With backup both inputs stay, and so do the picks.
        EXPECT_NE(PartsManager::findPart(a->id), nullptr);
        EXPECT_NE(PartsManager::findPart(b->id), nullptr);
        EXPECT_EQ(OperationState::instance().pickedPart, a);
        EXPECT_EQ(op->toolPart, b);
        EXPECT_EQ(snapshots(), before + 1);
        // The removal clears the picks: pick again.
        doc->removeParts({int(results[0]->id)});
        waitForJobs();
        selectOnly({a});
        ASSERT_EQ(op->pickSubject(), 1);
        selectOnly({b});
        ASSERT_EQ(op->pickTool(), 1);
    }
}

TEST_F(BooleanPart3DTest, WithoutBackupTheInputsGo)
{
    op->operation = 0;
    op->execute(false);
    waitForJobs();
    // Ids are reused, so the inputs are missed by name.
    EXPECT_TRUE(partsNamed(QStringLiteral("a")).empty());
    EXPECT_TRUE(partsNamed(QStringLiteral("b")).empty());
    // The union is the one part left, so both inputs were taken out and nothing else was added.
    ASSERT_EQ(PartsManager::parts().size(), 1u);
    EXPECT_EQ(partsNamed(QStringLiteral("a⊕b")).size(), 1u);
    // The removal cleared the operation.
    EXPECT_EQ(OperationState::instance().pickedPart, nullptr);
    EXPECT_EQ(op->toolPart, nullptr);
}

TEST_F(BooleanPart3DTest, SamePartTwiceLeavesTheToolEmpty)
{
    selectOnly({a});
    // The tool picked during set-up is b. A refused pick empties it instead of falling back to
    // that earlier choice.
    EXPECT_EQ(op->pickTool(), 2);
    EXPECT_EQ(op->toolPart, nullptr);
    EXPECT_EQ(a->colorMode, 1);
    // Nothing runs without a tool.
    const uint64_t jobs = jobsStarted();
    op->execute(false);
    waitForJobs();
    // Counted after the wait, so a job started by mistake would have shown up.
    EXPECT_EQ(jobsStarted(), jobs);
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    selectOnly({});
    // Picking with nothing selected also clears the subject that was there before.
    EXPECT_EQ(op->pickSubject(), 0);
    EXPECT_EQ(OperationState::instance().pickedPart, nullptr);
}

TEST_F(BooleanPart3DTest, OpenInputChangesNothingAndReports)
{
    bvk::Mesh3D open = makeCube(10, 5);
    // One missing triangle leaves 11 faces and a hole with three open edges.
    open.faces.pop_back();
    Part3D* c = doc->addPart(open, QStringLiteral("c.stl"), false);
    ASSERT_NE(c, nullptr);
    selectOnly({c});
    ASSERT_EQ(op->pickTool(), 1);
    // Created after the picks, so the count covers what execute sends and nothing earlier.
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    const int before = snapshots();
    op->operation = 2;
    op->execute(false);
    waitForJobs();
    // The parts a, b and c are all still there: a failed run must not remove its inputs, even
    // though no backup was asked for.
    EXPECT_EQ(PartsManager::parts().size(), 3u);
    EXPECT_EQ(meshOf(PartsManager::findPart(a->id)).faces.size(), 12u);
    EXPECT_EQ(meshOf(PartsManager::findPart(c->id)).faces.size(), 11u);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(messages.at(0).at(1).toBool());
    // The reason names the open part, not the sound one.
    const QString text = messages.at(0).at(0).toString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("零件 [ c.stl ] 不是封闭的实体"))) << text.toStdString();
    EXPECT_EQ(snapshots(), before);
}

// Two sound parts whose intersection is empty: the message says so instead of blaming them, and
// nothing is recorded.
TEST_F(BooleanPart3DTest, EmptyResultIsNotBlamedOnTheInputs)
{
    // This cube spans x 30..40 and the subject 0..10, so both are sound solids with nothing in
    // common.
    Part3D* far = add(10, 30, "far.stl");
    selectOnly({far});
    ASSERT_EQ(op->pickTool(), 1);
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    const int before = snapshots();
    op->operation = 1;
    op->execute(false);
    waitForJobs();
    // Without backup a successful run removes its inputs; an empty result has to leave them in
    // place and add no part.
    EXPECT_EQ(PartsManager::parts().size(), 3u);
    EXPECT_NE(PartsManager::findPart(far->id), nullptr);
    EXPECT_EQ(snapshots(), before);
    ASSERT_EQ(messages.count(), 1);
    const QString text = messages.at(0).at(0).toString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("结果为空"))) << text.toStdString();
    // The word looked for belongs to the message about parts that are not closed, which would be
    // wrong here.
    EXPECT_FALSE(text.contains(QString::fromUtf8("封闭"))) << text.toStdString();
}
