#pragma once

// Names of result parts: a fixed prefix or suffix joined with the input part's base name.

#include <QString>

// a when a already ends with b, b when b already starts with a, else a followed by b.
inline QString gf_joinName(const QString& a, const QString& b)
{
    if (a.endsWith(b))
        return a;
    if (b.startsWith(a))
        return b;
    return a + b;
}
