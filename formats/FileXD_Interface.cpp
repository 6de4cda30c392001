#include "formats/FileXD_Interface.h"

#include "formats/FormatRegistry.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "geometry/MeshBlob.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Below this a thread costs more than the digest it would overlap.
constexpr size_t kDigestBesideParse = size_t(1) << 20;

bool isCached(const std::string& digest)
{
    return gf_fileExists(gf_bufferFilePath(digest));
}

std::atomic<LoadMemorySource> g_memorySource{&gf_availableMemory};

} // namespace

std::string gf_contentDigest(const char* data, size_t size, int formatType)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData takes an int length; large contents go in pieces.
    const size_t chunk = size_t(1) << 30;
    while (size > 0) {
        const size_t n = std::min(size, chunk);
        hash.addData(data, int(n));
        data += n;
        size -= n;
    }
    hash.addData(gf_formatSuffix(formatType).toLatin1());
    return hash.result().toHex().toStdString();
}

void gf_setLoadMemorySource(LoadMemorySource source)
{
    g_memorySource.store(source ? source : &gf_availableMemory);
}

quint64 gf_loadMemoryAvailable()
{
    return g_memorySource.load()();
}

namespace bvk {

FileXD_Interface::FileXD_Interface() = default;

FileXD_Interface::~FileXD_Interface()
{
    joinDigest();
    gf_removeDir(m_workFolder);
}

bool FileXD_Interface::suffixMatches() const
{
    return formatType() == gf_formatTypeOfPath(filePath);
}

bool FileXD_Interface::readText()
{
    return readTextOf(filePath);
}

bool FileXD_Interface::readTextOf(const QString& path)
{
    const qint64 length = gf_fileSize(path);
    if (!gf_readTextFile(fileData, path, 0))
        return false;
    // Mesh ids are digests of the file's length in bytes: the characters a text read drops
    // with each CR stay as zero bytes at the end.
    if (length > 0 && fileData.size() < size_t(length))
        fileData.resize(size_t(length), '\0');
    return true;
}

bool FileXD_Interface::readBinary()
{
    return gf_readBinaryFile(fileData, filePath, 0);
}

bool FileXD_Interface::writeText()
{
    return gf_writeTextFile(fileData, filePath);
}

bool FileXD_Interface::writeBinary()
{
    return gf_writeBinaryFile(fileData, filePath);
}

void FileXD_Interface::clear()
{
    std::string().swap(fileData);
    digest.clear();
    scale = 1.0f;
    mode = 0;
    loadFault = LoadFine;
}

bool FileXD_Interface::loadFile(const QString& path)
{
    clear();
    filePath = path;
    // No exception leaves a reader: whatever a crafted file makes a parse ask for, the load ends
    // as a refusal with nothing kept.
    LoadFault fault = LoadFine;
    try {
        return loadChecked();
    } catch (const std::bad_alloc&) {
        fault = LoadOutOfMemory;
    } catch (const std::exception&) {
        fault = LoadDamaged;
    }
    joinDigest();
    clear();
    loadFault = fault;
    reportError(fault == LoadOutOfMemory ? QStringLiteral("Out of memory while reading [%1]").arg(path)
                                         : QStringLiteral("The read broke off [%1]").arg(path));
    return false;
}

bool FileXD_Interface::loadChecked()
{
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable())
        noteFault(LoadUnreadable);
    else if (info.size() == 0)
        noteFault(LoadEmptyFile);
    else if (!suffixMatches() || !detectMode())
        noteFault(LoadNotThisFormat);
    else if (!roomToLoad(quint64(info.size())))
        noteFault(LoadOutOfMemory);
    else {
        fileData.clear();
        const bool ok = isAscii() ? readText() : readBinary();
        if (!ok)
            noteFault(LoadUnreadable);
        const bool parsed = ok && parseAndDigest();
        // The content is consumed by the parse; the checks need only what it made.
        std::string().swap(fileData);
        if (ok && !parsed) {
            // Known content: the caller loads the cache file of the digest instead.
            const std::string known = digest;
            const int32_t knownMode = mode;
            clear();
            digest = known;
            mode = knownMode;
            return false;
        }
    }
    checkData();
    if (isEmpty()) {
        noteFault(LoadNoData);
        return false;
    }
    return true;
}

bool FileXD_Interface::roomToLoad(quint64 fileBytes) const
{
    const quint64 available = gf_loadMemoryAvailable();
    const quint64 needed = loadBytesNeeded(fileBytes);
    if (available == 0 || needed <= available)
        return true;
    reportError(QStringLiteral("A read of [%1] (%2 bytes) takes about %3 bytes, %4 are free")
                    .arg(filePath)
                    .arg(fileBytes)
                    .arg(needed)
                    .arg(available));
    return false;
}

