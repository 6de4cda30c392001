#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace bvk {
class Parameter;
}

// The sets a new parameter library starts with: enough for every step of a print on either kind
// of machine without editing the library (which the dental scenario locks). A build platform,
// flat-packing and nesting sets, the support sets (stick, truss, tree, net, rebar), a powder
// material with its slice plan and laser device set at the slice settings' default layer
// thickness, a masked-light printer set and a print-time estimate set; their values are the
// classes' defaults. The masked-light road gets a second plan for the same material and thickness
// whose beam offsets are 0: light through a mask has no beam spot to make up for.

// The starter set's full name (qualifier included) of a library type; empty for other types.
QString gf_starterSetName(int type);
// The library types that get a starter set, in type order.
std::vector<int> gf_starterSetTypes();
// The full name of the masked-light road's starter plan.
QString gf_starterResinPlanName();
// The starter sets of a library type as a new library gets them: the one named by
// gf_starterSetName first, then for slice plans the masked-light road's; empty for other types.
std::vector<std::unique_ptr<bvk::Parameter>> gf_starterSets(int type);
// Writes the starter sets into a new library file at path, made whole under a temporary name
// and then renamed, with the missing folders made first. False when the path is empty, the file
// exists already or it cannot be written (nothing is left behind then).
bool gf_writeStarterLibrary(const QString& path);
