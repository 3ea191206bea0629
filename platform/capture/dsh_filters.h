#pragma once
// The capture side of the platform's filter-graph shape over the capture devices: every format
// of a device is a capture mode with the platform's media type (video major type, a subtype
// from one table of FOURCCs, a VIDEOINFOHEADER format block) and its stream capabilities; a
// capture filter sets a mode on its device and streams it; a sample grabber takes each frame,
// converts it to the RGB24 or RGB32 type it was asked for (bottom-up, as the platform's RGB
// bitmaps lie) or passes it on as it is, and calls its callback on the device's capture thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/capture/capture_device.h"
#include "platform/os/media_type.h"

namespace lwos::capture {

#pragma pack(push, 4)
struct VideoRect {
  int32_t left, top, right, bottom;
};
using BitmapHeader = BITMAPINFOHEADER;
struct VideoInfoHeader {
  VideoRect rcSource;
  VideoRect rcTarget;
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  int64_t AvgTimePerFrame;  // 100 ns units
  BitmapHeader bmiHeader;
};
#pragma pack(pop)
static_assert(sizeof(VideoInfoHeader) == 88);

// The platform's stream capabilities of one mode (128 bytes, as the mode records store them).
struct StreamConfigCaps {
  GUID guid;
  uint32_t VideoStandard;
  int32_t InputSize[2];
  int32_t MinCroppingSize[2];
  int32_t MaxCroppingSize[2];
  int32_t CropGranularityX, CropGranularityY, CropAlignX, CropAlignY;
  int32_t MinOutputSize[2];
  int32_t MaxOutputSize[2];
  int32_t OutputGranularityX, OutputGranularityY;
  int32_t StretchTapsX, StretchTapsY, ShrinkTapsX, ShrinkTapsY;
  int64_t MinFrameInterval;
  int64_t MaxFrameInterval;
  int32_t MinBitsPerSecond, MaxBitsPerSecond;
};
static_assert(sizeof(StreamConfigCaps) == 128);

// A media type with its own format block.
struct MediaMode {
  AM_MEDIA_TYPE type{};  // type.pbFormat points into block
  std::vector<uint8_t> block;
  StreamConfigCaps caps{};
  CaptureFormat format;

  MediaMode() = default;
  MediaMode(const MediaMode& other) { *this = other; }
  MediaMode& operator=(const MediaMode& other);
  const VideoInfoHeader* Header() const;
};

// The subtype, bit depth and compression word of a device's FOURCC: YUY2 and UYVY 16 bits, MJPG
// 24, NV12, YU12 (as I420) and YV12 12, BGR3 and RGB3 as RGB24, XR24 and BGR4 as RGB32, AR24 as
// ARGB32, RGBP as RGB565 (16, bit fields), GREY as Y800 8. False for a FOURCC the table lacks.
bool SubtypeOfFourcc(uint32_t fourcc, GUID* subtype, uint16_t* bits, uint32_t* compression);
// The mode of one device format; false for a FOURCC the table lacks.
bool MediaModeOf(const CaptureFormat& format, MediaMode* mode);
// Frame time in 100 ns units of a format (0 for an interval without denominator).
int64_t FrameTime100ns(const CaptureFormat& format);

// Frames of the device's own layout, handed over as they are.
using SampleCallback = std::function<void(int64_t time, const uint8_t* data, size_t length)>;

class SampleGrabber {
 public:
  // RGB24 and RGB32 convert; any other type passes frames on as they are. False for RGB types
  // of another depth.
  bool SetMediaType(const AM_MEDIA_TYPE& type);
  void SetCallback(SampleCallback callback);
  // One frame of the device (the capture thread's call).
  void Deliver(const CaptureFrame& frame);

 private:
  std::mutex mutex_;
  SampleCallback callback_;
  uint32_t depth_ = 0;  // 3 or 4 when converting, 0 passes frames on
  std::vector<uint8_t> converted_;
};

class CaptureFilter {
 public:
  explicit CaptureFilter(std::unique_ptr<CaptureDevice> device);
  ~CaptureFilter();
  CaptureDevice* Device() const { return device_.get(); }
  // The device's formats that the table knows, in the device's order.
  int32_t CapabilityCount() const { return static_cast<int32_t>(modes_.size()); }
  bool StreamCaps(int32_t index, MediaMode* mode) const;
  // The listed mode of that subtype, size and frame time; kCaptureBadArgument when none is.
  int32_t SetFormat(const AM_MEDIA_TYPE& type);
  bool CurrentFormat(MediaMode* mode) const;
  // Streams into grabber until Stop; the grabber must outlive the run.
  int32_t Run(SampleGrabber* grabber);
  int32_t Stop();
  bool Running() const;

 private:
  std::unique_ptr<CaptureDevice> device_;
  std::vector<MediaMode> modes_;
};

// Binds the device of that path (as EnumerateCaptureDevices lists it); null when none is.
std::unique_ptr<CaptureFilter> BindCaptureDevice(const std::u16string& path);

}  // namespace lwos::capture
