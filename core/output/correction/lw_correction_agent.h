#pragma once
// The correction agent CLWPA_LWCorrection: a process agent that shows one display (or one
// display compound) through its calibration on a display output agent (CLWIA_DxDisplay) and lets
// a user adjust that calibration while watching it. It renders nothing itself: it writes the
// content image, render flags, colour factors, warp grid, edge blend and masks into the output's
// data set, which renders on notification, keeps the current correction in its own data sets
// and writes it back into the calibration record held by "MANAGE_ABSRESOURCE".
//
// The agent's code is split by concern:
//   lw_correction_agent.cpp    creation, links, activation, deactivation, message dispatch;
//   lw_correction_content.cpp  frames, test images, selections and control changes into the
//                              output;
//   lw_correction_calib.cpp    loading the selected calibration and writing it back;
//   lw_correction_adjust.cpp   the grid layer, the handles and the mouse and keyboard edits.
// Everything runs on the agent's thread except construction and OnCreate (the creating
// scheduler's thread, inside the factory).
#include <cstdint>

#include "core/agents/agent_kinds.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/content/content_cache.h"
#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/dx_content.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/output/correction/correction_agent_states.h"
#include "core/output/correction/lw_correction_interaction.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/uci_data_set.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/option_records.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// Positions of the six option words of the creation parameters.
inline constexpr int kOptUseGui = 0;
inline constexpr int kOptAskFirst = 1;
inline constexpr int kOptAskLast = 2;
inline constexpr int kOptNotifyContent = 3;
inline constexpr int kOptTestImage = 4;
inline constexpr int kOptOutputFlag = 5;

// Agent messages of the correction agent besides the framework's.
inline constexpr int32_t kCorrMsgWriteBack = 33;
inline constexpr int32_t kCorrMsgPushPending = 65;
inline constexpr int32_t kCorrMsgRenderNow = 72;
inline constexpr int32_t kCorrMsgOutputPlaced = 76;

// Error numbers of the correction agent.
inline constexpr int kErrCorrBadRequest = 13;
inline constexpr int kErrCorrNotLockable = 19;
inline constexpr int kErrCorrGone = 21;
inline constexpr int kErrCorrNoTestImage = 40;
inline constexpr int kErrCorrSourceLinked = 41;
inline constexpr int kErrCorrRecordMissing = 43;
inline constexpr int kErrCorrNoContentLayer = 48;
inline constexpr int kErrCorrNotPosted = 59;
inline constexpr int kErrCorrNextAtStep = 79;
inline constexpr int kErrCorrAborted = 84;
inline constexpr int kErrCorrBack = 86;

// The meaning the agent gives to the words of SLWCorrectionRenderParam.
inline int32_t& CorrColorOf(lw::SLWCorrectionRenderParam& p) {
  return p.iWord4;
}
inline int32_t& CorrGeomOf(lw::SLWCorrectionRenderParam& p) {
  return p.iWord5;
}
inline int32_t& ExtCalibOf(lw::SLWCorrectionRenderParam& p) {
  return p.iWord6;
}
inline int32_t& CompoundInUseOf(lw::SLWCorrectionRenderParam& p) {
  return p.iWords[4];
}
// The render flags in force.
inline uint32_t FlagsInForce(const lw::SLWCorrectionRenderParam& p) {
  return p.fFeatures & p.fFeaturesAvail;
}

// The handles' selection as an input event finds it.
struct HandleCountsView {
  int32_t selected = 0;
  int32_t active = 0;
  int32_t firstSelected = -1;
  int32_t firstActive = -1;
};

class CLWPA_LWCorrection : public CLWProcessAgent {
 public:
  // --- creation parameters ---
  SLWLWCorrectionState state;
  int32_t tGridInterpolate = 0;
  int32_t bPartialContent = 0;
  lw::SLWPresenterTransportOptions transport;

  // --- links (owned by links; these are views) ---
  CLWInterOb* pOwnLink = nullptr;
  CLWInterOb* pBigDataLink = nullptr;
  CLWInterOb* pDisplayLink = nullptr;
  CLWInterOb* pInputLink = nullptr;
  CLWInterOb* pResourceLink = nullptr;
  CLWInterOb* pControlLink = nullptr;
  CLWInterOb* pGuiLink = nullptr;
  CLWInterOb* pSourceLink = nullptr;
  CLWInterOb* pCompoundLink = nullptr;
  CLWDataSet* pContentSet = nullptr;  // held by pointer, not linked
  CLWInterOb* pOutputLink = nullptr;  // the display link, or the compound output's
  int32_t bCompoundOutput = 0;
  int32_t idCompoundSet = -1;
  int32_t bCacheRegistered = 0;

