/*
 * Checks the first message of a controlling core, packs mirrored state and request results into
 * seven-word message records, and keeps an array of agent entries found by agent number. The
 * record builders share one helper that fixes the word layout, and the steps that may allocate run
 * through a wrapper that turns std::bad_alloc into a failure result. No state is held here between
 * calls; it lives in the lists and arrays passed in.
 */
#include "core/network/nci_intake.h"

#include <cstring>
#include <new>

namespace lw {

namespace {

using LWRunTimeEnvironement::SLWRemoteFeatureNode;
using LWRunTimeEnvironement::SLWRemoteTaskNode;

int32_t WordAt(const uint8_t* bytes, size_t offset) {
  int32_t word;
  std::memcpy(&word, bytes + offset, sizeof(word));
  return word;
}

// Compares the field's 16-bit units with the tag's 8-bit characters and stops at the first
// difference or the shared terminator, so the tag is not read past its end. A tag of exactly 32
// characters matches a field that has no terminator.
bool SamePlatform(const uint8_t* wide, const char* tag) {
  if (tag == nullptr) return false;
  size_t i = 0;
  for (; i < kNciPlatformLength; ++i) {
    uint16_t unit;
    std::memcpy(&unit, wide + 2 * i, sizeof(unit));
    const auto c = static_cast<unsigned char>(tag[i]);
    if (unit != c) return false;
    if (unit == 0) return true;
  }
  return tag[i] == '\0';
}

SLWNciMessageRecord Record(int32_t w1, int32_t w2, int32_t w3, int32_t w5 = 0, int32_t w6 = 0) {
  return SLWNciMessageRecord{{0, w1, w2, w3, 0, w5, w6}};
}

template <typename F>
bool NoThrow(F body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Entry fields of a controller's agent list.
int32_t& StateOf(SLWTaskEntry& entry) {
  return entry.word0;
}
int32_t& OriginOf(SLWTaskEntry& entry) {
  return entry.words[0];
}
int32_t& RemoteIndexOf(SLWTaskEntry& entry) {
  return entry.words[1];
}

}  // namespace

int CheckNciHello(const uint8_t* message, size_t size, const char* platformTag,
                  SLWNciHelloVerdict* verdict) {
  *verdict = SLWNciHelloVerdict{};
  if (message == nullptr || size < kNciHeadSize) return 0;
  SLWNciHead head;
  std::memcpy(&head, message, sizeof(head));
  // The test against headSize also rules out a negative totalSize before the cast to size_t.
  if (head.headSize != static_cast<int32_t>(kNciHeadSize) || head.totalSize < head.headSize ||
      static_cast<size_t>(head.totalSize) != size) {
    return 0;
  }
  // Filled in before the code and version checks, so a refusal by either still carries code,
  // sequence and sender.
  verdict->code = head.code;
  verdict->sequence = head.sequence;
  std::memcpy(verdict->sender, head.sender, sizeof(verdict->sender) - 1);
  if (head.code != kNciCodeConnect) {
    verdict->error = kNciErrNotConnect;
    return 0;
  }
  // The platform field ends at 108 + 2 * 32 = 172, so the size test keeps these reads inside the
  // message. A shorter connect is accepted without them.
  if (size >= kNciVersionedHelloSize &&
      (WordAt(message, 92) != kNciVersionMajor || WordAt(message, 96) != kNciVersionMinor ||
       !SamePlatform(message + 108, platformTag))) {
    verdict->error = kNciErrMismatch;
    return 0;
  }
  verdict->error = 0;
  return 1;
}

int BuildInteractionReplay(const SLWList<SLWRemoteFeatureNode>& mirror,
                           SLWNciMessageRecordArray* out) {
  out->count = 0;
  for (const SLWRemoteFeatureNode* node = mirror.head; node != nullptr; node = node->next) {
    // Agent 3 with interaction 5 gives 0x30005. The interaction number must fit in 16 bits, or it
    // would alter the agent half.
    const int32_t owned = static_cast<int32_t>((static_cast<uint32_t>(node->agentNumber) << 16) |
                                               static_cast<uint32_t>(node->interactionNumber));
    const SLWNciMessageRecord record = Record(kMsgInteractionBegin, node->interactionType, owned,
                                              node->members.count, node->qPending);
    if (!NoThrow([&] { return out->PushBack(record) == 1; })) {
      out->count = 0;
      return 0;
    }
  }
  return 1;
}

int BuildProcessReplay(const SLWList<SLWRemoteTaskNode>& mirror, SLWNciMessageRecordArray* out) {
  out->count = 0;
  uint32_t needed = 0;
  for (SLWRemoteTaskNode* node = mirror.head; node != nullptr; node = node->next) {
    // Processes in states 1, 2 and 3 need 1 + 2 + 2 = 5 records.
    needed += node->State() != 1 ? 2 : 1;
  }
  const bool built = NoThrow([&] {
    if (needed > 0 && out->Reserve(needed, false) != 1) return false;
    for (SLWRemoteTaskNode* node = mirror.head; node != nullptr; node = node->next) {
      const int32_t id = node->RemoteNumber();
      if (out->PushBack(Record(kMsgAgentStarted, 0x10000 + node->AgentType(), id)) != 1) {
        return false;
      }
      const int32_t state = node->State();
      if (state == 1) continue;
      // A state outside 1 to 3 also ends up as kMsgAgentState1.
      const int32_t message = state == 2   ? kMsgAgentState2
                              : state == 3 ? kMsgAgentState3
                                           : kMsgAgentState1;
      if (out->PushBack(Record(message, 1, id)) != 1) return false;
    }
    return true;
  });
  if (!built) out->count = 0;
  return built ? 1 : 0;
}

SLWTaskEntry* RecordControllerAgent(SLWTaskArray* agents, int32_t agentId, int32_t requestCode,
                                    int32_t remoteIndex, const char* controller) {
  SLWTaskEntry* entry = nullptr;
  for (SLWTaskEntry& e : *agents) {
    if (e.agentNumber == agentId) {
      entry = &e;
      break;
    }
  }
  if (entry == nullptr && !NoThrow([&] { return (entry = agents->AddNew()) != nullptr; })) {
    return nullptr;
  }
  // An entry found again is reset as well, so a repeated agent number reuses its entry instead of
  // adding a second.
  entry->Reset();
  entry->agentNumber = agentId;
  entry->requestKind = requestCode;
  StateOf(*entry) = kTaskRunning;
  OriginOf(*entry) = kRemoteOriginKind;
  RemoteIndexOf(*entry) = remoteIndex;
  // A longer name is cut; the field's last byte is not written here and keeps what Reset left in
  // it.
  if (controller != nullptr) std::strncpy(entry->name, controller, sizeof(entry->name) - 1);
  return entry;
}

// The mask keeps the kind word between 0x10000 and 0x1FFFF: request code 0x20011 gives 0x10011.
SLWNciMessageRecord StartedAgentRecord(int32_t requestCode, int32_t agentId) {
  return Record(kMsgAgentStarted, 0x10000 + (requestCode & 0xFFFF), agentId);
}

int RequestDoneRecord(int32_t category, int32_t resultWord, int32_t word16, bool hasCompletion,
                      bool allCategories, SLWNciMessageRecord* record) {
  const bool payloadKind = category == 9 || category == 11 || category == 20;
  // Category 9 passes even without allCategories, category 5 only with it, and 2 and 3 in neither
  // case. On a 0 return the record is left untouched.
  if (category == 2 || category == 3 || (!payloadKind && !allCategories) || word16 == 0 ||
      hasCompletion) {
    return 0;
  }
  *record = Record(payloadKind ? kMsgRequestDoneWithPayload : kMsgRequestDone, resultWord, 0);
  return 1;
}

int ForgetControllerAgent(SLWTaskArray* agents, int32_t agentId) {
  for (int32_t i = 0; i < agents->count; ++i) {
    if ((*agents)[i].agentNumber == agentId) {
      // Returning right after the removal means the loop does not go on over shifted indexes.
      return NoThrow([&] { return agents->RemoveAt(i) == 1; }) ? 1 : 0;
    }
  }
  return 1;
}

}  // namespace lw
