#pragma once

// Where file associations are kept, in the shape the file-type linker reads and writes them.
// For one file kind at a time (open): the extension's default opener, the list of openers
// offered for it, and the kind's own entry (description, icon, open command). Writes are held
// until commit, which says whether every one of them landed.

#include <QMap>
#include <QString>
#include <QStringList>

class FileLinkStore {
public:
    virtual ~FileLinkStore() = default;

    // Starts a kind; progId names the program's own entry for it.
    virtual void open(const QString& extension, const QString& progId) = 0;
    // How the default and the open-with list name the program's entry progId.
    virtual QString listedName(const QString& progId) const { return progId; }
    // Empty when the extension has no default.
    virtual QString extensionDefault() const = 0;
    virtual void setExtensionDefault(const QString& name) = 0;
    // In the store's order; the first one other than the program's is the next default.
    virtual QStringList openWithNames() const = 0;
    virtual void addOpenWith(const QString& name) = 0;
    virtual void setDescription(const QString& text) = 0;
    // index: the icon of the file kind among the program's icons.
    virtual void setIcon(const QString& programPath, int index) = 0;
    virtual void setCommand(const QString& programPath) = 0;
    // Writes what the kind changed and tells the desktop; true when every write landed.
    virtual bool commit() = 0;
    // Writes what is pending and ends the kind.
    virtual void close() = 0;
};

// The associations as registry keys in memory: key path -> value name -> value, the default
// value named "Default", names listed in sorted order as the registry settings list them.
class MemoryLinkStore : public FileLinkStore {
public:
    using Values = QMap<QString, QString>;

    void open(const QString& extension, const QString& progId) override;
    QString extensionDefault() const override;
    void setExtensionDefault(const QString& name) override;
    QStringList openWithNames() const override;
    void addOpenWith(const QString& name) override;
    void setDescription(const QString& text) override;
    // "<program path>,<index>".
    void setIcon(const QString& programPath, int index) override;
    // "\"<program path>\" \"%1\"": quoted, so a path with blanks stays one program.
    void setCommand(const QString& programPath) override;
    bool commit() override { return true; }
    void close() override;

    // "HKEY_CLASSES_ROOT\" followed by the key path.
    static QString keyPath(const QString& path);

    QMap<QString, Values> keys;

private:
    QString m_extensionKey;
    QString m_openWithKey;
    QString m_progIdKey;
    QString m_iconKey;
    QString m_commandKey;
};
