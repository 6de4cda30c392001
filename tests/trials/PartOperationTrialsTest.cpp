// Seeded trials of the part operations through their real entry points: the boolean job of two
// parts (and unions of parts in contact: face to face, along an edge, at a corner, or a copy
// turned by 1e-4 rad), capped clips, raised and engraved labels, drills into labelled parts and splits into
// shells. The bodies are curved primitives, OpenSCAD's example models (exported by openscad at
// build time) and a generated noisy scan, the last two repaired by the program first; they are
// turned at random, scaled 0.1x to 10x and placed overlapping, resting, touching, flush or
// coincident. Every stored result is judged by CGAL (closed, outward, free of self-intersections,
// volume within 1 % of the exact kernel's where an exact result exists); a refusal leaves the
// scene as it was, with one message and no undo step. Trial and refusal counts are printed.

#include "formats/MeshFileData.h"
#include "operations/BooleanPart3D.h"
#include "operations/ClipPart3D.h"
#include "operations/LabelPart3D.h"
#include "operations/SplitPart3D.h"
#include "tests/libs/bv_pmp/RealMeshFixtures.h"
#include "tests/operations/ExactVolumes.h"
#include "tests/operations/LabelPicks.h"
#include "tests/operations/ResultChecks.h"
#include "tests/operations/TrialBodies.h"

#include <QDir>
#include <QSignalSpy>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

using bvk::OperationState;

