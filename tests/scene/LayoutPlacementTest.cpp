// Placing parts: columns beside the platform, the mirrored left column, arrays and copies.

#include "scene/Bench3D.h"
#include "tests/scene/LayoutFixtures.h"

#include <QSignalSpy>

namespace {

// Lays parts out on and beside one fixed plate and checks where Layout3D puts them: in rows,
// turned about y = 0, copied by matrix and pasted. The row and mirror calls queue a layout pass,
// so boxes are read only after waitForPass, while array and paste results are read straight after
// the call. The plate's parameters live in the Bench3D singleton and are set after the base SetUp,
// before any part is added.
class Placement : public Document
{
protected:
    void SetUp() override
    {
        Document::SetUp();
        // One plate of 200 x 100 centred on the origin: max X 100, Y from -50 to 50.
        bvk::BenchParam& p = bvk::Bench3D::instance()->param;
        p.numX = p.numY = 1;
        p.sizeX = 200;
        p.sizeY = 100;
        p.gapX = p.gapY = 0;
    }
};

TEST_F(Placement, RowsBesideThePlatformWidestFirst)
{
    Part3D* narrow = addSlab(10, 40, "n.stl");
    Part3D* wide = addSlab(30, 40, "w.stl");
    Part3D* middle = addSlab(20, 40, "m.stl");
    Part3D* last = addSlab(5, 10, "l.stl");
    // By width the order is 30, 20, 10, 5. The first column starts at 100 + 5 = 105; its widest
    // part is 30, so the next column starts at 105 + 30 + 5 = 140.
    doc->arrangeInRows({narrow, wide, middle, last}, 5, true);
    doc->waitForPass();

    struct Expect {
        const Part3D* part;
        float x0;
        float y0;
    };
    // y: -50, then -50 + 5 + 40, then 40 (the part reaches past 50; the column ends after it).
    const Expect expected[] = {{wide, 105, -50}, {middle, 105, -5}, {narrow, 105, 40}, {last, 140, -50}};
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.part->name.toStdString());
        EXPECT_NEAR(e.part->box.x0, e.x0, 1e-4);
        EXPECT_NEAR(e.part->box.y0, e.y0, 1e-4);
        EXPECT_NEAR(e.part->box.z0, 0, 1e-4);
    }
    // The last argument of arrangeInRows decides about the snapshot: true gives one here, false
    // gives none in the next test.
    EXPECT_EQ(snapshots(), 1);
}

TEST_F(Placement, EqualWidthsAreOrderedByLengthAndAnEmptyListQueuesNothing)
{
    Part3D* shorter = addSlab(10, 20, "s.stl");
    Part3D* longer = addSlab(10.0005f, 30, "l.stl");
    doc->arrangeInRows({}, 5, true);
    EXPECT_EQ(doc->pendingCount.load(), 0);
    EXPECT_FALSE(doc->isRunning());

    doc->arrangeInRows({shorter, longer}, 5, false);
    doc->waitForPass();
    EXPECT_NEAR(longer->box.y0, -50, 1e-4);
    // The second part follows the first one's length and the gap: -50 + 30 + 5 = -15.
    EXPECT_NEAR(shorter->box.y0, -15, 1e-4);
    EXPECT_EQ(snapshots(), 0);
}

TEST_F(Placement, MirroringTurnsTheLeftColumnAboutYZero)
{
    Part3D* left = addSlab(20, 40, "left.stl");
    Part3D* right = addSlab(20, 40, "right.stl");
    PartsManager::translatePart(left->id, {-50, -10, 0});
    PartsManager::translatePart(right->id, {30, -10, 0});
    doc->mirrorLeftColumn();
    doc->waitForPass();
    // Moving gave y -10 .. 30, which becomes -30 .. 10; x stays at -50 .. -30, so the part keeps
    // its column.
    EXPECT_NEAR(left->box.y0, -30, 1e-4);
    EXPECT_NEAR(left->box.y1, 10, 1e-4);
    EXPECT_NEAR(left->box.x0, -50, 1e-4);
    EXPECT_NEAR(left->box.x1, -30, 1e-4);
    EXPECT_NEAR(right->box.y0, -10, 1e-4);
    EXPECT_EQ(snapshots(), 1);

    // Nothing left of x = 0 any more after moving it: nothing queued.
    PartsManager::translatePart(left->id, {100, 0, 0});
    doc->mirrorLeftColumn();
    EXPECT_EQ(doc->pendingCount.load(), 0);
    EXPECT_EQ(snapshots(), 1);
}

bvk::Matrix4 shiftX(float dx)
{
    // The translation occupies elements 12 to 14, so dx comes first in the last group of four.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, dx, 0, 0, 1};
}

TEST_F(Placement, ArraysCopyPerMatrixFromFirstOn)
{
    struct Case {
        size_t first;
        size_t planNames;
        size_t copies;
    };
    // Copies are 2 parts x (3 matrices - first): 4 for first = 1 and none for first = 3. Names
    // apply only when there is one per matrix; with 2 names for 3 matrices the copies keep "plan".
    const Case cases[] = {{1, 3, 4}, {1, 2, 4}, {3, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first * 10 + c.planNames);
        doc->clear(true);
        PartsManager::forgetHistory();
        Part3D* a = add(2, 0, "a.stl");
        Part3D* b = add(2, 0, "b.stl");
        a->param = b->param = QStringLiteral("plan");
        const std::vector<QString> names(c.planNames, QStringLiteral("other"));
        QSignalSpy parts(doc, &Layout3D::partsChanged);
        doc->arrayParts({a, b}, {shiftX(0), shiftX(10), shiftX(20)}, names, c.first);

        EXPECT_EQ(PartsManager::parts().size(), 2 + c.copies);
        EXPECT_EQ(snapshots(), 1);
        ASSERT_EQ(parts.count(), 1);
        EXPECT_FALSE(parts.at(0).at(0).toBool());
        for (auto& p : PartsManager::parts()) {
            if (p.first == a->id || p.first == b->id)
                continue;
            EXPECT_EQ(p.second.param, c.planNames == 3 ? "other" : "plan");
            EXPECT_TRUE(p.second.box.x0 == 10 || p.second.box.x0 == 20);
        }
        // With 4 copies the last part is the second copy of its source. With none it is b itself,
        // still numbered 0.
        EXPECT_EQ(PartsManager::parts().rbegin()->second.copyNo, c.copies / 2);
    }
}

TEST_F(Placement, PastedCopyLandsAtTheSourcesPlace)
{
    Part3D* source = add(2, 5, "a.stl");
    doc->copyPart(source->id, shiftX(0));
    ASSERT_EQ(PartsManager::parts().size(), 2u);
    const Part3D& copy = PartsManager::parts().rbegin()->second;
    EXPECT_EQ(copy.box.x0, source->box.x0);
    EXPECT_EQ(copy.box.x1, source->box.x1);
    EXPECT_EQ(source->copyNo, 0);
    EXPECT_EQ(copy.copyNo, 1);
    EXPECT_EQ(snapshots(), 1);
}

} // namespace
