#include "foundation/PathHelpers.h"

QString gf_joinPath(const QString& folder, const QString& name, const QString& suffix)
{
    QString path = folder + QLatin1Char('/') + name;
    if (!suffix.isEmpty())
        path += QLatin1Char('.') + suffix;
    return path;
}