namespace {

// The optimised build runs a few hundred trials per operation; the sanitizer build a handful.
#if defined(NDEBUG)
constexpr int kTrials = 300;
#else
constexpr int kTrials = 4;
#endif

struct NamedBody {
    std::string name;
    bvk::Mesh3D mesh;
};

// Moved to the origin and scaled to a bounding diagonal of 20 mm.
void normalise(bvk::Mesh3D& mesh)
{
    mesh.updateBox();
    const Eigen::Vector3d lo(mesh.box.x0, mesh.box.y0, mesh.box.z0);
    const Eigen::Vector3d hi(mesh.box.x1, mesh.box.y1, mesh.box.z1);
    trials::place(mesh, Eigen::Matrix3d::Identity(), -(lo + hi) * (10.0 / (hi - lo).norm()), 20.0 / (hi - lo).norm());
}

// The example models and the scan as the program repairs them on import; built once.
const std::vector<NamedBody>& repairedModels()
{
    static const std::vector<NamedBody> models = [] {
        std::vector<NamedBody> out;
        const QDir dir(QStringLiteral(LAM_OPENSCAD_MODELS));
        for (const char* model : {"example001", "example002", "example004", "example005"}) {
            MeshFileData data;
            if (data.loadMeshFile(dir.filePath(QString::fromLatin1(model) + QStringLiteral(".stl"))) == 0)
                continue;
            out.push_back({model, std::move(data.mesh)});
        }
        const bv::xMesh head = fixtures::scanned_head(40, 24);
        bvk::Mesh3D scan;
        std::vector<P3> points;
        for (const Eigen::Vector3f& p : head.points)
            points.emplace_back(p.x(), p.y(), p.z());
        std::vector<bvk::Mesh3D::Face> faces(head.faces.size());
        for (size_t f = 0; f < faces.size(); ++f)
            for (int k = 0; k < 3; ++k)
                faces[f].corners[k] = uint32_t(head.faces[f][k]);
        scan.assignLists(points, faces);
        out.push_back({"scan", std::move(scan)});
        for (NamedBody& body : out) {
            body.mesh.rebuildTopology(nullptr);
            // 62: every repair step but the decimation, as a mesh entry is repaired.
            if (!body.mesh.autoFix(62))
                body.mesh.clear();
            normalise(body.mesh);
        }
        return out;
    }();
    return models;
}

// A body of the pool: a curved primitive or a repaired model.
NamedBody drawBody(std::mt19937& rng)
{
    const std::vector<NamedBody>& models = repairedModels();
    const size_t k = rng() % (trials::KindCount + models.size());
    if (k < trials::KindCount)
        return {trials::kKindNames[k], trials::curvedBody(trials::Kind(k), rng)};
    bvk::Mesh3D copy;
    bvk::Mesh3D::copyAssign(copy, models[k - trials::KindCount].mesh);
    copy.updateBox();
    return {models[k - trials::KindCount].name, std::move(copy)};
}

enum Placement { Overlap, Resting, Touching, Flush, Coincident, PlacementCount };
const char* const kPlacementNames[] = {"overlapping", "resting", "touching", "flush", "coincident"};

// Places b against a in their common frame: shifted into a, lowered onto a's top at a random
// point, touching a at the points of both furthest along a random direction, as a box standing
// on a's top plane, or as a copy of a.
void placePair(const bvk::Mesh3D& a, NamedBody& b, Placement placement, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double ext[3] = {a.box.x1 - a.box.x0, a.box.y1 - a.box.y0, a.box.z1 - a.box.z0};
    switch (placement) {
    case Overlap:
        trials::place(b.mesh, Eigen::Matrix3d::Identity(),
                      Eigen::Vector3d((unit(rng) - 0.5) * ext[0], (unit(rng) - 0.5) * ext[1], (unit(rng) - 0.5) * ext[2]) *
                          0.6);
        break;
    case Resting: {
        trials::place(b.mesh, trials::randomRotation(rng), Eigen::Vector3d::Zero());
        P3 hit;
        const float x = float(a.box.x0 + (0.3 + 0.4 * unit(rng)) * ext[0]);
        const float y = float(a.box.y0 + (0.3 + 0.4 * unit(rng)) * ext[1]);
        if (!topHit(a, x, y, hit))
            hit = {x, y, a.box.z1};
        trials::lowerOnto(b.mesh, hit.x, hit.y, hit.z);
        break;
    }
    case Touching:
        trials::touchAlong(a, b.mesh, trials::randomRotation(rng) * Eigen::Vector3d::UnitX());
        break;
    case Flush: {
        std::uniform_real_distribution<float> size(4.f, 12.f);
        b = {"box", trials::boxBody({size(rng), size(rng), size(rng)})};
        trials::place(b.mesh, Eigen::Matrix3d::Identity(),
                      Eigen::Vector3d((unit(rng) - 0.5) * ext[0], (unit(rng) - 0.5) * ext[1], a.box.z1));
        break;
    }
    default:
        bvk::Mesh3D::copyAssign(b.mesh, a);
        b.name = "copy";
        b.mesh.updateBox();
        break;
    }
}

// The whole assembly turned (or not), moved and scaled 0.1x to 10x, rounded to float.
void turnAndScale(std::vector<bvk::Mesh3D*> meshes, std::mt19937& rng, std::string& how)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const bool turned = rng() % 4 != 0;
    const Eigen::Matrix3d r = turned ? trials::randomRotation(rng) : Eigen::Matrix3d::Identity();
    const double scale = std::pow(10.0, 2.0 * unit(rng) - 1.0);
    const Eigen::Vector3d shift =
        turned ? Eigen::Vector3d(Eigen::Vector3d(unit(rng), unit(rng), unit(rng)) * 40.0) : Eigen::Vector3d::Zero();
    for (bvk::Mesh3D* m : meshes)
        trials::place(*m, r, shift, scale);
    how = (turned ? "turned, scale " : "axis-aligned, scale ") + std::to_string(scale);
}

// Trials and outcomes of one operation, printed at the end of its test.
struct Tally {
    const char* operation;
    int trials = 0;
    int stored = 0;
    int refused = 0;      // refusals, cleanly
    int soundRefused = 0; // of those, where an exact result of volume exists; -1: not judged
    double slowest = 0.0; // seconds
    std::map<std::string, int> reasons; // refusal messages

    ~Tally()
    {
        std::printf("[ TRIALS   ] %s: %d trials, %d stored, %d refused (%.1f %%)", operation, trials, stored, refused,
                    trials ? 100.0 * refused / trials : 0.0);
        if (soundRefused >= 0)
            std::printf(", %d of them with an exact result of volume (%.1f %%)", soundRefused,
                        trials ? 100.0 * soundRefused / trials : 0.0);
        std::printf("\n");
        for (const auto& reason : reasons)
            std::printf("[ TRIALS   ]   %d x %s\n", reason.second, reason.first.c_str());
        // Apart from the counts, which a seeded run repeats: the time depends on the machine.
        std::printf("[ TIMES    ] %s: slowest trial %.2f s\n", operation, slowest);
        std::fflush(stdout);
    }
};

