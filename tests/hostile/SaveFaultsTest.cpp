// Saves of projects, layouts and printer files under faults: a child process killed at seeded
// random points of its saves, two children saving one file at once, a full small file system (a
// file-size limit), one write or one sync to disk failing, long and non-ASCII names. Every result
// is read back by the sqlite3 program table by table, or by bytes: the file under the real name
// is always one whole save (or the old file, or none), and no save that did not land says it did.
// The sanitizer build takes a few seeds of each, the optimised pass the whole sweep.

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "formats/ZipPackage.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/Zip7z.h"
#include "foundation/WorkFolders.h"
#include "params/Parameter.h"
#include "scene/ProjectContent.h"
#include "tests/formats/GooDecoder.h"
#include "tests/formats/SliceFixtures.h"
#include "tests/scene/PartFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <map>
#include <set>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <signal.h>
#include <unistd.h>

using bvk::MeshesManager;
using bvk::PartsManager;

// Fault injection: writes and syncs of files under g_faultRoot fail once a countdown runs out.
// The program's code, SQLite and Qt all reach these through the dynamic linker.
namespace {

enum FaultKind { NoFault = 0, FailWrite = 1, FailSync = 2, CountOnly = 3 };
std::atomic<int> g_faultKind{NoFault};
std::atomic<int> g_faultLeft{-1};
std::atomic<int> g_faultCounted{0};
char g_faultRoot[1024] = {0};

bool isUnderFaultRoot(int fd)
{
    char link[64];
    char target[1024];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = 0;
    return std::strncmp(target, g_faultRoot, std::strlen(g_faultRoot)) == 0;
}

// True when this call (of the kind) is the one to fail.
bool injected(int fd, int kind)
{
    const int armed = g_faultKind.load();
    if (armed == NoFault || g_faultRoot[0] == 0)
        return false;
    if (armed == CountOnly) {
        if (isUnderFaultRoot(fd) && kind == g_faultLeft.load())
            ++g_faultCounted;
        return false;
    }
    if (armed != kind || g_faultLeft.load() < 0 || !isUnderFaultRoot(fd))
        return false;
    return g_faultLeft.fetch_sub(1) == 0;
}

} // namespace

extern "C" {
ssize_t write(int fd, const void* data, size_t n)
{
    if (injected(fd, FailWrite)) {
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_write, fd, data, n);
}
ssize_t pwrite64(int fd, const void* data, size_t n, off64_t at)
{
    if (injected(fd, FailWrite)) {
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_pwrite64, fd, data, n, at);
}
ssize_t pwrite(int fd, const void* data, size_t n, off_t at)
{
    return pwrite64(fd, data, n, at);
}
int fsync(int fd)
{
    if (injected(fd, FailSync)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fsync, fd));
}
int fdatasync(int fd)
{
    if (injected(fd, FailSync)) {
        errno = EIO;
        return -1;
    }
    return int(::syscall(SYS_fdatasync, fd));
}
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kTrials = 3;
#else
constexpr int kTrials = 24;
#endif

constexpr const char* kChildVariable = "LAM_SAVE_FAULT_CHILD";

// Arms one fault for the scope: the n-th write or sync (from 0) under root fails.
struct ArmedFault {
    ArmedFault(const QString& root, FaultKind kind, int n)
    {
        const QByteArray r = QFile::encodeName(QDir(root).canonicalPath());
        std::snprintf(g_faultRoot, sizeof g_faultRoot, "%s", r.constData());
        g_faultLeft = n;
        g_faultKind = kind;
    }
    ~ArmedFault()
    {
        g_faultKind = NoFault;
        g_faultLeft = -1;
    }
};

// Files larger than bytes cannot be written for the scope (a full file system for big files).
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

std::string sqlite(const QString& file, const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), file, command});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "<error " + p.readAllStandardError().simplified().toStdString() + ">";
    return p.readAllStandardOutput().simplified().toStdString();
}

float cubeSize(int version)
{
    return 1.0f + 0.25f * float(version);
}

std::string cubeId(int version)
{
    std::string id;
    makeCube(cubeSize(version), 0.0f).md5Hex(id);
    return id;
}

