#pragma once

// What the single-instance check and the kill offer need of the system: a per-user name for
// the local server, the lock file that decides which start is first, and finding and ending
// another process of this program through /proc.

#include <QString>

#include <sys/types.h>

// The server name of this user: title, a dash and the numeric user id, as a path in the user's
// runtime folder when there is one, so that another user's instance never answers nor blocks.
QString gf_userInstanceName(const QString& title);
// The lock file beside the local socket of name (a plain name's socket lies in the temporary
// folder).
QString gf_instanceLockPath(const QString& name);

// Process id of the first other process (never this one) whose program name equals name
// exactly; 0 when none. The program name is the file name of /proc/<pid>/exe, else comm.
pid_t gf_findProcessByName(const QString& name);
// Ends the process found for the file name of path with SIGKILL; true when it was signalled.
bool gf_killProcessByName(const QString& path);
