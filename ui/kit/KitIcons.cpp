#include "ui/kit/KitIcons.h"

// Outside any namespace: the macro declares the resource's init function in the enclosing one.
static bool registerIcons()
{
    Q_INIT_RESOURCE(laminora_icons);
    return true;
}

QString gf_iconResource(const QString& name)
{
    static const bool registered = registerIcons();
    (void)registered;
    return QStringLiteral(":/icons/%1.png").arg(name);
}
