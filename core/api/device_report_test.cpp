// The device report from the OS-information agent's lists: its sections in order for two
// displays and no capture device, a software capture device, a missing list, and the network
// services keeping the text (empty after a failed rebuild, never partial).
#include "core/api/device_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/api/display_snapshot_test_support.h"
#include "core/api/os_info_agent.h"
#include "core/network/network_services.h"
#include "core/runtime/camera_device_desc.h"
#include "platform/display/display_identity.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::Device;
using lw::testing::Snapshot;
using testing::DataSetTest;
using testing::TestAgent;

// Members are initialised in the order they are declared, so owner has to stay above out and in:
// both data sets are made with its pointer.
class DeviceReport : public DataSetTest {
 protected:
  std::unique_ptr<TestAgent> owner = MakeAgent("IA_OS_INFO");
  std::unique_ptr<CLWDS_OutDevices> out = MakeDataSet<CLWDS_OutDevices>(owner.get(), "DEVINFO_OUT");
  std::unique_ptr<CLWDS_InDevices> in = MakeDataSet<CLWDS_InDevices>(owner.get(), "DEVINFO_IN");

  // A fatal failure here keeps the test body from running, so the tests can take both data sets as
  // started.
  void SetUp() override {
    ASSERT_EQ(out->Start(nullptr), 1);
    ASSERT_EQ(in->Start(nullptr), 1);
  }

  // Publishes two displays side by side: the second starts at x = 1920, where the first, 1920
  // wide, ends. It returns void because the ASSERT macros need that, and since a fatal failure
  // only leaves this function, callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void PublishDisplays() {
    const lwos::display::DisplaySnapshot s =
        Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Wall Left", 0),
                  Device(2, 1920, 1920, 1200, "ABC1234", 1, "Wall Left", 0)});
    ASSERT_EQ(out->Lock(true, owner.get(), testing::kTestTimeout), 1);
    // The result is checked only after the unlock: an ASSERT between the two calls would return
    // with the data set still locked.
    const int wrote = WriteOutputDeviceLists(out.get(), owner.get(), s);
    CLWDataSet::UnlockAndNotify(owner.get(), out.get(), nullptr, false);
    ASSERT_EQ(wrote, 1);
  }
  // Returns a value, so it has to use EXPECT instead of ASSERT; after a wrong result the test goes
  // on with whatever text was produced.
  std::string Build(int expected = 1) {
    std::string text;
    EXPECT_EQ(BuildDeviceReportText(in.get(), out.get(), owner.get(), testing::kTestTimeout, &text),
              expected);
    return text;
  }
};

// Returns where the match begins, not where it ends. When the part is missing, the failure is
// recorded and the old position comes back, so the later searches of a chain still run from a
// valid offset.
size_t Find(const std::string& text, const std::string& part, size_t from = 0) {
  const size_t at = text.find(part, from);
  EXPECT_NE(at, std::string::npos) << "missing: " << part;
  return at == std::string::npos ? from : at;
}

TEST_F(DeviceReport, SectionsInOrderForTwoDisplaysAndNoCaptureDevice) {
  ASSERT_NO_FATAL_FAILURE(PublishDisplays());
  const std::string text = Build();
  // Without capture devices the input heading is followed directly by the displays.
  EXPECT_EQ(text.rfind("---------------------- video input devices ----------------------\n"
                       "\n\n---------------------- desktop displays ----------------------\n",
                       0),
            0u);
  // Each search below starts at the hit before it, so the chain checks the order of the sections
  // as well as their presence.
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
  // The distance from the last end line to the end of the text equals that line's own length only
  // if nothing follows it.
  EXPECT_EQ(text.size() - text.rfind("\n---------------------- end ----------------------\n"),
            std::string("\n---------------------- end ----------------------\n").size());
}

