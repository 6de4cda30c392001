/*
 * Checks what a crashing process leaves behind by crashing forked children and inspecting the
 * remains from the surviving parent. Each child installs the handler with a dump folder and a
 * callback, then faults, and the parent collects its stderr and wait status. The tests then read
 * the dump folder, which lies in a temporary directory of its own so that files from another crash
 * cannot be counted. One test covers the dump text, callback and message for several kinds of
 * crash, the other the time encoded in the file name.
 */
#include "foundation/CrashHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Kept out of the sanitizers so the fault reaches the handler as a plain SIGSEGV.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughNull()
{
    // The pointer itself is volatile, so the compiler cannot assume it is null and drop or replace
    // the store.
    volatile int* volatile p = nullptr;
    *p = 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("address", "undefined"))) int recurseForever(volatile int depth)
{
    // The volatile array makes every frame take at least 512 bytes, and reading it after the call
    // keeps the recursion from becoming a loop that never exhausts the stack.
    volatile char pad[512];
    pad[0] = char(depth);
    return recurseForever(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

void abortNow()
{
    std::abort();
}

struct Case
{
    const char* what;
    void (*crash)();
    int signal;
    const char* name;
    // Passed to gf_setCrashMessage in the child, and also the expected answer to whether the
    // message shows up on stderr.
    bool message;
};

struct ChildResult
{
    int status = 0;
    std::string stderrText;
};

// Forks a child that installs the handler, optionally silences the message and crashes.
ChildResult runChild(const Case& c, const QString& dumpDir, const QString& marker)
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    // Encoded before the fork, so the callback only has to open and close a file while the process
    // is crashing.
    const QByteArray markerPath = QFile::encodeName(marker);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], STDERR_FILENO);
        gf_installCrashHandler(dumpDir, [markerPath] {
            const int fd = open(markerPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                close(fd);
        });
        gf_setCrashMessage(c.message);
        c.crash();
        // Reached only if the crash function returns. The child then exits normally and the
        // WIFSIGNALED check fails, instead of a second copy of the test run carrying on.
        _exit(0);
    }
    // The parent must drop its own write end, or read would never report end of file. Draining the
    // pipe before waitpid also keeps a child with much output from blocking on a full pipe.
    close(pipeFds[1]);
    ChildResult result;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        result.stderrText.append(buffer, size_t(n));
    close(pipeFds[0]);
    EXPECT_EQ(waitpid(pid, &result.status, 0), pid);
    return result;
}

TEST(CrashHandler, ChildLeavesOneDumpAndDiesOfItsSignal)
{
    const Case cases[] = {
        {"null pointer write", writeThroughNull, SIGSEGV, "SIGSEGV", true},
        {"abort without message", abortNow, SIGABRT, "SIGABRT", false},
        {"stack overflow", [] { recurseForever(0); }, SIGSEGV, "SIGSEGV", true},
    };
    // Seventeen digits are yyyyMMddHHmmsszzz: 4 + 2 + 2 + 2 + 2 + 2 + 3.
    const QRegularExpression dumpName("^\\d{17}\\.dmp$");
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString dumpDir = dir.filePath("dump");
        const QString marker = dir.filePath("callback-ran");
        const ChildResult child = runChild(c, dumpDir, marker);

        // The handler must let the signal kill the process after writing the dump, as an ordinary
        // exit would hide the crash from the parent.
        ASSERT_TRUE(WIFSIGNALED(child.status)) << c.what << " status " << child.status << "\n" << child.stderrText;
        EXPECT_EQ(WTERMSIG(child.status), c.signal) << c.what;

        const QStringList dumps = QDir(dumpDir).entryList(QDir::Files);
        ASSERT_EQ(dumps.size(), 1) << c.what << " " << dumps.join(",").toStdString();
        EXPECT_TRUE(dumpName.match(dumps[0]).hasMatch()) << dumps[0].toStdString();
        QFile dump(dumpDir + "/" + dumps[0]);
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        const QByteArray text = dump.readAll();
        EXPECT_TRUE(text.contains(QByteArray("signal: ") + QByteArray::number(c.signal) + " (" + c.name + ")")) << text.constData();
        EXPECT_TRUE(text.contains("address: 0x")) << c.what;
        // The heading's own line feed is subtracted, so a heading and two frame lines give 3 - 1 =
        // 2.
        const int frames = text.mid(text.indexOf("backtrace:\n")).count('\n') - 1;
        EXPECT_GE(frames, 2) << c.what << "\n" << text.constData();

        EXPECT_TRUE(QFile::exists(marker)) << c.what;
        const bool told = child.stderrText.find("软件崩溃信息已经记录，请向技术人员提交崩溃文件以获得支持") != std::string::npos;
        EXPECT_EQ(told, c.message) << c.what << "\n" << child.stderrText;
    }
}

TEST(CrashHandler, DumpNameIsTheLocalTimeOfTheCrash)
{
    QTemporaryDir dir;
    const QString dumpDir = dir.filePath("dump");
    // A second of slack on both sides of the crash.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const Case c{"null pointer write", writeThroughNull, SIGSEGV, "SIGSEGV", false};
    runChild(c, dumpDir, dir.filePath("m"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QStringList dumps = QDir(dumpDir).entryList(QDir::Files);
    ASSERT_EQ(dumps.size(), 1);
    const QDateTime stamp = QDateTime::fromString(dumps[0].left(17), "yyyyMMddHHmmsszzz");
    ASSERT_TRUE(stamp.isValid()) << dumps[0].toStdString();
    EXPECT_LE(before, stamp);
    EXPECT_LE(stamp, after);
}

} // namespace
