/*
 * Asks the cores of a network calibration for the external parameters of their chosen displays,
 * one request at a time, and then builds the display list for the front end and the output-device
 * block for the cores. The free functions work on plain data and receive record access, sending
 * and device look-up as callables; the session's methods supply these, hold the data set while
 * they use it and turn the outcome into step results. The position of the walk lies in qCoreIndex
 * and qPartIndex, and each core's vRemoteIndices caches its displays. RunExternParamStep advances
 * that position and resets it when no core is left, while RequestExternParams itself only skips
 * cores and starts a freshly read one at part 0.
 */
#include "core/sessions/network_extern_params.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/step_agent.h"
#include "core/network/network_controller.h"
#include "core/sessions/network_calib_answers.h"
#include "core/sessions/network_calib_sequence.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

// MakeDisplayParamList copies a whole device part over the entry from options on. This equality
// makes the copy end exactly at the end of the entry, so a change to either struct must keep it.
static_assert(offsetof(SLWExternDisplayEntry, options) + sizeof(lw::SLWExternParamDevicePart) ==
              sizeof(SLWExternDisplayEntry));

// Lets one return statement set both the error and the result. Successful returns use it too, with
// code 0, and err must not be null.
int Fail(int* err, int code, int value) {
  *err = code;
  return value;
}

}  // namespace

bool NetCoreTakesPart(const SLWNetCalibCoreNode& node) {
  return node.bConnected != 0 && !node.selected.empty();
}

int ExternParamIndices(const lw::SLWDisplayCorrection& record, const std::string& coreName,
                       std::vector<int32_t>* indices, int* err) {
  indices->clear();
  for (const lw::SLWRemoteCoreDisplays* core = record.remoteCores.head; core != nullptr;
       core = core->next) {
    // The name field may be filled to its end without a terminator, so both calls are bounded by
    // its size. Comparing the lengths first keeps a prefix from matching: "PC-" has 3 characters
    // and "PC-A" has 4.
    if (strnlen(core->coreName, sizeof core->coreName) != coreName.size() ||
        std::strncmp(core->coreName, coreName.c_str(), sizeof core->coreName) != 0) {
      continue;
    }
    for (int32_t i = 0; i < core->displays.count; ++i) {
      indices->push_back(core->displays.data[i].resID);
    }
    // The first entry of that name decides, even when it has no displays.
    break;
  }
  return indices->empty() ? Fail(err, kErrExternNoEntry, 0) : Fail(err, 0, 1);
}

int RequestExternParams(std::vector<SLWNetCalibCoreNode>* cores, size_t* coreIndex,
                        size_t* partIndex, const SLWExternIndexReader& readIndices,
                        const SLWNetCommandSender& send, int* err) {
  while (*coreIndex < cores->size() && !NetCoreTakesPart((*cores)[*coreIndex])) ++*coreIndex;
  // Tested after the skipping, so trailing cores that take no part also end the walk.
  if (*coreIndex >= cores->size()) return Fail(err, kErrExternNoMoreCores, 1);
  SLWNetCalibCoreNode& node = (*cores)[*coreIndex];
  // An empty list means that the core has not been read yet. Later calls for the same core reuse
  // the list, so the record is read once per core until the list is cleared.
  if (node.vRemoteIndices.empty()) {
    int readErr = 0;
    try {
      if (readIndices(node.name, &node.vRemoteIndices, &readErr) != 1) {
        // The reader may have stored some indices before it failed. Left in place, they would pass
        // for a complete list on the next call.
        node.vRemoteIndices.clear();
        return Fail(err, readErr, -1);
      }
    } catch (const std::bad_alloc&) {
      node.vRemoteIndices.clear();
      return Fail(err, kErrExternMemory, -1);
    }
    *partIndex = 0;
  }
  // A negative index marks a display that is done. With {20, -1, 21}, part 1 returns here just as
  // part 3 does past the end, and the caller moves on in both cases.
  if (*partIndex >= node.vRemoteIndices.size() || node.vRemoteIndices[*partIndex] < 0) {
    return Fail(err, 0, 1);
  }
  const SLWRemoteEntry entry =
      RemoteCommandEntry(0, node.vRemoteIndices[*partIndex], -1, kRemoteCommandExternParams);
  // The position is unchanged on failure, so another call would ask for the same display again.
  if (send(node.name.c_str(), entry) != 1) return Fail(err, kErrExternNotSent, -1);
  return Fail(err, 0, 0);
}

