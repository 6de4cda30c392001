/*
 * Returns fixed texts compiled into the program.
 */
#include "foundation/ProductInfo.h"

#ifndef LAM_VERSION_TEXT
#error "LAM_VERSION_TEXT comes from the project version"
#endif

QString gf_productTitle()
{
    return QStringLiteral("Laminora by Brenvik");
}

QString gf_versionText()
{
    // The macro must expand to a quoted literal.
    return QStringLiteral(LAM_VERSION_TEXT);
}
