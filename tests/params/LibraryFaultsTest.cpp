// The parameter library when another program holds its lock or its file is damaged or empty:
// a lock is waited for and then named, a damaged file is named, kept aside and replaced only on
// request, a file of 0 bytes is made anew, and an import counts only the sets the file took.
// Files are damaged and locked with SQLite's own library, apart from the program's wrapper.

#include "params/ParamLibManager.h"

#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "params/BenchParam.h"
#include "params/StarterLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace {

// Another program's connection holding the write lock of a database until released.
class ForeignLock
{
public:
    explicit ForeignLock(const QString& file)
    {
        sqlite3_open(file.toUtf8().constData(), &m_db);
        m_held = sqlite3_exec(m_db, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ForeignLock()
    {
        release();
        sqlite3_close(m_db);
    }
    bool held() const { return m_held; }
    void release()
    {
        if (m_held)
            sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr);
        m_held = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

// Rows of the table as SQLite itself counts them; -1 when it cannot.
int rowsIn(const QString& file, const char* table)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = std::string("SELECT count(*) FROM ") + table + ";";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

std::unique_ptr<bvk::BenchParam> platform(int n)
{
    auto p = std::make_unique<bvk::BenchParam>();
    p->name = QStringLiteral("platform %1").arg(n);
    p->sizeX = 100.f + float(n);
    return p;
}

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void putBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class LibraryFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = BufferSettings::instance().lib_db;
        BufferSettings::instance().lib_db = library();
        m_lib = bvk::ParamLibManager::instance();
    }
    void TearDown() override
    {
        delete bvk::ParamLibManager::instance();
        BufferSettings::instance().lib_db = m_saved;
    }
    QString library() const { return m_dir.filePath(QStringLiteral("param.db")); }

    // The starter library and fourteen platforms more: a file of several pages.
    void makeLibrary()
    {
        ASSERT_TRUE(m_lib->ensureLibrary());
        for (int n = 0; n < 14; ++n)
            ASSERT_TRUE(m_lib->addParam(platform(n).get(), false));
        ASSERT_EQ(m_lib->checkLibrary(), DatabaseState::Fine);
    }

    QTemporaryDir m_dir;
    QString m_saved;
    QPointer<bvk::ParamLibManager> m_lib;
};

} // namespace

// A second window's write waits for the first one's lock instead of failing at once; a lock
// held on past the wait is named as the library being in use.
TEST_F(LibraryFaults, ALockIsWaitedForAndALockHeldOnIsNamed)
{
    makeLibrary();
    {
        ForeignLock lock(library());
        ASSERT_TRUE(lock.held());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            lock.release();
        });
        EXPECT_TRUE(m_lib->addParam(platform(20).get(), false));
        release.join();
    }
    EXPECT_EQ(rowsIn(library(), "WorkBench"), 16);
    EXPECT_NE(m_lib->find(WorkBench, platform(20)->rowKey()), nullptr);

    ForeignLock lock(library());
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(m_lib->checkLibrary(), DatabaseState::InUse);
    lock.release();
    EXPECT_EQ(m_lib->checkLibrary(), DatabaseState::Fine);
}

// Cut short, zeroed or random at its start, or 4 KB of random bytes in its middle: the file is
// named as damaged, takes no writes while kept, and is replaced only through the request, which
// keeps it whole under a new name.
TEST_F(LibraryFaults, ADamagedLibraryIsNamedTakesNoWritesAndIsKeptAsideWhenReplaced)
{
    const struct {
        const char* name;
        int kind; // 0 cut to half, 1 first page zeroed, 2 random from the start, 3 4 KB random in the middle
    } cases[] = {{"cut", 0}, {"zeroed", 1}, {"random", 2}, {"middle", 3}};
    std::mt19937 rng(151);
    for (const auto& c : cases) {
        QFile::remove(library());
        delete bvk::ParamLibManager::instance();
        m_lib = bvk::ParamLibManager::instance();
        makeLibrary();
        QByteArray bytes = bytesOf(library());
        ASSERT_GE(bytes.size(), 3 * 4096) << c.name;
        const int middle = (bytes.size() / 2) & ~4095;
        auto randomize = [&](int from, int n) {
            for (int i = from; i < from + n; ++i)
                bytes[i] = char(rng());
        };
        if (c.kind == 0)
            bytes.truncate(bytes.size() / 2);
        else if (c.kind == 1)
            bytes.replace(0, 4096, QByteArray(4096, '\0'));
        else if (c.kind == 2)
            randomize(0, bytes.size());
        else
            randomize(middle, 4096);
        putBytes(library(), bytes);

        EXPECT_EQ(m_lib->checkLibrary(), DatabaseState::Damaged) << c.name;
        EXPECT_FALSE(m_lib->addParam(platform(30).get(), false)) << c.name;
        EXPECT_FALSE(m_lib->removeParam(WorkBench, platform(3)->rowKey())) << c.name;
        EXPECT_EQ(bytesOf(library()), bytes) << c.name;

        QString aside;
        ASSERT_TRUE(m_lib->replaceDamagedLibrary(aside)) << c.name;
        EXPECT_EQ(bytesOf(aside), bytes) << c.name;
        EXPECT_EQ(QFileInfo(aside).absolutePath(), QFileInfo(library()).absolutePath());
        EXPECT_EQ(m_lib->checkLibrary(), DatabaseState::Fine) << c.name;
        EXPECT_EQ(rowsIn(library(), "WorkBench"), 1) << c.name;
        EXPECT_TRUE(m_lib->addParam(platform(31).get(), false)) << c.name;
        QFile::remove(aside);
    }
}

