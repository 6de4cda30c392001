#pragma once

#include <QString>

#include <csignal>
#include <functional>

// Installs handlers for SIGSEGV, SIGABRT, SIGFPE, SIGILL and SIGBUS that write a text dump
// (signal, address, backtrace) named "yyyyMMddHHmmsszzz.dmp" into dumpFolder, run the callback,
// report the crash on standard error and re-raise the signal, so the process still dies of it.
void gf_installCrashHandler(const QString& dumpFolder, const std::function<void()>& callback);

// Switches the crash message on standard error on or off.
void gf_setCrashMessage(bool on);

// The signal handler itself; uses only async-signal-safe calls apart from the callback.
void gf_writeCrashDump(int signal, siginfo_t* info, void* context);
