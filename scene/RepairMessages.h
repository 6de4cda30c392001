#pragma once

// The operator's lines about an automatic repair.

#include "geometry/MeshRepair.h"

#include <QString>

namespace bvk {

// The line of a repair that removed or joined something: the part's name and what went, with
// the volumes; empty when it took nothing away.
QString gf_repairReportText(const QString& name, const RepairReport& report);

} // namespace bvk
