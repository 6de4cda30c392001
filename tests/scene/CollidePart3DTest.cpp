// The collision check: buckets by height, the first intersecting pair, and the document's check
// as a background job.

#include "scene/CollidePart3D.h"
#include "tests/scene/JobFixtures.h"

#include <QSignalSpy>

#include <atomic>

namespace {

using bvk::CollidePart3D;
using bvk::SynchMP;
using Section = bvk::Contour<2, int>;
using Bucket = std::map<uint16_t, Section>;

// The square [x0, x0 + size] x [0, size] in micrometres.
Section square(int x0, int size)
{
    // One closed path of four corners, counter-clockwise with y up; the first corner is not
    // repeated at the end.
    bvk::Paths64 paths{{{x0, 0}, {x0 + size, 0}, {x0 + size, size}, {x0, size}}};
    Section s;
    s.fromPaths64(paths);
    return s;
}

TEST(CollidePart3D, LayersCloserThanHalfAStepShareABucket)
{
    // The rows build on each other: a bucket's key is the height of the layer that opened it, and
    // later layers are compared with that key. 149 is 1 away from bucket 150 but joins 100, 49
    // away, because keys are tried in ascending order and the first match wins.
    CollidePart3D checker;
    checker.halfStep = 50;
    const struct {
        int height;
        uint16_t part;
        int bucket;
    } cases[] = {
        {100, 1, 100},
        {140, 2, 100}, // 40 below half a step
        {150, 3, 150}, // 50 is not below it
        {51, 4, 100},  // the first bucket in key order that is close enough
        {50, 5, 50},
        {149, 6, 100},
    };
    for (const auto& c : cases) {
        Section s = square(c.part * 10, 5);
        checker.addLayerContour(s, c.height, c.part);
        // The contour is moved into the checker, so the caller's section is left empty when the
        // part had no layer in that bucket yet.
        EXPECT_FALSE(s.hasContent()) << c.height;
        ASSERT_TRUE(checker.layers.count(c.bucket)) << c.height;
        EXPECT_TRUE(checker.layers[c.bucket].count(c.part)) << c.height;
    }
    EXPECT_EQ(checker.layers.size(), 3u);

    // A part's second layer in one bucket replaces the first and hands it back.
    Section later = square(1000, 7);
    // 120 is 20 from key 100 and 70 from key 50, so it goes to bucket 100, where part 1 already
    // has a layer. The two swap places.
    checker.addLayerContour(later, 120, 1);
    EXPECT_EQ(later.box.x0, 10);
    EXPECT_EQ(checker.layers[100][1].box.x0, 1000);

    // With no half step only equal heights share.
    CollidePart3D exact;
    // No difference is below 0, so heights 10 and 11 open a bucket each.
    exact.halfStep = 0;
    Section a = square(0, 5);
    Section b = square(0, 5);
    exact.addLayerContour(a, 10, 1);
    exact.addLayerContour(b, 11, 2);
    EXPECT_EQ(exact.layers.size(), 2u);
}

TEST(CollidePart3D, FirstIntersectingPairInIdOrder)
{
    std::pair<int, int> out{-1, -1};
    // A single part has nothing to intersect.
    Bucket one;
    one[1] = square(0, 10);
    EXPECT_FALSE(gf_firstIntersectingPair(out, one));

    Bucket bucket;
    // Filled out of order on purpose of the check: the map sorts by id, so 20 (100 to 110) is
    // compared with 30 (105 to 115) and reported first.
    bucket[30] = square(105, 10);
    bucket[20] = square(100, 10);
    bucket[10] = square(0, 10);
    bucket[40] = Section(); // empty: never intersects
    ASSERT_TRUE(gf_firstIntersectingPair(out, bucket));
    EXPECT_EQ(out, std::make_pair(20, 30));

    Bucket apart;
    apart[1] = square(0, 10);
    apart[2] = square(20, 10);
    apart[3] = Section();
    // Without a hit the output keeps the caller's values, so the return value has to be looked at
    // first.
    out = {-1, -1};
    EXPECT_FALSE(gf_firstIntersectingPair(out, apart));
    EXPECT_EQ(out, std::make_pair(-1, -1));
}

class Collisions : public JobTest
{
protected:
    // Adds a part and selects it, since the document's check takes in selected parts alone.
    Part3D* selected(float size, float x0, const char* name)
    {
        Part3D* part = add(size, x0, name);
        PartsManager::setSelected(part->id, true);
        return part;
    }
};

TEST_F(Collisions, HalfStepIsTruncatedMicrometres)
{
    const struct {
        float step;
        int halfStep;
    } cases[] = {{0.1f, 50}, {0.0015f, 0}, {0.05f, 25}, {0.003f, 1}};
    Part3D* a = add(0.01f, 0, "a.stl");
    Part3D* b = add(0.01f, 1, "b.stl");
    for (const auto& c : cases) {
        CollidePart3D checker;
        ASSERT_TRUE(checker.prepare({a, b}, c.step));
        EXPECT_EQ(checker.halfStep, c.halfStep) << c.step;
    }
    // Fewer than two parts: nothing changes.
    CollidePart3D checker;
    // An odd value set beforehand shows that a refused prepare leaves the checker as it was.
    checker.halfStep = 7;
    EXPECT_FALSE(checker.prepare({a}, 0.1f));
    EXPECT_EQ(checker.halfStep, 7);
    EXPECT_TRUE(checker.layers.empty());
}

TEST_F(Collisions, OnePartOrPartsApartFindNothing)
{
    Part3D* a = selected(10, 0, "a.stl");
    a->colorMode = 2;
    QString message = QStringLiteral("unchanged");
    // With one selected part the check returns before starting a job and before resetting colours,
    // so colorMode stays 2.
    EXPECT_FALSE(doc->detectCollisions(message, 1.0f));
    EXPECT_EQ(jobsStarted(), 0u);
    EXPECT_EQ(a->colorMode, 2);

    // From 12 to 22 mm, 2 mm clear of the first part. Now a job does run, and although it finds
    // nothing it resets both colours to 0 and leaves the message alone.
    Part3D* b = selected(10, 12, "b.stl");
    b->colorMode = 1;
    EXPECT_FALSE(doc->detectCollisions(message, 1.0f));
    EXPECT_EQ(jobsStarted(), 1u);
    EXPECT_EQ(message, QStringLiteral("unchanged"));
    EXPECT_EQ(a->colorMode, 0);
    EXPECT_EQ(b->colorMode, 0);
    // The busy flag has to be down again after the job; while it is up, cameras ask for no
    // repaint.
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    EXPECT_EQ(snapshots(), 0);
}

TEST_F(Collisions, OverlappingPartsAreNamedLowerIdFirstAndColoured)
{
    Part3D* first = selected(10, 0, "first.stl");
    Part3D* second = selected(10, 5, "second.stl");
    ASSERT_EQ(first->id, 10001);
    ASSERT_EQ(second->id, 10002);
    // Not selected: left out of the check and its colour.
    Part3D* other = add(10, 3, "other.stl");
    other->colorMode = 1;
    QSignalSpy changed(doc, &Layout3D::partsChanged);

    QString message;
    EXPECT_TRUE(doc->detectCollisions(message, 1.0f));

    // The text names two files, lower id first, and adds that other parts may collide as well,
    // because one pair is all that gets reported.
    EXPECT_EQ(message, QStringLiteral("检测到零件 [first.stl] 和 [second.stl] 发生碰撞。注意：可能还有其他零件发生碰撞"));
    EXPECT_EQ(first->colorMode, 3);
    EXPECT_EQ(second->colorMode, 3);
    // Clearing the colours reaches unselected parts too: the 1 set above becomes 0, not 3.
    EXPECT_EQ(other->colorMode, 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(snapshots(), 0);
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
}

// The pair found by the one item that ran is kept and reported; cancelling stops further work but
// does not turn the answer into "no collision".
TEST_F(Collisions, ACancelStillReportsThePairFound)
{
    selected(10, 0, "a.stl");
    selected(10, 5, "b.stl");
    std::atomic<int> items{0};
    cancelAfterFirstItem(items);

    QString message;
    EXPECT_TRUE(doc->detectCollisions(message, 1.0f));
    EXPECT_EQ(items.load(), 1);
    EXPECT_TRUE(message.contains(QStringLiteral("[a.stl]")));
}

TEST_F(Collisions, SearchOnEightWorkers)
{
    SliceSettings::instance().cpu_core = 8;
    // Ten millimetre parts every 20 mm leave gaps of 10 mm, so these six must stay uncoloured.
    for (int i = 0; i < 6; ++i)
        selected(10, float(i) * 20, "apart.stl");
    // Two separate collisions: a and b share 5 mm, c and d share 1 mm.
    Part3D* a = selected(10, 200, "a.stl");
    Part3D* b = selected(10, 205, "b.stl");
    Part3D* c = selected(10, 300, "c.stl");
    Part3D* d = selected(10, 309, "d.stl");

    QString message;
    EXPECT_TRUE(doc->detectCollisions(message, 0.5f));

    const bool ab = a->colorMode == 3 && b->colorMode == 3;
    const bool cd = c->colorMode == 3 && d->colorMode == 3;
    // Either pair may be the one reported, but exactly one of them. A mixture such as a with c
    // makes both flags false and fails here too.
    EXPECT_NE(ab, cd);
    int coloured = 0;
    for (auto& p : PartsManager::parts())
        coloured += p.second.colorMode == 3;
    // Counting over all parts rules out a third coloured part, which the two flags would not show.
    EXPECT_EQ(coloured, 2);
}

} // namespace
