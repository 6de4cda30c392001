#include "supports/SprtGrid_.h"
#include "supports/SprtPart_.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using bvk::SprtGrid_;
using bvk::SprtPart_;

void SprtGrid_::fillMissingTops()
{
    struct Sampled {
        int64_t i;
        int64_t j;
        int level;
    };
    std::vector<Sampled> sampled;
    for (const auto& column : columns)
        if (column.second > 0) {
            const uint32_t key = uint32_t(column.first);
            sampled.push_back({int64_t(key >> 16 & 0xffffu), int64_t(key & 0xffffu), column.second});
        }
    if (sampled.empty())
        return;
    for (auto& column : columns) {
        if (column.second != 0)
            continue;
        const uint32_t key = uint32_t(column.first);
        const int64_t i = int64_t(key >> 16 & 0xffffu);
        const int64_t j = int64_t(key & 0xffffu);
        int64_t best = 0xffffffffffLL;
        int level = 0;
        for (const Sampled& s : sampled) {
            const int64_t d = (s.i - i) * (s.i - i) + (s.j - j) * (s.j - j);
            if (d < best) {
                best = d;
                level = s.level;
            }
        }
        column.second = level;
    }
}

void SprtPart_::sampleGridHeights(SprtGrid_* grid, std::vector<SprtGrid_::Cell>& cells)
{
    if (grid == nullptr)
        return;
    MultiTaskMP task;
    task.reset();
    // Items only read the batches and the grid's placement; the column write is shared.
    task.job = [&](int32_t k) {
        const SprtGrid_::Cell& c = cells[size_t(k)];
        const Point<2, float> p = grid->cellPoint(c.i, c.j);
        float h = 0.0f;
        for (const SprtBatch_* batch : batches) {
            const Primitive<3, 2, float>& b = batch->box;
            if (b.x0 <= p.x && p.x <= b.x1 && b.y0 <= p.y && p.y <= b.y1)
                h = std::max(h, b.z1);
        }
        if (h > 0.001f) {
            MutexGuard lock(resultMutex);
            grid->setColumnTop(c, h);
        }
    };
    std::vector<int> items(cells.size());
    for (size_t k = 0; k < items.size(); ++k)
        items[k] = int(k);
    if (task.setItems(items))
        gf_runParallel(&task);
    grid->fillMissingTops();
}