  // --- the selected calibration ---
  int32_t selectedResId = -1;
  lw::SLWArray<lw::SLWCalibCompound> compounds;
  int32_t outputRect[4] = {0, 0, 0, 0};
  lw::SLWCorrectionRenderParam renderParam;
  lw::SLWCorrectionRenderParam requestedParam;
  uint32_t calibFlags = 0;
  lw::SLWWarpGrid grid;
  lw::SLWEdgeBlend edgeBlend{0, 0.5f, 0.2f, 0.5f};
  lw::SLWMaskLayerList displayEntries;  // per-display entries of a compound
  lw::SLWMaskLayerList maskEntries;     // mask layers of the display

  // --- interactive adjustment ---
  lw::SLWHandleSet handles;
  int32_t bHandlesOn = 0;
  lw::SLWInputEvent lastEvent{};
  int32_t lastX = 0;
  int32_t lastY = 0;
  int32_t bInteractionOpen = 0;
  int32_t savedShow = 0;  // tShow before a mask picture took over the content layer

  // --- images ---
  lw::SLWImage blackFrame;
  lw::SLWImage testImage;
  lw::SLWImage pendingFrame;
  int32_t bPending = 0;        // a message 65 is queued for the pending frame
  lw::SLWImage cacheFrame;     // the content cache's frame on its way into the render textures
  lw::SLWStopwatch stopwatch;  // the producers' clock, for the cache's frame due now
  lw::SLWImageDesc descScratch;
  PresenterItemArray contentEntries;
  lw::SLWContentSourceArray cacheSources;  // the content entries as the cache's sources

  lwos::HWND hwndFrontend = nullptr;
  int32_t resultWord = 0;  // the result word of the last content operation

  CLWPA_LWCorrection();
  ~CLWPA_LWCorrection() override;

  int OnHalt(uint32_t) override { return 1; }
  int OnRelease() override;
  int OnCreate(CLWParam* param) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  bool TestImageMode() const { return state.vOptions[kOptTestImage] != 0; }
  int32_t OutputWidth() const { return outputRect[2]; }
  int32_t OutputHeight() const { return outputRect[3]; }
  // Whether the content the agent writes comes from a selected calibration at all.
  bool HasSelection() const { return bCompoundOutput != 0 || selectedResId >= 0; }

  // --- content into the output (lw_correction_content.cpp) ---
  // A frame of the source into the output: held, the source link holds read access (message 53,
  // or the try of message 72); announce, the front end hears of it. Without held: message 65,
  // the pending frame.
  int TakeFrame(bool held, bool announce, int* error);
  // Message 72: the source's frame, the content cache or the selection.
  int RenderNow(int* error);
  // The selection by tShow into the content layer; alreadyLocked: the caller holds the output.
  int ShowSelection(bool alreadyLocked, int* error);
  // The overlay layer for tShow 3, 4 and 5 (the grid picture), emptied otherwise. Caller holds
  // the output for writing.
  int WriteOverlayLayer(int* error);
  // Message 53 from the control link (inGuiPath: the GUI's render flags, steps 2 to 7 only).
  int ControlChanged(bool inGuiPath, int* error);
  // Message 76 with the id of the agent that placed its output anew.
  int OutputPlaced(int32_t agentId);
  // Asks the display link's owner for the output rectangle (message 27). 1 answered, else 0
  // (the rectangle then four zeros).
  int ReadOutputRect();
  // The test image into image: the user's pattern, else (with postscan) the postscan file, else
  // the standard pattern. 1, 0 none.
  int LoadTestPattern(lw::SLWImage* image, bool postscan);
  // Registration with the content cache (a wait for the content entries, command 9) and its
  // removal (10), each under the cache's exclusive hold. 1, -1.
  int RegisterWithCache(CLWDataSet* cache);
  void UnregisterFromCache();
  // Message 72 with the content cache as the source: its newest frame (or composite of the
  // content entries) into the content layer, the black frame when it has none.
  int RenderFromCache(int* error);
  // Whether frames go straight into the output's render textures (the options for a single or
  // a compound output).
  bool DirectUploadWanted() const;
  // The output's render-texture list (channel 130; output held) when frames go into it and it is
  // not empty, else null.
  DisplayWordArray* DirectTargets();
  // The frame into the first render texture and copied into the further ones (up to the first
  // that cannot take it); the layer marked delivered. False when there is no list or the upload
  // failed (nothing marked).
  bool DeliverDirect(const lw::SLWImageDesc& desc, const void* pixels, SLWDxContent* layer);
  // Drops the source link (unregistering first), source id -1.
  void DropSource();
  // Links the source of that data-set id (registering with the content cache). 1, -1.
  int LinkSource(int32_t id, int* error);