int partCount(int version)
{
    return version % 3 + 1;
}

// What one version of a saved file holds, read with the sqlite3 program: the header's thickness,
// the build-platform set's name, the part and mesh tables. -1 for a file that is no whole save
// of one version; why says what is off.
int versionOf(const QString& file, bool project, std::string& why)
{
    why.clear();
    const std::string check = sqlite(file, QStringLiteral("PRAGMA integrity_check;"));
    if (check != "ok") {
        why = "integrity: " + check;
        return -1;
    }
    // The versions the tests save: the first few, and those of the two concurrent savers.
    static const std::map<std::string, int> versions = [] {
        std::map<std::string, int> ids;
        for (int first : {0, 1000, 2000})
            for (int v = first; v < first + 300; ++v)
                ids[cubeId(v)] = v;
        return ids;
    }();
    const std::string meshes = sqlite(file, QStringLiteral("SELECT id FROM MeshV220218;"));
    const auto found = versions.find(meshes);
    const int version = found == versions.end() ? -1 : found->second;
    if (version < 0) {
        why = "mesh table: " + meshes;
        return -1;
    }
    const std::string parts = sqlite(file, QStringLiteral("SELECT count(*) FROM PartV220224 WHERE instr(config, '%1') > 0;")
                                               .arg(QString::fromStdString(cubeId(version))));
    const std::string all = sqlite(file, QStringLiteral("SELECT count(*) FROM PartV220224;"));
    if (parts != std::to_string(partCount(version)) || all != parts) {
        why = "parts " + parts + " of " + all + " for version " + std::to_string(version);
        return -1;
    }
    if (!project)
        return version;
    const std::string header = sqlite(file, QStringLiteral("SELECT config FROM EntryIndex;"));
    const std::string bench = sqlite(file, QStringLiteral("SELECT count(*) FROM WorkBench WHERE instr(id, 'bench%1x') > 0;")
                                               .arg(version));
    const QRegularExpressionMatch thick =
        QRegularExpression(QStringLiteral("thick=(\\d+)")).match(QString::fromStdString(header));
    if (!thick.hasMatch() || thick.captured(1).toInt() != 100 + version || bench != "1") {
        why = "header [" + header + "] bench rows " + bench + " for version " + std::to_string(version);
        return -1;
    }
    return version;
}

// The layout and, for a project, the header and build-platform set of one version.
void makeVersion(int version, bvk::ProjectContent& project)
{
    PartsManager::parts().clear();
    MeshesManager::purgeUnused({});
    bvk::Mesh3D mesh = makeCube(cubeSize(version), 0.0f);
    std::string id;
    mesh.md5Hex(id);
    bvk::MeshData3D* entry = MeshesManager::addOrGet(std::move(mesh), QStringLiteral("cube.stl"), id);
    for (int i = 0; i < partCount(version); ++i)
        PartsManager::createPart(entry, QString());
    project = bvk::ProjectContent();
    project.info.thick = 100 + version;
    project.info.bench = QStringLiteral("bench%1x").arg(version);
    std::unique_ptr<bvk::Parameter> bench(bvk::createParameter(WorkBench));
    bench->name = project.info.bench;
    const std::string key = bench->rowKey();
    project.benches.append(key, std::move(bench));
}

SaveFault saveVersion(const QString& target, bool project, int version)
{
    auto content = std::make_shared<bvk::ProjectContent>();
    makeVersion(version, *content);
    if (!project)
        return PartsManager::saveLayoutFile(target, true);
    return PartsManager::saveLayoutFile(target, false,
                                        [content](const QString& temporary) { return content->writeTables(temporary); });
}

QStringList temporariesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden);
}

