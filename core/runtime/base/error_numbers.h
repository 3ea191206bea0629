#pragma once
// Status values and error numbers of the core.
//
// Most operations return a status value and write an error number into an optional int*
// out-parameter. The numbers travel in thread exit codes, failure reports, process-interface
// results and log lines, so they keep their values; add new ones here, never elsewhere.
#include <cstdint>

namespace lw {

// --- status values -------------------------------------------------------------------------------
inline constexpr int kStatusDone = 1;
// Time-out; also "not initialised", "refused" or "already initialised" where an operation says so.
inline constexpr int kStatusTimeout = 0;
// Released by the close event or an owner's halt event; also "refused" or "no event".
inline constexpr int kStatusReleased = -1;
// Failure, or an object that is not initialised.
inline constexpr int kStatusFailed = -2;

// Lock and wait time-outs are milliseconds; this one means "wait for ever".
inline constexpr uint32_t kInfiniteTimeout = 0xFFFFFFFFu;

// Writes an error number into an optional out-parameter.
inline void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}
// Writes the error number and returns the status: `return Fail(error, kErrBadArgument, -2);`.
inline int Fail(int* error, int value, int result) {
  SetError(error, value);
  return result;
}

// --- error numbers -------------------------------------------------------------------------------
inline constexpr int kErrNone = 0;
inline constexpr int kErrWrongParameterType = 3;  // a create parameter of another type
inline constexpr int kErrBadArgument = 5;         // bad argument or empty name
inline constexpr int kErrNoModuleHandle = 6;      // no module instance handle
inline constexpr int kErrNotImplemented = 8;      // operation not implemented
inline constexpr int kErrWrongLifeState = 9;
inline constexpr int kErrAgentNotStarted = 10;
inline constexpr int kErrNotInitialised = 12;
inline constexpr int kErrBadRequest = 13;      // bad type, index or request
inline constexpr int kErrWrongFileType = 15;   // a file of another kind than asked for
inline constexpr int kErrFileOpenFailed = 16;  // a file could not be opened
inline constexpr int kErrLockTimeout = 17;
inline constexpr int kErrDataSetBusy = 18;
inline constexpr int kErrNotFound = 21;
inline constexpr int kErrAgentNotFound = 22;
inline constexpr int kErrDataSetNotFound = 23;
inline constexpr int kErrEntityLockCreateFailed = 24;
inline constexpr int kErrQueueLockCreateFailed = 25;
inline constexpr int kErrWakeUpEventCreateFailed = 26;
inline constexpr int kErrHaltEventCreateFailed = 27;
inline constexpr int kErrControllerStackBound = 28;  // controller stack already bound
inline constexpr int kErrAllocationFailed = 30;      // an entity or data set cannot be allocated
inline constexpr int kErrBindListsFailed = 31;       // binding an agent's lists failed
inline constexpr int kErrWindowOrThreadCreateFailed = 37;
inline constexpr int kErrArrayGrowFailed = 43;
inline constexpr int kErrDeleteFailed = 47;  // a file could not be deleted
inline constexpr int kErrHaltFailed = 44;
inline constexpr int kErrReleaseFailed = 45;
inline constexpr int kErrPrivilegeNotHeld = 37;  // e.g. the right to shut the machine down
inline constexpr int kErrShutdownRefused = 48;
inline constexpr int kErrStartFailed = 49;
inline constexpr int kErrThreadStartFailed = 51;
inline constexpr int kErrActivationFailed = 52;
inline constexpr int kErrDeactivationFailed = 54;
inline constexpr int kErrQueueLockNotObtained = 56;
inline constexpr int kErrWaitFailed = 57;  // wake-up event or loop wait failed
inline constexpr int kErrLinkActivationFailed = 58;
inline constexpr int kErrPostFailed = 59;
inline constexpr int kErrQueueNotGrown = 61;
inline constexpr int kErrCycleStartFailed = 63;
inline constexpr int kErrCycleEndFailed = 64;
inline constexpr int kErrLinkedDataSetClosed = 67;
inline constexpr int kErrSubscribedLinkActivationFailed = 69;
inline constexpr int kErrFrontendLockFailed = 70;
inline constexpr int kErrCompletionCreateFailed = 71;
inline constexpr int kErrCompletionWaitFailed = 72;
inline constexpr int kErrDataSetWriteFailed = 74;  // also: a request refused by "APP"
inline constexpr int kErrCopyOrReadFailed = 75;
inline constexpr int kErrThreadTerminated = 76;   // thread terminated after its time-out
inline constexpr int kErrAlreadyRegistered = 77;  // name already listed or reference added
inline constexpr int kErrNotSupported = 79;
inline constexpr int kErrEmptyFile = 81;
inline constexpr int kErrDetachFailed = 106;
inline constexpr int kErrFileReadFailed = 109;  // a file that does not read or parse
inline constexpr int kErrProcessRequestRefused = 110;
inline constexpr int kErrExceptionCaught = 113;  // exception caught in an agent hook
// Why a file request failed, where the cause is known (the sender of a waited request gets these
// instead of the general 72).
inline constexpr int kErrPathMissing = 131;     // the file or its folder does not exist
inline constexpr int kErrNotRegularFile = 132;  // a directory, device node, FIFO or socket
inline constexpr int kErrFileNoAccess = 133;    // the file or its folder may not be read or written
inline constexpr int kErrNameTooLong = 134;     // a name longer than its folder allows
inline constexpr int kErrFileTooLarge = 135;    // more bytes than the reader takes
inline constexpr int kErrFileWriteFailed = 136;  // a write or flush failed, e.g. the disk is full
inline constexpr int kErrRequestTimeout = 137;   // a waited request not answered in its time-out

}  // namespace lw
