#pragma once
// Fatal errors of the host process: a terminate handler and a handler of the fatal signals
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE) that log the error, write an error report, tell the user and
// can restart the host program through a generated /bin/sh script, optionally with the
// calibration set that was current.
//
// The signal handler does only async-signal-safe work: everything it needs (paths, the script's
// fixed text, the closing text, the time-zone offset) is prepared beforehand by
// PrepareCrashHandling, and at the crash it only formats numbers into fixed buffers, opens,
// write()s and closes files and spawns the script. It takes no lock: each file is written with
// one write() per line, opened for appending. After it the process dies of the signal, so the
// system still writes a core file where it allows one.
#include <csignal>
#include <cstdint>

namespace lw {

// The crash handling options (group DebugOptions/ErrorHandling). Until the options file is read
// the built-in defaults hold, so a restart is prepared by default.
struct SLWErrorHandlingOptions {
  int32_t CatchUnhandled = 1;              // install the handlers at start
  int32_t SaveErrorDump = 1;               // above 0: write the error report, its kind
  int32_t ShowErrorMessage = 0;            // tell the user
  int32_t AutoRestartOnError = 1;          // restart the host program through the script
  int32_t AutoRestartDelay = 2000;         // milliseconds before the restart (0 .. 60,000)
  int32_t LoadLastCalibOnAutoRestart = 1;  // pass the current calibration-set file
};
extern SLWErrorHandlingOptions GlobalErrorHandlingOptions;

// The terminate handler: tells the user "terminate function" and returns (the runtime aborts).
void OnTerminate();
// The fatal-signal filter, on the failing thread: log line, error report, message, restart
// script. Result 1: the process is to end.
int OnUnhandledException(int signal, siginfo_t* info, void* context);

// Builds what the handlers need from the options, the host program's path and the time zone.
// InstallCrashHandlers calls it; call it again when the options change.
void PrepareCrashHandling();
// Installs both handlers (the signal handler on an alternate stack of the calling thread),
// saving the previous terminate handler and, behind *savedFilter, the previous signal actions.
// Installing again only prepares again. 1 installed.
int InstallCrashHandlers(void (**savedTerminate)(), void** savedFilter);
// Puts the saved handler and signal actions back and clears both words; nothing when
// *savedFilter is null.
void RestoreCrashHandlers(void (**savedTerminate)(), void** savedFilter);

// Whether the filter starts the restart script it wrote (on by default). Programs that crash on
// purpose, as tests do, switch it off: the script is still written, but not run. A host that
// only loads the library does the same with a non-empty environment variable
// LUMACORE_TEST_NO_RESTART, read when the handlers are prepared.
void SetCrashRestartStart(bool start);

// Fills buffer (at least 32 bytes) with the local time as the handler formats it:
// "yymmdd hh:mm:ss:mmm" (stamp) or "yymmdd_hhmmss" (file). Async-signal-safe. Returns the length.
size_t FormatCrashTime(char* buffer, bool forFileName);

}  // namespace lw
