// Shoe hollowing: parameters, the base check, the cell grid and layout over a picked base, and
// the job frame with its result parts, grouping and undo snapshot.

#include "operations/ShoesPart3D.h"
#include "external/ClipPathHelpers.h"
#include "formats/MeshFileData.h"
#include "geometry/Math3D.h"
#include "tests/operations/ResultChecks.h"
#include "tests/operations/SoleMeshes.h"

#include <QSignalSpy>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

using bvk::OperationState;
using bvk::Point64;
using bvk::ShoesPart3D;

namespace {

int64_t key(int64_t column, int64_t row)
{
    return (column << 32) | row;
}

// A 40 x 10 x 10 box whose base is turned by 30 degrees about the origin.
bvk::Mesh3D turnedBase()
{
    const double a = 30.0 * M_PI / 180.0;
    std::vector<P3> points;
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 20.0f : -20.0f;
        const float y = (i & 2) ? 5.0f : -5.0f;
        points.push_back({float(std::cos(a) * x - std::sin(a) * y), float(std::sin(a) * x + std::cos(a) * y),
                          (i & 4) ? 10.0f : 0.0f});
    }
    return makeMesh(points, {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}});
}

// A counter-clockwise section, fanned out from its corner fan, swept depth along z (standing on
// the section) or along y (standing on the section's lowest edge), outward.
bvk::Mesh3D prism(const std::vector<std::array<float, 2>>& section, uint32_t fan, float depth, bool alongY)
{
    const uint32_t n = uint32_t(section.size());
    std::vector<P3> points;
    for (float d : {0.0f, depth})
        for (const auto& q : section)
            points.push_back(alongY ? P3{q[0], d, q[1]} : P3{q[0], q[1], d});
    std::vector<std::array<uint32_t, 3>> faces;
    for (uint32_t k = 1; k + 1 < n; ++k) {
        const uint32_t b = (fan + k) % n, c = (fan + k + 1) % n;
        faces.push_back({fan, c, b});
        faces.push_back({fan + n, b + n, c + n});
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = (i + 1) % n;
        faces.push_back({i, j, j + n});
        faces.push_back({i, j + n, i + n});
    }
    // Swept along y the section's plane is turned over.
    if (alongY)
        for (auto& f : faces)
            std::swap(f[1], f[2]);
    return makeMesh(points, faces);
}

// An L-shaped prism h high standing on the platform around the origin.
bvk::Mesh3D lPrism(float h)
{
    return prism({{-20, -10}, {20, -10}, {20, 0}, {0, 0}, {0, 10}, {-20, 10}}, 3, h, false);
}

// A 20 mm block with a plate reaching 5 mm beyond one side at its top, lying along y: the part
// a user first prints (its mesh as the import's repair leaves it: every face split into 16).
bvk::Mesh3D overhangBlock()
{
    return prism({{0, 0}, {20, 0}, {20, 17}, {25, 17}, {25, 20}, {0, 20}}, 2, 20.0f, true);
}

// Every triangle split into four at its edge midpoints, shared between neighbours: a closed
// mesh stays closed without T-junctions, and every outline edge gains a corner in its middle.
bvk::Mesh3D splitAtMidpoints(const bvk::Mesh3D& mesh)
{
    std::vector<P3> points;
    for (const auto& v : mesh.vertices)
        points.push_back(v.position);
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> middle;
    auto mid = [&](uint32_t a, uint32_t b) {
        const auto k = std::minmax(a, b);
        auto it = middle.find(k);
        if (it != middle.end())
            return it->second;
        const P3& p = points[a];
        const P3& q = points[b];
        points.push_back({(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f});
        return middle[k] = uint32_t(points.size() - 1);
    };
    std::vector<std::array<uint32_t, 3>> faces;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const uint32_t a = f.corners[0], b = f.corners[1], c = f.corners[2];
        const uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
        faces.insert(faces.end(), {{a, ab, ca}, {ab, b, bc}, {ca, bc, c}, {ab, bc, ca}});
    }
    return makeMesh(points, faces);
}

// The first face lying on the platform.
uint32_t platformFace(const bvk::Mesh3D& mesh)
{
    for (size_t f = 0; f < mesh.faces.size(); ++f) {
        bool low = true;
        for (uint32_t c : mesh.faces[f].corners)
            low = low && std::fabs(mesh.vertices[c].position.z) < 1e-4f;
        if (low)
            return uint32_t(f);
    }
    return 0;
}

// openscad's example cup (a disc of 200 mm with pillars and a cone), scaled, standing centred
// on the origin.
bvk::Mesh3D cadCup(float scale)
{
    MeshFileData data;
    if (data.loadMeshFile(QStringLiteral(LAM_OPENSCAD_MODELS "/example005.stl")) == 0)
        return bvk::Mesh3D();
    bvk::Mesh3D& m = data.mesh;
    m.updateBox();
    const P3 shift((m.box.x0 + m.box.x1) * -0.5f, (m.box.y0 + m.box.y1) * -0.5f, -m.box.z0);
    std::vector<P3> points;
    for (const auto& v : m.vertices)
        points.push_back({(v.position.x + shift.x) * scale, (v.position.y + shift.y) * scale,
                          (v.position.z + shift.z) * scale});
    std::vector<std::array<uint32_t, 3>> faces;
    for (const bvk::Mesh3D::Face& f : m.faces)
        faces.push_back({f.corners[0], f.corners[1], f.corners[2]});
    return makeMesh(points, faces);
}

} // namespace

class ShoesPart3DTest : public OperationTest
{
protected:
    ShoesPart3D* op = nullptr;
    bvk::ShoesParam params;
    bvk::ShoesJob w; // what a job would start with, taken by apply

    void SetUp() override
    {
        OperationTest::SetUp();
        op = ShoesPart3D::instance();
        op->clear();
        FuncSettings::instance().shoe_angle = false;
        params.resetDefaults();
        params.angle = 45.0f;
        params.thick = 1.5f;
        params.shell = 0.5f;
        params.space = 5.0f;
        params.size = 4.0f;
        params.min_area = 1.0f;
        params.shape = 0;
        ShoesPart3D::faceTop = 0.0f;
        apply();
    }
    void TearDown() override
    {
        op->clear();
        FuncSettings::instance().shoe_angle = false;
        ShoesPart3D::faceTop = 0.0f;
        OperationTest::TearDown();
    }
    // The parameters set as the panel sets them, and a job's copies of the operation's values.
    void apply()
    {
        op->setParam(&params);
        op->prepareJob(w);
    }
    // Hollowed with square and with hexagonal cells, a sound solid: closed, outward, free of
    // self-intersections, lighter than the part and in the part's box.
    void expectSoundHollows(const char* name, const bvk::Mesh3D& mesh)
    {
        ASSERT_TRUE(isSolid(mesh)) << name;
        const double partVolume = volumeOf(mesh);
        bvk::Primitive<3, 2, float> partBox;
        for (const auto& q : mesh.vertices)
            partBox.extend(q.position);
        for (int shape = 0; shape < 2; ++shape) {
            SCOPED_TRACE(std::string(name) + (shape ? " hexagons" : " squares"));
            params.shape = uint8_t(shape);
            apply();
            Part3D* part = addMesh(mesh, "sole.stl");
            std::vector<int> gone{part->id};
            hollowOnce(part, mesh, partVolume, partBox);
            for (const char* result : {"hollow_sole", "leaks_sole"})
                for (Part3D* r : partsNamed(QString::fromLatin1(result)))
                    gone.push_back(r->id);
            doc->removeParts(gone);
            doc->waitForPass();
        }
    }
    void hollowOnce(Part3D* part, const bvk::Mesh3D& mesh, double partVolume, const bvk::Primitive<3, 2, float>& partBox)
    {
        ShoesPart3D::faceTop = 0.0f;
        ASSERT_TRUE(clickBase(part, platformFace(mesh)));
        QString error;
        ASSERT_TRUE(op->checkBaseFace(error)) << error.toStdString();
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        op->execute(true);
        waitForJobs();
        const std::vector<Part3D*> hollows = partsNamed(QStringLiteral("hollow_sole"));
        ASSERT_EQ(hollows.size(), 1u) << (messages.isEmpty() ? std::string()
                                                             : messages.at(0).at(0).toString().toStdString());
        const bvk::Mesh3D& hollow = meshOf(hollows[0]);
        EXPECT_TRUE(isSolid(hollow));
        const double v = volumeOf(hollow);
        EXPECT_GT(v, 0.1 * partVolume);
        EXPECT_LT(v, 0.95 * partVolume);
        bvk::Primitive<3, 2, float> box;
        for (const auto& q : hollow.vertices)
            box.extend(q.position);
        EXPECT_NEAR(box.x0, partBox.x0, 1e-3f);
        EXPECT_NEAR(box.x1, partBox.x1, 1e-3f);
        EXPECT_NEAR(box.y0, partBox.y0, 1e-3f);
        EXPECT_NEAR(box.y1, partBox.y1, 1e-3f);
        EXPECT_EQ(box.z0, 0.0f);
        EXPECT_NEAR(box.z1, partBox.z1, 1e-3f);
    }
    // A click on a face of part (face 0: the bottom of a box mesh) after activation.
    bool clickBase(Part3D* part, uint32_t f = 0)
    {
        selectOnly({part});
        op->activate();
        bvk::FacePick3D& face = bvk::FacePick3D::instance();
        face.part = part->id;
        face.face = f;
        QSignalSpy sync(op, &ShoesPart3D::syncFace);
        op->updateFaces(true);
        return sync.count() == 1 && sync.at(0).at(0).toBool();
    }
};

