#include "ui/kit/FileActionUI.h"

#include "foundation/PathHelpers.h"
#include "ui/kit/KitIcons.h"

#include <QIcon>

FileActionUI::FileActionUI(const QString& filePath, const QString& iconName, QObject* parent) : QAction(parent)
{
    // A single "&" would mark a mnemonic and vanish from the menu.
    setText(gf_fileName(filePath).replace(QLatin1Char('&'), QStringLiteral("&&")));
    setIcon(QIcon(gf_iconResource(iconName)));
    setToolTip(filePath);
    connect(this, &QAction::triggered, this, &FileActionUI::execTrigger_);
}

void FileActionUI::execTrigger_()
{
    emit openFile(toolTip());
}