// The exact result counts as nothing below this share of the larger operand: what is left
// of bodies that only touch once their points are floats.
constexpr double kSliverShare = 1e-9;
// A boolean may refuse an exact result up to this share of the larger operand: the overlap that
// float positions leave between bodies that only rest on or touch each other (at most about
// 1e-8 in the trials). More than that is a solid the operands really share.
constexpr double kRefusableShare = 1e-6;

// The stored mesh is a sound solid whose volume is the exact one within 1 % (NaN: no exact
// result to compare).
void expectSoundSolid(const bvk::Mesh3D& mesh, double exact, const char* what)
{
    EXPECT_TRUE(isClosedOutward(mesh)) << what;
    EXPECT_TRUE(isSelfIntersectionFree(mesh)) << what;
    if (!std::isnan(exact))
        EXPECT_NEAR(volumeOf(mesh), exact, 0.01 * std::fabs(exact) + 1e-9) << what;
}

// The parts the boolean job names for each operation, of parts named a and b.
const char* const kResultNames[] = {"a⊕b", "a◷b", "a⊖b"};

// The scene before an operation: every part's mesh digest, and the undo steps.
struct SceneState {
    std::map<uint16_t, std::string> digests;
    int snapshots = 0;
};

} // namespace

class PartOperationTrials : public OperationTest
{
protected:
    std::unique_ptr<bvk::CameraGL> camera;

    void SetUp() override
    {
        OperationTest::SetUp();
        ASSERT_GE(repairedModels().size(), 5u) << "the example models and the scan";
        for (const NamedBody& model : repairedModels())
            ASSERT_TRUE(gf_meshBoundsVolume(model.mesh, nullptr)) << model.name << " repaired is no solid";
    }
    void TearDown() override
    {
        bvk::BooleanPart3D::instance()->clear();
        bvk::ClipPart3D::instance()->clear();
        bvk::ClipPart3D::instance()->setShowPlane(false);
        bvk::SplitPart3D::instance()->clear();
        bvk::SplitPart3D::instance()->setFaceMode(true);
        bvk::LabelPart3D::instance()->clear();
        bvk::LabelPart3D::labelMesh().clear();
        camera.reset();
        OperationTest::TearDown();
    }
    SceneState sceneState()
    {
        SceneState s;
        for (auto& p : PartsManager::parts())
            meshOf(&p.second).md5Hex(s.digests[p.first]);
        s.snapshots = snapshots();
        return s;
    }
    // A refused operation: one message, no undo step, every part byte-identical. The reason is
    // counted with the kind of trial.
    void expectUnchanged(Tally& tally, const SceneState& before, const QSignalSpy& messages, const std::string& what,
                         const std::string& kind)
    {
        const SceneState after = sceneState();
        ++tally.refused;
        if (!messages.isEmpty())
            ++tally.reasons[messages.front().at(0).toString().toStdString() + " (" + kind + ")"];
        EXPECT_EQ(messages.count(), 1) << what;
        EXPECT_EQ(after.snapshots, before.snapshots) << what;
        EXPECT_EQ(after.digests, before.digests) << what;
    }
    // a and b added as parts and combined by op through the layout's boolean job, as the
    // window's boolean panel runs it, keeping both; before is the scene just before the job.
    std::vector<Part3D*> runBoolean(Tally& tally, const bvk::Mesh3D& a, const bvk::Mesh3D& b, int op, SceneState& before)
    {
        Part3D* first = addMesh(a, "a.stl");
        Part3D* second = addMesh(b, "b.stl");
        if (!first || !second) {
            ADD_FAILURE() << "the operands were not added";
            return {};
        }
        before = sceneState();
        timed(tally, [&] {
            doc->booleanParts(QStringLiteral("布尔运算"), first, second, op, true);
            waitForJobs();
        });
        ++tally.trials;
        return partsNamed(QString::fromUtf8(kResultNames[op]));
    }
    // Runs one operation and keeps the slowest time. No limit is checked here: the time
    // depends on the machine's load, and a hang ends at CTest's timeout.
    void timed(Tally& tally, const std::function<void()>& run)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        tally.slowest = std::max(tally.slowest, seconds);
    }
    // Places a label of the current settings on the top of part under a rubber band a third of
    // its width wide, seen from above; false when no face lies under it.
    bool placeLabelOnTop(Part3D* part)
    {
        const bvk::Mesh3D& mesh = meshOf(part);
        const float width = std::min(part->box.x1 - part->box.x0, part->box.y1 - part->box.y0);
        camera = std::make_unique<bvk::CameraGL>(3);
        // About a hundred pixels across the part.
        camera->resize(600, 400, 10.0f * width);
        camera->centre = {(part->box.x0 + part->box.x1) / 2, (part->box.y0 + part->box.y1) / 2, 0};
        camera->setView(0);
        P3 hit;
        if (!topHit(mesh, camera->centre.x, camera->centre.y, hit))
            return false;
        float m[16];
        gf_matrixProduct4(m, camera->view, camera->projection);
        const float side = width / 3;
        const Pixel lo = pixelOf(m, *camera, {hit.x - side, hit.y - side / 2, hit.z});
        const Pixel hi = pixelOf(m, *camera, {hit.x + side, hit.y + side / 2, hit.z});
        const std::vector<uint32_t> faces = visibleFacesUnderBand(mesh, m, lo, hi, *camera);
        return !faces.empty() &&
               bvk::LabelPart3D::instance()->placeLabel(part, faces, hit, int(std::fabs(hi.x - lo.x)),
                                                        int(std::fabs(hi.y - lo.y)), *camera);
    }
};