class SaveFaults : public PartStoreTest
{
protected:
    QString folder() const { return path("out"); }
    void SetUp() override
    {
        PartStoreTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(folder()));
    }

    // Runs this test's own case again as a child process, with childArgs in its environment.
    static void startSelf(QProcess& child, const QString& childArgs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kChildVariable), childArgs);
        child.setProcessEnvironment(env);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        ASSERT_TRUE(child.waitForStarted(60000));
    }

    // A child that saves versions from first on, one after the other, until it has saved count
    // of them or is killed.
    void startChild(QProcess& child, const QString& target, bool project, int first, int count)
    {
        startSelf(child, QStringLiteral("%1|%2|%3|%4|%5")
                             .arg(target, project ? "p" : "l")
                             .arg(first)
                             .arg(count)
                             .arg(bufferDir()));
    }

    // Kills the child ms milliseconds after it said it is ready; what it printed.
    static QByteArray killWhenReady(QProcess& child, int ms)
    {
        QByteArray out;
        while (!out.contains("ready") && child.waitForReadyRead(60000))
            out += child.readAllStandardOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        child.kill();
        child.waitForFinished(60000);
        return out + child.readAllStandardOutput();
    }

    // The child side: true when this process is the child (it has done its saves then).
    static bool runAsChild()
    {
        const QStringList args = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
        if (args.size() != 5)
            return false;
        BufferSettings::instance().setDir(args[4]);
        const bool project = args[1] == QLatin1String("p");
        const int first = args[2].toInt();
        const int count = args[3].toInt();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (int v = first; v < first + count; ++v) {
            const SaveFault fault = saveVersion(args[0], project, v);
            std::printf("%s %d\n", fault == SaveFault::None ? "saved" : "refused", v);
            std::fflush(stdout);
        }
        return true;
    }

    // Saved and refused versions the child printed.
    static void readReport(const QByteArray& out, std::vector<int>& saved, std::vector<int>& refused)
    {
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2 && words[0] == "saved")
                saved.push_back(words[1].toInt());
            if (words.size() == 2 && words[0] == "refused")
                refused.push_back(words[1].toInt());
        }
    }

    // The time one save takes here, for the spread of the kills.
    double saveSeconds(bool project)
    {
        const QString target = path("timing.pjf");
        const auto start = std::chrono::steady_clock::now();
        for (int v = 1; v <= 3; ++v)
            EXPECT_EQ(saveVersion(target, project, v), SaveFault::None);
        QFile::remove(target);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 3.0;
    }

    void killTrials(bool project, unsigned seed)
    {
        const double perSave = saveSeconds(project);
        std::mt19937 rng(seed);
        int mixed = 0;
        int kept = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
            const QString target = QStringLiteral("%1/t%2.%3").arg(folder()).arg(trial).arg(project ? "pjf" : "lyf");
            // Half the trials save over an old file (version 0), half make a new one.
            const bool over = trial % 2 == 0;
            if (over)
                ASSERT_EQ(saveVersion(target, project, 0), SaveFault::None);
            QProcess child;
            startChild(child, target, project, 1, 1000);
            // Anywhere in the first few saves.
            const int ms = std::uniform_int_distribution<int>(0, int(perSave * 4000.0) + 20)(rng);
            const QByteArray out = killWhenReady(child, ms);
            std::vector<int> saved, refused;
            readReport(out, saved, refused);
            EXPECT_TRUE(refused.empty()) << out.toStdString();
            const int last = saved.empty() ? 0 : saved.back();
            std::string why;
            if (!QFileInfo::exists(target)) {
                EXPECT_TRUE(!over && saved.empty()) << "trial " << trial << ": the file went after save " << last;
                continue;
            }
            const int version = versionOf(target, project, why);
            if (version < 0)
                ++mixed;
            EXPECT_GE(version, 0) << "trial " << trial << " after " << ms << " ms: " << why;
            // The last save told as done, or the one after it that was killed between its
            // rename and its report; the old file when none was done.
            if (version >= 0)
                EXPECT_TRUE(version == last || version == last + 1) << version << " after save " << last;
            kept += version == 0;
            // The next start sweeps what the killed run left.
            gf_sweepEndedRuns(bufferDir());
            EXPECT_EQ(temporariesIn(folder()), QStringList()) << "trial " << trial;
        }
        EXPECT_EQ(mixed, 0);
        std::printf("[ KILLS    ] %s: %d trials, %d kept the old file, 0 mixed expected, %d mixed\n",
                    project ? "project" : "layout", kTrials, kept, mixed);
    }

    // One fault at each of count seeded points (a write failing, a sync failing, the file-size
    // limit): a save told as done left its version whole, any other left the old file's bytes.
    void faultTrials(bool project, unsigned seed)
    {
        const QString target = QStringLiteral("%1/f.%2").arg(folder(), project ? "pjf" : "lyf");
        ASSERT_EQ(saveVersion(target, project, 0), SaveFault::None);
        // How many writes and syncs a save makes, and how large its file is.
        const QString counted = folder() + QStringLiteral("/count.pjf");
        int writes = 0;
        int syncs = 0;
        for (int kind : {FailWrite, FailSync}) {
            g_faultCounted = 0;
            {
                ArmedFault count(folder(), CountOnly, 0);
                g_faultLeft = kind;
                ASSERT_EQ(saveVersion(counted, project, 1), SaveFault::None);
            }
            (kind == FailWrite ? writes : syncs) = g_faultCounted.load();
        }
        const qint64 size = QFileInfo(counted).size();
        QFile::remove(counted);
        ASSERT_GT(writes, 0);
        ASSERT_GT(syncs, 0);
        std::mt19937 rng(seed);
        int version = 0;
        int failed = 0;
        for (int trial = 0; trial < kTrials * 2; ++trial) {
            const QByteArray before = readAll(target);
            const int next = version + 1;
            SaveFault fault;
            const int kind = trial % 3;
            if (kind == 0) {
                ArmedFault armed(folder(), FailWrite, std::uniform_int_distribution<int>(0, writes - 1)(rng));
                fault = saveVersion(target, project, next);
            } else if (kind == 1) {
                ArmedFault armed(folder(), FailSync, std::uniform_int_distribution<int>(0, syncs - 1)(rng));
                fault = saveVersion(target, project, next);
            } else {
                FileSizeLimit limit(rlim_t(std::uniform_int_distribution<qint64>(1, size - 1)(rng)));
                fault = saveVersion(target, project, next);
            }
            std::string why;
            const int found = versionOf(target, project, why);
            if (fault == SaveFault::None) {
                EXPECT_EQ(found, next) << "trial " << trial << " kind " << kind << ": " << why;
                version = next;
            } else {
                ++failed;
                EXPECT_EQ(fault, SaveFault::Failed);
                EXPECT_EQ(readAll(target), before) << "trial " << trial << " kind " << kind;
            }
            EXPECT_EQ(temporariesIn(folder()), QStringList()) << "trial " << trial;
        }
        // A fault may land where the save does not depend on it (the folder's sync after the
        // rename); most land where it does.
        EXPECT_GE(failed, kTrials);
    }
};

