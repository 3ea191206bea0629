#pragma once
// The output data sets of the image-source agents, each registered under its agent's name and
// owned by it: the camera (CLWDS_DSHCamera), the file loader (CLWDS_FileLoader) and the desktop
// grab (CLWDS_ImgDesktopGrab). Each holds the one image whose planes receive the frames and the
// control words of its source. Addresses handed out (channels 41, 42, 43) are valid only while
// the caller holds the data set.
#include <atomic>
#include <cstdint>
#include <span>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/images/image.h"
#include "core/runtime/capture/capture_request.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelCaptureRequest = 36;
inline constexpr LWDataSetChannel kChannelImageAddress = 41;
inline constexpr LWDataSetChannel kChannelImagePlaneSlot = 43;
inline constexpr LWDataSetChannel kChannelCameraWordA = 125;
inline constexpr LWDataSetChannel kChannelCameraWordB = 127;

// A camera frame's age that its device does not tell.
inline constexpr uint32_t kFrameAgeUnknown = 0xFFFFFFFFu;

class CLWDS_DSHCamera : public CLWDataSet {
 public:
  lw::SLWCaptureRequest captureRequest;
  int32_t iWordA = -1;  // channel 125
  int32_t iWordB = -1;  // channel 127
  lw::SLWImage image;
  // How old the frame last written into the image was when it was filled (ms from the moment
  // its device stamped its exposure; kFrameAgeUnknown when the device stamps none that can be
  // one), and the device's frame interval (ms, 0 unknown). Written by the owner with the frame,
  // under its exclusive hold; read without a hold by whoever holds the frame.
  std::atomic<uint32_t> qFrameAgeMs{kFrameAgeUnknown};
  std::atomic<uint32_t> qFrameIntervalMs{0};

  CLWDS_DSHCamera() { type = kDataSetTypeDSHCamera; }

  // Halting keeps everything; releasing frees the planes, clears descriptor and request and
  // sets both words to -1.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_FileLoader : public CLWDataSet {
 public:
  int32_t iWord = 0;  // channel 117
  int32_t iWord2 = 0;
  lw::SLWImage image;

  CLWDS_FileLoader() { type = kDataSetTypeFileLoader; }

  // Halting clears the word; releasing also frees the planes and clears the descriptor.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_ImgDesktopGrab : public CLWDataSet {
 public:
  int32_t iWord = 0;  // channel 117
  lw::SLWCaptureRequest captureRequest;
  lw::SLWImage image;

  CLWDS_ImgDesktopGrab() { type = kDataSetTypeImgDesktopGrab; }

  // As the file loader's; releasing also clears the capture request.
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement
