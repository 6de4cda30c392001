#include "ui/kit/FileTypeLinker.h"

#include "ui/kit/FreedesktopLinkStore.h"

#include <QAbstractButton>
#include <QVariant>

FileTypeLinker::FileTypeLinker(const QString& programTag, std::unique_ptr<FileLinkStore> store)
    : programTag(programTag), m_store(std::move(store))
{
    if (!m_store)
        m_store = std::make_unique<FreedesktopLinkStore>(programTag);
}

FileTypeLinker::~FileTypeLinker()
{
    release();
}

void FileTypeLinker::release()
{
    if (!m_open)
        return;
    m_store->close();
    m_open = false;
}

QString FileTypeLinker::openKeys(QAbstractButton* box)
{
    release();
    if (!box || box->text().isEmpty())
        return QString();
    const QString extension = box->text();
    const QString progId = QStringLiteral("brenvik.%1.").arg(programTag) + extension;
    m_store->open(extension, progId);
    m_open = true;
    if (box->isChecked())
        m_store->setDescription(box->toolTip());
    return progId;
}

bool FileTypeLinker::applyLink(QAbstractButton* box, const QString& programPath)
{
    const QString progId = openKeys(box);
    if (progId.isEmpty())
        return false;
    const QString own = m_store->listedName(progId);
    const QString current = m_store->extensionDefault();

    if (!box->isChecked()) {
        if (current.isEmpty()) {
            m_store->setExtensionDefault(QString());
        } else if (current == own) {
            // Handed to the first other opener; with none left, to nobody, so that an
            // unchecked kind never stays linked.
            QString next;
            for (const QString& name : m_store->openWithNames()) {
                if (name != own) {
                    next = name;
                    break;
                }
            }
            m_store->setExtensionDefault(next);
        }
        // Another program's default is the user's choice: an unchecked kind leaves it alone.
        return m_store->commit();
    }

    // The former owner stays offered as an opener.
    if (!current.isEmpty())
        m_store->addOpenWith(current);
    m_store->setExtensionDefault(own);
    m_store->addOpenWith(own);
    m_store->setIcon(programPath, box->property("index").toInt());
    m_store->setCommand(programPath);
    return m_store->commit();
}
