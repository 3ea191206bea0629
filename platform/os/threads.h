#pragma once
// Threads with readable exit codes. A thread handle is signalled when the thread has ended.
#include <cstdint>

#include "platform/os/types.h"

namespace lwos {

using THREAD_START_ROUTINE = uint32_t (*)(void* parameter);

// Starts a thread running routine(parameter); its return value is the exit code. Returns the
// thread handle (waitable, signalled at the end) and writes the thread id; null on failure.
HANDLE CreateThread(THREAD_START_ROUTINE routine, void* parameter, uint32_t* threadId);

uint32_t GetCurrentThreadId();
uint32_t GetThreadId(HANDLE thread);

// STILL_ACTIVE while the thread runs, else its exit code. False for a handle that is no thread.
bool GetExitCodeThread(HANDLE thread, uint32_t* exitCode);

// Linux cannot kill one thread of a process safely. The thread is abandoned instead: its handle
// becomes signalled at once with the given exit code (76 by the core's convention), the thread
// goes on detached, and whatever it still returns is ignored. Everything such a thread may touch
// must be kept alive by shared ownership.
bool TerminateThread(HANDLE thread, uint32_t exitCode);

// Priorities are best effort; failures are ignored.
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
bool SetThreadPriority(HANDLE thread, int priority);

void Sleep(uint32_t milliseconds);

}  // namespace lwos
