#include "app/SingletonAppUI.h"

#include "app/platform/InstancePlatform.h"
#include "foundation/UiSettings.h"
#include "ui/kit/DialogAnswers.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>

namespace {

bool& runningFlag()
{
    static bool running = false;
    return running;
}

// type 1 warning, 2 critical; yesNo offers Yes and No, else OK. True for Yes (or OK).
bool askBox(int type, const QString& text, bool yesNo)
{
    const QString title = type == 2 ? QCoreApplication::translate("SingletonAppUI", "错误")
                                    : QCoreApplication::translate("SingletonAppUI", "警告");
    if (const DialogAnswerHook& hook = gf_dialogAnswerHook()) {
        DialogRequest request;
        request.ask = yesNo ? DialogAsk::Confirm : DialogAsk::Message;
        request.text = text;
        request.type = type;
        return hook(request).accept;
    }
    if (type == 2)
        return QMessageBox::critical(nullptr, title, text, QMessageBox::Ok) == QMessageBox::Ok;
    const QMessageBox::StandardButtons buttons = yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    return QMessageBox::warning(nullptr, title, text, buttons) == (yesNo ? QMessageBox::Yes : QMessageBox::Ok);
}

} // namespace

bool gf_alreadyRunning()
{
    return runningFlag();
}

bool gf_firstInstance()
{
    return !runningFlag();
}

void gf_setAlreadyRunning(bool running)
{
    runningFlag() = running;
}

InstanceClaim gf_claimInstance(const QString& name, QObject* parent)
{
    InstanceClaim claim;
    claim.socket = new QLocalSocket(parent);
    claim.lock = new QLockFile(gf_instanceLockPath(name));
    // A live first instance holds the lock however long it runs; a killed one leaves a lock
    // whose process is gone, which counts as free.
    claim.lock->setStaleLockTime(0);
    if (!claim.lock->tryLock(0)) {
        // Another instance holds the lock, ready or still starting: either way it is first.
        claim.running = true;
        claim.socket->connectToServer(name, QIODevice::ReadWrite);
        if (claim.socket->waitForConnected(500)) {
            claim.socket->write("ACTIVATE", 8);
            claim.socket->flush();
        }
        return claim;
    }
    // Only the lock holder may clear a socket name a killed instance left behind.
    QLocalServer::removeServer(name);
    claim.server = new QLocalServer(parent);
    claim.server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!claim.server->listen(name))
        qDebug() << "Failed to create Singleton Application";
    return claim;
}

SingletonAppUI::SingletonAppUI(int& argc, char** argv, const QString& title) : QApplication(argc, argv)
{
    const InstanceClaim claim = gf_claimInstance(gf_userInstanceName(title), nullptr);
    m_socket = claim.socket;
    m_server = claim.server;
    m_lock = claim.lock;
    runningFlag() = claim.running;
}

SingletonAppUI::~SingletonAppUI()
{
    delete m_socket;
    delete m_server;
    delete m_lock;
}

bool promptAlreadyRunning(bool refuse, bool offerKill)
{
    if (UiSettings::instance().multi_app || !runningFlag())
        return false;
    if (refuse && offerKill) {
        if (askBox(1, QCoreApplication::translate("SingletonAppUI", "程序已经在运行了，是否强制终止原程序进程后重新启动？"),
                   true)) {
            gf_killProcessByName(QCoreApplication::applicationFilePath());
            return false;
        }
    }
    if (refuse) {
        askBox(2,
               QCoreApplication::translate("SingletonAppUI",
                                           "程序已经在运行了，请勿重新开启！如果是重启状态，请稍等软件完全退出后再重试"),
               false);
        return true;
    }
    return !askBox(1, QCoreApplication::translate("SingletonAppUI", "程序已经在运行了，是否仍然启动新程序进程？"), true);
}
