/*
 * Gives the single-instance check its per-user names and finds or ends another process through
 * /proc. The lock path is derived from the socket name, so both follow the same choice of folder,
 * and the kill relies on the process search.
 */
#include "app/platform/InstancePlatform.h"

#include "foundation/PathHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

QString gf_userInstanceName(const QString& title)
{
    // Title "App" and user 1000 give App-1000, or /run/user/1000/App-1000 when that is the runtime
    // folder.
    const QString base = title + QStringLiteral("-") + QString::number(static_cast<qulonglong>(getuid()));
    // The user's own runtime folder (mode 0700): nobody else can leave a socket or lock there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !QDir(runtime).exists())
        return base;
    return QDir(runtime).filePath(base);
}

QString gf_instanceLockPath(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name + QStringLiteral(".lock");
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

namespace {

QString programNameOf(const QString& pidDir)
{
    // The link of another user's process usually cannot be read; comm then gives the name, which
    // the kernel cuts to 15 characters.
    const QString exe = QFileInfo(pidDir + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty()) {
        QString name = QFileInfo(exe).fileName();
        // A replaced program file reads "name (deleted)".
        const QString deleted = QStringLiteral(" (deleted)");
        if (name.endsWith(deleted))
            name.chop(deleted.size());
        return name;
    }
    QFile comm(pidDir + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

pid_t gf_findProcessByName(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const pid_t self = getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const long pid = entry.toLong(&ok);
        // Folders such as "sys" are no process and fail the number conversion; this process is
        // left out too.
        if (!ok || pid <= 0 || pid == self)
            continue;
        if (programNameOf(QStringLiteral("/proc/") + entry) == name)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

bool gf_killProcessByName(const QString& path)
{
    const pid_t pid = gf_findProcessByName(gf_fileName(path));
    // A pid of 0 must not reach kill, which would then signal this process's whole group.
    return pid != 0 && ::kill(pid, SIGKILL) == 0;
}