  // --- calibration (lw_correction_calib.cpp) ---
  // Loads the selected calibration (caller holds "MANAGE_ABSRESOURCE" for reading).
  int LoadCalibration();
  // Back to the identity correction.
  int ResetToIdentity();
  // Message 53 from "MANAGE_ABSRESOURCE", the link holding read access.
  int CalibListChanged(int* error);
  // Writes the current correction into the selected calibration record.
  int WriteBack(int* error);
  void DropCompoundOutput();
  // The selected calibration in the compound list as read last: the compound of that id (with a
  // compound output and a compound selected), else the single display of the selected resID.
  // Its index, -1 when gone.
  int32_t FindSelection(bool compoundSelected, int32_t compoundId) const;

  // --- interactive adjustment (lw_correction_adjust.cpp) ---
  // The handles rebuilt from the grid for the output size; on when that succeeds.
  bool BuildHandles();
  // The grid layer (channel 109) from the grid with the handles' selection; caller holds the
  // output for writing. 1, 0 handles off or grid too small.
  int WriteGridLayer();
  // Handles off, channels 30 and 105 empty, 0x01 and 0x08 out of the mask; caller holds the
  // output.
  void SwitchHandlesOff(CLWInterOb* output);
  int ApplyGrid(bool rebuildHandles, bool quiet, int32_t volatileState, bool writeOutput,
                bool forceRender);
  // Message 53 from the input link, the link holding read access.
  int InputEvent(int* error);
  // The tangent keys of the active point: true when the key is one of them.
  static bool TangentKey(lw::SLWGridEntry* point, int32_t key);
  // The keys without an active handle (Tab, arrows, I, M, Y, Z).
  void GridKey(const lw::SLWInputEvent& e, const HandleCountsView& counts);
  // The handles built anew, the one nearest to the last mouse position selected, the grid
  // applied.
  void RebuildHandlesNearLast(bool resampled);
  // F5 to F8: the grid resampled through a warp mesh with fewer or more columns or rows (one
  // line with Shift). Grids the mesh refuses stay as they are.
  void ResampleGrid(bool columns, bool more, bool one);
  // The grid layer under the output's lock, with notification.
  int Redraw();
  // --- interactions with the front end (lw_correction_gui.cpp) ---
  // Step call: opens the GUI's first interaction.
  int OnStep(int* error);
  // The question (1), the adjustment (2) or the closing question (3) through the GUI relay.
  int OpenInteraction(int32_t step, int* error);
  // Message 53 from the GUI link, the link holding read access.
  int InteractionChanged(int* error);
  // The members the front end changed while the adjustment is open (one bit each, their blocks).
  int ApplyMemberChanges(uint32_t changed, CorrectionMemberBlocks& blocks, int* error);
  // The agent's side of the interactions, as the shared interaction code takes it.
  SLWCorrectionGui Gui();
  // Colour factors and content flags into the output and the own data set.
  void WriteContentParams();
  // Member 4: the changed per-display entries into the compound output's list and the own one.
  void MergeDisplayEntries();
  // Member 5 as correction entries: the first changed mask layer into the big-data list and the
  // output, the mask picture shown (tShow 6) while its definition points are edited.
  void MaskChanged();
  // The edge blend into the output (compound outputs) and the own data set.
  void WriteEdgeBlend();
  void CloseInteraction();

  // Clears a compound output's status word (channel 117) before a write; output held.
  void ClearCompoundStatus(CLWInterOb* output);
  // Posts a message to this agent; 1, else error 59 and -1.
  int PostSelf(int32_t code, int* error);
  // Whether the link is the given one and this agent's.
  bool IsLink(intptr_t parameter, const CLWInterOb* link) const {
    return link != nullptr && reinterpret_cast<const CLWInterOb*>(parameter) == link;
  }
};

// The first three colour factors between their two forms when render flag 0x04 switches (wasOn:
// it was in force before); factors of exactly 1 stay.
void ConvertColourForm(lw::SLWColorFactors* factors, bool wasOn);

// Gives the factory the correction agent's constructor. 1, or the factory's refusal.
int RegisterCorrectionAgent(int* error);

}  // namespace LWRunTimeEnvironement
