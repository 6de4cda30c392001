#include "params/CurrentParams.h"

#include <QLoggingCategory>
#include <QtGlobal>

namespace bvk {

Parameter* CurrentParams::ofType(int type)
{
    switch (type) {
    case PackFlat:
        return &flat;
    case PackNest:
        return &nest;
    case StickSuprt:
        return &stick;
    case TrussSuprt:
        return &truss;
    case TreeSuprt:
        return &tree;
    case GridSuprt:
        return &net;
    case HollowShoes:
        return &shoes;
    case DentalScaff:
        return &scaffold;
    default:
        return nullptr;
    }
}

} // namespace bvk

bvk::CurrentParams& g_currentParams()
{
    // The last set to go reports to the debug log after the program entry returned. Qt builds
    // its logging objects on first use and tears them down in reverse order: built first, they
    // outlive the sets, instead of being built (or found torn down) during the exit.
    [[maybe_unused]] static const bool s_logReady =
        (QLoggingCategory::defaultCategory(), qFormatLogMessage(QtDebugMsg, QMessageLogContext(), QString()), true);
    static bvk::CurrentParams params;
    return params;
}

namespace {

// Builds the sets before the program entry; they are destroyed after it returns.
[[maybe_unused]] const bvk::CurrentParams& s_builtAtStart = g_currentParams();

} // namespace