// A library file of 0 bytes (a write that never began) is a missing one: made anew.
TEST_F(LibraryFaults, ALibraryOfZeroBytesIsMadeAnewWithTheStarterSets)
{
    putBytes(library(), QByteArray());
    EXPECT_EQ(gf_databaseState(library()), DatabaseState::Empty);
    ASSERT_TRUE(m_lib->ensureLibrary());
    EXPECT_EQ(m_lib->checkLibrary(), DatabaseState::Fine);
    EXPECT_EQ(rowsIn(library(), "WorkBench"), 1);
    m_lib->loadType(WorkBench, true);
    ParamNameList names;
    m_lib->listNames(names, WorkBench);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.front().second, gf_starterSetName(WorkBench));
}

// The count an import gives is the sets the file took: all of them after a lock that was let go
// in time, the replacements the user agreed to, none into a damaged library.
TEST_F(LibraryFaults, AnImportCountsOnlyTheSetsTheLibraryTook)
{
    makeLibrary();
    auto incoming = [](int from, int n) {
        ParamKeyList sets;
        for (int i = from; i < from + n; ++i) {
            std::unique_ptr<bvk::BenchParam> set = platform(i);
            const std::string key = set->rowKey();
            sets.append(key, std::move(set));
        }
        return sets;
    };
    ParamKeyList sets = incoming(12, 22); // 12, 13 held; 20 new
    const ParamDecisions decisions = {{platform(12)->rowKey(), true}, {platform(13)->rowKey(), false}};
    {
        ForeignLock lock(library());
        ASSERT_TRUE(lock.held());
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            lock.release();
        });
        EXPECT_EQ(m_lib->importParams(sets, WorkBench, decisions), 21);
        release.join();
    }
    EXPECT_EQ(rowsIn(library(), "WorkBench"), 1 + 14 + 20);

    QByteArray bytes = bytesOf(library());
    bytes.truncate(bytes.size() / 2);
    putBytes(library(), bytes);
    ASSERT_EQ(m_lib->checkLibrary(), DatabaseState::Damaged);
    ParamKeyList more = incoming(100, 20);
    EXPECT_EQ(m_lib->importParams(more, WorkBench, {}), 0);
    EXPECT_EQ(bytesOf(library()), bytes);
}

// A table whose later page is damaged after the start's check: the sets read before the break
// are listed, the user is told how many, and the file takes no writes from then on.
TEST_F(LibraryFaults, ATableThatBreaksOffIsToldKeepsWhatWasReadAndTakesNoWrites)
{
    ASSERT_TRUE(m_lib->ensureLibrary());
    for (int n = 0; n < 40; ++n)
        ASSERT_TRUE(m_lib->addParam(platform(n).get(), false));
    ASSERT_EQ(m_lib->checkLibrary(), DatabaseState::Fine);
    delete bvk::ParamLibManager::instance();

    // The file's last page, zeroed: the leaf the last platforms went into, beyond the table's first.
    QByteArray bytes = bytesOf(library());
    ASSERT_GE(bytes.size(), 4 * 4096);
    bytes.replace(bytes.size() - 4096, 4096, QByteArray(4096, '\0'));
    putBytes(library(), bytes);

    m_lib = bvk::ParamLibManager::instance();
    QSignalSpy messages(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
    ParamNameList sets;
    m_lib->listParams(sets, WorkBench);
    EXPECT_GT(sets.size(), 1u);
    EXPECT_LT(sets.size(), 41u);
    // Beside the notice of the fixture's values out of range, one names the table and the count.
    int told = 0;
    for (const QList<QVariant>& m : messages) {
        const QString text = m.front().toString();
        told += text.contains(QStringLiteral("WorkBench")) && text.contains(QStringLiteral(" %1 ").arg(sets.size()));
    }
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(m_lib->addParam(platform(99).get(), false));
    EXPECT_EQ(bytesOf(library()), bytes);
}
