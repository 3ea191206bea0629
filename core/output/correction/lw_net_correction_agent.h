#pragma once
// The network correction agent CLWPA_LWNetCorrection: the correction agent of displays that other
// cores drive. It keeps one display correction (channel 181 of its control data set) and, instead
// of writing into a local output, sends every change and the content frames as network-correction
// messages to the remote displays through the network controller (channel 166 of the network
// data set "NETWORK_CONFIG").
//
// A message is a 16-byte header {core index, display index, 0, n}, n SLWNetCorrectionState records
// of 428 bytes and, for some kinds, a payload. Frames go out in one of two send slots; each slot
// counts the frame messages the controller has not handled yet (message 90 counts down).
//
// The code is split by concern:
//   lw_net_correction_agent.cpp     creation, activation, deactivation, message dispatch, the
//                                   control change and the write-back;
//   lw_net_correction_messages.cpp  the messages, their hand-over to the controller, frames;
//   lw_net_correction_gui.cpp       the interactions with the front end and the members it
//                                   changes.
// Everything runs on the agent's thread except construction and OnCreate.
#include <cstdint>
#include <vector>

#include "core/agents/agent_kinds.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/output/correction/lw_correction_interaction.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/records/correction_records.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// Positions of the option words of the creation parameters.
inline constexpr int kNetOptUseGui = 0;
inline constexpr int kNetOptAskFirst = 1;
inline constexpr int kNetOptAskLast = 2;
inline constexpr int kNetOptNotifyContent = 3;
inline constexpr int kNetOptTestImage = 4;
inline constexpr int kNetOptRemoteLevel = 5;

// Agent messages of the network correction agent besides the twin's.
inline constexpr int32_t kNetCorrMsgSlotDone = 90;

// Kinds of the network-correction states.
inline constexpr int32_t kNetKindRender = 1;
inline constexpr int32_t kNetKindGrid = 3;
inline constexpr int32_t kNetKindLevel = 4;
inline constexpr int32_t kNetKindFlags = 5;
inline constexpr int32_t kNetKindEdgeBlend = 6;
inline constexpr int32_t kNetKindEntries = 7;
inline constexpr int32_t kNetKindMask = 8;
// Sub-kinds of kind 1.
inline constexpr int32_t kNetRenderNothing = 0;
inline constexpr int32_t kNetRenderState = 4;
inline constexpr int32_t kNetRenderFrame = 6;
// Sub-kind of kind 3 when a full render is forced.
inline constexpr int32_t kNetGridFullRender = 9;

// Bits of the display correction's change word.
inline constexpr int32_t kNetChangedGrid = 0x01;
inline constexpr int32_t kNetChangedFlags = 0x02;
inline constexpr int32_t kNetChangedColour = 0x04;
inline constexpr int32_t kNetChangedBlend = 0x08;
inline constexpr int32_t kNetChangedEntries = 0x10;
inline constexpr int32_t kNetChangedMask = 0x20;

// Error numbers of the network correction agent.
inline constexpr int kErrNetNoLayer = 5;
inline constexpr int kErrNetBadRequest = 13;
inline constexpr int kErrNetNotLockable = 19;
inline constexpr int kErrNetLinkFailed = 33;
inline constexpr int kErrNetNoGrid = 37;
inline constexpr int kErrNetNoImage = 40;
inline constexpr int kErrNetSourceLinked = 41;
inline constexpr int kErrNetNoBuffer = 43;
inline constexpr int kErrNetSourceRefused = 48;
inline constexpr int kErrNetNotPosted = 59;
inline constexpr int kErrNetSourceMissing = 67;
inline constexpr int kErrNetRefused = 74;
inline constexpr int kErrNetFrameNotCopied = 75;
inline constexpr int kErrNetOwnerEnding = 86;

