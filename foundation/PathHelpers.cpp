#include "foundation/PathHelpers.h"

#include "foundation/MemoryHints.h"
#include "foundation/TaskRunners.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString gf_joinPath(const QString& folder, const QString& name, const QString& suffix)
{
    QString path = folder + QLatin1Char('/') + name;
    if (!suffix.isEmpty())
        path += QLatin1Char('.') + suffix;
    return path;
}

QString gf_fileDir(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

QString gf_fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString gf_baseName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

QString gf_safeFileBaseName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':');
        out += bad ? QChar(QLatin1Char('_')) : c;
    }
    out.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (int i = 0; i < out.size() && out[i] == QLatin1Char('.'); ++i)
        out[i] = QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString gf_fileSuffix(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

QString gf_replaceBaseName(const QString& path, const QString& baseName)
{
    const QFileInfo info(path);
    return gf_joinPath(info.absolutePath(), baseName, info.suffix());
}

QString gf_replaceSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    return gf_joinPath(info.absolutePath(), info.completeBaseName(), suffix);
}

QString gf_toBackslashes(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return out;
}

QString gf_fileFilter(const QString& label, const QString& suffix)
{
    return label + QStringLiteral(" (*.%1)").arg(suffix);
}

QString gf_joinFilters(const QStringList& filters)
{
    return filters.join(QStringLiteral(";;"));
}

bool gf_fileExists(const QString& path)
{
    return !path.isEmpty() && QFile::exists(path);
}

void gf_removeFile(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

namespace {

// The longest file name the file systems in use take, in bytes, and what a temporary name adds
// to the kept part of the target's name: "." before it, "." + 32 digits + ".part" after it and
// an SQLite journal's "-journal".
constexpr int kNameMaxBytes = 255;
constexpr int kTemporaryNameExtra = 1 + 1 + 32 + 5 + 8;

// name cut at a character boundary so that its encoded form has at most bytes bytes.
QString cutToBytes(QString name, int bytes)
{
    while (!name.isEmpty() && QFile::encodeName(name).size() > bytes)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name;
}

} // namespace

QString gf_temporaryPathBeside(const QString& target)
{
    const QFileInfo info(target);
    const QString kept = cutToBytes(info.fileName(), kNameMaxBytes - kTemporaryNameExtra);
    return info.absoluteDir().filePath(QLatin1Char('.') + (kept.isEmpty() ? QStringLiteral("_") : kept) +
                                       QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) +
                                       QStringLiteral(".part"));
}

bool gf_renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool gf_fileNameTooLong(const QString& path)
{
    const QFileInfo info(path);
    long limit = kNameMaxBytes;
#if defined(Q_OS_UNIX)
    const long folderLimit = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    if (folderLimit > 0)
        limit = folderLimit;
#endif
    return QFile::encodeName(info.fileName()).size() > limit;
}

bool gf_syncFile(const QString& path)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
#else
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.flush();
#endif
}

bool gf_syncOpenFile(QFileDevice& file)
{
    if (!file.isOpen() || !file.flush())
        return false;
#if defined(Q_OS_UNIX)
    return file.handle() >= 0 && ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

namespace {

void removeTemporary(const QString& temporary)
{
    if (temporary.isEmpty())
        return;
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-journal"));
}

#if defined(Q_OS_UNIX)
// Renames from to a target that must not exist; false (EEXIST) when one has appeared.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system without the flag: a hard link is refused by an existing name as well.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// Waits for the folder's entries (a rename) to reach the disk; folders that cannot be synced pass.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

} // namespace

FileSaveClaim::FileSaveClaim(const QString& target) : m_target(target)
{
    if (target.isEmpty()) {
        m_fault = SaveFault::Failed;
        return;
    }
    if (gf_fileNameTooLong(target)) {
        m_fault = SaveFault::NameTooLong;
        return;
    }
#if defined(Q_OS_UNIX)
    const QByteArray name = QFile::encodeName(target);
    // The file's own lock: another save holds it while it writes. A file replaced between the
    // open and the lock is opened again, so that the lock is on the file the name holds.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A file this user may not read is replaced unlocked (the folder decides); one that
            // is not there is made.
            struct stat named {};
            m_existed = errno != ENOENT && ::stat(name.constData(), &named) == 0;
            m_device = quint64(named.st_dev);
            m_inode = quint64(named.st_ino);
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            m_fault = SaveFault::InUse;
            return;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            m_existed = true;
            m_device = quint64(held.st_dev);
            m_inode = quint64(held.st_ino);
            return;
        }
        ::close(fd);
    }
    m_fault = SaveFault::InUse;
