/*
 * Keeps the run's flag and step in the shared settings record, and the number range of the
 * background jobs started during it in two file-level bounds.
 */
#include "ui/kit/AutoProcessRun.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"

#include <cstdint>

DentSettings& AutoProcessRun::state()
{
    return DentSettings::instance();
}

bool AutoProcessRun::isActive()
{
    return state().auto_job;
}

uint8_t AutoProcessRun::currentStep()
{
    return state().step;
}

namespace {
uint64_t s_firstJob = 0;
uint64_t s_lastJob = 0;
} // namespace

bool AutoProcessRun::holdsJob(uint64_t job)
{
    return s_firstJob != 0 && job >= s_firstJob && job <= s_lastJob;
}

void AutoProcessRun::start()
{
    s_firstJob = gf_backgroundJobsStarted() + 1;
    // Open until end() sets the real bound: with 5 jobs started before the run and 8 by its end,
    // it holds 6 to 8.
    s_lastJob = UINT64_MAX;
    state().auto_job = true;
    state().step = 0;
    bvk::SynchMP::instance()->startTime = QDateTime::fromMSecsSinceEpoch(gf_currentMSecs());
}

void AutoProcessRun::end()
{
    // A repeated end() must not stretch the range over jobs started after the run.
    if (state().auto_job)
        s_lastJob = gf_backgroundJobsStarted();
    state().auto_job = false;
}
