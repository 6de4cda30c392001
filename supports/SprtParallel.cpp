#include "supports/SprtParallel.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"

#include <algorithm>

namespace {

// Chunks handed out one at a time; without a progress to follow, every chunk runs even while an
// earlier operation's cancel is still set, so that no caller gets half a result unasked.
class Chunks : public bvk::MultiTaskMP
{
public:
    explicit Chunks(bool stoppable) : m_stoppable(stoppable) {}

    bool next(int& out) override
    {
        if (m_stoppable)
            return MultiTaskMP::next(out);
        bvk::MutexGuard lock(mutex);
        if (nextIndex >= items.size())
            return false;
        out = items[nextIndex++];
        return true;
    }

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