#else
    m_existed = QFileInfo::exists(target);
#endif
}

FileSaveClaim::~FileSaveClaim()
{
#if defined(Q_OS_UNIX)
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

void FileSaveClaim::abandon(const QString& temporary)
{
    removeTemporary(temporary);
}

bool FileSaveClaim::commit(const QString& temporary)
{
    if (!claimed() || !gf_syncFile(temporary)) {
        if (claimed())
            m_fault = SaveFault::Failed;
        removeTemporary(temporary);
        return false;
    }
    QFile::remove(temporary + QStringLiteral("-journal"));
#if defined(Q_OS_UNIX)
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(m_target);
    bool done = false;
    if (m_existed) {
        // Another program may have put a file of its own under the name since the claim.
        struct stat named {};
        const bool same = ::stat(to.constData(), &named) == 0 && quint64(named.st_dev) == m_device &&
                          quint64(named.st_ino) == m_inode;
        if (!same)
            m_fault = SaveFault::Overtaken;
        else
            done = ::rename(from.constData(), to.constData()) == 0;
    } else {
        done = renameNoReplace(from, to);
        if (!done && errno == EEXIST)
            m_fault = SaveFault::Overtaken;
    }
    if (!done) {
        if (m_fault == SaveFault::None)
            m_fault = SaveFault::Failed;
        removeTemporary(temporary);
        return false;
    }
    syncFolder(QFileInfo(m_target).absolutePath());
    return true;
#else
    if (!gf_renameOver(temporary, m_target)) {
        m_fault = SaveFault::Failed;
        removeTemporary(temporary);
        return false;
    }
    return true;
#endif
}

qint64 gf_fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

bool gf_dirExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void gf_makeDir(const QString& path, bool clear)
{
    if (path.isEmpty())
        return;
    if (gf_dirExists(path)) {
        if (!clear)
            return;
        QDir(path).removeRecursively();
    }
    QDir().mkdir(path);
}

void gf_removeDir(const QString& path)
{
    if (gf_dirExists(path))
        QDir(path).removeRecursively();
}

namespace {

bool isSameOrInside(const QString& inner, const QString& outer)
{
    const QString a = QDir::cleanPath(QFileInfo(inner).absoluteFilePath());
    const QString b = QDir::cleanPath(QFileInfo(outer).absoluteFilePath());
    return a == b || a.startsWith(b + QLatin1Char('/'));
}

} // namespace

bool gf_renameDir(const QString& from, const QString& to)
{
    // Never delete the target unless the source is there to replace it, and
    // never when one folder holds the other (removing to would remove from).
    if (!gf_dirExists(from) || to.isEmpty())
        return false;
    if (isSameOrInside(from, to) || isSameOrInside(to, from)) {
        qDebug().noquote() << QStringLiteral("Cannot rename folder [%1] to [%2]").arg(from, to);
        return false;
    }
    // The old folder steps aside first, so that a failed rename can put it back.
    QString aside;
    if (QFileInfo::exists(to)) {
        aside = gf_temporaryPathBeside(to);
        if (!QDir().rename(to, aside)) {
            qDebug().noquote() << QStringLiteral("Cannot rename folder [%1] to [%2]").arg(from, to);
            return false;
        }
    }
    if (!QDir().rename(from, to)) {
        if (!aside.isEmpty())
            QDir().rename(aside, to);
        qDebug().noquote() << QStringLiteral("Cannot rename folder [%1] to [%2]").arg(from, to);
        return false;
    }
    if (!aside.isEmpty())
        gf_removeDir(aside);
    return true;
}

namespace {

// Drops the CR of every CR LF pair in place, as a text-mode read does; returns the new length.
size_t dropCarriageReturns(char* data, size_t n)
{
    size_t w = 0;
    for (size_t r = 0; r < n; ++r) {
        if (data[r] == '\r' && r + 1 < n && data[r + 1] == '\n')
            continue;
        data[w++] = data[r];
    }
    return w;
}

size_t bufferSize(const QByteArray& b) { return size_t(b.size()); }
size_t bufferSize(const std::string& b) { return b.size(); }
void resizeBuffer(QByteArray& b, size_t n) { b.resize(int(n)); }
void resizeBuffer(std::string& b, size_t n) { b.resize(n); }
void reserveBuffer(QByteArray& b, size_t n)
{
    if (size_t(b.capacity()) < n) {
        b.reserve(int(n));
        gf_hintHugePages(b.constData(), n);
        gf_prefaultPages(b.constData(), n);
    }
}
// The pages of a large file's buffer are cleared on several threads before the one read fills it.
void reserveBuffer(std::string& b, size_t n) { gf_reserveFaulted(b, n); }
char* bufferData(QByteArray& b) { return b.data(); }
char* bufferData(std::string& b) { return &b[0]; }
// QByteArray counts in int; std::string takes any file that fits in memory.
size_t bufferLimit(const QByteArray&) { return size_t(std::numeric_limits<int>::max()) - 1; }
size_t bufferLimit(const std::string& b) { return b.max_size(); }

// Pieces of a large read that run side by side: the kernel's copy out of the page cache then
// runs on several threads instead of one.
constexpr size_t kReadPiece = size_t(4) << 20;

// Tells arrived, when there is one, how far the pieces of a read reach from the start without a
// gap, in ascending order and one call at a time; a short piece ends the prefix.
class ReadPrefix
{
public:
    ReadPrefix(size_t n, const std::function<void(size_t)>& arrived)
        : m_n(n), m_arrived(arrived), m_reached(arrived ? (n + kReadPiece - 1) / kReadPiece : 0, kUnread)
    {
    }

    void land(size_t begin, size_t at)
    {
        if (!m_arrived)
            return;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_reached[begin / kReadPiece] = at;
        size_t prefix = kUnread;
        while (m_next < m_reached.size() && m_reached[m_next] != kUnread) {
            prefix = m_reached[m_next];
            const bool whole = prefix == std::min(m_n, (m_next + 1) * kReadPiece);
            m_next = whole ? m_next + 1 : m_reached.size();
        }
        if (prefix != kUnread)
            m_arrived(prefix);
    }

private:
    static constexpr size_t kUnread = std::numeric_limits<size_t>::max();
    size_t m_n;
    const std::function<void(size_t)>& m_arrived;
    std::mutex m_mutex;
    std::vector<size_t> m_reached; // where each piece's read stopped
    size_t m_next = 0;             // the first piece not in the prefix
};

// Bytes read into data from the start of the open file, up to n, or -1 for a failed read, as
// QFile::read gives them: several pieces at once for a large read where the system reads at an
// offset; a file that ends early keeps the prefix before the first short piece. arrived, when
// given, hears how far the prefix read so far reaches.
qint64 readAtStart(QFile& file, char* data, size_t n, const std::function<void(size_t)>& arrived = nullptr)
{
#if defined(Q_OS_UNIX)
    const int fd = file.handle();
    if (fd >= 0 && n >= 2 * kReadPiece) {
        std::atomic<size_t> end{n};
        std::atomic<bool> failed{false};
        ReadPrefix prefix(n, arrived);
        gf_runRanges(n, kReadPiece, [&](size_t begin, size_t stop) {
            size_t at = begin;
            while (at < stop) {
                const ssize_t got = ::pread(fd, data + at, stop - at, off_t(at));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    failed.store(true);
                if (got <= 0)
                    break;
                at += size_t(got);
            }
            if (at < stop) {
                size_t seen = end.load();
                while (at < seen && !end.compare_exchange_weak(seen, at)) {
                }
            }
            prefix.land(begin, at);
        });
        return failed.load() ? -1 : qint64(end.load());
    }
#endif
    const qint64 got = file.read(data, qint64(n));
    if (got > 0 && arrived)
        arrived(size_t(got));
    return got;
}

template <class Buffer>
bool readWholeFile(Buffer& out, const QString& path, size_t max, bool text)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("Cannot open file [%1]").arg(path);
        return false;
    }
    const quint64 length = quint64(file.size());
    quint64 n = length;
    if (max > 0 && quint64(max) < length)
        n = quint64(max);
    if (n > quint64(bufferLimit(out))) {
        qDebug().noquote() << QStringLiteral("File too large [%1]").arg(path);
        return false;
    }
    try {
        reserveBuffer(out, size_t(n));
        resizeBuffer(out, size_t(n));
    } catch (const std::exception&) {
        // Out of memory for a huge file: refused like an unreadable one, never a throw.
        qDebug().noquote() << QStringLiteral("File too large [%1]").arg(path);
        resizeBuffer(out, 0);
        return false;
    }
    const qint64 got = n > 0 ? readAtStart(file, bufferData(out), size_t(n)) : 0;
    // Keep exactly the bytes read, never trailing zeros.
    size_t kept = got > 0 ? size_t(got) : 0;
    if (text && kept > 0)
        kept = dropCarriageReturns(bufferData(out), kept);
    resizeBuffer(out, kept);
    return bufferSize(out) > 0;
}

