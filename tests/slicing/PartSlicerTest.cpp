// Part slicing: the mesh cut on caller-owned scratch, the mesh slicer of the support design and
// the part records, the stage's per-layer callbacks and the reference-layer queueing.

#include "foundation/TextHelpers.h"
#include "params/ProcessParam.h"
#include "scene/PartSlicing.h"
#include "slicing/PartSlicer.h"
#include "foundation/TaskRunners.h"
#include "tests/geometry/SliceFixtures.h"
#include "tests/scene/PlacedPart.h"
#include "tests/slicing/SlicingFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

using namespace slicing_test;

namespace {

// The support design's hook type: the slicer must fit it exactly.
using MeshLayerSlicer = void (*)(std::map<int, bvk::Contour<2, int>>& out, const bvk::Mesh3D& mesh, const float m[16],
                                 float thickness, bool parallel);

// Every record the writer put into the layer's contour file, as (part id, contour box x0).
std::vector<std::pair<int, int>> recordsOf(int layer)
{
    std::vector<std::pair<int, int>> out;
    const std::string bytes = fileBytes(gf_contourLayerFile(layer));
    ByteReader in(bytes.data(), bytes.size());
    while (!in.atEnd()) {
        int16_t part = 0;
        bvk::Contour<2, int> c;
        if (!in.read(part) || !c.readBinary(in))
            break;
        out.emplace_back(part, c.box.x0);
    }
    return out;
}

void drainQueue()
{
    g_stageRunning = false;
    EXPECT_EQ(bvk::LayersManager::flushWriteQueue(), 0u);
}

} // namespace

TEST(PartSlicer, MeshLayersKeyMidHeightsAboveTheMeshBottom)
{
    const MeshLayerSlicer hook = &sliceMeshLayers;
    struct Case { float thickness; float bottom; int firstKeys[3]; size_t count; };
    const Case cases[] = {
        {0.05f, 0.0f, {25, 75, 125}, 200},
        {0.05f, 2.5f, {2525, 2575, 2625}, 200},
        {0.03f, -1.0f, {-985, -955, -925}, 333},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.thickness << " mm from " << k.bottom);
        float m[16];
        translationMatrix(m, 3.0f, -4.0f, k.bottom);
        bvk::Mesh3D mesh = makeCube(10.0f);
        mesh.rebuildTopology(nullptr);
        std::map<int, bvk::Contour<2, int>> layers;
        hook(layers, mesh, m, k.thickness, true);
        ASSERT_EQ(layers.size(), k.count);
        auto it = layers.begin();
        for (int want : k.firstKeys)
            EXPECT_EQ((it++)->first, want);
        for (const auto& l : layers) {
            EXPECT_EQ(l.second.flag, 1);
            ASSERT_EQ(l.second.polygons.size(), 1u);
            EXPECT_NEAR(l.second.area(4), 100.0, 1e-6);
        }
        // On the calling thread, the same layers.
        std::map<int, bvk::Contour<2, int>> serial;
        hook(serial, mesh, m, k.thickness, false);
        EXPECT_EQ(flattenLayers(serial), flattenLayers(layers));
    }
}

TEST(PartSlicer, ThicknessThatIsNoPositiveMicrometreGivesNoLayers)
{
    bvk::Mesh3D mesh = makeCube(2.0f);
    mesh.rebuildTopology(nullptr);
    for (float t : {0.f, -0.05f, 0.0004f, std::numeric_limits<float>::quiet_NaN(), 3e9f}) {
        SCOPED_TRACE(t);
        std::map<int, bvk::Contour<2, int>> layers;
        layers[1];
        sliceMeshLayers(layers, mesh, nullptr, t, false);
        EXPECT_TRUE(layers.empty());
    }
}

TEST(PartSlicer, InstalledPartSlicerAnswersThePartRecords)
{
    float m[16];
    translationMatrix(m, 0.f, 0.f, 1.25f);
    PlacedPart cube(makeCube(2.0f), m);
    gf_installPartSlicing();
    PartLayerMap layers;
    EXPECT_EQ(sliceLayersOfPart(layers, &cube.part, 0.05f), 50);
    ASSERT_EQ(layers.size(), 40u);
    EXPECT_EQ(layers.begin()->first, 1275);
    EXPECT_EQ(std::next(layers.begin())->first, 1325);
    EXPECT_EQ(sliceLayersOfPart(layers, nullptr, 0.05f), 0);
    EXPECT_TRUE(layers.empty());
    gf_setSliceLayersOfPart(nullptr);
}

