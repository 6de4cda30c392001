/*
 * Makes copies of the selected parts on an arc or in a grid, or one mirrored copy of a single
 * part, depending on arrayMode. A selection change runs updateParts, which refills parts and
 * signals starting values; setCopies, setGrid or setMirror then turn the settings into matrices.
 * Both draw and execute work from those two lists, so what is previewed is what execute hands to
 * the layout.
 */
#include "operations/ArrayPart3D.h"

#include "foundation/WorkSettings.h"
#include "geometry/LayoutItem.h"
#include "scene/Part3D.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace bvk {

namespace {

// Visible and selected, neither groups nor sub-parts of other parts.
constexpr int kSelectedTop = FilterTopMesh | FilterVisible | FilterSelected;
constexpr float kDefaultGap = 5.0f;

// Skips parts with empty boxes, so the result stays empty if no part has a filled one; callers
// test for that before using its corners.
Primitive<3, 2, float> unionBox(const std::vector<Part3D*>& parts)
{
    Primitive<3, 2, float> box;
    for (const Part3D* part : parts) {
        if (part->box.isEmpty())
            continue;
        box.extend({part->box.x0, part->box.y0, part->box.z0});
        box.extend({part->box.x1, part->box.y1, part->box.z1});
    }
    return box;
}

} // namespace

ArrayPart3D* ArrayPart3D::instance(QObject* parent)
{
    static ArrayPart3D* self = new ArrayPart3D(parent);
    return self;
}

ArrayPart3D::ArrayPart3D(QObject* parent) : Function3D(FUNC_ARRAY, FollowSelection, parent) {}

void ArrayPart3D::resetData()
{
    parts.clear();
    matrices.clear();
}

bool ArrayPart3D::isMultiSelect()
{
    return true;
}

void ArrayPart3D::activate()
{
    Function3D::activate();
    requestPartsUpdate();
}

void ArrayPart3D::updateParts()
{
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    parts.clear();
    if (!arrayMode) {
        // Mirroring takes one part only, and pickedPart becomes null when none is selected, which
        // setMirror and execute check.
        Part3D* part = PartsManager::firstPart(kSelectedTop);
        OperationState::instance().pickedPart = part;
        if (part)
            parts.push_back(part);
        emit syncMirr(true);
        return;
    }
    if (!PartsManager::listParts(parts, kSelectedTop) || parts.empty())
        return;
    const Primitive<3, 2, float> box = unionBox(parts);
    // Only the X and Y sides count, as the copies are laid out by two counts: a 30 by 20 footprint
    // gives 30, whatever its height.
    const float extent = box.isEmpty() ? 0.0f : std::max(box.x1 - box.x0, box.y1 - box.y0);
    emit syncData(kDefaultGap, extent);
}

void ArrayPart3D::setCopies(int count, float radius)
{
    std::fill(counts, counts + 3, count);
    std::fill(spacings, spacings + 3, radius);
    circular = true;
    rebuildPreviews();
}

void ArrayPart3D::setGrid(const int gridCounts[2], const float gridSpacings[2])
{
    counts[0] = gridCounts[0];
    counts[1] = gridCounts[1];
    counts[2] = 0;
    spacings[0] = gridSpacings[0];
    spacings[1] = gridSpacings[1];
    spacings[2] = 0;
    circular = false;
    rebuildPreviews();
}

void ArrayPart3D::rebuildPreviews()
{
    matrices.clear();
    if (parts.empty())
        return;
    const Primitive<3, 2, float> box = unionBox(parts);
    std::vector<LayoutItem> items;
    size_t first = 0;
    if (circular) {
        // Clamping comes before the cast because a negative count would turn into a huge size_t.
        items.resize(size_t(std::max(counts[0], 0)));
        const float centre[2] = {box.isEmpty() ? 0.0f : (box.x0 + box.x1) / 2,
                                 box.isEmpty() ? 0.0f : (box.y0 + box.y1) / 2};
        // Every item gets the box of the whole selection, so several parts are laid out as one
        // block and keep their places relative to each other.
        for (LayoutItem& item : items)
            item.box = box;
        gf_layoutOnArc(items, spacings[0], centre, false);
    } else {
        items.resize(size_t(std::max(counts[0], 0)) * size_t(std::max(counts[1], 0)));
        for (LayoutItem& item : items)
            item.box = box;
        gf_layoutInGrid(items, counts[0], spacings[0], counts[1], spacings[1]);
        // Item 0 of a grid gets no matrix: 3 by 2 makes six items but five matrices, while an arc
        // of six keeps all six.
        first = 1;
    }
    for (size_t i = first; i < items.size(); ++i) {
        Matrix4 m;
        std::copy(items[i].matrix, items[i].matrix + 16, m.begin());
        matrices.push_back(m);
    }
    emit Layout3D::instance()->updateGL();
}

void ArrayPart3D::setMirror(bool x, bool y, bool z)
{
    matrices.clear();
    // With no axis chosen matrices stays empty, so execute does nothing.
    if (OperationState::instance().pickedPart && (x || y || z)) {
        Matrix4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Each chosen axis negates its diagonal entry. Two together make a half turn rather than a
        // reflection: x and y give (-1, -1, 1), a turn about Z.
        m[0] = x ? -1.0f : 1.0f;
        m[5] = y ? -1.0f : 1.0f;
        m[10] = z ? -1.0f : 1.0f;
        matrices.push_back(m);
    }
    emit Layout3D::instance()->updateGL();
}

void ArrayPart3D::draw()
{
    Layout3D::instance()->drawScene();
    const uint32_t colour = PartSettings::instance().dump;
    for (Part3D* part : parts) {
        for (const Matrix4& m : matrices)
            part->drawPreview(m.data(), colour);
    }
}

void ArrayPart3D::execute(bool)
{
    if (parts.empty() || matrices.empty())
        return;
    Layout3D* layout = Layout3D::instance();
    OperationState& state = OperationState::instance();
    if (arrayMode) {
        std::set<uint16_t> roots;
        for (const Part3D* part : parts)
            roots.insert(part->root.id);
        // If all parts share one nonzero root, that root replaces them in the list: three parts
        // under root 7 become part 7 alone. With root 0 or several roots the list stays as it is.
        if (roots.size() == 1) {
            const uint16_t root = *roots.begin();
            state.pickedPart = root ? PartsManager::findPart(root) : nullptr;
            if (state.pickedPart)
                parts = {state.pickedPart};
        }
        layout->arrayParts(parts, matrices, {}, 0);
    } else if (state.pickedPart) {
        // The check at the top guarantees this entry, and setMirror never stores more than one.
        layout->copyPart(state.pickedPart->id, matrices[0]);
    }
    layout->selectPart(0, false);
}

} // namespace bvk
