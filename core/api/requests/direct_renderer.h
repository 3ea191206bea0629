#pragma once
// The direct-render scheduler "SA_DIRECTRENDERER" (CLWSA_DirectRenderer): lets a host program that
// draws with its own GL device use the core's display outputs and calibrations. The host
// configures render targets through LWDirectRenderConfig (message 34): for one of this PC's
// displays a display output that renders into the host's lent device, optionally with a
// correction agent (and its GUI relay) that puts the display's calibration on it, or the shared
// correction of the super compound that holds several displays. LWDirectRenderRequest (message
// 35) then goes straight to a display output, which draws the host's texture through the
// calibration.
//
// Every display output, relay and correction agent belongs to one row of the target table; a row
// lives until the host removes it or one of its agents ends. All table work runs on the
// scheduler's thread.
//
// The host names its device by a 32-bit handle (SLWGlDevice::Handle, the low half of its
// address) in the configuration's target word; the display output, which knows the devices,
// answers the handle (SetLentDeviceLookup). The device belongs to the output from the
// configuration until a request is answered: a GL context is current on one thread at a time,
// so the host lets go of its context before it configures or requests, and the output lets go
// of it at the end of each request.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/direct_render_request.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/scheduler_agent.h"
#include "core/api/lw_api.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/runtime/records/export_render_records.h"

namespace LWRunTimeEnvironement {

inline constexpr const char* kDirectRendererName = "SA_DIRECTRENDERER";
inline constexpr int32_t kDirectRendererAgentType = 15;
inline constexpr const char* kDirectRenderRelayName = "IA_GUICTRL_DIRECTRENDER";
inline constexpr const char* kDirectRenderCorrectionName = "PA_LWCORR_DIRECT_RENDER";
inline constexpr int32_t kAgentMsgDirectRenderConfig = 34;
inline constexpr int32_t kAgentMsgWriteBackCorrections = 33;

// The argument of LWDirectRenderConfig: ten 32-bit words.
struct SLWUMA_GUIDirectRenderConfig {
  int32_t tKind;           // 0 configure a target, 1 remove one
  int32_t tTargetMode;     // the lent device's mode, handed to the display output (0)
  int32_t iTargetWord;     // names the target: the lent device's handle
  int32_t idScheduler;     // the SA_DIRECTRENDERER addressed
  int32_t idRelayDataSet;  // out: the relay's interaction data set, -1 none; in (kind 1): the row
  int32_t idDisplayAgent;  // out: the display output made, -1 none; in (kind 1): the row
  int32_t iDisplayDevice;  // first word of the display's record; 0 none (compound only)
  int32_t bCorrection;     // non-zero: a correction agent with a relay
  int32_t tCalibMode;      // 0 the display's own, 3 its display compound, 4 its super compound
  int32_t error;           // out: 0 on success
};
static_assert(sizeof(SLWUMA_GUIDirectRenderConfig) == 40);

inline constexpr int32_t kDirectRenderConfigure = 0;
inline constexpr int32_t kDirectRenderRemove = 1;
inline constexpr int32_t kCalibModeOwn = 0;
inline constexpr int32_t kCalibModeDisplayCompound = 3;
inline constexpr int32_t kCalibModeSuperCompound = 4;

// The correction a correction agent starts with: render features, the features in force, the
// compound-output word, and the calibration it shows (its index in the compound list).
struct SLWDirectCorrectionSource {
  uint32_t features = 0;
  uint32_t featuresInForce = 0;
  int32_t compoundOutput = 0;
  int32_t calibIndex = -1;
};

// The correction source of a calibration: from its colour kind m, geometry kind s, default
// render features p and camera resID. X is 247 for the compound modes and 183 for mode 0.
SLWDirectCorrectionSource CorrectionSourceOf(const lw::SLWCalibCompound& calibration,
                                             bool compoundMode);

class CLWSA_DirectRenderer : public CLWSchedulerAgent {
 public:
  lw::SLWDirectRenderTargetArray vTargets;
  SLWDeviceInfoArray vDisplays;
  lw::SLWCalibCompoundArray vCompounds;
  lw::SLWDxDisplayParam dxParam;
  CLWInterOb* pOwnLink = nullptr;
  CLWInterOb* pResourceLink = nullptr;     // MANAGE_RESOURCE
  CLWInterOb* pAbsResourceLink = nullptr;  // MANAGE_ABSRESOURCE
  CLWInterOb* pInternLink = nullptr;       // MANAGE_INTERN
  int32_t fFlags = 0;
  int32_t iStartWord0 = 0;
  int32_t iStartWord1 = 0;

