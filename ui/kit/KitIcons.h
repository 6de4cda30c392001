#pragma once

#include <QString>

// ":/icons/<name>.png", the resource path of one of the program's icons. Makes sure the icon
// resources are registered first (they live in a static library, which the linker would
// otherwise leave out).
QString gf_iconResource(const QString& name);
