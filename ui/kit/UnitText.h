#pragma once

// Millimetres as shown in forms against integer micrometres as kept in parameters, and the
// loose text match of list filters.

#include <QString>

// True when every character of query occurs somewhere in text (case-sensitive, any order,
// repeats not counted); false when either is empty.
bool gf_matchesQuery(const QString& query, const QString& text);
// 0 below 0.001 mm; otherwise mm x 1000 pushed by 0.1 away from zero, then truncated.
// Values beyond the int range saturate; NaN gives 0.
int gf_mmToUm(double mm);
// um x 0.001 pushed away from zero: by 1e-6 above 0 but by 1e-4 below (the asymmetry is
// deliberate); exactly 0 for 0.
double gf_umToMm(int um);