// The entries are gathered in a local vector and the block's buffers are made only after the last
// look-up, so a failure halfway leaves no partial list behind.
int MakeDisplayParamList(const std::vector<SLWNetCalibCoreNode>& cores,
                         const SLWDeviceInfoLookup& lookup, lw::SLWUMA_GUICtrlData* block,
                         int* err) {
  block->Free();
  std::vector<SLWExternDisplayEntry> entries;
  try {
    for (const SLWNetCalibCoreNode& core : cores) {
      if (core.bConnected == 0) continue;
      for (const lw::SLWRemoteDisplayEntry& display : core.selected) {
        if (display.tKind != 0) continue;
        // The entry is added before its name and device data are looked at, so a display without
        // either still counts in the list.
        SLWExternDisplayEntry& entry = entries.emplace_back();
        // Clears any padding as well, since the entries are later copied out as raw bytes. It also
        // supplies the terminator that the shortened copy of the core name relies on.
        std::memset(&entry, 0, sizeof entry);
        entry.width = display.width;
        entry.height = display.height;
        std::strncpy(entry.coreName, core.name.c_str(), sizeof entry.coreName - 1);
        std::memcpy(entry.name, display.descStr, sizeof entry.name);
        // The source name may fill the whole field, and the string view below needs a terminator;
        // such a name loses its last character.
        entry.name[std::size(entry.name) - 1] = 0;
        std::string name;
        if (!lwos::Utf16ToUtf8Strict(std::u16string_view(entry.name), &name)) {
          return Fail(err, kErrDisplayParamLookUp, 0);
        }
        // A display without a name is not in the device list.
        if (name.empty()) continue;
        lw::SLWExternParameter record{};
        int lookErr = 0;
        const int found = lookup(name.c_str(), entry.coreName, &record, &lookErr);
        // A result of 0 is accepted only with the error for an unlisted display. A 0 with another
        // code counts as a failed look-up and gives up the whole list.
        if (found < 0 || (found == 0 && lookErr != kErrNetDataNoTarget)) {
          return Fail(err, kErrDisplayParamLookUp, 0);
        }
        // A display the device list does not hold is offered without device data.
        if (found == 1) {
          lw::SLWExternParamDevicePart device{};
          lw::SLWExternParameter::CopyToDeviceRecord(&device, &record);
          std::memcpy(&entry.options, &device, sizeof device);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrDisplayParamMemory, 0);
  }
  const int32_t init[5] = {1, 0, kDisplayParamCanvasWidth, kDisplayParamCanvasHeight,
                           static_cast<int32_t>(entries.size())};
  // Without entries the work buffer stays null with size 0, so the test below must not take that
  // null for a failed allocation.
  const auto bytes = static_cast<uint32_t>(entries.size() * sizeof(SLWExternDisplayEntry));
  block->initBuffer = lw::AllocCtrlDataBuffer(sizeof init);
  block->workBuffer = bytes != 0 ? lw::AllocCtrlDataBuffer(bytes) : nullptr;
  if (block->initBuffer == nullptr || (bytes != 0 && block->workBuffer == nullptr)) {
    block->Free();
    return Fail(err, kErrDisplayParamMemory, 0);
  }
  block->type = kCtrlTypeDisplayParams;
  block->initSize = sizeof init;
  std::memcpy(block->initBuffer, init, sizeof init);
  block->workSize = bytes;
  if (bytes != 0) std::memcpy(block->workBuffer, entries.data(), bytes);
  return Fail(err, 0, 1);
}

int PackOutputDeviceList(const lw::SLWOutputDeviceParamList& list, std::vector<uint8_t>* aux,
                         int* err) {
  aux->clear();
  const uint64_t listSize = list.GetSerializedSize(0);
  // Keeps the block and the list together within INT32_MAX bytes, so the size fits its 32-bit word
  // and the sum below cannot wrap.
  if (listSize > static_cast<uint64_t>(INT32_MAX) - kDeviceParamBlockSize) {
    return Fail(err, kErrOutputDevicesNotPacked, 0);
  }
  try {
    aux->assign(kDeviceParamBlockSize + static_cast<size_t>(listSize), 0);
  } catch (const std::bad_alloc&) {
    return Fail(err, kErrOutputDevicesNotPacked, 0);
  }
  const auto put = [aux](size_t at, int32_t value) {
    std::memcpy(aux->data() + at, &value, sizeof value);
  };
  put(0, kDeviceParamOutputDevices);
  put(kDeviceParamAgentAt, -1);
  for (size_t at : {272u, 276u, 288u}) put(at, 1);
  put(kDeviceParamLengthAt, static_cast<int32_t>(listSize));
  uint8_t* cursor = aux->data() + kDeviceParamBlockSize;
  // The serialiser must end exactly at the end of the buffer. Stopping earlier would leave zero
  // bytes that the size word still counts as part of the list.
  if (list.Serialize(&cursor, aux->data() + aux->size(), 0) != 1 ||
      cursor != aux->data() + aux->size()) {
    aux->clear();
    return Fail(err, kErrOutputDevicesNotPacked, 0);
  }
  return Fail(err, 0, 1);
}

// --- the session's steps 22-24, 26 and 27 -------------------------------------------------------------------

int CLWSA_NetCalib::RequestExternParams(int* error) {
  const SLWExternIndexReader read = [this](const std::string& coreName,
                                           std::vector<int32_t>* indices, int* err) {
    // The set is only read here, so the hold is asked for with false; the methods that change it
    // pass true. The indices are copied out before the hold goes out of scope.
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    if (!hold.IsHeld()) return Fail(err, kErrExternOwnSetNotHeld, 0);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      return Fail(err, kErrExternNotSent, 0);
    }
    return ExternParamIndices(*record, coreName, indices, err);
  };
  const SLWNetCommandSender send = [this](const char* name, const SLWRemoteEntry& entry) {
    return SendRemoteRequest(kNetCtrlReadCalibItem, name, 1, sizeof entry, &entry);
  };
  int err = 0;
  // The qualified name is needed, because the plain one would find this member function instead.
  const int result = LWRunTimeEnvironement::RequestExternParams(&remoteCores, &qCoreIndex,
                                                                &qPartIndex, read, send, &err);
  // Only a request that was sent makes the core pending. The other results leave the counter
  // alone, as no answer will come for them.
  if (result == 0) {
    // The core's answer goes on with the run.
    SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
    node.bPending = 1;
    node.pendingCommand = kNetCtrlReadCalibItem;
    ++qPending;
  }
  if (error != nullptr) *error = err;
  return result;
}

// Returns 0 when the answer is stored and the error code otherwise, unlike the methods around it,
// which return 1 for success.
int CLWSA_NetCalib::TakeExternParamAnswer(const lw::SLWNetCtrlRequest& answer) {
  SLWNetDataTarget target;
  target.step = kNetStepCorrectionMasks;
  target.cores = &remoteCores;
  target.correction = [this](const std::function<int(lw::SLWDisplayCorrection*, int*)>& work,
                             int* err) {
    SLWDataSetHold hold(pOwnDs, true, this, timeout);
    if (!hold.IsHeld()) return Fail(err, kErrNetDataOwnSetNotHeld, 0);
    lw::SLWDisplayCorrection* record = nullptr;
    if (pOwnDs->ReadLocked(this, kChannelDisplayCorrectionAddress, &record) != 1 ||
        record == nullptr) {
      hold.Unlock(false);
      return Fail(err, kErrNetDataNoEntry, 0);
    }
    const int done = work(record, err);
    // Passes on whether the work succeeded; the path without a record passes false, since nothing
    // was changed there.
    hold.Unlock(done == 1);
    return done;
  };
  int err = 0;
  return StoreDataAnswer(target, answer, &err) == 1 ? 0 : err;
}

int CLWSA_NetCalib::PublishDisplayParamList(int* error) {
  // The cores' presenters show that the calibration is prepared while the user gives the
  // displays' external parameters.
  if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) != 0) {
    BroadcastCorrectionState(kCorrectionPreparing);
  }
  const SLWDeviceInfoLookup lookup = [this](const char* name, const char* coreName,
                                            lw::SLWExternParameter* record, int* err) {
    // Without a core object each display counts as unlisted, so the list is still made, only
    // without device data.
    if (core == nullptr) return Fail(err, kErrNetDataNoTarget, 0);
    const int found = core->frontend.GetDeviceInfo(name, coreName, record, err, timeout);
    return found == 1 ? 1 : (*err == kErrNetDataNoTarget ? 0 : -1);
  };
  int err = 0;
  lw::SLWUMA_GUICtrlData block;
  if (MakeDisplayParamList(remoteCores, lookup, &block, &err) != 1) {
    if (error != nullptr) *error = err;
    return -1;
  }
  // The list takes the place of the front end's member block (the display choice is made).
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  if (!hold.IsHeld()) {
    block.Free();
    return StepFailure(error, kErrExternOwnSetNotHeld);
  }
  const bool written = pOwnDs->WriteLocked(this, kChannelNetMemberCtrlData, &block) == 1;
  // Freed before the result of the write is looked at, so both outcomes release the buffers.
  block.Free();
  if (!written) return StepFailure(error, kErrExternOwnSetNotHeld);
  hold.Unlock(true);
  return 1;
}

