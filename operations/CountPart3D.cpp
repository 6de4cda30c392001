/*
 * Reports figures about the selected parts and steps through parts one at a time. The mode decides
 * what a selection change does: stepping takes the first suitable part and sends it along with the
 * signal, statistics takes the current part and only signals that the figures should be read
 * again. The queries fill an empty list from the selection, so one list can be passed through
 * several of them.
 */
#include "operations/CountPart3D.h"

#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"

namespace bvk {

namespace {

constexpr int kVisibleSelected = FilterVisible | FilterSelected;
// Visible and selected 3D mesh parts that hang under no other part.
constexpr int kSteppable = FilterTopMesh | FilterVisible | FilterSelected | Filter3DOnly;

void fillSelected(std::vector<Part3D*>& parts)
{
    // A list that already has parts is used as it stands, even if the selection has changed since.
    if (parts.empty())
        PartsManager::listParts(parts, kVisibleSelected);
}

} // namespace

CountPart3D* CountPart3D::instance(QObject* parent)
{
    static CountPart3D* self = new CountPart3D(parent);
    return self;
}

CountPart3D::CountPart3D(QObject* parent) : Function3D(FUNC_COUNT, FollowSelection, parent)
{
    // syncPart may cross threads queued, and spies record it.
    qRegisterMetaType<Part3D*>("bvk::Part3D*");
}

bool CountPart3D::isMultiSelect()
{
    return mode == 2;
}

void CountPart3D::activate()
{
    Function3D::activate();
    requestPartsUpdate();
}

void CountPart3D::updateParts()
{
    OperationState& state = OperationState::instance();
    if (mode == 1) {
        // With no suitable part this is null, and the signal still goes out with it.
        state.pickedPart = PartsManager::firstPart(kSteppable);
        emit syncPart(state.pickedPart);
    } else if (mode == 2) {
        state.pickedPart = PartsManager::currentPart();
        emit syncData();
    }
}

void CountPart3D::selectPart(int partId)
{
    Layout3D* layout = Layout3D::instance();
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::setSelected(0, false);
    }
    // Only the low 16 bits count: 0x10003 selects part 3, while 0x10000 counts as 0 and selects
    // nothing.
    if ((partId & 0xFFFF) != 0)
        layout->selectPart(partId & 0xFFFF, true);
    else
        layout->updateSelectionBox(true);
}

Point<3, float>& CountPart3D::pickedCentroid(Point<3, float>& out, std::vector<Part3D*>& parts)
{
    out = {0, 0, 0};
    fillSelected(parts);
    Part3D* picked = OperationState::instance().pickedPart;
    // The centroid comes from pickedPart, not from the list, whose size only decides whether one
    // is given.
    if (parts.size() != 1 || !picked)
        return out;
    if (const MeshData3D* entry = picked->meshEntry(false)) {
        if (entry->mesh.isPresent() || entry->kind() != 0)
            out = entry->centroid(picked->trfm);
    }
    return out;
}

void CountPart3D::sumVolumeArea(float out[2], std::vector<Part3D*>& parts)
{
    out[0] = 0;
    out[1] = 0;
    fillSelected(parts);
    // Summed in double so that small parts are not lost beside a large total; rounded to float
    // once at the end.
    double volume = 0;
    double area = 0;
    for (Part3D* part : parts) {
        volume += part->volume();
        area += part->area();
    }
    out[0] = float(volume);
    out[1] = float(area);
}

void CountPart3D::sumFacesVertices(unsigned out[2], std::vector<Part3D*>& parts)
{
    out[0] = 0;
    out[1] = 0;
    fillSelected(parts);
    for (Part3D* part : parts) {
        const MeshData3D* entry = part->meshEntry(false);
        if (!entry)
            continue;
        out[0] += unsigned(entry->mesh.faces.size());
        out[1] += unsigned(entry->mesh.vertices.size());
    }
}

} // namespace bvk
