/*
 * Answers numbered channel reads and writes for the data sets of five calibration steps. A call
 * picks the member by channel number; image channels pass through the shared base class, which
 * turns the number into a slot role and works on the one image. Writes settle whether the channel
 * is served and whether the writer owns the data set before anything changes, so a refused write
 * leaves the data as they were. Release puts the members back to their initial state, with one
 * record kept. Channel calls take no lock themselves and rely on the caller holding it.
 */
#include "core/imaging/records/step_data_sets.h"

#include <cstring>

#include "core/agents/data_sets/channel_copies.h"
#include "core/agents/data_sets/status_word.h"
#include "core/imaging/records/image_slot_channels.h"
#include "core/imaging/records/manual_mp_channels.h"

namespace LWRunTimeEnvironement {

namespace {

// Covers the image state channel too, which can be read but not written, so write paths test for
// that channel separately.
bool IsImageChannel(LWDataSetChannel channel) {
  lw::ImageSlotChannel role{};
  return lw::SingleImageChannelRole(channel, &role);
}

// 0 for a writer other than the owner of a channel the class serves.
constexpr int kRefused = 0;

}  // namespace

int CLWStepImageDataSet::ReadImage(LWDataSetChannel channel, void* destination) {
  lw::ImageSlotChannel role{};
  // kNotImage (-2) differs from the -1 used for failures, so a caller can tell a foreign channel
  // apart. It must not leave the class: the ReadChannel methods turn it into -1, and the write
  // paths check the channel beforehand.
  if (!lw::SingleImageChannelRole(channel, &role)) return kNotImage;
  return lw::ReadImageSlot(&image, role, destination);
}

int CLWStepImageDataSet::WriteImage(LWDataSetChannel channel, const void* source) {
  lw::ImageSlotChannel role{};
  if (!lw::SingleImageChannelRole(channel, &role)) return kNotImage;
  return lw::WriteImageSlot(&image, role, source);
}

// --- auto threshold ------------------------------------------------------------------------------

int CLWDS_AutoThreshold::OnRelease() {
  lw::SLWImage::Reset(&image);
  return 1;
}

int CLWDS_AutoThreshold::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  const int result = ReadImage(channel, destination);
  return result == kNotImage ? -1 : result;
}

int CLWDS_AutoThreshold::WriteChannel(LWDataSetChannel channel, const void* source,
                                      CLWAgent* writer) {
  // The channel test comes before the owner test. A stranger writing channel 35 therefore gets -1,
  // as the owner does, while the same stranger writing channel 44 gets 0.
  if (!IsImageChannel(channel) || channel == kChannelImageState) return -1;
  if (writer != pOwner) return kRefused;
  return WriteImage(channel, source);
}

// --- bubble inspection ---------------------------------------------------------------------------

CLWDS_BubbleInspect::CLWDS_BubbleInspect() {
  type = kDataSetTypeBubbleInspect;
  patternArea.Clear();
}

int CLWDS_BubbleInspect::OnRelease() {
  lw::SLWImage::Reset(&image);
  return 1;
}

int CLWDS_BubbleInspect::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  if (channel == kChannelPatternArea) return CopyOut(patternArea, destination);
  const int result = ReadImage(channel, destination);
  return result == kNotImage ? -1 : result;
}

int CLWDS_BubbleInspect::WriteChannel(LWDataSetChannel channel, const void* source,
                                      CLWAgent* writer) {
  const bool served =
      channel == kChannelPatternArea || (IsImageChannel(channel) && channel != kChannelImageState);
  // Past this line the channel is either the pattern area or a writable image channel, which is
  // why the last return needs no check for kNotImage.
  if (!served) return -1;
  if (writer != pOwner) return kRefused;
  if (channel == kChannelPatternArea) {
    // A write without data is a valid request to clear the record and answers 1.
    if (source == nullptr) {
      patternArea.Clear();
    } else {
      // No length comes with a channel write, so the source must point to at least
      // sizeof(patternArea) bytes. The cast to void* keeps compilers from warning about a raw copy
      // onto a class type.
      std::memcpy(static_cast<void*>(&patternArea), source, sizeof(patternArea));
    }
    return 1;
  }
  return WriteImage(channel, source);
}

// --- manual multi-projector adjustment -----------------------------------------------------------

int CLWDS_ManualMPAdjust::OnRelease() {
  word = 0;
  lw::SLWManualMPState::Clear(&state);
  // A null source restores the defaults {0, -1, 0, 0, 0}; zeroing the array would lose the -1 in
  // the second word.
  WriteSelectionWords(selection, nullptr);
  lw::SLWImage::Reset(&image);
  preset.Clear();
  return 1;
}

int CLWDS_ManualMPAdjust::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelStatus:
      return ReadStatusWord(word, destination);
    case kChannelManualMPState:
      return ReadManualMPState(state, destination);
    case kChannelManualMPStateAddress:
      // Destination is here the address of a pointer variable. It receives the address of the live
      // member, so later writes and a release show through it, unlike the copy given by the state
      // channel.
      return HandOutAddress(&state, destination);
    case kChannelSelectionWords:
      return CopyOut(selection, destination);
    case kChannelManualMPPreset:
      return ReadManualMPPreset(preset, destination);
    case kChannelManualMPPresetAddress:
      return HandOutAddress(&preset, destination);
    default: {
      const int result = ReadImage(channel, destination);
      return result == kNotImage ? -1 : result;
    }
  }
}

