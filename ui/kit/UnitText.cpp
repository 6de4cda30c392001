/*
 * Converts lengths between millimetres and whole micrometres, and matches filter text by
 * character.
 */
#include "ui/kit/UnitText.h"

#include <cmath>
#include <limits>

bool gf_matchesQuery(const QString& query, const QString& text)
{
    if (query.isEmpty() || text.isEmpty())
        return false;
    for (const QChar ch : query) {
        if (!text.contains(ch))
            return false;
    }
    return true;
}

int gf_mmToUm(double mm)
{
    // Negated so that NaN, which fails any ordered comparison, lands here too.
    if (!(std::fabs(mm) >= 0.001))
        return 0;
    // The 0.1 offsets floating-point error without rounding: 1000.9999 gives 1001, 1000.5 gives
    // 1000.
    const double um = mm > 0 ? mm * 1000.0 + 0.1 : mm * 1000.0 - 0.1;
    // Converting a double outside the int range is undefined.
    if (um >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (um <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(um);
}

double gf_umToMm(int um)
{
    if (um == 0)
        return 0.0;
    // -1 gives -0.0011, which gf_mmToUm turns back into -1.
    return um > 0 ? um * 0.001 + 0.000001 : um * 0.001 - 0.0001;
}
