#pragma once
// CLWIA_GUITransceiver, the GUI relay: the passive agent that carries one interaction at a time
// between a scheduler's agents and a front-end window. A requester writes a relay request into
// the relay's interaction data set (channel 115) and ticks the relay; the relay builds the
// members from the requester's sources, installs them and tells the front-end window and the
// core's hidden window (BEGIN). While open it converts source changes into the members (DATA),
// relays the front end's writes and answer to the other window, and posts END when the
// interaction closes. The relay never blocks long on its own data set: 1 ms for refreshes
// (falling back to private copies delivered by message 65) and 100 ms for ending (falling back
// to state 2 and message 52).
#include <cstdint>
#include <new>

#include "core/agents/agent_kinds.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/gui_data_entry.h"
#include "core/api/requests/gui_relay_members.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// Agent messages of the relay.
inline constexpr int32_t AM_RELAY_END = 24;
inline constexpr int32_t AM_RELAY_END_ALT = 50;
inline constexpr int32_t AM_RELAY_END_RETRY = 52;
inline constexpr int32_t AM_RELAY_SUBSCRIBER_LOST = 62;
inline constexpr int32_t AM_RELAY_DELIVER = 65;
inline constexpr int32_t AM_RELAY_REFRESH = 71;
inline constexpr int32_t AM_RELAY_OPENED = 93;  // to the requester: 1 opened, 0 refused

// Answer origins of the interaction data set, which decide where client-side changes go.
inline constexpr int32_t kOriginCore = 0;
inline constexpr int32_t kOriginFrontend = 1;
inline constexpr int32_t kOriginPeer = 2;
inline constexpr int32_t kOriginNone = 4;

class CLWIA_GUITransceiver : public CLWPassiveAgent {
 public:
  enum State : int32_t { kIdle = 0, kOpen = 1, kEndPending = 2 };

  int32_t iState = kIdle;
  SLWGuiDataRequest request;
  GUICtrlDataArray vPrivate;  // private copies of the members
  uint32_t fPendingRefresh = 0;
  int32_t bEndCheck = 0;
  int32_t bEndPending = 0;
  CLWDS_GUIData* pGuiData = nullptr;
  int32_t iInteraction = -1;
  lwos::HWND hwndHidden = nullptr;
  CLWAgent* pRequester = nullptr;
  lw::SLWDataDistributionOptions imageTransport;

  CLWIA_GUITransceiver();
  ~CLWIA_GUITransceiver() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWIA_GUITransceiver; }

  int OnCreate(CLWParam* param) override;
  int OnRelease() override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  // A linked agent ended: when it was the interaction's last started subscriber, message 62
  // ends the interaction.
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  // The links to a leaving agent's data sets go with it: the members forget them first, so that
  // ending the interaction afterwards never removes a link twice.
  int DetachAgent(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // Opens the request waiting in the data set: 1 opened, 0 invalid request, -1 refused.
  int BeginInteraction();
  int EndInteraction(bool forced, bool unconditional);
  // The own data set changed: END or DATA routed by the answer origin.
  // held: the caller already holds a share of the GUI data set (a notified subscription link);
  // otherwise the words the front end writes under its exclusive hold are read under one of ours.
  int OnGuiDataChanged(bool held);
  int RefreshMembers();
  int RefreshMembersOfLink(CLWInterOb* link);
  int DeliverPendingMembers();
  int ConnectSources();
  // Links one entry's source; 1 with the started, active link in *made, else -1.
  int ConnectSource(const SLWGuiDataEntry& entry, CLWInterOb** made);
  int DisconnectSources();
  int StoreMembers(const GUICtrlDataArray& members);

  // Posts message with wParam and lParam to the windows the origin names: core both (hidden
  // first), front end the hidden window only, a peer the front-end window only.
  void PostRouted(int32_t origin, uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Core-side changes: the request's window, then the hidden window.
  void PostBoth(uint32_t message, uintptr_t wParam, intptr_t lParam);

 protected:
  // The requester that asked for a reply, by entity id; the agent registry's look-up.
  virtual CLWAgent* FindRequester(int32_t id);

 private:
  int Refresh(CLWInterOb* onlyLink);
  void Reply(int32_t value);
  // Records the interaction in the requester's status record (open) or removes it, so the
  // registry reports open interactions to the front end.
  void RecordInteraction(bool open);
  void FreePrivate();
  void DropDataSet();
};

// Gives the agent factory the relay's constructor. 1, also when it is already there.
int RegisterGuiRelayClass();

}  // namespace LWRunTimeEnvironement
