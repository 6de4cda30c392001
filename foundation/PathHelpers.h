#pragma once

#include <QString>

// folder + "/" + name, then "." + suffix when a suffix is given.
QString gf_joinPath(const QString& folder, const QString& name, const QString& suffix = QString());
