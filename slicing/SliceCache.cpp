// The slice cache: reading a job folder into its entry, scanning and cleaning the buffer folder.

#include "slicing/BuffersManager.h"

#include "foundation/DateUnitColor.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/TsanHints.h"
#include "params/ParamNames.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"
#include "slicing/Slicer2D.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>

namespace {

// Null means run() takes QDate::currentDate(). Atomic because setToday() may store it while the
// cleaning thread loads it.
std::atomic<bvk::BuffersManager::TodayFn> g_today{nullptr};

// base-10 strtoll semantics: leading digits count, none gives the fallback.
int32_t readNumber(KeyValueConfig& kv, const QByteArray& key, int32_t fallback)
{
    const QByteArray text = kv.valueOf(key);
    return gf_toInt(text, fallback);
}

// A folder's canonical path when it is a proper folder to clean in; empty otherwise.
QString properBufferDir(const QString& dir)
{
    if (dir.trimmed().isEmpty())
        return QString();
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a missing folder is refused
    // here too. A root is refused because run() deletes 12-digit folders directly below the
    // directory returned.
    if (canonical.isEmpty() || QDir(canonical).isRoot())
        return QString();
    return canonical;
}

// 64 bits wide so that the product with the storage limit in run() does not wrap: 4 * 2^30 already
// needs 33 bits.
constexpr uint64_t kGiB = uint64_t(1) << 30;

} // namespace

