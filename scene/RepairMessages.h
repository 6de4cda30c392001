#pragma once

// The operator's lines about an automatic repair.

#include "geometry/MeshRepair.h"

#include <QString>

namespace bvk {

// The line of a repair that removed or joined something: the part's name and what went, with
// the volumes; empty when it took nothing away.
QString gf_repairReportText(const QString& name, const RepairReport& report);

// The line of a refused repair: the part's name, the reason and, when the part has any, its open
// and non-manifold edges with those the repair left.
QString gf_repairRefusalText(const QString& name, RepairFailure failure, const RepairReport& report);

} // namespace bvk
