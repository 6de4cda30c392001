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
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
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

void addContent(QCryptographicHash& hash, const char* data, size_t size)
{
    // addData takes an int length; large contents go in pieces.
    const size_t chunk = size_t(1) << 30;
    while (size > 0) {
        const size_t n = std::min(size, chunk);
        hash.addData(data, int(n));
        data += n;
        size -= n;
    }
}

std::string finishDigest(QCryptographicHash& hash, int formatType)
{
    hash.addData(gf_formatSuffix(formatType).toLatin1());
    return hash.result().toHex().toStdString();
}

// How far a read reaches, from the reading threads to the digest that follows it.
struct ReadProgress {
    std::mutex mutex;
    std::condition_variable grown;
    size_t ready = 0;   // bytes read without a gap from the start
    bool over = false;  // the read has ended; ready is what it kept
    bool failed = false;

    void reach(size_t end)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ready = end;
        }
        grown.notify_one();
    }
    void finish(size_t kept, bool fault)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ready = kept;
            over = true;
            failed = fault;
        }
        grown.notify_one();
    }
};

} // namespace

std::string gf_contentDigest(const char* data, size_t size, int formatType)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    addContent(hash, data, size);
    return finishDigest(hash, formatType);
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
    const qint64 length = contentApart ? gf_fileSize(filePath) : 0;
    if (length < qint64(kDigestBesideParse))
        return gf_readBinaryFile(fileData, filePath, 0);
    return readContentDigesting(size_t(length));
}

bool FileXD_Interface::readContentDigesting(size_t length)
{
    try {
        m_content.resize(length);
    } catch (const std::exception&) {
        // Out of memory for a huge file: refused like an unreadable one, never a throw.
        qDebug().noquote() << QStringLiteral("File too large [%1]").arg(filePath);
        UnfilledVector<char>().swap(m_content);
        return false;
    }
    // The digest follows the read piece by piece, in file order.
    const auto progress = std::make_shared<ReadProgress>();
    const char* data = m_content.data();
    try {
        m_digest = std::thread([this, progress, data] {
            QCryptographicHash hash(QCryptographicHash::Md5);
            size_t at = 0;
            bool over = false;
            while (!over) {
                size_t upto = 0;
                {
                    std::unique_lock<std::mutex> lock(progress->mutex);
                    progress->grown.wait(lock, [&] { return progress->ready > at || progress->over; });
                    if (progress->over && progress->failed)
                        return;
                    upto = progress->ready;
                    over = progress->over;
                }
                addContent(hash, data + at, upto - at);
                at = upto;
            }
            noteDigest(finishDigest(hash, formatType()));
        });
    } catch (const std::system_error&) {
        // No thread to be had: the digest is taken after the read.
    }
    qint64 got = -1;
    {
        // The digest hears the read's end however it ends.
        struct Ended {
            ReadProgress& progress;
            const qint64& got;
            ~Ended() { progress.finish(got > 0 ? size_t(got) : 0, got <= 0); }
        } const ended{*progress, got};
        const std::function<void(size_t)> reach = [&progress](size_t end) { progress->reach(end); };
        got = gf_readFileInto(filePath, m_content.data(), length, m_digest.joinable() ? reach : nullptr);
    }
    if (got <= 0) {
        joinDigest();
        UnfilledVector<char>().swap(m_content);
        return false;
    }
    m_content.resize(size_t(got));
    return true;
}

const char* FileXD_Interface::contentData() const
{
    return m_content.empty() ? fileData.data() : m_content.data();
}

size_t FileXD_Interface::contentSize() const
{
    return m_content.empty() ? fileData.size() : m_content.size();
}

void FileXD_Interface::noteDigest(std::string found)
{
    digest = std::move(found);
    m_cached = isCached(digest);
    if (m_cached)
        m_dropParse.store(true, std::memory_order_relaxed);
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
    UnfilledVector<char>().swap(m_content);
    digest.clear();
    scale = 1.0f;
    mode = 0;
    loadFault = LoadFine;
    facesLeftOut = 0;
    leftOutReason = LoadFine;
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
        m_dropParse.store(false, std::memory_order_relaxed);
        m_cached = false;
        const bool ok = isAscii() ? readText() : readBinary();
        if (!ok)
            noteFault(LoadUnreadable);
        const bool parsed = ok && parseAndDigest();
        // The content is consumed by the parse; the checks need only what it made.
        std::string().swap(fileData);
        UnfilledVector<char>().swap(m_content);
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
        if (facesLeftOut > 0)
            noteFault(leftOutReason);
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
    const bool text = isAscii();
    if (!m_digest.joinable() && parseKeepsData && contentSize() >= kDigestBesideParse) {
        // MD5 runs serially over the whole content; the parse overlaps it.
        try {
            m_digest = std::thread([this] { noteDigest(gf_contentDigest(contentData(), contentSize(), formatType())); });
        } catch (const std::system_error&) {
            // No thread to be had: digest first, as for any other format.
        }
    }
    // Started here or by the read.
    if (m_digest.joinable()) {
        text ? parseText() : parseBinary();
        joinDigest();
        return !m_cached;
    }
    digest = gf_contentDigest(contentData(), contentSize(), formatType());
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
    UnfilledVector<char>().swap(m_content);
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

void FileXD_Interface::noteLeftOut(size_t faces, LoadFault reason)
{
    if (faces == 0)
        return;
    if (facesLeftOut == 0)
        leftOutReason = reason;
    facesLeftOut += faces;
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
