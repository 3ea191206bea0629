#pragma once
// The process-wide file record: the calibration set loaded or saved last and the path of the
// core's log. Its owner-tagged lock serialises every append to the log, so lines written from
// different threads never interleave.
#include <cstddef>
#include <cstdint>

#include "platform/os/types.h"

namespace lw {

struct SLWCoreFiles {
  // Data part (528 bytes), copied and cleared as a whole.
  int32_t bCurrentSet;          // 1 once a calibration set was loaded or saved
  char strCurrentSetPath[260];  // full path of that set file
  int32_t tCurrentSetRequest;   // a word of the request that loaded or saved it
  char strLogPath[260];         // full path of the log file; empty means no log
  uint32_t szData;              // 528, the size of the four fields above
  const void* pOwner;           // the caller that holds the lock, or null
  lwos::HANDLE hLockEvent;      // auto-reset, signalled while free

  // Data part zeroed, size 528, no owner, lock event created (signalled).
  void Create();
  // Zeroes the data part.
  void Clear();
  // Zeroes the data part, closes the event and forgets owner and handle.
  void Destroy();
};
static_assert(offsetof(SLWCoreFiles, szData) == 528);

// The lock-and-log view of the core file record.
struct SLWLogFile {
  // 1 held (owner stored); 0 time-out; -2 wait failed; -1 no event.
  static int Lock(uint32_t timeoutMs, SLWCoreFiles* files, const void* owner);
  // 1 released; 0 when there is no event or the tag is not the owner.
  static int Unlock(SLWCoreFiles* files, const void* owner);
  // Appends the bytes as one write: 1 written; -2 failure; otherwise the lock result.
  static int Append(SLWCoreFiles* files, uint32_t byteCount, const void* owner, const void* bytes,
                    uint32_t timeoutMs);
  // Appends header (when given) and body to the log of the global record, lock time-out 5000 ms.
  // The result follows the body write.
  static int AppendCoreLog(const char* header, uint32_t headerLength, uint32_t bodyLength,
                           const void* owner, const char* body);
  // Sets the global record's log path and checks it by opening it once for appending (which
  // creates the file). 1 with error 0; -2 with error 13 (no path) or 37 (path too long or not
  // openable); otherwise the lock result with error 17.
  static int SetLogPath(const char* path, int* error);
};

// The one record of the process (created by the library start-up sequence).
extern SLWCoreFiles GlobalCoreFiles;

}  // namespace lw