TEST(PartSlicer, FaceListsCutTheSameAsTheWholeFaceFilter)
{
    // A turned box whose faces span few layers at 1 mm (face lists used) and many at 1 um
    // (lists refused as too long): both match the scene's default cutter, which filters every face.
    float m[16];
    gf_rotationMatrix4(m, bvk::Point<3, float>{1.f, 2.f, 0.5f}, 0.7);
    m[14] = 6.f;
    PlacedPart box(makeBox(4.f, 3.f, 2.f), m);
    for (float t : {1.0f, 0.001f}) {
        SCOPED_TRACE(t);
        MeshSliceScratch scratch;
        scratch.cut.thickness = int(t * 1000.f + 0.001f);
        ASSERT_TRUE(prepareMeshSlicingInto(scratch, &box.entry.mesh, m, true));
        EXPECT_EQ(scratch.layerStart.empty(), t < 0.01f);
        std::map<int, bvk::Contour<2, int>> ours;
        std::map<int, bvk::Contour<2, int>> reference;
        sliceMeshLayers(ours, box.entry.mesh, m, t, true);
        gf_sliceLayersOfPartDefault(reference, &box.part, t);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(flattenLayers(ours), flattenLayers(reference));
    }
}

// A mesh of several blocks of faces: on any thread count every height lists, in face order,
// exactly the faces whose z range holds it (flat faces left out), and the ranges are the faces' own.
TEST(PartSlicer, FaceListsOfALargeMeshOnAnyThreadCount)
{
    const bvk::Mesh3D sphere = makeUvSphere(5.0f, 160, 240);
    ASSERT_GT(sphere.faces.size(), 2u * 32768u);
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        bvk::SynchMP::instance()->threadCount = threads;
        MeshSliceScratch scratch;
        scratch.cut.thickness = 100;
        ASSERT_TRUE(prepareMeshSlicingInto(scratch, &sphere, nullptr, false));
        bvk::SynchMP::instance()->threadCount = saved;
        ASSERT_EQ(scratch.faceRanges.size(), sphere.faces.size());
        for (size_t f = 0; f < sphere.faces.size(); ++f) {
            const uint32_t* c = sphere.faces[f].corners;
            const int32_t z[3] = {scratch.vertexGrid[c[0]][2], scratch.vertexGrid[c[1]][2], scratch.vertexGrid[c[2]][2]};
            ASSERT_EQ(scratch.faceRanges[f][0], std::min({z[0], z[1], z[2]})) << f;
            ASSERT_EQ(scratch.faceRanges[f][1], std::max({z[0], z[1], z[2]})) << f;
        }
        const std::vector<int32_t>& h = scratch.layerHeights;
        ASSERT_GE(h.size(), 50u);
        ASSERT_EQ(scratch.layerStart.size(), h.size() + 1);
        for (size_t i = 0; i < h.size(); ++i) {
            std::vector<uint32_t> expected;
            for (size_t f = 0; f < sphere.faces.size(); ++f) {
                const bvk::IntRange& r = scratch.faceRanges[f];
                if (r[0] != r[1] && r[0] <= h[i] && h[i] <= r[1])
                    expected.push_back(uint32_t(f));
            }
            const std::vector<uint32_t> listed(scratch.layerFaces.begin() + scratch.layerStart[i],
                                               scratch.layerFaces.begin() + scratch.layerStart[i + 1]);
            ASSERT_EQ(listed, expected) << "height " << h[i];
        }
        EXPECT_EQ(scratch.layerFaces.size(), size_t(scratch.layerStart.back()));
    }
}