TEST_F(PartOperationTrials, BooleansOfTwoParts)
{
    Tally tally{"boolean"};
    const char* const resultNames[] = {"a⊕b", "a◷b", "a⊖b"};
    for (int trial = 0; trial < kTrials; ++trial) {
        std::mt19937 rng(9000 + trial);
        NamedBody a = drawBody(rng);
        NamedBody b = drawBody(rng);
        const Placement placement = Placement(rng() % PlacementCount);
        placePair(a.mesh, b, placement, rng);
        std::string how;
        turnAndScale({&a.mesh, &b.mesh}, rng, how);
        const int op = int(rng() % 3);
        const std::string what = "trial " + std::to_string(trial) + ": " + a.name + " and " + b.name + ", " +
                                 kPlacementNames[placement] + ", " + how + ", operation " + std::to_string(op);
        SCOPED_TRACE(what);
        const double exact = exactBooleanVolume(a.mesh, b.mesh, op);
        const double sliver = kSliverShare * std::max(volumeOf(a.mesh), volumeOf(b.mesh));
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        SceneState before;
        const std::vector<Part3D*> results = runBoolean(tally, a.mesh, b.mesh, op, before);
        if (results.empty()) {
            if (!std::isnan(exact) && exact > sliver) {
                ++tally.soundRefused;
                std::printf("[ TRIALS   ]   refused with an exact result of %g mm3: %s\n", exact, what.c_str());
                EXPECT_LE(exact, kRefusableShare * std::max(volumeOf(a.mesh), volumeOf(b.mesh)))
                    << "a solid result refused";
            }
            expectUnchanged(tally, before, messages, what,
                            std::string(kPlacementNames[placement]) + ", operation " + std::to_string(op));
        } else {
            ++tally.stored;
            ASSERT_EQ(results.size(), 1u);
            EXPECT_FALSE(!std::isnan(exact) && exact <= sliver) << "a sliver of " << exact << " stored";
            expectSoundSolid(meshOf(results[0]), exact, "result");
        }
        removeAllParts();
    }
}

