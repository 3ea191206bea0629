/*
 * Answers numbered read and write channels over a few fixed slots, for three data sets that each
 * keep a status word. A write stores a request and raises its status bit; the reader that takes
 * the request drops the bit again, and halting or releasing empties what is still held. The
 * front-end records go through shared helpers that work on a borrowed view of one array and
 * correct the caller's index before they touch a slot. Results are 1 for done, 0 for refused and
 * -1 for an unknown channel or an unusable argument.
 */
#include "core/agents/data_sets/frontend_data_sets.h"

#include <algorithm>
#include <cstring>

#include "core/agents/create_params.h"
#include "core/agents/data_sets/request_hand_over.h"
#include "core/agents/data_sets/status_word.h"

namespace LWRunTimeEnvironement {

namespace {

// The records of one kind: `count` present of 4 slots of `size` bytes each.
struct RecordBlock {
  // Borrowed: points at the first byte of an array inside the data set, with the slots back to
  // back.
  uint8_t* slots;
  int32_t size;
  int32_t count;

  // Does no range check, so the index has to come from CheckedIndex.
  uint8_t* Slot(int32_t index) const { return slots + static_cast<ptrdiff_t>(index) * size; }
  // Covers the slots beyond `count` as well, so no old record is left behind.
  void ClearAll() const { std::memset(slots, 0, static_cast<size_t>(size) * kFrontendRecordSlots); }
};

// Replaces an index outside the records present by 0 (also when none is present, so that the
// slot addressed always exists) and writes it back to the caller.
int32_t CheckedIndex(SLWFrontendRecordAccess* access, int32_t count) {
  // With a count of 2, index 2 becomes 0; with a count of 0, index 0 itself takes this path and
  // slot 0 is used.
  if (access->index < 0 || access->index >= count) access->index = 0;
  return access->index;
}

int ReadRecord(const RecordBlock& block, void* destination) {
  if (destination == nullptr) return -1;
  auto* access = static_cast<SLWFrontendRecordAccess*>(destination);
  // Both null checks come before the index is corrected, so a failed read leaves the caller's
  // index alone.
  if (access->pRecord == nullptr) return -1;
  const int32_t index = CheckedIndex(access, block.count);
  // The caller's buffer must hold block.size bytes; its length is not passed in.
  std::memcpy(access->pRecord, block.Slot(index), static_cast<size_t>(block.size));
  return 1;
}

// The block carries only a copy of the count, hence the separate pointer. It is written just when
// all records are cleared; a record write never raises the count.
int WriteRecord(const RecordBlock& block, int32_t* count, const void* source) {
  if (source == nullptr) {
    block.ClearAll();
    *count = 0;
    return 1;
  }
  // The index is written back into the caller's argument, which the write interface passes as
  // a constant.
  auto* access = static_cast<SLWFrontendRecordAccess*>(const_cast<void*>(source));
  const int32_t index = CheckedIndex(access, block.count);
  if (access->pRecord == nullptr) {
    std::memset(block.Slot(index), 0, static_cast<size_t>(block.size));
  } else {
    std::memcpy(block.Slot(index), access->pRecord, static_cast<size_t>(block.size));
  }
  return 1;
}

// Takes count records of one kind from the create parameter; with a count of 0 all 4 are
// cleared, and slots beyond a non-zero count keep what they held.
int32_t TakeRecords(const RecordBlock& block, const uint8_t* source, int32_t count) {
  // A count of 6 is taken as 4 and a negative one as 0, so the copy stays inside the array.
  const int32_t n = std::clamp(count, 0, kFrontendRecordSlots);
  if (n == 0) {
    block.ClearAll();
  } else {
    std::memcpy(block.slots, source, static_cast<size_t>(block.size) * n);
  }
  return n;
}

}  // namespace

// --- "APP" ---------------------------------------------------------------------------------------

int CLWDS_AppFrontend::OnCreate(CLWParam* param) {
  auto* frontend = ParamOfType<CLWDSP_AppFrontend>(param);
  if (frontend == nullptr) return -1;
  request.SetEmpty();
  hwndFrontend = frontend->hwndFrontend;
  // The view's count is 0 here because TakeRecords does not look at it; the count that holds is
  // the one it returns.
  qDisplays = TakeRecords({&displays[0][0], kFrontendDisplayRecordSize, 0},
                          &frontend->displays[0][0], frontend->qDisplays);
  qOutputs = TakeRecords({&outputs[0][0], kFrontendOutputRecordSize, 0}, &frontend->outputs[0][0],
                         frontend->qOutputs);
  return 1;
}

int CLWDS_AppFrontend::OnHalt(uint32_t) {
  // Must come before SetEmpty, which drops the completion pointer needed for the answer.
  AnswerStoppedRequest(&request);
  request.SetEmpty();
  // Only this bit goes; other bits the owner has set survive a halt.
  fStatus &= ~kAppRequestWaiting;
  return 1;
}

int CLWDS_AppFrontend::OnRelease() {
  // After a halt the slot is already empty, so a sender answered there is not answered again.
  return OnHalt(0);
}

int CLWDS_AppFrontend::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelFrontendWindow:
      if (destination == nullptr) return -1;
      std::memcpy(destination, &hwndFrontend, sizeof(hwndFrontend));
      return 1;
    case kChannelFrontendDisplays:
      return ReadRecord({&displays[0][0], kFrontendDisplayRecordSize, qDisplays}, destination);
    case kChannelFrontendOutputs:
      return ReadRecord({&outputs[0][0], kFrontendOutputRecordSize, qOutputs}, destination);
    case kChannelBehaviourRequest:
      if (destination == nullptr) return -1;
      std::memcpy(destination, &request, sizeof(request));
      // Reading takes the request: the completion pointer now exists only in the reader's copy,
      // and the emptied slot accepts the next write.
      request.SetEmpty();
      fStatus &= ~kAppRequestWaiting;
      return 1;
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    default:
      return -1;
  }
}

