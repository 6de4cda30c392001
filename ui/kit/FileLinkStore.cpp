/*
 * Keeps associations in nested maps laid out like registry keys. open works out five key paths for
 * one kind, the other methods read and write under them, and close clears the paths while the
 * stored keys stay.
 */
#include "ui/kit/FileLinkStore.h"

#include "foundation/TextHelpers.h"

namespace {

const QString kDefault = QStringLiteral("Default");

} // namespace

QString MemoryLinkStore::keyPath(const QString& path)
{
    return gf_concatText(QStringLiteral("HKEY_CLASSES_ROOT\\"), path);
}

void MemoryLinkStore::open(const QString& extension, const QString& progId)
{
    m_extensionKey = keyPath(gf_concatText(QStringLiteral("."), extension));
    m_openWithKey = m_extensionKey + QStringLiteral("\\OpenWithProgIds");
    m_progIdKey = keyPath(progId);
    m_iconKey = m_progIdKey + QStringLiteral("\\DefaultIcon");
    m_commandKey = m_progIdKey + QStringLiteral("\\shell\\open\\command");
}

QString MemoryLinkStore::extensionDefault() const
{
    // value() on a missing key gives an empty map and then an empty text, without adding the key
    // as operator[] would.
    return keys.value(m_extensionKey).value(kDefault);
}

void MemoryLinkStore::setExtensionDefault(const QString& name)
{
    keys[m_extensionKey][kDefault] = name;
}

QStringList MemoryLinkStore::openWithNames() const
{
    return keys.value(m_openWithKey).keys();
}

void MemoryLinkStore::addOpenWith(const QString& name)
{
    keys[m_openWithKey][name] = QString();
}

void MemoryLinkStore::setDescription(const QString& text)
{
    keys[m_progIdKey][kDefault] = text;
}

void MemoryLinkStore::setIcon(const QString& programPath, int index)
{
    // Only the suffix goes through arg, so a "%1" inside the program path is not replaced.
    keys[m_iconKey][kDefault] = programPath + QStringLiteral(",%1").arg(index);
}

void MemoryLinkStore::setCommand(const QString& programPath)
{
    // No arg call follows, so "%1" stays in the command as the placeholder for the opened file.
    keys[m_commandKey][kDefault] = QLatin1Char('"') + programPath + QStringLiteral("\" \"%1\"");
}

void MemoryLinkStore::close()
{
    m_extensionKey.clear();
    m_openWithKey.clear();
    m_progIdKey.clear();
    m_iconKey.clear();
    m_commandKey.clear();
}
