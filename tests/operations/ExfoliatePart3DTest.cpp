// Feature peel: a 40 x 40 x 4 mm plate peeled by a 10 x 10 x 2 mm logo box standing 1 mm
// into its top, with thickness 1 and overlap 0.1.

#include "operations/ExfoliatePart3D.h"
#include "external/cgal/CgalMesh3D.h"
#include "tests/operations/ResultChecks.h"

#include <QSignalSpy>

using bvk::ExfoliatePart3D;
using bvk::OperationState;

namespace {

// Peel results of the plate and the logo (the hull's faces across X lie 1 µm further out):
// hull(1 mm) = (14..26)^2 x (2..6), so
// face = 12 x 12 x (2..4); hull(0.9 mm) = (14.1..25.9)^2 x (2.1..5.9).
constexpr double kFaceVolume = 12.0 * 12.0 * 2.0;
constexpr double kBandVolume = kFaceVolume - 11.8 * 11.8 * 1.9;

} // namespace

// The operation is a single shared instance, so it is cleared before and after each test, and the
// two settings it peels with are set anew every time.
class ExfoliatePart3DTest : public OperationTest
{
protected:
    ExfoliatePart3D* op = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = ExfoliatePart3D::instance();
        op->clear();
        FuncSettings::instance().exfl_thick = 1.0f;
        FuncSettings::instance().exfl_ovlap = 0.1f;
    }
    void TearDown() override
    {
        op->clear();
        OperationTest::TearDown();
    }
    Part3D* addPlate(const char* name) { return addMesh(boxMesh({0, 0, 0}, {40, 40, 4}), name); }
    Part3D* addLogo() { return addMesh(boxMesh({15, 15, 3}, {25, 25, 5}), "logo.stl"); }
    // A pick acts on the current selection, so the selection is replaced before each of the two
    // picks.
    void pickRoles(Part3D* subject, Part3D* tool)
    {
        selectOnly({subject});
        ASSERT_EQ(op->pickSubject(), 1);
        selectOnly({tool});
        ASSERT_EQ(op->pickTool(), 1);
        ASSERT_FALSE(op->isEmpty());
    }
    // Empties the layout between cases. The removal may still be running when removeParts returns,
    // hence the wait; parts left over would upset the next case's part count.
    void removeAll()
    {
        std::vector<int> ids;
        for (auto& p : PartsManager::parts())
            ids.push_back(p.first);
        doc->removeParts(ids);
        waitForJobs();
    }
};

// A pick returns 1 when the role is taken and 2 when the selected part already holds the other
// role, in which case the role stays unset. The part's colorMode shows its role: 1 for the
// subject, 2 for the tool.
TEST_F(ExfoliatePart3DTest, PickingRefusesTheOtherRole)
{
    Part3D* plate = addPlate("plate.stl");
    Part3D* logo = addLogo();
    selectOnly({plate});
    EXPECT_EQ(op->pickSubject(), 1);
    EXPECT_EQ(plate->colorMode, 1);
    EXPECT_EQ(op->pickTool(), 2);
    EXPECT_EQ(op->toolPart, nullptr);
    EXPECT_TRUE(op->isEmpty());
    selectOnly({logo});
    EXPECT_EQ(op->pickTool(), 1);
    EXPECT_EQ(logo->colorMode, 2);
    PartsManager::setSelected(0, false);
    EXPECT_EQ(op->pickTool(), 0);
}

