#pragma once
// CLWPA_NetManualMPAdjust, the manual multi-projector adjustment of a network calibration: the
// master core edits the arrangement (preset mode) or the grids (adjust mode) of displays that
// belong to remote cores. It owns no display: the state and the preset live in the network
// session's data set, the wizard talks to it through the session's GUI relay, and whatever must
// show on a projector goes as a correction-state message to the core that drives it, through the
// network controller (one message per core, its displays gathered by core name in display
// order).
#include <cstdint>
#include <string>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/steps/devices/remote_core_sel_step.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// A remote core as a message addresses it: its name and its two target words.
struct SLWCoreTarget {
  std::string name;
  int32_t wordA = 39;
  int32_t wordB = -1;
};

// One record of a message with the data attached to it.
struct SLWCoreRecord {
  lw::SLWNetCorrectionState state;
  std::vector<uint8_t> attached;
};

// The displays of one core, in display order.
struct SLWCoreDisplayGroup {
  SLWCoreTarget core;
  std::vector<size_t> displays;  // indices into the per-display list
};

// Groups displays by their cores' names: each core once, in the order of its first display.
std::vector<SLWCoreDisplayGroup> GroupDisplaysByCore(const std::vector<SLWCoreTarget>& perDisplay);

// The message of records for a core: {word A, word B, 0, count}, the records (each with the size
// of its attached data in its last word), then the attached data in record order.
SLWRemoteCoreMessage BuildCorrectionMessage(const SLWCoreTarget& core,
                                            std::vector<SLWCoreRecord> records);

// A record for a display of the core (target id its resource id), or for the whole core (-1).
lw::SLWNetCorrectionState CoreRecord(const SLWCoreTarget& core, int32_t targetId, int32_t kind,
                                     int32_t subKind);

// The cores of a preset's entries (name and the two trailing words) and of a state's displays
// (its 80-byte entries: id word B, process kind word A). Empty for a state whose device and entry
// counts differ.
std::vector<SLWCoreTarget> PresetTargets(const lw::SLWManualMPPreset& preset);
std::vector<SLWCoreTarget> StateTargets(const lw::SLWManualMPState& state);

// The messages of the step (one per core).
std::vector<SLWRemoteCoreMessage> ShowNumberMessages(const lw::SLWManualMPPreset& preset);
std::vector<SLWRemoteCoreMessage> NormalDisplayMessages(const lw::SLWManualMPPreset& preset);
std::vector<SLWRemoteCoreMessage> AdjustmentOnMessages(const lw::SLWManualMPState& state);
std::vector<SLWRemoteCoreMessage> TestPatternMessages(const lw::SLWManualMPState& state,
                                                      int32_t width, int32_t height);
std::vector<SLWRemoteCoreMessage> AdjustmentOffMessages(const lw::SLWManualMPState& state);
// Display i's content grid to its core; none when i is outside the state or the grid missing.
std::vector<SLWRemoteCoreMessage> DisplayGridMessages(const lw::SLWManualMPState& state, size_t i);
std::vector<SLWRemoteCoreMessage> CommonGridMessages(const lw::SLWManualMPState& state);
// A picture with its file's path to every core: its 128-byte descriptor, then its pixels.
std::vector<SLWRemoteCoreMessage> ImageMessages(const lw::SLWManualMPState& state,
                                                const char* path, const lw::SLWImage& image);

class CLWPA_NetManualMPAdjust : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 38;
  static constexpr int32_t kInteractionPreset = 33;
  static constexpr int32_t kInteractionAdjust = 34;

  int32_t bPresetMode = 0;
  CLWDataSet* pNetworkSet = nullptr;
  CLWInterOb* pNetworkLink = nullptr;
  int32_t taskWidth = 0;
  int32_t taskHeight = 0;

  CLWPA_NetManualMPAdjust();
  ~CLWPA_NetManualMPAdjust() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  // A linked agent that ends does not end the step.
  int OnLinkedAgentEnded(CLWAgent* agent) override;

 protected:
  int OnCycle(int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  int OnStepDeactivate(int* error) override;
  void ReleaseRun() override;

 private:
  int ActivatePreset(int* error);
  int ActivateAdjust(int* error);
  int RunCommand(const lw::SLWUMA_GUICtrlData& data, CLWDataSet* session);
  void Send(const std::vector<SLWRemoteCoreMessage>& messages);
  int32_t bActivated = 0;
};

// Registers CLWPA_NetManualMPAdjust with the agent factory. 1 when registered.
int RegisterNetManualMPClass();

}  // namespace LWRunTimeEnvironement