TEST_F(SaveFaults, AKilledProjectSaveLeavesTheOldFileOrAWholeNewOne)
{
    if (runAsChild())
        return;
    killTrials(true, 151);
}

TEST_F(SaveFaults, AKilledLayoutSaveLeavesTheOldFileOrAWholeNewOne)
{
    if (runAsChild())
        return;
    killTrials(false, 152);
}

TEST_F(SaveFaults, AFailingWriteSyncOrFullDiskFailsTheProjectSaveAndKeepsTheOldFile)
{
    faultTrials(true, 153);
}

TEST_F(SaveFaults, AFailingWriteSyncOrFullDiskFailsTheLayoutSaveAndKeepsTheOldFile)
{
    faultTrials(false, 154);
}

// Two children save one project at once, each its own versions: the file is whole after every
// round, one of the versions told as saved, and a save that lost is told so.
TEST_F(SaveFaults, TwoSaversOfOneProjectLeaveOneWholeFileAndTheLoserIsTold)
{
    if (runAsChild())
        return;
    const int rounds = std::max(3, kTrials / 2);
    int refusals = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString target = QStringLiteral("%1/c%2.pjf").arg(folder()).arg(round);
        if (round % 2 == 0)
            ASSERT_EQ(saveVersion(target, true, 0), SaveFault::None);
        QProcess a, b;
        startChild(a, target, true, 1000 + 10 * round, 6);
        startChild(b, target, true, 2000 + 10 * round, 6);
        ASSERT_TRUE(a.waitForFinished(120000) && b.waitForFinished(120000));
        std::vector<int> saved, refused;
        readReport(a.readAllStandardOutput(), saved, refused);
        readReport(b.readAllStandardOutput(), saved, refused);
        refusals += int(refused.size());
        std::string why;
        const int version = versionOf(target, true, why);
        ASSERT_GE(version, 0) << "round " << round << ": " << why;
        EXPECT_NE(std::find(saved.begin(), saved.end(), version), saved.end())
            << "round " << round << ": version " << version << " was not told as saved";
        EXPECT_EQ(std::find(refused.begin(), refused.end(), version), refused.end()) << "round " << round;
        EXPECT_EQ(temporariesIn(folder()), QStringList());
    }
    std::printf("[ SAVERS   ] %d rounds of two savers, %d saves refused\n", rounds, refusals);
}

