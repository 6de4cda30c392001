#include "foundation/WorkFolders.h"

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/WorkSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDebug>
#include <QRegularExpression>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

// How many later seconds a new job folder may move to when its name is taken.
constexpr int kJobNameTries = 3600;
// A temporary file unwritten this long was left by a run that ended (a crash): another
// instance sharing the folder writes each of its files within minutes.
constexpr qint64 kStaleTemporarySeconds = 6 * 3600;

bool isTemporaryName(const QString& name)
{
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.[0-9a-f]{32}\\.part(-journal)?$"));
    return temporary.match(name).hasMatch();
}

// Removes the files of folder named as gf_temporaryPathBeside names them (".<name>.<uuid>.part",
// an SQLite journal beside one included) whose last write is more than kStaleTemporarySeconds
// ago. A write in progress keeps its file's time fresh.
void removeStaleTemporaries(const QString& folder)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList patterns = {QStringLiteral(".*.part"), QStringLiteral(".*.part-journal")};
    for (const QFileInfo& info : QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        if (isTemporaryName(info.fileName()) && info.lastModified().secsTo(now) > kStaleTemporarySeconds)
            QFile::remove(info.absoluteFilePath());
    }
}

QString runsFolderIn(const QString& bufferDir)
{
    return bufferDir + QStringLiteral("/runs");
}

// This run's list: opened on the first note and held locked (flock) until the process ends.
// A list left behind by a change of the buffer folder stays open (and locked): its temporaries
// may still be written.
struct RunList {
    std::mutex mutex;
    QString buffer;
    QString path;
    int fd = -1;
    std::vector<int> earlier;
};

RunList& runList()
{
    static RunList list;
    return list;
}

QString layerPath(const QString& jobDir, const char* sub, int layer)
{
    return jobDir + QLatin1Char('/') + QLatin1String(sub) + QLatin1Char('/') + gf_layerFileName(layer);
}

} // namespace

bool gf_createJobDir()
{
    return gf_createJobDir(QDateTime::currentDateTime());
}

bool gf_createJobDir(const QDateTime& when)
{
    const QString buffer = BufferSettings::instance().dir;
    const QString pattern = gf_dateTimeFormat(1 | 4, 0, 0, 0);
    QString job;
    bool made = false;
    // mkdir fails on an existing folder, so two runs never share (or clear) one job folder.
    for (int i = 0; i < kJobNameTries && !made; ++i) {
        job = buffer + QLatin1Char('/') + when.addSecs(i).toString(pattern);
        made = QDir().mkdir(job);
        if (!made && !QFileInfo::exists(job))
            break; // the buffer folder is missing or not writable
    }
    // A failed run leaves no name behind that a later step could take for a job folder.
    SliceSettings::instance().jobDir = made ? job : QString();
    gf_publishSettings(); // the layer files of a stage are written and read off the GUI thread
    if (!made)
        return false;
    for (const char* sub : {"raw", "mask", "cntr", "temp", "scan"})
        gf_makeDir(job + QLatin1Char('/') + QLatin1String(sub), false);
    return true;
}

QString gf_jobContourDir(const QString& folder) { return folder + QStringLiteral("/cntr"); }
QString gf_jobScanDir(const QString& folder) { return folder + QStringLiteral("/scan"); }
QString gf_jobTempDir(const QString& folder) { return folder + QStringLiteral("/temp"); }

QString gf_layerFileName(int layer)
{
    return QString::asprintf("%05d.2d", layer);
}

int gf_layerMidHeightFor(int layer, int thickness)
{
    return int((float(layer) - 0.5f) * float(thickness) + 0.001f);
}

int gf_layerAtHeightFor(int height, int thickness)
{
    if (thickness <= 0)
        return 0; // no layers without a thickness
    return int((float(height) + 0.1f) / float(thickness) + 0.75f);
}

QString SliceSettings::contourLayerPath(int layer) const { return layerPath(jobDir, "cntr", layer); }
QString SliceSettings::scanLayerPath(int layer) const { return layerPath(jobDir, "scan", layer); }
QString SliceSettings::tempLayerPath(int layer) const { return layerPath(jobDir, "temp", layer); }
QString SliceSettings::sortIndexPath() const { return jobDir + QStringLiteral("/sort.idx"); }

