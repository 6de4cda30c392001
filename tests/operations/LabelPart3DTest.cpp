// Text labels on the top face of a 40 x 20 x 10 mm box, placed through a camera that needs no GL
// (one pixel a millimetre), then applied raised or engraved.

#include "operations/LabelPart3D.h"
#include "geometry/Math3D.h"
#include "geometry/PrimitiveMeshes.h"
#include "scene/CameraGL.h"
#include "tests/operations/ExactVolumes.h"
#include "tests/operations/LabelPicks.h"
#include "tests/operations/ResultChecks.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <random>

using bvk::LabelPart3D;
using bvk::LabelRecord;
using bvk::OperationState;

namespace {

constexpr double kBoxVolume = 40.0 * 20.0 * 10.0;

// GL window pixel (y up) of a world point under the record's camera, unrounded.
Pixel projectOf(const LabelRecord& r, const P3& p)
{
    float v[4] = {p.x, p.y, p.z, 1};
    gf_transformPoint4(v, r.camera);
    return {(0.5 * v[0] / v[3] + 0.5) * r.viewport[2] + r.viewport[0],
            (0.5 * v[1] / v[3] + 0.5) * r.viewport[3] + r.viewport[1]};
}

// The top faces (normal +Z) of a box part's mesh.
std::vector<uint32_t> topFaces(const bvk::Mesh3D& mesh)
{
    std::vector<uint32_t> out;
    for (uint32_t f = 0; f < mesh.faces.size(); ++f) {
        P3 n;
        gf_triangleNormal3f(n, mesh.vertices[mesh.faces[f].corners[0]].position,
                            mesh.vertices[mesh.faces[f].corners[1]].position,
                            mesh.vertices[mesh.faces[f].corners[2]].position, true);
        if (n.z > 0.5f)
            out.push_back(f);
    }
    return out;
}

// Area of the placed text as seen along the normal: the label mesh's top caps times the
// placement's scale squared.
double placedTextArea(const LabelRecord& r)
{
    const bvk::Mesh3D& mesh = LabelPart3D::labelMesh();
    double area = 0;
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        if (f.normal.z > 0.5f)
            area += gf_triangleArea3f(mesh.vertices[f.corners[0]].position, mesh.vertices[f.corners[1]].position,
                                      mesh.vertices[f.corners[2]].position);
    const double s2 = double(r.placement[0]) * r.placement[0] + double(r.placement[1]) * r.placement[1] +
                      double(r.placement[2]) * r.placement[2];
    return area * s2;
}

} // namespace

class LabelPart3DTest : public OperationTest
{
protected:
    LabelPart3D* op = nullptr;
    std::unique_ptr<bvk::CameraGL> camera;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = LabelPart3D::instance();
        op->clear();
        FuncSettings& s = FuncSettings::instance();
        s.label_text = QStringLiteral("A12");
        s.label_font = QStringLiteral("DejaVu Sans");
        s.label_bold = false;
        s.label_italic = false;
        s.label_depth = 0.1f;
        s.label_sunken = false;
        ASSERT_TRUE(LabelPart3D::buildTextMesh());
        camera = std::make_unique<bvk::CameraGL>(3);
        camera->resize(600, 400, 1000);
        camera->setView(0);
    }
    void TearDown() override
    {
        op->clear();
        LabelPart3D::labelMesh().clear();
        camera.reset();
        OperationTest::TearDown();
    }
    Part3D* addBox(float x0, const char* name) { return addMesh(boxMesh({x0, 0, 0}, {x0 + 40, 20, 10}), name); }
    // A 30 x 10 pixel rectangle centred on the top face (hit moved by shift).
    bool label(Part3D* part, const P3& shift = {0, 0, 0})
    {
        const bvk::Mesh3D& mesh = meshOf(part);
        const P3 centre{(part->box.x0 + part->box.x1) / 2 + shift.x, 10 + shift.y, 10 + shift.z};
        return op->placeLabel(part, topFaces(mesh), centre, 30, 10, *camera);
    }
};

