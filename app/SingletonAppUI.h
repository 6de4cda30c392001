#pragma once

// The application object of Laminora6 and its single-instance check. The constructor decides
// whether another instance of this user runs: a lock file beside the per-user local socket
// decides which start is first (a lock left by a killed instance counts as free), a later start
// reaches the first over the socket and sends it "ACTIVATE", which the first does not act on.

#include <QApplication>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingletonAppUI : public QApplication {
public:
    SingletonAppUI(int& argc, char** argv, const QString& title);
    ~SingletonAppUI() override;

private:
    QLocalSocket* m_socket = nullptr;
    QLocalServer* m_server = nullptr;
    QLockFile* m_lock = nullptr;
};

// Another instance of this user runs (set by the SingletonAppUI constructor).
bool gf_alreadyRunning();
// This process is the first instance: it owns the undo index and the shared work folders. True
// unless a SingletonAppUI found another instance.
bool gf_firstInstance();

// Checks the name for the title and answers the first instance's part: holds the lock, removes
// a stale socket only then and listens. Used by the constructor; a test drives it on its own.
struct InstanceClaim {
    QLocalSocket* socket = nullptr;
    QLocalServer* server = nullptr;
    QLockFile* lock = nullptr;
    bool running = false;
};
InstanceClaim gf_claimInstance(const QString& name, QObject* parent);

// True when the start must stop. With the ui setting multi_app on, or no other instance, false.
// Otherwise: refuse and offerKill ask whether to end the other process (Yes ends it and goes
// on); refuse shows the critical "already running" message and stops; without refuse the
// operator may start anyway. The message boxes go through the kit's answer seam while a hook is
// installed (gf_setDialogAnswerHook).
bool promptAlreadyRunning(bool refuse, bool offerKill);
// For tests: sets the already-running flag as the constructor would.
void gf_setAlreadyRunning(bool running);
