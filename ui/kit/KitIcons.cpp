/*
 * Turns icon names into paths of the built-in Qt resources and fits an icon into a label at a
 * given height.
 */
#include "ui/kit/KitIcons.h"

#include <QLabel>
#include <QPixmap>

// Outside any namespace: the macro declares the resource's init function in the enclosing one.
static bool registerIcons()
{
    Q_INIT_RESOURCE(laminora_icons);
    return true;
}

QString gf_iconResource(const QString& name)
{
    // The static initializer runs registerIcons at the first call only.
    static const bool registered = registerIcons();
    (void)registered;
    return QStringLiteral(":/icons/%1.png").arg(name);
}

bool gf_setScaledLogo(QLabel* label, const QString& iconName, int height)
{
    if (!label)
        return false;
    const QPixmap picture(gf_iconResource(iconName));
    if (picture.height() <= 0 || height <= 0) {
        label->clear();
        return false;
    }
    label->setScaledContents(true);
    // Integer division rounds the width down: a 300 x 90 picture at height 40 becomes 133 wide.
    label->setFixedSize(picture.width() * height / picture.height(), height);
    label->setPixmap(picture);
    return true;
}