int CLWDS_AppFrontend::WriteChannel(LWDataSetChannel channel, const void* source,
                                    CLWAgent* writer) {
  switch (channel) {
    case kChannelFrontendWindow:
      // Always written with a window; a write without one forgets the window.
      hwndFrontend = nullptr;
      if (source != nullptr) std::memcpy(&hwndFrontend, source, sizeof(hwndFrontend));
      return 1;
    case kChannelFrontendDisplays:
      // qDisplays goes in twice, by value as the limit for the index and by address so that a null
      // source can set it to 0.
      return WriteRecord({&displays[0][0], kFrontendDisplayRecordSize, qDisplays}, &qDisplays,
                         source);
    case kChannelFrontendOutputs:
      return WriteRecord({&outputs[0][0], kFrontendOutputRecordSize, qOutputs}, &qOutputs, source);
    case kChannelBehaviourRequest:
      // A request whose sender waits for its result is never overwritten.
      if (request.pCompletion != nullptr) return 0;
      if (source == nullptr) {
        request.SetEmpty();
      } else {
        std::memcpy(&request, source, sizeof(request));
      }
      // Raised for a null source too, so the next reader is given an empty request.
      fStatus |= kAppRequestWaiting;
      return 1;
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    default:
      return -1;
  }
}

// --- "MANAGE_INTERN" -----------------------------------------------------------------------------

int CLWDS_InternManage::OnHalt(uint32_t) {
  request.SetEmpty();
  fStatus = 0;
  return 1;
}

int CLWDS_InternManage::OnRelease() {
  request.SetEmpty();
  fStatus = 0;
  return 1;
}

int CLWDS_InternManage::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(fStatus, destination);
    case kChannelHandOverRequest:
      // Any reader takes the bit; the request stays until the owner empties the slot.
      if (destination == nullptr) return -1;
      std::memcpy(destination, &request, sizeof(request));
      fStatus &= ~kInternRequestWaiting;
      return 1;
    default:
      return -1;
  }
}

int CLWDS_InternManage::WriteChannel(LWDataSetChannel channel, const void* source,
                                     CLWAgent* writer) {
  switch (channel) {
    case kChannelStatus:
      return WriteStatusWord(&fStatus, source, writer, pOwner);
    case kChannelDropAgent:
      if (writer != pOwner) return 0;
      // Only the address is compared; the agent is not read through the pointer.
      if (source != nullptr && request.pRequester == static_cast<const CLWAgent*>(source)) {
        request.SetEmpty();
        fStatus &= ~kInternRequestWaiting;
      }
      // Answers 1 whether or not the waiting request came from that agent.
      return 1;
    case kChannelHandOverRequest:
      if (source == nullptr) {
        if (writer != pOwner) return 0;
        // Leaves kInternRequestWaiting as it is, unlike the drop channel above.
        request.SetEmpty();
        return 1;
      }
      // The newest request wins: one still waiting is replaced without a check, whoever the writer
      // is.
      std::memcpy(&request, source, sizeof(request));
      fStatus |= kInternRequestWaiting;
      return 1;
    default:
      return -1;
  }
}

// --- interface storage ---------------------------------------------------------------------------

int CLWDS_InterfaceStorage::OnHalt(uint32_t) {
  fStatus = 0;
  return 1;
}

int CLWDS_InterfaceStorage::OnRelease() {
  fStatus = 0;
  return 1;
}

int CLWDS_InterfaceStorage::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  return channel == kChannelStatus ? ReadStatusWord(fStatus, destination) : -1;
}

int CLWDS_InterfaceStorage::WriteChannel(LWDataSetChannel channel, const void* source,
                                         CLWAgent* writer) {
  return channel == kChannelStatus ? WriteStatusWord(&fStatus, source, writer, pOwner) : -1;
}

}  // namespace LWRunTimeEnvironement