// A save is refused at once while another save holds the file, and a save that finds another's
// new file in place when it is done does not replace it.
TEST_F(SaveFaults, ASaveWhileAnotherHoldsTheFileOrOvertookItIsRefused)
{
    const QString target = path("out/held.pjf");
    ASSERT_EQ(saveVersion(target, true, 0), SaveFault::None);
    {
        FileSaveClaim other(target);
        ASSERT_TRUE(other.claimed());
        EXPECT_EQ(saveVersion(target, true, 1), SaveFault::InUse);
    }
    std::string why;
    EXPECT_EQ(versionOf(target, true, why), 0) << why;

    const QString fresh = path("out/fresh.pjf");
    const SaveFault overtaken = PartsManager::saveLayoutFile(fresh, false, [&](const QString& temporary) {
        // Another save puts its whole file under the name while this one writes.
        EXPECT_EQ(saveVersion(fresh, true, 2), SaveFault::None);
        bvk::ProjectContent content;
        makeVersion(3, content);
        return content.writeTables(temporary);
    });
    EXPECT_EQ(overtaken, SaveFault::Overtaken);
    EXPECT_EQ(versionOf(fresh, true, why), 2) << why;
    EXPECT_EQ(temporariesIn(folder()), QStringList());
}

// Names up to the file system's limit are saved whole, in any script; a longer one is refused
// before anything is written, with that reason.
TEST_F(SaveFaults, NamesUpToTheFileSystemLimitAreSavedAndLongerOnesRefusedUpFront)
{
    const QString han = QString::fromUtf8("工程文件");
    const struct {
        QString base;
        bool fits;
    } cases[] = {
        {QString(211, QLatin1Char('a')), true},           // 215 bytes with ".pjf"
        {QString(212, QLatin1Char('b')), true},           // 216
        {QString(251, QLatin1Char('c')), true},           // 255
        {han.repeated(20) + QStringLiteral("ab"), true},  // 246 bytes of UTF-8
        {QString(252, QLatin1Char('d')), false},          // 256
        {han.repeated(21), false},                        // 256
    };
    int version = 0;
    for (const auto& c : cases) {
        const QString target = folder() + QLatin1Char('/') + c.base + QStringLiteral(".pjf");
        const SaveFault fault = saveVersion(target, true, ++version);
        if (c.fits) {
            EXPECT_EQ(fault, SaveFault::None) << QFile::encodeName(c.base).size();
            std::string why;
            EXPECT_EQ(versionOf(target, true, why), version) << why;
            bvk::ProjectContent read;
            EXPECT_TRUE(read.read(target));
            EXPECT_EQ(read.info.thick, 100 + version);
        } else {
            EXPECT_EQ(fault, SaveFault::NameTooLong) << QFile::encodeName(c.base).size();
        }
        EXPECT_EQ(temporariesIn(folder()), QStringList());
    }
    // An archive of SVG pages under a name of 255 bytes: 7-Zip's own ".tmp" beside the
    // temporary file fits too.
    MeshFileData record;
    record.layers = randomSliceStack(3, 4);
    const QString pages = folder() + QLatin1Char('/') + QString(251, QLatin1Char('e')) + QStringLiteral(".svg");
    EXPECT_TRUE(record.saveMeshFile(pages, 1));
    EXPECT_TRUE(QFileInfo(gf_replaceSuffix(pages, QStringLiteral("zip"))).isFile());
    EXPECT_EQ(temporariesIn(folder()), QStringList());
}

