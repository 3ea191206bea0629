// The host's task buffer: finding its members, handing them out and writing answers into them,
// and the presentation task that starts from them.
#include <cstring>

#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/rw_lock_hold.h"

namespace lw {
namespace {

// Reads the copy of the host's buffer held in payload: a four-byte count, a table of eight-byte
// entries (size, then type), and the member bytes packed behind it. WalkMembers is the one place
// that turns table entries into offsets; the lookups go through it, and the callers then read at
// fixed offsets inside the member they got. An answer goes back into the same bytes and sets
// answerChanged, which FinishTaskWithin later checks before it copies the payload to the host. The
// public methods take the object's lock, while FindMember and StartPresentFileList rely on a
// caller that holds it.
constexpr int kErrPastPayload = 7;
constexpr int32_t kPresenterEntityType = 12;
// Both lists start with a four-byte count, so entry 0 begins at byte 4 of its member.
constexpr uint32_t kContentEntryBytes = 16;
constexpr uint32_t kFileEntryBytes = 264;

// Copies the bytes because member sizes are arbitrary and an offset need not be aligned. It checks
// no bounds: the caller must have shown that four bytes exist at the offset.
int32_t WordAt(const std::vector<uint8_t>& bytes, uint64_t offset) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

int Fail(int* err, int error) {
  if (err != nullptr) *err = error;
  return kStatusFailed;
}

// Walks the members of the host's task buffer in order, once: visit(index, member) for each
// member that lies inside the payload, until it answers true (1). The error number when the walk
// ends without: 21 no payload or no member taken, 7 a table or member past the payload. Every sum
// is taken in 64 bits: the host's counts and sizes may be anything.
template <typename Visit>
int WalkMembers(const std::vector<uint8_t>& payload, Visit visit) {
  if (payload.empty()) return kErrNotFound;
  const uint64_t size = payload.size();
  if (size < 4) return kErrPastPayload;
  const auto count = static_cast<uint32_t>(WordAt(payload, 0));
  // With two members the table ends at 4 + 8 * 2 = 20, so the first member starts at 20; if its
  // size is 100, the second starts at 120.
  const uint64_t tableEnd = 4 + uint64_t{8} * count;
  if (tableEnd > size) return kErrPastPayload;
  // For one member both branches give 12; for none the loop does not run and the offset is not
  // used.
  uint64_t offset = count <= 1 ? 12 : tableEnd;
  for (uint32_t i = 0; i < count; ++i) {
    const auto memberSize = static_cast<uint32_t>(WordAt(payload, 4 + uint64_t{8} * i));
    const int32_t memberType = WordAt(payload, 8 + uint64_t{8} * i);
    // The check comes before the visit, so a visitor gets only members whose bytes are all there.
    // A bad size ends the walk because later offsets are sums of the earlier sizes.
    if (offset + memberSize > size) return kErrPastPayload;
    if (visit(i, SLWIpcMember{memberType, static_cast<uint32_t>(offset), memberSize})) return 1;
    offset += memberSize;
  }
  return kErrNotFound;
}

}  // namespace

// An index of 0 or more selects by position and ignores the type; a negative index selects the
// first member of the type. Unless the result is 1, the caller's member stays unchanged.
int SLWProcessInterface::FindMember(int32_t type, int32_t index, SLWIpcMember* member) const {
  return WalkMembers(payload, [&](uint32_t i, const SLWIpcMember& seen) {
    const bool wanted = index >= 0 ? static_cast<uint32_t>(index) == i : seen.type == type;
    if (wanted) *member = seen;
    return wanted;
  });
}

int SLWProcessInterface::GetTaskMember(int32_t index, SLWUMA_GUICtrlData* block, int32_t* task,
                                       int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised);
  SLWRWLockHold hold(lock, false, timeout);
  if (!hold.Held()) return LockFailed(hold, err);
  // Set before the connection check, so the caller learns the task number even when the call then
  // fails.
  if (task != nullptr) *task = currentTask;
  if (bConnected == 0) return Fail(err, kErrWrongLifeState);
  if (index < 0 || block == nullptr) return Fail(err, kErrBadRequest);
  SLWIpcMember member;
  const int found = FindMember(0, index, &member);
  if (found != 1) return Fail(err, found);
  const uint32_t initSize = GUICtrlInitSize(member.type);
  // A type without an init size is refused. The size check also keeps the subtraction below from
  // wrapping: a 300-byte member with an init size of 264 leaves 36 bytes for the work buffer.
  if (initSize == 0 || member.size < initSize) return Fail(err, kErrBadRequest);
  const uint8_t* bytes = payload.data() + member.offset;
  if (CreateGUICtrlInitBuffer(block, member.type, bytes, initSize) != 1 ||
      CreateGUICtrlWorkBuffer(block, member.size - initSize, bytes + initSize) != 1) {
    return Fail(err, kErrWindowOrThreadCreateFailed);
  }
  if (err != nullptr) *err = kErrNone;
  return kStatusDone;
}

int SLWProcessInterface::ListMemberTypes(std::vector<int32_t>* types, int32_t* task, int* err,
                                         uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised);
  SLWRWLockHold hold(lock, false, timeout);
  if (!hold.Held()) return LockFailed(hold, err);
  if (task != nullptr) *task = currentTask;
  types->clear();
  // A payload too short for a count gives an empty list and success, not an error.
  if (payload.size() >= 4) {
    const auto count = static_cast<uint32_t>(WordAt(payload, 0));
    // Only the table has to fit here; the member sizes are not looked at, since no member bytes
    // are read.
    if (4 + uint64_t{8} * count > payload.size()) return Fail(err, kErrPastPayload);
    for (uint32_t i = 0; i < count; ++i) types->push_back(WordAt(payload, 8 + uint64_t{8} * i));
  }
  if (err != nullptr) *err = kErrNone;
  return kStatusDone;
}

