/*
 * Checks the XML form of a capture device record by writing it, storing its blocks and reading it
 * back. ExplicitDevice supplies a fully filled record and Store writes it into a document with a
 * map of blocks. ReadChanged does the same but lets a test damage the element or the map before
 * the read, so each damaged case starts from a good definition. Most comparisons are made on raw
 * bytes with memcmp, so the sample values have to be ones that the reader restores exactly.
 */
#include "core/formats/capture_mode_xml.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/api/calibset/calib_set_file_test_support.h"
#include "core/runtime/files/record_xml.h"

namespace lw {
namespace {

using lwos::xml::Document;
using lwos::xml::Node;

constexpr SLWGuid kVideo = {
    0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr SLWGuid kYuy2 = {
    0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr SLWGuid kVideoInfo = {
    0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// The second value of each entry repeats its slot number, because the reader places an entry by
// iParam and the byte comparison would fail otherwise. Slot 9 is the last of procAmp, and the
// negative values check that signs survive.
void FillControls(SLWDSHParam* dsh) {
  dsh->bFilled = 1;
  dsh->fVideoCtrlModesSet = 3;
  dsh->fVideoCtrlModesAvailable = 15;
  dsh->procAmp[0] = {1, 0, 128, 100, 2};
  dsh->procAmp[9] = {1, 9, -5, 0, 1};
  dsh->camCtrl[4] = {1, 4, -7, -6, 2};
}

// Gives most stored fields a value of their own so that swapped or lost attributes show up in the
// comparison.
SLWCaptureDeviceInfo ExplicitDevice() {
  SLWCaptureDeviceInfo info;
  info.iMode = -4;
  info.tPrefCaptFormat = 17;
  std::strcpy(info.extParamSetName, "Studio A");
  SLWCaptureMode& m = info.mode;
  m.bSupported = 1;
  m.iDevMode = 6;
  // The pattern changes from byte to byte and wraps at 256: byte 36 is 253 and byte 37 is 4. A
  // shifted or shortened block therefore does not compare equal.
  for (size_t i = 0; i < sizeof(m.formatBlock); ++i)
    m.formatBlock[i] = static_cast<uint8_t>(i * 7 + 1);
  m.qAMMediaFormatI = 88;
  m.tAMMediaFormatI = 1;
  m.tImage = 17;
  // The sample size is 1920 * 1080 * 2 = 4147200. The two zeros around 88 are pUnk and pbFormat,
  // which must be 0 here because the reader sets them to 0.
  m.mediaType = {kVideo, kYuy2, 1, 0, 4147200, kVideoInfo, 0, 88, 0};
  SLWStreamConfigCaps& c = m.caps;
  c.guid = kVideoInfo;
  c.VideoStandard = 0x10;
  c.InputSize = {1920, 1080};
  c.MinCroppingSize = {160, 120};
  c.MaxCroppingSize = {1920, 1080};
  c.CropGranularityX = 8;
  c.CropAlignY = 2;
  c.MinOutputSize = {160, 120};
  c.MaxOutputSize = {1920, 1080};
  c.OutputGranularityY = 4;
  c.ShrinkTapsX = 1;
  c.MinFrameInterval = 333333;
  // Too large for 32 bits, so it shows whether the interval is carried as a 64-bit value.
  c.MaxFrameInterval = 10000000000LL;
  c.MinBitsPerSecond = 1000;
  c.MaxBitsPerSecond = 2000000000;
  FillControls(&info.dsh);
  return info;
}

// Keeps the document together with the blocks that its data elements refer to; reading needs both.
struct Stored {
  Document document;
  Node parent;
  BinSectionMap blocks;
};

// Returns its result through out because ASSERT_EQ can only be used in a function returning void.
// A failed assertion leaves this function, not the calling test.
void Store(const SLWCaptureDeviceInfo& info, bool compress, Stored* out) {
  out->parent = out->document.AppendElement("AdditionalCalibParam");
  ASSERT_EQ(WriteImageDeviceModeDefinition(&info, out->parent), 1);
  out->blocks = lw::testing::StoreRecordBlocks(out->document.Root(), compress);
}

TEST(CaptureModeXml, ExplicitModeRoundTripsExactly) {
  const SLWCaptureDeviceInfo info = ExplicitDevice();
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    Stored stored;
    Store(info, compress, &stored);
    const Node element = stored.parent.SelectSingleNode("ImageDeviceModeDefinition");
    const std::vector<std::string> names = element.AttributeNames();
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(names[0], "iMode");
    // Three attributes are common to all modes, so the explicit mode starts at position 3; its
    // five own fields put majortype at 3 + 5 = 8.
    EXPECT_EQ(names[3], "bSupported");
    EXPECT_EQ(names[8], "majortype");
    EXPECT_EQ(names.back(), "MaxBitsPerSecond");
    EXPECT_EQ(element.Attribute("subtype"), "{32595559-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(element.Attribute("MaxFrameInterval"), "10000000000");
    const lwos::xml::NodeList children = element.SelectNodes("*");
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].Name(), "data");
    EXPECT_EQ(children[1].Name(), "paramDSH");
    EXPECT_EQ(children[1].SelectNodes("paramProcAmp").size(), 2u);
    EXPECT_EQ(children[1].SelectNodes("paramCamCtrl").size(), 1u);
    if (!compress) {
      // The size is written as 20 digits with leading zeros.
      EXPECT_EQ(children[0].Attribute("binSize"), "00000000000000010240");
    }

    Document reread;
    // Parses the serialised text again, so the values pass through real XML and not just through
    // the nodes in memory.
    ASSERT_TRUE(reread.LoadXml(stored.document.ToUtf16()));
    SLWCaptureDeviceInfo back;
    // A value the file does not hold, to show that the read replaces what was in the record.
    back.iMode = 99;
    ASSERT_EQ(ReadImageDeviceModeDefinition(reread.DocumentElement(), &back, &stored.blocks), 1);
    // The format block was the only one, and reading takes it out of the map.
    EXPECT_TRUE(stored.blocks.empty());
    EXPECT_EQ(std::memcmp(&back, &info, sizeof(info)), 0);
  }
}

TEST(CaptureModeXml, AnIndexModeStoresNoCaptureMode) {
  SLWCaptureDeviceInfo info;
  info.iMode = 3;
  info.mode.bSupported = 1;  // not stored for an index
  FillControls(&info.dsh);
  Stored stored;
  Store(info, false, &stored);
  const Node element = stored.parent.SelectSingleNode("ImageDeviceModeDefinition");
  EXPECT_EQ(element.AttributeNames(),
            (std::vector<std::string>{"iMode", "tPrefCaptFormat", "extParamSetName"}));
  EXPECT_TRUE(element.SelectSingleNode("data").IsEmpty());
  SLWCaptureDeviceInfo back;
  ReadImageDeviceModeDefinition(stored.parent, &back, &stored.blocks);
  EXPECT_EQ(back.iMode, 3);
  // The bSupported set above must not come back: the mode has to equal a newly constructed one.
  const SLWCaptureMode defaults;
  EXPECT_EQ(std::memcmp(&back.mode, &defaults, sizeof(defaults)), 0);
  EXPECT_EQ(std::memcmp(&back.dsh, &info.dsh, sizeof(info.dsh)), 0);

  // No element at all: the record stays reset.
  Document empty;
  Node parent = empty.AppendElement("P");
  back.iMode = 7;
  // A null map is accepted here because the function returns before it needs any block.
  EXPECT_EQ(ReadImageDeviceModeDefinition(parent, &back, nullptr), 1);
  EXPECT_EQ(back.iMode, -5);
  EXPECT_EQ(ReadImageDeviceModeDefinition(Node(), &back, nullptr), 0);
  EXPECT_EQ(WriteImageDeviceModeDefinition(&info, Node()), 0);
}

// Reads the stored definition after a change to its element; returns the record.
SLWCaptureDeviceInfo ReadChanged(const std::function<void(Node, BinSectionMap*)>& change) {
  Stored stored;
  Store(ExplicitDevice(), false, &stored);
  change(stored.parent.SelectSingleNode("ImageDeviceModeDefinition"), &stored.blocks);
  SLWCaptureDeviceInfo back;
  // EXPECT and not ASSERT, since this function returns a value.
  EXPECT_EQ(ReadImageDeviceModeDefinition(stored.parent, &back, &stored.blocks), 1);
  return back;
}

TEST(CaptureModeXml, ABadModePartReadsAsUnreadableWithTheDefaultMode) {
  const SLWCaptureMode defaults;
  const SLWCaptureDeviceInfo good = ExplicitDevice();
  const std::vector<std::pair<const char*, std::function<void(Node, BinSectionMap*)>>> cases = {
      {"no data", [](Node e, BinSectionMap*) { e.RemoveChild(e.SelectSingleNode("data")); }},
      {"raw block of 10239",
       [](Node e, BinSectionMap* blocks) {
         // The stated and the stored size are changed together, so the block is consistent in
         // itself and fails only for being one byte short of 10240.
         e.SelectSingleNode("data").SetAttribute("binSize", "00000000000000010239");
         blocks->begin()->second.size = 10239;
       }},
      {"block not in the map", [](Node, BinSectionMap* blocks) { blocks->clear(); }},
      {"subtype without braces",
       [](Node e, BinSectionMap*) {
         e.SetAttribute("subtype", "32595559-0000-0010-8000-00AA00389B71");
       }},
      {"no formattype", [](Node e, BinSectionMap*) { e.RemoveAttribute("formattype"); }},
      {"no caps guid", [](Node e, BinSectionMap*) { e.RemoveAttribute("guid"); }},
      {"compressed block inflating past the format block",
       [](Node e, BinSectionMap* blocks) {
         // 20000 bytes inflate to more than the 10240 that the format block holds.
         std::vector<uint8_t> big(20000, 3);
         uLongf packed = compressBound(big.size());
         BinSectionBlock& block = blocks->begin()->second;
         block.bytes.reset(new uint8_t[packed]);
         // compress2 replaces packed, at first the upper bound, with the real compressed length;
         // the block size and binSize are set from it afterwards.
         compress2(block.bytes.get(), &packed, big.data(), big.size(), 6);
         block.size = packed;
         Node data = e.SelectSingleNode("data");
         SetRecordAttribute(data, "binSize", RecordValue::Digits20(packed));
         data.SetAttribute("bCompressed", "1");
       }},
      {"compressed block cut short",
       [](Node e, BinSectionMap* blocks) {
         BinSectionBlock& block = blocks->begin()->second;
         uLongf packed = compressBound(10240);
         std::unique_ptr<uint8_t[]> bytes(new uint8_t[packed]);
         // Compresses out of the old buffer, so the new one may replace it only after this call.
         compress2(bytes.get(), &packed, block.bytes.get(), 10240, 6);
         block.bytes = std::move(bytes);
         // Only half of the stream is kept while binSize below still states the full compressed
         // length.
         block.size = packed / 2;
         Node data = e.SelectSingleNode("data");
         SetRecordAttribute(data, "binSize", RecordValue::Digits20(packed));
         data.SetAttribute("bCompressed", "1");
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    const SLWCaptureDeviceInfo back = ReadChanged(change);
    EXPECT_EQ(back.iMode, -3);
    EXPECT_EQ(std::memcmp(&back.mode, &defaults, sizeof(defaults)), 0);
    // Spells out two of the defaults, so the test does not rest only on comparing with another
    // default object.
    EXPECT_EQ(back.mode.iDevMode, -1);
    EXPECT_EQ(back.mode.tImage, 47);
    EXPECT_EQ(std::memcmp(&back.dsh, &good.dsh, sizeof(good.dsh)), 0);  // still read
    EXPECT_STREQ(back.extParamSetName, "Studio A");
  }
}

// Each case breaks a single attribute and expects the complete control block to be zero, not just
// the broken entry.
TEST(CaptureModeXml, DeviceControlsAreAllOrNothing) {
  const SLWDSHParam zero{};
  const std::vector<std::pair<const char*, std::function<void(Node, BinSectionMap*)>>> clearing = {
      {"iParam 10",
       [](Node e, BinSectionMap*) {
         // One past the last slot, since procAmp has entries 0 to 9.
         e.SelectSingleNode("paramDSH/paramProcAmp").SetAttribute("iParam", "10");
       }},
      {"camera control iParam 7",
       [](Node e, BinSectionMap*) {
         // The paramProcAmp elements are read first, so this case also shows that entries already
         // stored are wiped again.
         e.SelectSingleNode("paramDSH/paramCamCtrl").SetAttribute("iParam", "7");
       }},
      {"no actV",
       [](Node e, BinSectionMap*) {
         e.SelectSingleNode("paramDSH/paramProcAmp").RemoveAttribute("actV");
       }},
      {"no mode flags",
       [](Node e, BinSectionMap*) {
         e.SelectSingleNode("paramDSH").RemoveAttribute("fVideoCtrlModesSet");
       }},
      {"no bFilled",
       [](Node e, BinSectionMap*) { e.SelectSingleNode("paramDSH").RemoveAttribute("bFilled"); }},
  };
  for (const auto& [name, change] : clearing) {
    SCOPED_TRACE(name);
    const SLWCaptureDeviceInfo back = ReadChanged(change);
    EXPECT_EQ(std::memcmp(&back.dsh, &zero, sizeof(zero)), 0);
    // Bad controls do not affect the mode, which stays explicit.
    EXPECT_EQ(back.iMode, -4);
  }
  const SLWCaptureDeviceInfo twice = ReadChanged([](Node e, BinSectionMap*) {
    // Adds a second element for slot 4, which FillControls has already set to -7.
    Node entry = e.SelectSingleNode("paramDSH").AppendElement("paramCamCtrl");
    entry.SetAttribute("iParam", "4");
    entry.SetAttribute("actV", "11");
    entry.SetAttribute("defV", "12");
    entry.SetAttribute("fSet", "1");
  });
  EXPECT_EQ(twice.dsh.camCtrl[4].actV, 11);  // the later element wins
  EXPECT_EQ(twice.dsh.camCtrl[4].available, 1);

  SLWCaptureDeviceInfo unfilled;
  unfilled.dsh.bFilled = 0;
  // Set although the block is not filled, to show that the value is neither written nor read back.
  unfilled.dsh.fVideoCtrlModesSet = 5;
  Stored stored;
  Store(unfilled, false, &stored);
  const Node controls = stored.parent.SelectSingleNode("ImageDeviceModeDefinition/paramDSH");
  EXPECT_EQ(controls.AttributeNames(), std::vector<std::string>{"bFilled"});
  SLWCaptureDeviceInfo back;
  ReadImageDeviceModeDefinition(stored.parent, &back, &stored.blocks);
  EXPECT_EQ(std::memcmp(&back.dsh, &zero, sizeof(zero)), 0);
}

// Tests both sides of the limit: 80 letters are dropped completely and 71 are kept in full.
TEST(CaptureModeXml, AnOverLongParameterSetNameReadsEmpty) {
  const SLWCaptureDeviceInfo back = ReadChanged(
      [](Node e, BinSectionMap*) { e.SetAttribute("extParamSetName", std::string(80, 'n')); });
  EXPECT_EQ(back.extParamSetName[0], '\0');
  const SLWCaptureDeviceInfo fits = ReadChanged(
      [](Node e, BinSectionMap*) { e.SetAttribute("extParamSetName", std::string(71, 'n')); });
  EXPECT_EQ(std::strlen(fits.extParamSetName), 71u);
}

}  // namespace
}  // namespace lw
