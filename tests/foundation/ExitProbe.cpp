// Starts as the program does, hands a few empty items to new pool workers and returns at once,
// while those workers may still be starting.

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"

int main()
{
    gf_tuneAllocator();
    bvk::SynchMP::instance()->threadCount = 8;
    gf_runRanges(8, 1, [](size_t, size_t) {});
    return 0;
}
