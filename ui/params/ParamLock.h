#pragma once

#include <QString>

// Who may change the parameter library: project sets ("#" names) never by hand, and in the
// dental scenario only the administrator. GUI thread only.

// Set by the code that opens a project while it runs, so its project sets raise no warning.
void gf_setProjectOpening(bool opening);
bool gf_projectOpening();
// The error that project sets cannot be changed by hand; nothing while a project is being opened.
void gf_warnParamLocked();
// In the dental scenario (UiSettings::dest_appl 1) asks the administrator password, checked
// against the verifier BufferSettings::param_lock, with the hint below; true when the change may
// go on.
bool gf_unlockParamLibrary();
// What the password prompt adds: that a print needs no change of the library, and where the
// scenario is left.
QString gf_paramLockHint();
