// A part holding two coincident, identical shells (a body exported twice, welded on import or
// not) and two more bodies apart: splitting it into shells keeps every body or leaves the part
// as it was with a reason.

#include "operations/SplitPart3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/operations/TrialBodies.h"

#include <QSignalSpy>

// Splits one part made of two copies of the same body plus a sphere and a box set well apart, and
// accepts two outcomes: a refusal with one message and an untouched part, or four solids whose
// volumes add up to the original. The test goes through selection, activate and execute, then
// waits for the jobs before it looks up parts by name. The split operation is a shared instance,
// so TearDown resets it before the base class cleans up.
class CoincidentShellsTest : public OperationTest
{
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves the test before the loop's own clear(), so the shared instance is
        // reset here too.
        bvk::SplitPart3D::instance()->clear();
        bvk::SplitPart3D::instance()->setFaceMode(true);
        OperationTest::TearDown();
    }
};

TEST_F(CoincidentShellsTest, SplitKeepsBothBodiesOrNothing)
{
    std::mt19937 rng(11);
    const bvk::Mesh3D bodies[] = {trials::boxBody({7.3f, 4.1f, 5.9f}),
                                  trials::sphereBody(9.7f, 4, trials::randomRotation(rng))};
    bvk::SplitPart3D* op = bvk::SplitPart3D::instance();
    for (const bvk::Mesh3D& body : bodies) {
        for (bool welded : {false, true}) {
            SCOPED_TRACE(testing::Message() << body.faces.size() << " faces" << (welded ? ", welded" : ""));
            bvk::Mesh3D others = trials::sphereBody(6.1f, 3, Eigen::Matrix3d::Identity());
            trials::place(others, Eigen::Matrix3d::Identity(), Eigen::Vector3d(40, 0, 0));
            bvk::Mesh3D third = trials::boxBody({3.3f, 2.9f, 4.4f});
            trials::place(third, Eigen::Matrix3d::Identity(), Eigen::Vector3d(-40, 0, 0));
            others.append(third);
            bvk::Mesh3D twice = body;
            twice.append(body);
            twice.append(others);
            if (welded) {
                bvk::TriangleSoup soup;
                twice.copyFaces(soup, {}, nullptr, true);
                twice.fromTriangleSoup(soup);
            }
            // Welding may merge vertices but must not drop the doubled triangles; with one copy
            // lost, the rest would only test an ordinary split.
            ASSERT_EQ(twice.faces.size(), 2 * body.faces.size() + others.faces.size());
            Part3D* part = addMesh(twice, "twice.stl");
            ASSERT_NE(part, nullptr);
            const size_t facesBefore = meshOf(part).faces.size();
            const double total = volumeOf(twice);
            selectOnly({part});
            doc->updateSelectionBox(false);
            op->activate();
            op->setFaceMode(false);
            // Taken after activate and setFaceMode, so only what execute does can change the
            // count.
            const int before = snapshots();
            QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
            op->execute(false);
            waitForJobs();
            const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_twice"));
            if (subs.empty()) {
                // Refused: the part keeps both copies, and says that they coincide.
                EXPECT_EQ(meshOf(part).faces.size(), facesBefore);
                ASSERT_EQ(messages.count(), 1);
                EXPECT_TRUE(messages.front().at(0).toString().contains(QString::fromUtf8("重合")))
                    << messages.front().at(0).toString().toStdString();
                EXPECT_EQ(snapshots(), before);
            } else {
                // Every body is kept, each as a part of its own.
                double sum = volumeOf(meshOf(part));
                EXPECT_TRUE(isSolid(meshOf(part)));
                for (Part3D* p : subs) {
                    EXPECT_TRUE(isSolid(meshOf(p)));
                    sum += volumeOf(meshOf(p));
                }
                // Four bodies went in and the original part keeps one, which leaves three new
                // parts.
                EXPECT_EQ(subs.size(), 3u);
                // The total counts both copies, so a dropped duplicate shows up as missing volume.
                EXPECT_NEAR(sum, total, 1e-6 * total);
            }
            op->clear();
            removeAllParts();
        }
    }
}