// The printer files written through the format writers: a sync refused at the end fails the
// export and leaves the old file's bytes; a full disk does too.
TEST_F(SaveFaults, APrinterFileWhoseSyncOrWriteFailsIsReportedAndTheOldOneStays)
{
    const bvk::SliceLayers2D stack = randomSliceStack(7, 12);
    const struct {
        const char* name;
        const char* written; // the file the export puts in place
        int mode;
    } cases[] = {
        {"job.cli", "job.cli", 1}, {"job.slc", "job.slc", 2},
        {"job.goo", "job.goo", 2}, {"pages.svg", "pages.zip", 1}, {"pics.jpg", "pics.zip", 2},
    };
    for (const auto& c : cases) {
        const QString target = folder() + QLatin1Char('/') + QLatin1String(c.name);
        const QString written = folder() + QLatin1Char('/') + QLatin1String(c.written);
        // A save takes its record's layers: every export gets a record of its own.
        auto exportAgain = [&] {
            MeshFileData record;
            record.layers = stack;
            // Pictures of 64 x 40 pixels, one JPEG per layer.
            if (target.endsWith(QLatin1String(".jpg")))
                gf_imageOptionText(record.options, 0xFFFFFFFFu, 0xFF000000u, 64, 40, 300.0f, 2.0f, 2, 1, 255);
            return record.saveMeshFile(target, c.mode);
        };
        ASSERT_TRUE(exportAgain()) << c.name << formatLog().join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(exportAgain()) << c.name << ": a second export of one record";
        const QByteArray old = readAll(written);
        ASSERT_FALSE(old.isEmpty()) << c.name;
        // 7-Zip writes the archives; this process only syncs them.
        const bool archive = QLatin1String(c.name) != QLatin1String(c.written);
        for (int kind : {FailSync, FailWrite}) {
            if (archive && kind == FailWrite)
                continue;
            {
                ArmedFault armed(folder(), FaultKind(kind), 0);
                EXPECT_FALSE(exportAgain()) << c.name << " fault " << kind;
            }
            EXPECT_EQ(readAll(written), old) << c.name;
            EXPECT_EQ(temporariesIn(folder()), QStringList()) << c.name;
        }
        {
            FileSizeLimit limit(rlim_t(old.size() / 2));
            EXPECT_FALSE(exportAgain()) << c.name << " full";
        }
        EXPECT_EQ(readAll(written), old) << c.name;
    }
}