// Every LF goes to disk as CR LF, as a text-mode write does on the platforms the files come from.
bool writeWithCrLf(QSaveFile& file, const char* data, size_t n)
{
    constexpr size_t kChunk = size_t(1) << 20;
    std::string chunk;
    chunk.reserve(kChunk + 2);
    size_t at = 0;
    while (at < n) {
        const char* lf = static_cast<const char*>(std::memchr(data + at, '\n', n - at));
        const size_t stop = lf ? size_t(lf - data) : n;
        chunk.append(data + at, stop - at);
        if (lf)
            chunk.append("\r\n", 2);
        at = lf ? stop + 1 : n;
        if (chunk.size() >= kChunk || at == n) {
            if (file.write(chunk.data(), qint64(chunk.size())) != qint64(chunk.size()))
                return false;
            chunk.clear();
        }
    }
    return true;
}

bool writeWholeFile(const char* data, size_t n, const QString& path, bool text)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug().noquote() << QStringLiteral("Cannot open file [%1]").arg(path);
        return false;
    }
    const bool written = text ? writeWithCrLf(file, data, n) : file.write(data, qint64(n)) == qint64(n);
    if (!written || !gf_syncOpenFile(file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

qint64 gf_readFileInto(const QString& path, char* data, size_t n, const std::function<void(size_t)>& arrived)
{
    if (path.isEmpty())
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("Cannot open file [%1]").arg(path);
        return -1;
    }
    return n > 0 ? readAtStart(file, data, n, arrived) : 0;
}

bool gf_readTextFile(QByteArray& out, const QString& path, size_t max)
{
    return readWholeFile(out, path, max, true);
}

bool gf_readBinaryFile(QByteArray& out, const QString& path, size_t max)
{
    return readWholeFile(out, path, max, false);
}

bool gf_readTextFile(std::string& out, const QString& path, size_t max)
{
    return readWholeFile(out, path, max, true);
}

bool gf_readBinaryFile(std::string& out, const QString& path, size_t max)
{
    return readWholeFile(out, path, max, false);
}

bool gf_writeTextFile(const QByteArray& bytes, const QString& path)
{
    return writeWholeFile(bytes.constData(), size_t(bytes.size()), path, true);
}

bool gf_writeBinaryFile(const QByteArray& bytes, const QString& path)
{
    return writeWholeFile(bytes.constData(), size_t(bytes.size()), path, false);
}

bool gf_writeTextFile(const std::string& bytes, const QString& path)
{
    return writeWholeFile(bytes.data(), bytes.size(), path, true);
}

bool gf_writeBinaryFile(const std::string& bytes, const QString& path)
{
    return writeWholeFile(bytes.data(), bytes.size(), path, false);
}

bool gf_appendToFile(const QByteArray& bytes, const QString& path)
{
    if (path.isEmpty() || bytes.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qDebug().noquote() << QStringLiteral("Cannot open file [%1]").arg(path);
        return false;
    }
    return file.write(bytes) == bytes.size();
}

bool gf_writeWorkFile(const char* data, size_t size, const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug().noquote() << QStringLiteral("Cannot open file [%1]").arg(path);
        return false;
    }
    if (file.write(data, qint64(size)) == qint64(size) && file.flush())
        return true;
    file.close();
    file.remove();
    return false;
}

