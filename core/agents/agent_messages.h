#pragma once
// Agent message codes, the queue entry and the end and failure reports.
//
// A message is a 32-bit code and one pointer-sized parameter, queued in the receiving agent's
// queue together with the receiver's cycle flags at the moment of posting. Codes 17 to 42 are
// synchronous: their parameter is an lw::SLWCompletion and the poster waits for the answer.
#include <cstdint>

namespace LWRunTimeEnvironement {

inline constexpr int32_t AM_QUIT = 0;
inline constexpr int32_t AM_END_IF_ORPHANED = 1;
inline constexpr int32_t AM_DEACTIVATE = 2;
inline constexpr int32_t AM_ACTIVATE = 3;
inline constexpr int32_t AM_CLIENT_LINKED = 5;
inline constexpr int32_t AM_CLIENT_UNLINKED = 6;
inline constexpr int32_t AM_DETACH_AGENT = 17;
inline constexpr int32_t AM_DEACTIVATE_WAIT = 18;  // the synchronous form of AM_DEACTIVATE
inline constexpr int32_t AM_ACTIVATE_WAIT = 19;    // the synchronous form of AM_ACTIVATE
inline constexpr int32_t AM_SUBSCRIBE = 20;
inline constexpr int32_t AM_UNSUBSCRIBE = 21;
inline constexpr int32_t AM_TOGGLE_NOTIFY_LINK = 22;
inline constexpr int32_t AM_STEP = 23;
inline constexpr int32_t AM_SET_TIMEOUT = 26;
inline constexpr int32_t AM_CLIENT_LINK_REQUEST = 30;
inline constexpr int32_t AM_CHECK_PEER = 31;
inline constexpr int32_t AM_CHILD_EXCEPTION = 46;
inline constexpr int32_t AM_TICK = 48;
inline constexpr int32_t AM_DATASET_CHANGED = 53;
inline constexpr int32_t AM_GUIDATA_CHANGED = 54;
inline constexpr int32_t AM_FEATURE_EVENT = 55;
inline constexpr int32_t AM_FEATURE_BROADCAST = 56;
inline constexpr int32_t AM_DATASET_CLOSED = 57;
inline constexpr int32_t AM_OWNER_ENDING = 58;
inline constexpr int32_t AM_MARK_PEER = 61;
inline constexpr int32_t AM_MAILBOX = 66;
inline constexpr int32_t AM_NETQUEUE = 89;
// Queued entries with this code are discarded by Dequeue without reaching the loop.
inline constexpr int32_t kDiscardedMessage = 105;

inline constexpr int32_t kFirstSynchronousCode = 17;
inline constexpr int32_t kLastSynchronousCode = 42;
inline constexpr bool IsSynchronousCode(int32_t code) {
  return code >= kFirstSynchronousCode && code <= kLastSynchronousCode;
}

// End and failure reports; the parameter is the reporting agent unless stated.
inline constexpr int32_t kReportSchedulerEnded = 8;       // to IDLE
inline constexpr int32_t kReportInterfaceEnded = 9;       // interface or passive agent, to IDLE
inline constexpr int32_t kReportSchedulerFailed = 10;     // to IDLE
inline constexpr int32_t kReportInterfaceFailed = 11;     // to IDLE
inline constexpr int32_t kReportSchedulerException = 13;  // scheduler thread, to IDLE
inline constexpr int32_t kReportInterfaceException = 14;  // interface agent thread, to IDLE
inline constexpr int32_t kReportChildException = 15;      // parameter: the process agent, to IDLE
inline constexpr int32_t kReportProcessEnded = 44;        // to the parent
inline constexpr int32_t kReportProcessFailed = 45;       // to the parent
inline constexpr int32_t kReportProcessException = 46;    // process agent thread, to the parent

// The element of an agent's message queue; a fresh entry is {0, 0, 0}.
struct SLWAgentMessage {
  int32_t code = 0;
  intptr_t parameter = 0;
  uint32_t cycleWord = 0;  // the receiver's cycle flags at posting
};

// Name of the root scheduler, the receiver of the end reports of schedulers and interface agents.
inline constexpr const char* kRootSchedulerName = "IDLE";
inline constexpr int32_t kRootSchedulerType = 11;

}  // namespace LWRunTimeEnvironement
