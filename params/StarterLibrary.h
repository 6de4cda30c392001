#pragma once

#include <QString>

#include <vector>

// The sets a new parameter library starts with: enough for every step of a print on either kind
// of machine without editing the library (which the dental scenario locks). A build platform,
// flat-packing and nesting sets, the support sets (stick, truss, tree, net, rebar), a powder
// material with its slice plan and laser device set at the slice settings' default layer
// thickness, a masked-light printer set and a print-time estimate set; their values are the
// classes' defaults.

// The starter set's full name (qualifier included) of a library type; empty for other types.
QString gf_starterSetName(int type);
// The library types that get a starter set, in type order.
std::vector<int> gf_starterSetTypes();
// Writes the starter sets into a new library file at path, made whole under a temporary name
// and then renamed, with the missing folders made first. False when the path is empty, the file
// exists already or it cannot be written (nothing is left behind then).
bool gf_writeStarterLibrary(const QString& path);
