#pragma once
// The GUI-service scheduler "SA_GUIService" (CLWSA_GUIService): created once by the root
// scheduler at its first step, it owns the data set of the same name (this PC's display list,
// the display state, the display splits and the custom resources), keeps an interaction of
// type 2 open with the front-end window through a GUI relay, and carries out what the front end
// sends back: mode changes, attaching and detaching, the primary display, positions, splits and
// renames.
//
// The display list comes from the adapter chain of "DEVINFO_OUT": each output with its current
// mode, monitor path and modes. Mode changes go to the X server's displays (display_settings.h),
// staged per output and applied together once all items of a block are processed; the
// OS-information agent then sees the change, and the root scheduler's AM_DEVICES_CHANGED (83)
// brings the rebuilt list.
//
// Everything runs on the service's own agent thread.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/scheduler_agent.h"
#include "core/api/displays/display_settings.h"
#include "core/runtime/display/display_mode_items.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {

inline constexpr const char* kGuiServiceName = "SA_GUIService";
inline constexpr const char* kGuiServiceRelayName = "GUICTRLSTD_GUISRVINTERACT";
inline constexpr int32_t kGuiServiceAgentType = 14;
using lw::kInteractionDisplayConfig;

// Agent messages the service answers or sends.
inline constexpr int32_t AM_REFRESH_OUTPUT_DEVICES = 72;
inline constexpr int32_t AM_RESOURCES_CHANGED = 75;
inline constexpr int32_t AM_CUSTOM_NAMES = 73;
inline constexpr int32_t AM_DEVICE_RESOURCES_CHANGED = 83;
// The answers to a peer request: refused, linked, lost.
inline constexpr int32_t AM_PEER_REFUSED = 59;
inline constexpr int32_t AM_PEER_LINKED = 60;
inline constexpr int32_t AM_PEER_LOST = 61;

// Errors of the service.
inline constexpr int kErrGuiServiceLockFailed = 19;
inline constexpr int kErrGuiServiceNotPublished = 48;
inline constexpr int kErrClientLinksRefused = 49;
inline constexpr int kErrLinkedAgentThrew = 55;
inline constexpr int kErrInteractionAborted = 84;
inline constexpr int kErrInteractionBack = 86;

// Notify words of the interaction.
inline constexpr int32_t kNotifyNext = LW_NOTIFY_NEXT;
inline constexpr int32_t kNotifyBack = LW_NOTIFY_BACK;

// Command bits of a 1228-byte item.
inline constexpr int32_t kItemAttach = 0x01;
inline constexpr int32_t kItemPrimary = 0x02;
inline constexpr int32_t kItemPosition = 0x04;
inline constexpr int32_t kItemPreset = 0x08;
inline constexpr int32_t kItemBits = 0x10;
inline constexpr int32_t kItemFrequency = 0x20;
inline constexpr int32_t kItemSplit = 64;
inline constexpr int32_t kItemTopology = 128;
inline constexpr int32_t kItemRefresh = 256;

using CommandLogArray = lw::SLWArray<int32_t>;

class CLWSA_GUIService : public CLWSchedulerAgent {
 public:
  CLWInterOb* pOwnLink = nullptr;
  CLWInterOb* pResourceLink = nullptr;    // MANAGE_RESOURCE
  CLWInterOb* pOutDevicesLink = nullptr;  // DEVINFO_OUT
  CLWDataSet* pIntern = nullptr;          // MANAGE_INTERN, looked up only
  int32_t bInteractionOpen = 0;
  int32_t fCreateFlags = 0;
  CLWAgent* pRelay = nullptr;
  CLWInterOb* pInteractionLink = nullptr;
  int32_t iUsageMode = 4;
  lw::SLWDisplayModeList displays;
  lw::SLWDisplayStateInfo state;
  SLWDeviceInfoArray vKnownOutputs;
  lw::SLWUMA_GUICtrlData members[3];
  CommandLogArray vCommandLog;
  lw::DisplayModeEntryArray vPendingAttach;
  std::unique_ptr<CLWDisplaySettings> settings;

  CLWSA_GUIService();
  ~CLWSA_GUIService() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWSA_GUIService; }

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  // The parameter must be a CLWSAP_GUIService (error 3). Creates the own data set, links
  // MANAGE_RESOURCE and DEVINFO_OUT (23) and finds MANAGE_INTERN (18); the split of the options
  // becomes the split list. -1 on failure (the own data set is destroyed).
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  // Ends the interaction.
  int OnDeactivate(int* error) override;
  // Builds the resource list and the display list and publishes them: -1 with 19 when
  // MANAGE_RESOURCE cannot be read, 48 when the lists are not published.
  int OnActivate(int* error) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  // With flag bit 0: the relay "GUICTRLSTD_GUISRVINTERACT" and the link to its data set.
  int RegisterGuiControls(int* error) override;
  int OnClientLinkRequest(int32_t* keepValue, int32_t interfaceAgentId, int* error) override;
  int OnClientLinked(int32_t peerIndex, int32_t reserved) override;
  int OnClientUnlinked(int32_t peerIndex, int32_t reserved) override;

  // Rebuilds the display list (and the state record) from the outputs and publishes it with
  // the state, and the resource list when one is given. 1 published, -1 otherwise.
  int RebuildDisplayList(const SLWCustomResourceList* resources);
  // Writes the relay request of interaction type 2 and ticks the relay. 1 opened, -1 otherwise.
  int BeginInteraction();
  // The front end's data on the interaction link (held by the caller): 1 go on, 0 the front
  // end closed with next, -1 with *error 86 (back) or 84 (another answer).
  int ApplyFrontendData(int* error);
  int EndInteraction();
  // Messages 75 and 83: re-reads the usage mode and the known displays, then the pending
  // attaches; -1 when MANAGE_RESOURCE cannot be read.
  int ApplyPendingAttaches();

 protected:
  // The outputs of "DEVINFO_OUT" (its adapter chain, held for reading and let go without
  // notification) in chain order, and the display topology of its display configuration (-1
  // when the configuration is not valid). The current mode of an output that is not attached,
  // and every output's preferred mode, come from the display settings. 1, or -1 when the list
  // cannot be read.
  int ReadOutputs(std::vector<SLWServiceOutput>* outputs, int32_t* topology);

 private:
  void FreeMembers();
  int ReadResources(SLWCustomResourceList* resources);
  // Items of member 0: the commands in order.
  void ApplyDisplayItems(bool* requestRescan, bool* splitsChanged, lw::DisplaySplitArray* splits);
  int32_t EntryIndexOfName(const char* name) const;
  int32_t ChangeDisplay(const char* name, const lw::SLWOSDisplayMode& mode, uint32_t flags);
  void PostToDevInfoOwner(int32_t code);
  void PostToIdle(int32_t code);
};

// Gives the agent factory the service's constructor. 1, also when it is already there.
int RegisterGuiServiceClass();

}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {

// The root scheduler's part: creates the GUI service (flags bit 0 set), activates and ticks
// it, and tells the core's hidden window (WM_LW_AGENT_STARTED with success and
// kProcessKindGuiService, and the service's id). 1 with *service; -1 with a null service when it
// could not be made.
int StartGuiService(CLWSchedulerAgent* root, CLWAgent** service);

}  // namespace LWRunTimeEnvironement
