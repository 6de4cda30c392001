#include "supports/SprtParallel.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"

#include <algorithm>

namespace {

// Chunks handed out one at a time; without a progress to follow, every chunk runs even while an
// earlier operation's cancel is still set, so that no caller gets half a result unasked.
class Chunks : public bvk::PlainTaskMP
{
public:
    explicit Chunks(bool stoppable) : m_stoppable(stoppable) {}

    bool next(int& out) override { return m_stoppable ? MultiTaskMP::next(out) : PlainTaskMP::next(out); }

private:
    bool m_stoppable;
};

} // namespace

bool gf_runSprtItems(size_t n, const std::function<void(size_t)>& body, bvk::SynchMP* progress, size_t chunk)
{
    const size_t kChunk = std::max<size_t>(chunk, 1);
    const size_t chunks = (n + kChunk - 1) / kChunk;
    if (progress != nullptr) {
        progress->count = 0;
        progress->total = int32_t(chunks);
        progress->progress = 0;
    }
    Chunks task(progress != nullptr);
    task.reset();
    task.countsProgress = progress != nullptr;
    task.job = [&](int32_t c) {
        const size_t end = std::min(n, (size_t(c) + 1) * kChunk);
        for (size_t k = size_t(c) * kChunk; k < end; ++k)
            body(k);
    };
    std::vector<int> items(chunks);
    for (size_t c = 0; c < chunks; ++c)
        items[c] = int(c);
    if (task.setItems(items))
        gf_runParallel(&task);
    // The runner stops handing out chunks once the operation is cancelled.
    return progress == nullptr || !(progress->cancelled || bvk::SynchMP::instance()->cancelled);
}

namespace {

// The kept k, in increasing order, written on the workers to the list that size(count) makes.
void selectItems(size_t n, const std::function<bool(size_t)>& keep, size_t chunk,
                 const std::function<int*(size_t)>& size)
{
    const size_t kChunk = std::max<size_t>(chunk, 1);
    std::vector<std::vector<int>> kept((n + kChunk - 1) / kChunk);
    gf_runSprtItems(
        kept.size(),
        [&](size_t c) {
            const size_t end = std::min(n, (c + 1) * kChunk);
            for (size_t k = c * kChunk; k < end; ++k)
                if (keep(k))
                    kept[c].push_back(int(k));
        },
        nullptr, 1);
    std::vector<size_t> start(kept.size() + 1, 0);
    for (size_t c = 0; c < kept.size(); ++c)
        start[c + 1] = start[c] + kept[c].size();
    int* const out = size(start.back());
    gf_runSprtItems(
        kept.size(), [&](size_t c) { std::copy(kept[c].begin(), kept[c].end(), out + start[c]); }, nullptr, 1);
}

} // namespace

void gf_selectSprtItems(std::vector<int>& out, size_t n, const std::function<bool(size_t)>& keep, size_t chunk)
{
    selectItems(n, keep, chunk, [&out](size_t count) {
        gf_resizeTouched(out, count);
        return out.data();
    });
}

void gf_selectSprtItems(UnfilledVector<int>& out, size_t n, const std::function<bool(size_t)>& keep, size_t chunk)
{
    selectItems(n, keep, chunk, [&out](size_t count) {
        gf_reserveLarge(out, count);
        out.resize(count);
        return out.data();
    });
}
