/*
 * Packs the selected parts flat in repeated attempts on a background job. One attempt splits the
 * parts into groups, prepares their outlines, cuts the platform into regions, pairs regions with
 * groups and runs the placement search. A group that does not fit ends the attempt, and the next
 * one starts from newly built groups with a smaller inset. The job rebuilds the group list while
 * the GUI thread empties it in clear, so the two must not overlap.
 */
#include "operations/PackFlat2D.h"

#include "foundation/ViewSettings.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "operations/PackRasters.h"
#include "params/BenchParam.h"
#include "params/PackParams.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace bvk {

namespace {

constexpr int kSelectedTopMesh = FilterSelected | FilterVisible | FilterTopMesh; // 50
constexpr int kTopGroups = FilterGroupOnly | FilterNoParent;                    // 9
constexpr float kRowGap = 5.0f;

// A refused setParam keeps execute from running until a usable set arrives.
bool g_paramRefused = false;

// Infinity has to be refused by name, as it would pass the test against 0; NaN fails both tests.
bool usableCell(float dist)
{
    return std::isfinite(dist) && dist > 0.f;
}

QString refusedCellText()
{
    return QObject::tr("排样间距必须大于0，未执行排样");
}

} // namespace

PackFlat2D* PackFlat2D::instance(QObject* parent)
{
    static PackFlat2D* self = new PackFlat2D(parent);
    return self;
}

PackFlat2D::PackFlat2D(QObject* parent) : Function3D(FUNC_PACKING, 0, parent)
{
}

PackFlat2D::~PackFlat2D() = default;

// A null p skips the test and leaves the defaults in force. The defaults go in before p is copied,
// so a value from the previous run cannot linger. The refusal returns before either step.
bool PackFlat2D::setParam(const PkflatParam* p)
{
    if (p && !usableCell(p->dist)) {
        g_paramRefused = true;
        emit SynchMP::instance()->sendMessage(refusedCellText(), true);
        return false;
    }
    PkflatParam& current = gf_currentPkflatParam();
    current.resetDefaults();
    current.copyFrom(p);
    g_paramRefused = false;
    return true;
}

bool PackFlat2D::isMultiSelect()
{
    return true;
}

void PackFlat2D::activate()
{
    Function3D::activate();
    clear();
}

// The list made here only tells whether there is anything to do and how many parts the job starts
// with. buildGroups lists the parts again on the job's thread, under its own hold of the scene
// lock.
void PackFlat2D::execute(bool)
{
    if (g_paramRefused) {
        emit SynchMP::instance()->sendMessage(refusedCellText(), true);
        return;
    }
    std::vector<Part3D*> parts;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::listParts(parts, kSelectedTopMesh);
    }
    if (parts.empty())
        return;
    startJob(
        [this] {
            const bool changed = runPacking();
            // The clear this queues frees the groups on the GUI thread; Qt's queue orders it
            // after the packing, which the race checker does not see.
            gf_tsanRelease(&groups);
            emit Layout3D::instance()->partsChanged(true);
            return changed;
        },
        int(parts.size()), false);
}

void PackFlat2D::clear()
{
    // Pairs with the release in execute: the race checker then sees the job's writes to groups as
    // finished before they are freed.
    gf_tsanAcquire(&groups);
    groups.clear();
    Function3D::clear();
}

void PackFlat2D::buildGroups()
{
    groups.clear();
    const PackSettings& settings = PackSettings::instance();
    std::vector<std::vector<Part3D*>> lists;
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        std::vector<Part3D*> parts;
        if (settings.wholePlatform) {
            PartsManager::listParts(parts, kSelectedTopMesh);
            lists.push_back(parts);
        } else {
            // The product is taken in 64 bits and held to 1 .. 65536: 2 x 3 plates give 6 buckets,
            // and a count of 0 still gives one.
            const int64_t plates =
                currentBenchParam ? int64_t(currentBenchParam->numX) * currentBenchParam->numY : 1;
            const size_t n = size_t(std::max<int64_t>(1, std::min<int64_t>(plates, 1 << 16)));
            if (settings.byGroup) {
                std::vector<Part3D*> tops;
                PartsManager::listParts(tops, kTopGroups);
                // The part groups are used only when there are exactly as many as plates. With 3
                // groups on 4 plates lists stays empty and the parts are dealt out by size below.
                if (tops.size() == n)
                    for (Part3D* top : tops) {
                        std::vector<Part3D*> members;
                        PartsManager::listSubtree(members, top, FilterTopMesh);
                        lists.push_back(members);
                    }
            }
            if (lists.empty()) {
                PartsManager::listParts(parts, kSelectedTopMesh);
                // Largest box first and then dealt in turn, so the big parts spread over the
                // plates: five parts on two plates become 1st, 3rd, 5th and 2nd, 4th. Equal areas
                // keep their listing order.
                std::stable_sort(parts.begin(), parts.end(), [](const Part3D* a, const Part3D* b) {
                    return gf_areaOfBox(a->box) > gf_areaOfBox(b->box);
                });
                std::vector<std::vector<Part3D*>> buckets(n);
                for (size_t k = 0; k < parts.size(); ++k)
                    buckets[k % n].push_back(parts[k]);
                for (std::vector<Part3D*>& bucket : buckets)
                    if (!bucket.empty())
                        lists.push_back(std::move(bucket));
            }
        }
    }
    // Outside the scene lock: the outline workers take it themselves.
    for (const std::vector<Part3D*>& list : lists)
        groups.emplace_back(list);
}