// Faces that start or end exactly on a cut height list under it, from the first height to the
// last; flat faces and faces between two heights list nowhere.
TEST(PartSlicer, FaceListsHoldFacesEndingOnAHeight)
{
    // z in sixteenths of a millimetre: at 125 um from the bottom the heights lie on the odd
    // sixteenths 1, 3, ..., 31, exact in float and in tenths of a micrometre.
    struct Case {
        float low, high;
        int first, count; // heights held, from index first
    };
    const Case cases[] = {
        {0.f, 1.f, 0, 1},   {1.f, 3.f, 0, 2},    {2.f, 3.f, 1, 1},   {3.f, 4.f, 1, 1},   {4.f, 4.5f, 0, 0},
        {5.f, 5.f, 0, 0},   {0.f, 32.f, 0, 16},  {31.f, 32.f, 15, 1}, {7.5f, 9.f, 4, 1},  {9.f, 31.f, 4, 12},
    };
    std::vector<P3> points;
    std::vector<std::array<uint32_t, 3>> tris;
    for (const Case& c : cases) {
        const float x = float(points.size());
        const uint32_t at = uint32_t(points.size());
        points.push_back({x, 0.f, c.low / 16.f});
        points.push_back({x + 1.f, 0.f, c.low / 16.f});
        // A flat face keeps its height; the others rise to their top at one corner.
        points.push_back(c.low == c.high ? P3{x, 1.f, c.low / 16.f} : P3{x, 0.f, c.high / 16.f});
        tris.push_back({at, at + 1, at + 2});
    }
    const bvk::Mesh3D mesh = makeMesh(points, tris);
    MeshSliceScratch scratch;
    scratch.cut.thickness = 125;
    ASSERT_TRUE(prepareMeshSlicingInto(scratch, &mesh, nullptr, true));
    const std::vector<int32_t>& h = scratch.layerHeights;
    ASSERT_EQ(h.size(), 16u);
    ASSERT_EQ(h.front(), 625);
    ASSERT_EQ(h.back(), 31 * 625);
    ASSERT_EQ(scratch.layerStart.size(), h.size() + 1);
    for (size_t i = 0; i < h.size(); ++i) {
        std::vector<uint32_t> expected;
        for (size_t f = 0; f < std::size(cases); ++f)
            if (int(i) >= cases[f].first && int(i) < cases[f].first + cases[f].count)
                expected.push_back(uint32_t(f));
        const std::vector<uint32_t> listed(scratch.layerFaces.begin() + scratch.layerStart[i],
                                           scratch.layerFaces.begin() + scratch.layerStart[i + 1]);
        EXPECT_EQ(listed, expected) << "height " << h[i];
    }
}

TEST(PartSlicer, SliceOnScratchOfAnotherMeshIsRefused)
{
    bvk::Mesh3D small = makeCube(1.0f);
    bvk::Mesh3D big = makeBox(4.f, 4.f, 4.f);
    small.rebuildTopology(nullptr);
    big.rebuildTopology(nullptr);
    MeshSliceScratch scratch;
    scratch.cut.thickness = 100;
    ASSERT_TRUE(prepareMeshSlicingInto(scratch, &small, nullptr, false));
    EXPECT_EQ(scratch.layerHeights.size(), 10u);
    bvk::Contour<2, int> out;
    EXPECT_TRUE(sliceMeshAtHeight(scratch, out, small, scratch.options, 500, 7));
    EXPECT_NEAR(out.area(4), 1.0, 1e-6);
    // Prepared for the unit cube; the box has other faces: no cut from stale vertices.
    big.faces.pop_back();
    EXPECT_FALSE(sliceMeshAtHeight(scratch, out, big, scratch.options, 500, 7));
    EXPECT_FALSE(out.hasContent());
    EXPECT_FALSE(prepareMeshSlicingInto(scratch, nullptr, nullptr, false));
    EXPECT_TRUE(scratch.layerHeights.empty());
}

TEST(PartSlicer, MeshBetweenTwoMidHeightsHasNoLayer)
{
    // From 0.035 to 0.040 mm: no layer middle (15, 45 um) lies inside.
    bvk::Mesh3D mesh = makeBox(1.f, 1.f, 0.005f);
    mesh.rebuildTopology(nullptr);
    float m[16];
    translationMatrix(m, 0.f, 0.f, 0.035f);
    PlacedPart part(std::move(mesh), m);
    PartSliceJob job;
    job.thickness = 30;
    bvk::ProcessParam plan;
    EXPECT_FALSE(prepareMeshPart(job, &part.part, &plan));
}