TEST_F(LabelPart3DTest, LabelReadsUprightAndFillsTheRectangle)
{
    struct View {
        const char* name;
        int roll; // setView(7) turns the camera by -90 degrees
    };
    const View views[] = {{"from above", 0}, {"rolled a quarter turn", 1}};
    Part3D* part = addBox(0, "box.stl");
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        camera->setView(0);
        for (int i = 0; i < v.roll; ++i)
            camera->setView(7);
        ASSERT_TRUE(label(part));
        ASSERT_EQ(op->labels.size(), 1u);
        const LabelRecord& r = op->labels.begin()->second;
        // Up and right of the label on the screen.
        const P3 o = gf_transformPoint4(r.placement, P3{0, 0, 0});
        const P3 up = gf_transformPoint4(r.placement, P3{0, 1, 0});
        const P3 right = gf_transformPoint4(r.placement, P3{1, 0, 0});
        const Pixel po = projectOf(r, o);
        const Pixel pu = projectOf(r, up);
        const Pixel pr = projectOf(r, right);
        EXPECT_GT(pu.y - po.y, 0.0);
        EXPECT_NEAR(pu.x - po.x, 0.0, 0.05 * (pu.y - po.y));
        EXPECT_GT(pr.x - po.x, 0.0) << "reads left to right";
        // 80 % of the rectangle in its tighter direction.
        std::vector<P3> corners;
        gf_boxCorners(corners, LabelPart3D::labelMesh().box);
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (const P3& c : corners) {
            const Pixel p = projectOf(r, gf_transformPoint4(r.placement, c));
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        const double fill = std::max((x1 - x0) / 30.0, (y1 - y0) / 10.0);
        EXPECT_LE((x1 - x0), 0.8 * 30 + 1.0);
        EXPECT_LE((y1 - y0), 0.8 * 10 + 1.0);
        EXPECT_NEAR(fill, 0.8, 0.1);
        // Z runs depth below and above the hit point along the normal.
        EXPECT_NEAR(r.placement[10], 0.1f, 1e-5f);
        EXPECT_NEAR(r.placement[14], 10.0f, 1e-5f);
    }
}

TEST_F(LabelPart3DTest, SecondRectangleMovesTheLabel)
{
    Part3D* part = addBox(0, "box.stl");
    ASSERT_TRUE(label(part));
    ASSERT_TRUE(label(part, {5, 2, 0}));
    ASSERT_EQ(op->labels.size(), 1u);
    EXPECT_FLOAT_EQ(op->labels.begin()->second.hit.x, 25.0f);
    EXPECT_FLOAT_EQ(op->labels.begin()->second.placement[12], 25.0f);
    // Nothing to place without faces or without a label mesh.
    EXPECT_FALSE(op->placeLabel(part, {}, {20, 10, 10}, 30, 10, *camera));
    LabelPart3D::labelMesh().clear();
    EXPECT_FALSE(label(part));
    EXPECT_EQ(op->labels.size(), 1u);
}

TEST_F(LabelPart3DTest, DepthChangesReplaceAndDeleteRemovesTheLabel)
{
    Part3D* part = addBox(0, "box.stl");
    Part3D* other = addBox(100, "other.stl");
    ASSERT_TRUE(label(part));
    ASSERT_TRUE(label(other));
    // The display follows the depth; the thickness used when applying stays as placed.
    FuncSettings::instance().label_depth = 0.5f;
    op->rebuildLabels();
    for (const auto& entry : op->labels) {
        EXPECT_NEAR(entry.second.placement[10], 0.5f, 1e-5f);
        EXPECT_NEAR(entry.second.thickness, 0.1f, 1e-6f);
    }
    op->activate();
    EXPECT_EQ(ViewState::instance().pickCursor, 1);
    selectOnly({part});
    op->updateParts();
    ASSERT_EQ(OperationState::instance().pickedPart, part);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    op->keyPress(&letter);
    EXPECT_EQ(op->labels.size(), 2u);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    op->keyPress(&del);
    ASSERT_EQ(op->labels.size(), 1u);
    EXPECT_EQ(op->labels.begin()->first, other->id);
}

TEST_F(LabelPart3DTest, RaisedLabelIsUnitedHalfAboveTheSurface)
{
    Part3D* part = addBox(0, "box.stl");
    ASSERT_TRUE(label(part));
    const double area = placedTextArea(op->labels.begin()->second);
    ASSERT_GT(area, 10.0);
    op->execute(false);
    waitForJobs();
    EXPECT_TRUE(op->labels.empty());
    const bvk::Mesh3D& mesh = meshOf(part);
    // The text solid spans depth below to depth above the surface: united with the part, only
    // its upper half adds volume, and part and text are one solid.
    EXPECT_TRUE(isSolid(mesh));
    EXPECT_NEAR(volumeOf(mesh) - kBoxVolume, area * 0.1, 0.02 * area * 0.1);
    bvk::Mesh3D world;
    ASSERT_TRUE(part->worldMesh(world, true));
    world.updateBox();
    EXPECT_NEAR(world.box.z1, 10.1f, 1e-4f);
}

