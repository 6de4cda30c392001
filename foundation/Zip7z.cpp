#include "foundation/Zip7z.h"

#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

// Part of a name after its last slash or backslash; archives list folders with either.
QString entryFileName(const QString& name)
{
    const int cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

QString entryBaseName(const QString& name)
{
    const QString file = entryFileName(name);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

// How often a running extraction's output is measured: at disk speed a lying entry writes a
// few tens of megabytes between two looks.
constexpr int kWatchStepMs = 10;

// Regular files directly in folder (7-Zip's "e" puts every entry there).
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

struct Column
{
    int start = 0;
    int length = 0;
};

// Column spans from the dash line under the listing header; values are read by position, so
// names keep their blanks and files of solid archives (no packed size printed) are kept.
std::vector<Column> dashColumns(const QByteArray& line)
{
    std::vector<Column> columns;
    int i = 0;
    while (i < line.size()) {
        if (line[i] != '-') {
            ++i;
            continue;
        }
        Column c{i, 0};
        while (i < line.size() && line[i] == '-')
            ++i;
        c.length = i - c.start;
        columns.push_back(c);
    }
    return columns;
}

QByteArray cell(const QByteArray& line, const Column& c)
{
    return line.mid(c.start, c.length).simplified();
}

// A 7-Zip run ends with the program: killed, the program leaves no child that goes on writing.
class ChildProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
#if defined(Q_OS_LINUX)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The program may have ended before the request was made.
        if (::getppid() != m_parent)
            ::_exit(127);
#endif
    }

private:
#if defined(Q_OS_LINUX)
    pid_t m_parent = ::getpid();
#endif
};

} // namespace

namespace bvk {

QString Zip7zEntry::pseudoPath() const
{
    return QStringLiteral("E:\\") + name;
}

Zip7z::Zip7z(QObject* parent)
    : QObject(parent)
    , m_process(new ChildProcess)
{
    connect(m_process, &QProcess::readyRead, this, &Zip7z::execReadLog_);
    // Without TZ the C library looks at the zone file again for every time it converts: four
    // file looks per listed entry, most of a long listing's time. The same zone, read once.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("TZ")) && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        environment.insert(QStringLiteral("TZ"), QStringLiteral(":/etc/localtime"));
        m_process->setProcessEnvironment(environment);
    }
}

Zip7z::~Zip7z()
{
    delete m_process;
}

QString Zip7z::programPath()
{
    const QString configured = gf_settingsSnapshot().zipProgram;
    if (!configured.isEmpty() && QFileInfo(configured).isFile())
        return configured;
    QString found = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("7z"));
    return found;
}

void Zip7z::open(const QString& archive_, bool list)
{
    archive = archive_;
    entries.clear();
    refusal.clear();
    refusalKind = Zip7zRefusal::None;
    if (!list || archive.isEmpty() || !literalName(archive))
        return;
    m_title = QStringLiteral("List file items");
    m_operation = 0;
    run({QStringLiteral("l"), QStringLiteral("--"), archive}, 300000);
}

size_t Zip7z::findEntry(const QString& baseName) const
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entryBaseName(entries[i].pseudoPath()).compare(baseName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return entries.size();
}

QString Zip7z::extractEntry(size_t index, int timeout)
{
    refusal.clear();
    refusalKind = Zip7zRefusal::None;
    if (index >= entries.size() || outputFolder.isEmpty())
        return QString();
    const Zip7zEntry& entry = entries[index];
    const QString& name = entry.name;
    quint64 limit = 0;
    Zip7zRefusal over = Zip7zRefusal::Grew;
    if (!literalName(name) || !literalName(archive) || !roomFor(entry.size, !entry.sizeKnown, outputFolder, limit, over))
        return QString();
    m_title = QStringLiteral("Extract file") + QString(" [%1]").arg(name);
    m_operation = 1;
    const QString path = gf_joinPath(outputFolder, entryFileName(name));
    // 7-Zip never replaces a file: one that is there already is not the run's output.
    if (!QFileInfo::exists(path))
        watch(QString(), path, limit, over);
    // Switches before "--": an entry or archive name starting with "-" or "@" stays a name.
    const bool ok =
        run({QStringLiteral("e"), QStringLiteral("-o") + outputFolder, QStringLiteral("--"), archive, name}, timeout);
    watch(QString(), QString(), 0, Zip7zRefusal::Grew);
    if (!ok)
        return QString();
    // 7-Zip ends with success when no entry matched; only a file that is there counts.
    return QFileInfo::exists(path) ? path : QString();
}

