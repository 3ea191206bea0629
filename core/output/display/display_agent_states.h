#pragma once
// The working state of the two display agents (the Direct3D output and the GDI image window)
// and the small records the Direct3D output keeps in its arrays. Each agent runs its state's
// Init from its constructor and from its release hook (the image window also from its
// destructor), so that a released agent starts over exactly like a new one.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/subscription_link.h"
#include "core/imaging/records/calib_compound.h"
#include "core/runtime/frame/frame_clock.h"
#include "core/runtime/frame/frame_time_stats.h"
#include "core/runtime/records/calibration_defaults.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

inline constexpr int kDisplayStatusTextLength = 1024;

// The Direct3D output's working state.
struct SLWDxDisplayState {
  // Frames over which the statistics overlay averages.
  static constexpr int64_t kStatsSampleLimit = 59;
  static constexpr int32_t kDefaultDeviceMode = 2;
  static constexpr int kOptionWordCount = 6;

  CLWDataSet* pOwnDataSet;
  CLWInterOb* pOwnLink;
  CLWInterOb* pUciLink;
  CLWInterOb* pCntTimeSyncLink;
  CLWInterOb* pResourceLink;
  CLWInterOb* pAbsResourceLink;
  CLWInterOb* pImgCntBoardLink;
  int32_t idUciSet;          // "%s_UCI", -1 none
  int32_t idCntTimeSyncSet;  // "%s_CNTTMSYNC", -1 none
  SLWInitialView view;       // the first nine words of the display's view record
  lw::SLWDeviceInfo displayDevice;
  int32_t tDeviceMode;
  void* pExtDevice;  // the creator's render device when the agent draws with it
  int32_t bOwnWindow;
  double performanceFrequency;  // counts per second, 0 without counter
  lw::SLWFrameClockParam frameClock;
  int32_t iPendingImage;  // -1 none
  lw::SLWEdgeBlend edgeBlend;
  lwos::RECT statsRect;  // where the statistics overlay is drawn
  lw::SLWIntervalStats frameIntervals;
  lw::SLWSpanStats fillSpans;
  char16_t statsText[kDisplayStatusTextLength];
  int32_t optionWords[kOptionWordCount];

  SLWDxDisplayState() { Init(); }
  // Everything 0 or none, then the defaults: ids and the pending image -1, device reset, mode 2
  // in its own window, the counter frequency read now, 29.97 frames per second, edge-blend
  // defaults, the overlay at (5, 5, 560, 130) averaging over 59 frames, options 0 1 0 0 1 1.
  void Init(const lw::FrameTimeSource& time = lw::RealFrameTime());
};

// A surface the Direct3D output keeps in its surface array (128 bytes, copied whole).
struct SurfaceEntry {
  static constexpr int32_t kDefaultFormatWord = 47;

  int32_t headWords[6];  // the fourth and sixth are 47 in a new entry
  int64_t placement[6];
  int32_t placementTail[2];  // travel with the placement
  int32_t middleWords[5];
  float factorsA[2];  // 1.0, 1.0
  int32_t betweenWords[2];
  float factorsB[2];  // 1.0, 1.0
  int32_t lastWord;

  SurfaceEntry() { Init(); }
  void Init();
  // The placement and the two words after it from source; the rest of the entry stays.
  static void CopyPlacement(SurfaceEntry* destination, const SurfaceEntry* source);
};
static_assert(sizeof(SurfaceEntry) == 128);

// A colour block of the Direct3D output: four groups (0, 0, 0, 0, 1.0) and twelve words.
struct SLWColourBlock {
  static constexpr int kGroupCount = 4;
  static constexpr int kGroupSize = 5;

  float groups[kGroupCount][kGroupSize];
  int32_t words[12];

  SLWColourBlock() { Init(); }
  void Init();
};
static_assert(sizeof(SLWColourBlock) == 128);

// A source the output can draw from: ready when it is of kind 2 and has both buffers.
struct SLWReadySourceRecord {
  static constexpr int32_t kReadyKind = 2;

  int32_t tKind = 0;
  const void* pBuffers[2] = {nullptr, nullptr};
};

bool IsReadySource(const SLWReadySourceRecord* record);

// The GDI image window's working state.
struct SLWImgDisplayState {
  SLWInitialView view;
  int64_t frameCounters[6];  // frame counts and their times
  char16_t statusText[kDisplayStatusTextLength];

  SLWImgDisplayState() { Init(); }
  // View cleared with display index -1, counters 0, status text empty.
  void Init();
};

}  // namespace LWRunTimeEnvironement
