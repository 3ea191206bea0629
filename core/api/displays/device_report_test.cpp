// The device report from the OS-information agent's lists: its sections in order for two
// displays and no capture device, a software capture device, a capture device with its modes,
// a known display with what its EDID carried, a missing list, and the network
// services keeping the text (empty after a failed rebuild, never partial).
#include "core/api/displays/device_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/api/displays/display_snapshot_test_support.h"
#include "core/api/displays/os_info_agent.h"
#include "core/formats/capture_mode_format.h"
#include "core/network/services/network_services.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "platform/display/display_identity.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::Device;
using lw::testing::Snapshot;
using testing::DataSetTest;
using testing::TestAgent;

// Gives each test an agent and the two data sets it owns. Members are destroyed in reverse order,
// so owner has to be declared first to outlive the data sets made with it.
class DeviceReport : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IA_OS_INFO");
  std::unique_ptr<CLWDS_OutDevices> out = MakeDataSet<CLWDS_OutDevices>(owner.get(), "DEVINFO_OUT");
  std::unique_ptr<CLWDS_InDevices> in = MakeDataSet<CLWDS_InDevices>(owner.get(), "DEVINFO_IN");

  void SetUp() override {
    ASSERT_EQ(out->Start(nullptr), 1);
    ASSERT_EQ(in->Start(nullptr), 1);
  }

  void PublishDisplays() {
    const lwos::display::DisplaySnapshot s =
        Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Wall Left", 0),
                  Device(2, 1920, 1920, 1200, "ABC1234", 1, "Wall Left", 0)});
    ASSERT_EQ(out->Lock(true, owner.get(), testing::kTestTimeout), 1);
    // The result is kept and asserted only after the unlock. An ASSERT leaves the function at once
    // and would otherwise leave the data set locked for the rest of the test.
    const int wrote = WriteOutputDeviceLists(out.get(), owner.get(), s);
    CLWDataSet::UnlockAndNotify(owner.get(), out.get(), nullptr, false);
    ASSERT_EQ(wrote, 1);
  }
  // The device as the input-device list holds it.
  void PublishInputDevice(lw::SLWCameraDeviceDesc* device) {
    // The 0 is the position in the list; device->index is a separate value and is the one the
    // report prints.
    SLWCameraDeviceAccess access{0, device};
    ASSERT_EQ(in->Lock(true, owner.get(), testing::kTestTimeout), 1);
    ASSERT_EQ(in->WriteLocked(owner.get(), kChannelInDevice, &access), 1);
    CLWDataSet::UnlockAndNotify(owner.get(), in.get(), nullptr, false);
  }
  // Uses EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
  // a value. The text comes back even when the status is wrong.
  std::string Build(int expected = 1) {
    std::string text;
    EXPECT_EQ(BuildDeviceReportText(in.get(), out.get(), owner.get(), testing::kTestTimeout, &text),
              expected);
    return text;
  }
};

// Returns where the part starts, so that passing the result on as from checks the order of the
// parts too. When a part is missing the old position is returned, and the next searches still run
// and report their own misses.
size_t Find(const std::string& text, const std::string& part, size_t from = 0) {
  const size_t at = text.find(part, from);
  EXPECT_NE(at, std::string::npos) << "missing: " << part;
  return at == std::string::npos ? from : at;
}

TEST_F(DeviceReport, SectionsInOrderForTwoDisplaysAndNoCaptureDevice) {
  // A fatal failure in a helper only leaves the helper; this macro makes it end the test as well.
  ASSERT_NO_FATAL_FAILURE(PublishDisplays());
  const std::string text = Build();
  // Without capture devices the input heading is followed directly by the displays.
  EXPECT_EQ(text.rfind("---------------------- video input devices ----------------------\n"
                       "\n\n---------------------- desktop displays ----------------------\n",
                       0),
            0u);
  // Backslashes are doubled for C++, so the report really contains \\.\DISPLAY1. Each following
  // search starts at the previous match, which proves the order of display, adapter, monitor and
  // known display.
  size_t at = Find(text,
                   "\n -------------- display No. 0 --------------\n\n"
                   "   display name:    \"\\\\.\\DISPLAY1\"  (Primary)\n"
                   "   display coords:  |    0,    0, 1920, 1200 |\n");
  at = Find(text, "   current mode:    | 1920 x 1200 | 32 bpp |  60 Hz |\n", at);
  at = Find(text, "   display name:    \"\\\\.\\DISPLAY2\"\n", at);
  at = Find(text,
            "---------------------- display adapter ----------------------\n"
            "\n -------------- display adapter No. 0 --------------\n\n",
            at);
  at = Find(text, "   desktop: [Y]  mirror: [N]  primary: [Y]", at);
  at = Find(text, "\n  ------- monitor No. 0 -------\n", at);
  at = Find(text, "   PnP interface: \"\\\\?\\DISPLAY#ABC1234#", at);
  at = Find(text, "\n\n -------------- display adapter No. 1 --------------\n\n", at);
  at = Find(text, "---------------------- known display informations ----------------------\n", at);
  at = Find(text, "\n -------------- Known Display Information No. 0 --------------\n", at);
  at = Find(text, "   friendly name:  \"Wall Left\"\n", at);
  // Measures from the last end line to the end of the text; if that equals the line's own length,
  // nothing comes after it.
  EXPECT_EQ(text.size() - text.rfind("\n---------------------- end ----------------------\n"),
            std::string("\n---------------------- end ----------------------\n").size());
}