QString Zip7z::extractFile(const QString& baseName, int timeout)
{
    const size_t index = findEntry(baseName);
    if (index >= entries.size())
        return QString();
    return extractEntry(index, timeout);
}

bool Zip7z::extractAll(const QString& folder, int timeout)
{
    refusal.clear();
    refusalKind = Zip7zRefusal::None;
    if (entries.empty() || folder.isEmpty() || !literalName(archive))
        return false;
    if (entries.size() > maxExtractEntries) {
        refuse(Zip7zRefusal::TooManyEntries,
               QStringLiteral("The archive lists %1 entries, more than %2").arg(entries.size()).arg(maxExtractEntries));
        return false;
    }
    quint64 total = 0;
    bool unknown = false;
    for (const Zip7zEntry& e : entries) {
        total = e.size > ~quint64(0) - total ? ~quint64(0) : total + e.size;
        unknown = unknown || !e.sizeKnown;
    }
    quint64 limit = 0;
    Zip7zRefusal over = Zip7zRefusal::Grew;
    if (!roomFor(total, unknown, folder, limit, over))
        return false;
    m_title = QStringLiteral("Extract to dir") + QString(" [%1]").arg(folder);
    m_operation = 1;
    watch(folder, QString(), limit, over);
    // Every entry lands in the one folder: one of a name already there is renamed ("-aou"), not
    // a question that would end the run.
    const bool ok = run({QStringLiteral("e"), QStringLiteral("-aou"), QStringLiteral("-o") + folder,
                         QStringLiteral("--"), archive},
                        timeout);
    watch(QString(), QString(), 0, Zip7zRefusal::Grew);
    return ok;
}

