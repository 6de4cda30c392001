/*
 * Joins two name pieces without repeating an affix already there.
 */
#include "operations/ResultNames.h"

QString gf_joinAffix(const QString& a, const QString& b)
{
    if (a.endsWith(b))
        return a;
    if (b.startsWith(a))
        return b;
    return a + b;
}
