// One instance per user: whole program starts as separate processes (offscreen), the claim on
// the lock and the socket, and finding and ending a process by its program name.

#include "../ui/kit/KitTestApp.h"

#include "app/SingletonAppUI.h"
#include "app/platform/InstancePlatform.h"
#include "foundation/UiSettings.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/state/AppState.h"
#include "ui/kit/ComboFills.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// The refusal as the started program prints it: "ASK ", the dialog type 2, then the message. The
// process tests look for the whole line, or for "ASK 2" alone to show that no such question came
// up; the prompt test rebuilds the line from a dialog request.
const char* const kRefusal = "ASK 2 程序已经在运行了，请勿重新开启！如果是重启状态，请稍等软件完全退出后再重试";

// Takes 12 hex digits of a random UUID, so the lock and socket names of one test cannot meet those
// of another test, of a parallel run or of an installed program.
QString uniqueTitle()
{
    return QStringLiteral("LamTest ") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A killed start leaves its socket and lock in the user's runtime folder; the test removes them.
struct InstanceFilesCleanup {
    QString name;
    // Must run after the processes are gone, so the tests declare this object before their Start
    // objects: locals are destroyed in reverse order.
    ~InstanceFilesCleanup()
    {
        QFile::remove(gf_instanceLockPath(name));
        QLocalServer::removeServer(name);
    }
};

// One start of the program in its own folder.
class Start {
public:
    // Launches the program at once and does not wait for it, so two objects in a row give two
    // overlapping starts. Call started() to learn how the launch went.
    Start(const QString& folder, const QString& title, const QString& mode = QStringLiteral("stay"))
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The offscreen platform leaks its screen when the application object goes (the
        // windowed run in MainWindowGlTest checks the program's own leaks).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Appended after the caller's own options, which stay in force; sanitizer options are
        // separated by colons and a later one overrides an earlier one.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        // The environment has to be set before start(), since a running process no longer takes
        // it.
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(LAM_START_PROBE), {folder, title, mode});
    }
    ~Start()
    {
        // Ends a program that a failed assertion left running, so it does not outlive the test or
        // keep the lock. The wait is bounded at 30 seconds.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    // Reads until the window is up or the process ended; true when the window came up.
    bool started()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000) {
            // Output is collected in m_out over all reads, so a marker split between two reads is
            // still found and out() can show the whole text later.
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            if (m_out.contains(QLatin1String("STARTED")))
                return true;
            if (m_process.state() == QProcess::NotRunning) {
                // The process may have written its last lines between the read above and the state
                // check, so the pipe is read once more before deciding.
                m_out += QString::fromUtf8(m_process.readAllStandardOutput());
                return m_out.contains(QLatin1String("STARTED"));
            }
            // Returns early when output arrives. It also lets QProcess notice the end of the
            // process, as no event loop runs here.
            m_process.waitForReadyRead(200);
        }
        return false;
    }
    // Waits for the end; the exit code, -1 when it did not end normally.
    int finished()
    {
        // Returns at once when started() has already seen the process end; the exit status and
        // code remain readable.
        m_process.waitForFinished(120000);
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    void killHard()
    {
        // On Unix this is SIGKILL: the program gets no chance to tidy up, so its lock file and
        // socket stay behind as after a crash.
        m_process.kill();
        m_process.waitForFinished(30000);
    }
    QString out() const { return m_out; }
    // Not const, because reading drains the channel: a second call returns just what was written
    // since.
    QString err() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_out;
};

// Makes a program folder with a config subfolder. With multi set it also writes the setting that
// allows several instances; the file is closed, and so flushed, before the caller can start a
// process on the folder.
QString folderIn(const QTemporaryDir& dir, const char* name, bool multi = false)
{
    const QString folder = dir.filePath(QLatin1String(name));
    QDir().mkpath(folder + QStringLiteral("/config"));
    if (multi) {
        QFile cfg(folder + QStringLiteral("/config/mutable.cfg"));
        cfg.open(QIODevice::WriteOnly);
        cfg.write("ui_multi_app=1\n");
    }
    return folder;
}

} // namespace