bool Zip7z::literalName(const QString& name)
{
    if (!name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?')))
        return true;
    refuse(Zip7zRefusal::WildcardName, QStringLiteral("The name [%1] holds * or ?, which 7-Zip takes as wildcards").arg(name));
    return false;
}

void Zip7z::refuse(Zip7zRefusal kind, const QString& text)
{
    refusalKind = kind;
    refusal = text;
    qDebug().noquote() << QStringLiteral("7-ZIP: ") + refusal + QString(" [%1]").arg(archive);
}

bool Zip7z::roomFor(quint64 bytes, bool unknownSizes, const QString& folder, quint64& limit, Zip7zRefusal& over)
{
    limit = bytes;
    over = Zip7zRefusal::Grew;
    QString root;
    qint64 available = -1;
    const bool known = spaceQuery ? spaceQuery(folder, root, available) : gf_volumeSpace(folder, root, available);
    if (bytes > maxExtractBytes) {
        refuse(Zip7zRefusal::TooLarge,
               QStringLiteral("The archive lists %1 bytes to extract, more than %2").arg(bytes).arg(maxExtractBytes));
    } else if (known && available >= 0 && quint64(available) < bytes + kSpareBytes) {
        refuse(Zip7zRefusal::NoSpace,
               QStringLiteral("The archive lists %1 bytes to extract, the volume [%2] has %3 bytes free, of which %4 are kept spare")
                   .arg(bytes)
                   .arg(root)
                   .arg(available)
                   .arg(kSpareBytes));
    } else if (unknownSizes) {
        // What the archive does not say is bounded by the two limits themselves.
        limit = maxExtractBytes;
        over = Zip7zRefusal::TooLarge;
        if (known && available >= 0 && quint64(available) - kSpareBytes < limit) {
            limit = quint64(available) - kSpareBytes;
            over = Zip7zRefusal::NoSpace;
        }
    }
    return refusal.isEmpty();
}

void Zip7z::watch(const QString& folder, const QString& file, quint64 limit, Zip7zRefusal kind)
{
    m_watchFolder = folder;
    m_watchFile = file;
    m_watchLimit = limit;
    m_watchKind = kind;
    m_filesBefore.clear();
    if (!folder.isEmpty()) {
        const QStringList before = filesIn(folder);
        m_filesBefore = QSet<QString>(before.begin(), before.end());
    }
}

quint64 Zip7z::watchedBytes() const
{
    if (!m_watchFile.isEmpty())
        return quint64(std::max<qint64>(QFileInfo(m_watchFile).size(), 0));
    quint64 bytes = 0;
    QDirIterator it(m_watchFolder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (!m_filesBefore.contains(it.fileName()))
            bytes += quint64(std::max<qint64>(it.fileInfo().size(), 0));
    }
    return bytes;
}

void Zip7z::removeWatched() const
{
    if (!m_watchFile.isEmpty()) {
        QFile::remove(m_watchFile);
        return;
    }
    for (const QString& name : filesIn(m_watchFolder)) {
        if (!m_filesBefore.contains(name))
            QFile::remove(gf_joinPath(m_watchFolder, name));
    }
}

bool Zip7z::waitWatched(int timeout)
{
    const bool watching = !m_watchFolder.isEmpty() || !m_watchFile.isEmpty();
    if (!watching)
        return m_process->waitForFinished(timeout);
    QElapsedTimer clock;
    clock.start();
    qint64 step = kWatchStepMs;
    for (;;) {
        const qint64 left = timeout < 0 ? step : timeout - clock.elapsed();
        // As waitForFinished answers for a process that is not running.
        if (left <= 0 || m_process->state() == QProcess::NotRunning)
            return false;
        const bool finished = m_process->waitForFinished(int(std::min<qint64>(left, step)));
        QElapsedTimer look;
        look.start();
        if (watchedBytes() > m_watchLimit) {
            if (m_watchKind == Zip7zRefusal::Grew)
                refuse(m_watchKind, QStringLiteral("The extracted files grow past the %1 bytes the archive lists").arg(m_watchLimit));
            else
                refuse(m_watchKind, QStringLiteral("The extracted files of unlisted size grow past %1 bytes").arg(m_watchLimit));
            return false;
        }
        if (finished)
            return true;
        // A look at a folder of many thousand files takes a while: the looks take at most a
        // tenth of the run.
        step = std::max<qint64>(kWatchStepMs, 10 * look.elapsed());
    }
}

bool Zip7z::compress(const QString& path, int timeout)
{
    if (path.isEmpty() || archive.isEmpty() || !literalName(path) || !literalName(archive))
        return false;
    const bool isFile = !QFileInfo(path).suffix().isEmpty();
    m_title = QStringLiteral("Compress ") + (isFile ? "file" : "dir") + QString(" [%1]").arg(path);
    m_operation = 2;
    return run(compressArguments() + QStringList{archive, path}, timeout);
}

bool Zip7z::compressIn(const QString& folder, const QStringList& names, int timeout)
{
    if (folder.isEmpty())
        return false;
    QStringList clean;
    for (const QString& name : names) {
        if (name.isEmpty() || QDir::isAbsolutePath(name) || !literalName(name))
            return false;
        clean.append(QDir::cleanPath(name));
        if (clean.back() == QLatin1String("..") || clean.back().startsWith(QLatin1String("../")))
            return false;
    }
    m_process->setWorkingDirectory(folder);
    const bool ok = compressFiles(clean, timeout);
    m_process->setWorkingDirectory(QString());
    return ok;
}

bool Zip7z::compressFiles(const QStringList& paths, int timeout)
{
    if (paths.isEmpty() || archive.isEmpty() || !literalName(archive))
        return false;
    for (const QString& path : paths) {
        if (path.isEmpty() || !literalName(path))
            return false;
    }
    m_title = QStringLiteral("Compress %1 files").arg(paths.size());
    m_operation = 2;
    return run(compressArguments() + QStringList{archive} + paths, timeout);
}

QStringList Zip7z::compressArguments() const
{
    QStringList arguments{QStringLiteral("a"), QStringLiteral("-tzip")};
    if (level >= 0 && level <= 9)
        arguments.append(QStringLiteral("-mx%1").arg(level));
    arguments.append(QStringLiteral("--"));
    return arguments;
}

bool Zip7z::run(const QStringList& arguments, int timeout)
{
    log.clear();
    m_exitCode = -1;
    const QString program = programPath();
    if (!program.isEmpty()) {
        m_process->start(program, arguments, QIODevice::ReadWrite);
        // No input ever comes: a question (such as replacing an existing file) ends the run instead of hanging.
        if (m_process->waitForStarted(timeout))
            m_process->closeWriteChannel();
    }
    if (program.isEmpty() || !waitWatched(timeout)) {
        // A run that is given up must not go on writing into the target folder.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        if (refusal.isEmpty())
            qDebug().noquote() << "7-ZIP: Operation timeout";
        else
            removeWatched();
        return false;
    }
    execReadLog_();
    parseListing();
    if (m_process->exitStatus() != QProcess::NormalExit)
        return false;
    m_exitCode = m_process->exitCode();
    return m_exitCode < 2;
}

void Zip7z::execReadLog_()
{
    log += m_process->readAllStandardOutput();
}

void Zip7z::parseListing()
{
    if (m_operation == 0) {
        // Entries are the lines between the first and the second dash line, read in place: a
        // listing of a million entries is some 60 MB.
        bool on = false;
        std::vector<Column> columns;
        for (int at = 0; at < log.size();) {
            int end = log.indexOf('\n', at);
            if (end < 0)
                end = log.size();
            QByteArray line = QByteArray::fromRawData(log.constData() + at, end - at);
            at = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.trimmed().isEmpty())
                continue;
            if (line.startsWith("----------")) {
                if (on)
                    break;
                on = true;
                columns = dashColumns(line);
                continue;
            }
            if (!on)
                continue;
            Zip7zEntry entry;
            if (columns.size() >= 5) {
                entry.dateTime = QString::fromLocal8Bit(cell(line, columns[0]));
                const QByteArray size = cell(line, columns[2]);
                entry.size = size.toULongLong();
                entry.sizeKnown = !size.isEmpty();
                entry.packedSize = cell(line, columns[3]).toULongLong();
                entry.name = QString::fromLocal8Bit(line.mid(columns[4].start));
            } else {
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() <= 5)
                    continue;
                entry.dateTime = QString::fromLocal8Bit(fields[0] + ' ' + fields[1]);
                entry.size = fields[3].toULongLong();
                entry.packedSize = fields[4].toULongLong();
                entry.name = QString::fromLocal8Bit(fields.mid(5).join(' '));
            }
            if (!entry.name.isEmpty())
                entries.push_back(entry);
        }
    }
    logResult();
}

void Zip7z::logResult()
{
    log.clear();
    static const char* const joins[] = {" of ", " from ", " to "};
    QString message = QStringLiteral("7-ZIP: ") + m_title + joins[qBound(0, m_operation, 2)] + "archive" +
                      QString(" [%1]").arg(archive);
    if (m_process->exitStatus() == QProcess::CrashExit) {
        log = "Process crashed";
    } else {
        switch (m_process->exitCode()) {
        case 2: log = "Fatal error"; break;
        case 7: log = "Command line invalid"; break;
        case 8: log = "Not enough memory for operation"; break;
        case 255: log = "User stopped the process"; break;
        default:
            if (m_process->exitCode() >= 2)
                log = "Exit code " + QByteArray::number(m_process->exitCode());
            break;
        }
    }
    if (!log.isEmpty())
        message += QStringLiteral(" failed due to") + QString(" [%1]").arg(QString::fromUtf8(log));
    else
        message += QStringLiteral(" succeeded");
    qDebug().noquote() << message;
}

} // namespace bvk

bool gf_isZipFile(const QString& path)
{
    QByteArray head;
    return gf_readTextFile(head, path, 4) && head == QByteArray("PK\x03\x04", 4);
}
