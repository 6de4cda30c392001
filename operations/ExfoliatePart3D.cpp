/*
 * Divides the picked part in two with a hull grown around a second part, the tool: what lies
 * inside the hull becomes the "_face" part and the rest the "_base" part. execute runs this as a
 * job. prepare copies the meshes and takes the tool's outline along each axis, then peel extrudes
 * the outlines into prisms, intersects them into a hull and cuts the subject with it. peel reads
 * the members that prepare fills, so it may run only after prepare has succeeded.
 */
#include "operations/ExfoliatePart3D.h"

#include "external/ClipClipper.h"
#include "external/ClipOffsets.h"
#include "external/cgal/CgalMesh3D.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/ContourBooleans.h"
#include "geometry/RingList2D.h"
#include "geometry/RingTools.h"
#include "operations/CapTriangulation.h"
#include "operations/ResultNames.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace bvk {

namespace {

using SceneGuard = std::lock_guard<std::recursive_mutex>;

// (u, v) in the plane of an axis at coordinate w along it, back to 3D.
Point<3, float> fromAxisPlane(int axis, float u, float v, float w)
{
    // u and v are the two remaining coordinates in ascending order: y, z for axis 0, x, z for axis
    // 1 and x, y for axis 2. For axis 1 that pair is mirrored against +y, so its prism comes out
    // with the opposite winding; intersectOutlines corrects this by the sign of the volume.
    if (axis == 0)
        return {w, u, v};
    if (axis == 1)
        return {u, w, v};
    return {u, v, w};
}

float axisValue(const Point<3, float>& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The loop at height w as a closed 3D ring in mm.
std::vector<Point<3, float>> ringAt(const std::vector<Point<2, int>>& loop, int axis, float w)
{
    std::vector<Point<3, float>> ring;
    ring.reserve(loop.size() + 1);
    for (const Point<2, int>& p : loop)
        ring.push_back(fromAxisPlane(axis, float(p.x) * 0.001f, float(p.y) * 0.001f, w));
    // front and back need at least one point; extrudeOutline skips rings below 3 before calling.
    const Point<3, float>& a = ring.front();
    const Point<3, float>& b = ring.back();
    // The loft needs the ring to end on exactly its first point, so a near match is snapped and a
    // missing one is added.
    if (std::fabs(a.x - b.x) < 0.005f && std::fabs(a.y - b.y) < 0.005f && std::fabs(a.z - b.z) < 0.005f)
        ring.back() = a;
    else
        ring.push_back(a);
    return ring;
}

// Each boolean result is rounded to float as the stored part will be, mended where the rounding
// folds its slivers, so that the next boolean and the stored part get a clean solid; false
// when it cannot be.
bool settleInFloat(CgalMesh3D& mesh, Mesh3D* out)
{
    // Without out the solid is rounded in place, as an operand for the next boolean; with out it
    // is written there as the final mesh.
    if (!out)
        return gf_cgalRoundSolid(mesh);
    if (!gf_cgalSolidOutput(mesh, *out))
        return false;
    out->updateBox();
    return true;
}

} // namespace

ExfoliatePart3D::ExfoliatePart3D(QObject* parent) : Function3D(FUNC_EXFOLIATE, 0, parent) {}

ExfoliatePart3D* ExfoliatePart3D::instance(QObject* parent)
{
    static ExfoliatePart3D* object = new ExfoliatePart3D(parent);
    return object;
}

int ExfoliatePart3D::pickSubject()
{
    OperationState& state = OperationState::instance();
    const int result = gf_pickSelectedPart(state.pickedPart, 1, toolPart);
    emit Layout3D::instance()->updateGL();
    return result;
}

int ExfoliatePart3D::pickTool()
{
    const int result = gf_pickSelectedPart(toolPart, 2, OperationState::instance().pickedPart);
    emit Layout3D::instance()->updateGL();
    return result;
}

void ExfoliatePart3D::resetData()
{
    toolPart = nullptr;
    subjectMesh.clear();
    toolMesh.clear();
    baseMesh.clear();
    faceMesh.clear();
    // Swapping with a temporary releases the memory, which clear would keep reserved.
    std::vector<Point<3, float>>().swap(toolPositions);
    for (Paths64& loops : outlines)
        loops.clear();
}

bool ExfoliatePart3D::isEmpty()
{
    return !OperationState::instance().pickedPart || !toolPart;
}

void ExfoliatePart3D::execute(bool backup)
{
    if (isEmpty())
        return;
    // The job gets ids and copied settings instead of pointers and references: a part may
    // disappear before the job looks it up, and later changes to the settings do not reach a
    // running job.
    const int subjectId = OperationState::instance().pickedPart->id;
    const int toolId = toolPart->id;
    const FuncSettings& settings = FuncSettings::instance();
    const float thickness = settings.exfl_thick;
    const float overlap = settings.exfl_ovlap;
    startJob(
        [this, subjectId, toolId, thickness, overlap, backup] {
            QString base;
            {
                // The lock covers only the lookup of the name. If the subject is gone, base stays
                // empty and prepare reports the failure.
                SceneGuard scene(Layout3D::sceneLock());
                if (Part3D* subject = PartsManager::findPart(uint16_t(subjectId)))
                    base = gf_baseName(subject->name);
            }
            if (!prepare(subjectId, toolId))
                return false;
            if (!peel(thickness, overlap)) {
                SynchMP::instance()->sendMessage(tr("剥离失败：工具零件的包络体或布尔运算没有结果，未生成新零件"), true);
                return false;
            }
            Layout3D* layout = Layout3D::instance();
            layout->addPart(faceMesh, gf_joinName(base, QStringLiteral("_face")), false);
            layout->addPart(baseMesh, gf_joinName(base, QStringLiteral("_base")), backup);
            // The source parts are removed only after both results have been added, and with
            // backup they stay.
            if (!backup)
                layout->removeParts({subjectId, toolId});
            return true;
        },
        0, true);
}

bool ExfoliatePart3D::prepare(int subjectId, int toolId)
{
    Mesh3D subjectCopy;
    float subjectMatrix[16];
    {
        // Everything needed from the scene is copied in this block, so the long computation below
        // runs without holding the lock.
        SceneGuard scene(Layout3D::sceneLock());
        Part3D* tool = PartsManager::findPart(uint16_t(toolId));
        Part3D* subject = PartsManager::findPart(uint16_t(subjectId));
        MeshData3D* toolEntry = tool ? tool->meshEntry(false) : nullptr;
        MeshData3D* subjectEntry = subject && subject->dim == DimMesh ? subject->meshEntry(false) : nullptr;
        if (!toolEntry || !subjectEntry) {
            SynchMP::instance()->sendMessage(tr("零件或工具零件没有三维网格，无法剥离"), true);
            return false;
        }
        // toolMesh keeps its untransformed vertices and supplies the faces; the outlines take
        // their coordinates from toolPositions, which already include the part's matrix.
        toolEntry->mesh.transformedPositions(toolPositions, tool->trfm);
        Mesh3D::copyAssign(toolMesh, toolEntry->mesh);
        Mesh3D::copyAssign(subjectCopy, subjectEntry->mesh);
        std::copy(subject->trfm, subject->trfm + 16, subjectMatrix);
    }
    bool solid = false;
    MultiTaskMP task;
    // Items 0 to 2 each write their own outline, and item 3 alone writes subjectMesh and solid, so
    // the tasks need no lock. They capture locals by reference, so gf_runParallel must not return
    // before they are done.
    task.job = [&](int32_t item) {
        if (item < 3) {
            computeOutline(item);
            return;
        }
        subjectMesh.clear();
        CgalMesh3D wrapper;
        if (!gf_meshToCgalMesh(subjectCopy, wrapper, subjectMatrix))
            return;
        wrapper.removeInvalid();
        // Corefinement needs a closed solid; an open subject would peel into garbage.
        solid = wrapper.boundsVolume();
        if (gf_cgalMeshOutput(wrapper, subjectMesh))
            subjectMesh.updateBox();
    };
    if (task.setItems({0, 1, 2, 3}))
        gf_runParallel(&task);
    // solid also stays false when the conversion failed or the tasks never ran, so those cases end
    // here too.
    if (!solid || !subjectMesh.isPresent()) {
        SynchMP::instance()->sendMessage(tr("零件不是封闭的实体（有开口或自相交），无法剥离"), true);
        return false;
    }
    return true;
}

void ExfoliatePart3D::computeOutline(int axis)
{
    Paths64& out = outlines[axis];
    out.clear();
    int32_t counts[2] = {0, 0};
    std::list<std::vector<Point<2, float>>> loops;
    toolMesh.countFacesBySign(counts, loops, toolPositions, axis);
    RingList2D::mergeClusters(loops);
    Contour<2, int> contour;
    // On failure the outline stays empty; extrudeOutline then yields no prism and the whole peel
    // fails.
    if (!gf_unitedRingsContour(contour, loops))
        return;
    // Only the outer rings are taken, so openings in the silhouette are filled: a ring seen along
    // its hole gives a full disc.
    for (const Polygon<2, int>& polygon : contour.polygons) {
        if (!polygon.outer.isUsable())
            continue;
        Path64 path;
        path.reserve(polygon.outer.points.size());
        for (const Point<2, int>& p : polygon.outer.points)
            path.emplace_back(p.x, p.y);
        out.push_back(std::move(path));
    }
}

bool ExfoliatePart3D::extrudeOutline(Mesh3D& out, int axis, int offset) const
{
    out.clear();
    ClipClipper clipper;
    // Each loop is grown on its own and the results are united afterwards, so loops that grow into
    // each other become one outline instead of overlapping solids.
    for (const Path64& loop : outlines[axis]) {
        ClipOffsets offsets(2.0, 0.0);
        offsets.addPath(loop);
        Paths64 grown;
        if (offsets.execute(grown, double(offset)))
            clipper.addSubjects(grown);
    }
    Paths64 united;
    clipper.execUnion(united, false);
    float lo = 1e30f;
    float hi = -1e30f;
    for (const Point<3, float>& p : toolPositions) {
        lo = std::min(lo, axisValue(p, axis));
        hi = std::max(hi, axisValue(p, axis));
    }
    // The prism reaches 1 mm further than the offset, so its ends do not bound the hull; the sides
    // of the other two prisms do. For a tool from 0 to 10 and an offset of 2000, the ends lie at
    // -3 and 13 while the hull stops near -2 and 12.
    const float d = float(offset) * 0.001f + 1.0f;
    const float bottom = lo - d;
    const float top = hi + d;

    // A loop is capped together with its holes: a hole left in the union (loops offset into a
    // ring) would otherwise be capped as a second solid overlapping the first.
    Contour<2, int> contour;
    contour.fromPaths64(united);
    TriangleSoup soup;
    for (const Polygon<2, int>& polygon : contour.polygons) {
        std::vector<const std::vector<Point<2, int>>*> rings{&polygon.outer.points};
        for (const Polyline<2, int>& hole : polygon.holes)
            rings.push_back(&hole.points);
        std::vector<Primitive<2, 3, int>> caps;
        // Without caps the walls are skipped as well, since walls alone would leave an open body.
        if (!triangulateRings(caps, rings))
            continue;
        for (const std::vector<Point<2, int>>* ring : rings) {
            if (ring->size() < 3)
                continue;
            gf_loftRings(soup, ringAt(*ring, axis, top), ringAt(*ring, axis, bottom));
        }
        for (const Primitive<2, 3, int>& t : caps) {
            Primitive<3, 3, float> low;
            Primitive<3, 3, float> high;
            for (int k = 0; k < 3; ++k) {
                const float u = float(t.v[k].x) * 0.001f;
                const float v = float(t.v[k].y) * 0.001f;
                // The lower cap stores its corners in reverse order, so that the two caps face
                // opposite ways.
                low.v[2 - k] = fromAxisPlane(axis, u, v, bottom);
                high.v[k] = fromAxisPlane(axis, u, v, top);
            }
            soup.push_back(low);
            soup.push_back(high);
        }
    }
    out.fromTriangleSoup(soup);
    out.updateBox();
    return out.isPresent();
}

bool ExfoliatePart3D::intersectOutlines(CgalMesh3D& out, int offset)
{
    out.clear();
    for (int axis = 0; axis < 3; ++axis) {
        Mesh3D prism;
        // Each silhouette holds the tool's extent along both of its axes, so equal offsets put
        // faces of two prisms in one plane, where corefinement leaves crossing slivers. One
        // micrometre more per axis keeps every pair apart; only the hull's faces across X move
        // (1 µm out).
        if (!extrudeOutline(prism, axis, offset + axis))
            return false;
        // A negative volume means the faces point inwards, as the mirrored axis 1 plane causes;
        // they are turned before the boolean.
        if (prism.signedVolume() < 0)
            prism.flipFaces();
        CgalMesh3D wrapper;
        // Corefinement needs closed operands: check each prism before it is used.
        if (!gf_meshToCgalMesh(prism, wrapper, nullptr) || !wrapper.boundsVolume()) {
            out.clear();
            return false;
        }
        // The first prism becomes the running result, and each further one is intersected with it.
        if (axis == 0) {
            out.swap(wrapper);
            continue;
        }
        CgalMesh3D result;
        if (!out.execIntersection(result, wrapper) || !settleInFloat(result, nullptr)) {
            out.clear();
            return false;
        }
        out.swap(result);
    }
    return true;
}

bool ExfoliatePart3D::peel(float thickness, float overlap)
{
    // Offsets are whole micrometres, with fractions cut off. Thickness 2 and overlap 0.5 give 2000
    // for the face and 1500 for the base: the base is cut with the smaller hull, so both parts
    // share a layer 0.5 mm thick.
    const int faceOffset = int(thickness * 1000.0f);
    const int baseOffset = int((thickness - overlap) * 1000.0f);
    MultiTaskMP task;
    // Each item builds its own hull and writes only its own target; the outlines, tool positions
    // and subject mesh are shared and must not change meanwhile.
    task.job = [&](int32_t item) {
        Mesh3D& target = item == 0 ? faceMesh : baseMesh;
        target.clear();
        CgalMesh3D hull;
        if (!intersectOutlines(hull, item == 0 ? faceOffset : baseOffset))
            return;
        CgalMesh3D subject;
        if (!gf_meshToCgalMesh(subjectMesh, subject, nullptr))
            return;
        CgalMesh3D result;
        const bool done = item == 0 ? subject.execIntersection(result, hull) : subject.execDifference(result, hull);
        // The target is emptied on failure because its presence is the only sign of success read
        // below.
        if (!done || !settleInFloat(result, &target))
            target.clear();
    };
    if (task.setItems({0, 1}))
        gf_runParallel(&task);
    // Both halves are required, so execute never adds one without the other.
    return faceMesh.isPresent() && baseMesh.isPresent();
}

} // namespace bvk