TEST(PartSlicer, PlanScaleAppliesOnlyWhenReal)
{
    struct Case { float s[3]; size_t layers; double area; int16_t beam = 0; };
    const Case cases[] = {
        {{1.f, 1.f, 1.f}, 333, 9.9 * 9.9, 50}, // the default beam offset of 50 um on each side
        {{1.f, 1.f, 1.f}, 333, 100.0},
        {{1.f, 1.f, 1.0005f}, 333, 100.0}, // within 0.001 of one: no scaling
        {{1.f, 1.f, 0.0005f}, 333, 100.0}, // a factor near zero: no scaling
        {{1.f, 1.f, 2.f}, 667, 100.0},
        {{0.5f, 2.f, 1.f}, 333, 100.0},
        {{2.f, 1.f, 1.f}, 333, 200.0},
    };
    JobFolder folder(30);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.s[0] << ", " << k.s[1] << ", " << k.s[2]);
        PlacedPart cube(makeCube(10.0f));
        cube.part.id = 10001;
        bvk::ProcessParam plan;
        std::copy(k.s, k.s + 3, plan.slic.scale);
        plan.slic.outin = k.beam;
        plan.slic.inout = k.beam;
        PartSliceJob job;
        job.thickness = 30;
        ASSERT_TRUE(prepareMeshPart(job, &cube.part, &plan));
        EXPECT_EQ(job.scratch.layerHeights.size(), k.layers);
        sliceMeshLayer(job, job.scratch.layerHeights[5]);
        drainQueue();
        bvk::Contour<2, int> c;
        ASSERT_TRUE(gf_readPartContour(c, 10001, 6));
        EXPECT_EQ(c.flag, 1);
        EXPECT_NEAR(c.area(4), k.area, 0.01);
        bvk::LayersManager::resetStore();
        QFile::remove(gf_contourLayerFile(6));
    }
}

