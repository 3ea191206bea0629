#pragma once
// Records the network controller exchanges with the other agents of the core: the request node
// that travels through "NETWORK_CONFIG" (a requester builds it, the controller answers in it),
// and the list of remote cores the controller's own data set carries.
//
// All are plain records with explicit copy and release operations; none takes a lock (the data
// set that holds them is locked by its caller).
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/calibration_defaults.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}

namespace lw {

inline constexpr int kRemoteCoreNameLength = 72;

// Control type of the GUI relay's remote-core list.
inline constexpr ELWUMA_GUICtrlTyp kGUICtrlTypeRemoteCoreList = 29;

// A request to the network controller, or its answer. The node moves between the agents: the
// queue it is written into takes it over, and the agent that reads it out owns it.
struct SLWNetCtrlRequest {
  int32_t command = 0;
  int32_t bWantsResult = 0;
  int32_t error = 0;
  LWRunTimeEnvironement::CLWAgent* pRequester = nullptr;  // the agent the answer goes back to
  // The requester's life number (CLWAgent::LifeNumberOf), taken when the request is queued: the
  // answer reaches the requester only while that same agent still exists. 0: not yet taken.
  uint64_t requesterLife = 0;
  int32_t words[3] = {-1, 3, -1};
  int32_t headerSize = 28;
  SLWArray<uint8_t, ZeroFilledValues<uint8_t>> payload;  // room for 5 at start
  int32_t tailWords[2] = {};
  char remoteCore[kRemoteCoreNameLength] = {};
  SLWNetCtrlRequest* next = nullptr;
  SLWNetCtrlRequest* previous = nullptr;

  SLWNetCtrlRequest() { payload.Init(); }
  SLWNetCtrlRequest(const SLWNetCtrlRequest&) = delete;
  SLWNetCtrlRequest& operator=(const SLWNetCtrlRequest&) = delete;

  // Frees the payload's storage.
  void Release() { payload.Reserve(0, false); }
};

using SLWNetCtrlRequestList = SLWList<SLWNetCtrlRequest>;
using SLWDeviceInfoList = SLWArray<SLWDeviceInfo>;

// One remote core of the controller's list: whether it is connected, and the output and input
// devices it reported.
struct SLWRemoteCoreInfo {
  int32_t bConnected = 0;
  int32_t kind = 4;
  SLWDeviceInfoList outputs;  // room for 5 at start
  SLWDeviceInfoList inputs;   // room for 5 at start
  SLWRemoteCoreInfo* next = nullptr;
  SLWRemoteCoreInfo* previous = nullptr;
  char name[kRemoteCoreNameLength] = {};

  SLWRemoteCoreInfo() {
    outputs.Init();
    inputs.Init();
  }
  SLWRemoteCoreInfo(const SLWRemoteCoreInfo&) = delete;
  SLWRemoteCoreInfo& operator=(const SLWRemoteCoreInfo&) = delete;

  // Takes source's connected flag, name and both device arrays (the kind word and the links
  // stay); false when an array cannot be copied.
  bool CopyFrom(const SLWRemoteCoreInfo& source);
};

using SLWRemoteCoreInfoList = SLWList<SLWRemoteCoreInfo>;

// The remote-core list a data set carries: a changed word (the controller sets it to 1 when it
// changes the list) and the entries.
struct SLWRemoteCoreList {
  int32_t bChanged = 0;
  SLWRemoteCoreInfoList cores;

  // Copies the word and the entries (nodes reused in order, missing ones added, surplus ones
  // freed; the cursor at the head). A null source clears the entries and the word. 1; 0 when an
  // entry could not be copied or memory ran out (the entries are then empty).
  int Assign(const SLWRemoteCoreList* source);
  // Frees every entry; the changed word becomes 0.
  void Clear();
};

// The 48-byte header of every command and every data block the network controller carries to
// another core (a wire record: its layout is fixed). The addressing word says how the core finds
// its target: 0 by display index, 3 by compound id and display index, 4 by time-stamp entry.
struct SLWRemoteEntry {
  int32_t addressing = 0;
  int32_t displayIndex = -1;
  int32_t compoundId = -1;
  int32_t entryIndex = -1;  // addressing 4
  int32_t kind = 20;        // the command, or the kind of the data that follows
  int32_t reserved0 = 0;
  int64_t reserved1 = 0;
  int64_t reserved2 = 0;
  int32_t payloadWord = 0;   // 1 when a payload follows (some kinds: the plane count)
  int32_t payloadBytes = 0;  // the payload's size (some kinds: the size of one plane)

  // {0, -1, -1, -1, 20, then zeros}.
  static void Reset(SLWRemoteEntry* entry);
};
static_assert(sizeof(SLWRemoteEntry) == 48);
static_assert(offsetof(SLWRemoteEntry, kind) == 16 && offsetof(SLWRemoteEntry, reserved1) == 24 &&
              offsetof(SLWRemoteEntry, payloadWord) == 40);

// Fills a type-29 block from the list record: init word = the entry count, a work buffer of one
// 88-byte entry {1, name, output count, input count} per core (freed for no entries, and for a
// record whose word is 0, which gives count 0). 1; 0 for a null record, a block of another type
// or without init buffer; -1 when the work buffer cannot be had.
int FillRemoteCoreListControlData(SLWUMA_GUICtrlData* block, const SLWRemoteCoreList* list);

}  // namespace lw