int SliceSettings::layerMidHeight(int layer) const { return gf_layerMidHeightFor(layer, thickness); }
int SliceSettings::layerAtHeight(int height) const { return gf_layerAtHeightFor(height, thickness); }

bool SliceSettings::isOutsideRange(int layer, bool withPrevious) const
{
    if (rangeFrom == rangeTo || (rangeFrom <= layer && layer <= rangeTo))
        return false;
    return !(withPrevious && layer == rangeFrom - 1);
}

QString BufferSettings::buffDir() const { return dir + QStringLiteral("/buff"); }
QString BufferSettings::partDir() const { return dir + QStringLiteral("/part"); }

QString BufferSettings::partFilePath(unsigned n) const
{
    return gf_partFilePathIn(dir, n);
}

QString gf_partFilePathIn(const QString& bufferDir, unsigned n)
{
    return gf_joinPath(bufferDir + QStringLiteral("/part"), QString::number(n), QStringLiteral("3d"));
}

QString BufferSettings::meshFilePath(const QByteArray& name) const
{
    return gf_meshFilePathIn(dir, name);
}

QString gf_meshFilePathIn(const QString& bufferDir, const QByteArray& name)
{
    return gf_joinPath(bufferDir + QStringLiteral("/mesh"), QString::fromUtf8(name), QStringLiteral("3d"));
}

QString BufferSettings::scanDir() const { return dir + QStringLiteral("/scan"); }

void BufferSettings::makeDirs(bool clear) const
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    // A cache write still waiting would put its file back into the emptied folder.
    if (clear)
        gf_awaitCacheFiles();
    for (const char* sub : {"mesh", "part", "buff", "scan"}) {
        const QString folder = dir + QLatin1Char('/') + QLatin1String(sub);
        gf_makeDir(folder, clear);
        if (!clear)
            removeStaleTemporaries(folder);
    }
    gf_sweepEndedRuns(dir);
}

QString gf_historyIndexPathIn(const QString& bufferDir)
{
    return bufferDir.isEmpty() ? QString()
                               : gf_joinPath(bufferDir + QStringLiteral("/part"), QStringLiteral("history"),
                                             QStringLiteral("log"));
}

namespace {

// The thread of the cache writes, started by the first one. Its end (at the process's exit)
// waits until the queue is empty.
class CacheWriter
{
public:
    static CacheWriter& instance()
    {
        static CacheWriter writer;
        return writer;
    }

    ~CacheWriter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // False when the write is left to the caller: too much waits already, or no thread.
    bool add(const QString& path, size_t bytes, std::function<void()>& write)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop || (!m_jobs.empty() && m_bytes + bytes > kMostWaiting))
            return false;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        m_jobs.push_back({path, bytes, std::move(write)});
        m_bytes += bytes;
        m_wake.notify_all();
        return true;
    }

    // Until no job of path (or, for an empty path, none added before) is left.
    void await(const QString& path)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (path.isEmpty()) {
            const uint64_t last = m_finished + m_jobs.size();
            m_done.wait(lock, [&] { return m_finished >= last; });
            return;
        }
        m_done.wait(lock, [&] {
            for (const Job& job : m_jobs) {
                if (job.path == path)
                    return false;
            }
            return true;
        });
    }

