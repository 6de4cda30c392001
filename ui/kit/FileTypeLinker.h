#pragma once

// Links file kinds to the program for the settings dock: a checked kind opens with the program
// and shows its icon, an unchecked kind is handed back. Lives for one link command; each kind's
// places are opened anew, so only one kind's are open at a time.

#include "ui/kit/FileLinkStore.h"

#include <QString>

#include <memory>

class QAbstractButton;

class FileTypeLinker {
public:
    // A null store stands for this user's desktop associations (FreedesktopLinkStore).
    explicit FileTypeLinker(const QString& programTag, std::unique_ptr<FileLinkStore> store = nullptr);
    ~FileTypeLinker();
    FileTypeLinker(const FileTypeLinker&) = delete;
    FileTypeLinker& operator=(const FileTypeLinker&) = delete;

    // Opens the places of the box's kind (its text is the extension) and returns the ProgId
    // "brenvik.<tag>.<extension>"; a checked box's tooltip becomes the kind's description.
    // Empty (nothing opened) for a box without text.
    QString openKeys(QAbstractButton* box);
    // Writes or withdraws the kind's association by the box's check state; the box's int
    // property "index" picks the icon. True when every write of the kind landed.
    bool applyLink(QAbstractButton* box, const QString& programPath);
    // Writes what is pending and closes the open kind.
    void release();

    FileLinkStore& store() { return *m_store; }

    // The middle word of every ProgId; the settings dock passes "laminora".
    QString programTag;

private:
    std::unique_ptr<FileLinkStore> m_store;
    bool m_open = false;
};
