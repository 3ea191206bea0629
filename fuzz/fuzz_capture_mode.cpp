// A capture device mode definition (ImageDeviceModeDefinition, as a calibration set or a custom
// resource stores it) under the root element, with its format block as the set file's blocks lay
// it out (see fuzz_record_xml). The record is then used as the camera uses a stored mode: its
// summary and format reads, its media type, the image it describes, and setting it as the custom
// format of a capture device (a recorded driver with one mode of every kind the layer converts).
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/formats/capture_mode_format.h"
#include "core/formats/capture_mode_xml.h"
#include "core/formats/capture_modes.h"
#include "core/imaging/images/bitmap_info.h"
#include "fuzz/fuzz_support.h"
#include "platform/capture/dsh_filters.h"
#include "platform/capture/v4l2_device.h"
#include "platform/capture/v4l2_recorded_test_support.h"

namespace {

namespace cap = lwos::capture;

// A device that lists one small mode of each format, through the V4L2 layer's own checks.
cap::CaptureFilter& Device() {
  static cap::testing::RecordedV4l2 driver;
  static const bool listed = [] {
    for (const uint32_t fourcc : {cap::kFormatYuyv, cap::kFormatMjpeg, cap::kFormatNv12,
                                  cap::kFormatBgr24, cap::kFormatXbgr32, cap::kFormatGrey}) {
      driver.formats.push_back({fourcc, {{64, 48, {{1, 30}}}}});
    }
    return true;
  }();
  (void)listed;
  static cap::CaptureFilter filter(cap::OpenV4l2Device(driver.Calls(), [] {
    cap::CaptureDeviceInfo info;
    info.path = u"@device:pnp:\\\\?\\usb#vid_1#2#fuzz#{65e8773d}\\global";
    info.node = "/dev/video-fuzz";
    return info;
  }()));
  return filter;
}

void UseMode(const lw::SLWCaptureMode& mode) {
  lw::SLWCaptureModeSummary summary;
  lw::MakeCaptureModeSummary(&summary, &mode);
  // Summed as 64-bit values: the readers return whatever the record holds.
  volatile int64_t sum = int64_t{lw::GetFormatFrameRate(&mode)} + lw::GetFormatWidth(&mode) +
                         lw::GetFormatHeight(&mode) + lw::GetFormatBitCount(&mode) +
                         lw::GetFormatImageSize(&mode) + summary.formatName[31];
  cap::MediaMode media;
  lw::MediaTypeFromMode(mode, &media);
  int32_t kind = 0;
  int32_t code = 0;
  lw::ClassifyMediaFormat(&media.type, &kind, nullptr);
  lw::MapSubtypeToImageFormat(&media.type, &code);
  lw::SLWBitmapInfoHeader stored;
  if (lw::GetMediaTypeBitmapHeader(&media.type, &stored)) {
    lw::BitmapInfoHeader header;
    static_assert(sizeof header == sizeof stored);
    std::memcpy(&header, &stored, sizeof header);
    int64_t frameTime = 0;
    lw::GetMediaTypeFrameTime(&frameTime, &media.type);
    for (const int32_t conversion : {0, 1, 2}) {
      lw::SLWImageDesc desc;
      lw::ImageDescFromBitmapInfo(&header, &desc, -1, frameTime, conversion);
    }
  }
  // The custom format as the camera sets it; the device refuses what it does not list.
  if (Device().SetFormat(media.type) == cap::kCaptureOk) {
    cap::MediaMode current;
    if (Device().CurrentFormat(&current)) sum = sum + current.type.lSampleSize;
  }
  (void)sum;
  (void)kind;
  (void)code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::BinSectionMap blocks;
  const size_t textSize = lw::fuzz::SplitTextAndBlocks(data, size, &blocks);
  lwos::xml::Document document;
  if (!document.LoadXml(std::string_view(reinterpret_cast<const char*>(data), textSize))) return 0;
  lw::SLWCaptureDeviceInfo info;
  try {
    lw::ReadImageDeviceModeDefinition(document.DocumentElement(), &info, &blocks);
  } catch (const lwos::xml::DomError&) {
    // A DOM failure ends the load at the agent's exception guard; the reader may raise one.
    return 0;
  }
  UseMode(info.mode);
  return 0;
}