bool gf_isJobFolderName(const QString& name)
{
    if (name.size() != 12)
        return false;
    for (QChar c : name) {
        // QChar::isDigit() would also accept digits of other scripts; only '0' to '9' count as a
        // job name.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

void SliceBufferEntry::readInfo(KeyValueConfig& kv, const std::string& prefix)
{
    const auto key = [&prefix](const char* name) { return QByteArray::fromStdString(prefix + name); };
    layerCount = readNumber(kv, key("layer"), 100);
    material = gf_decodeUnits(kv.valueOf(key("mater")), ',');
    thickness = readNumber(kv, key("thick"), 30);
    minZ = readNumber(kv, key("minZ"), 0);
    bench = gf_decodeUnits(kv.valueOf(key("bench")), ',');
}

bool SliceBufferEntry::readInfoDb(const QString& dbPath)
{
    // Opening creates a missing database: a cache scan writes nothing.
    if (!QFileInfo(dbPath).isFile())
        return false;
    SqliteTable table;
    if (!table.open(dbPath))
        return false;
    table.setConfigSchema();
    bool found = false;
    // The whole key-value text sits in the first cell of the first row. Both levels are checked
    // for emptiness because front() on an empty container is undefined.
    if (table.selectAll() && !table.rows.empty() && !table.rows.front().empty()) {
        QByteArray text = QByteArray::fromStdString(table.rows.front().front());
        KeyValueConfig kv;
        kv.parse(text);
        readInfo(kv, std::string());
        found = true;
    }
    table.close();
    return found;
}

// Thickness, height and texts are not reset here, so a failed info read leaves what the entry held
// before; scanInto() therefore passes a fresh entry for each folder.
bool SliceBufferEntry::read(const QString& folderPath)
{
    partCounts.clear();
    projectParams = false;
    const QString name = QFileInfo(folderPath).fileName();
    if (!gf_isJobFolderName(name))
        return false;
    folder = folderPath;
    // "240315093045" gives date 240315 and time 93045. The lost leading zero does no harm to the
    // numeric ordering in scanInto(); jobDate() pads the date again.
    date = name.left(6).toInt();
    time = name.right(6).toInt();

    const QString db = gf_sliceInfoPath(folderPath);
    // The result is ignored on purpose of the flow: a folder without a usable info table still
    // becomes an entry, so run() can judge it by its parts and bytes.
    readInfoDb(db);
    bvk::PartMap parts;
    if (QFileInfo(db).isFile() && bvk::PartsManager::loadLayoutInto(parts, db, false, true)) {
        for (const auto& item : parts) {
            if (item.first == 0)
                continue;
            if (gf_hasProjectMark(item.second.param))
                projectParams = true;
            // Parts from the same file add up: two parts named "gear.v2.stl" give "gear.v2" the
            // count 2, since completeBaseName() cuts only the last suffix.
            partCounts[QFileInfo(item.second.name).completeBaseName()] += 1;
        }
    }
    std::pair<uint64_t, uint64_t> sizes;
    gf_readSizeDat(sizes, folderPath);
    contourBytes = sizes.first;
    scanBytes = sizes.second;
    return true;
}

int SliceBufferEntry::partCount() const
{
    int sum = 0;
    for (int n : partCounts)
        sum += n;
    return sum;
}

QDate SliceBufferEntry::jobDate() const
{
    // Restores leading zeros the integer lost: 50309 becomes "050309" and then "20050309".
    const QString text = QStringLiteral("20") + QString::number(date).rightJustified(6, QLatin1Char('0'));
    return QDate::fromString(text, gf_dateTimeFormat(2, 0, 0, 0));
}

namespace bvk {

BuffersManager* BuffersManager::instance(QObject* parent)
{
    // Created once, on the first call; the parent given by later calls has no effect.
    static BuffersManager* const manager = new BuffersManager(parent);
    return manager;
}

BuffersManager::BuffersManager(QObject* parent) : QThread(parent) {}

BuffersManager::~BuffersManager()
{
    // run() uses members of this class, so the thread must end before they are destroyed. The flag
    // is polled between entries, so a removal already under way is finished first.
    stopRequested = true;
    waitForRun();
}

void BuffersManager::waitForRun()
{
    wait();
    gf_tsanAcquire(this);
}

void BuffersManager::setToday(TodayFn fn)
{
    g_today.store(fn);
}

// Copies the settings into members, so that scanning and removal work with one fixed set. An
// unusable buffer folder leaves m_bufferDir empty, and scanInto() then finds nothing.
void BuffersManager::captureSettings()
{
    const SettingsSnapshot settings = gf_settingsSnapshot();
    m_bufferDir = properBufferDir(settings.bufferDir);
    m_days = settings.cacheDays;
    m_storage = settings.cacheStorage;
    const QString job = settings.jobDir;
    // Made canonical because removeJob() compares it with a canonical path; any other spelling of
    // the folder would fail to protect the current job.
    m_currentJob = job.isEmpty() ? QString() : QFileInfo(job).canonicalFilePath();
}

bool BuffersManager::start(bool purge)
{
    if (isRunning())
        return false;
    // The last run ended (its release is at the end of run()); Qt's own ordering is not seen by
    // the race checker.
    gf_tsanAcquire(this);
    // The flags and settings are written before the thread is launched, as run() reads them
    // without a lock. stopRequested may still be set from an earlier run.
    purgeProjectJobs = purge;
    stopRequested = false;
    captureSettings();
    QThread::start(QThread::InheritPriority);
    return true;
}

void BuffersManager::scanFolder()
{
    scanInto(entries);
}

void BuffersManager::scanInto(std::list<SliceBufferEntry>& into) const
{
    into.clear();
    if (m_bufferDir.isEmpty())
        return;
    const QFileInfoList folders = QDir(m_bufferDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& info : folders) {
        SliceBufferEntry entry;
        if (entry.read(info.absoluteFilePath()))
            into.push_back(std::move(entry));
    }
    // Newest first, by day and then by time. run() depends on this order: it spares the first
    // usable entry and adds up sizes from new to old.
    into.sort([](const SliceBufferEntry& a, const SliceBufferEntry& b) {
        return a.date != b.date ? a.date > b.date : a.time > b.time;
    });
}

bool BuffersManager::loadEntries(std::list<SliceBufferEntry>& into)
{
    // Refused during a cleaning run, because captureSettings() would overwrite members that run()
    // is reading. The list is captured by reference and must outlive the job, which ends with
    // buffLoaded().
    if (isRunning())
        return false;
    const auto job = [this, &into] {
        scanInto(into);
        emit buffLoaded();
    };
    if (!gf_startBackgroundJob(job, [this] { captureSettings(); }))
        return false;
    SynchMP::instance()->startTask(tr("正在加载缓存信息"), 0);
    return true;
}

void BuffersManager::removeJob(const SliceBufferEntry& entry) const
{
    const QFileInfo info(entry.folder);
    // A link would lead the removal out of the buffer folder.
    if (info.isSymLink() || !info.isDir())
        return;
    const QString canonical = info.canonicalFilePath();
    // Only a direct child of the buffer folder is removed, and never the current job. The test for
    // empty comes first, so an empty m_currentJob cannot match.
    if (canonical.isEmpty() || canonical == m_currentJob || QFileInfo(canonical).path() != m_bufferDir)
        return;
    gf_removeDir(canonical);
}

void BuffersManager::run()
{
    scanFolder();
    const TodayFn todayFn = g_today.load();
    const QDate today = todayFn ? todayFn() : QDate::currentDate();
    uint64_t sum = 0;
    bool first = true;
    for (const SliceBufferEntry& entry : entries) {
        if (stopRequested)
            break;
        if (entry.partCount() == 0) {
            removeJob(entry);
            continue;
        }
        const uint64_t bytes = entry.contourBytes + entry.scanBytes;
        if (bytes == 0 || (purgeProjectJobs && entry.projectParams)) {
            removeJob(entry);
            continue;
        }
        // Added before the newest job is spared, so that job uses up storage too. The sum never
        // falls when a job is removed: with a limit of 2 GiB and jobs of 1.5, 1 and 0.2 GiB, the
        // second brings it to 2.5, and both it and the third go.
        sum += bytes;
        if (first) {
            first = false;
            continue;
        }
        const QDate day = entry.jobDate();
        // A date that does not exist counts as age 0, which leaves such a job to the storage limit
        // alone.
        const qint64 age = day.isValid() ? std::llabs(day.daysTo(today)) : 0;
        // A negative storage setting acts as 0; then every job with bytes after the spared one
        // exceeds the limit.
        if (age > m_days || sum > uint64_t(std::max(m_storage, 0)) * kGiB)
            removeJob(entry);
    }
    // Must stay the last step, since it pairs with the acquire in start() and waitForRun() and
    // covers the writes before it.
    gf_tsanRelease(this);
}

} // namespace bvk
