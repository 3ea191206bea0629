#pragma once
// CLWPA_ManualMPAdjust in its preset mode: before a display compound is measured, every selected
// display shows its number in large digits and the user tells, in a wizard page, how the
// displays are arranged (one row, one column, a grid, or the compounds that exist already, with
// content and camera ratios and margins). The arrangement goes back to the session as its
// preset (channel 160).
#include <cstdint>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/image.h"
#include "core/runtime/calibration_defaults.h"
#include "core/runtime/manual_mp_records.h"
#include "core/steps/manual_mp_input.h"
#include "core/steps/step_agent.h"

namespace LWRunTimeEnvironement {

// The wall's rows and columns for these displays: the split of one display when every entry is a
// part of the same split display, else the most even grid of floor(sqrt(n)) rows (one more row
// when they do not fill it).
void PresetGridLayout(const std::vector<lw::SLWDeviceInfo>& displays, int32_t* rows,
                      int32_t* columns);

// The picture that tells a display's number: 512 x 512, 24-bit, black, the 1-based number light
// grey (0xE6) and centred.
int DrawDisplayNumber(lw::SLWImage* image, int32_t number);

class CLWPA_ManualMPAdjust : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 37;
  static constexpr int32_t kInteractionPreset = 22;
  static constexpr int32_t kCtrlPreset = 27;
  // A session entry naming a display by its resource id (first word) has this second word.
  static constexpr int32_t kDisplayEntry = 0x7FFFFFFD;

  int32_t bPresetMode = 0;
  lw::SLWMethDesc methDesc;
  CLWDataSet* pOwnSet = nullptr;
  CLWInterOb* pOwnLink = nullptr;
  CLWInterOb* pResourceLink = nullptr;
  CLWInterOb* pCompoundLink = nullptr;
  std::vector<CLWDataSet*> displaySets;
  std::vector<CLWInterOb*> displayLinks;
  std::vector<CLWAgent*> displayAgents;
  // The step's exit words {state, reason}: {-1, 7} until an agent it relies on ends, {2, 4} then.
  int32_t exitWords[2] = {-1, 7};

  CLWPA_ManualMPAdjust();
  ~CLWPA_ManualMPAdjust() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  // -1 when the ended agent is one of the displays' outputs (the step cannot go on), else 1.
  int OnLinkedAgentEnded(CLWAgent* agent) override;

  // The input rules for one event of a display's window on its warp grid and handles. *lastCursor
  // is the position of the last mouse event (packed), which a move is measured from and which
  // every mouse event with a button or move flag replaces. Grid points move in grid units: x by
  // pixels / w, y by -pixels / h of the handles' view (at least 1).
  static ManualMPInputResult ApplyInputEvent(lw::SLWWarpGrid* grid, lw::SLWHandleSet* handles,
                                             const lw::SLWInputEvent& event, int32_t* lastCursor);

 protected:
  int OnCycle(int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  int WriteResults(CLWDataSet* session) override;
  bool ReliesOn(int32_t agentId) const override;
  int OnStepDeactivate(int* error) override;
  void ReleaseRun() override;

 private:
  int PreparePreset(int* error);
  int ShowDisplayNumbers();
};

}  // namespace LWRunTimeEnvironement