// Unions of two sound bodies in contact: shifted into each other, one resting on the other, a
// body and its mirror image across a plane at its extreme (face to face where it is flat there),
// two boxes sharing an edge or a corner, and a copy turned by 1e-4 rad, united or subtracted
// (which leaves slivers). A result whose exact form is a closed manifold solid is stored, sound
// and of the exact volume (slivers may be refused with a reason); where the exact union is no
// manifold (bodies meeting along edges or at points), a stored union holds both bodies whole and
// a refusal says that they only touch.
TEST_F(PartOperationTrials, UnionsOfBodiesInContact)
{
    enum Contact { Shifted, Rests, Mirrored, SharedEdge, SharedCorner, TurnedCopy, ContactCount };
    const char* const contactNames[] = {"shifted", "resting", "mirrored", "sharing an edge", "sharing a corner",
                                        "turned copy"};
    Tally tally{"union in contact"};
    std::uniform_real_distribution<float> size(4.f, 14.f);
    for (int trial = 0; trial < kTrials; ++trial) {
        std::mt19937 rng(61000 + trial);
        const Contact contact = Contact(trial % ContactCount);
        NamedBody a = contact == SharedEdge || contact == SharedCorner
                          ? NamedBody{"box", trials::boxBody({size(rng), size(rng), size(rng)})}
                          : drawBody(rng);
        NamedBody b;
        int op = 0;
        switch (contact) {
        case Shifted:
        case Rests:
            b = drawBody(rng);
            placePair(a.mesh, b, contact == Shifted ? Overlap : Resting, rng);
            break;
        case Mirrored: {
            // Across the plane at a's box side: x' = 2c - x, faces turned back outward.
            const int axis = int(rng() % 3);
            const bool high = rng() % 2 == 0;
            const float lo[3] = {a.mesh.box.x0, a.mesh.box.y0, a.mesh.box.z0};
            const float hi[3] = {a.mesh.box.x1, a.mesh.box.y1, a.mesh.box.z1};
            const double c = high ? hi[axis] : lo[axis];
            b.name = "mirror";
            bvk::Mesh3D::copyAssign(b.mesh, a.mesh);
            for (bvk::Mesh3D::Vertex& v : b.mesh.vertices)
                (&v.position.x)[axis] = float(2.0 * c - (&v.position.x)[axis]);
            for (bvk::Mesh3D::Face& f : b.mesh.faces)
                std::swap(f.corners[1], f.corners[2]);
            b.mesh.updateBox();
            break;
        }
        case SharedEdge:
        case SharedCorner: {
            // b's low x and z edge (and low y for a corner) on a's high one, or shifted along y
            // within a for an edge.
            b = {"box", trials::boxBody({size(rng), size(rng), size(rng)})};
            const double dy = contact == SharedCorner ? double(a.mesh.box.y1) - b.mesh.box.y0
                                                      : 0.5 * (a.mesh.box.y1 - a.mesh.box.y0) * double(rng() % 2);
            trials::place(b.mesh, Eigen::Matrix3d::Identity(),
                          Eigen::Vector3d(double(a.mesh.box.x1) - b.mesh.box.x0, dy, double(a.mesh.box.z1) - b.mesh.box.z0));
            break;
        }
        default: {
            // Turned about its box centre.
            const Eigen::Vector3d centre((a.mesh.box.x0 + a.mesh.box.x1) / 2.0, (a.mesh.box.y0 + a.mesh.box.y1) / 2.0,
                                         (a.mesh.box.z0 + a.mesh.box.z1) / 2.0);
            const Eigen::Matrix3d r =
                Eigen::AngleAxisd(1e-4, trials::randomRotation(rng) * Eigen::Vector3d::UnitZ()).toRotationMatrix();
            b.name = "turned copy";
            bvk::Mesh3D::copyAssign(b.mesh, a.mesh);
            trials::place(b.mesh, r, centre - r * centre);
            op = rng() % 2 == 0 ? 0 : 2;
            break;
        }
        }
        std::string how;
        turnAndScale({&a.mesh, &b.mesh}, rng, how);
        const std::string what = "trial " + std::to_string(trial) + ": " + a.name + " and " + b.name + ", " +
                                 contactNames[contact] + ", " + how + ", operation " + std::to_string(op);
        SCOPED_TRACE(what);
        // NaN where the exact result is no closed manifold.
        const double exact = exactBooleanVolume(a.mesh, b.mesh, op);
        const double va = volumeOf(a.mesh);
        const double vb = volumeOf(b.mesh);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        SceneState before;
        const std::vector<Part3D*> results = runBoolean(tally, a.mesh, b.mesh, op, before);
        const std::string kind = std::string(contactNames[contact]) + ", operation " + std::to_string(op);
        if (results.empty()) {
            const bool sliverDifference = op == 2;
            if (!std::isnan(exact) && !sliverDifference) {
                ++tally.soundRefused;
                ADD_FAILURE() << "a closed exact union of " << exact << " mm3 refused";
            }
            if (std::isnan(exact) && !messages.isEmpty())
                EXPECT_TRUE(messages.front().at(0).toString().contains(QStringLiteral("只在点或边上相接")))
                    << messages.front().at(0).toString().toStdString();
            expectUnchanged(tally, before, messages, what, kind);
        } else {
            ++tally.stored;
            ASSERT_EQ(results.size(), 1u);
            // A union may enclose a cavity, whose shell faces inward. Bodies that meet at no
            // solid share are both kept whole.
            const bvk::Mesh3D& mesh = meshOf(results[0]);
            EXPECT_TRUE(isClosedNestedSolid(mesh));
            EXPECT_TRUE(isSelfIntersectionFree(mesh));
            const double expected = std::isnan(exact) && op == 0 ? va + vb : exact;
            if (!std::isnan(expected))
                EXPECT_NEAR(volumeOf(mesh), expected, 0.01 * std::fabs(expected));
        }
        removeAllParts();
    }
}

