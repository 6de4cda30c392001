#pragma once

#include <QString>

// The sets a new parameter library starts with: enough for a first print on either kind of
// machine without editing the library (which the dental scenario locks). A build platform, a
// powder material with its slice plan and laser device set at the slice settings' default layer
// thickness, and a masked-light printer set; their values are the classes' defaults.

// The starter set's full name (qualifier included) of a library type; empty for other types.
QString gf_starterSetName(int type);
// Writes the starter sets into a new library file at path, made whole under a temporary name
// and then renamed, with the missing folders made first. False when the path is empty, the file
// exists already or it cannot be written (nothing is left behind then).
bool gf_writeStarterLibrary(const QString& path);
