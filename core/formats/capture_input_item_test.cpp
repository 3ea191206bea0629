/*
 * Checks the item's layout by reading it back at literal byte offsets, so that a shifted field
 * shows even if the writer's own constants shift with it. The cases cover an entry that is set up,
 * one with input 0, and format codes past the last named one.
 */
#include "core/formats/capture_input_item.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

SLWCaptureInputEntry Entry(int32_t input, int32_t format) {
  SLWCaptureInputEntry entry;
  SLWCaptureInputEntry::Clear(&entry);
  entry.input = input;
  // Each signal word gets its own value, so 103 at byte 12 proves that signal[3] was taken and
  // signal[2] left out. The format word is set after the loop, which would overwrite it.
  for (int i = 0; i < 30; ++i) entry.signal[i] = 100 + i;
  entry.signal[SLWCaptureInputEntry::kSignalFormatWord] = format;
  for (int k = 0; k < 4; ++k) entry.controlStates[k].Brightness = {1, 10 * (k + 1)};
  return entry;
}

int32_t WordAt(const std::vector<uint8_t>& item, size_t offset) {
  int32_t v;
  std::memcpy(&v, item.data() + offset, sizeof v);
  return v;
}

TEST(CaptureInputItem, CarriesTheSignalTheFormatNameAndTheControlStates) {
  const SLWCaptureInputEntry entry = Entry(3, 0);
  // The 0xEE filling makes untouched bytes recognisable.
  std::vector<uint8_t> item(kCaptureInputItemSize, 0xEE);
  CaptureInputEntryToCtrlItem(&entry, item.data());
  EXPECT_EQ(WordAt(item, 0), 3);
  EXPECT_EQ(WordAt(item, 4), 100);
  EXPECT_EQ(WordAt(item, 8), 101);
  EXPECT_EQ(WordAt(item, 12), 103);
  const std::string name(reinterpret_cast<const char*>(item.data() + 16));
  EXPECT_EQ(name, GetImageFormatName(0));
  EXPECT_EQ(item[16 + name.size() + 1], 0xEE);  // behind the terminator nothing is written
  for (int k = 0; k < 4; ++k) {
    // Four blocks of 204 bytes from 48 end at 864, the item's size.
    EXPECT_EQ(std::memcmp(item.data() + 48 + 204 * k, &entry.controlStates[k], 204), 0) << k;
  }
}

TEST(CaptureInputItem, AnEntryNotSetUpGivesZerosAndNoNameButItsStates) {
  const SLWCaptureInputEntry entry = Entry(0, 2);
  std::vector<uint8_t> item(kCaptureInputItemSize, 0xEE);
  CaptureInputEntryToCtrlItem(&entry, item.data());
  // The OR is 0 only if all three words are 0.
  EXPECT_EQ(WordAt(item, 4) | WordAt(item, 8) | WordAt(item, 12), 0);
  EXPECT_EQ(item[16], 0);
  EXPECT_EQ(std::memcmp(item.data() + 48 + 204 * 3, &entry.controlStates[3], 204), 0);
}

TEST(CaptureInputItem, CodesBeyondTheTableAreTheUnknownFormat) {
  // 47 is the first code past the limit of 46.
  for (const int32_t code : {47, 52, 100000}) {
    const SLWCaptureInputEntry entry = Entry(1, code);
    std::vector<uint8_t> item(kCaptureInputItemSize, 0);
    CaptureInputEntryToCtrlItem(&entry, item.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(item.data() + 16), kUnknownFormatName) << code;
  }
  CaptureInputEntryToCtrlItem(nullptr, nullptr);  // nothing happens
}

}  // namespace
}  // namespace lw