TEST_F(ShoesPart3DTest, RoofHeightsFollowShapeAndAngle)
{
    params.size = 4.0f;
    params.side_wxy = 1.0f;
    params.shape = 0;
    apply();
    EXPECT_NEAR(ShoesPart3D::roofHeight, 2.0f, 1e-5f);
    EXPECT_NEAR(ShoesPart3D::sideRoofHeight, 1.0f, 1e-5f);
    params.shape = 1;
    apply();
    EXPECT_NEAR(ShoesPart3D::roofHeight, 3.4641f, 1e-4f);
    // The snapshot is a copy: later edits of the caller's set do not reach it.
    params.size = 8.0f;
    EXPECT_FLOAT_EQ(ShoesPart3D::param().size, 4.0f);
}

TEST_F(ShoesPart3DTest, ClickPicksTheFlatBaseAndItsBoxPoint)
{
    Part3D* part = addMesh(boxMesh({-5, -3, 0}, {5, 3, 10}), "sole.stl");
    ASSERT_TRUE(clickBase(part));
    EXPECT_FLOAT_EQ(OperationState::instance().growAngle, 0.5f);
    EXPECT_EQ(ViewState::instance().facePick, 1);
    EXPECT_EQ(OperationState::instance().pickedPart, part);
    std::vector<uint32_t> faces = op->pick.faces;
    std::sort(faces.begin(), faces.end());
    EXPECT_EQ(faces, (std::vector<uint32_t>{0, 1}));
    EXPECT_FLOAT_EQ(op->pick.point.z, 0.0f);

    // A click that picks nothing forgets the part.
    bvk::FacePick3D::instance().face = -1;
    QSignalSpy sync(op, &ShoesPart3D::syncFace);
    op->updateFaces(true);
    ASSERT_EQ(sync.count(), 1);
    EXPECT_FALSE(sync.at(0).at(0).toBool());
    EXPECT_EQ(OperationState::instance().pickedPart, nullptr);
}

TEST_F(ShoesPart3DTest, BaseCheck)
{
    struct Case {
        const char* name;
        float baseZ;     // every base vertex
        float topZ;
        float angle;
        float faceTop;   // as the panel writes it
        bool ok;
        bool message;
        float emitted;   // getFaceZ value, or 0 for none
        float faceTopAfter;
    };
    const Case cases[] = {
        {"base 0.15 above the platform", 0.15f, 10.0f, 45.0f, 0.0f, false, true, 0.0f, 0.0f},
        {"base 0.1 above the platform", 0.1f, 10.0f, 45.0f, 0.0f, true, false, 10.0f, 8.5f},
        {"automatic face height", 0.0f, 12.5f, 45.0f, 0.0f, true, false, 12.5f, 11.0f},
        {"face height 20 from the panel", 0.0f, 12.5f, 45.0f, 18.5f, true, false, 0.0f, 18.5f},
        {"angle 0", 0.0f, 10.0f, 0.0f, 0.0f, false, true, 0.0f, 0.0f},
        {"negative angle", 0.0f, 10.0f, -5.0f, 0.0f, false, true, 0.0f, 0.0f},
        {"nothing above 1 mm", 0.0f, 0.8f, 45.0f, 0.0f, false, true, 0.0f, 0.0f},
        {"low part keeps a skin of at least 0", 0.0f, 1.2f, 45.0f, 0.0f, true, false, 1.2f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Part3D* part = addMesh(boxMesh({-5, -3, c.baseZ}, {5, 3, c.topZ}), "sole.stl");
        ASSERT_TRUE(clickBase(part));
        params.angle = c.angle;
        apply();
        ShoesPart3D::faceTop = c.faceTop;
        QSignalSpy faceZ(op, &ShoesPart3D::getFaceZ);
        QString error = QStringLiteral("stale");
        EXPECT_EQ(op->checkBaseFace(error), c.ok);
        EXPECT_EQ(!error.isEmpty(), c.message) << error.toStdString();
        if (c.baseZ > 0.1f)
            EXPECT_EQ(error, QStringLiteral("模型底面必须接触基板"));
        if (c.emitted > 0) {
            ASSERT_EQ(faceZ.count(), 1);
            EXPECT_FLOAT_EQ(faceZ.at(0).at(0).toFloat(), c.emitted);
        } else {
            EXPECT_EQ(faceZ.count(), 0);
        }
        if (c.ok)
            EXPECT_NEAR(ShoesPart3D::faceTop, c.faceTopAfter, 1e-5f);
        op->clear();
        doc->removeParts({part->id});
        doc->waitForPass();
    }

    // Without a picked region: false and no text.
    QString error = QStringLiteral("stale");
    EXPECT_FALSE(op->checkBaseFace(error));
    EXPECT_TRUE(error.isEmpty());
}

TEST_F(ShoesPart3DTest, OffOriginByTheBoxPoint)
{
    struct Case {
        float cx, cy;
        bool off;
    };
    const Case cases[] = {{0.0005f, -0.0009f, false}, {0.002f, 0.0f, true}, {0.0f, 0.0f, false}, {0.0f, -0.5f, true}};
    EXPECT_FALSE(op->isOffOrigin());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        SCOPED_TRACE(c.cy);
        Part3D* part = addMesh(boxMesh({c.cx - 5, c.cy - 3, 0}, {c.cx + 5, c.cy + 3, 10}), "sole.stl");
        ASSERT_TRUE(clickBase(part));
        EXPECT_EQ(op->isOffOrigin(), c.off);
        op->clear();
        doc->removeParts({part->id});
        doc->waitForPass();
    }
}