TEST_F(PartOperationTrials, CappedClips)
{
    Tally tally{"capped clip"};
    bvk::ClipPart3D* op = bvk::ClipPart3D::instance();
    for (int trial = 0; trial < kTrials; ++trial) {
        std::mt19937 rng(19000 + trial);
        NamedBody a = drawBody(rng);
        std::string how;
        turnAndScale({&a.mesh}, rng, how);
        const int axis = int(rng() % 3);
        const float lo = (&a.mesh.box.x0)[axis];
        const float hi = (&a.mesh.box.x1)[axis];
        float at = lo + (hi - lo) * std::uniform_real_distribution<float>(0.2f, 0.8f)(rng);
        // Now and then through a vertex: a cut along a face, an edge or a point of the part.
        if (rng() % 4 == 0)
            at = (&a.mesh.vertices[rng() % a.mesh.vertices.size()].position.x)[axis];
        const std::string what = "trial " + std::to_string(trial) + ": " + a.name + ", " + how + ", axis " +
                                 std::to_string(axis) + " at " + std::to_string(at);
        SCOPED_TRACE(what);
        Part3D* part = addMesh(a.mesh, "c.stl");
        ASSERT_NE(part, nullptr);
        const SceneState before = sceneState();
        op->setShowPlane(true);
        op->keepBoth = true;
        op->fillSection = true;
        selectOnly({part});
        op->activate();
        ASSERT_EQ(OperationState::instance().pickedPart, part);
        for (int i = 0; i < 3; ++i)
            op->setPlane(i, false, false, 0);
        op->setPlane(axis, true, false, at);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        timed(tally, [&] {
            op->execute(true);
            waitForJobs();
        });
        op->clear();
        ++tally.trials;
        const std::vector<Part3D*> halves = partsNamed(QStringLiteral("clip_c"));
        const double cut = double(int32_t(at * 1000.0f)) / 1000.0;
        if (halves.empty()) {
            // Only a plane that misses the part may leave nothing to store.
            const bool misses = cut <= lo || cut >= hi;
            tally.soundRefused += !misses;
            expectUnchanged(tally, before, messages, what, a.name);
        } else {
            ++tally.stored;
            double total = 0;
            for (Part3D* half : halves) {
                const bvk::Mesh3D& h = meshOf(half);
                const bool upper = ((&h.box.x0)[axis] + (&h.box.x1)[axis]) / 2 > float(cut);
                expectSoundSolid(h, exactClipVolume(a.mesh, axis, cut, upper), upper ? "upper half" : "lower half");
                total += volumeOf(h);
            }
            EXPECT_NEAR(total, volumeOf(a.mesh), 1e-3 * volumeOf(a.mesh)) << "the halves add up to the part";
        }
        removeAllParts();
    }
}