TEST_F(DeviceReport, ASoftwareCaptureDeviceHasNoModeList) {
  lw::SLWCameraDeviceDesc device;
  device.index = 0;
  device.kind = 2;
  // The class table has five texts, so 9 falls back to index 4. The bus is left at its default and
  // is expected to print as "Unknown" too.
  device.deviceClass = 9;  // outside the table: unknown
  std::snprintf(device.name, sizeof(device.name), "%s", "Loopback");
  ASSERT_NO_FATAL_FAILURE(PublishInputDevice(&device));
  const std::string text = Build();
  Find(text,
       "\n -------------- video input device No. 0 --------------\n\n  device name: \"Loopback\"\n"
       "  typ:         \"Unknown\"\n  interface:   \"Unknown\"\n  integration: \"Software\"\n"
       "\n  mode list:\n   mode list not available for software devices\n");
  // No displays are published in this test, so the last section has to fall back to its single
  // line of text.
  Find(text, "\n  ------- no informations available -------\n");
}

// A capture mode of the video-info kind: size, bits and frame time in its format block.
lw::SLWCaptureMode Mode(int32_t index, int32_t width, int32_t height, uint16_t bits,
                        int64_t frameTime) {
  lw::SLWCaptureMode mode{};
  mode.iDevMode = index;
  mode.tAMMediaFormatI = 1;
  mode.qAMMediaFormatI = 88;
  // The frame time takes 8 bytes from offset 40, and the bitmap header follows directly at 48.
  // With the header's 40 bytes the block ends at 88, the size set above. memcpy is used because
  // the block is raw bytes.
  std::memcpy(mode.formatBlock + 40, &frameTime, sizeof(frameTime));
  const lw::SLWBitmapInfoHeader header{40, width, height, 1, bits, 0, 0, 0, 0, 0, 0};
  std::memcpy(mode.formatBlock + 48, &header, sizeof(header));
  return mode;
}

TEST_F(DeviceReport, ACaptureDeviceListsItsModes) {
  lw::SLWCameraDeviceDesc device;
  // The device is published at list position 0 but calls itself 3, and the heading must show 3.
  device.index = 3;
  device.kind = 1;
  device.deviceClass = 0;
  device.bus = 2;
  std::snprintf(device.name, sizeof(device.name), "%s", "Grabber");
  // Frame times count in units of 100 ns: 10,000,000 / 333333 gives 30 fps, and 10,000,000 /
  // 400000 gives 25.
  ASSERT_EQ(device.modes.PushBack(Mode(0, 640, 480, 24, 333333)), 1);
  // A height of -1080 marks a picture stored the other way up; the report must show 1080.
  ASSERT_EQ(device.modes.PushBack(Mode(1, 1920, -1080, 16, 400000)), 1);
  ASSERT_NO_FATAL_FAILURE(PublishInputDevice(&device));
  const std::string text = Build();
  Find(text,
       "\n -------------- video input device No. 3 --------------\n\n  device name: \"Grabber\"\n"
       "  typ:         \"DSH\"\n  interface:   \"USB\"\n  integration: \"PnP\"\n"
       "\n  mode list:\n"
       "     0: |  640 x  480 | 24 bpp |  30 fps |\n"
       "     1: | 1920 x 1080 | 16 bpp |  25 fps |\n"
       "\n\n---------------------- desktop displays");
}