// False when the content is in the mesh cache; then whatever the parse made is dropped.
bool FileXD_Interface::parseAndDigest()
{
    m_dropParse.store(false, std::memory_order_relaxed);
    m_cached = false;
    const bool text = isAscii();
    if (parseKeepsData && fileData.size() >= kDigestBesideParse) {
        // MD5 runs serially over the whole content; the parse overlaps it.
        try {
            m_digest = std::thread([this] {
                digest = gf_contentDigest(fileData.data(), fileData.size(), formatType());
                m_cached = isCached(digest);
                if (m_cached)
                    m_dropParse.store(true, std::memory_order_relaxed);
            });
        } catch (const std::system_error&) {
            // No thread to be had: digest first, as for any other format.
        }
        if (m_digest.joinable()) {
            text ? parseText() : parseBinary();
            joinDigest();
            return !m_cached;
        }
    }
    digest = gf_contentDigest(fileData.data(), fileData.size(), formatType());
    if (isCached(digest))
        return false;
    text ? parseText() : parseBinary();
    return true;
}

void FileXD_Interface::joinDigest()
{
    if (m_digest.joinable())
        m_digest.join();
}

bool FileXD_Interface::releaseFileData()
{
    joinDigest();
    std::string().swap(fileData);
    return !parseDropped();
}

bool FileXD_Interface::awaitDigest()
{
    joinDigest();
    return !parseDropped();
}

bool FileXD_Interface::saveFile(const QString& path, int saveMode)
{
    if (isEmpty())
        return false;
    fileData.clear();
    filePath = path;
    mode = saveMode;
    if (!prepareSave())
        return false;
    isAscii() ? formatText() : formatBinary();
    const bool ok = isAscii() ? writeText() : writeBinary();
    if (!ok)
        return false;
    finishSave();
    return true;
}

void FileXD_Interface::reportError(const QString& message) const
{
    qDebug().noquote() << gf_formatSuffix(formatType()).toUpper() + QStringLiteral(" Error: ") + message;
}

void FileXD_Interface::noteFault(LoadFault fault)
{
    if (loadFault == LoadFine)
        loadFault = fault;
}

void FileXD_Interface::reportCrashedData(bool vertexPart)
{
    noteFault(LoadDamaged);
    reportError(QStringLiteral("File (%1 format) %2 data was crashed!")
                    .arg(isAscii() ? QStringLiteral("ASCII") : QStringLiteral("BINARY"),
                         vertexPart ? QStringLiteral("Vertex") : QStringLiteral("Facet")));
}

void FileXD_Interface::setUnitScale(const std::string& unitName)
{
    if (unitName.empty())
        return;
    // Unit words in any letter case ("INCH" in SLC headers).
    const QByteArray lower = gf_toLowerBytes(unitName.data(), unitName.size());
    const std::string unit(lower.constData(), size_t(lower.size()));
    if (unit.size() >= 5 && unit.compare(0, 5, "micro") == 0)
        scale = 0.001f;
    else if (unit == "\xCE\xBCm")
        scale = 0.001f;
    else if (unit.size() >= 2 && unit.compare(0, 2, "in") == 0)
        scale = 25.4f;
    else if (unit[0] == 'f')
        scale = 304.8f;
    else if (unit[0] == 'c')
        scale = 10.0f;
    else if (unit == "meter" || unit == "m")
        scale = 1000.0f;
    else
        scale = 1.0f;
}

QString FileXD_Interface::makeWorkFolder()
{
    if (!m_workFolder.isEmpty())
        return m_workFolder;
    const BufferSettings& buffer = BufferSettings::instance();
    if (buffer.dir.isEmpty() || !gf_dirExists(buffer.buffDir()))
        return QString();
    const QString folder = gf_joinPath(buffer.buffDir(), QString::fromLatin1(gf_addressHex(this)));
    // The name is unique among live objects, so what it already holds was left by an object
    // of an ended run; extraction never overwrites files, so stale ones must go.
    gf_makeDir(folder, true);
    if (!gf_dirExists(folder))
        return QString();
    m_workFolder = folder;
    return m_workFolder;
}

size_t FileXD_Interface::textLength() const
{
    size_t n = fileData.size();
    while (n > 0 && fileData[n - 1] == '\0')
        --n;
    return n;
}

} // namespace bvk