TEST(SingleInstance, SecondStartIsRefusedUnlessSeveralAreAllowedAndAKilledFirstFreesTheName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString title = uniqueTitle();
    const InstanceFilesCleanup cleanup{gf_userInstanceName(title)};
    const QString refusal = QString::fromUtf8(kRefusal);
    {
        // The inner block ends the processes before the cleanup object removes their files and
        // before the temporary folder goes.
        Start first(folderIn(dir, "a"), title);
        ASSERT_TRUE(first.started()) << first.out().toStdString() << first.err().toStdString();
        EXPECT_FALSE(first.out().contains(QLatin1String("ASK 2")));

        // Another folder but the same title: the refusal goes by the instance name, not by where
        // the program's files lie.
        Start second(folderIn(dir, "b"), title);
        // False here means that the process ended without ever printing STARTED, and exit code 0
        // shows that a refusal counts as a normal end.
        EXPECT_FALSE(second.started());
        EXPECT_EQ(second.finished(), 0) << second.err().toStdString();
        EXPECT_TRUE(second.out().contains(refusal)) << second.out().toStdString();

        // The first instance is still running, so this start gets through on its ui_multi_app
        // setting alone.
        Start several(folderIn(dir, "c", true), title);
        EXPECT_TRUE(several.started()) << several.out().toStdString();
        EXPECT_FALSE(several.out().contains(QLatin1String("ASK 2")));
        several.killHard();

        // Leaves the first instance's lock without a living holder. The next start, which does not
        // allow several instances, must take the name over without asking.
        first.killHard();
        Start after(folderIn(dir, "d"), title);
        EXPECT_TRUE(after.started()) << after.out().toStdString() << after.err().toStdString();
        EXPECT_FALSE(after.out().contains(QLatin1String("ASK 2")));
    }
}

TEST(SingleInstance, TwoStartsAtOnceLeaveOneRunning)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString title = uniqueTitle();
    const InstanceFilesCleanup cleanup{gf_userInstanceName(title)};
    Start one(folderIn(dir, "a"), title);
    Start two(folderIn(dir, "b"), title);
    // Both processes were launched by their constructors, so waiting for them one after the other
    // does not decide which one wins.
    const bool oneUp = one.started();
    const bool twoUp = two.started();
    EXPECT_NE(oneUp, twoUp) << one.out().toStdString() << "|" << two.out().toStdString();
    // Either process may win the race, so the loser is picked from the result.
    Start& refused = oneUp ? two : one;
    EXPECT_EQ(refused.finished(), 0);
    EXPECT_TRUE(refused.out().contains(QString::fromUtf8(kRefusal)));
}

TEST(SingleInstance, AnotherUsersInstanceDoesNotBlock)
{
    // Another user's first instance: its socket and held lock under its own user id.
    const QString title = uniqueTitle();
    const QString mine = gf_userInstanceName(title);
    const InstanceFilesCleanup cleanup{mine};
    // Pins the name format, title, dash and user id, because the other user's name below is put
    // together by hand in the same form.
    EXPECT_TRUE(mine.endsWith(title + QStringLiteral("-") + QString::number(getuid()))) << mine.toStdString();
    // The id need not belong to a real account; it only has to make the name differ from this
    // user's.
    const QString theirs = title + QStringLiteral("-") + QString::number(getuid() + 1);
    QLocalServer other;
    ASSERT_TRUE(other.listen(theirs));
    QLockFile otherLock(gf_instanceLockPath(theirs));
    ASSERT_TRUE(otherLock.tryLock(0));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Start start(folderIn(dir, "a"), title);
    EXPECT_TRUE(start.started()) << start.out().toStdString();
    EXPECT_FALSE(start.out().contains(QLatin1String("ASK 2")));
}

