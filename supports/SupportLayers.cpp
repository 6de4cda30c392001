#include "supports/SprtBatch_.h"
#include "supports/SprtPart_.h"

#include "foundation/TaskRunners.h"

using bvk::SprtBatch_;
using bvk::SprtPart_;

void SprtBatch_::refreshGroundFaces(const std::vector<int>& upFaces, const SprtFace* all)
{
    faces = all;
    groundFaces.clear();
    if (all == nullptr)
        return;
    for (int id : upFaces) {
        const Primitive<3, 2, float>& b = all[id].box;
        if (b.x0 <= box.x1 && box.x0 <= b.x1 && b.y0 <= box.y1 && box.y0 <= b.y1)
            groundFaces.push_back(id);
    }
}

void SprtPart_::prepareBatches()
{
    // Each item writes only its own batch.
    MultiTaskMP task;
    task.reset();
    task.job = [this](int32_t i) { batches[size_t(i)]->refreshGroundFaces(upFaces, faces.data()); };
    std::vector<int> items(batches.size());
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = int(i);
    if (task.setItems(items))
        gf_runParallel(&task);
}