TEST_F(ShoesPart3DTest, NeighbourKeys)
{
    struct Case {
        int shape;
        int64_t key;
        std::vector<int64_t> neighbours;
    };
    const Case cases[] = {
        {0, key(0, 0), {key(1, 0), key(0, 1)}},
        {0, key(2, 3), {key(3, 3), key(1, 3), key(2, 4), key(2, 2)}},
        {1, key(2, 0), {key(3, 0), key(1, 0), key(2, 1), key(3, 1)}},
        {1, key(2, 3), {key(3, 3), key(1, 3), key(2, 4), key(2, 2), key(3, 4), key(3, 2)}},
        {1, key(0, 0), {key(1, 0), key(0, 1), key(1, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        params.shape = uint8_t(c.shape);
        apply();
        std::unique_ptr<ShoesPart3D::EvacNode_3D> cell(w.newCell());
        std::vector<int64_t> out = {99};
        cell->neighbourKeys(out, c.key);
        EXPECT_EQ(out, c.neighbours);
    }
}

TEST_F(ShoesPart3DTest, CellShapes)
{
    params.space = 5.0f;
    params.size = 2.0f;
    params.shape = 0;
    apply();
    std::unique_ptr<ShoesPart3D::EvacNode_3D> sqr(w.newCell());
    EXPECT_EQ(sqr->top, 0.0f);
    EXPECT_TRUE(sqr->polygon.empty());
    sqr->centre = Point64(1000, -500);
    sqr->buildPolygon();
    EXPECT_EQ(sqr->polygon, (bvk::Path64{{0, -1500}, {2000, -1500}, {2000, 500}, {0, 500}}));
    EXPECT_FLOAT_EQ(sqr->wallThickness(), 3.0f);
    EXPECT_EQ(sqr->holeAngle({1, 0}), 0.0);
    EXPECT_NEAR(sqr->holeAngle({0, 1}), M_PI / 2, 1e-9);

    params.shape = 1;
    apply();
    std::unique_ptr<ShoesPart3D::EvacNode_3D> hex(w.newCell());
    hex->buildPolygon();
    EXPECT_EQ(hex->polygon,
              (bvk::Path64{{1732, 1000}, {0, 2000}, {-1732, 1000}, {-1732, -1000}, {0, -2000}, {1732, -1000}}));
    EXPECT_GT(gf_clipPathArea(hex->polygon), 0.0);
    EXPECT_EQ(hex->bounds(), (bvk::Primitive<2, 2, int>(-1732, -2000, 1732, 2000)));
    EXPECT_NEAR(hex->wallThickness(), 3.0f * 1.7320508f, 1e-5f);
    EXPECT_NEAR(hex->holeAngle({0.5f, -0.8660254f}), std::acos(-0.5), 1e-6);
    EXPECT_NEAR(hex->holeAngle({0.5f, 0.8660254f}), std::acos(0.5), 1e-6);
}

TEST_F(ShoesPart3DTest, SquareGridCoversTheBoxFromTheOrigin)
{
    params.space = 3.0f;
    params.size = 2.0f;
    params.shape = 0;
    apply();
    std::unique_ptr<ShoesPart3D::EvacNode_3D> cell(w.newCell());
    std::map<int64_t, Point64> grid = {{key(9, 9), Point64(1, 1)}};
    cell->layoutGrid(grid, bvk::Primitive<2, 2, int>(-5000, -2000, 5000, 2000));
    ASSERT_EQ(grid.size(), 15u);
    EXPECT_EQ(grid.begin()->first, key(0, 0));
    EXPECT_EQ(grid.begin()->second, Point64(-6000, -3000));
    EXPECT_EQ(grid.rbegin()->first, key(4, 2));
    EXPECT_EQ(grid.rbegin()->second, Point64(6000, 3000));
    EXPECT_EQ(grid.at(key(2, 1)), Point64(0, 0));

    // Cells that do not reach the box are not listed; an empty box lists nothing.
    cell->layoutGrid(grid, bvk::Primitive<2, 2, int>(2500, 2500, 2600, 2600));
    const std::map<int64_t, Point64> one = {{key(2, 2), Point64(3000, 3000)}};
    EXPECT_EQ(grid, one);
    cell->layoutGrid(grid, bvk::Primitive<2, 2, int>());
    EXPECT_TRUE(grid.empty());
}

TEST_F(ShoesPart3DTest, HexGridShiftsOddRows)
{
    params.space = 2.0f;
    params.size = 1.0f;
    params.shape = 1;
    apply();
    std::unique_ptr<ShoesPart3D::EvacNode_3D> cell(w.newCell());
    std::map<int64_t, Point64> grid;
    const bvk::Primitive<2, 2, int> box(-10000, -10000, 10000, 10000);
    cell->layoutGrid(grid, box);
    // gx = int(10000 / 3464.1 + 2) = 4, gy = int(10000 / 3000 + 1) = 4.
    EXPECT_EQ(grid.at(key(1 + 4, 0 + 4)), Point64(3464, 0));
    EXPECT_EQ(grid.at(key(1 + 4, 1 + 4)), Point64(5196, 3000));
    // Truncated toward zero: -3464 + 1732.05.
    EXPECT_EQ(grid.at(key(-1 + 4, -1 + 4)), Point64(-1731, -3000));
    EXPECT_EQ(grid.at(key(4, 4)), Point64(0, 0));
}

TEST_F(ShoesPart3DTest, LayoutKeepsPiecesAboveOneSquareMillimetre)
{
    // Base from x -3.725 to 4.75, y -3 to 3, shrunk by 0.5: cells of 4 at pitch 5 along y = 0 cut
    // to a 0.9 mm² piece (left), a whole cell (middle) and a 5 mm² piece whose centroid is
    // inside while the cell centre is not (right).
    Part3D* part = addMesh(boxMesh({-3.725f, -3, 0}, {4.75f, 3, 10}), "sole.stl");
    ASSERT_TRUE(clickBase(part));
    QString error;
    ASSERT_TRUE(op->checkBaseFace(error));
    op->prepareJob(w);
    w.layoutCells();
    ASSERT_EQ(w.outline.polygons.size(), 1u);
    ASSERT_EQ(w.cells.size(), 2u);
    const ShoesPart3D::EvacNode_3D* middle = w.cells.at(key(1, 1));
    EXPECT_EQ(middle->anchor, Point64(0, 0));
    EXPECT_NEAR(gf_clipPathArea(middle->polygon), 16.0e6, 1.0);
    const ShoesPart3D::EvacNode_3D* right = w.cells.at(key(2, 1));
    EXPECT_EQ(right->centre, Point64(5000, 0));
    EXPECT_EQ(right->anchor, Point64(3625, 0));
    EXPECT_NEAR(gf_clipPathArea(right->polygon), 5.0e6, 1.0);
    EXPECT_EQ(w.cells.count(key(0, 1)), 0u);

    // A shell that eats the whole outline leaves no cells.
    params.shell = 4.0f;
    apply();
    op->prepareJob(w);
    w.layoutCells();
    EXPECT_FALSE(w.outline.polygons.empty());
    EXPECT_TRUE(w.cells.empty());
}

TEST_F(ShoesPart3DTest, LayoutWithoutOutlineGivesNoCells)
{
    // A region without boundary (the whole closed box) has no outline to lay cells in.
    Part3D* part = addMesh(boxMesh({-10, -10, 0}, {10, 10, 10}), "sole.stl");
    ASSERT_TRUE(clickBase(part));
    op->pick.faces.clear();
    for (uint32_t f = 0; f < 12; ++f)
        op->pick.faces.push_back(f);
    op->pick.mesh->transformedPositions(op->positions, op->pick.matrix);
    op->prepareJob(w);
    w.layoutCells();
    EXPECT_TRUE(w.outline.polygons.empty());
    EXPECT_TRUE(w.cells.empty());
}

TEST_F(ShoesPart3DTest, AlignmentTurnsTheBaseLengthwiseAlongY)
{
    Part3D* part = addMesh(turnedBase(), "sole.stl");
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        ASSERT_TRUE(clickBase(part));
        FuncSettings::instance().shoe_angle = on;
        apply();
        QString error;
        ASSERT_TRUE(op->checkBaseFace(error));
        const std::vector<P3> before = op->positions;
        bvk::Contour<2, int> inner;
        op->prepareJob(w);
        w.buildOutline(inner);
        const bvk::Primitive<2, 2, int>& box = w.outline.box;
        if (on) {
            EXPECT_NEAR(box.x1 - box.x0, 10000, 20);
            EXPECT_NEAR(box.y1 - box.y0, 40000, 20);
            for (const P3& p : w.positions)
                EXPECT_EQ(p.z == 0.0f || p.z == 10.0f, true);
        } else {
            EXPECT_EQ(w.positions.size(), before.size());
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_EQ(w.positions[i].x, before[i].x);
            EXPECT_GT(box.x1 - box.x0, 30000);
        }
        op->clear();
    }
}

TEST_F(ShoesPart3DTest, TheJobLeavesThePanelsValuesAlone)
{
    // A second Okay press while the job runs writes the parameters and the face height before
    // its start is refused; the job must go on with the values it started with, and must not
    // turn the positions the base check made (the alignment is on).
    Part3D* part = addMesh(turnedBase(), "sole.stl");
    FuncSettings::instance().shoe_angle = true;
    apply();
    ASSERT_TRUE(clickBase(part));
    QString error;
    ASSERT_TRUE(op->checkBaseFace(error));
    const std::vector<P3> checked = op->positions;
    const int before = snapshots();
    op->execute(true);
    bvk::ShoesParam late;
    late.copyFrom(&params);
    late.shell = 40.0f; // would eat the whole base: no cells, nothing hollowed
    op->setParam(&late);
    ShoesPart3D::faceTop = 0.5f;
    // Without events, so that the clear queued behind the job waits.
    for (int ms = 0; gf_backgroundJobRunning() && ms < 120000; ++ms)
        QThread::msleep(1);
    ASSERT_FALSE(gf_backgroundJobRunning());
    ASSERT_EQ(op->positions.size(), checked.size());
    for (size_t i = 0; i < checked.size(); ++i)
        EXPECT_TRUE(op->positions[i].x == checked[i].x && op->positions[i].y == checked[i].y) << i;
    EXPECT_EQ(ShoesPart3D::param().shell, 40.0f);
    EXPECT_EQ(ShoesPart3D::faceTop, 0.5f);
    waitForJobs();
    EXPECT_EQ(snapshots(), before + 1);
    ASSERT_EQ(partsNamed(QStringLiteral("hollow_sole")).size(), 1u);
    EXPECT_TRUE(isSolid(meshOf(partsNamed(QStringLiteral("hollow_sole"))[0])));
}

TEST_F(ShoesPart3DTest, RunWithoutCellsKeepsThePartAndSaysSoOnce)
{
    struct Case {
        const char* name;
        float shell;
        bool noOutline; // the region grown over the whole closed part: no boundary, no outline
        float baseZ;
    };
    // A shell wider than the base leaves no cells; a base 0.1 above the platform passes the
    // check, but the floor at z 0 cannot meet the walls, so the hollow shell stays open.
    const Case cases[] = {{"no cells", 8.0f, false, 0.0f},
                          {"no outline", 0.5f, true, 0.0f},
                          {"open shell", 0.5f, false, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Part3D* part = addMesh(boxMesh({-10, -5, c.baseZ}, {10, 5, 12}), "sole.stl");
        const size_t faces = meshOf(part).faces.size();
        params.shell = c.shell;
        apply();
        ASSERT_TRUE(clickBase(part));
        QString error;
        ASSERT_TRUE(op->checkBaseFace(error));
        if (c.noOutline) {
            op->pick.faces.clear();
            for (uint32_t f = 0; f < faces; ++f)
                op->pick.faces.push_back(f);
        }
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        const int before = snapshots();
        op->execute(false);
        waitForJobs();
        EXPECT_EQ(messages.count(), 1);
        EXPECT_EQ(snapshots(), before);
        EXPECT_EQ(meshOf(part).faces.size(), faces);
        EXPECT_EQ(PartsManager::parts().size(), 1u);
        // The job's clear ran: the operation is back to no region.
        EXPECT_TRUE(op->pick.isEmpty(8));
        EXPECT_TRUE(op->positions.empty());
        doc->removeParts({part->id});
        doc->waitForPass();
    }
}

TEST_F(ShoesPart3DTest, ResultPartsNamesGroupingAndOneSnapshot)
{
    struct Case {
        const char* name;
        bool backup;
        bool leaks;
    };
    const Case cases[] = {
        {"backup with leaks", true, true},
        {"backup without leaks", true, false},
        {"replaced with leaks", false, true},
        {"replaced without leaks", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Part3D* sole = addMesh(boxMesh({0, 0, 0}, {10, 10, 10}), "sole.stl");
        PartsManager::translatePart(sole->id, {5, 0, 0});
        const int soleId = sole->id;
        doc->commitChange(false, true);
        doc->waitForPass();
        const int before = snapshots();

        ASSERT_TRUE(op->startJob(
            [this, &c, soleId] {
                bvk::Mesh3D hollow = boxMesh({1, 1, 0}, {4, 4, 3});
                bvk::Mesh3D leaks = c.leaks ? boxMesh({1, 1, 0}, {2, 2, 1}) : bvk::Mesh3D();
                return op->storeShoesResult(c.backup, soleId, QStringLiteral("sole"), hollow, leaks);
            },
            0, true));
        waitForJobs();
        EXPECT_EQ(snapshots(), before + 1);

        const std::vector<Part3D*> hollows = partsNamed(QStringLiteral("hollow_sole"));
        const std::vector<Part3D*> leakParts = partsNamed(QStringLiteral("leaks_sole"));
        Part3D* kept = PartsManager::findPart(uint16_t(soleId));
        ASSERT_NE(kept, nullptr);
        Part3D* hollow = nullptr;
        if (c.backup) {
            ASSERT_EQ(hollows.size(), 1u);
            hollow = hollows[0];
            EXPECT_NEAR(volumeOf(meshOf(kept)), 1000.0, 1e-3);
        } else {
            EXPECT_TRUE(hollows.empty());
            hollow = kept;
            EXPECT_EQ(gf_baseName(kept->name), QStringLiteral("sole"));
            EXPECT_TRUE(gf_isIdentity4(kept->trfm));
        }
        EXPECT_NEAR(volumeOf(meshOf(hollow)), 27.0, 1e-3);
        if (c.leaks) {
            ASSERT_EQ(leakParts.size(), 1u);
            EXPECT_EQ(leakParts[0]->tool, 1);
            EXPECT_EQ(leakParts[0]->root.id, hollow->id);
            EXPECT_TRUE(leakParts[0]->isRootedTool());
        } else {
            EXPECT_TRUE(leakParts.empty());
        }

        // One undo brings the sole back as it was.
        ASSERT_TRUE(doc->undoRedo(QStringLiteral("撤销"), true));
        waitForJobs();
        EXPECT_TRUE(partsNamed(QStringLiteral("hollow_sole")).empty());
        EXPECT_TRUE(partsNamed(QStringLiteral("leaks_sole")).empty());
        const std::vector<Part3D*> soles = partsNamed(QStringLiteral("sole"));
        ASSERT_EQ(soles.size(), 1u);
        EXPECT_NEAR(volumeOf(meshOf(soles[0])), 1000.0, 1e-3);
        EXPECT_FLOAT_EQ(soles[0]->trfm[12], 5.0f);
        doc->removeParts({soles[0]->id});
        doc->waitForPass();
    }
}

TEST_F(ShoesPart3DTest, SpikeSmoothing)
{
    struct Case {
        std::vector<float> in;
        std::vector<float> out;
    };
    const Case cases[] = {{{2, 5, 2, 2}, {2, 2, 2, 2}},
                          {{2, 5, 5, 2}, {2, 5, 5, 2}},
                          {{2, 2.0005f, 2, 2}, {2, 2.0005f, 2, 2}},
                          {{4, 1, 1, 1}, {1, 1, 1, 1}}};
    std::unique_ptr<ShoesPart3D::EvacNode_3D> cell(w.newCell());
    for (const Case& c : cases) {
        cell->heights = c.in;
        cell->smoothHeights();
        EXPECT_EQ(cell->heights, c.out);
    }
}

TEST_F(ShoesPart3DTest, EdgePocketStepsOnlyForUnequalHeights)
{
    struct Case {
        float l, m;
        size_t triangles;
    };
    const Case cases[] = {{3.0f, 3.004f, 3}, {3.0f, 3.5f, 5}, {3.5f, 3.0f, 5}};
    std::unique_ptr<ShoesPart3D::EvacNode_3D> cell(w.newCell());
    cell->centre = Point64(0, 0);
    cell->buildPolygon();
    cell->anchor = Point64(0, 0);
    for (const Case& c : cases) {
        cell->heights.assign(cell->polygon.size(), c.l);
        cell->heights[1] = c.m;
        bvk::TriangleSoup soup;
        cell->appendEdgePocket(soup, 0, 1);
        ASSERT_EQ(soup.size(), c.triangles);
        // The wall starts on the platform; the roof rises to the apex.
        float top = 0.0f;
        for (const auto& t : soup)
            for (const auto& v : t.v)
                top = std::max(top, v.z);
        // Near-equal heights share one roof facet from the first corner's height.
        const float roofFrom = c.triangles == 3 ? c.l : std::max(c.l, c.m);
        EXPECT_NEAR(top, roofFrom + ShoesPart3D::roofHeight, 1e-5f);
        EXPECT_EQ(soup[0].v[0].z, 0.0f);
    }
}

TEST_F(ShoesPart3DTest, CellHeightsUnderTheTopAndDroppedCells)
{
    // Top faces: a flat roof at z 10 over the cell and a vertical wall through it.
    params.error = 0.5f;
    apply();
    w.topFaces = {bvk::SprtFace({-20, -20, 10}, {20, -20, 10}, {0, 20, 10}),
                             bvk::SprtFace({-20, 0, 0}, {20, 0, 0}, {0, 0, 30})};
    std::unique_ptr<ShoesPart3D::EvacNode_3D> cell(w.newCell());
    cell->centre = Point64(0, -1000);
    cell->buildPolygon();
    cell->anchor = cell->centre;
    std::vector<uint32_t> cand;
    cell->candidateFaces(cand);
    EXPECT_EQ(cand, std::vector<uint32_t>{0});
    w.faceTop = 2.0f;
    ASSERT_TRUE(cell->computeHeights());
    EXPECT_NEAR(cell->top, 10.0f - params.thick, 1e-4f);
    ASSERT_EQ(cell->heights.size(), cell->polygon.size());
    for (float h : cell->heights)
        EXPECT_NEAR(h, 10.0f - params.thick - ShoesPart3D::roofHeight, 1e-3f);

    // Nothing above: top falls back to faceTop, and every corner to faceTop less the roof.
    w.topFaces.clear();
    ASSERT_TRUE(cell->computeHeights());
    EXPECT_EQ(cell->top, 2.0f);
    for (float h : cell->heights)
        EXPECT_FLOAT_EQ(h, std::max(0.0f, 2.0f - ShoesPart3D::roofHeight));

    struct Case {
        const char* name;
        float top;
        bool kept;
    };
    const Case cases[] = {{"room", ShoesPart3D::roofHeight + 0.5f, true},
                          {"roof + 0.004", ShoesPart3D::roofHeight + 0.004f, false},
                          {"never measured", 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.clearCells();
        ShoesPart3D::EvacNode_3D* n = w.newCell();
        n->centre = Point64(0, 0);
        n->buildPolygon();
        n->anchor = n->centre;
        n->top = c.top;
        n->heights.assign(n->polygon.size(), 0.2f);
        w.cells[0] = n;
        bvk::Mesh3D hollow;
        std::list<std::vector<bvk::Point<2, int>>> rings;
        w.buildPockets(hollow, rings);
        EXPECT_EQ(w.cells.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(rings.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(hollow.faces.size(), c.kept ? 3u * 4u : 0u);
        if (c.kept) { // clockwise opening
            const auto& r = rings.front();
            double twice = 0.0;
            for (size_t i = 0; i < r.size(); ++i) {
                const auto& a = r[i];
                const auto& b = r[(i + 1) % r.size()];
                twice += double(a.x) * b.y - double(b.x) * a.y;
            }
            EXPECT_LT(twice, 0.0);
        }
    }
    w.clearCells();
    w.topFaces.clear();
}

TEST_F(ShoesPart3DTest, HollowWeldAndClosedCheck)
{
    const bvk::Mesh3D box = boxMesh({0, 0, 0}, {2, 3, 4});
    bvk::TriangleSoup lower, upper;
    for (const bvk::Mesh3D::Face& f : box.faces) {
        bvk::Primitive<3, 3, float> t;
        for (int c = 0; c < 3; ++c)
            t.v[c] = box.vertices[f.corners[c]].position;
        // The same box in two pieces, one nudged by less than a micrometre.
        if (&f - box.faces.data() < 6) {
            for (auto& v : t.v)
                v.x += v.x > 1.0f ? 0.0003f : 0.0f;
            lower.push_back(t);
        } else {
            upper.push_back(t);
        }
    }
    bvk::Mesh3D pieces;
    pieces.appendTriangleSoup(lower);
    pieces.appendTriangleSoup(upper);
    EXPECT_TRUE(ShoesPart3D::weldClosedManifold(pieces));
    EXPECT_EQ(pieces.vertices.size(), 8u);
    EXPECT_NEAR(volumeOf(pieces), 24.0, 0.01);

    bvk::Mesh3D open = box;
    open.faces.pop_back();
    EXPECT_FALSE(ShoesPart3D::weldClosedManifold(open));
    bvk::Mesh3D doubled = box;
    doubled.append(box);
    EXPECT_FALSE(ShoesPart3D::weldClosedManifold(doubled));
    bvk::Mesh3D none;
    EXPECT_FALSE(ShoesPart3D::weldClosedManifold(none));
}

TEST_F(ShoesPart3DTest, HollowSoleIsASolidWithPocketsAndFloor)
{
    struct Sole {
        const char* name;
        bvk::Mesh3D mesh;
        float halfLength; // the outer wall lies within 0.5 mm inside this
    };
    // A box, and a generated sole with a curved top 12 to 16 mm high, under which every roof
    // must keep its skin (a breach would cross the kept top: the self-intersection check).
    const Sole soles[] = {{"box", boxMesh({-20, -10, 0}, {20, 10, 12}), 20.0f},
                          {"curved sole", soleMesh(60.0f, 24.0f, 12.0f, 16.0f, 96, 8), 30.0f}};
    const uint8_t threads = hub->threadCount;
    for (const Sole& s : soles) {
        const double soleVolume = volumeOf(s.mesh);
        ASSERT_TRUE(isSolid(s.mesh));
        for (int shape = 0; shape < 2; ++shape) {
            SCOPED_TRACE(std::string(s.name) + (shape ? " hexagons" : " squares"));
            params.shape = shape;
            // Hexagonal cells also stack their side holes up the walls.
            params.side_max = shape == 1;
            apply();
            std::vector<std::vector<float>> results;
            for (uint8_t n : {uint8_t(1), uint8_t(8)}) {
                hub->threadCount = n;
                Part3D* sole = addMesh(s.mesh, "sole.stl");
                const int soleId = sole->id;
                ShoesPart3D::faceTop = 0.0f;
                ASSERT_TRUE(clickBase(sole));
                QString error;
                ASSERT_TRUE(op->checkBaseFace(error));
                const int before = snapshots();
                op->execute(true);
                waitForJobs();
                EXPECT_EQ(snapshots(), before + 1);
                const std::vector<Part3D*> hollows = partsNamed(QStringLiteral("hollow_sole"));
                ASSERT_EQ(hollows.size(), 1u);
                const bvk::Mesh3D& hollow = meshOf(hollows[0]);
                EXPECT_TRUE(isSolid(hollow));
                // Pockets took material, the skin stays: nothing rises above the top or drops below 0.
                EXPECT_LT(volumeOf(hollow), 0.9 * soleVolume);
                EXPECT_GT(volumeOf(hollow), 0.0);
                EXPECT_NEAR(volumeOf(meshOf(PartsManager::findPart(uint16_t(soleId)))), soleVolume, 1e-2);
                // Side and drain holes: a tool part under the hollow sole, every prism closed and outward.
                const std::vector<Part3D*> leakParts = partsNamed(QStringLiteral("leaks_sole"));
                ASSERT_EQ(leakParts.size(), 1u);
                EXPECT_EQ(leakParts[0]->tool, 1);
                EXPECT_EQ(leakParts[0]->root.id, hollows[0]->id);
                const bvk::Mesh3D& leaks = meshOf(leakParts[0]);
                EXPECT_TRUE(isClosedOutward(leaks));
                // Drains stand on the platform at both ends of the rows, through the outer wall.
                bvk::Primitive<3, 2, float> box;
                for (const auto& v : leaks.vertices)
                    box.extend(v.position);
                EXPECT_EQ(box.z0, 0.0f);
                EXPECT_LT(box.x0, 0.5f - s.halfLength);
                EXPECT_GT(box.x1, s.halfLength - 0.5f);
                std::vector<float> corners;
                for (const bvk::Mesh3D* m : {&hollow, &leaks}) {
                    for (const bvk::Mesh3D::Face& f : m->faces) {
                        for (uint32_t v : f.corners) {
                            const bvk::Point<3, float>& p = m->vertices[v].position;
                            corners.insert(corners.end(), {p.x, p.y, p.z});
                        }
                    }
                }
                results.push_back(corners);
                doc->removeParts({soleId, hollows[0]->id, leakParts[0]->id});
                doc->waitForPass();
            }
            ASSERT_EQ(results.size(), 2u);
            EXPECT_TRUE(results[0] == results[1]);
        }
    }
    hub->threadCount = threads;
}

namespace {

bvk::Mesh3D soupMesh(const bvk::TriangleSoup& soup)
{
    bvk::Mesh3D m;
    m.fromTriangleSoup(soup);
    return m;
}

bvk::Primitive<3, 2, float> soupBox(const bvk::TriangleSoup& soup)
{
    bvk::Primitive<3, 2, float> box;
    for (const auto& t : soup)
        for (const auto& v : t.v)
            box.extend(v);
    return box;
}

// The distinct (y, z) corners of the cap at x = c, rounded to the micrometre.
std::set<std::pair<long, long>> capCorners(const bvk::TriangleSoup& soup, float c)
{
    std::set<std::pair<long, long>> out;
    for (const auto& t : soup)
        for (const auto& v : t.v)
            if (std::fabs(v.x - c) < 1e-5f)
                out.insert({std::lround(v.y * 1000.0f), std::lround(v.z * 1000.0f)});
    return out;
}

std::set<std::pair<long, long>> umCorners(std::initializer_list<std::pair<float, float>> points)
{
    std::set<std::pair<long, long>> out;
    for (const auto& p : points)
        out.insert({std::lround(p.first * 1000.0f), std::lround(p.second * 1000.0f)});
    return out;
}

bvk::Path64 squareUm(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    return {Point64(x0, y0), Point64(x1, y0), Point64(x1, y1), Point64(x0, y1)};
}

} // namespace

TEST_F(ShoesPart3DTest, HollowIsASolidWhereTheBaseOutlineHasCornersOnStraightEdges)
{
    // Corners in the middle of straight base edges, as a repair or a finer mesh leaves them, are
    // corners of the kept walls too: the floor has to meet them there.
    expectSoundHollows("L prism split at midpoints", splitAtMidpoints(lPrism(12.0f)));
    expectSoundHollows("sole split at midpoints", splitAtMidpoints(soleMesh(60.0f, 24.0f, 12.0f, 16.0f, 48, 4)));
    // The starter set (the defaults) on the block with the plate.
    params.resetDefaults();
    bvk::Mesh3D block = splitAtMidpoints(splitAtMidpoints(overhangBlock()));
    for (auto& v : block.vertices)
        v.position = P3(v.position.x - 12.5f, v.position.y - 10.0f, v.position.z);
    expectSoundHollows("block with a plate, starter set", block);
}

TEST_F(ShoesPart3DTest, PocketsUnderACavityStayUnderItsFloor)
{
    // openscad's cup: a cavity open to the top under the overhang of a cone held by pillars. The
    // pockets under the cavity must end below its floor, not below the cone.
    expectSoundHollows("openscad cup", cadCup(0.4f));
}

TEST_F(ShoesPart3DTest, StackHeights)
{
    struct Case {
        float from, to, height, gap;
        std::vector<float> out;
    };
    const Case cases[] = {{0, 10, 1, 2, {1.5f, 4.5f, 7.5f}},
                          {0, 9, 1, 2, {1.5f, 4.5f}},
                          {0, 3, 1, 2, {}},
                          {2, 10, 1, 1, {3.0f, 5.0f, 7.0f}},
                          {0, 10, 0, 0, {}}};
    std::vector<float> out{42.0f};
    for (const Case& c : cases) {
        bvk::gf_stackHeights(out, c.from, c.to, c.height, c.gap);
        EXPECT_EQ(out, c.out) << c.from << " " << c.to;
    }
}

TEST_F(ShoesPart3DTest, HolePrismsAreClosedOutwardAndSized)
{
    // a 1 wide, b 2 high, half length 0.5: each kind's profile area times the length 1.
    const float a = 1.0f, b = 2.0f, c = 0.5f;
    const double areas[] = {a * b / 2, a * b / 16, a * b / 16, a * b / 32, a * b / 32, a * b / 16};
    for (int kind = 0; kind < 6; ++kind) {
        SCOPED_TRACE(kind);
        bvk::TriangleSoup soup(1);
        gf_sideHoleShape(soup, a, b, c, kind);
        const bvk::Mesh3D mesh = soupMesh(soup);
        EXPECT_TRUE(isClosedOutward(mesh));
        EXPECT_NEAR(volumeOf(mesh), areas[kind] * 2 * c, 1e-5);
        const auto box = soupBox(soup);
        EXPECT_FLOAT_EQ(box.x0, -c);
        EXPECT_FLOAT_EQ(box.x1, c);
        // Kinds 3 to 5 stand on the wall's foot.
        if (kind >= 3)
            EXPECT_EQ(box.z0, 0.0f);
    }
    bvk::TriangleSoup none(1);
    gf_sideHoleShape(none, a, b, c, 6);
    EXPECT_TRUE(none.empty());

    // The job's shapes: none for a hole no wider than its 0.02 mm margin.
    for (float width : {3.0f, 0.015f}) {
        params.side_wxy = width;
        apply();
        std::unique_ptr<ShoesPart3D::EvacNode_3D> cell(w.newCell());
        w.prepareHoleShapes(*cell);
        const size_t sizes[] = {w.sideHoleDiamond.size(), w.sideHoleNotches.size(),
                                w.sideHoleBaseNotches.size(), w.sideHoleBase.size()};
        const size_t expected[] = {12, 16, 16, 8};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(sizes[k], width > 1.0f ? expected[k] : 0u) << width << " " << k;
    }
}

TEST_F(ShoesPart3DTest, LeakProfilesHouseOrTriangle)
{
    struct Case {
        const char* name;
        float hz;
        float angle;
        std::set<std::pair<long, long>> corners;
    };
    const Case cases[] = {
        {"house", 2.0f, 45.0f, umCorners({{-0.95f, 0}, {0.95f, 0}, {0.95f, 1.05f}, {0, 2}, {-0.95f, 1.05f}})},
        {"too low for eaves", 0.9f, 45.0f, umCorners({{-0.95f, 0}, {0.95f, 0}, {0, 0.9f}})},
        {"angle 0", 2.0f, 0.0f, umCorners({{-0.95f, 0}, {0.95f, 0}, {0, 2}})},
        {"no height", 0.0f, 45.0f, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bvk::ShoesParam p;
        p.resetDefaults();
        p.hole_wxy = 2.0f;
        p.hole_hz = k.hz;
        p.angle = k.angle;
        bvk::TriangleSoup soup;
        gf_leakHoleShape(soup, p, 1.5f);
        EXPECT_EQ(capCorners(soup, 1.5f), k.corners);
        EXPECT_EQ(capCorners(soup, -1.5f), k.corners);
        if (k.corners.empty()) {
            EXPECT_TRUE(soup.empty());
            continue;
        }
        const bvk::Mesh3D mesh = soupMesh(soup);
        EXPECT_TRUE(isClosedOutward(mesh));
        EXPECT_GT(volumeOf(mesh), 0.0);
    }
}

TEST_F(ShoesPart3DTest, SideHolesOfTwoSquareCells)
{
    // 3 mm cells at a 4 mm pitch: 1 mm walls, facing edges 3 mm long.
    params.size = 3.0f;
    params.space = 4.0f;
    params.side_wxy = 1.0f;
    params.side_dis = 1.0f;
    params.angle = 45.0f;
    struct Case {
        const char* name;
        bool sideMax;
        Point64 second;      // centre of the neighbour
        size_t triangles;
        float cx, cy;        // centre of the hole bodies' box
        float ex, ey, zTop;  // its extents and top
    };
    // a = 0.98, c = 0.52; the wedge is a/2 wide and (2 side_dis + 1) / 4 high. Stacked, the
    // usable 7 mm take diamonds at 1, 3 and 5 (12 triangles each) with notch pairs between.
    const Case cases[] = {
        {"wedge", false, Point64(4000, 0), 8, 2.0f, 0.0f, 1.04f, 0.49f, 0.75f},
        {"wedge across y", false, Point64(0, 4000), 8, 0.0f, 2.0f, 0.49f, 1.04f, 0.75f},
        {"stacked", true, Point64(4000, 0), 16 + 3 * 12 + 2 * 16, 2.0f, 0.0f, 1.04f, 0.98f, 5.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        params.side_max = k.sideMax;
        apply();
        ASSERT_FLOAT_EQ(ShoesPart3D::sideRoofHeight, 1.0f);
        std::unique_ptr<ShoesPart3D::EvacNode_3D> a(w.newCell()), b(w.newCell());
        w.prepareHoleShapes(*a);
        a->centre = Point64(0, 0);
        b->centre = k.second;
        for (auto* cell : {a.get(), b.get()}) {
            cell->buildPolygon();
            cell->heights.assign(cell->polygon.size(), 7.005f);
        }
        bvk::Point<2, float> pos;
        EXPECT_NEAR(a->sharedWall(*b, pos), 7.005f, 1e-6f);
        bvk::TriangleSoup soup;
        a->appendSideHoles(soup, *b);
        ASSERT_EQ(soup.size(), k.triangles);
        const auto box = soupBox(soup);
        EXPECT_NEAR((box.x0 + box.x1) / 2, k.cx, 1e-4f);
        EXPECT_NEAR((box.y0 + box.y1) / 2, k.cy, 1e-4f);
        EXPECT_NEAR(box.x1 - box.x0, k.ex, 1e-4f);
        EXPECT_NEAR(box.y1 - box.y0, k.ey, 1e-4f);
        EXPECT_NEAR(box.z0, 0.0f, 1e-6f);
        EXPECT_NEAR(box.z1, k.zTop, 1e-4f);
        EXPECT_TRUE(isClosedOutward(soupMesh(soup)));
    }
}

TEST_F(ShoesPart3DTest, SideHoleWallCases)
{
    params.size = 3.0f;
    params.space = 4.0f;
    params.side_wxy = 1.0f;
    params.side_max = false;
    apply();
    std::unique_ptr<ShoesPart3D::EvacNode_3D> a(w.newCell()), b(w.newCell());
    w.prepareHoleShapes(*a);
    a->centre = Point64(0, 0);
    a->polygon = squareUm(-1500, -1500, 1500, 1500);
    a->heights.assign(4, 7.0f);
    struct Case {
        const char* name;
        bvk::Path64 other;
        Point64 centre;
        bool positioned;
        size_t triangles;
        float cx, cy;
    };
    // A facing edge of 0.7 mm is more than half the hole (0.49) but less than the whole (0.98):
    // one wedge at the wall midpoint (2, -1.5), moved 0.25 towards the centres' midpoint.
    // A gap of 1.2 mm is beyond 1.1 walls: nothing.
    const Case cases[] = {
        {"short facing edge", squareUm(2500, -1500, 5500, -800), Point64(4000, -1150), true, 8, 2.0f, -1.25f},
        {"too far apart", squareUm(2700, -1500, 5700, 1500), Point64(4200, 0), false, 0, 0, 0},
        {"shorter than half the hole", squareUm(2500, -1500, 5500, -1100), Point64(4000, -1300), false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        b->polygon = k.other;
        b->centre = k.centre;
        b->heights.assign(4, 7.0f);
        bvk::Point<2, float> pos;
        EXPECT_EQ(a->sharedWall(*b, pos), 0.0f);
        EXPECT_EQ(pos.x < 1e20f, k.positioned);
        bvk::TriangleSoup soup;
        a->appendSideHoles(soup, *b);
        ASSERT_EQ(soup.size(), k.triangles);
        if (k.triangles) {
            const auto box = soupBox(soup);
            EXPECT_NEAR((box.x0 + box.x1) / 2, k.cx, 1e-3f);
            EXPECT_NEAR((box.y0 + box.y1) / 2, k.cy, 1e-3f);
        }
    }
}

TEST_F(ShoesPart3DTest, HexSideHolesOnlyBetweenTouchingCellsInItemOrder)
{
    params.shape = 1;
    params.side_wxy = 3.0f;
    params.side_max = false;
    apply();
    const uint8_t threads = hub->threadCount;
    std::vector<std::vector<float>> results;
    for (uint8_t n : {uint8_t(1), uint8_t(8)}) {
        hub->threadCount = n;
        w.clearCells();
        std::unique_ptr<ShoesPart3D::EvacNode_3D> proto(w.newCell());
        w.prepareHoleShapes(*proto);
        std::map<int64_t, Point64> grid;
        proto->layoutGrid(grid, bvk::Primitive<2, 2, int>(-15000, -15000, 15000, 15000));
        for (const auto& g : grid) {
            ShoesPart3D::EvacNode_3D* cell = w.newCell();
            cell->centre = g.second;
            cell->anchor = g.second;
            cell->buildPolygon();
            cell->heights.assign(cell->polygon.size(), 5.0f);
            w.cells[g.first] = cell;
        }
        // Touching hexagons sit one pitch (sqrt 3 x space) apart; every listed pair farther
        // apart gets nothing.
        size_t touching = 0;
        for (auto p = grid.begin(); p != grid.end(); ++p)
            for (auto q = std::next(p); q != grid.end(); ++q)
                if (std::hypot(double(p->second.x - q->second.x), double(p->second.y - q->second.y)) <
                    1.01 * params.space * 1732.0508)
                    ++touching;
        ASSERT_GT(touching, 10u);
        bvk::Mesh3D leaks;
        w.buildSideHoles(leaks);
        EXPECT_EQ(leaks.faces.size(), 8 * touching);
        std::vector<float> corners;
        for (const bvk::Mesh3D::Face& f : leaks.faces)
            for (uint32_t v : f.corners) {
                const auto& p = leaks.vertices[v].position;
                corners.insert(corners.end(), {p.x, p.y, p.z});
            }
        results.push_back(corners);
    }
    hub->threadCount = threads;
    EXPECT_TRUE(results[0] == results[1]);
    w.clearCells();
}

TEST_F(ShoesPart3DTest, LeakHoleOnlyThroughThinWalls)
{
    // Runs 2.5 mm wide on the lines -1, 0 and 1 mm.
    const bvk::Primitive<2, 2, int> runs[3] = {
        {-2500, -1000, 0, -1000}, {-2500, 0, 0, 0}, {-2500, 1000, 0, 1000}};
    struct Case {
        float shell;
        size_t triangles;
    };
    const Case cases[] = {{1.0f, 0}, {1.5f, 16}};
    for (const Case& k : cases) {
        bvk::ShoesParam p;
        p.resetDefaults();
        p.shell = k.shell;
        p.hole_wxy = 2.0f;
        p.hole_hz = 2.0f;
        p.angle = 45.0f;
        bvk::TriangleSoup soup;
        appendLeakHole(soup, p, runs);
        ASSERT_EQ(soup.size(), k.triangles) << k.shell;
        if (k.triangles) {
            // 2 x (1.25 + 1) long, centred on the wall, standing on the platform.
            const auto box = soupBox(soup);
            EXPECT_NEAR(box.x1 - box.x0, 4.5f, 1e-5f);
            EXPECT_NEAR((box.x0 + box.x1) / 2, -1.25f, 1e-5f);
            EXPECT_NEAR((box.y0 + box.y1) / 2, 0.0f, 1e-5f);
            EXPECT_EQ(box.z0, 0.0f);
            EXPECT_NEAR(box.z1, 2.0f, 1e-6f);
        }
    }
}

TEST_F(ShoesPart3DTest, LeakRowsAtTheRowEnds)
{
    // An outline 15 x 20 mm with four rows of three 4 mm cells; the outer walls are 0.5 mm.
    params.shell = 0.5f;
    params.hole_wxy = 2.0f;
    params.hole_hz = 2.0f;
    const std::vector<bvk::Point<2, int>> outline = {{-7500, -10000}, {7500, -10000}, {7500, 10000}, {-7500, 10000}};
    const int rowsY[4] = {-7500, -2500, 2500, 7500};
    std::list<std::vector<bvk::Point<2, int>>> cellRings;
    auto fill = [&] {
        w.clearCells();
        cellRings.clear();
        int64_t k = 0;
        for (int y : rowsY)
            for (int x : {-5000, 0, 5000}) {
                ShoesPart3D::EvacNode_3D* cell = w.newCell();
                cell->centre = Point64(x, y);
                cell->buildPolygon();
                cellRings.emplace_back();
                for (const Point64& q : cell->polygon)
                    cellRings.back().emplace_back(int(q.x), int(q.y));
                w.cells[k++] = cell;
            }
    };
    fill();
    std::vector<const std::vector<bvk::Point<2, int>>*> rings{&outline};
    for (const auto& r : cellRings)
        rings.push_back(&r);

    bvk::Primitive<2, 2, int> first, last;
    ASSERT_TRUE(gf_firstLastRuns(first, last, rings, 2500));
    using Run = bvk::Primitive<2, 2, int>;
    EXPECT_TRUE(first == Run(-7500, 2500, -7000, 2500));
    EXPECT_TRUE(last == Run(7000, 2500, 7500, 2500));
    // Between two rows the line crosses only the outline: one run.
    EXPECT_FALSE(gf_firstLastRuns(first, last, rings, 0));

    struct Case {
        const char* name;
        bool altern;
        bool outlineOnly;
        const char* ends; // per row: l low-x end, h high-x end, b both, - none
    };
    const Case cases[] = {{"both ends", false, false, "bbbb"},
                          {"alternating", true, false, "lhlh"},
                          {"no cells crossed", false, true, "----"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w.param.altern = k.altern;
        std::vector<const std::vector<bvk::Point<2, int>>*> used = rings;
        if (k.outlineOnly)
            used.resize(1);
        bvk::Mesh3D leaks;
        w.buildLeakHoles(leaks, used);
        for (int r = 0; r < 4; ++r) {
            bool low = false, high = false;
            for (const auto& v : leaks.vertices) {
                if (std::fabs(v.position.y - rowsY[r] * 0.001f) > 1.0f)
                    continue;
                (v.position.x < 0 ? low : high) = true;
            }
            const char e = k.ends[r];
            EXPECT_EQ(low, e == 'l' || e == 'b') << r;
            EXPECT_EQ(high, e == 'h' || e == 'b') << r;
        }
        if (leaks.isPresent())
            EXPECT_TRUE(isClosedOutward(leaks));
    }
    w.clearCells();
}

TEST_F(ShoesPart3DTest, PocketWithStepsClosesOnItsOpening)
{
    // The pocket faces the cavity; with the opening capped (facing the cavity too) it must be a
    // closed shell without T-junctions on the corner verticals or the apex line, whatever the
    // smoothed corner heights.
    const std::vector<std::vector<float>> cases = {{3, 3, 3, 3}, {3, 5, 5, 4}, {2, 3, 4, 4}, {3, 3, 5, 5}, {2, 4, 4, 3}};
    for (const std::vector<float>& h : cases) {
        SCOPED_TRACE(::testing::PrintToString(h));
        w.clearCells();
        ShoesPart3D::EvacNode_3D* cell = w.newCell();
        cell->centre = Point64(0, 0);
        cell->buildPolygon();
        cell->anchor = Point64(300, -200);
        cell->heights = h;
        cell->top = 10.0f;
        w.cells[0] = cell;
        bvk::TriangleSoup cap;
        auto corner = [&](size_t i) {
            return bvk::Point<3, float>(cell->polygon[i].x * 0.001f, cell->polygon[i].y * 0.001f, 0.0f);
        };
        cap.push_back({{corner(0), corner(1), corner(2)}});
        cap.push_back({{corner(0), corner(2), corner(3)}});
        bvk::Mesh3D mesh;
        std::list<std::vector<bvk::Point<2, int>>> rings;
        w.buildPockets(mesh, rings);
        mesh.appendTriangleSoup(cap);
        EXPECT_TRUE(ShoesPart3D::weldClosedManifold(mesh));
        // The cavity lies below the apex and above the platform: a negative (inward) volume.
        EXPECT_LT(volumeOf(mesh), 0.0);
    }
    w.clearCells();
}