// No displays are published here, so the report has a capture device but no display entries.
TEST_F(DeviceReport, ASoftwareCaptureDeviceHasNoModeList) {
  lw::SLWCameraDeviceDesc device;
  device.index = 0;
  device.kind = 2;
  device.deviceClass = 9;  // outside the table: unknown
  std::snprintf(device.name, sizeof(device.name), "%s", "Loopback");
  SLWCameraDeviceAccess access{0, &device};
  // The entry is written between Lock and UnlockAndNotify, and Build comes after the unlock
  // because it locks the same data set for reading through the report builder.
  ASSERT_EQ(in->Lock(true, owner.get(), testing::kTestTimeout), 1);
  ASSERT_EQ(in->WriteLocked(owner.get(), kChannelInDevice, &access), 1);
  CLWDataSet::UnlockAndNotify(owner.get(), in.get(), nullptr, false);
  const std::string text = Build();
  Find(text,
       "\n -------------- video input device No. 0 --------------\n\n  device name: \"Loopback\"\n"
       "  typ:         \"Unknown\"\n  interface:   \"Unknown\"\n  integration: \"Software\"\n"
       "\n  mode list:\n   mode list not available for software devices\n");
  Find(text, "\n  ------- no informations available -------\n");
}

// Covers the failure twice: first in the builder itself, then through the network services that
// store its text.
TEST_F(DeviceReport, AMissingListFailsAndTheServicesKeepAnEmptyText) {
  ASSERT_NO_FATAL_FAILURE(PublishDisplays());
  // The text starts out filled, so finding it empty shows that the failing call cleared it.
  std::string text = "before";
  EXPECT_EQ(BuildDeviceReportText(in.get(), nullptr, owner.get(), testing::kTestTimeout, &text),
            -2);
  EXPECT_TRUE(text.empty()) << "no partial report";

  lw::SLWNetworkServices services;
  std::string report;
  // Before a source is set, reading the report succeeds with an empty text, while rebuilding it
  // fails.
  ASSERT_EQ(services.GetDeviceReport(&report, testing::kTestTimeout), 1);
  EXPECT_TRUE(report.empty());
  EXPECT_EQ(services.UpdateDeviceReport(testing::kTestTimeout), -2) << "no source yet";
  // Holds plain pointers to objects the fixture owns. The services get only the address of
  // context, so it must live as long as they may call the source.
  struct Context {
    CLWDataSet* in;
    CLWDataSet* out;
    CLWAgent* reader;
  } context{in.get(), out.get(), owner.get()};
  // The lambda captures nothing and gets its state through the void pointer. Note the argument
  // order: the source takes the text before the timeout, the builder the other way round.
  const auto source = [](void* c, std::string* t, uint32_t timeout) {
    auto* ctx = static_cast<Context*>(c);
    return BuildDeviceReportText(ctx->in, ctx->out, ctx->reader, timeout, t);
  };
  services.SetDeviceReportSource(source, &context);
  ASSERT_EQ(services.UpdateDeviceReport(testing::kTestTimeout), 1);
  ASSERT_EQ(services.GetDeviceReport(&report, testing::kTestTimeout), 1);
  EXPECT_EQ(report, Build());
  // The stored count includes the terminating zero, so it is one more than the length of the text.
  ASSERT_EQ(services.deviceReport.count, static_cast<int32_t>(report.size() + 1));
  EXPECT_EQ(services.deviceReport.data[report.size()], '\0');
  // The source reads context at each call, so clearing the pointer here makes the next rebuild
  // fail without setting a new source.
  context.out = nullptr;
  EXPECT_EQ(services.UpdateDeviceReport(testing::kTestTimeout), -2);
  ASSERT_EQ(services.GetDeviceReport(&report, testing::kTestTimeout), 1);
  EXPECT_TRUE(report.empty()) << "a failed rebuild leaves an empty report";
  // The one remaining element is the terminating zero.
  EXPECT_EQ(services.deviceReport.count, 1);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