TEST(PartSlicer, ReferenceLayerFillsTheLayersBelowAndErasedLayersShift)
{
    struct Case { uint16_t refer; uint16_t erase; std::vector<std::vector<int>> files; };
    // Part layers 1..6 (contour box x0 = layer x 1000); per file, the layers whose record it holds.
    const Case cases[] = {
        {1, 0, {{1}, {2}, {3}, {4}, {5}, {6}, {}, {}}},
        {3, 2, {{3}, {3}, {3}, {3}, {3}, {4}, {5}, {6}}},
        {2, 0, {{2}, {2}, {3}, {4}, {5}, {6}, {}, {}}},
        {1, 1, {{1}, {1}, {2}, {3}, {4}, {5}, {6}, {}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "refer " << k.refer << " erase " << k.erase);
        JobFolder folder(30);
        SliceSection section;
        section.resetDefaults();
        section.refer = k.refer;
        section.erase = k.erase;
        for (int layer = 1; layer <= 6; ++layer)
            queuePartLayer(squareContour(layer * 1000, 500), section, layer, 7);
        queuePartLayer(bvk::Contour<2, int>(), section, 4, 7); // empty: nothing
        drainQueue();
        for (int file = 1; file <= 8; ++file) {
            SCOPED_TRACE(file);
            std::vector<std::pair<int, int>> want;
            for (int layer : k.files[size_t(file - 1)])
                want.emplace_back(7, layer * 1000);
            EXPECT_EQ(recordsOf(file), want);
        }
    }
}

namespace {

// A slice part whose entry holds closed 10 mm squares at the given layer heights (mm).
struct SlicePart {
    bvk::MeshData3D entry;
    bvk::Part3D part;

    explicit SlicePart(std::initializer_list<float> heights)
    {
        int counter = 0;
        for (float z : heights) {
            bvk::SliceLayers2D::Layer& layer = entry.layers.addLayer(counter, z);
            bvk::Polyline<2, float> square;
            square.points = {{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}, {0.f, 10.f}};
            square.kind = bvk::kPolylineOuter;
            layer.polylines.push_back(square);
        }
        part.id = 10002;
        part.dim = bvk::DimSlice;
        part.tag = bvk::MeshData3D::TypeSolid;
        part.entry = &entry;
    }
};

} // namespace

TEST(PartSlicer, SlicePartLayersArePlacedAndThoseBelowThePlatformDropped)
{
    JobFolder folder(30);
    SlicePart slice({0.01f, 0.04f, 0.07f});
    // Placed 0.03 mm lower: -20 um gives layer int((-20 + 0.1) / 30 + 0.75) = 0, dropped;
    // 10 um is layer 1, 40 um layer 2. Shifted 5 mm along X, 1 mm along Y.
    translationMatrix(slice.part.trfm, 5.f, 1.f, -0.03f);
    bvk::ProcessParam plan;
    plan.slic.zoom_2d = true;
    plan.slic.scale[0] = 2.f;
    PartSliceJob job;
    job.thickness = 30;
    std::vector<int> items;
    ASSERT_TRUE(prepareContourPart(job, items, &slice.part, &plan));
    EXPECT_EQ(items, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(job.zOffset, -0.03f);
    for (int id : items)
        sliceContourLayer(job, id);
    sliceContourLayer(job, 9); // no such layer
    drainQueue();
    EXPECT_FALSE(QFile::exists(gf_contourLayerFile(0)));
    EXPECT_EQ(bvk::LayersManager::lastLayerIndex(), 2);
    for (int layer : {1, 2}) {
        SCOPED_TRACE(layer);
        bvk::Contour<2, int> c;
        ASSERT_TRUE(gf_readPartContour(c, 10002, layer));
        ASSERT_EQ(c.polygons.size(), 1u);
        EXPECT_NEAR(c.area(4), 200.0, 0.01); // 20 x 10 mm with the 2D zoom
        EXPECT_EQ(c.polygons.front().outer.box.x0, 10000);
        EXPECT_EQ(c.polygons.front().outer.box.y0, 1000);
    }
    // Without the zoom switch the scale stays off.
    plan.slic.zoom_2d = false;
    bvk::LayersManager::resetStore();
    QFile::remove(gf_contourLayerFile(1));
    sliceContourLayer(job, 2);
    drainQueue();
    bvk::Contour<2, int> c;
    ASSERT_TRUE(gf_readPartContour(c, 10002, 1));
    EXPECT_NEAR(c.area(4), 100.0, 0.01);
}

TEST(PartSlicer, SlicePartWithoutLayersOrEntryIsSkipped)
{
    SlicePart empty({});
    PartSliceJob job;
    std::vector<int> items{4};
    bvk::ProcessParam plan;
    EXPECT_FALSE(prepareContourPart(job, items, &empty.part, &plan));
    EXPECT_TRUE(items.empty());
    empty.part.entry = nullptr;
    EXPECT_FALSE(prepareContourPart(job, items, &empty.part, &plan));
    EXPECT_FALSE(prepareContourPart(job, items, nullptr, &plan));
}

TEST(PartSlicer, FilletActsBelowItsHeightInMicrometres)
{
    // The first-layer adjustment reaches 100 um: a mesh layer at 15 um and a slice layer at
    // 50 um are adjusted, those at 165 um and 200 um are not, in both kinds of part.
    JobFolder folder(30);
    bvk::ProcessParam plan;
    plan.slic.outin = 0;
    plan.slic.inout = 0;
    plan.slic.fillet = 100;

    PlacedPart cube(makeCube(10.0f));
    cube.part.id = 10001;
    PartSliceJob meshJob;
    meshJob.thickness = 30;
    ASSERT_TRUE(prepareMeshPart(meshJob, &cube.part, &plan));
    sliceMeshLayer(meshJob, 150);
    sliceMeshLayer(meshJob, 1650);

    SlicePart slice({0.05f, 0.2f});
    translationMatrix(slice.part.trfm, 20.f, 0.f, 0.f);
    PartSliceJob sliceJob;
    sliceJob.thickness = 30;
    std::vector<int> items;
    ASSERT_TRUE(prepareContourPart(sliceJob, items, &slice.part, &plan));
    for (int id : items)
        sliceContourLayer(sliceJob, id);
    drainQueue();

    struct Case { uint16_t part; int layer; bool adjusted; };
    for (const Case& k : {Case{10001, 1, true}, Case{10001, 6, false}, Case{10002, 2, true}, Case{10002, 7, false}}) {
        SCOPED_TRACE(testing::Message() << k.part << " layer " << k.layer);
        bvk::Contour<2, int> c;
        ASSERT_TRUE(gf_readPartContour(c, k.part, k.layer));
        if (k.adjusted)
            EXPECT_GT(std::fabs(c.area(4) - 100.0), 0.1);
        else
            EXPECT_NEAR(c.area(4), 100.0, 0.01);
    }
}