QByteArray gf_md5Hex(const char* data, size_t length)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData takes an int length; feed large buffers in pieces.
    const size_t chunk = size_t(1) << 30;
    while (length > 0) {
        const size_t n = length < chunk ? length : chunk;
        hash.addData(data, int(n));
        data += n;
        length -= n;
    }
    return hash.result().toHex();
}

QString gf_byteSizeText(quint64 bytes, int precision)
{
    const quint64 kb = 1024, mb = kb * 1024, gb = mb * 1024;
    if (bytes <= kb)
        return QString::number(bytes) + QStringLiteral("B");
    if (bytes <= mb)
        return QString::number(double(bytes) / double(kb), 'f', precision) + QStringLiteral("KB");
    if (bytes <= gb)
        return QString::number(double(bytes) / double(mb), 'f', precision) + QStringLiteral("MB");
    return QString::number(double(bytes) / double(gb), 'f', precision) + QStringLiteral("GB");
}

quint64 gf_availableMemory()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // /proc files report size 0, so atEnd() cannot be trusted; read until nothing comes.
    for (;;) {
        const QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        if (!line.startsWith("MemAvailable:"))
            continue;
        const QByteArrayList parts = line.mid(13).simplified().split(' ');
        bool ok = false;
        const quint64 kib = parts.value(0).toULongLong(&ok);
        return ok ? kib * 1024 : 0;
    }
    return 0;
}

