// Seeded trials of hollowing as the hollowing panel runs it (Layout3D::shellPart): boxes,
// spheres, cylinders, tori, the repair tests' generated noisy scans and openscad's example
// models at random rotations and scales from 0.1x to 10x, with and without simplification, closed or opened at the bottom,
// with and without a core. Every shell stored is judged by CGAL (closed, outward, no crossing
// faces), its wall by the distance from each of its inner vertices to the part's surface
// (within one voxel of the wall asked) and its cavity by the exact volume of the part moved
// inward by the wall; a refusal must leave the part and the history as they were and say why.

#include "foundation/PathHelpers.h"
#include "tests/libs/TrialShapes.h"
#include "tests/scene/JobFixtures.h"
#include "tests/supports/SolidCheck.h"

#include <QSignalSpy>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace trial_shapes;

// Voxels across the part's longest side. The sanitizer build runs a couple of coarse trials.
#if defined(NDEBUG)
constexpr int kKinds = trial_shapes::KindCount;
constexpr unsigned kTrialsPerKind = 30;
constexpr double kVoxelsAcross[2] = {24.0, 48.0};
#else
constexpr unsigned kTrialsPerKind = 2;
// Repairing and measuring the CAD models and the scanned head takes minutes under the sanitizers.
constexpr int kKinds = trial_shapes::Cad;
constexpr double kVoxelsAcross[2] = {12.0, 20.0};
#endif

bvk::Mesh3D meshOf(const Shape& shape)
{
    std::vector<P3> points;
    for (const Eigen::Vector3d& p : shape.points)
        points.push_back({float(p.x()), float(p.y()), float(p.z())});
    return makeMesh(points, shape.triangles);
}

double areaOf(const bvk::Mesh3D& mesh)
{
    double area = 0;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const auto at = [&](int k) {
            const P3& p = mesh.vertices[f.corners[k]].position;
            return Eigen::Vector3d(p.x, p.y, p.z);
        };
        area += (at(1) - at(0)).cross(at(2) - at(0)).norm() / 2;
    }
    return area;
}

double volumeOf(const bvk::Mesh3D& mesh)
{
    double volume = 0;
    for (const bvk::Mesh3D::Face& f : mesh.faces) {
        const auto at = [&](int k) {
            const P3& p = mesh.vertices[f.corners[k]].position;
            return Eigen::Vector3d(p.x, p.y, p.z);
        };
        volume += at(0).dot(at(1).cross(at(2))) / 6;
    }
    return volume;
}

// Closed, free of crossing faces and bounding a volume, shells nested the right way round (a
// cavity's shell faces into it): the solid a part may hold.
::testing::AssertionResult isSolid(const bvk::Mesh3D& mesh)
{
    Points points;
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        points.emplace_back(v.position.x, v.position.y, v.position.z);
    Triangles triangles;
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        triangles.push_back({f.corners[0], f.corners[1], f.corners[2]});
    const SoupVerdict v = judgeSoup(points, triangles, false, true);
    if (!v.manifold)
        return ::testing::AssertionFailure() << "no 2-manifold";
    if (!v.closed)
        return ::testing::AssertionFailure() << "open";
    if (v.crossing)
        return ::testing::AssertionFailure() << "faces cross";
    if (!v.boundsVolume)
        return ::testing::AssertionFailure() << "bounds no volume";
    return ::testing::AssertionSuccess();
}

struct Tally
{
    unsigned trials = 0, refused = 0;
    // The wall's furthest departure from the thickness asked, in voxels.
    double worstThin = 0, worstThick = 0;
    std::map<std::string, unsigned> reasons;
};

} // namespace

