#pragma once

#include <QString>

class QLabel;

// ":/icons/<name>.png", the resource path of one of the program's icons. Makes sure the icon
// resources are registered first (they live in a static library, which the linker would
// otherwise leave out).
QString gf_iconResource(const QString& name);

// Shows the icon scaled into label at height, keeping its proportions (width = picture width
// * height / picture height). A picture that is missing or has no height leaves the label
// empty; false then.
bool gf_setScaledLogo(QLabel* label, const QString& iconName, int height);
