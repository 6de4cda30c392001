// Pick ids, selection and deletion of pivots, regions and batches (GUI thread). What one pick
// means follows the hand type: 1 a pivot, 2 a region, 3 a batch (a hand region stands for
// itself), 4 pivots by rubber band.

#include "foundation/ViewSettings.h"
#include "supports/SprtPart_.h"

#include <algorithm>

using namespace bvk;

// Shared by all support parts: deleteInRegions raises it once it has cleared a pivot and compacted
// its region, and nothing here lowers it again.
bool SprtPart_::pivotsDeleted = false;

namespace {

// Last id given to each kind. The three count apart, so a batch, a region and a pivot may all
// carry id 5, and an id can only be read together with the hand type. Counting starts at 1.
struct PickCounters {
    uint32_t batch = 0;
    uint32_t region = 0;
    uint32_t pivot = 0;
};

// One set of counters for the whole program, so parts renumbered one after another get ids that
// don't collide.
PickCounters& pickCounters()
{
    static PickCounters counters;
    return counters;
}

int handType()
{
    return ViewState::instance().supportMode;
}

// Expects no null pivots, unlike deleteInRegions, which checks for them.
void numberRegion(SprtRegion_* region)
{
    PickCounters& c = pickCounters();
    region->id = ++c.region;
    for (SprtPivot_* pivot : region->pivots)
        pivot->id = ++c.pivot;
}

// Picks of this region select or unselect it as a whole.
bool pickedWhole(const SprtRegion_* region)
{
    const int h = handType();
    return h == 2 || (h == 3 && (region->flags & SprtPivot_::kHand) != 0);
}

// Unselects only when every pivot is already selected. With 2 of 5 selected the first pick selects
// all 5, and the next one clears them.
void toggleWhole(SprtRegion_* region)
{
    const bool all = std::all_of(region->pivots.begin(), region->pivots.end(),
                                 [](const SprtPivot_* p) { return p->selected != 0; });
    for (SprtPivot_* pivot : region->pivots)
        pivot->selected = all ? 0 : 1;
}

bool pickInRegion(SprtRegion_* region, uint32_t id)
{
    // A hidden region reports no match, so the caller's search goes on to the next one.
    if (!region->isVisible())
        return false;
    if (pickedWhole(region)) {
        if (region->id != id)
            return false;
        toggleWhole(region);
        return true;
    }
    for (SprtPivot_* pivot : region->pivots) {
        if (pivot->id == id) {
            pivot->selected = pivot->selected ? 0 : 1;
            return true;
        }
    }
    return false;
}

// Visits free regions before those in batches, hidden ones included; callbacks that care must test
// visibility themselves.
template <typename F>
void forEachRegion(SprtPart_& part, F f)
{
    for (SprtRegion_* region : part.freeRegions)
        f(region);
    for (SprtBatch_* batch : part.batches) {
        for (SprtRegion_* region : batch->regions)
            f(region);
    }
}

// Clears the selected pivots of the visible regions; true when a region ended empty.
bool deleteInRegions(std::vector<SprtRegion_*>& regions, bool& cleared)
{
    bool emptied = false;
    for (SprtRegion_* region : regions) {
        if (!region->isVisible())
            continue;
        bool any = false;
        for (SprtPivot_* pivot : region->pivots) {
            if (pivot != nullptr && pivot->selected) {
                pivot->clear();
                pivot->selected = 0;
                any = true;
            }
        }
        if (any) {
            region->compactPivots();
            SprtPart_::pivotsDeleted = true;
            cleared = true;
        }
        // Emptiness is tested after compaction, because clear() leaves the pivot in the list.
        if (region->pivots.empty())
            emptied = true;
    }
    // Disposal waits for the end of the loop, which still iterates over this vector. The test
    // looks at emptiness alone, so an empty hidden region goes too.
    if (emptied)
        gf_disposeSprtIf(regions, [](const SprtRegion_* r) { return r->pivots.empty(); });
    return emptied;
}

} // namespace

void SprtPart_::resetPickIds()
{
    pickCounters() = PickCounters();
}

// Continues from the current counters: after 10 pivots, a second run without resetPickIds starts
// at pivot 11.
void SprtPart_::renumberPickIds()
{
    for (SprtRegion_* region : freeRegions)
        numberRegion(region);
    for (SprtBatch_* batch : batches) {
        batch->id = ++pickCounters().batch;
        for (SprtRegion_* region : batch->regions)
            numberRegion(region);
    }
}

// The first match ends the search. With hand type 3 the id is compared with batch ids only;
// otherwise pickInRegion decides whether it means a region or a pivot.
bool SprtPart_::pickById(uint32_t id)
{
    const bool batchesOnly = handType() == 3;
    if (!batchesOnly) {
        for (SprtRegion_* region : freeRegions) {
            if (pickInRegion(region, id))
                return true;
        }
    }
    for (SprtBatch_* batch : batches) {
        if (batchesOnly) {
            if (batch->id != id)
                continue;
            for (SprtRegion_* region : batch->regions)
                toggleWhole(region);
            return true;
        }
        for (SprtRegion_* region : batch->regions) {
            if (pickInRegion(region, id))
                return true;
        }
    }
    return false;
}

// Only adds to the selection: pivots outside ids keep their state, and picking the same rectangle
// twice changes nothing.
void SprtPart_::pickInRect(const std::vector<uint32_t>& ids)
{
    forEachRegion(*this, [&ids](SprtRegion_* region) {
        if (!region->isVisible())
            return;
        for (SprtPivot_* pivot : region->pivots) {
            if (std::find(ids.begin(), ids.end(), pivot->id) != ids.end())
                pivot->selected = 1;
        }
    });
}

// Reaches hidden regions as well, so no selection survives there unseen.
void SprtPart_::clearSelection()
{
    forEachRegion(*this, [](SprtRegion_* region) {
        for (SprtPivot_* pivot : region->pivots)
            pivot->selected = 0;
    });
}

void SprtPart_::invertSelection()
{
    forEachRegion(*this, [](SprtRegion_* region) {
        for (SprtPivot_* pivot : region->pivots)
            pivot->selected = pivot->selected ? 0 : 1;
    });
}

// Returns whether a pivot was cleared. Batches are disposed of after their loop, once their own
// regions are gone.
bool SprtPart_::deleteSelected()
{
    bool cleared = false;
    deleteInRegions(freeRegions, cleared);
    bool batchEmptied = false;
    for (SprtBatch_* batch : batches) {
        deleteInRegions(batch->regions, cleared);
        if (batch->regions.empty())
            batchEmptied = true;
    }
    if (batchEmptied)
        gf_disposeSprtIf(batches, [](const SprtBatch_* b) { return b->regions.empty(); });
    return cleared;
}