TEST_F(ExfoliatePart3DTest, ResultsAreNamedByTheJoinRule)
{
    struct Case {
        const char* subject;
        bool backup;
        const char* face;
        const char* base;
        size_t parts; // parts left in the layout
    };
    // A subject already ending in _face keeps that name for its face, while _base is always
    // appended. Without backup the two results take the place of plate and logo, which leaves 2
    // parts; with backup all 4 stay.
    const Case cases[] = {
        {"plate.stl", false, "plate_face", "plate_base", 2},
        {"plate_face.stl", false, "plate_face", "plate_face_base", 2},
        {"plate.stl", true, "plate_face", "plate_base", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        Part3D* plate = addPlate(c.subject);
        Part3D* logo = addLogo();
        // The job may remove both parts, so the ids are copied first and the parts looked up by id
        // afterwards instead of through the old pointers.
        const int plateId = plate->id;
        const int logoId = logo->id;
        pickRoles(plate, logo);
        op->execute(c.backup);
        waitForJobs();
        EXPECT_TRUE(op->isEmpty()) << "the job ends with clear";
        EXPECT_EQ(PartsManager::parts().size(), c.parts);
        ASSERT_EQ(partsNamed(QString::fromUtf8(c.face)).size(), 1u);
        ASSERT_EQ(partsNamed(QString::fromUtf8(c.base)).size(), 1u);
        EXPECT_EQ(PartsManager::findPart(uint16_t(plateId)) != nullptr, c.backup);
        EXPECT_EQ(PartsManager::findPart(uint16_t(logoId)) != nullptr, c.backup);
        // The hull's extra 1 µm on each X side adds 2 x 0.001 x 12 x 2 = 0.048 cubic mm, well
        // within the tolerance.
        EXPECT_NEAR(volumeOf(meshOf(partsNamed(QString::fromUtf8(c.face))[0])), kFaceVolume, 0.15);
        removeAll();
    }
}

TEST_F(ExfoliatePart3DTest, FaceAndBaseAreSolidsSharingTheOverlapBand)
{
    Part3D* plate = addPlate("plate.stl");
    Part3D* logo = addLogo();
    ASSERT_TRUE(op->prepare(plate->id, logo->id));
    ASSERT_TRUE(op->peel(1.0f, 0.1f));
    bvk::Mesh3D face;
    bvk::Mesh3D base;
    // The checks run on copies because the boolean further down overwrites its first operand.
    bvk::Mesh3D::copyAssign(face, op->faceMesh);
    bvk::Mesh3D::copyAssign(base, op->baseMesh);
    for (bvk::Mesh3D* mesh : {&face, &base}) {
        mesh->rebuildTopology(nullptr);
        EXPECT_TRUE(isClosedOutward(*mesh));
        EXPECT_TRUE(isSelfIntersectionFree(*mesh));
    }
    EXPECT_NEAR(volumeOf(face), kFaceVolume, 0.15);
    // The base loses only the smaller hull, the face is cut with the larger one: 6400 - 264.556 =
    // 6135.444.
    EXPECT_NEAR(volumeOf(base), 40.0 * 40.0 * 4.0 - 11.8 * 11.8 * 1.9, 1e-1);
    // The two overlap by the band between the two hulls.
    ASSERT_TRUE(gf_booleanMeshWith(face, base, 1));
    // face now holds the intersection, so its own volume had to be measured before this point.
    const double shared = volumeOf(face);
    EXPECT_GT(shared, 0.0);
    EXPECT_NEAR(shared, kBandVolume, 0.02 * kBandVolume);
}

TEST_F(ExfoliatePart3DTest, BoxToolGivesTheBoxGrownByTheThickness)
{
    Part3D* plate = addPlate("plate.stl");
    Part3D* logo = addLogo();
    ASSERT_TRUE(op->prepare(plate->id, logo->id));
    // A box seen along any axis is one rectangle, hence a single outline each.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(op->outlines[axis].size(), 1u) << "axis " << axis;
    bvk::CgalMesh3D hull;
    // The argument 1000 grows the box by 1 mm a side: 15..25 becomes 14..26 and 3..5 becomes 2..6.
    ASSERT_TRUE(op->intersectOutlines(hull, 1000));
    bvk::Mesh3D mesh;
    ASSERT_TRUE(gf_cgalMeshOutput(hull, mesh));
    mesh.updateBox();
    const float expected[6] = {14, 14, 2, 26, 26, 6};
    const float got[6] = {mesh.box.x0, mesh.box.y0, mesh.box.z0, mesh.box.x1, mesh.box.y1, mesh.box.z1};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(got[i], expected[i], 0.005) << i;
    EXPECT_NEAR(volumeOf(mesh), 12.0 * 12.0 * 4.0, 0.2);
}

TEST_F(ExfoliatePart3DTest, ToolWithoutAPlusYFaceChangesNothing)
{
    Part3D* plate = addPlate("plate.stl");
    // boxMesh lists its triangles in pairs, one pair a side, so the erased indices 6 and 7 depend
    // on its order.
    bvk::Mesh3D tool = boxMesh({15, 15, 3}, {25, 25, 5});
    // Drop the two faces at y = 25 (normal +Y).
    tool.faces.erase(tool.faces.begin() + 6, tool.faces.begin() + 8);
    Part3D* logo = addMesh(tool, "logo.stl");
    pickRoles(plate, logo);
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    op->execute(false);
    waitForJobs();
    // The count alone proves little, since a successful peel without backup also leaves 2 parts.
    // The plate's id and the absent plate_face tell the two outcomes apart.
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    EXPECT_NE(PartsManager::findPart(plate->id), nullptr);
    EXPECT_TRUE(partsNamed(QStringLiteral("plate_face")).empty());
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().at(1).toBool());
}

TEST_F(ExfoliatePart3DTest, OpenSubjectIsRefusedBeforeAnyBoolean)
{
    bvk::Mesh3D open = boxMesh({0, 0, 0}, {40, 40, 4});
    open.faces.erase(open.faces.begin() + 2, open.faces.begin() + 4); // no top
    Part3D* plate = addMesh(open, "plate.stl");
    Part3D* logo = addLogo();
    pickRoles(plate, logo);
    // The spy has to listen before execute, or a message sent at once would be missed.
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    op->execute(false);
    waitForJobs();
    EXPECT_EQ(PartsManager::parts().size(), 2u);
    // As 2 parts would remain after a success too, the absent plate_base is what shows the
    // refusal.
    EXPECT_TRUE(partsNamed(QStringLiteral("plate_base")).empty());
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().at(1).toBool());
}