// The four words after a remote display's core name: core index, display index and the two
// target words its states carry.
inline int32_t& RemoteCoreIndex(lw::SLWRemoteCoreDisplays& r) {
  return r.kind;
}
inline int32_t& RemoteDisplayIndex(lw::SLWRemoteCoreDisplays& r) {
  return r.stateWords[0];
}
inline int32_t& RemoteFirstTarget(lw::SLWRemoteCoreDisplays& r) {
  return r.stateWords[1];
}
inline int32_t& RemoteSecondTarget(lw::SLWRemoteCoreDisplays& r) {
  return r.word;
}

class CLWPA_LWNetCorrection : public CLWProcessAgent {
 public:
  // --- creation parameters ---
  int32_t vOptions[kCorrectionOptionWords] = {};
  int32_t idGuiDS = -1;
  int32_t idControlSet = -1;
  int32_t idContentSet = -1;
  int32_t idNetworkSet = -1;
  int32_t tGridInterpolate = 0;

  // --- links (owned by links; these are views) ---
  CLWInterOb* pOwnLink = nullptr;
  CLWInterOb* pBigDataLink = nullptr;
  CLWInterOb* pNetworkLink = nullptr;
  CLWInterOb* pControlLink = nullptr;
  CLWInterOb* pGuiLink = nullptr;
  CLWInterOb* pSourceLink = nullptr;
  CLWDataSet* pContentSet = nullptr;  // held by pointer, not linked
  int32_t idSourceSet = -1;
  int32_t bCacheRegistered = 0;

  // --- state ---
  lw::SLWDisplayCorrection correction;
  lw::SLWCorrectionRenderParam requestedParam;
  uint32_t calibFlags = 0;
  lw::SLWImage frame;
  int32_t bPending = 0;
  int32_t sendSlots[2] = {0, 0};
  lwos::HWND hwndFrontend = nullptr;
  int32_t taskWidth = 0;
  int32_t taskHeight = 0;
  PresenterItemArray contentEntries;
  lw::SLWContentSourceArray cacheSources;
  lw::SLWImageDesc descScratch;
  lw::SLWStopwatch stopwatch;
  int32_t resultWord = 0;
  int32_t bInteractionOpen = 0;

  CLWPA_LWNetCorrection();
  ~CLWPA_LWNetCorrection() override;

  int OnHalt(uint32_t) override { return 1; }
  int OnRelease() override;
  int OnCreate(CLWParam* param) override;
  int OnActivate(int* error) override;
  int OnDeactivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  // One message other than a step call: 1 handled, 0 finished, -1 failed.
  int HandleCode(int* error, int32_t* result, int32_t code, intptr_t parameter);

  lw::SLWCorrectionRenderParam& Params() { return correction.renderParam; }
  bool TestImageMode() const { return vOptions[kNetOptTestImage] != 0; }

  // --- messages (lw_net_correction_messages.cpp) ---
  // A state reset and aimed at the remote display (its two target words), or at one of its
  // entries (second target 0, first target the entry's id).
  static lw::SLWNetCorrectionState TargetState(lw::SLWRemoteCoreDisplays& remote, int32_t kind,
                                               int32_t subKind);
  static lw::SLWNetCorrectionState EntryState(lw::SLWRemoteCoreDisplays& remote, int32_t kind,
                                              int32_t entryId);
  // One message of the states and payload to the remote display (no send slot). 1; -1 with 43
  // or 74.
  int SendStates(lw::SLWRemoteCoreDisplays& remote,
                 const std::vector<lw::SLWNetCorrectionState>& states, const void* payload,
                 uint32_t size, int* error);
  // Whether messages go to the remote display: core and display index not negative, a name and
  // display entries.
  static bool Addressable(lw::SLWRemoteCoreDisplays& remote);
  // One message of kind / sub-kind (one state aimed at the display) with its payload to every
  // addressable remote display; slot: the send slot of a frame, else -1. 1; -1 with error 43 (a
  // buffer not enlarged) or 74 (a request refused), which ends the loop.
  int SendToAll(int32_t kind, int32_t subKind, const void* payload, uint32_t size, int32_t slot,
                int* error);
  // The open (level) and close (nothing, then level 0) messages: per valid display entry of each
  // remote display. 1; -1 with 43 or 74.
  int SendLevels(bool open, int32_t level, int* error);
  // The states of one remote display's open or close message (empty when no entry is valid).
  // False when memory ran out.
  static bool LevelStates(lw::SLWRemoteCoreDisplays& remote, bool open, int32_t level,
                          std::vector<lw::SLWNetCorrectionState>* states);
  // The warp grid (kind 3, sub-kind 0 or 9) and the edge blend (kind 6, only when available).
  int SendGrid(bool fullRender, int* error);
  int SendEdgeBlend(int* error);
  // The render state (kind 1 / 4) and the changed flags, keep-ratio or tShow (kind 5).
  int SendRenderState(int* error);
  int SendFlags(int* error);

