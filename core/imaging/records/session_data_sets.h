#pragma once
// The blackboard data sets of the calibration sessions, one per session scheduler, registered
// under the scheduler's instance name and owned by it:
//   CLWDS_SingleCalib, CLWDS_MultiCalib, CLWDS_ScatterCalib, CLWDS_RoundCaveCalib,
//   CLWDS_3DModelCalib, CLWDS_NetCalib.
// The session, its GUI relays and its step agents keep the session's working data here. All six
// share one channel vocabulary (CLWDS_CalibSession); each serves the subset its calibration
// needs, answers -1 for every other channel, and reserves some image descriptors for its owner
// (the steps deliver result images through the plane channel into images the session laid out).
//
// Channel calls run inside a hold of the data set's lock taken by the caller (writes: the
// exclusive hold). Channels that hand out addresses are for use while the caller holds the
// lock. Array channels take only arrays of their own element size. Halting keeps the contents.
#include <cstdint>
#include <span>

#include "core/agents/agent_status.h"
#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/formats/scatter_point_set.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/display_correction.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/correction_records.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/round_cave_record.h"
#include "core/runtime/records/step_tree.h"

namespace LWRunTimeEnvironement {

// Channels of the session vocabulary besides the shared ones of the catalogue.
inline constexpr LWDataSetChannel kChannelSessionEntries = 20;
inline constexpr LWDataSetChannel kChannelValueRecord = 84;
inline constexpr LWDataSetChannel kChannelThresholdCtrl = 86;
inline constexpr LWDataSetChannel kChannelPatternArea = 88;
inline constexpr LWDataSetChannel kChannelLevelOfDetail = 89;
inline constexpr LWDataSetChannel kChannelSessionWords = 90;
inline constexpr LWDataSetChannel kChannelFileNameSelection = 97;
inline constexpr LWDataSetChannel kChannelSecondWarpGrid = 100;
inline constexpr LWDataSetChannel kChannelHomography = 140;
inline constexpr LWDataSetChannel kChannelBlobDetect = 148;
inline constexpr LWDataSetChannel kChannelImageSlotsEnd = 78;  // slots use 46..77
// Class-specific channels.
inline constexpr LWDataSetChannel kChannelRoundCave = 91;
inline constexpr LWDataSetChannel kChannelRoundCaveAlias = 92;
inline constexpr LWDataSetChannel kChannelModeSize = 96;
inline constexpr LWDataSetChannel kChannelScatterEntries = 138;
inline constexpr LWDataSetChannel kChannelScatterParam = 139;
inline constexpr LWDataSetChannel kChannel3DMeasureList = 183;
inline constexpr LWDataSetChannel kChannel3DMeasureListAddress = 184;
inline constexpr LWDataSetChannel kChannelStepTree = 3;
inline constexpr LWDataSetChannel kChannelNetCtrlData = 80;
inline constexpr LWDataSetChannel kChannelNetMemberCtrlData = 81;
inline constexpr LWDataSetChannel kChannelNetMemberCtrlDataAddress = 82;
inline constexpr LWDataSetChannel kChannelManualMPStateAddress = 158;
inline constexpr LWDataSetChannel kChannelSelectionWords = 159;  // five words, the second -1
inline constexpr LWDataSetChannel kChannelNetCalibParam = 164;
inline constexpr LWDataSetChannel kChannelNetCalibParamAddress = 165;
inline constexpr LWDataSetChannel kChannelRemoteCoreSelection = 176;

// The four channels of image slot n (1..8): state, plane, descriptor, index.
constexpr LWDataSetChannel ImageSlotChannelNumber(int32_t slot, int32_t role) {
  return kChannelImageSlotsFirst + 4 * static_cast<LWDataSetChannel>(slot - 1) +
         static_cast<LWDataSetChannel>(role);
}

// The value record of channel 84: a word and a 64-bit value.
using SLWSessionValueRecord = lw::SLWCtrlValue8;

// Which channels of the vocabulary a class serves.
struct SLWSessionChannelProfile {
  std::span<const LWDataSetChannel> channels;  // vocabulary channels, slot channels excluded
  uint32_t slots;                              // bit n-1: image slot n
  uint32_t slotsWithoutState;                  // slots whose state channel is not served
  std::span<const LWDataSetChannel> ownerDescriptors;  // descriptor writes for the owner only
  std::span<const LWDataSetChannel> keptOnRelease;     // 20, 84, 88, 91, 97: left by release
};

class CLWDS_CalibSession : public CLWDataSet {
 public:
  static constexpr int32_t kImageSlots = 8;