class HollowTrials : public JobTest
{
protected:
    // One shell of the shape through the job, judged: a sound solid, its wall within a voxel
    // of the thickness asked, its cavity the exact inward offset within the surface's precision
    // (left out with an open bottom), a sound core; or a refusal that changed nothing.
    void runTrial(Tally& tally, const Shape& shape, Kind kind, const Eigen::AlignedBox3d& box, float wall, float voxel,
                  float simplify, bool openBottom, int core, std::mt19937& rng)
    {
        const bvk::Mesh3D body = meshOf(shape);
        bvk::Mesh3D added = body;
        Part3D* part = doc->addPart(added, QStringLiteral("body.stl"), false);
        ASSERT_NE(part, nullptr);
        {
            std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
            part->computeBox(part->box, part->trfm);
        }
        const int snapshotsBefore = snapshots();
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        doc->shellPart(part, nullptr, wall, voxel, simplify, core, openBottom, true);

        Part3D* shell = named(QStringLiteral("body_SH3d"));
        if (!shell) {
            ++tally.refused;
            if (!messages.isEmpty())
                ++tally.reasons[messages.front().at(0).toString().toStdString()];
            EXPECT_EQ(snapshots(), snapshotsBefore);
            EXPECT_GE(messages.count(), 1);
            EXPECT_EQ(PartsManager::parts().size(), 1u);
            EXPECT_EQ(part->entry->mesh.faces.size(), body.faces.size());
            return;
        }
        EXPECT_EQ(snapshots(), snapshotsBefore + 1);
        ASSERT_NE(shell->entry, nullptr);
        const bvk::Mesh3D& result = shell->entry->mesh;
        EXPECT_TRUE(isSolid(result));

        // Every point of the cavity's wall lies a wall's thickness from the part's surface:
        // its vertices and points spread over each of its faces (a flat face across a
        // corner of the cavity stands off the surface between its corners). A face with a
        // corner on the part's surface belongs to the outer wall.
        const SurfaceDistance outer(shape.points, shape.triangles);
        const double onSurface = 1e-5 * box.sizes().maxCoeff();
        std::vector<double> depth(result.vertices.size());
        for (size_t i = 0; i < result.vertices.size(); ++i) {
            const P3& p = result.vertices[i].position;
            depth[i] = outer.distance(Eigen::Vector3d(p.x, p.y, p.z));
        }
        // Barycentric weights of the sampled points: the corners, the middle, and a point
        // towards each corner.
        const double kWeights[][3] = {{1, 0, 0},
                                      {0, 1, 0},
                                      {0, 0, 1},
                                      {1. / 3, 1. / 3, 1. / 3},
                                      {2. / 3, 1. / 6, 1. / 6},
                                      {1. / 6, 2. / 3, 1. / 6},
                                      {1. / 6, 1. / 6, 2. / 3}};
        double thinnest = 1e300, thickest = 0;
        for (const bvk::Mesh3D::Face& f : result.faces) {
            bool inner = true;
            Eigen::Vector3d corner[3];
            for (int k = 0; k < 3; ++k) {
                const P3& p = result.vertices[f.corners[k]].position;
                corner[k] = Eigen::Vector3d(p.x, p.y, p.z);
                inner = inner && depth[f.corners[k]] > onSurface;
                // The opening cuts the bottom wall away.
                inner = inner && !(openBottom && p.z < box.min().z() + wall + voxel);
            }
            if (!inner)
                continue;
            for (const auto& w : kWeights) {
                const double d = outer.distance(w[0] * corner[0] + w[1] * corner[1] + w[2] * corner[2]);
                thinnest = std::min(thinnest, d);
                thickest = std::max(thickest, d);
            }
        }
        EXPECT_GT(thickest, 0.0) << "no cavity wall";
        EXPECT_GE(thinnest, wall - voxel);
        EXPECT_LE(thickest, wall + voxel);
        tally.worstThin = std::max(tally.worstThin, (double(wall) - thinnest) / double(voxel));
        tally.worstThick = std::max(tally.worstThick, (thickest - double(wall)) / double(voxel));

        if (!openBottom) {
            // The cavity the shell encloses against the part moved inward by the wall; its
            // surface lies within half a voxel of the exact one.
            const double cavity = volumeOf(body) - volumeOf(result);
            const double innerArea = areaOf(result) - areaOf(body);
            const double exact = offsetVolume(shape, Kind(kind), double(wall), rng);
            EXPECT_NEAR(cavity, exact, 0.6 * double(voxel) * innerArea);
        }
        if (core) {
            ASSERT_EQ(shell->childs.size(), 1u);
            Part3D* inner = PartsManager::findPart(shell->childs[0]);
            ASSERT_NE(inner, nullptr);
            EXPECT_TRUE(isClosedOutward(inner->entry->mesh));
            EXPECT_TRUE(isSelfIntersectionFree(inner->entry->mesh));
        }
    }

    static Part3D* named(const QString& name)
    {
        for (auto& p : PartsManager::parts())
            if (gf_baseName(p.second.name) == name)
                return &p.second;
        return nullptr;
    }
};