TEST_F(LabelPart3DTest, EngravedLabelCutsAPocketDepthDeep)
{
    FuncSettings::instance().label_sunken = true;
    Part3D* part = addBox(0, "box.stl");
    ASSERT_TRUE(label(part));
    const LabelRecord& r = op->labels.begin()->second;
    EXPECT_NEAR(r.thickness, 0.2f, 1e-5f) << "a flat patch plus depth on both sides";
    const double area = placedTextArea(r);
    ASSERT_GT(area, 10.0);
    op->execute(false);
    waitForJobs();
    const bvk::Mesh3D& mesh = meshOf(part);
    EXPECT_GT(mesh.faces.size(), 12u);
    EXPECT_TRUE(isClosedOutward(mesh));
    EXPECT_TRUE(isSelfIntersectionFree(mesh));
    EXPECT_NEAR(kBoxVolume - volumeOf(mesh), area * 0.1, 0.02 * area * 0.1);
    float floor = 10;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices) {
        EXPECT_GE(v.position.z, -1e-4f) << "nothing reaches towards the far point";
        if (v.position.z > 5)
            floor = std::min(floor, v.position.z);
    }
    EXPECT_NEAR(floor, 9.9f, 1e-3f);
}

// Text 12 mm deep in the 10 mm box cuts through its bottom: the middle of the "A" would come
// loose. The engraving is refused with that reason and the box is left as it was; 9 mm deep it
// is cut.
TEST_F(LabelPart3DTest, EngravingThroughTheWallIsRefusedWithItsReason)
{
    struct Case {
        float depth;
        bool cut;
    };
    for (const Case c : {Case{12.0f, false}, Case{9.0f, true}}) {
        SCOPED_TRACE(c.depth);
        FuncSettings::instance().label_sunken = true;
        FuncSettings::instance().label_depth = c.depth;
        Part3D* part = addBox(0, "box.stl");
        ASSERT_TRUE(label(part));
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->execute(false);
        waitForJobs();
        const bvk::Mesh3D& mesh = meshOf(part);
        EXPECT_TRUE(isClosedOutward(mesh));
        if (c.cut) {
            EXPECT_GT(mesh.faces.size(), 12u);
            EXPECT_LT(volumeOf(mesh), kBoxVolume);
        } else {
            EXPECT_EQ(mesh.faces.size(), 12u);
            EXPECT_NEAR(volumeOf(mesh), kBoxVolume, 1e-6 * kBoxVolume);
            ASSERT_EQ(messages.count(), 1);
            EXPECT_TRUE(messages.at(0).at(1).toBool());
            EXPECT_TRUE(messages.at(0).at(0).toString().contains(QStringLiteral("会把零件刻穿")))
                << messages.at(0).at(0).toString().toStdString();
        }
        op->clear();
        doc->removeParts({part->id});
        waitForJobs();
    }
}

