#include "foundation/BusyWait.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// The job ends on its own thread: the wait on the GUI thread sees the flag it clears there and
// keeps delivering events meanwhile.
TEST(BusyWait, JobThreadClearsTheFlagWhileTheGuiThreadWaits)
{
    // The binary's other suites keep one application for the whole run; a second one would
    // leave them without any once it is gone.
    int argc = 1;
    char name[] = "busywait";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    UiSettings::instance().jobRunning = true;
    GlSettings::instance().sceneBusy = true;
    std::atomic<bool> delivered{false};
    std::atomic<bool> release{false};
    QObject context;
    std::thread job([&] {
        while (!release.load())
            std::this_thread::yield();
        GlSettings::instance().sceneBusy = false;
        UiSettings::instance().jobRunning = false;
    });
    // Runs only from inside the wait: the job may end once an event got through.
    QMetaObject::invokeMethod(&context, [&] {
        delivered = true;
        release = true;
    }, Qt::QueuedConnection);
    gf_waitWhileBusy();
    job.join();
    EXPECT_TRUE(delivered.load());
    EXPECT_FALSE(UiSettings::instance().jobRunning.load());
    EXPECT_FALSE(GlSettings::instance().sceneBusy.load());
}
