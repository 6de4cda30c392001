#pragma once

// File and folder dialogs that start in the folder the user last used (LastSettings::dir) and
// remember the new one. Parent: the main window once it exists; title: empty. GUI thread only.

#include <QString>
#include <QStringList>

// filter: entries separated by ";;". A cancelled dialog, or a chosen file that does not exist
// (any more), gives an empty text and leaves the remembered folder.
QString gf_getOpenFileName(const QString& filter);
// The list as chosen; a non-empty list remembers the folder of its first file.
QStringList gf_getOpenFileNames(const QString& filter);
// The name as chosen, which need not exist yet; a non-empty one remembers its folder.
QString gf_getSaveFileName(const QString& filter);
// Folders only. A chosen folder that exists is remembered and returned, otherwise empty.
QString gf_getExistingDirectory();
// "Images (*.jpg *.png *.bmp)".
QString gf_imageFileFilter();