TEST_F(DeviceReport, AKnownDisplayShowsWhatItsEdidCarried) {
  ASSERT_NO_FATAL_FAILURE(PublishDisplays());
  // The record is changed in place through the pointer that ReadLocked hands out, so the data set
  // is locked for writing although no write channel is used.
  ASSERT_EQ(out->Lock(true, owner.get(), testing::kTestTimeout), 1);
  lw::SLWMonitorRegistryList* known = nullptr;
  ASSERT_EQ(out->ReadLocked(owner.get(), kChannelRegistryMonitors, &known), 1);
  ASSERT_NE(known, nullptr);
  ASSERT_NE(known->monitors.head, nullptr);
  lw::SLWMonitorRecord* k = known->monitors.head;
  k->bValid = 1;
  // kEdidText is left out on purpose, so "more identify" must read "n/a". The monitor name is
  // flagged but not written here: "Wall Left" comes from the published display.
  k->fEdid =
      lw::kEdidMonitorName | lw::kEdidSerialText | lw::kEdidRangeLimits | lw::kEdidDetailedTiming;
  std::snprintf(k->serialText, sizeof k->serialText, "%s", "SN42");
  k->minVRate = 24;
  k->maxVRate = 120;
  k->minHRateKHz = 30;
  k->maxHRateKHz = 140;
  k->maxPixelClockMHz = 600;
  k->prefWidth = 1920;
  k->prefHeight = 1200;
  k->prefRefresh = 60;
  k->bInterlaced = 0;
  k->bDigital = 1;
  k->bProjector = 1;
  k->qActiveInstances = 1;
  k->bSupported = 1;
  k->edidVersion = 1;
  k->edidRevision = 3;
  std::snprintf(k->modelKey, sizeof k->modelKey, "%s", "ABC1234");
  // Of the timing's values the report prints the first, second and fourth: 1280 x 1024 at 75 Hz.
  ASSERT_EQ(k->standardTimings.PushBack(lw::SLWMonitorTiming{1280, 1024, 32, 75, 1.25f, {}}), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), out.get(), nullptr, false);
  const std::string text = Build();
  // Frequencies are padded to three places, so 24 appears with a leading blank and 120 without
  // one. The zero bInterlaced and the set bSupported show up as the absence of their suffixes.
  Find(text,
       "\n -------------- Known Display Information No. 0 --------------\n"
       "   *USED*\n   projector: \"ABC1234\"  (digital)  EDID 1.3\n\n"
       "   friendly name:  \"Wall Left\"\n   serial number:  \"SN42\"\n"
       "   more identify:  \"n/a\"\n"
       "\n   frequency info:\n     vert. freq:   (  24Hz  - 120Hz  )\n"
       "     hori. freq:   (  30kHz - 140kHz )\n     pixel clock:  600MHz\n"
       "\n   preferred mode: ( 1920 x 1200 ) 60Hz\n"
       "\n   standard modes:\n     mode  0: ( 1280 x 1024 ) 75Hz\n");
}

TEST_F(DeviceReport, AMissingListFailsAndTheServicesKeepAnEmptyText) {
  ASSERT_NO_FATAL_FAILURE(PublishDisplays());
  // The text is not empty beforehand, so the check shows that a failure removes old content as
  // well as the section already written for the input devices.
  std::string text = "before";
  EXPECT_EQ(BuildDeviceReportText(in.get(), nullptr, owner.get(), testing::kTestTimeout, &text),
            -2);
  EXPECT_TRUE(text.empty()) << "no partial report";

  lw::SLWNetworkServices services;
  std::string report;
  // Before any build the report can be fetched successfully and is empty; building without a
  // source, in contrast, fails with -2.
  ASSERT_EQ(services.GetDeviceReport(&report, testing::kTestTimeout), 1);
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(services.BuildDeviceReport(testing::kTestTimeout), -2) << "no source yet";
  // Plain pointers to the fixture's objects. The services are given the address of this context,
  // so changing a member later takes effect at the next build.
  struct Context {
    CLWDataSet* in;
    CLWDataSet* out;
    CLWAgent* reader;
  } context{in.get(), out.get(), owner.get()};
  // The lambda captures nothing and reaches the data sets through its first argument, the pointer
  // registered together with it.
  const auto source = [](void* c, std::string* t, uint32_t timeout) {
    auto* ctx = static_cast<Context*>(c);
    return BuildDeviceReportText(ctx->in, ctx->out, ctx->reader, timeout, t);
  };
  services.SetDeviceReportSource(source, &context);
  ASSERT_EQ(services.BuildDeviceReport(testing::kTestTimeout), 1);
  ASSERT_EQ(services.GetDeviceReport(&report, testing::kTestTimeout), 1);
  EXPECT_EQ(report, Build());
  // The kept text includes its terminator, so count is one more than the length. That is why an
  // empty report has a count of 1 in the last check and not 0.
  ASSERT_EQ(services.deviceReport.count, static_cast<int32_t>(report.size() + 1));
  EXPECT_EQ(services.deviceReport.data[report.size()], '\0');
  // Taking the display data set away makes the next build fail after a successful one. The earlier
  // report must not survive that, or the services would go on showing outdated devices.
  context.out = nullptr;
  EXPECT_EQ(services.BuildDeviceReport(testing::kTestTimeout), -2);
  ASSERT_EQ(services.GetDeviceReport(&report, testing::kTestTimeout), 1);
  EXPECT_TRUE(report.empty()) << "a failed rebuild leaves an empty report";
  EXPECT_EQ(services.deviceReport.count, 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
