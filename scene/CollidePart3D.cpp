/*
 * Slices the parts into contours, files them by height and reports two part ids whose contours
 * meet. prepare has to run before firstCollidingPair, which only searches the buckets that prepare
 * leaves in layers. Each bucket is one parallel job, and the workers share hitPair both to stop
 * early and to hand back the result.
 */
#include "scene/CollidePart3D.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "scene/Layout3D.h"
#include "scene/Part3D.h"
#include "scene/PartSlicing.h"

#include <cstdlib>

namespace bvk {

CollidePart3D::~CollidePart3D() = default;

bool CollidePart3D::prepare(const std::vector<Part3D*>& parts, float step)
{
    if (parts.size() < 2)
        return false;
    // Because buckets are matched with a strict comparison, a step of 0.5 mm gives 250 here: a
    // layer at 1200 joins the bucket opened at 1000, while one at 1250 opens its own.
    halfStep = int32_t(int32_t(step * 1000) * 0.5);
    layers.clear();
    for (Part3D* part : parts) {
        PartLayerMap sections;
        sliceLayersOfPart(sections, part, step);
        for (auto& layer : sections)
            addLayerContour(layer.second, layer.first, part->id);
    }
    return true;
}

void CollidePart3D::addLayerContour(Contour<2, int>& contour, int height, uint16_t partId)
{
    auto bucket = layers.end();
    for (auto it = layers.begin(); it != layers.end(); ++it) {
        if (std::abs(int64_t(it->first) - height) < halfStep) {
            bucket = it;
            break;
        }
    }
    if (bucket == layers.end())
        bucket = layers.emplace(height, std::map<uint16_t, Contour<2, int>>()).first;
    bucket->second[partId].swap(contour);
}

std::pair<int, int> CollidePart3D::firstCollidingPair()
{
    hitPair = Pair();
    std::vector<int> keys;
    keys.reserve(layers.size());
    for (const auto& bucket : layers)
        keys.push_back(bucket.first);
    MultiTaskMP task;
    if (task.setItems(keys)) {
        task.countsProgress = true;
        task.job = [this](int32_t key) {
            // Once a pair is stored, the remaining keys return at once. A real pair cannot look
            // like (0, 0): its ids are distinct map keys in ascending order, so the second is
            // above 0.
            const Pair seen = hitPair;
            if (seen.first != 0 || seen.second != 0)
                return;
            // find, unlike operator[], never inserts, so the workers can look up buckets
            // concurrently without a lock.
            const auto bucket = layers.find(key);
            if (bucket == layers.end())
                return;
            std::pair<int, int> found;
            if (gf_firstIntersectingPair(found, bucket->second)) {
                MutexGuard lock(resultMutex);
                hitPair = Pair{found.first, found.second};
            }
            Layout3D::jobItemDone(key);
        };
        gf_runParallel(&task);
    }
    const Pair hit = hitPair;
    return {hit.first, hit.second};
}

} // namespace bvk

bool gf_firstIntersectingPair(std::pair<int, int>& out, const std::map<uint16_t, bvk::Contour<2, int>>& bucket)
{
    if (bucket.size() < 2)
        return false;
    for (auto p = bucket.begin(); p != bucket.end(); ++p) {
        for (auto q = std::next(p); q != bucket.end(); ++q) {
            if (p->second.intersects(q->second)) {
                out = {p->first, q->first};
                return true;
            }
        }
    }
    return false;
}
