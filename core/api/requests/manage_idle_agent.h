#pragma once
// The root scheduler's mailbox worker "PA_MANAGEDS_IDLE_<id>" (CLWPA_ManageIdleDS): a process
// agent of the root scheduler that watches the shared data sets for it. When one of them is
// written it copies what arrived (a behaviour request from "APP", a hand-over request from
// "MANAGE_INTERN", a content selection from "CURRENT_IMGCNTBOARD", or a change word for the
// device and resource data sets) into the mailbox "IDLE_ACTIVESUBS" and wakes the root scheduler
// with message 66, but only when the mailbox was empty: a burst of writes costs one wake-up.
//
// It runs on its own thread and holds at most one source data set and then the mailbox, never
// both for longer than the copy.
#include <cstdint>

#include "core/agents/agent_kinds.h"
#include "core/api/requests/manage_idle_state.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t kManageIdleAgentType = 47;

// Change words the worker appends to the mailbox (channel 136).
enum ELWIdleChange : int32_t {
  kIdleChangeOutputDevices = 6,       // DEVINFO_OUT
  kIdleChangeInputDevices = 7,        // DEVINFO_IN
  kIdleChangeDeviceResources = 16,    // MANAGE_RESOURCE
  kIdleChangeAbstractResources = 32,  // MANAGE_ABSRESOURCE
};

// Positions of the eight data sets, in creation-parameter order.
enum ManageIdleSet : int {
  kIdleSetApp = 0,
  kIdleSetResources = 1,
  kIdleSetAbsResources = 2,
  kIdleSetIntern = 3,
  kIdleSetMailbox = 4,
  kIdleSetImgCntBoard = 5,
  kIdleSetDevInfoIn = 6,
  kIdleSetDevInfoOut = 7,
};

class CLWPA_ManageIdleDS : public CLWProcessAgent {
 public:
  SLWManageIdleDSState state;

  CLWPA_ManageIdleDS();
  ~CLWPA_ManageIdleDS() override;

  static CLWAgent* Make();

  // 1.
  int OnHalt(uint32_t timeout) override;
  // Forgets the ids and links (the link bookkeeping deletes the links themselves). 1.
  int OnRelease() override;
  // Finds each of the eight data sets by id and links it with its mask, in parameter order; -1
  // at the first failure (an unknown id among them, error 23), or for a parameter of another
  // class (3).
  int OnCreate(CLWParam* param) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  // Message 53 whose link still holds the access that the notification granted: the copy into
  // the mailbox. Every other message answers 1.
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

 private:
  // "APP", "MANAGE_INTERN", "CURRENT_IMGCNTBOARD": one item moved. 1, or -1 when the append
  // failed (or a content selection could not be read); a mailbox that cannot be locked drops the
  // item and answers 1.
  int MoveBehaviourRequest(CLWInterOb* link);
  int MoveHandOverRequest(CLWInterOb* link);
  int MoveContentSelection(CLWInterOb* link);
  // The device and resource data sets: the change word appended. 1; -1 when the append or the
  // mailbox lock failed.
  int AppendChangeWord(CLWInterOb* link, int32_t word);
  // Appends under the mailbox's write lock without waking its other readers and posts 66 to the
  // root scheduler when the mailbox was empty. 1 appended; -1 append failed; 0 lock not taken.
  int AppendToMailbox(LWDataSetChannel channel, const void* item);
};

}  // namespace LWRunTimeEnvironement
