/*
 * Tests the EDID parser and the display name strings, with blocks from MakeEdid as the starting
 * point. One test checks the fields of an intact block, one runs a table of damages, each on a
 * fresh block, and the last builds names and takes them apart.
 */
#include "platform/display/edid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/display_identity.h"
#include "platform/display/edid_test_support.h"

namespace lwos::display {
namespace {

using test::MakeEdid;

TEST(Edid, WellFormedBlockGivesItsIdentity) {
  const std::vector<uint8_t> edid = MakeEdid("ABC", 0x1234, "Wall Left", "SN-0042");
  const EdidInfo info = ParseEdid(edid.data(), edid.size());
  EXPECT_TRUE(info.headerValid);
  EXPECT_TRUE(info.blockComplete);
  EXPECT_TRUE(info.checksumValid);
  EXPECT_STREQ(info.pnpId, "ABC");
  EXPECT_EQ(info.productCode, 0x1234);
  EXPECT_EQ(info.HardwareId(), "ABC1234");
  EXPECT_EQ(info.modelName, "Wall Left");
  EXPECT_EQ(info.serialText, "SN-0042");
  EXPECT_EQ(info.widthMm, 520u);  // from the detailed timing, finer than the centimetres
  EXPECT_EQ(info.heightMm, 320u);
  EXPECT_EQ(info.year, 2020);
}

// Each case damages a good block; what stays valid is still used, nothing past the data is read
// (the copies are exactly as long as the case says, so the sanitizer sees any overread).
TEST(Edid, DamagedBlocksGiveWhatIsValid) {
  // The damage function changes or cuts the block in place; the members after it are what the
  // parse must then give.
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>*);
    const char* hardwareId;
    const char* model;
    bool checksum;
    uint8_t extensionsPresent;
  };
  // The cuts follow the parser's size steps: 8 bytes reach only the header check, 12 just include
  // the product code, and 100 are short of a complete block, so the name at offset 72 is not read
  // although its bytes are there. The mask 0x83 clears the five bits of the first vendor letter,
  // which voids the PnP id but leaves the name readable.
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>* e) { e->clear(); }, kDefaultMonitorId, "", false, 0},
      {"header only", [](std::vector<uint8_t>* e) { e->resize(8); }, kDefaultMonitorId, "", false,
       0},
      {"cut after the product code", [](std::vector<uint8_t>* e) { e->resize(12); }, "ABC1234", "",
       false, 0},
      {"cut inside the descriptors", [](std::vector<uint8_t>* e) { e->resize(100); }, "ABC1234", "",
       false, 0},
      {"wrong header", [](std::vector<uint8_t>* e) { (*e)[3] = 0x00; }, kDefaultMonitorId, "",
       false, 0},
      {"wrong checksum", [](std::vector<uint8_t>* e) { (*e)[127] ^= 0x55; }, "ABC1234", "Wall Left",
       false, 0},
      {"vendor letter 0", [](std::vector<uint8_t>* e) { (*e)[8] &= 0x83; }, kDefaultMonitorId,
       "Wall Left", false, 0},
      {"extensions beyond the data",
       [](std::vector<uint8_t>* e) {
         (*e)[126] = 200;
         // Mended so that the extension count is the only thing out of line: the 188 bytes after
         // the base block hold one whole extension of the 200 declared.
         test::FixChecksum(e);
         e->resize(128 + 128 + 60);
       },
       "ABC1234", "Wall Left", true, 1},
      {"name without terminator, with control characters",
       [](std::vector<uint8_t>* e) {
         const uint8_t name[13] = {'A', 0x01, 'B', 0x7F, 'C', 0xC3, 'D',
                                   'E', 'F',  'G', 'H',  'I', 'J'};
         // The name descriptor starts at 72 and its text five bytes in. All 13 bytes are used, so
         // no line feed ends it; 0x01, 0x7F and 0xC3 are dropped, which leaves the ten letters.
         std::copy(name, name + 13, e->begin() + 72 + 5);
         test::FixChecksum(e);
       },
       "ABC1234", "ABCDEFGHIJ", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> edid = MakeEdid("ABC", 0x1234, "Wall Left", "SN-0042");
    c.damage(&edid);
    std::vector<uint8_t> exact(edid);  // exactly the damaged size on the heap
    // The empty case passes null, so it covers the parser's null check as well.
    const EdidInfo info = ParseEdid(exact.empty() ? nullptr : exact.data(), exact.size());
    EXPECT_EQ(info.HardwareId(), c.hardwareId);
    EXPECT_EQ(info.modelName, c.model);
    EXPECT_EQ(info.checksumValid, c.checksum);
    EXPECT_EQ(info.extensionsPresent, c.extensionsPresent);
  }
}

TEST(DisplayIdentity, StringsKeepTheirWindowsShape) {
  EXPECT_EQ(DisplayDeviceName(3), u"\\\\.\\DISPLAY3");
  EXPECT_EQ(ParseDisplayDeviceNumber(u"\\\\.\\DISPLAY12"), 12u);
  EXPECT_EQ(ParseDisplayDeviceNumber(u"\\\\.\\display2"), 2u);
  // No digits, a stray character after the number and a missing prefix each give 0, so a caller
  // can tell them from a real display number.
  EXPECT_EQ(ParseDisplayDeviceNumber(u"\\\\.\\DISPLAY"), 0u);
  EXPECT_EQ(ParseDisplayDeviceNumber(u"\\\\.\\DISPLAY1x"), 0u);
  EXPECT_EQ(ParseDisplayDeviceNumber(u"DISPLAY1"), 0u);
  EXPECT_EQ(MonitorDeviceId("ABC1234", 1),
            u"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001");
  EXPECT_EQ(MonitorDeviceId(kDefaultMonitorId, 0),
            u"MONITOR\\Default_Monitor\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000");
  EXPECT_EQ(MonitorInterfaceName("ABC1234", 2),
            u"\\\\?\\DISPLAY#ABC1234#0002#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}");
  // A round trip through the builder, with a product code whose leading zeros must survive.
  EXPECT_EQ(HardwareIdOfMonitorDeviceId(MonitorDeviceId("XYZ00FF", 0)), "XYZ00FF");
  EXPECT_EQ(HardwareIdOfMonitorDeviceId(u"MONITOR"), "");
  EXPECT_EQ(HardwareIdOfMonitorDeviceId(u"MONITOR\\ABC"), "");
}

}  // namespace
}  // namespace lwos::display