int SLWProcessInterface::WriteAnswerMember(const SLWUMA_GUICtrlData& block, int32_t task, int* err,
                                           uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised);
  SLWRWLockHold hold(lock, true, timeout);
  if (!hold.Held()) return LockFailed(hold, err);
  if (bConnected == 0) return Fail(err, kErrWrongLifeState);
  // An answer for a task that is no longer the current one is dropped with 0, and err stays as it
  // was.
  if (task != currentTask || !IsValidGUICtrlData(block) || payload.size() < 4) return 0;
  // Summed in 64 bits so that two large sizes cannot wrap round to the size of a small member.
  const uint64_t wanted = uint64_t{block.initSize} + block.workSize;
  SLWIpcMember target;
  const int found = WalkMembers(payload, [&](uint32_t, const SLWIpcMember& member) {
    // Type and total size must both match, so the copies below fill the member exactly. Of several
    // equal members the first is taken.
    if (member.type != block.type || member.size != wanted) return false;
    target = member;
    return true;
  });
  if (found != 1) return 0;
  uint8_t* bytes = payload.data() + target.offset;
  if (block.initSize > 0) std::memcpy(bytes, block.initBuffer, block.initSize);
  if (block.workSize > 0) std::memcpy(bytes + block.initSize, block.workBuffer, block.workSize);
  answerChanged = 1;
  if (err != nullptr) *err = kErrNone;
  return kStatusDone;
}

int SLWProcessInterface::GetTaskResolution(int32_t* width, int32_t* height, uint32_t timeout) {
  if (initialised != 1) return kStatusFailed;
  SLWRWLockHold hold(lock, false, timeout);
  if (!hold.Held()) return hold.Result();
  if (bConnected == 0) return kStatusFailed;
  struct Source {
    int32_t type;
    uint32_t widthAt;
  };
  // The output request comes first and the playlist is the fallback; the two keep the width at
  // different offsets, with the height four bytes later.
  for (const Source source :
       {Source{kIpcMemberOutputRequest, 272}, Source{kIpcMemberPlaylist, 268}}) {
    SLWIpcMember member;
    // A missing or short member moves on to the next source: the output request needs at least 272
    // + 8 = 280 bytes.
    if (FindMember(source.type, -1, &member) != 1 || member.size < source.widthAt + 8) continue;
    const int32_t w = WordAt(payload, uint64_t{member.offset} + source.widthAt);
    const int32_t h = WordAt(payload, uint64_t{member.offset} + source.widthAt + 4);
    // A member that is long enough decides the outcome: a size below 1 ends the search without
    // trying the playlist.
    if (w < 1 || h < 1) return 0;
    *width = w;
    *height = h;
    return 1;
  }
  return 0;
}

int SLWProcessInterface::StartPresentFileList() {
  SLWIpcMember playlist;
  SLWIpcMember content;
  SLWIpcMember files;
  for (auto [type, member] :
       {std::pair{kIpcMemberPlaylist, &playlist}, std::pair{kIpcMemberContentReference, &content},
        std::pair{kIpcMemberFileList, &files}}) {
    const int found = FindMember(type, -1, member);
    if (found != 1) return found;
    uint32_t least = 0;
    GetProcessInterfacePayloadSize(type, &least);
    if (member->size < least) return kErrPastPayload;
  }
  // The counts are the host's: each must fit inside its own member.
  const auto contentCount = static_cast<uint32_t>(WordAt(payload, content.offset));
  const auto fileCount = static_cast<uint32_t>(WordAt(payload, files.offset));
  // Two content entries need 4 + 16 * 2 = 36 bytes and one file entry needs 4 + 264 = 268. Since
  // both counts are at least 1, the fixed reads of the first entries below stay inside their
  // members.
  if (contentCount == 0 || 4 + uint64_t{kContentEntryBytes} * contentCount > content.size ||
      fileCount == 0 || 4 + uint64_t{kFileEntryBytes} * fileCount > files.size) {
    return kErrBadArgument;
  }
  const int32_t contentKind = WordAt(payload, uint64_t{content.offset} + 8);
  const int32_t id1 = WordAt(payload, uint64_t{content.offset} + 12);
  const int32_t id2 = WordAt(payload, uint64_t{content.offset} + 16);
  const int32_t fileKind = WordAt(payload, uint64_t{files.offset} + 4);
  // Only the first entry of each list is examined; one of the two ids may be 0, but not both.
  if ((contentKind != 0 && contentKind != 3 && contentKind != 4) || (id1 == 0 && id2 == 0) ||
      fileKind != 1) {
    return kErrBadRequest;
  }
  if (runtime == nullptr) return kErrNotInitialised;
  LWRunTimeEnvironement::AgentIdArray presenters;
  int error = 0;
  if (runtime->agentRegistry.ListByType(kPresenterEntityType, &presenters, kInfiniteTimeout,
                                        &error) != 1 ||
      presenters.count < 1) {
    return kErrPastPayload;  // 7: no presenter runs
  }
  // Presenters and their channels do not exist in this core yet: a running one cannot be given
  // a file list.
  return kErrNotSupported;
}

}  // namespace lw