  SLWCommandPair command;        // channel 1
  SLWCommandPair secondCommand;  // channel 2
  lw::SLWSessionOutputArray outputs;
  lw::SLWSessionDeviceArray devices;
  lw::SLWSessionStart start;
  lw::SLWSessionProgress progress;
  lw::SLWCorrectionRenderParam renderParam;
  SLWSessionValueRecord value;
  lw::SLWAutoBrightParam autoBright;
  lw::SLWThresholdCtrl threshold;
  int32_t words[7] = {};
  lw::SLWMethDesc method;
  lw::SLWGeometricCorrectionParam levelOfDetail;
  lw::SLWBlobDetectParam blobDetect;
  lw::SLWPatternAreaRecord patternArea;
  lw::SLWFileNameSel fileSelection;
  lw::SLWWarpGrid warpGrid;
  lw::SLWWarpGrid secondWarpGrid;
  lw::SLWHomography homography{};
  lw::SLWImage images[kImageSlots];
  lw::SLWSessionEntryArray entries;
  lw::SLWSessionValueArray values;
  lw::SLWMaskLayerList corrections;
  lw::SLWManualMPPreset preset;

  ~CLWDS_CalibSession() override = default;

  // The progress record back to {100, 0, 10, 0}.
  int OnCreate(CLWParam* param) override;
  // Frees arrays, images, grids, correction entries and the preset and restores every default,
  // except for what the class keeps (its profile), then the class's own members.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

  // True when the class serves channel through the shared vocabulary.
  bool Serves(LWDataSetChannel channel) const;

 protected:
  explicit CLWDS_CalibSession(const SLWSessionChannelProfile& profile);

  // A channel a class handles itself answers through these; kNotOwn passes it on to the
  // vocabulary.
  static constexpr int kNotOwn = -2;
  virtual int ReadOwn(LWDataSetChannel, void*, CLWAgent*) { return kNotOwn; }
  virtual int WriteOwn(LWDataSetChannel, const void*, CLWAgent*) { return kNotOwn; }
  virtual void ReleaseOwn() {}
  bool Keeps(LWDataSetChannel channel) const;

 private:
  const SLWSessionChannelProfile& profile_;
  void ResetShared();
  int ReadShared(LWDataSetChannel channel, void* destination);
  int WriteShared(LWDataSetChannel channel, const void* source, CLWAgent* writer);
};

class CLWDS_SingleCalib : public CLWDS_CalibSession {
 public:
  CLWDS_SingleCalib();
};

class CLWDS_MultiCalib : public CLWDS_CalibSession {
 public:
  CLWDS_MultiCalib();
};

class CLWDS_ScatterCalib : public CLWDS_CalibSession {
 public:
  lw::SLWScatterPointArray scatterEntries;  // channel 138
  lw::SLWScatterCalibParam scatterParam;       // channel 139

  CLWDS_ScatterCalib();

 protected:
  int ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
  void ReleaseOwn() override;
};

class CLWDS_RoundCaveCalib : public CLWDS_CalibSession {
 public:
  lw::SLWRoundCaveRecord roundCave{};  // channels 91 and 92

  CLWDS_RoundCaveCalib();

 protected:
  int ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_3DModelCalib : public CLWDS_CalibSession {
 public:
  lw::SLW3DCalibSetup modeSize{0, 1, 4};  // channel 96
  lw::SLW3DMeasureList measurements;  // channels 183, 184

  CLWDS_3DModelCalib();

 protected:
  int ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
  void ReleaseOwn() override;
};

// The network session. Its display correction and manual adjustment state hold whole
// calibrations, hence their address channels (182, 158) for work in place under the lock.
class CLWDS_NetCalib : public CLWDS_CalibSession {
 public:
  lw::SLWBehaviourLog stepTree;                // channel 3, written by the owner only
  lw::SLWImage image;                          // channels 35, 42, 44, 45
  lw::SLWUMA_GUICtrlData ctrlData;             // channel 80
  lw::SLWUMA_GUICtrlData memberCtrlData;       // channels 81, 82
  lw::SLWManualMPState manualState;            // channels 157, 158
  int32_t commandWords[5] = {0, -1, 0, 0, 0};  // channel 159
  lw::SLWManualMPPreset manualPreset;          // channels 160, 161
  lw::SLWNetCalibParam netParam;               // channels 164, 165
  int32_t selection[21] = {};                  // channel 176, last word 3
  lw::SLWDisplayCorrection displayCorrection;  // channels 181, 182, 143

  CLWDS_NetCalib();
  ~CLWDS_NetCalib() override;

 protected:
  int ReadOwn(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteOwn(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
  void ReleaseOwn() override;
};

}  // namespace LWRunTimeEnvironement
