#pragma once
// CLWPA_ManualMPAdjust. In its preset mode, before a display compound is measured, every selected
// display shows its number in large digits and the user tells, in a wizard page, how the
// displays are arranged (one row, one column, a grid, or the compounds that exist already, with
// content and camera ratios and margins); the arrangement goes back to the session as its
// preset (channel 160). In its adjust mode, after a compound was calibrated, every display of
// the compound shows the test pattern through its own grid; the user drags and nudges grid points
// on the projection or edits the grids in the wizard, asks for the blending, and on confirmation
// the grids, content rectangles and blend maps go back into the compound's records.
#include <cstdint>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/progress_images.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/manual/manual_mp_input.h"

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
  static constexpr int32_t kInteractionAdjust = 21;
  static constexpr int32_t kCtrlAdjustState = 25;
  static constexpr int32_t kCtrlCamera = 5;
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

  // Adjust mode.
  int32_t idCompound = -1;
  int32_t idCameraSet = -1;
  int32_t bRectMode = 0;
  int32_t bMarkers = 0;  // the displays take mouse and keys (their input data sets linked)
  int32_t bBlendComputed = 0;
  int32_t bMasksChanged = 0;
  int32_t bMethodChanged = 0;
  int32_t lastCursor = 0;
  uint64_t stamp = 0;  // the compound's stamp as read at activation or given by the last store
  lw::SLWCalibData working;
  lw::SLWImage background;
  std::vector<CLWDataSet*> inputSets;
  std::vector<CLWInterOb*> inputLinks;
  CLWDataSet* pOutputSet = nullptr;  // the compound's output (its content source)
  CLWInterOb* pOutputLink = nullptr;
  // The "calculating blending" picture's progress on each display while the blending runs.
  lw::SLWArray<lw::SLWProgressState> progress;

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
  int OnAnswer(int32_t notify, int* error) override;
  bool Watches(const CLWInterOb* link) const override;
  int OnLinkChanged(CLWInterOb* link, int* error) override;

 private:
  int PreparePreset(int* error);
  int ShowDisplayNumbers();

  // Adjust mode (manual_mp_adjust_mode.cpp).
  int OnAdjustCycle(int* error);
  int PrepareAdjust(int* error);
  int AddAdjustDisplays(lw::SLWManualMPState* state, const lw::SLWCalibCompoundArray& compounds,
                        int* error);
  int LinkAdjustSets(const lw::SLWManualMPState& state, int* error);
  // The compound output set up for the adjustment: its method record (render features, the
  // overlay with marker display, colour factors, the content ratio), its input focus and status.
  int PrepareCompoundOutput();
  // The background on the compound output; again marks its content parameters changed as well.
  int ShowCompoundOutput(bool again = false);
  // The user's test pattern, else the wide standard one, at the task's resolution or the
  // compound's output size when either is known.
  int LoadBackground();
  // "calculating blending" on every display, each with a progress record of one step per
  // display; *shownFlags receives each display's content flags as they were. 1; 0 when a
  // display could not be shown it.
  int ShowBlendProgress(std::vector<uint32_t>* shownFlags);
  int OnDisplayInput(CLWInterOb* link, int* error);
  int ApplyAdjustCommand(const lw::SLWUMA_GUICtrlData& data);
  int AfterGridChange(const lw::SLWManualMPState& state, int32_t display, bool common);
 public:
  // The blending of the compound's displays from the coverage of their content grids (rendered
  // by the first display output), pushed to the displays. 1; -1 with the error.
  int ComputeBlending(int* error);
  // The adjusted grids, rectangles, method and blend maps written back into MANAGE_ABSRESOURCE.
  // 1; -1 with the error.
  int StoreAdjustedCompound(int* error);
  // The compound's coverage preview: the canvas in the wizard's colour and every pixel a
  // display's content grid covers (rendered by the first display output) light grey. 1 painted,
  // 0 nothing to paint or a render failed (preview untouched), -1 no memory.
  int RenderCoveragePreview(const lw::SLWManualMPState& state, lw::SLWImage* preview);

 private:
  // Pushes to display i's output: the grid and its handles' selection to the overlay (redraw)
  // and to the warp (modified). 1, 0 when the display cannot be written.
  int PushGridToDisplay(size_t display, const lw::SLWWarpGrid& grid,
                        const lw::SLWHandleSet* handles, bool redraw, bool modified);
  int PushContentToDisplay(size_t display, const lw::SLWManualMPState& state);
  // Each display node's blend maps to its display; with shownFlags, each display's content
  // flags are set back to those in the same change.
  int PushBlendMaps(const std::vector<uint32_t>* shownFlags = nullptr);
  int WriteAdjustedCompound(const lw::SLWManualMPState& state, const lw::SLWImage* preview,
                            int* error);
};

}  // namespace LWRunTimeEnvironement