// A program killed while 7-Zip packs its archive takes the 7-Zip run with it: the run would go
// on writing into the user's folder. The 7-Zip here is a script that notes its process id and
// waits.
TEST_F(SaveFaults, AKilledExportTakesItsSevenZipRunWithIt)
{
    const QStringList args = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
    if (args.size() == 2) {
        BufferSettings::instance().exe_7z = args[0];
        gf_publishSettings();
        QString error;
        bvk::gf_packZipEntries(args[1], bufferDir(), {QStringLiteral("mesh")}, error);
        return;
    }
    const QString pidFile = path("zip.pid");
    const QString program = path("slow7z.sh");
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 300\n").arg(pidFile).toUtf8());
    }
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess child;
    startSelf(child, program + QLatin1Char('|') + folder() + QStringLiteral("/pack.zip"));
    QByteArray pid;
    for (int i = 0; i < 600 && pid.trimmed().isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pid = readAll(pidFile);
    }
    ASSERT_FALSE(pid.trimmed().isEmpty());
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    // Gone, or a zombie nobody has reaped yet: either way it runs no more.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed()));
    bool running = true;
    for (int i = 0; i < 200 && running; ++i) {
        const QByteArray text = readAll(stat);
        const int close = text.lastIndexOf(')');
        running = close > 0 && text.size() > close + 2 && text[close + 2] != 'Z';
        if (running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(running) << "7-Zip run " << pid.trimmed().toStdString() << " outlived its program";
    if (running)
        ::kill(pid.trimmed().toInt(), SIGKILL);
    gf_sweepEndedRuns(bufferDir());
    EXPECT_EQ(temporariesIn(folder()), QStringList());
}

// A child killed at seeded random points of printer-file exports over an old file: the file
// under the real name is the old one or the new one, byte for byte (an archive: its listing).
TEST_F(SaveFaults, AKilledPrinterFileExportLeavesTheOldFileOrTheNewOne)
{
    const bvk::SliceLayers2D stack = randomSliceStack(11, 16);
    auto exportOnce = [&](const QString& target, int version) {
        MeshFileData record;
        record.layers = stack;
        // One layer more in the new version, so that the two files differ.
        if (version > 0)
            record.layers.layers[17] = record.layers.layers[1];
        record.layers.layers[17].z = 17 * 0.05f;
        if (target.endsWith(QLatin1String(".jpg")))
            gf_imageOptionText(record.options, 0xFFFFFFFFu, 0xFF000000u, 64, 40, 300.0f, 2.0f, 2, 1, 255);
        return record.saveMeshFile(target, target.endsWith(QLatin1String(".svg")) ? 1 : 2);
    };
    const QStringList args = qEnvironmentVariable(kChildVariable).split(QLatin1Char('|'));
    if (args.size() == 3) {
        BufferSettings::instance().setDir(args[2]);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (int i = 0; i < 1000; ++i) {
            std::printf("%s\n", exportOnce(args[0], 1) ? "saved" : "refused");
            std::fflush(stdout);
        }
        return;
    }
    // What a whole file is: bytes, or for an archive the names 7-Zip lists in it.
    auto contentOf = [&](const QString& file) {
        // A GOO file carries the time it was made: its decoded layers are what it holds.
        if (file.endsWith(QLatin1String(".goo"))) {
            decoded::GooFile goo;
            const QString why = decoded::decodeGoo(readAll(file), goo);
            if (!why.isEmpty())
                return QByteArray("<unreadable ") + why.toUtf8() + '>';
            QByteArray pixels;
            for (const decoded::GooLayer& layer : goo.layers)
                pixels.append(reinterpret_cast<const char*>(layer.pixels.data()), int(layer.pixels.size()));
            return QByteArray::number(goo.layerCount) + ' ' + gf_md5Hex(pixels.constData(), size_t(pixels.size()));
        }
        if (!file.endsWith(QLatin1String(".zip")))
            return readAll(file);
        QProcess list;
        list.start(bvk::Zip7z::programPath(), {QStringLiteral("l"), QStringLiteral("-slt"), file});
        list.waitForFinished(60000);
        QByteArray names;
        for (const QByteArray& line : list.readAllStandardOutput().split('\n'))
            if (line.startsWith("Path = ") && !line.contains(file.toUtf8()))
                names += line + '\n';
        return list.exitCode() == 0 ? names : QByteArray("<unreadable>");
    };
    std::mt19937 rng(155);
    for (const char* name : {"kill.cli", "kill.slc", "kill.goo", "kill.svg", "kill.jpg"}) {
        const QString target = folder() + QLatin1Char('/') + QLatin1String(name);
        const QString written = target.endsWith(QLatin1String(".svg")) || target.endsWith(QLatin1String(".jpg"))
                                    ? gf_replaceSuffix(target, QStringLiteral("zip"))
                                    : target;
        ASSERT_TRUE(exportOnce(target, 1)) << name;
        const QByteArray fresh = contentOf(written);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(exportOnce(target, 0)) << name;
        const double perExport = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const QByteArray old = contentOf(written);
        ASSERT_NE(old, fresh) << name;
        for (int trial = 0; trial < std::max(1, kTrials / 4); ++trial) {
            ASSERT_TRUE(exportOnce(target, 0)) << name;
            QProcess child;
            startSelf(child, target + QStringLiteral("|x|") + bufferDir());
            const int ms = std::uniform_int_distribution<int>(0, int(perExport * 3000.0) + 20)(rng);
            killWhenReady(child, ms);
            const QByteArray found = contentOf(written);
            EXPECT_TRUE(found == old || found == fresh) << name << " trial " << trial << " after " << ms << " ms";
            gf_sweepEndedRuns(bufferDir());
            EXPECT_EQ(temporariesIn(folder()), QStringList()) << name << " trial " << trial;
        }
    }
}

} // namespace
