/*
 * Hands every caller one shared state, built on first use.
 */
#include "foundation/ProcessState.h"

ProcessState& ProcessState::instance()
{
    static ProcessState state;
    return state;
}
