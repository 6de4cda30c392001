#pragma once

// The empty root of every support class, and the one way an owned support object leaves its
// owner: cleared, deleted, erased.

#include <algorithm>
#include <vector>

namespace bvk {

// Support classes derive from it virtually, so classes with two framework bases share one root.
class SprtRootData_
{
};

// Clears and deletes one owned object; null does nothing.
template <typename T>
void gf_disposeSprt(T* object)
{
    if (object == nullptr)
        return;
    object->clear();
    delete object;
}

// Disposes of the objects for which drop is true and erases them; the others keep their order.
template <typename T, typename Pred>
size_t gf_disposeSprtIf(std::vector<T*>& list, Pred drop)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (drop(list[i]))
            gf_disposeSprt(list[i]);
        else
            list[kept++] = list[i];
    }
    const size_t removed = list.size() - kept;
    list.resize(kept);
    return removed;
}

// Disposes of every object and empties the list.
template <typename T>
void gf_disposeAllSprt(std::vector<T*>& list)
{
    gf_disposeSprtIf(list, [](const T*) { return true; });
}

} // namespace bvk
