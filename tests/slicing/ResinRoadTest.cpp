// The masked-light road of a mesh part: the part-slicing stage, the layers collected from their
// files and the GOO file with the starter resin printer's settings, read back by the tests' own
// GOO reader. Judged against the exact section of the mesh (tests/slicing/MeshSection.h): the
// middle layer's lit area (grey / 255 times the pixel area) with either starter plan, the slice
// plan's beam offsets reaching the picture as the plan sets them; and the layer count of a part whose top lies just
// above a layer boundary (layers are cut at their middle).

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/TaskRunners.h"
#include "params/DlpGooParam.h"
#include "params/Parameter.h"
#include "params/ProcessParam.h"
#include "params/StarterLibrary.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "slicing/ExportJobs.h"
#include "slicing/PartSlicer.h"
#include "slicing/Slicer2D.h"
#include "tests/formats/GooDecoder.h"
#include "tests/slicing/MeshSection.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kThickness = 50; // um
constexpr double kHeight = 10.04; // mm: 200 layers and 0.04 mm of the next

// A torus (ring radius 8, tube radius 3) turned 35 degrees about x, standing on the platform and
// stretched in z to kHeight, so that its sections are neither circles nor ellipses.
bvk::Mesh3D tiltedTorus()
{
    constexpr int kRing = 160, kTube = 48;
    const double tilt = 35.0 * M_PI / 180.0, c = std::cos(tilt), s = std::sin(tilt);
    std::vector<std::array<double, 3>> raw;
    double z0 = 1e9, z1 = -1e9;
    for (int i = 0; i < kRing; ++i)
        for (int j = 0; j < kTube; ++j) {
            const double u = 2 * M_PI * i / kRing, v = 2 * M_PI * j / kTube;
            const double r = 8.0 + 3.0 * std::cos(v);
            const double x = r * std::cos(u), y = r * std::sin(u), z = 3.0 * std::sin(v);
            raw.push_back({x, c * y - s * z, s * y + c * z});
            z0 = std::min(z0, raw.back()[2]);
            z1 = std::max(z1, raw.back()[2]);
        }
    std::vector<bvk::Point<3, float>> points;
    for (const auto& p : raw)
        points.push_back({float(p[0]), float(p[1]), float((p[2] - z0) * kHeight / (z1 - z0))});
    std::vector<bvk::Mesh3D::Face> faces;
    const auto at = [](int i, int j) { return uint32_t((i % kRing) * kTube + (j % kTube)); };
    for (int i = 0; i < kRing; ++i)
        for (int j = 0; j < kTube; ++j) {
            bvk::Mesh3D::Face f, g;
            f.corners[0] = at(i, j), f.corners[1] = at(i + 1, j), f.corners[2] = at(i + 1, j + 1);
            g.corners[0] = at(i, j), g.corners[1] = at(i + 1, j + 1), g.corners[2] = at(i, j + 1);
            faces.push_back(f);
            faces.push_back(g);
        }
    bvk::Mesh3D mesh;
    mesh.assignLists(points, faces);
    mesh.rebuildTopology(nullptr);
    if (mesh.signedVolume() < 0)
        mesh.flipFaces();
    return mesh;
}

struct Picture {
    decoded::GooFile file;
};