// Labels on the top of a part, raised or engraved; every raised label that is applied is then
// drilled through, as the drill's job subtracts its hole body.
TEST_F(PartOperationTrials, LabelsAndDrillsAfterThem)
{
    // Refusals of labels are not judged: text that would stand clear of the part is refused.
    Tally labels{"label", 0, 0, 0, -1};
    Tally drills{"drill after a raised label"};
    bvk::LabelPart3D* op = bvk::LabelPart3D::instance();
    FuncSettings& settings = FuncSettings::instance();
    settings.label_font = QStringLiteral("DejaVu Sans");
    settings.label_italic = false;
    const QString texts[] = {QStringLiteral("Rg8"), QStringLiteral("A12"), QStringLiteral("%&@"), QStringLiteral("Wx")};
    for (int trial = 0; trial < kTrials; ++trial) {
        std::mt19937 rng(29000 + trial);
        NamedBody a = drawBody(rng);
        std::string how;
        turnAndScale({&a.mesh}, rng, how);
        settings.label_text = texts[rng() % 4];
        settings.label_bold = rng() % 2 == 0;
        settings.label_sunken = rng() % 2 == 0;
        const float width = std::min(a.mesh.box.x1 - a.mesh.box.x0, a.mesh.box.y1 - a.mesh.box.y0);
        settings.label_depth = width * std::uniform_real_distribution<float>(0.02f, 0.06f)(rng);
        const std::string what = "trial " + std::to_string(trial) + ": " + a.name + ", " + how + ", " +
                                 settings.label_text.toStdString() + (settings.label_sunken ? " engraved" : " raised") +
                                 " " + std::to_string(settings.label_depth) + " deep";
        SCOPED_TRACE(what);
        ASSERT_TRUE(bvk::LabelPart3D::buildTextMesh());
        Part3D* part = addMesh(a.mesh, "l.stl");
        ASSERT_NE(part, nullptr);
        if (!placeLabelOnTop(part)) {
            removeAllParts();
            continue;
        }
        // The placed text, for the exact union of a raised label.
        bvk::Mesh3D text;
        bvk::Mesh3D::copyAssign(text, bvk::LabelPart3D::labelMesh());
        {
            bvk::LabelRecord record = op->labels.begin()->second;
            record.place(record.thickness, false);
            for (bvk::Mesh3D::Vertex& v : text.vertices)
                v.position = gf_transformPoint4(record.placement, v.position);
        }
        const bool raised = !settings.label_sunken;
        const double exact = raised ? exactBooleanVolume(a.mesh, text, 0) : std::nan("");
        const double textInPart = raised ? std::nan("") : exactBooleanVolume(a.mesh, text, 1);
        const SceneState before = sceneState();
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        timed(labels, [&] {
            op->execute(false);
            waitForJobs();
        });
        op->clear();
        ++labels.trials;
        const bvk::Mesh3D& after = meshOf(part);
        std::string digest;
        after.md5Hex(digest);
        if (digest == before.digests.at(part->id)) {
            expectUnchanged(labels, before, messages, what, settings.label_sunken ? "engraved" : "raised");
            removeAllParts();
            continue;
        }
        ++labels.stored;
        expectSoundSolid(after, exact, raised ? "raised" : "engraved");
        if (!raised) {
            // The pocket lies within the text where it is in the part.
            const double pocket = volumeOf(a.mesh) - volumeOf(after);
            EXPECT_GT(pocket, 0.0);
            if (!std::isnan(textInPart))
                EXPECT_LT(pocket, 1.01 * textInPart + 1e-9);
            removeAllParts();
            continue;
        }

        // A hole through the labelled top, along z at the label's middle.
        bvk::Mesh3D labelled;
        bvk::Mesh3D::copyAssign(labelled, after);
        labelled.updateBox();
        bvk::TriangleSoup soup;
        const float diameter = width / 8;
        const float length = 2 * (labelled.box.z1 - labelled.box.z0) + 2;
        bvk::makeCylinderMesh(soup, {diameter, diameter, length}, 24, true, true);
        bvk::Mesh3D hole = trials::meshOfSoup(soup);
        trials::place(hole, Eigen::Matrix3d::Identity(),
                      Eigen::Vector3d(camera->centre.x + diameter / 3, camera->centre.y, labelled.box.z0 - 1 - length / 4));
        const double drilled = exactBooleanVolume(labelled, hole, 2);
        const SceneState beforeDrill = sceneState();
        QSignalSpy drillMessages(hub, &bvk::SynchMP::sendMessage);
        timed(drills, [&] {
            doc->booleanPartWithMesh(QStringLiteral("打孔"), QStringLiteral("hole"), part, &hole, 2, true);
            waitForJobs();
        });
        ++drills.trials;
        const std::vector<Part3D*> results = partsNamed(QStringLiteral("hole_l"));
        if (results.empty()) {
            drills.soundRefused += !std::isnan(drilled) && drilled > kSliverShare * volumeOf(labelled);
            expectUnchanged(drills, beforeDrill, drillMessages, what + ", drill", a.name);
        } else {
            ++drills.stored;
            expectSoundSolid(meshOf(results[0]), drilled, "drilled");
        }
        removeAllParts();
    }
    EXPECT_GT(labels.stored, 0);
}