int CLWSA_NetCalib::PackOutputDeviceList(int* error) {
  lw::SLWOutputDeviceParamList list;
  int err = 0;
  if (core == nullptr || core->frontend.CopyOutputDeviceList(&list, &err, timeout) != 1) {
    return StepFailure(error, kErrOutputDevicesNotPacked);
  }
  const int packed = LWRunTimeEnvironement::PackOutputDeviceList(list, &auxBuffer, &err);
  if (error != nullptr) *error = err;
  return packed == 1 ? 1 : -1;
}

// The steps form two nested loops through iJumpStep: 23 returns to the request for the core's next
// display, 24 for the next core. The request step leaves the loops by jumping to 25.
int CLWSA_NetCalib::RunExternParamStep(int32_t step, int* error) {
  switch (step) {
    case kExternParamStep: {
      const int asked = RequestExternParams(error);
      // The end of the walk shows only in *error, since a position with nothing to ask also
      // returns 1. The loops therefore need a non-null error to finish.
      if (asked != 1 || error == nullptr || *error != kErrExternNoMoreCores) return asked;
      // Every core asked: the correction's choice follows.
      *error = 0;
      qCoreIndex = 0;
      qPartIndex = 0;
      // A list left here would count as already read in a later walk, and the record's newer
      // displays would be missed.
      for (SLWNetCalibCoreNode& node : remoteCores) node.vRemoteIndices.clear();
      iJumpStep = 25;
      return 1;
    }
    case 23:
      if (qCoreIndex < remoteCores.size() &&
          NetLoopNext(&qPartIndex, remoteCores[qCoreIndex].vRemoteIndices.size())) {
        iJumpStep = kExternParamStep;
      }
      return 1;
    case 24:
      // RequestExternParams resets the part only when it reads a core's list, so a core whose list
      // is already filled depends on this line.
      qPartIndex = 0;
      ++qCoreIndex;
      iJumpStep = kExternParamStep;
      return 1;
    default:
      return 1;
  }
}

}  // namespace LWRunTimeEnvironement