void PackFlat2D::prepareGroups(bool estimate)
{
    // These pointers lead into the entries of groups, so groups must not be rebuilt while they are
    // in use.
    std::vector<PackMember*> members;
    for (PackGroup& group : groups)
        for (PackEntry& entry : group.entries)
            members.push_back(&entry.member);
    const PkflatParam& param = gf_currentPkflatParam();
    gf_setPackCell(param.dist);
    // Members without an outline are never placed; they must not make every hole "small".
    double smallestWhole = 1e20;
    for (const PackMember* m : members)
        if (m->outline.hasContent())
            smallestWhole = std::min(smallestWhole, m->outline.area(4));
    for (PackMember* m : members)
        m->prepareOutline(float(smallestWhole), param.dist, param.hole);
    if (!estimate)
        return;
    // Measured after prepareOutline has run, so the estimate rests on the prepared outlines,
    // unlike smallestWhole above.
    double total = 0;
    float smallestLoop = 1e20f;
    for (const PackMember* m : members) {
        total += m->outline.area(4);
        smallestLoop = std::min(smallestLoop, m->smallestArea());
    }
    gf_estimatePackArea(smallestLoop, total);
}

bool PackFlat2D::runPacking()
{
    // The views repaint while the parts move.
    GlSettings::instance().sceneBusy = false;
    PackEngineState& state = PackEngineState::instance();
    state.rasterFailed = false;
    state.insetFinal = false;
    // Tested again because the job can be called without going through execute.
    if (!usableCell(gf_currentPkflatParam().dist))
        return false;
    SynchMP* hub = SynchMP::instance();
    std::map<uint16_t, bool> placed;
    bool estimate = true;
    for (;;) {
        // Every attempt places every part again, so only its own results count.
        placed.clear();
        buildGroups();
        prepareGroups(estimate);
        std::list<PackCells> regions;
        // placed is empty at this point, so a failure here sends the parts that have an outline to
        // the rows beside the platform.
        if (!gf_buildPackPools(regions))
            break;
        if (regions.size() < groups.size()) {
            qWarning() << "PACKING error: Not enough pools for groups";
        } else {
            auto region = regions.begin();
            // Regions and groups are paired by order. Moving the cells out is enough, as another
            // attempt builds its own regions.
            for (PackGroup& group : groups)
                group.area = std::move(*region++);
        }
        bool restart = false;
        for (PackGroup& group : groups)
            if (!gf_packGroup(group, placed)) {
                // One misfit settles the attempt: the remaining groups are not tried, since a
                // restart places everything anew.
                restart = true;
                break;
            }
        if (!restart || hub->cancelled || state.rasterFailed)
            break;
        estimate = false;
        // Above 2 mm a shrink step is 0 cells: without this the same attempt would repeat
        // until the user cancels.
        if (!gf_shrinkPackInset()) {
            state.insetFinal = true;
            emit hub->sendMessage(tr("排样边界已无法继续收缩，放不下的零件将排列在平台旁"), true);
        }
    }
    if (state.rasterFailed)
        emit hub->sendMessage(tr("排样所需内存不足，未排样的零件已排列在平台旁"), true);

    // Parts that found no place, and on cancel or a failed raster the untried ones too; parts
    // without an outline stay where they are.
    std::vector<Part3D*> leftovers;
    for (PackGroup& group : groups)
        for (PackEntry& entry : group.entries) {
            const auto it = placed.find(entry.part->id);
            if (entry.member.outline.hasContent() && (it == placed.end() || !it->second))
                leftovers.push_back(entry.part);
        }
    if (!leftovers.empty())
        Layout3D::instance()->arrangeInRows(leftovers, kRowGap, false);
    return true;
}

} // namespace bvk
