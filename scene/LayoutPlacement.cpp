// Placing parts and copies of parts on the layout: rows beside the platform, the mirrored left
// column of a two-column layout, arrays and single copies.

#include "scene/Bench3D.h"
#include "scene/Layout3D.h"

#include "foundation/PathHelpers.h"
#include "geometry/Math3D.h"
#include "geometry/Mesh3D.h"
#include "scene/MeshData3D.h"

#include <algorithm>
#include <cmath>

namespace bvk {

namespace {

// Footprint noted before anything moves: width is the box's x size, length its y size, both 0 for
// an empty box. Parts are kept by id and looked up again when placed.
struct SizedPart {
    uint16_t id;
    float width;
    float length;
};

// A transform that reflects would leave the copy inside out for exports, slices and booleans:
// the copy takes the reflected mesh with its faces reversed and the identity transform.
void bakeReflection(Part3D* copy)
{
    const float* t = copy->trfm;
    // Determinant of the upper 3x3 of the column-major matrix. A mirror in x, diagonal (-1, 1, 1),
    // gives -1; a plain rotation gives +1 and the copy stays as it is.
    const double det = double(t[0]) * (double(t[5]) * t[10] - double(t[9]) * t[6]) -
                       double(t[4]) * (double(t[1]) * t[10] - double(t[9]) * t[2]) +
                       double(t[8]) * (double(t[1]) * t[6] - double(t[5]) * t[2]);
    if (det >= 0 || copy->dim != DimMesh)
        return;
    Mesh3D mesh;
    // Failure here, or a null entry below, returns before the transform is touched, so the copy
    // keeps its placement.
    if (!copy->worldMesh(mesh, true))
        return;
    // Flipping comes before the topology rebuild and the digest, so both describe the faces as
    // they will be stored. The digest must also be taken before the mesh is moved away.
    mesh.flipFaces();
    mesh.rebuildTopology(nullptr);
    std::string digest;
    mesh.md5Hex(digest);
    MeshData3D* entry = MeshesManager::addOrGet(std::move(mesh), gf_baseName(copy->name), digest);
    if (!entry)
        return;
    // The vertices already include the old transform; keeping it would apply it twice.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(identity, identity + 16, copy->trfm);
    copy->setMesh(entry, false);
    copy->computeBox(copy->box, copy->trfm);
}

// Under the scene lock: copies of part's subtree under its parent, each placed by m.
void copyPlaced(Part3D* part, const Matrix4& m, const QString* planName)
{
    Part3D* parent = part->root.id ? PartsManager::findPart(part->root.id) : nullptr;
    std::vector<uint16_t> ids;
    PartsManager::copySubtree(part, parent, ids);
    for (uint16_t id : ids) {
        Part3D* copy = PartsManager::findPart(id);
        if (!copy)
            continue;
        // Placement comes first because bakeReflection judges the determinant of the placed
        // transform.
        copy->applyMatrix(m.data());
        bakeReflection(copy);
        if (planName)
            copy->param = *planName;
    }
}

} // namespace

void Layout3D::arrangeInRows(const std::vector<Part3D*>& parts, float gap, bool withHistory)
{
    if (parts.empty())
        return;
    {
        std::lock_guard<std::recursive_mutex> scene(sceneLock());
        std::vector<SizedPart> sized;
        for (const Part3D* part : parts) {
            const Primitive<3, 2, float>& b = part->box;
            const bool empty = b.isEmpty();
            sized.push_back({part->id, empty ? 0.f : b.x1 - b.x0, empty ? 0.f : b.y1 - b.y0});
        }
        // Widths closer than 0.001 count as equal and length decides. After the reverse below, the
        // widest parts come first, and the longer of two equally wide ones.
        std::stable_sort(sized.begin(), sized.end(), [](const SizedPart& a, const SizedPart& b) {
            if (std::fabs(a.width - b.width) >= 0.001f)
                return a.width < b.width;
            return a.length < b.length;
        });
        std::reverse(sized.begin(), sized.end());

        const Primitive<3, 2, float> plate = currentBenchParam->box();
        // Placing starts one gap to the right of the plate, at its low y edge, and stacks parts
        // along y.
        float x = plate.x1 + gap;
        float y = plate.y0;
        float column = 0;
        for (const SizedPart& s : sized) {
            Part3D* part = findPart(s.id);
            if (!part)
                continue;
            const Primitive<3, 2, float>& b = part->box;
            // Brings the box's low corner to (x, y) and its underside to z = 0. A part with an
            // empty box stays put but still uses up one gap.
            if (!b.isEmpty())
                translatePart(s.id, {x - b.x0, y - b.y0, -b.z0});
            column = std::max(column, s.width);
            y += gap + s.length;
            // The test follows the advance, so a part starts within the plate's y range but may
            // reach past it. With y from 0 to 200, gap 10 and lengths 120 and 80, y becomes 130,
            // then 220, and the next part opens a new column.
            if (y > plate.y1) {
                y = plate.y0;
                x += column + gap;
            }
        }
    }
    schedule(false, withHistory);
}

void Layout3D::mirrorLeftColumn()
{
    {
        std::lock_guard<std::recursive_mutex> scene(sceneLock());
        std::vector<Part3D*> left;
        Primitive<3, 2, float> extent;
        for (auto& p : this->parts()) {
            const Primitive<3, 2, float>& b = p.second.box;
            // A part belongs to the left by its box centre; one centred exactly on x = 0 stays.
            if (b.isEmpty() || (b.x0 + b.x1) / 2 >= 0)
                continue;
            left.push_back(&p.second);
            extent.extend({b.x0, b.y0, b.z0});
            extent.extend({b.x1, b.y1, b.z1});
        }
        if (left.empty())
            return;
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // A half turn about the centre of the common box, not a reflection, so the parts keep
        // their handedness.
        gf_rotateAboutZ(m, {(extent.x0 + extent.x1) / 2, (extent.y0 + extent.y1) / 2}, 3.1415926536);
        // Twice the y of the group's centre: an extent from 20 to 60 gives 80. Near 0 the group is
        // already centred and needs no shift.
        const float ySum = extent.y0 + extent.y1;
        if (std::fabs(ySum) >= 0.001f)
            gf_translateMatrix(m, {0, -ySum, 0});
        for (Part3D* part : left)
            part->applyMatrix(m);
    }
    schedule(true, true);
}

void Layout3D::arrayParts(const std::vector<Part3D*>& parts, const std::vector<Matrix4>& matrices,
                          const std::vector<QString>& paramNames, size_t first)
{
    if (parts.empty())
        return;
    {
        std::lock_guard<std::recursive_mutex> scene(sceneLock());
        // Names apply only when there is one for each matrix; otherwise the copies keep their
        // param.
        const bool named = paramNames.size() == matrices.size();
        // Ids are taken before the first copy is made, since copying adds parts; the source is
        // then looked up anew for each matrix.
        std::vector<uint16_t> sources;
        for (const Part3D* part : parts)
            sources.push_back(part->id);
        for (uint16_t id : sources) {
            // Matrices before first are skipped: with 6 matrices and first = 1, a source gets 5
            // copies.
            for (size_t i = first; i < matrices.size(); ++i) {
                if (Part3D* part = findPart(id))
                    copyPlaced(part, matrices[i], named ? &paramNames[i] : nullptr);
            }
        }
        renumberCopiesLocked();
        recordHistory(false);
        updateSelectionBoxLocked();
    }
    emit partsChanged(false);
    emit selectChanged();
}

void Layout3D::copyPart(int partId, const Matrix4& matrix)
{
    {
        std::lock_guard<std::recursive_mutex> scene(sceneLock());
        // The range is checked before the cast, which would otherwise turn 65537 into part 1.
        Part3D* part = partId > 0 && partId <= 0xFFFF ? findPart(uint16_t(partId)) : nullptr;
        if (!part)
            return;
        copyPlaced(part, matrix, nullptr);
        renumberCopiesLocked();
        recordHistory(false);
        updateSelectionBoxLocked();
    }
    emit partsChanged(false);
    emit selectChanged();
}

} // namespace bvk
