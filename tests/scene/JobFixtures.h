#pragma once

// The layout document's background jobs without a progress window: the starters wait in their
// own event loop, the hub's signals are watched instead, and a job hook can cancel mid-job.

#include "foundation/TaskRunners.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/scene/WidgetApp.h"

#include <QThread>

#include <atomic>

class JobTest : public Document
{
protected:
    bvk::SynchMP* hub = nullptr;
    std::atomic<bool> begun{false};
    uint64_t jobsBefore = 0;

    void SetUp() override
    {
        gf_ensureWidgetApplication();
        Document::SetUp();
        hub = bvk::SynchMP::instance();
        hub->cancelled = false;
        SliceSettings::instance().cpu_core = 1;
        QObject::connect(hub, &bvk::SynchMP::begin, [this] { begun = true; });
        jobsBefore = gf_backgroundJobsStarted();
    }
    void TearDown() override
    {
        Layout3D::setJobHook(nullptr);
        QObject::disconnect(hub, &bvk::SynchMP::begin, nullptr, nullptr);
        hub->cancelled = false;
        Document::TearDown();
    }
    uint64_t jobsStarted() const { return gf_backgroundJobsStarted() - jobsBefore; }
    // Cancels from the job's first item once the progress has started (which clears the flag);
    // items counts the items done.
    void cancelAfterFirstItem(std::atomic<int>& items)
    {
        Layout3D::setJobHook([this, &items](int) {
            while (!begun)
                QThread::yieldCurrentThread();
            if (items++ == 0)
                hub->cancelled = true;
        });
    }
};
