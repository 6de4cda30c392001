#pragma once

#include "params/NettyParam.h"
#include "params/PackParams.h"
#include "params/ScaffoldParam.h"
#include "params/ShoesParam.h"
#include "params/TreedParam.h"
#include "params/TrussParam.h"

namespace bvk {

// The current sets of the packing, support, scaffold and shoe operations: each operation copies
// the chosen library set into its own before it runs. Built with the plain constructors before
// the program entry and destroyed after it returns, so they count among the live sets all along.
struct CurrentParams {
    PkflatParam flat;
    PknestParam nest;
    StickParam stick;
    TrussParam truss;
    TreedParam tree;
    NettyParam net;
    ShoesParam shoes;
    ScaffoldParam scaffold;

    // The current set of the type; null for a type without one.
    Parameter* ofType(int type);
};

} // namespace bvk

// Every program that links the parameter layer builds these before its entry (see
// params/CMakeLists.txt): a function-local object, so no construction order matters.
bvk::CurrentParams& g_currentParams();
