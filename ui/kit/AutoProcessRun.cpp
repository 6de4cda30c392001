#include "ui/kit/AutoProcessRun.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"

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

void AutoProcessRun::start()
{
    state().auto_job = true;
    state().step = 0;
    bvk::SynchMP::instance()->startTime = QDateTime::fromMSecsSinceEpoch(gf_currentMSecs());
}

void AutoProcessRun::end()
{
    state().auto_job = false;
}
