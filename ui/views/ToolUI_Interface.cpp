#include "ui/views/ToolUI_Interface.h"

#include <QAbstractButton>

void ToolUI_Interface::announce(const QAbstractButton* chooser)
{
    emit changeIcon(chooser ? chooser->icon() : currentIcon());
    emit changeTitle(chooser ? chooser->toolTip() : QString());
    emit changeFixSize(fixedWidth(), fixedHeight() + 40);
}