  CLWSA_DirectRenderer();
  ~CLWSA_DirectRenderer() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWSA_DirectRenderer; }

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  // The parameter must be a CLWSAP_DirectRenderer (3). Creates and links its data set (30, 13),
  // links MANAGE_RESOURCE, MANAGE_ABSRESOURCE and MANAGE_INTERN (18). -1 on failure (the data
  // set destroyed).
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  int RegisterGuiControls(int* error) override;

  // The first step: the output parameters for the display outputs it makes.
  void FirstStep();
  // Kind 0 or 1 of LWDirectRenderConfig; the config's error word is set on every return.
  int Configure(SLWUMA_GUIDirectRenderConfig* config);
  int RemoveTarget(SLWUMA_GUIDirectRenderConfig* config);
  // Releases the row's agents and removes it (and a compound row no display row shares any
  // more). 1, or -1 when an agent could not be released (the row stays).
  int RemoveRow(int32_t index);
  // Stops the correction agent and detaches the relay. 1, or -1 (the row keeps what is left).
  int ReleaseRowAgents(lw::SLWDirectRenderTarget* row);

 private:
  struct Choice;
  int ReadDisplays(int32_t deviceNumber, int32_t* displayIndex, lw::SLWDeviceInfo* display,
                   SLWUMA_GUIDirectRenderConfig* config);
  int ReadCompounds();
  int ChooseCompoundOnly(Choice* choice, SLWUMA_GUIDirectRenderConfig* config);
  int ChooseForDisplay(Choice* choice, const lw::SLWDeviceInfo& display,
                       SLWUMA_GUIDirectRenderConfig* config);
  int StoreGeneratedCalibration(const lw::SLWDeviceInfo& display, int32_t* index);
  int MakeDisplayAgent(const Choice& choice, SLWUMA_GUIDirectRenderConfig* config, int32_t* agentId,
                       CLWAgent** agent, int32_t* dataSetId);
  int MakeCorrection(const Choice& choice, int32_t displaySetId, CLWAgent** relay,
                     int32_t* relaySetId, CLWAgent** correction);
  int32_t CompoundRowOf(int32_t compoundId) const;
  int32_t RowOfAgent(const CLWAgent* agent, bool displayOnly) const;
};

// Gives the agent factory the scheduler's constructor. 1, also when it is already there.
int RegisterDirectRendererClass();

// The host's lent devices by their handle, answered by the display output; without it no
// handle names a device.
using LentDeviceLookup = void* (*)(uint32_t handle);
void SetLentDeviceLookup(LentDeviceLookup lookup);
void* FindLentDevice(uint32_t handle);

}  // namespace LWRunTimeEnvironement

// Configures (kind 0) or removes (kind 1) a render target of the scheduler config names: its
// answer, with the config's error word; 0 with 12 when the core is not started, 13 for a bad
// kind or scheduler id; -1 with 71 (no completion), 22 (no such scheduler) or 59 (not posted).
LW_API int LWDirectRenderConfig(LWRunTimeEnvironement::SLWUMA_GUIDirectRenderConfig* config,
                                uint32_t timeout);
// Renders one frame of the request's content with its display output: the output's answer
// (errors in the request's error word: 5, 8, 37, 48, 88, 89, 90); -1 with 12 when the core is
// not started, 0 with 13 for a negative agent id, no content or no device; -1 with 71, 22, 59.
LW_API int LWDirectRenderRequest(LWRunTimeEnvironement::SLWUMA_GUIDirectRenderRequest* request,
                                 uint32_t timeout);