namespace {

// The volume holding path, found through its nearest existing ancestor.
QStorageInfo volumeOf(const QString& path)
{
    QFileInfo info(path);
    QString p = info.absoluteFilePath();
    while (!QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).absolutePath();
        if (parent == p)
            break;
        p = parent;
    }
    return QStorageInfo(p);
}

} // namespace

bool gf_volumeSpace(const QString& path, QString& root, qint64& available)
{
    const QStorageInfo volume = volumeOf(path);
    if (!volume.isValid() || !volume.isReady())
        return false;
    root = volume.rootPath();
    available = volume.bytesAvailable();
    return true;
}

bool gf_checkDiskSpace(QString& root, const QString& path, quint64 gibibytes, const VolumeSpaceQuery& query)
{
    // The volume of path, then the system volume (the drive C of the original platform).
    const QString paths[] = {path, QStringLiteral("/")};
    const quint64 limit = gibibytes > (std::numeric_limits<quint64>::max() >> 30)
        ? std::numeric_limits<quint64>::max()
        : gibibytes << 30;
    for (const QString& p : paths) {
        if (p.isEmpty())
            continue;
        QString volumeRoot;
        qint64 avail = -1;
        if (!(query ? query(p, volumeRoot, avail) : gf_volumeSpace(p, volumeRoot, avail)))
            continue;
        root = volumeRoot;
        if (avail >= 0 && quint64(avail) < limit)
            return false;
    }
    return true;
}
