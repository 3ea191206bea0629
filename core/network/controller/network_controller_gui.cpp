// The front end's network configuration interaction: the relay "NETCTRLSTD_GUISRV" shows the
// request control data (channel 80 of the controller's data set) and the remote-core list
// (channel 163); a command the front end writes into the first member is carried out here and
// its result published back through channel 80.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/gui_data_entry.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/network/controller/network_controller.h"
#include "core/network/link/nci_message.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

constexpr uint32_t kRelayLinkMask = 10;
constexpr uint32_t kRelayMemberMode = 8;
constexpr int32_t kRelayModeWord = 3;
// The network configuration interaction: two members, the request and the remote-core list.
constexpr int32_t kInteractionNetworkConfig = 3;
constexpr LWDataSetChannel kChannelRelayStatus = 117;
constexpr int32_t kRelayNotifyOpen = 1;
constexpr int32_t kRelayNotifyNext = 2;
constexpr int32_t kRelayNotifyUnread = 6;
constexpr uint32_t kCommandMemberBit = 0x1;
// Tells an open relay to close its interaction.
constexpr int32_t kRelayCloseMessage = 50;
constexpr int32_t kLinkWrite = 2;
constexpr uint32_t kScriptBlockSize = 272;
constexpr uint32_t kShutDownBlockSize = 1040;
constexpr uint32_t kMostFileName = 260;
constexpr uint32_t kFindNameAt = 44;

// A calibration set, exchange or script file by its extension (the text after the last dot).
bool IsCalibSetFile(const char* name, size_t length) {
  const std::string text(name, strnlen(name, length));
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = text.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "lws" || extension == "lwe" || extension == "lwx";
}

SLWNetCtrlGuiRequest* GuiRequestOf(lw::SLWUMA_GUICtrlData* block) {
  if (block->initBuffer == nullptr || block->initSize < sizeof(SLWNetCtrlGuiRequest)) {
    return nullptr;
  }
  return reinterpret_cast<SLWNetCtrlGuiRequest*>(block->initBuffer);
}

}  // namespace

int CLWSA_NetworkController::RegisterGuiControls(int* error) {
  if ((fCreateFlags & 1) == 0) return 1;
  const int linked =
      LinkGuiTransceiver(kNetCtrlRelayName, kRelayLinkMask, &relay, &pRelayLink, error);
  return linked == 0 ? Fail(error, kNetCtrlErrNoDataSet, -1) : linked;
}

int CLWSA_NetworkController::EngageRelay() {
  int32_t notify = kRelayNotifyUnread;
  if (ReadThroughLink(pRelayLink, kChannelGuiNotify, &notify) != 1 || notify == kRelayNotifyOpen) {
    return -1;
  }
  CLWDataSet* own = pOwnLink != nullptr ? pOwnLink->pDataSet : nullptr;
  SLWGuiDataRequest request;
  request.iIndex = entityId;
  request.iWord = kRelayModeWord;
  request.hwndFrontend = frontendWindow;
  request.tInteraction = kInteractionNetworkConfig;
  const SLWGuiDataEntry members[2] = {
      SLWGuiDataEntry::From(28, own, kChannelNetControlData, true, kRelayMemberMode),
      SLWGuiDataEntry::From(lw::kGUICtrlTypeRemoteCoreList, own, kChannelRemoteCoreListAddress,
                            true, kRelayMemberMode)};
  for (const SLWGuiDataEntry& member : members) {
    if (request.vEntries.PushBack(member) != 1) return -1;
  }
  if (LockLinkForWrite(pRelayLink) != 1) return -1;
  const int written = pRelayLink->Write(kChannelGuiRequest, &request);
  pRelayLink->Unlock();
  if (written != 1 || PostMessage(relay, AM_TICK, 0, nullptr, timeout) != 1) return -1;
  bRelayEngaged = 1;
  return 1;
}

void CLWSA_NetworkController::ReleaseRelay() {
  // A relay that ended took the link to its data set with it.
  links.ForgetIfDropped(&pRelayLink);
  if (bRelayEngaged != 0) {
    bRelayEngaged = 0;
    int32_t notify = kRelayNotifyUnread;
    if (ReadThroughLink(pRelayLink, kChannelGuiNotify, &notify) == 1 &&
        notify == kRelayNotifyOpen && relay != nullptr) {
      PostMessage(relay, kRelayCloseMessage, 0, nullptr, timeout);
    }
  }
  if (pRelayLink != nullptr) links.RemoveLink(&pRelayLink, timeout, nullptr);
  if (relay != nullptr) peers.DetachAgent(relay->entityId, timeout);
  relay = nullptr;
  pRelayLink = nullptr;
}

