// The kept blocks' state, shared by the mesh libraries.
#include "UnfilledVector.h"

namespace bv::details {

Kept_state& kept_state()
{
    thread_local Kept_state s;
    return s;
}

} // namespace bv::details