int CLWDS_ManualMPAdjust::WriteChannel(LWDataSetChannel channel, const void* source,
                                       CLWAgent* writer) {
  // There is no common owner test ahead of the switch because the rules differ by channel: the
  // state, selection, preset and plane index accept any writer.
  switch (channel) {
    case kChannelStatus:
      // The owner test for the word happens inside the helper, which is why both writer and owner
      // are passed on.
      return WriteStatusWord(&word, source, writer, pOwner);
    case kChannelManualMPState:
      return WriteManualMPState(&state, source);
    case kChannelSelectionWords:
      return WriteSelectionWords(selection, source);
    case kChannelManualMPPreset:
      return WriteManualMPPreset(&preset, source);
    case kChannelImagePlane:
      // Missing data is reported before ownership is looked at, so a stranger writing a null plane
      // gets -1 and not 0.
      if (source == nullptr) return -1;
      if (writer != pOwner) return kRefused;
      return WriteImage(channel, source);
    case kChannelImageDescriptor:
      if (writer != pOwner) return kRefused;
      return WriteImage(channel, source);
    case kChannelImagePlaneIndex:
      return WriteImage(channel, source);
    // The image state and the two address channels end here as well: they can be read but not
    // written.
    default:
      return -1;
  }
}

// --- 3D-model measurement ------------------------------------------------------------------------

int CLWDS_3DModelMeasure::OnRelease() {
  lw::SLWImage::Reset(&image);
  lw::SLW3DMeasureRecord::Clear(&measurement);
  mediaCtrl.Release();
  cameraCtrl.Reset();
  return 1;
}

int CLWDS_3DModelMeasure::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  if (destination == nullptr) return -1;
  switch (channel) {
    case kChannelImgMediaCtrl:
      // CopyFrom is called on the destination, so the caller must pass a constructed
      // SLWImgMediaCtrl and not raw storage. A result other than 1 is folded into -1.
      return static_cast<lw::SLWImgMediaCtrl*>(destination)->CopyFrom(mediaCtrl) == 1 ? 1 : -1;
    case kChannelImgMediaCtrlAddress:
      return HandOutAddress(&mediaCtrl, destination);
    case kChannelCameraCtrl:
      return CopyOut(cameraCtrl, destination);
    case kChannel3DMeasureRecord:
      return lw::SLW3DMeasureRecord::Copy(static_cast<lw::SLW3DMeasureRecord*>(destination),
                                          &measurement) == 1
                 ? 1
                 : -1;
    case kChannel3DMeasureRecordAddress:
      return HandOutAddress(&measurement, destination);
    default: {
      const int result = ReadImage(channel, destination);
      return result == kNotImage ? -1 : result;
    }
  }
}

int CLWDS_3DModelMeasure::WriteChannel(LWDataSetChannel channel, const void* source,
                                       CLWAgent* writer) {
  const bool served = channel == kChannelImgMediaCtrl || channel == kChannelCameraCtrl ||
                      channel == kChannel3DMeasureRecord ||
                      (IsImageChannel(channel) && channel != kChannelImageState);
  // Unserved numbers leave here for every writer, so the default case of the switch below is
  // reached by writable image channels alone.
  if (!served) return -1;
  if (writer != pOwner) return kRefused;
  switch (channel) {
    case kChannelImgMediaCtrl:
      // Null is passed on and clears the record with result 1. If a copy fails, the former
      // contents are gone as well, so -1 does not mean "unchanged".
      return mediaCtrl.Assign(static_cast<const lw::SLWImgMediaCtrl*>(source)) == 1 ? 1 : -1;
    case kChannelCameraCtrl:
      if (source == nullptr) {
        // The empty form is not all zero: targetId and formatIndex go back to -1.
        cameraCtrl.Reset();
      } else {
        std::memcpy(static_cast<void*>(&cameraCtrl), source, sizeof(cameraCtrl));
      }
      return 1;
    case kChannel3DMeasureRecord:
      // Null is handled before Copy and re-initialises the record, which sets its id to -1 and
      // empties the grid.
      if (source == nullptr) {
        lw::SLW3DMeasureRecord::Clear(&measurement);
        return 1;
      }
      return lw::SLW3DMeasureRecord::Copy(&measurement,
                                          static_cast<const lw::SLW3DMeasureRecord*>(source)) == 1
                 ? 1
                 : -1;
    default:
      return WriteImage(channel, source);
  }
}

// --- intrinsic projector calibration -------------------------------------------------------------

int CLWDS_IntrinsicPrjCalib::OnRelease() {
  state = 0;
  setup.Clear();
  return 1;
}

int CLWDS_IntrinsicPrjCalib::ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent*) {
  // A null destination is answered with -1 by the two helpers, so the switch has no test of its
  // own.
  switch (channel) {
    case kChannelIntrinsicState:
      return ReadStatusWord(state, destination);
    case kChannelIntrinsicSetup:
      return CopyOut(setup, destination);
    default:
      return -1;
  }
}

int CLWDS_IntrinsicPrjCalib::WriteChannel(LWDataSetChannel channel, const void* source,
                                          CLWAgent* writer) {
  switch (channel) {
    case kChannelIntrinsicState:
      return WriteStatusWord(&state, source, writer, pOwner);
    case kChannelIntrinsicSetup:
      // Ownership comes before the null test, otherwise another agent could clear the set-up by
      // writing without data.
      if (writer != pOwner) return kRefused;
      if (source == nullptr) {
        setup.Clear();
      } else {
        std::memcpy(static_cast<void*>(&setup), source, sizeof(setup));
      }
      return 1;
    default:
      return -1;
  }
}

}  // namespace LWRunTimeEnvironement