int CLWSA_NetworkController::ServeGuiRequest(CLWInterOb* link, int* error) {
  int32_t notify = kRelayNotifyUnread;
  if (link->Read(kChannelGuiNotify, &notify) != 1) notify = kRelayNotifyUnread;
  if (notify != kRelayNotifyOpen) {
    link->Unlock();
    if (notify == kRelayNotifyNext) return 0;
    return Fail(error, kNetCtrlErrRelayClosed, -1);
  }
  uint32_t status = 0;
  link->Read(kChannelRelayStatus, &status);
  if ((status & kCommandMemberBit) == 0) {
    link->Unlock();
    return 1;
  }
  lw::SLWUMA_GUICtrlData block{};
  SLWGuiMemberAccess access;
  access.index = 0;
  access.pData = &block;
  const int read = link->Read(kChannelGuiMember, &access);
  link->Unlock();
  SLWNetCtrlGuiRequest* gui = read == 1 && block.type == 28 ? GuiRequestOf(&block) : nullptr;
  if (gui == nullptr) {
    lw::FreeGUICtrlData(&block);
    return 1;
  }
  // The block the command works on and answers in is the controller's request control data.
  lw::FreeGUICtrlData(&controlData);
  controlData = block;
  gui = GuiRequestOf(&controlData);
  gui->name[sizeof gui->name - 1] = '\0';
  const std::string name = gui->name;
  gui->result = RunGuiCommand(gui->command, name.c_str(), gui->argument);
  if (pOwnLink != nullptr && pOwnLink->Lock(kLinkWrite, timeout) == 1) {
    if (pOwnLink->Write(kChannelNetControlData, &controlData) != 1) pOwnLink->DiscardNotify();
    pOwnLink->Unlock();
  }
  return 1;
}

int CLWSA_NetworkController::RunGuiCommand(int32_t command, const char* name, int32_t argument) {
  int err = 0;
  uint8_t* work = controlData.workBuffer;
  const uint32_t workSize = work != nullptr ? controlData.workSize : 0;
  switch (command) {
    case kNetCtrlConnect:
      Connect(name, this, &err);
      return err;
    case kNetCtrlDisconnect:
      Disconnect(name, this, &err);
      return err;
    default:
      break;
  }
  if (name[0] == '\0') return kNetCtrlErrMissing;
  SLWNetControllerLink* link = FindLink(name);
  if (link == nullptr) return kNetCtrlErrNoLink;
  switch (command) {
    case kNetCtrlFollowKind:
    case kNetCtrlUnfollowKind:
      if (argument < 0 || argument > 38) return kNetCtrlErrMissing;
      Follow(link, argument, command == kNetCtrlFollowKind, command == kNetCtrlFollowKind, &err);
      return err;
    case kNetCtrlForwardRequest3: {
      lw::SLWNetCtrlRequest request;
      if (workSize != 0 && request.payload.Resize(static_cast<int32_t>(workSize)) != 1) {
        return kNetCtrlErrMemory;
      }
      if (workSize != 0) std::memcpy(request.payload.data, work, workSize);
      ForwardRequest(link, &request, &err);
      return err;
    }
    case kNetCtrlLoadCalibSet:
    case kNetCtrlLoadExchangeFile:
      if (workSize < kScriptBlockSize)
        return workSize == 0 ? kNetCtrlErrMissing : kNetCtrlErrTooShort;
      if (work[0] == '\0') return kNetCtrlErrMissing;
      Exchange(link,
               command == kNetCtrlLoadCalibSet ? lw::kNciLoadCalibSet : lw::kNciLoadExchangeFile,
               work, kScriptBlockSize, &err);
      return err;
    case 11:
      if (workSize < kScriptBlockSize)
        return workSize == 0 ? kNetCtrlErrMissing : kNetCtrlErrTooShort;
      Exchange(link, lw::kNciRunScript, work, kScriptBlockSize, &err);
      return err;
    case 7:
    case 8:
      return ResumeOrToggle(link, argument, command == 8);
    case 15:
      return ListCalibSetFiles(link);
    case 16: {
      // The name with its terminating zero, which must lie inside the block.
      const size_t length =
          work != nullptr ? strnlen(reinterpret_cast<const char*>(work), workSize) : 0;
      if (length == 0 || length >= workSize || length >= kMostFileName) return kNetCtrlErrMissing;
      Exchange(link, lw::kNciDeleteExchangeFile, work, static_cast<uint32_t>(length + 1), &err);
      return err;
    }
    case 17:
      if (workSize < kShutDownBlockSize) {
        return workSize == 0 ? kNetCtrlErrMissing : kNetCtrlErrTooShort;
      }
      Exchange(link, lw::kNciShutDown, work, kShutDownBlockSize, &err);
      CloseLink(link, false, lw::GlobalNciParam.tmWaitIntern);
      return err;
    default:
      return kNetCtrlErrUnknownCommand;
  }
}

