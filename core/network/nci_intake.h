#pragma once
// The bookkeeping of a core that another core controls, apart from the link itself: the check of
// the controller's first message (its head, the connect code, and for a long enough message the
// interface version and the platform), the replay lists a newly connected controller receives
// (the mirrored interactions and processes as 28-byte message records), and the list of agents a
// controller's receiver keeps of the processes started at that controller's request.
//
// Nothing here locks: the callers hold the network services' lock (shared for the replays,
// exclusively for the agent list).
#include <cstddef>
#include <cstdint>

#include "core/agents/agent_status.h"
#include "core/agents/data_sets/mirror_records.h"
#include "core/runtime/array.h"
#include "core/runtime/list.h"

namespace lw {

// The head of every message between cores.
inline constexpr size_t kNciHeadSize = 92;
struct SLWNciHead {
  int32_t headSize;
  int32_t totalSize;
  int32_t sequence;
  int32_t code;
  int32_t result;
  char sender[72];
};
static_assert(sizeof(SLWNciHead) == kNciHeadSize);

inline constexpr int32_t kNciCodeConnect = 1;
inline constexpr int32_t kNciCodeUnread = 26;  // the answer's code when no message was read
// A connect of at least this size carries the controller's version and platform.
inline constexpr size_t kNciVersionedHelloSize = 172;
inline constexpr int32_t kNciVersionMajor = 3;
inline constexpr int32_t kNciVersionMinor = 21;
inline constexpr size_t kNciPlatformLength = 32;

// Errors of the check.
inline constexpr int32_t kNciErrMismatch = 8;     // version or platform
inline constexpr int32_t kNciErrReceive = 75;     // no message: a head that does not fit
inline constexpr int32_t kNciErrNotConnect = 79;  // the first message is no connect

// What the controlled core answers to the first message: the code and sequence word it
// repeats, and the error.
struct SLWNciHelloVerdict {
  int32_t code = kNciCodeUnread;
  int32_t sequence = 0;
  int32_t error = kNciErrReceive;
  char sender[72] = {};  // the controller's name, terminated
};
// Checks the first message of a connection (its bytes as received): a head of 92 bytes whose
// sizes are the head's and the message's (a message whose sizes disagree is no message: code
// 26, error 75), code 1 (else error 79), and for a message of 172 bytes or more version 3.21 and
// exactly the given platform tag (else error 8). 1 when the controller may connect (error 0).
int CheckNciHello(const uint8_t* message, size_t size, const char* platformTag,
                  SLWNciHelloVerdict* verdict);

// A message record: seven 32-bit words.
struct SLWNciMessageRecord {
  int32_t words[7];
};
static_assert(sizeof(SLWNciMessageRecord) == 28);
using SLWNciMessageRecordArray = SLWArray<SLWNciMessageRecord>;

inline constexpr int32_t kMsgInteractionBegin = 1031;
inline constexpr int32_t kMsgAgentStarted = 1035;
inline constexpr int32_t kMsgAgentState1 = 1037;
inline constexpr int32_t kMsgAgentState2 = 1038;
inline constexpr int32_t kMsgAgentState3 = 1039;
inline constexpr int32_t kMsgRequestDone = 1040;
inline constexpr int32_t kMsgRequestDoneWithPayload = 1041;

// One record per mirrored interaction, in mirror order: {0, 1031, type, owner << 16 | id, 0,
// member count, pending count}. The array is emptied first. 1; 0 when memory runs out (empty).
int BuildInteractionReplay(const SLWList<LWRunTimeEnvironement::SLWRemoteFeatureNode>& mirror,
                           SLWNciMessageRecordArray* out);
// Per mirrored process: {0, 1035, 0x10000 + kind, agent id, 0, 0, 0}, and for a state other than
// 1 a second record {0, 1038 (state 2) / 1039 (state 3) / 1037, 1, agent id, 0, 0, 0}. The array
// is emptied and sized first. 1; 0 when memory runs out (empty).
int BuildProcessReplay(const SLWList<LWRunTimeEnvironement::SLWRemoteTaskNode>& mirror,
                       SLWNciMessageRecordArray* out);

// The agents a controller's receiver keeps (one task entry per agent started at its request).
inline constexpr int32_t kRemoteOriginKind = 2;
inline constexpr int32_t kTaskRunning = 3;
// Finds or adds the agent's entry, resets it and sets agent id, request code, state 3, origin
// kind 2, the request's remote index word and the controller's name. The entry; null when the
// array cannot grow.
SLWTaskEntry* RecordControllerAgent(SLWTaskArray* agents, int32_t agentId, int32_t requestCode,
                                    int32_t remoteIndex, const char* controller);
// The record that tells a controller that an agent started at its request runs: {0, 1035,
// 0x10000 + the request code's low 16 bits, agent id}.
SLWNciMessageRecord StartedAgentRecord(int32_t requestCode, int32_t agentId);
// The record that reports a served request of another category than 2 and 3 to its controller:
// for categories 9, 11 and 20 {0, 1041, result, 0}, for the others (only with allCategories)
// {0, 1040, result, 0}; both only when the request's word at byte 16 is set and it carries no
// completion object. 1 and the record; 0 when nothing is reported.
int RequestDoneRecord(int32_t category, int32_t resultWord, int32_t word16, bool hasCompletion,
                      bool allCategories, SLWNciMessageRecord* record);

// Removes the agent's entry. 1 removed or none there; 0 when the removal failed.
int ForgetControllerAgent(SLWTaskArray* agents, int32_t agentId);

}  // namespace lw