  // --- frames (lw_net_correction_messages.cpp) ---
  // A frame of the source (the link holds read access) into the frame image, pending; announce:
  // a notified frame, which the front end hears of.
  int TakeFrame(bool announce, int* error);
  // Message 65: the pending frame (kind 1 / 6) in a free send slot, else kind 1 / 0.
  // fromNotification: the frame was just taken (no wait for a queued notification).
  int SendPending(bool fromNotification, int* error);
  // Message 72: the source's frame or the content cache's; the render state otherwise.
  int RenderNow(int* error);

  // The changed per-display entries (kind 7), per remote display one state per entry of it,
  // and a changed mask-layer entry (kind 8) to the remote displays of its kind.
  int SendEntries(int* error);
  int SendMaskEntry(const lw::SLWMaskLayer& entry, int* error);

  // --- interactions (lw_net_correction_gui.cpp) ---
  SLWCorrectionGui Gui();
  // Step call: opens the first interaction when a GUI is used.
  int OnStep(int* error);
  int OpenInteraction(int32_t step, int* error);
  // Message 53 from the GUI link, the link holding read access.
  int InteractionChanged(int* error);
  int ApplyMemberChanges(uint32_t changed, CorrectionMemberBlocks& blocks, int* error);
  // The members: each applied to the display correction, published in the own data sets, sent
  // to the remote displays and marked in the change word. 1; -1 when a message failed.
  int GridMember(lw::SLWUMA_GUICtrlData& block, int* error);
  int ColourMember(lw::SLWUMA_GUICtrlData& block, int* error);
  int BlendMember(lw::SLWUMA_GUICtrlData& block, int* error);
  int EntriesMember(lw::SLWUMA_GUICtrlData& block, int* error);
  int MaskMember(lw::SLWUMA_GUICtrlData& block, int* error);
  int SwitchesMember(lw::SLWUMA_GUICtrlData& block, int* error);
  // A record into the own data set, notified or not. 1, 0 refused or not lockable.
  int WriteOwn(LWDataSetChannel channel, const void* record, bool notify);

  // --- source, control, write-back (lw_net_correction_agent.cpp) ---
  int LinkSource(int32_t id, int* error);
  void DropSource();
  // Message 53 from the control link (the link holds read access); inGuiPath: the GUI's render
  // switches already in the requested parameters, the control link not read.
  int ControlChanged(bool inGuiPath, int* error);
  // The display correction into channel 181 of the control data set. 1 written or nothing to
  // write, 0 refused.
  int WriteBack();
  int PostSelf(int32_t code, int* error);
  bool IsLink(intptr_t parameter, const CLWInterOb* link) const {
    return link != nullptr && reinterpret_cast<const CLWInterOb*>(parameter) == link;
  }
};

// Gives the factory the network correction agent's constructor. 1, or the factory's refusal.
int RegisterNetCorrectionAgent(int* error);

}  // namespace LWRunTimeEnvironement
