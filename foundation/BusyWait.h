#pragma once

// Waiting for the background work of the process (UiSettings::jobRunning) on the GUI thread.

// Processes pending events and sleeps 20 ms between looks while the flag is set; returns at
// once, processing nothing, when it is clear.
void gf_waitWhileBusy();

// True from the acceptance of a background job (gf_startBackgroundJob) until its work has
// returned, just before its finished signal: unlike gf_backgroundJobRunning, which follows the
// thread, it is false again by the time finished reaches another thread. Defined with the
// runners (TaskRunners.cpp).
bool gf_backgroundJobActive();
