#pragma once
// Another process of this user as the process interface reaches it: a handle that is signalled
// when it ends, and its memory read and written in place.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/os/types.h"

namespace lwos {

// A handle of the process (a pidfd) that becomes signalled when the process ends; null (last
// error set) when there is no such process or it cannot be opened.
HANDLE OpenProcessHandle(uint32_t processId);

// Copies size bytes at address in the process into buffer (Read) or from buffer there (Write).
// The bytes moved go into *done; true only when all of them were. The kernel allows it for a
// process of the same user that this one may trace: under the Yama scope 1 a process that is no
// ancestor of the caller has to allow it first (AllowMemoryAccessBy).
bool ReadProcessMemory(uint32_t processId, uint64_t address, void* buffer, size_t size,
                       size_t* done);
bool WriteProcessMemory(uint32_t processId, uint64_t address, const void* buffer, size_t size,
                        size_t* done);

// Lets the process processId read and write this process's memory under the Yama scope 1 (a host
// program does this for the front end that drives the core it started). False when refused.
bool AllowMemoryAccessBy(uint32_t processId);

uint32_t GetCurrentProcessId();

}  // namespace lwos