TEST_F(PartOperationTrials, SplitsIntoShells)
{
    Tally tally{"split"};
    bvk::SplitPart3D* op = bvk::SplitPart3D::instance();
    for (int trial = 0; trial < kTrials; ++trial) {
        std::mt19937 rng(39000 + trial);
        NamedBody a = drawBody(rng);
        NamedBody b = drawBody(rng);
        // Apart now and then: the common case.
        const int pick = int(rng() % (PlacementCount + 1));
        if (pick == PlacementCount)
            trials::place(b.mesh, Eigen::Matrix3d::Identity(), Eigen::Vector3d(30, 0, 0));
        else
            placePair(a.mesh, b, Placement(pick), rng);
        std::string how;
        turnAndScale({&a.mesh, &b.mesh}, rng, how);
        const bool welded = rng() % 2 == 0;
        const std::string what = "trial " + std::to_string(trial) + ": " + a.name + " and " + b.name + ", " +
                                 (pick == PlacementCount ? "apart" : kPlacementNames[pick]) + ", " + how +
                                 (welded ? ", welded" : "");
        SCOPED_TRACE(what);
        bvk::Mesh3D both;
        bvk::Mesh3D::copyAssign(both, a.mesh);
        both.append(b.mesh);
        if (welded) {
            bvk::TriangleSoup soup;
            both.copyFaces(soup, {}, nullptr, true);
            both.fromTriangleSoup(soup);
        }
        const double total = volumeOf(both);
        Part3D* part = addMesh(both, "s.stl");
        ASSERT_NE(part, nullptr);
        const SceneState before = sceneState();
        selectOnly({part});
        doc->updateSelectionBox(false);
        op->activate();
        op->setFaceMode(false);
        QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
        timed(tally, [&] {
            op->execute(false);
            waitForJobs();
        });
        op->clear();
        ++tally.trials;
        const std::vector<Part3D*> subs = partsNamed(QStringLiteral("sub_s"));
        if (subs.empty()) {
            expectUnchanged(tally, before, messages, what,
                            (pick == PlacementCount ? std::string("apart") : std::string(kPlacementNames[pick])) +
                                (welded ? ", welded" : ""));
        } else {
            ++tally.stored;
            // No body is lost: the parts hold the whole volume, each a sound solid.
            double sum = volumeOf(meshOf(part));
            expectSoundSolid(meshOf(part), std::nan(""), "kept part");
            for (Part3D* sub : subs) {
                expectSoundSolid(meshOf(sub), std::nan(""), "split part");
                sum += volumeOf(meshOf(sub));
            }
            EXPECT_NEAR(sum, total, 1e-6 * std::fabs(total));
        }
        removeAllParts();
    }
}