int CLWSA_NetworkController::ListCalibSetFiles(SLWNetControllerLink* link) {
  SLWNetCtrlGuiRequest* gui = GuiRequestOf(&controlData);
  gui->listCount = 0;
  int err = 0;
  if (Exchange(link, lw::kNciListExchangeFiles, nullptr, 0, &err) != 1) return err;
  uint32_t count = 0;
  if (!ReadNciAnswerList(reply.data, static_cast<uint32_t>(reply.count), kNciFindDataSize,
                         &count)) {
    return kNetCtrlErrBadParam;
  }
  std::vector<uint8_t> kept;
  int32_t keptCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = reply.data + lw::kNciHeaderSize + 4 + i * kNciFindDataSize;
    if (!IsCalibSetFile(reinterpret_cast<const char*>(entry + kFindNameAt),
                        kNciFindDataSize - kFindNameAt)) {
      continue;
    }
    kept.insert(kept.end(), entry, entry + kNciFindDataSize);
    ++keptCount;
  }
  lw::DestroyGUICtrlWorkBuffer(&controlData);
  if (!kept.empty() && lw::CreateGUICtrlWorkBuffer(&controlData, static_cast<uint32_t>(kept.size()),
                                                   kept.data()) != 1) {
    return kNetCtrlErrMemory;
  }
  gui = GuiRequestOf(&controlData);
  gui->listCount = keptCount;
  return 0;
}

int CLWSA_NetworkController::ResumeOrToggle(SLWNetControllerLink* link, int32_t kind,
                                            bool toggle) {
  constexpr int32_t kStateHeld = 3;
  constexpr int32_t kStateRunning = 1;
  constexpr int32_t kMostProcesses = 64;
  if (kind < 0 || kind > 38) return kNetCtrlErrMissing;
  if (link->feature == nullptr) return kNetCtrlErrNoFeature;
  // The processes and what each one is to become, read under the data set's lock; the requests
  // go out once it is given back.
  struct Change {
    int32_t agent;
    int32_t state;
  };
  std::vector<Change> changes;
  {
    SLWDataSetHold hold(link->feature, true, this, timeout);
    if (!hold.IsHeld()) return kNetCtrlErrNotLockable;
    std::vector<lw::SLWTaskEntry> entries;
    try {
      entries.resize(kMostProcesses);
      changes.reserve(kMostProcesses);
    } catch (const std::bad_alloc&) {
      return kNetCtrlErrMemory;
    }
    SLWFeatureQuery query;
    query.operation = kFeatureQueryTaskEntriesOfType;
    query.agentType = kind;
    query.bufferSize = static_cast<uint32_t>(entries.size() * sizeof(lw::SLWTaskEntry));
    query.pBuffer = entries.data();
    if (link->feature->ReadLocked(this, kChannelFeatureQuery, &query) != 1) {
      return kNetCtrlErrReceive;
    }
    const int32_t count = std::min(query.qResults, kMostProcesses);
    for (int32_t i = 0; i < count; ++i) {
      SLWRemoteTaskNode node;
      node.entry = entries[static_cast<size_t>(i)];
      const int32_t state = node.State();
      int32_t memory = 0;
      SLWFeatureQuery mode;
      mode.operation = kFeatureQueryAgentMode;
      mode.agentNumber = node.RemoteNumber();
      mode.bufferSize = sizeof memory;
      mode.pBuffer = &memory;
      if (!toggle && link->feature->ReadLocked(this, kChannelFeatureQuery, &mode) != 1) {
        return kNetCtrlErrReceive;
      }
      int32_t target = 0;
      int32_t remember = -1;
      if (toggle) {
        target = state == kStateHeld ? kStateRunning : state == kStateRunning ? kStateHeld : 0;
      } else if (memory != 0) {
        target = memory;
        remember = 0;
      } else if (state == kStateHeld) {
        target = kStateRunning;
        remember = kStateHeld;
      }
      if (remember >= 0) {
        memory = remember;
        if (link->feature->WriteLocked(this, kChannelFeatureQuery, &mode) != 1) {
          return kNetCtrlErrNotAdded;
        }
      }
      if (target == kStateRunning || target == kStateHeld) {
        changes.push_back({node.RemoteNumber(), target});
      }
    }
  }
  for (const Change& change : changes) {
    SLWUMA_BehaviourRequest request;
    request.category = change.state == kStateRunning ? 5 : 4;
    request.target = change.agent;
    uint8_t wire[kWireRequestSize];
    BehaviourRequestToWire(request, wire);
    int err = 0;
    if (Exchange(link, lw::kNciBehaviourRequest, wire, sizeof wire, &err) != 1 || err != 0) {
      return err != 0 ? err : kNetCtrlErrReceive;
    }
  }
  return 0;
}

}  // namespace LWRunTimeEnvironement