// The part through the stage and the GOO writer with the starter resin printer set.
void resinRoad(Picture& out, const bvk::Mesh3D& mesh, bvk::ProcessParam& plan, const QString& path)
{
    slicing_test::JobFolder folder(kThickness);
    bvk::MeshData3D entry;
    entry.mesh = mesh;
    bvk::Part3D part(10001);
    part.dim = bvk::DimMesh;
    part.tag = bvk::MeshData3D::TypeSolid;
    part.entry = &entry;
    g_partParams.clear();
    g_partParams[&part] = &plan;
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    slicer->reset();
    slicer->runStage(1, [&] {
        PartSliceJob job;
        job.thickness = kThickness;
        job.scratch.cut.thickness = kThickness;
        bvk::MultiTaskMP task;
        ASSERT_TRUE(prepareMeshPart(job, &part, &plan));
        task.job = [&job](int32_t height) { sliceMeshLayer(job, height); };
        if (task.setItems(std::vector<int>(job.scratch.layerHeights.begin(), job.scratch.layerHeights.end())))
            gf_runParallel(&task);
    });
    MeshFileData record;
    record.layers.thickness = kThickness * 0.001f;
    record.layers.step = 1;
    collectPartLayersFromFiles(record.layers, part.id, 1);
    g_partParams.clear();

    bvk::DlpGooParam resin;
    resin.resetDefaults();
    KeyValueConfig config;
    resin.writeConfig(config, std::string());
    QByteArray text;
    config.format(text);
    record.options = text.toStdString();
    ASSERT_TRUE(record.saveMeshFile(path, 2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(decoded::decodeGoo(file.readAll(), out.file), QString());
}

// mm2 lit, each pixel taken as the header says: the platform over the resolution in each axis.
double litArea(const decoded::GooLayer& layer, const decoded::GooFile& file)
{
    double grey = 0;
    for (uint8_t v : layer.pixels)
        grey += v;
    return grey / 255.0 * (double(file.platformX) / file.width) * (double(file.platformY) / file.height);
}

} // namespace

// The starter library's plans: the masked-light road's (beam offsets 0, no laser spot) lights
// the middle layer's true section within 0.5 %; the laser road's keeps its 50 um offsets, which
// reach the picture as the plan asks: its outline lies 50 um inside.
TEST(ResinRoad, MiddleLayerLightsTheSectionTheBeamOffsetsLeave)
{
    const bvk::Mesh3D mesh = tiltedTorus();
    QTemporaryDir dir;
    const std::vector<std::unique_ptr<bvk::Parameter>> plans = gf_starterSets(SlicePlan);
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[1]->name, gf_starterResinPlanName());
    const int16_t beams[] = {50, 0};
    for (size_t k = 0; k < plans.size(); ++k) {
        auto& plan = dynamic_cast<bvk::ProcessParam&>(*plans[k]);
        SCOPED_TRACE(plan.name.toStdString());
        ASSERT_EQ(plan.slic.outin, beams[k]);
        ASSERT_EQ(plan.slic.inout, beams[k]);
        Picture picture;
        resinRoad(picture, mesh, plan, dir.path() + QStringLiteral("/torus.goo"));
        ASSERT_FALSE(picture.file.layers.empty());
        const decoded::GooLayer& middle = picture.file.layers[picture.file.layers.size() / 2];
        const slicing_test::Section exact = slicing_test::exactSection(mesh, middle.z);
        ASSERT_GT(exact.area, 50.0);
        const double expected = exact.area - beams[k] * 0.001 * exact.perimeter;
        const double lit = litArea(middle, picture.file);
        EXPECT_NEAR(lit / expected, 1.0, 0.005) << "lit " << lit << " mm2, exact " << exact.area << " mm2";
    }
}

// A part 10.04 mm high at 0.05 mm: layer 201 spans 10.00 to 10.05 and its middle (10.025) lies
// inside the part, so it is cut and printed; a count of height / thickness would drop it.
TEST(ResinRoad, TheLayerWhoseMiddleTheTopPassesIsPrinted)
{
    const bvk::Mesh3D mesh = tiltedTorus();
    QTemporaryDir dir;
    bvk::ProcessParam plan;
    plan.slic.outin = plan.slic.inout = 0;
    Picture picture;
    resinRoad(picture, mesh, plan, dir.path() + QStringLiteral("/torus.goo"));
    ASSERT_EQ(picture.file.layers.size(), 201u);
    EXPECT_EQ(picture.file.layerCount, 201u);
    EXPECT_NEAR(picture.file.layers.back().z, 10.025, 1e-4);
    EXPECT_GT(litArea(picture.file.layers.back(), picture.file), 0.0);
}
