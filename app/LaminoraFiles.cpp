// The main window's file commands: opening files by their suffix, archives, projects, the open
// and save dialogs and the recent-file menus.
#include "app/LaminoraUI.h"

#include "scene/Layout3D.h"

#include <QMenu>

void LaminoraUI::connectFileCommands()
{
}

void LaminoraUI::execOpenFiles_(QStringList filePaths)
{
    // Until the file commands and the layout control exist every dropped file is imported as a
    // part file.
    if (!filePaths.isEmpty())
        bvk::Layout3D::instance()->openPartFiles(filePaths);
}

void LaminoraUI::execOpenFile_(QString filePath)
{
    execOpenFiles_(QStringList{filePath});
}

void LaminoraUI::execClickOpen_()
{
}

void LaminoraUI::execClickSave_()
{
}

void LaminoraUI::execOpenProject_(QString filePath)
{
    Q_UNUSED(filePath);
}

void LaminoraUI::execSaveProject_(QString filePath)
{
    Q_UNUSED(filePath);
}

void LaminoraUI::fillRecentMenu(QMenu* menu, QStringList& list, const QString& iconName)
{
    Q_UNUSED(list);
    Q_UNUSED(iconName);
    menu->clear();
}