TEST_F(HollowTrials, CurvedPartsAndScansGetSoundShellsWithWallsWithinAVoxel)
{
    std::map<std::string, Tally> tallies;
    for (int kind = 0; kind < kKinds; ++kind) {
        for (unsigned trial = 0; trial < kTrialsPerKind; ++trial) {
            PartsManager::parts().clear();
            PartsManager::forgetHistory();
            std::mt19937 rng(5000u + 1000u * unsigned(kind) + trial);
            Shape shape = makeShape(Kind(kind), rng);
            const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-1.0, 1.0)(rng));
            std::uniform_real_distribution<double> shift(-5.0 * scale, 5.0 * scale);
            place(shape, scale, randomRotation(rng), {shift(rng), shift(rng), shift(rng)});
            Eigen::AlignedBox3d box;
            for (const Eigen::Vector3d& p : shape.points)
                box.extend(p);
            float voxel =
                float(box.sizes().maxCoeff() / std::uniform_real_distribution<double>(kVoxelsAcross[0], kVoxelsAcross[1])(rng));
            const float wall = float(std::min(double(voxel) * std::uniform_real_distribution<double>(1.5, 5.0)(rng),
                                              0.6 * shape.inradius));
            voxel = std::min(voxel, wall / 1.2f);
            const float simplify = trial % 2 ? 0.5f : 0.0f;
            const bool openBottom = trial % 4 == 3;
            const int core = trial % 3 == 1 ? 1 : 0;
            const std::string name = std::string(kKindNames[kind]) + (simplify > 0 ? " simplified" : "");
            Tally& tally = tallies[name];
            ++tally.trials;
            SCOPED_TRACE(testing::Message() << kKindNames[kind] << ", trial " << trial << ", scale " << scale << ", wall "
                                            << wall << ", voxel " << voxel << ", simplify " << simplify
                                            << (openBottom ? ", open bottom" : "") << (core ? ", core" : ""));

            runTrial(tally, shape, Kind(kind), box, wall, voxel, simplify, openBottom, core, rng);
        }
    }
    for (const auto& [name, t] : tallies) {
        std::printf("hollow %-24s %3u trials, %3u refused; wall at most %.2f voxel thinner, %.2f thicker\n",
                    name.c_str(), t.trials, t.refused, t.worstThin, t.worstThick);
        for (const auto& [reason, count] : t.reasons)
            std::printf("hollow   %u x %s\n", count, reason.c_str());
    }
}

#if defined(NDEBUG)
// openscad's example models at production size, their longest side 100 to 200 mm, on 100 to
// 160 voxels across (0.6 to 2 mm) with walls of 1.5 to 4 voxels; every fourth opened at the
// bottom, every third with a core. Judged as the trials above.
TEST_F(HollowTrials, CadPartsOfProductionSizeGetSoundShellsWithWallsWithinAVoxel)
{
    Tally tally;
    const std::vector<Shape>& models = cadShapes();
    ASSERT_FALSE(models.empty());
    for (unsigned trial = 0; trial < 6; ++trial) {
        PartsManager::parts().clear();
        PartsManager::forgetHistory();
        std::mt19937 rng(9000u + trial);
        Shape shape = models[trial % models.size()];
        // The models are 10 mm long.
        const double size = std::uniform_real_distribution<double>(100.0, 200.0)(rng);
        place(shape, size / 10.0, randomRotation(rng), {0, 0, 0});
        Eigen::AlignedBox3d box;
        for (const Eigen::Vector3d& p : shape.points)
            box.extend(p);
        float voxel = float(box.sizes().maxCoeff() / std::uniform_real_distribution<double>(100.0, 160.0)(rng));
        const float wall =
            float(std::min(double(voxel) * std::uniform_real_distribution<double>(1.5, 4.0)(rng), 0.6 * shape.inradius));
        voxel = std::min(voxel, wall / 1.2f);
        const bool openBottom = trial % 4 == 3;
        const int core = trial % 3 == 1 ? 1 : 0;
        SCOPED_TRACE(testing::Message() << "model " << trial % models.size() << ", size " << size << ", wall " << wall
                                        << ", voxel " << voxel << (openBottom ? ", open bottom" : "")
                                        << (core ? ", core" : ""));
        ++tally.trials;
        runTrial(tally, shape, Cad, box, wall, voxel, 0.0f, openBottom, core, rng);
    }
    std::printf("hollow %-24s %3u trials, %3u refused; wall at most %.2f voxel thinner, %.2f thicker\n",
                "cad 100-200 mm", tally.trials, tally.refused, tally.worstThin, tally.worstThick);
    for (const auto& [reason, count] : tally.reasons)
        std::printf("hollow   %u x %s\n", count, reason.c_str());
    // Sound parts of this size fit this machine's memory at these voxels: none is refused.
    EXPECT_EQ(tally.refused, 0u);
}
#endif

// A part that is no solid is refused before anything is built: an open box, and two boxes
// that cross each other.
TEST_F(HollowTrials, PartThatIsNoSolidIsRefusedUnchanged)
{
    bvk::Mesh3D open = makeCube(10);
    open.faces.pop_back();
    bvk::Mesh3D crossing = makeCube(10);
    crossing.append(makeCube(10, 5));
    for (bvk::Mesh3D* mesh : {&open, &crossing}) {
        PartsManager::parts().clear();
        PartsManager::forgetHistory();
        Part3D* part = doc->addPart(*mesh, QStringLiteral("body.stl"), false);
        ASSERT_NE(part, nullptr);
        const size_t faces = part->entry->mesh.faces.size();
        const int before = snapshots();
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        doc->shellPart(part, nullptr, 2.0f, 0.5f, 0.0f, 1, false, false);
        EXPECT_EQ(snapshots(), before);
        EXPECT_EQ(PartsManager::parts().size(), 1u);
        EXPECT_EQ(part->entry->mesh.faces.size(), faces);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_TRUE(messages.at(0).at(0).toString().contains(QStringLiteral("不是封闭的实体")));
    }
}
