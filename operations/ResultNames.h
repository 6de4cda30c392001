#pragma once

// Names of result parts: a fixed prefix or suffix joined with an input's base name.

#include <QString>

// a when a already ends with b, b when b already starts with a, else a followed by b.
QString gf_joinAffix(const QString& a, const QString& b);
