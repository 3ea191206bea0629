/*
 * Checks the EDID parser on blocks built in memory, and the monitor list on an X server started
 * for the test. The parser tests start from the block that Edid() returns, patch single bytes and
 * wrap the result in a Record, so each expectation can be traced to the bytes changed. The fixture
 * defines three monitors on the server, plants the same block on its output and reads the list
 * back through a connection of its own.
 */
#include "core/api/displays/monitor_edid.h"

// GoogleTest before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on

#include <cstring>
#include <vector>

#include "core/api/displays/os_info_displays.h"
#include "platform/display/edid_test_support.h"
#include "platform/display/randr_displays.h"
#include "platform/display/randr_test_support.h"
#include "platform/display/x_server_test_support.h"

namespace lw {
namespace {

using lwos::display::test::MakeEdid;

// The test EDID: detailed timing 1920 x 1200 at 154 MHz, name, serial, an empty text.
struct Record {
  SLWMonitorRecord r;
  explicit Record(std::vector<uint8_t> bytes) {
    r.edid.Init();
    r.edid.Extend(static_cast<int32_t>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(r.edid.data, bytes.data(), bytes.size());
    // MakePreferredMode refuses a record without this flag, and ParseEdid does not set it.
    r.bValid = 1;
  }
};

std::vector<uint8_t> Edid() {
  std::vector<uint8_t> e = MakeEdid("ABC", 0x1234, "Wall Left", "SN-0042");
  e[54 + 4] = 0x70;  // the high nibbles of 1920 = 0x780 and 1200 = 0x4B0
  e[54 + 7] = 0x40;
  // The two patched bytes change the sum of the block, so its checksum is renewed.
  lwos::display::test::FixChecksum(&e);
  return e;
}

// Overwrites the last descriptor, at byte 108. Clearing it first makes the two clock bytes zero,
// so the parser reads it by its tag. The horizontal range 30 to 83 is in order, which leaves the
// vertical range and the clock to decide whether the limits are accepted.
void PutRangeLimits(std::vector<uint8_t>* e, uint8_t minV, uint8_t maxV, uint8_t clock) {
  uint8_t* d = e->data() + 108;
  std::memset(d, 0, 18);
  d[3] = 0xFD;
  d[5] = minV, d[6] = maxV, d[7] = 30, d[8] = 83, d[9] = clock;
}

// A 1920 x 1080 detailed timing at 148.5 MHz in the first descriptor.
void Put1080p(std::vector<uint8_t>* e) {
  uint8_t* t = e->data() + 54;
  // 14850 is 0x3A02, stored low byte first, in units of 10 kHz.
  t[0] = 14850 & 0xFF, t[1] = 14850 >> 8;
  t[2] = 0x80, t[4] = 0x70;  // 1920 = 0x780
  t[5] = 0x38, t[7] = 0x40;  // 1080 = 0x438
}

TEST(ParseEdid, IdentityTimingsAndTexts) {
  std::vector<uint8_t> e = Edid();
  // The third pair ends the list, so the valid fourth pair must not show up in the count.
  const uint8_t standard[] = {0xD1, 0xC0, 0x81, 0x80, 0x01, 0x01, 0xD1, 0xC0};
  std::memcpy(e.data() + 38, standard, sizeof(standard));
  e[20] = 0x80;
  Record rec(e);
  ASSERT_EQ(ParseEdid(&rec.r), 1);
  const SLWMonitorRecord& r = rec.r;
  // The text bit is expected although that text is empty: a bit says that the descriptor was
  // there, not that it held characters.
  EXPECT_EQ(r.fEdid,
            kEdidParsed | kEdidDetailedTiming | kEdidSerialText | kEdidMonitorName | kEdidText);
  EXPECT_EQ(r.edidVersion, 1);
  EXPECT_EQ(r.edidRevision, 4);
  EXPECT_EQ(r.qMaxWidthCm, 52);
  EXPECT_EQ(r.qMaxHeightCm, 32);
  EXPECT_EQ(r.bDigital, 1);
  EXPECT_EQ(r.bProjector, 0) << "a screen size: a panel";
  EXPECT_EQ(r.bSupported, 1);
  EXPECT_STREQ(r.monitorName, "Wall Left");  // cut at the line feed, blanks dropped
  EXPECT_STREQ(r.serialText, "SN-0042");
  // The standard timings up to the first pair that ends the list.
  ASSERT_EQ(r.standardTimings.count, 2);
  EXPECT_EQ(r.standardTimings[0].width, 1920);
  EXPECT_EQ(r.standardTimings[0].height, 1080);
  EXPECT_EQ(r.standardTimings[0].refresh, 60);
  EXPECT_EQ(r.standardTimings[0].bits, 32);
  EXPECT_EQ(r.standardTimings[1].width, 1280);
  EXPECT_EQ(r.standardTimings[1].height, 1024);
  // The first detailed timing is the preferred one: 154 MHz over 1920 x 1200 is 66.8.
  EXPECT_EQ(r.prefWidth, 1920);
  EXPECT_EQ(r.prefHeight, 1200);
  EXPECT_EQ(r.prefRefresh, 60);
  EXPECT_EQ(r.pixelClock, 15400);
  EXPECT_FLOAT_EQ(r.prefAspect, 1.6f);
  EXPECT_EQ(r.bInterlaced, 0);
}

TEST(ParseEdid, NoScreenSizeMarksAProjectorAndANewerRevisionIsUnsupported) {
  std::vector<uint8_t> e = Edid();
  e[21] = 0;
  e[22] = 0;
  // One above the newest revision the parser knows: the block is still parsed, and only bSupported
  // drops to 0.
  e[19] = 5;
  lwos::display::test::FixChecksum(&e);
  Record rec(e);
  ASSERT_EQ(ParseEdid(&rec.r), 1);
  EXPECT_EQ(rec.r.bProjector, 1);
  EXPECT_EQ(rec.r.bSupported, 0);
  // The projector mark has to survive a copy of the record too.
  SLWMonitorRecord copy;
  ASSERT_TRUE(copy.CopyFrom(rec.r));
  EXPECT_EQ(copy.bProjector, 1);
}

TEST(ParseEdid, RangeLimitsClampThePreferredRefresh) {
  struct Case {
    uint8_t minV, maxV, clock;
    int32_t refresh;
    bool limits;
  };
  const Case cases[] = {{56, 61, 17, 60, true},    // 71.6 snaps to 60 and stays in range
                        {50, 50, 17, 50, true},    // clamped into the range
                        {50, 50, 0, 60, false},    // no pixel-clock limit: no limits
                        {61, 56, 17, 60, false}};  // minimum above maximum
  for (const Case& c : cases) {
    std::vector<uint8_t> e = Edid();
    Put1080p(&e);
    // The range sits in the last descriptor, behind the timing in the first, so the clamp is right
    // only if it waits for the whole walk.
    PutRangeLimits(&e, c.minV, c.maxV, c.clock);
    Record rec(e);
    ASSERT_EQ(ParseEdid(&rec.r), 1);
    EXPECT_EQ(rec.r.prefWidth, 1920);
    EXPECT_EQ(rec.r.prefHeight, 1080);
    EXPECT_EQ(rec.r.prefRefresh, c.refresh) << int(c.minV) << ".." << int(c.maxV);
    EXPECT_EQ((rec.r.fEdid & kEdidRangeLimits) != 0, c.limits);
    // The clock limit is stored even when the limits are refused: the last case expects 170
    // without the bit.
    EXPECT_EQ(rec.r.maxPixelClockMHz, c.clock * 10);
  }
}

TEST(ParseEdid, RefusesWhatIsNoEdidOneBlock) {
  std::vector<uint8_t> shortBlock = Edid();
  // One byte short of a full block.
  shortBlock.resize(127);
  std::vector<uint8_t> version2 = Edid();
  version2[18] = 2;
  std::vector<uint8_t> header = Edid();
  // Spoils the last of the eight header bytes.
  header[7] = 0x01;
  for (const std::vector<uint8_t>& bytes : {shortBlock, version2, header, std::vector<uint8_t>{}}) {
    Record rec(bytes);
    EXPECT_EQ(ParseEdid(&rec.r), 0);
    EXPECT_EQ(rec.r.fEdid, 0u);
    SLWOSDisplayMode mode{};
    // A marker value: it must still be there after the refusal, which shows that the mode is not
    // cleared before the record is checked.
    mode.dmPelsWidth = 7;
    EXPECT_EQ(MakePreferredMode(&mode, &rec.r), 0);
    EXPECT_EQ(mode.dmPelsWidth, 7u);
  }
  EXPECT_EQ(ParseEdid(nullptr), 0);
}

TEST(EstimateRefresh, SnapsDownToTheKnownRates) {
  struct Case {
    uint32_t clock;
    int64_t pixels;
    int32_t interlaced, refresh, result;
  };
  const Case cases[] = {
      {14850, 1920 * 1080, 0, 60, 1},  // 71.6
      {7425, 1920 * 1080, 0, 30, 1},   // 35.8
      {5600, 1000 * 1000, 0, 50, 1},   // 56
      {2600, 1000 * 1000, 0, 25, 1},   // 26
      {2000, 1000 * 1000, 0, 60, 0},   // 20: below every rate
      {2000, 1000 * 1000, 1, 30, 0},   // interlaced default
      {14850, 0, 0, 60, 0},            // no pixels
  };
  for (const Case& c : cases) {
    // A value the function does not yield, so the cases with result 0 also prove that the default
    // is written.
    int32_t refresh = -1;
    EXPECT_EQ(EstimateRefresh(c.clock, c.pixels, c.interlaced, &refresh), c.result) << c.clock;
    EXPECT_EQ(refresh, c.refresh) << c.clock;
  }
}

TEST(MakePreferredMode, ModeOfThePreferredTiming) {
  Record rec(Edid());
  ASSERT_EQ(ParseEdid(&rec.r), 1);
  SLWOSDisplayMode mode;
  // Filled with a pattern so that the zero expected in dmPositionX can come only from the
  // function's own clearing.
  std::memset(&mode, 0xAB, sizeof(mode));
  ASSERT_EQ(MakePreferredMode(&mode, &rec.r), 1);
  EXPECT_EQ(mode.dmSize, 220);
  EXPECT_EQ(mode.dmFields, 0x5C0000u);
  EXPECT_EQ(mode.dmPelsWidth, 1920u);
  EXPECT_EQ(mode.dmPelsHeight, 1200u);
  EXPECT_EQ(mode.dmBitsPerPel, 32u);
  EXPECT_EQ(mode.dmDisplayFrequency, 60u);
  EXPECT_EQ(mode.dmPositionX, 0);
  rec.r.bValid = 0;
  EXPECT_EQ(MakePreferredMode(&mode, &rec.r), 0);
}

// An X server of the test's own with three monitors over its one output.
class MonitorListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion ends SetUp early, but GoogleTest still calls TearDown, which is why that
    // one tests x for null.
    ASSERT_FALSE(server.name().empty()) << "no Xvfb";
    x = XOpenDisplay(server.name().c_str());
    ASSERT_NE(x, nullptr);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->noutput, 1);
    // The id is copied out before the resources that hold it are freed.
    output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    const char* names[] = {"Left", "Middle", "Right"};
    for (int i = 0; i < 3; ++i) {
      // The monitors stand side by side, 1920 apart. Only the first is given the output and made
      // primary.
      lwos::display::test::SetTestMonitor(x, DefaultRootWindow(x), names[i], 1920 * i,
                                          i == 0 ? output : 0, i == 0);
    }
    // Waits until the server has handled the requests; Read uses another connection, which could
    // otherwise look too early.
    XSync(x, False);
  }
  void TearDown() override {
    if (x != nullptr) XCloseDisplay(x);
  }
  // Opens a new connection on each call, so a read sees what was planted since the one before.
  bool Read(SLWMonitorList* list) {
    lwos::display::RandrDisplays displays;
    return displays.Open(server.name().c_str()) && ReadMonitorList(displays.Snapshot(), list) == 1;
  }

