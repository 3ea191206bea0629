#pragma once
// The data sets through which some calibration steps publish their results while they run, each
// registered under the step agent's instance name and owned by it:
//   CLWDS_AutoThreshold: the thresholded camera image;
//   CLWDS_BubbleInspect: the inspected pattern area and its image;
//   CLWDS_ManualMPAdjust: the state, selection, image and preset of the manual multi-projector
//     adjustment, which the session and the front end change while the step runs;
//   CLWDS_3DModelMeasure: the measurement record with its grid, the camera image and the media
//     control of the measuring camera;
//   CLWDS_IntrinsicPrjCalib: the state and set-up of the intrinsic projector calibration.
// The session and the GUI relays subscribe and read; per-channel owner rules guard the writes
// (another agent writing a step's result gets 0 and the data stay). The images follow the
// image-slot rules (image_slot_channels.h) on channels 35, 42, 44 and 45.
//
// Channel calls run inside a hold of the data set's lock taken by the caller. Channels that hand
// out addresses (38, 158, 161, 186) are for use while the caller holds the lock.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/capture/camera_ctrl_param.h"
#include "core/runtime/capture/img_media_ctrl.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/manual_mp_records.h"

namespace LWRunTimeEnvironement {

// Channels of the step data sets besides those of the session vocabulary.
inline constexpr LWDataSetChannel kChannel3DMeasureRecord = 185;
inline constexpr LWDataSetChannel kChannel3DMeasureRecordAddress = 186;
inline constexpr LWDataSetChannel kChannelIntrinsicState = 193;
inline constexpr LWDataSetChannel kChannelIntrinsicSetup = 194;

// A step data set with one image on channels 35, 42, 44 and 45.
class CLWStepImageDataSet : public CLWDataSet {
 public:
  lw::SLWImage image;

  // Image channels; kNotImage for any other channel.
  static constexpr int kNotImage = -2;
  int ReadImage(LWDataSetChannel channel, void* destination);
  int WriteImage(LWDataSetChannel channel, const void* source);
};

// Every write from the owner only.
class CLWDS_AutoThreshold : public CLWStepImageDataSet {
 public:
  CLWDS_AutoThreshold() { type = kDataSetTypeAutoThreshold; }

  // The image emptied.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

// Every write from the owner only; release keeps the pattern area record.
class CLWDS_BubbleInspect : public CLWStepImageDataSet {
 public:
  lw::SLWPatternAreaRecord patternArea;  // channel 88, zero

  CLWDS_BubbleInspect();

  // The image emptied.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

// The plane (with data) and the descriptor from the owner only, the plane index, the state, the
// selection and the preset from anybody, the word (117) from the owner.
class CLWDS_ManualMPAdjust : public CLWStepImageDataSet {
 public:
  int32_t word = 0;                         // channel 117 (kChannelStatus)
  lw::SLWManualMPState state;               // channels 157, 158
  int32_t selection[5] = {0, -1, 0, 0, 0};  // channel 159
  lw::SLWManualMPPreset preset;             // channels 160, 161

  CLWDS_ManualMPAdjust() { type = kDataSetTypeManualMPAdjust; }

  // Everything freed and back to its defaults.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

// Every write from the owner only.
class CLWDS_3DModelMeasure : public CLWStepImageDataSet {
 public:
  lw::SLW3DMeasureRecord measurement;  // channels 185, 186, with its grid
  lw::SLWImgMediaCtrl mediaCtrl;       // channels 37, 38
  lw::SLWCameraCtrlParam cameraCtrl;   // channel 39, in its empty form

  CLWDS_3DModelMeasure() { type = kDataSetType3DModelMeasure; }

  // Image, grid and media control freed, the records back to their initial state.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

// Writes from the owner only; no image. The set-up stays zero until the step fills it (the
// range defaults are not applied here).
class CLWDS_IntrinsicPrjCalib : public CLWDataSet {
 public:
  int32_t state = 0;               // channel 193
  lw::SLWIntrinsicPrjSetup setup;  // channel 194

  CLWDS_IntrinsicPrjCalib() { type = kDataSetTypeIntrinsicPrjCalib; }

  // State and set-up zero.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement
