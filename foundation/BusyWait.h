#pragma once

// Waiting for the background work of the process (UiSettings::jobRunning) on the GUI thread.

// Processes pending events and sleeps 20 ms between looks while the flag is set; returns at
// once, processing nothing, when it is clear.
void gf_waitWhileBusy();