  lwos::display::test::OwnXServer server;
  Display* x = nullptr;
  RROutput output = 0;
};

TEST_F(MonitorListTest, OneRecordPerModelWithAnInstancePerMonitor) {
  SLWMonitorList list;
  ASSERT_TRUE(Read(&list));  // no EDID yet: no record
  EXPECT_EQ(list.bValid, 0);
  EXPECT_EQ(list.monitors.Count(), 0);

  // The same list is read again, now with one EDID on the server: one model record is expected,
  // with an instance for each of the three monitors.
  lwos::display::test::PlantTestEdid(x, output, Edid());
  ASSERT_TRUE(Read(&list));
  EXPECT_EQ(list.bValid, 1);
  ASSERT_EQ(list.monitors.Count(), 1);
  const SLWMonitorRecord& r = *list.monitors.head;
  EXPECT_STREQ(r.modelKey, "ABC1234");
  // Compared as strings because EXPECT_STREQ takes no char16_t text.
  EXPECT_EQ(std::u16string(r.hardwareId), u"MONITOR\\ABC1234");
  EXPECT_EQ(r.bValid, 1);
  EXPECT_EQ(r.edid.count, 128);
  EXPECT_STREQ(r.monitorName, "Wall Left");
  EXPECT_EQ(r.prefWidth, 1920);
  ASSERT_EQ(r.instances.count, 3);
  EXPECT_EQ(r.qActiveInstances, 3);
  EXPECT_EQ(r.iActiveInstance, 0);
  EXPECT_EQ(std::u16string(r.instances[1].keyName), u"Middle");

  // This pointer and r lead into the list, so both are used only before the list is read again
  // below.
  const char16_t* second = r.instances[1].id;
  EXPECT_EQ(FindOutputDisplayById(&list, second), &r);
  EXPECT_EQ(FindOutputDisplayById(&list, u"MONITOR\\XYZ0001\\{x}\\0000"), nullptr);
  EXPECT_EQ(FindOutputDisplayById(&list, nullptr), nullptr);
  SLWOSDisplayMode mode;
  ASSERT_EQ(MakePreferredMode(&mode, FindOutputDisplayById(&list, second)), 1);
  EXPECT_EQ(mode.dmPelsHeight, 1200u);
  // With the list marked invalid the lookup must fail, although its records are still there.
  list.bValid = 0;
  EXPECT_EQ(FindOutputDisplayById(&list, second), nullptr);

  lwos::display::RandrDisplays never;
  EXPECT_EQ(ReadMonitorList(never.Snapshot(), &list), 0);  // never read from a server
  EXPECT_EQ(list.monitors.Count(), 0);
}

}  // namespace
}  // namespace lw
