#pragma once

// The one-button processing run as the progress window sees it. Its state is the dental job's
// settings record (active flag auto_job, the exec_* step switches, the step counter), so that
// the layout control, the main window and the progress window share one truth. GUI thread only.

#include <cstdint>

struct DentSettings;

class AutoProcessRun {
public:
    // Steps are counted from 0; the slice control's step is the last.
    static constexpr uint8_t kLastStep = 8;

    static DentSettings& state();
    static bool isActive();
    static uint8_t currentStep();
    // Active, step 0, and the progress hub's clock starts now, so that it counts the whole run.
    static void start();
    // Whether job (numbered by gf_backgroundJobsStarted) was started during the last run: from
    // its start to its end.
    static bool holdsJob(uint64_t job);
    // Clears the active flag; the step switches and the counter stay. Jobs started so far
    // belong to the run.
    static void end();
};