TEST(SingleInstance, StaleSocketIsReplacedOnlyByTheLockHolder)
{
    const QString name = gf_userInstanceName(uniqueTitle());
    const InstanceFilesCleanup cleanup{name};
    // On Unix QLocalServer places a relative name in the temporary folder and takes an absolute
    // one as it is, so the path is worked out the same way here.
    const QString socketPath = QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
    // A socket file a killed instance left behind.
    {
        // A plain file is enough, since binding a socket fails on any existing path.
        QFile stale(socketPath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    {
        // The lock is held by another live instance (here: this process's own lock object).
        QLockFile held(gf_instanceLockPath(name));
        ASSERT_TRUE(held.tryLock(0));
        QObject owner;
        const InstanceClaim claim = gf_claimInstance(name, &owner);
        EXPECT_TRUE(claim.running);
        EXPECT_EQ(claim.server, nullptr);
        // Without the lock the claim must leave the file alone: it could be the live holder's
        // socket, and removing it would cut that instance off from later starts.
        EXPECT_TRUE(QFileInfo::exists(socketPath));
        // The caller releases the claim's lock object; deleting a null pointer does nothing.
        delete claim.lock;
    }
    {
        QObject owner;
        // The lock held above was released at the end of its block, so this claim gets it and may
        // replace the stale file.
        const InstanceClaim claim = gf_claimInstance(name, &owner);
        EXPECT_FALSE(claim.running);
        ASSERT_NE(claim.server, nullptr);
        EXPECT_TRUE(claim.server->isListening());
        // A later start reaches it and says ACTIVATE.
        QLocalSocket later;
        later.connectToServer(name);
        ASSERT_TRUE(later.waitForConnected(2000));
        later.write("ACTIVATE", 8);
        later.flush();
        // Client and server share this thread with no event loop running, so the connection has to
        // be fetched by an explicit wait.
        ASSERT_TRUE(claim.server->waitForNewConnection(2000));
        QLocalSocket* peer = claim.server->nextPendingConnection();
        // The bytes may already be there, and waiting then would run into the timeout for data
        // that never follows.
        ASSERT_TRUE(peer->bytesAvailable() > 0 || peer->waitForReadyRead(2000));
        EXPECT_EQ(peer->readAll(), QByteArray("ACTIVATE"));
        // The server goes before the lock, so the name is not free to claim while the old socket
        // still listens.
        delete claim.server;
        delete claim.lock;
    }
}

TEST(SingleInstance, KillMatchesTheExactProgramNameAndNeverThisProcess)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = QStringLiteral("lamsleep") + QString::number(getpid());
    const QString program = dir.filePath(name);
    // The copy keeps the execute permission and gives a harmless process whose program name
    // belongs to this test run, by way of the process id in it.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess sleeper;
    sleeper.start(program, {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted(10000));

    EXPECT_EQ(gf_findProcessByName(name), static_cast<pid_t>(sleeper.processId()));
    EXPECT_EQ(gf_findProcessByName(name.left(name.size() - 1)), 0); // no substring match
    EXPECT_EQ(gf_findProcessByName(QString()), 0);
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Not compared with 0, because another process of the same program may be running; only this
    // process must not be found.
    EXPECT_NE(gf_findProcessByName(self), getpid());

    // The folder differs from the real one on purpose: just the file name after the last slash is
    // matched.
    EXPECT_TRUE(gf_killProcessByName(QStringLiteral("/elsewhere/") + name));
    // Also reaps the child, so the last check does not meet a dead entry under the same name.
    EXPECT_TRUE(sleeper.waitForFinished(10000));
    EXPECT_EQ(sleeper.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(gf_killProcessByName(program));
}

TEST(SingleInstance, PromptRefusesOnlyWhenAnotherRunsAndSeveralAreNotAllowed)
{
    const struct {
        bool running, multi;
        bool stop;
        int asked;
    } cases[] = {{false, false, false, 0}, {true, true, false, 0}, {true, false, true, 1}};
    for (const auto& c : cases) {
        gf_setAlreadyRunning(c.running);
        UiSettings::instance().multi_app = c.multi;
        // A fresh recorder for each case, so the request count starts at zero.
        ScriptedDialogAnswers answers;
        EXPECT_EQ(promptAlreadyRunning(true, false), c.stop) << c.running << c.multi;
        // An assertion, because front() below must not be called on an empty list.
        ASSERT_EQ(static_cast<int>(answers.requests().size()), c.asked);
        if (c.asked) {
            EXPECT_EQ(answers.requests().front().type, 2);
            EXPECT_EQ(QStringLiteral("ASK 2 ") + answers.requests().front().text, QString::fromUtf8(kRefusal));
        }
    }
    // Without refusal the operator may start anyway.
    gf_setAlreadyRunning(true);
    UiSettings::instance().multi_app = false;
    {
        ScriptedDialogAnswers answers;
        answers.reply(true);
        // False means go on starting: the question was answered with yes.
        EXPECT_FALSE(promptAlreadyRunning(false, false));
    }
    // The flag is global to the process and would reach later tests.
    gf_setAlreadyRunning(false);
}

TEST(AppState, SupportScopeOffersSupportsOnlyAndPartsWithSupports)
{
    ComboItemMap map;
    // A leftover entry under a key the function does not use: a size of 2 afterwards shows that
    // the map is emptied before it is filled.
    map.insert(7, QStringLiteral("old"));
    gf_supportScopeOptions(map);
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(0), QString::fromUtf8("仅限支撑"));
    EXPECT_EQ(map.value(1), QString::fromUtf8("零件+支撑"));
}