private:
    // Blob copies waiting beyond this are written by their callers.
    static constexpr size_t kMostWaiting = size_t(512) << 20;

    struct Job {
        QString path;
        size_t bytes;
        std::function<void()> write;
    };

    CacheWriter()
    {
        // What the writes use is made before the writer, so that it outlives the writer's end
        // at the process's exit.
        QFile::encodeName(QStringLiteral("."));
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            // The job stays first in the queue while it runs, so that a wait for its path holds.
            std::function<void()> write = std::move(m_jobs.front().write);
            lock.unlock();
            write();
            write = nullptr;
            lock.lock();
            m_bytes -= m_jobs.front().bytes;
            m_jobs.pop_front();
            ++m_finished;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Job> m_jobs; // the first one runs
    size_t m_bytes = 0;
    uint64_t m_finished = 0; // jobs done, in queue order
    bool m_stop = false;
    std::thread m_thread;
};

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// The session's files that later steps look up under the current buffer folder: the mesh cache
// (by digest name) and the undo index. Snapshots are listed by full path and stay where they are.
void carryWorkFiles(const QString& from, const QString& to)
{
    gf_awaitCacheFiles();
    const QDir meshes(from + QStringLiteral("/mesh"));
    for (const QString& name : meshes.entryList(QDir::Files)) {
        const QString target = to + QStringLiteral("/mesh/") + name;
        if (!QFileInfo::exists(target))
            QFile::copy(meshes.filePath(name), target);
    }
    const QString index = gf_historyIndexPathIn(from);
    const QString moved = gf_historyIndexPathIn(to);
    // A crash after the change is recovered from the new folder; the old one offers nothing.
    if (QFileInfo::exists(index)) {
        QFile::remove(moved);
        if (QFile::copy(index, moved))
            QFile::remove(index);
    }
}

} // namespace

void BufferSettings::setDir(const QString& folder)
{
    const QString previous = dir;
    dir = folder;
    makeDirs(false);
    if (!previous.isEmpty() && !folder.isEmpty() && gf_dirExists(previous) && gf_dirExists(folder) &&
        !sameFolder(previous, folder))
        carryWorkFiles(previous, folder);
    if (this == &instance())
        gf_publishSettings();
}

void gf_writeCacheFileLater(const QString& path, size_t bytes, std::function<void()> write)
{
    if (!CacheWriter::instance().add(path, bytes, write))
        write();
}

void gf_awaitCacheFile(const QString& path)
{
    if (!path.isEmpty())
        CacheWriter::instance().await(path);
}

void gf_awaitCacheFiles()
{
    CacheWriter::instance().await(QString());
}

void gf_noteTemporary(const QString& path)
{
#if defined(Q_OS_UNIX)
    RunList& list = runList();
    const std::lock_guard<std::mutex> lock(list.mutex);
    const QString buffer = gf_settingsSnapshot().bufferDir;
    if (list.fd < 0 || buffer != list.buffer) {
        if (buffer.isEmpty() || !QDir().mkpath(runsFolderIn(buffer)))
            return;
        const QString name = QStringLiteral("%1/%2.list").arg(runsFolderIn(buffer), QUuid::createUuid().toString(QUuid::Id128));
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return;
        }
        if (list.fd >= 0)
            list.earlier.push_back(list.fd);
        list.fd = fd;
        list.path = name;
        list.buffer = buffer;
    }
    const QByteArray line = QFile::encodeName(QFileInfo(path).absoluteFilePath()) + '\n';
    // Written before the temporary exists: a kill at any later point leaves it listed.
    if (::write(list.fd, line.constData(), size_t(line.size())) != line.size())
        qDebug().noquote() << QStringLiteral("Cannot note the temporary file [%1]").arg(path);
#else
    (void)path;
#endif
}

QString gf_notedTemporaryBeside(const QString& target)
{
    const QString path = gf_temporaryPathBeside(target);
    gf_noteTemporary(path);
    return path;
}

QString gf_runListPath()
{
    RunList& list = runList();
    const std::lock_guard<std::mutex> lock(list.mutex);
    return list.path;
}

void gf_sweepEndedRuns(const QString& bufferDir)
{
#if defined(Q_OS_UNIX)
    if (bufferDir.isEmpty())
        return;
    const QDir folder(runsFolderIn(bufferDir));
    for (const QFileInfo& info : folder.entryInfoList({QStringLiteral("*.list")}, QDir::Files | QDir::NoSymLinks)) {
        const QByteArray name = QFile::encodeName(info.absoluteFilePath());
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A list still locked belongs to a run that lives (this one or another instance).
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QFile file;
        QByteArray text;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            text = file.read(qint64(1) << 24);
        file.close();
        for (const QByteArray& line : text.split('\n')) {
            const QString path = QFile::decodeName(line);
            if (line.isEmpty() || !isTemporaryName(QFileInfo(path).fileName()))
                continue;
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        ::unlink(name.constData());
        ::close(fd);
    }
#else
    (void)bufferDir;
#endif
}
