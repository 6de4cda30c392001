#pragma once

// File associations of this user on a freedesktop desktop:
// - an extension's MIME type is the system's (the shared MIME database) or, where the system
//   has none, the program's own type in the package <data>/mime/packages/brenvik-<tag>.xml;
// - a ProgId is a desktop entry <data>/applications/<ProgId>.desktop, hidden from menus;
// - the default opener and the open-with list are the type's lines in the groups
//   [Default Applications] and [Added Associations] of <config>/mimeapps.list;
// - the desktop learns of changes through update-mime-database and update-desktop-database.
// Every file is rewritten whole, keeping the lines the program does not set.

#include "ui/kit/DesktopKeyFile.h"
#include "ui/kit/FileLinkStore.h"

#include <QString>

class FreedesktopLinkStore : public FileLinkStore {
public:
    // Empty folders stand for this user's XDG data and config homes.
    explicit FreedesktopLinkStore(const QString& programTag, const QString& dataHome = QString(),
                                  const QString& configHome = QString());

    void open(const QString& extension, const QString& progId) override;
    // The desktop entry's file name.
    QString listedName(const QString& progId) const override;
    QString extensionDefault() const override;
    // Becomes the first default of the type, replacing the one that was first.
    void setExtensionDefault(const QString& name) override;
    QStringList openWithNames() const override;
    // Puts the name first (the latest owner is offered first) and drops it from the type's
    // removed associations.
    void addOpenWith(const QString& name) override;
    void setDescription(const QString& text) override;
    // The icon picture is written beside the user's icons; the entry names its path.
    void setIcon(const QString& programPath, int index) override;
    void setCommand(const QString& programPath) override;
    bool commit() override;
    void close() override;

    // The MIME type of the open kind.
    QString mimeType() const { return m_type; }
    QString desktopEntryPath(const QString& progId) const;
    QString packagePath() const;
    QString mimeAppsPath() const;
    // The Exec value that starts programPath with one file: the path quoted where it needs it
    // and escaped by the desktop-entry rules, then "%f".
    static QString execValue(const QString& programPath);
    // The program icon shown for the icon index of a file kind.
    static QString kindIconName(int index);

private:
    void resolveType();
    void touchEntry();

    QString m_tag;
    QString m_dataHome;
    QString m_configHome;

    QString m_extension;
    QString m_progId;
    QString m_type;
    bool m_usable = false;
    // The type is the program's own; listed: its package already holds it.
    bool m_ownType = false;
    bool m_ownTypeListed = false;
    QString m_ownComment;
    bool m_packageDirty = false;

    DesktopKeyFile m_apps;
    bool m_appsReadable = false;
    bool m_appsDirty = false;

    DesktopKeyFile m_entry;
    bool m_entryReadable = false;
    bool m_entryDirty = false;

    QString m_iconPath;
    QByteArray m_iconBytes;
    bool m_iconDirty = false;
};
