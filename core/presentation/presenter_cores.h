#pragma once
// The cores a presentation on a super compound spans: one node per core of the compound's
// display table (this core's own among them), the requests the presenter sends them through the
// network controller and what their answers leave in the node.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "core/network/controller/network_controller.h"
#include "core/presentation/net_presentation.h"
#include "core/runtime/records/session_records.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

// Commands the presenter sends a core through the network controller.
inline constexpr int32_t kCoreCmdConnect = kNetCtrlConnect;
inline constexpr int32_t kCoreCmdDisconnect = kNetCtrlDisconnect;
inline constexpr int32_t kCoreCmdStopAgent = kNetCtrlForwardRequest2;
inline constexpr int32_t kCoreCmdUnfollow = kNetCtrlUnfollowKind;
inline constexpr int32_t kCoreCmdCompounds = kNetCtrlListCompounds;
inline constexpr int32_t kCoreCmdBrowse = kNetCtrlListExchangeFiles;

// The parts of a super compound's set sent back to its cores after a run changed it (the parts
// word of the update's header): the per-display correction entries, the render flag words, the
// colour factors, the warp grid and the preview image.
inline constexpr uint32_t kSetPartDisplays = 0x01;
inline constexpr uint32_t kSetPartRenderWords = 0x02;
inline constexpr uint32_t kSetPartColour = 0x04;
inline constexpr uint32_t kSetPartGrid = 0x10;
inline constexpr uint32_t kSetPartPreview = 0x20;

// The size of one compound record in a core's compound list.
inline constexpr uint32_t kCoreCompoundRecordSize = kNciCompoundRecordSize;

struct SLWPresenterCoreNode {
  int32_t bConnected = 0;
  int32_t idFeatureDataSet = -1;
  int32_t bLocal = 0;  // the presenter's own core
  int32_t bConfirmed = 0;
  char name[72] = {};
  char setFile[260] = {};  // the set the core is asked to load and save
  char setPath[260] = {};  // the set's path on that core, from the display table
  uint32_t fGuiFlags = 0;
  int32_t bRegistered = 0;
  int32_t bSaving = 0;
  int32_t bLoading = 0;
  int32_t bContentAsked = 0;
  int32_t idNetPresenter = -1;
  // The network presenter's interaction (its number and member count on that core), and its
  // display list (member 1: the control block's head, then its two buffers) once read.
  int32_t iNetInteraction = -1;
  int32_t qNetMembers = 0;
  int32_t bNetPresenterLinked = 0;
  int32_t bDisplaysAsked = 0;
  std::vector<uint8_t> netDisplayList;
  // The core's displays of the run's super compound (its own entry last), whether each is
  // assigned to the network presenter, and each display's calibration item as the core sent it.
  std::vector<SLWDisplayDesc> displays;
  std::vector<int32_t> assigned;
  int32_t bAssigning = 0;
  std::map<int32_t, std::vector<uint8_t>> calibItems;
  // The core's displays as the network presentation structure lists them for the correction.
  std::vector<lw::SLWDisplayDesc> correctionDisplays;
  lwos::FILETIME setStamp{};
  std::vector<std::pair<int32_t, int32_t>> remoteAgents;  // id, kind
  std::vector<int32_t> followedKinds;  // agent kinds the core reports on, unfollowed at the end
  std::vector<uint8_t> compounds;      // the core's compound records as it sent them
  int32_t qCompounds = 0;
  int32_t pendingCommand = -1;  // the request whose answer the set-up waits for
};

// What a core's mirror reported of one agent started or ended there for this presenter.
struct SLWCoreAgentEvent {
  int32_t agentNumber = -1;  // the agent's id on that core
  int32_t agentType = -1;
  int32_t lastEvent = 0;  // started (1035) or ended (1036)
  int32_t startWord = 0;  // the origin of the request that started it
  char name[72] = {};     // the core that asked for it
  // Its interaction began, or the member with the display list changed.
  bool displaysChanged = false;
};

}  // namespace LWRunTimeEnvironement
