// Capture modes and properties read from a listed device: which modes are kept, their order
// for selection, the mode record's derived words and media type round trip, and the property
// read and export.
#include "core/formats/capture_modes.h"

#include <gtest/gtest.h>

#include "core/formats/capture_mode_format.h"
#include "platform/capture/listed_capture_device_test_support.h"

namespace lw {
namespace {

using lwos::capture::CaptureFilter;
using lwos::capture::CaptureFormat;
using lwos::capture::testing::ListedCaptureDevice;
namespace cap = lwos::capture;

// The filter takes ownership of the listed device, so the raw pointer handed out through device is
// taken before the move. It may be used only while the returned filter lives; the tests use it to
// look at the device or to add controls behind the filter.
CaptureFilterPtr FilterOf(std::vector<CaptureFormat> formats,
                          ListedCaptureDevice** device = nullptr) {
  auto listed = std::make_unique<ListedCaptureDevice>();
  listed->formats = std::move(formats);
  if (device != nullptr) *device = listed.get();
  return std::make_unique<CaptureFilter>(std::move(listed));
}

TEST(CaptureModes, KeepsKnownModesAndOrders24BitFirstThenDeeperThenShallower) {
  CaptureFilterPtr filter = FilterOf({
      {cap::kFormatYuyv, 640, 480, 1, 30},
      {cap::kFormatBgr32, 320, 240, 1, 30},
      {cap::kFormatBgr24, 320, 240, 1, 30},
      {cap::kFormatGrey, 640, 480, 1, 30},  // no pixel format of the core: skipped
      {cap::kFormatMjpeg, 1920, 1080, 1, 30},
      {cap::kFormatYuyv, 1280, 720, 1, 10},
  });
  SLWArray<SLWCaptureMode> modes;
  ASSERT_EQ(ReadModes(filter.get(), &modes), 1);
  struct Expected {
    int32_t bits, width, devMode;
  };
  // Listed order 0 to 5 becomes 4, 2, 1, 5, 0. Sorting by depth, then by image size, gives the
  // 32-bit mode 1, the 24-bit modes 4 and 2 (MJPG counts as 24 bits), then the 16-bit modes 5 and
  // 0; the 24-bit pair then moves ahead of mode 1. The skipped grey mode 3 leaves a gap, because
  // iDevMode keeps the device's own index instead of the position in the array.
  const Expected expected[] = {
      {24, 1920, 4}, {24, 320, 2}, {32, 320, 1}, {16, 1280, 5}, {16, 640, 0}};
  ASSERT_EQ(modes.count, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(GetFormatBitCount(&modes.data[i]), expected[i].bits) << i;
    EXPECT_EQ(GetFormatWidth(&modes.data[i]), expected[i].width) << i;
    EXPECT_EQ(modes.data[i].iDevMode, expected[i].devMode) << i;
    EXPECT_EQ(modes.data[i].bSupported, 1);
    EXPECT_EQ(modes.data[i].tAMMediaFormatI, 1);
    EXPECT_EQ(modes.data[i].qAMMediaFormatI, 88u);
  }
  EXPECT_EQ(modes.data[0].tImage, 37) << "MJPG";
  EXPECT_EQ(modes.data[4].tImage, 17) << "YUY2";
  EXPECT_EQ(GetFormatFrameRate(&modes.data[3]), 10);

  // The media type of a record sets the same mode on the device.
  ListedCaptureDevice* device = nullptr;
  // This device lists only the mode of record 3, so both the accepted SetFormat and
  // device->current depend on the record carrying size and rate through the round trip.
  CaptureFilterPtr again = FilterOf({{cap::kFormatYuyv, 1280, 720, 1, 10}}, &device);
  cap::MediaMode media;
  MediaTypeFromMode(modes.data[3], &media);
  EXPECT_EQ(again->SetFormat(media.type), cap::kCaptureOk);
  EXPECT_EQ(device->current, (CaptureFormat{cap::kFormatYuyv, 1280, 720, 1, 10}));

  // Stored sizes: a long block is zero beyond its stored bytes, a damaged one gives none.
  SLWCaptureMode record = modes.data[3];
  // 12000 is more than the 10,240 bytes a record stores but below the 1 MiB limit, so the block
  // gets its full size and byte 11999 comes from the zero fill.
  record.mediaType.cbFormat = 12000;
  MediaTypeFromMode(record, &media);
  ASSERT_EQ(media.block.size(), 12000u);
  EXPECT_EQ(media.block[11999], 0);
  EXPECT_EQ(again->SetFormat(media.type), cap::kCaptureOk);
  record.mediaType.cbFormat = 0xFFFFFFFF;
  MediaTypeFromMode(record, &media);
  EXPECT_TRUE(media.block.empty());
  EXPECT_EQ(again->SetFormat(media.type), cap::kCaptureBadArgument);
}

TEST(CaptureModes, ADeviceWithoutModesGivesAnEmptySuccessfulList) {
  CaptureFilterPtr filter = FilterOf({});
  SLWArray<SLWCaptureMode> modes;
  // A leftover record shows that ReadModes empties the array even when the device has nothing to
  // add.
  modes.AddNew();
  EXPECT_EQ(ReadModes(filter.get(), &modes), 1);
  EXPECT_EQ(modes.count, 0);
  EXPECT_EQ(ReadModes(nullptr, &modes), 0);
  CaptureFilterPtr none;
  EXPECT_EQ(BindCaptureFilter(u"@device:pnp:\\\\?\\usb#nothing#", &modes, &none), 0);
  EXPECT_EQ(none, nullptr);
}

TEST(CameraProps, ReadNormaliseAndExport) {
  ListedCaptureDevice* device = nullptr;
  CaptureFilterPtr filter = FilterOf({{cap::kFormatYuyv, 64, 48, 1, 30}}, &device);
  SLWCameraProps props;
  EXPECT_EQ(ReadCameraProps(&props, filter.get()), 0) << "a device without properties";
  EXPECT_EQ(props.filled, 0);
  // Controls added after the filter was built are seen by the next read. Brightness has no
  // automatic switch and reads as manual; the two focus controls end up in the single entry
  // camCtrl[6], which reads as automatic because the switch stands at 1.
  device->AddControl(cap::kCtrlBrightness, 0, 255, 128, 77);
  device->AddControl(cap::kCtrlFocusAbsolute, 0, 250, 0, 40);
  device->AddControl(cap::kCtrlFocusAuto, 0, 1, 1, 1);
  ASSERT_EQ(ReadCameraProps(&props, filter.get()), 1);
  EXPECT_EQ(props.filled, 1);
  EXPECT_EQ(props.procAmp[0].available, 1);
  EXPECT_EQ(props.procAmp[0].value, 77);
  EXPECT_EQ(props.procAmp[0].currentFlags, kCameraPropManual);
  EXPECT_EQ(props.procAmp[1].available, 0);
  EXPECT_EQ(props.camCtrl[6].available, 1);
  EXPECT_EQ(props.camCtrl[6].currentFlags, kCameraPropAuto);
  EXPECT_EQ(props.camCtrl[6].capsFlags, 3);
  EXPECT_EQ(props.videoCaps, 0);

  SLWDSHParam block;
  ASSERT_EQ(ExportProps(&block, props), 1);
  EXPECT_EQ(block.bFilled, 1);
  EXPECT_EQ(block.procAmp[0].available, 1);
  EXPECT_EQ(block.procAmp[0].actV, 77);
  EXPECT_EQ(block.procAmp[0].defV, 128);
  EXPECT_EQ(block.camCtrl[6].fSet, kCameraPropAuto);
  EXPECT_EQ(block.camCtrl[0].available, 0);
  // The block is still filled from the export before, so this shows that a refused export clears
  // it.
  EXPECT_EQ(ExportProps(&block, SLWCameraProps{}), 0);
  EXPECT_EQ(block.bFilled, 0);
}

}  // namespace
}  // namespace lw