namespace {

// The triangle a b c (counter-clockwise from above) swept from z0 up to z1, outward.
bvk::Mesh3D prismMesh(const P3& a, const P3& b, const P3& c, float z0, float z1)
{
    return makeMesh({{a.x, a.y, z0}, {b.x, b.y, z0}, {c.x, c.y, z0}, {a.x, a.y, z1}, {b.x, b.y, z1}, {c.x, c.y, z1}},
                    {{0, 2, 1}, {3, 4, 5}, {0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {2, 0, 3}, {2, 3, 5}});
}

} // namespace

// The box's top is six triangles around its centre; the pick is two opposite ones, which meet
// only at the centre (two faces apart on either side), so the pick's border passes twice through
// that corner. The text over the two is cut depth deep, the text over the others is left.
TEST_F(LabelPart3DTest, EngravedLabelOnFacesMeetingAtOneCorner)
{
    const float depth = 0.1f;
    FuncSettings::instance().label_sunken = true;
    FuncSettings::instance().label_depth = depth;
    for (const float shift : {0.0f, 1.5f, -2.5f}) {
        SCOPED_TRACE(testing::Message() << "label moved by " << shift << " mm");
        const bvk::Mesh3D fanTop = makeMesh({{0, 0, 0}, {40, 0, 0}, {0, 20, 0}, {40, 20, 0}, {0, 0, 10}, {40, 0, 10},
                                             {0, 20, 10}, {40, 20, 10}, {20, 10, 10}, {20, 0, 10}, {20, 20, 10}},
                                            {{8, 9, 5}, {8, 10, 6}, {8, 4, 9}, {8, 5, 7}, {8, 7, 10}, {8, 6, 4},
                                             {0, 2, 3}, {0, 3, 1}, {0, 1, 9}, {1, 5, 9}, {0, 9, 4}, {2, 6, 10},
                                             {2, 10, 3}, {3, 10, 7}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
        Part3D* part = addMesh(fanTop, "fan.stl");
        ASSERT_NE(part, nullptr);
        // The front right and back left triangles of the top, by their corner sums.
        std::vector<uint32_t> picked;
        const bvk::Mesh3D& before = meshOf(part);
        for (uint32_t f = 0; f < before.faces.size(); ++f) {
            float x = 0, y = 0, z = 0;
            for (const uint32_t k : before.faces[f].corners) {
                x += before.vertices[k].position.x;
                y += before.vertices[k].position.y;
                z += before.vertices[k].position.z;
            }
            if (z > 29.9f && ((x == 80 && y == 10) || (x == 40 && y == 50)))
                picked.push_back(f);
        }
        ASSERT_EQ(picked.size(), 2u);
        ASSERT_TRUE(op->placeLabel(part, picked, {20 + shift, 10, 10}, 30, 10, *camera));
        bvk::Mesh3D text;
        bvk::Mesh3D::copyAssign(text, LabelPart3D::labelMesh());
        {
            LabelRecord r = op->labels.begin()->second;
            r.place(r.thickness, false);
            for (bvk::Mesh3D::Vertex& v : text.vertices)
                v.position = gf_transformPoint4(r.placement, v.position);
        }
        const P3 centre{20, 10, 10};
        const double pocket = exactBooleanVolume(text, prismMesh(centre, {20, 0, 0}, {40, 0, 0}, 10 - depth, 10), 1) +
                              exactBooleanVolume(text, prismMesh(centre, {20, 20, 0}, {0, 20, 0}, 10 - depth, 10), 1);
        ASSERT_GT(pocket, 1.0);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->execute(false);
        waitForJobs();
        for (const QList<QVariant>& m : messages)
            ADD_FAILURE() << m.at(0).toString().toStdString();
        const bvk::Mesh3D& mesh = meshOf(part);
        EXPECT_TRUE(isClosedOutward(mesh));
        EXPECT_TRUE(isSelfIntersectionFree(mesh));
        EXPECT_NEAR(kBoxVolume - volumeOf(mesh), pocket, 0.01 * pocket);
        op->clear();
        doc->removeParts({int(part->id)});
        waitForJobs();
    }
}

TEST_F(LabelPart3DTest, ChineseTextBuildsWithTheCjkFace)
{
    FuncSettings::instance().label_text = QStringLiteral("标签");
    FuncSettings::instance().label_font = QStringLiteral("WenQuanYi Micro Hei");
    ASSERT_TRUE(LabelPart3D::buildTextMesh());
    const bvk::Mesh3D& mesh = LabelPart3D::labelMesh();
    EXPECT_TRUE(mesh.isPresent());
    EXPECT_GT(mesh.box.x1 - mesh.box.x0, mesh.box.y1 - mesh.box.y0) << "two characters in a row";
    EXPECT_NEAR(mesh.box.z0, -1.0f, 1e-4f);
    EXPECT_NEAR(mesh.box.z1, 1.0f, 1e-4f);
    EXPECT_NEAR(mesh.box.x0 + mesh.box.x1, 0.0f, 1e-3f) << "centred";
}

TEST_F(LabelPart3DTest, EmptyTextKeepsTheOldLabelMesh)
{
    const size_t vertices = LabelPart3D::labelMesh().vertices.size();
    ASSERT_GT(vertices, 0u);
    FuncSettings::instance().label_text.clear();
    EXPECT_FALSE(LabelPart3D::buildTextMesh());
    EXPECT_EQ(LabelPart3D::labelMesh().vertices.size(), vertices);
}

TEST_F(LabelPart3DTest, LabelledPartsAreReplacedAndFailuresReported)
{
    struct Case {
        const char* name;
        bool sunken;
        bool firstOffPatch; // the first label lies beside its faces: its engraving fails
        bool secondOffPatch;
        bool changedSignal;
    };
    const Case cases[] = {
        {"both raised", false, false, false, true},
        {"one engraving fails", true, true, false, true},
        {"both engravings fail", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FuncSettings::instance().label_sunken = c.sunken;
        Part3D* a = addBox(0, "a.stl");
        Part3D* b = addBox(100, "b.stl");
        const int ids[2] = {a->id, b->id};
        ASSERT_TRUE(label(a, c.firstOffPatch ? P3{0, 60, 0} : P3{0, 0, 0}));
        ASSERT_TRUE(label(b, c.secondOffPatch ? P3{0, 60, 0} : P3{0, 0, 0}));
        QSignalSpy changed(doc, &bvk::Layout3D::partsChanged);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->execute(false);
        waitForJobs();
        const bool offPatch[2] = {c.firstOffPatch, c.secondOffPatch};
        for (int i = 0; i < 2; ++i) {
            Part3D* part = PartsManager::findPart(uint16_t(ids[i]));
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(meshOf(part).faces.size() == 12u, offPatch[i]) << "part " << i;
        }
        bool changedTrue = false;
        for (const QList<QVariant>& args : changed)
            changedTrue = changedTrue || args.at(0).toBool();
        EXPECT_EQ(changedTrue, c.changedSignal);
        int errors = 0;
        for (const QList<QVariant>& args : messages)
            errors += args.at(1).toBool() ? 1 : 0;
        EXPECT_EQ(errors, int(offPatch[0]) + int(offPatch[1]));
        doc->removeParts({ids[0], ids[1]});
        waitForJobs();
    }
}

namespace {

// A part of the seeded label tests, by kind: 0 a cylinder lying in a random direction, 1 a
// sphere, 2 a box turned about z and tilted, 3 a box turned at random; all of non-integer sizes,
// centred above the origin.
bvk::Mesh3D seededShape(int kind, std::mt19937& random)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    bvk::TriangleSoup soup;
    float turn[16];
    if (kind == 0) {
        const float d = 18.0f + 10.0f * unit(random);
        bvk::makePrismMesh(soup, d, d, 30.0f + 10.0f * unit(random), 48, true, true);
        // Lying down, tilted a little, then turned about z.
        float lie[16], tilt[16], spin[16];
        gf_rotationMatrix4(lie, {1, 0, 0}, M_PI / 2);
        gf_rotationMatrix4(tilt, {0, 1, 0}, 0.3 * (unit(random) - 0.5));
        gf_rotationMatrix4(spin, {0, 0, 1}, 2 * M_PI * unit(random));
        gf_matrixProduct4(turn, lie, tilt);
        float both[16];
        gf_matrixProduct4(both, turn, spin);
        std::copy(both, both + 16, turn);
    } else if (kind == 1) {
        bvk::makeSphereMesh(soup, 30.0f + 10.0f * unit(random), 8);
        gf_rotationMatrix4(turn, {0, 0, 1}, 2 * M_PI * unit(random));
    } else if (kind == 3) {
        bvk::makeCubeMesh(soup, {24.0f + 8.0f * unit(random), 16.0f + 8.0f * unit(random), 9.0f + 5.0f * unit(random)},
                          true, true);
        P3 axis(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
        axis.normalize(1.0f);
        gf_rotationMatrix4(turn, axis, 2 * M_PI * unit(random));
    } else {
        bvk::makeCubeMesh(soup, {24.0f + 8.0f * unit(random), 16.0f + 8.0f * unit(random), 9.0f + 5.0f * unit(random)},
                          true, true);
        // Turned about z and tilted up to 30 degrees about a level axis: the top stays on top.
        float tilt[16], spin[16];
        const double a = 2 * M_PI * unit(random);
        gf_rotationMatrix4(tilt, {float(std::cos(a)), float(std::sin(a)), 0}, 0.52 * unit(random));
        gf_rotationMatrix4(spin, {0, 0, 1}, 2 * M_PI * unit(random));
        gf_matrixProduct4(turn, spin, tilt);
    }
    bvk::Mesh3D mesh;
    mesh.fromTriangleSoup(soup);
    mesh.applyMatrix(turn);
    mesh.updateBox();
    const P3 centre{(mesh.box.x0 + mesh.box.x1) / 2, (mesh.box.y0 + mesh.box.y1) / 2, mesh.box.z0 - 1.0f};
    const float back[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -centre.x, -centre.y, -centre.z, 1};
    mesh.applyMatrix(back);
    mesh.updateBox();
    return mesh;
}


} // namespace

// Labels on curved and turned parts: one that is applied leaves a sound part, one that cannot be
// leaves its part as it was and says why on the message line.
class SeededLabelTest : public LabelPart3DTest
{
protected:
    // Labels the top of one copy of shape under a rectangle a third of its width wide, as seen
    // from above; true when the label was applied.
    bool labelShape(const bvk::Mesh3D& shape, bool sunken, float depth)
    {
        FuncSettings& settings = FuncSettings::instance();
        settings.label_sunken = sunken;
        settings.label_depth = depth;
        bvk::Mesh3D copy;
        bvk::Mesh3D::copyAssign(copy, shape);
        Part3D* part = addMesh(std::move(copy), "shape.stl");
        EXPECT_NE(part, nullptr);
        if (!part)
            return false;
        const bvk::Mesh3D& mesh = meshOf(part);
        P3 hit;
        EXPECT_TRUE(topHit(mesh, 0, 0, hit));
        float m[16];
        gf_matrixProduct4(m, camera->view, camera->projection);
        const float side = std::min(part->box.x1 - part->box.x0, part->box.y1 - part->box.y0) / 3;
        const Pixel lo = pixelOf(m, *camera, {hit.x - side, hit.y - side / 2, hit.z});
        const Pixel hi = pixelOf(m, *camera, {hit.x + side, hit.y + side / 2, hit.z});
        const std::vector<uint32_t> faces = facesUnderBand(mesh, m, *camera, lo, hi);
        EXPECT_TRUE(op->placeLabel(part, faces, hit, int(std::fabs(hi.x - lo.x)), int(std::fabs(hi.y - lo.y)),
                                   *camera));
        if (op->labels.empty())
            return false;
        const double area = placedTextArea(op->labels.begin()->second);
        const double before = cgalVolume(mesh);
        const size_t facesBefore = mesh.faces.size();
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->execute(false);
        waitForJobs();
        const bvk::Mesh3D& after = meshOf(part);
        const bool applied = after.faces.size() != facesBefore;
        if (!applied) {
            EXPECT_EQ(messages.count(), 1);
            EXPECT_NEAR(cgalVolume(after), before, 1e-6 * before);
        } else {
            EXPECT_EQ(messages.count(), 0);
            EXPECT_TRUE(isClosedOutward(after));
            if (sunken) {
                EXPECT_TRUE(isSelfIntersectionFree(after));
                const double pocket = before - cgalVolume(after);
                EXPECT_GT(pocket, 0.5 * area * depth);
                EXPECT_LT(pocket, 1.5 * area * depth);
            } else {
                // The text is united with the part into one solid.
                EXPECT_TRUE(isSolid(after));
                EXPECT_GT(cgalVolume(after), before);
            }
        }
        op->clear();
        doc->removeParts({int(part->id)});
        waitForJobs();
        return applied;
    }
    // Shapes of every kind in turn from the seed, each with its own depth and, with mayBeBold,
    // bold choice; run is called for each.
    void forSeededShapes(unsigned seed, int count, const QString& text, bool mayBeBold,
                         const std::function<void(int, const bvk::Mesh3D&, float)>& run)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        FuncSettings::instance().label_text = text;
        for (int i = 0; i < count; ++i) {
            const int kind = i % 4;
            const bvk::Mesh3D shape = seededShape(kind, random);
            FuncSettings::instance().label_bold = unit(random) < 0.5f && mayBeBold;
            ASSERT_TRUE(LabelPart3D::buildTextMesh());
            const float depth = 0.3f + 0.7f * unit(random);
            SCOPED_TRACE(testing::Message() << "shape " << i << " kind " << kind << " depth " << depth << " bold "
                                            << FuncSettings::instance().label_bold);
            run(kind, shape, depth);
        }
    }
};

// Raised text reaches the thickness below the hit point: where the surface falls away faster
// (curves, a patch over an edge) letters would stand clear of the part.
TEST_F(SeededLabelTest, RaisedLabelsRestOnThePartOrAreRefused)
{
    int applied = 0;
    forSeededShapes(1, 12, QStringLiteral("Rg8"), true,
                    [&](int, const bvk::Mesh3D& shape, float depth) { applied += labelShape(shape, false, depth); });
    EXPECT_GE(applied, 6);
}

// The pocket is sewn into the rest of the part: on a patch over a box's edges the seam did not
// always close. Engravings cost several booleans: a cylinder, a sphere and a box turned at random.
TEST_F(SeededLabelTest, EngravedLabelsLeaveSolidsOrAreRefused)
{
    int applied = 0;
    forSeededShapes(6, 4, QStringLiteral("g8"), false, [&](int kind, const bvk::Mesh3D& shape, float depth) {
        if (kind != 2)
            applied += labelShape(shape, true, depth);
    });
    EXPECT_GE(applied, 2);
}
