// The data other cores answer: a core's listed files as its calibration sets for the front
// end, and the display boundaries of a received compound.
#include "core/sessions/network_calib_answers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace LWRunTimeEnvironement {
namespace {

// Builds an answer as a core sends it: the record count in the first four bytes, then one zeroed
// find record per name with just the file name filled in.
std::vector<uint8_t> FileListAnswer(const std::vector<std::string>& names) {
  const uint32_t count = static_cast<uint32_t>(names.size());
  std::vector<uint8_t> bytes(4 + names.size() * sizeof(lwos::FindDataA), 0);
  std::memcpy(bytes.data(), &count, 4);
  for (size_t i = 0; i < names.size(); ++i) {
    lwos::FindDataA record{};
    std::snprintf(record.cFileName, sizeof record.cFileName, "%s", names[i].c_str());
    std::memcpy(bytes.data() + 4 + i * sizeof record, &record, sizeof record);
  }
  return bytes;
}

// Reads an init buffer word by its byte offset, not its word index: offset 84 is word 21.
int32_t Word(const lw::SLWUMA_GUICtrlData& member, size_t at) {
  int32_t value = 0;
  std::memcpy(&value, member.initBuffer + at, 4);
  return value;
}

// Checks the name rule by itself first, then the same rule through the whole path from answer
// bytes to the front end's member.
TEST(NetCalibAnswers, OnlyCalibrationSetsOfACoresFilesAreOffered) {
  struct Case {
    const char* name;
    bool set;
  };
  // The last dot decides: "a.b.Lws" passes and "hall.lws.bak" does not. A name that is nothing but
  // the extension passes too, while "hall.lwsx" and "hall.lw" fail on length.
  for (const Case c : {Case{"hall.lws", true}, Case{"HALL.LWE", true}, Case{"a.b.Lws", true},
                       Case{"hall.lwsx", false}, Case{"hall", false}, Case{"hall.lw", false},
                       Case{".lws", true}, Case{"hall.lws.bak", false}, Case{"", false}}) {
    EXPECT_EQ(IsCalibSetFileName(c.name), c.set) << c.name;
  }
  // Sets and other files alternate, so the kept records have to close up in the work buffer and
  // still keep their order.
  const std::vector<uint8_t> answer =
      FileListAnswer({"one.lws", "movie.mp4", "two.LWE", "three.lwsx", "noext"});
  lw::SLWUMA_GUICtrlData member;
  ASSERT_EQ(MakeCoreSetFileList("wall-pc", answer.data(), static_cast<uint32_t>(answer.size()),
                                &member),
            1);
  EXPECT_EQ(member.type, kCtrlTypeCoreSetFiles);
  ASSERT_GE(member.initSize, kCoreSetFilesInitBytes);
  // The first word repeats the answer's own count of five files, whereas the word at offset 84
  // counts the two sets left after filtering.
  EXPECT_EQ(Word(member, 0), 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(member.initBuffer + 4), "wall-pc");
  EXPECT_EQ(Word(member, 80), kCoreSetFilesMark);
  EXPECT_EQ(Word(member, 84), 2);
  ASSERT_EQ(member.workSize, 2 * sizeof(lwos::FindDataA));
  const auto* kept = reinterpret_cast<const lwos::FindDataA*>(member.workBuffer);
  EXPECT_STREQ(kept[0].cFileName, "one.lws");
  EXPECT_STREQ(kept[1].cFileName, "two.LWE");
  // The member's buffers are released by hand; the test frees them after its last read of them.
  member.Free();
}

// Having nothing to offer is a success with an init buffer and no work buffer, not an error.
TEST(NetCalibAnswers, ACoreWithoutSetsGivesAnEmptyList) {
  // Two ways to end up without sets: files that are all turned down, and a listing with no
  // records.
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"a.mp4", "b"}, std::vector<std::string>{}}) {
    const std::vector<uint8_t> answer = FileListAnswer(names);
    lw::SLWUMA_GUICtrlData member;
    ASSERT_EQ(MakeCoreSetFileList("pc", answer.data(), static_cast<uint32_t>(answer.size()),
                                  &member),
              1);
    EXPECT_EQ(Word(member, 84), 0);
    EXPECT_EQ(member.workSize, 0u);
    EXPECT_EQ(member.workBuffer, nullptr);
    member.Free();
  }
  // A count past the records the answer carries lists only those it carries.
  std::vector<uint8_t> answer = FileListAnswer({"a.lws"});
  // The bytes hold one record while the count says nine, so the reader has to go by the payload's
  // size.
  const uint32_t claimed = 9;
  std::memcpy(answer.data(), &claimed, 4);
  lw::SLWUMA_GUICtrlData member;
  ASSERT_EQ(MakeCoreSetFileList("pc", answer.data(), static_cast<uint32_t>(answer.size()),
                                &member),
            1);
  EXPECT_EQ(Word(member, 84), 1);
  member.Free();
}

// Covers a good pair of items, an empty list, and then one refusal for each rule of the reader.
TEST(NetCalibAnswers, DisplayBoundsAreReadOnlyWhenWholeAndOrdered) {
  // Lays out one item in wire order: the display index at byte 0, then left, top, right and bottom
  // from byte 4, 20 bytes together.
  auto item = [](int32_t display, float l, float t, float r, float b) {
    std::vector<uint8_t> bytes(20);
    std::memcpy(bytes.data(), &display, 4);
    const float v[4] = {l, t, r, b};
    std::memcpy(bytes.data() + 4, v, 16);
    return bytes;
  };
  // The two rectangles overlap between 900 and 960; the reader checks each item alone, so this is
  // accepted.
  std::vector<uint8_t> two = item(0, 0, 0, 960, 1080);
  const std::vector<uint8_t> second = item(1, 900, 0, 1920, 1080);
  two.insert(two.end(), second.begin(), second.end());
  std::vector<SLWNetDisplayBounds> bounds;
  ASSERT_EQ(ReadDisplayBounds(two.data(), 40, 2, 20, &bounds), 1);
  ASSERT_EQ(bounds.size(), 2u);
  EXPECT_EQ(bounds[1].iDisplay, 1);
  EXPECT_FLOAT_EQ(bounds[1].left, 900.0f);
  EXPECT_FLOAT_EQ(bounds[1].bottom, 1080.0f);
  // A null pointer is fine when no items are announced, and the two items read before must be gone
  // afterwards.
  EXPECT_EQ(ReadDisplayBounds(nullptr, 0, 0, 20, &bounds), 1);
  EXPECT_TRUE(bounds.empty());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t count, itemSize;
  };
  // Each case breaks one rule. The first gives 39 bytes for two items that need 40; the next two
  // use intact bytes, so the size or count argument alone causes the refusal.
  const Case cases[] = {
      {"short by a byte", std::vector<uint8_t>(two.begin(), two.end() - 1), 2, 20},
      {"another item size", two, 2, 24},
      {"a negative count", two, -1, 20},
      {"a negative display", item(-1, 0, 0, 1, 1), 1, 20},
      {"right before left", item(0, 5, 0, 4, 1), 1, 20},
      {"bottom above top", item(0, 0, 5, 1, 4), 1, 20},
      {"not a number", item(0, nan, 0, 1, 1), 1, 20},
  };
  for (const Case& c : cases) {
    // Starts with one item in the list, so that finding it empty afterwards proves the refusal
    // cleared it.
    bounds.assign(1, SLWNetDisplayBounds{});
    EXPECT_EQ(ReadDisplayBounds(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.count,
                                c.itemSize, &bounds),
              0)
        << c.what;
    EXPECT_TRUE(bounds.empty()) << c.what;
  }
}

TEST(NetCalibAnswers, EachDataKindComesWithItsAddressing) {
  struct Case {
    int32_t kind, addressing;
    bool fits;
  };
  // Kinds bound to addressing 3 are tried with it and with another value, kind 10 with both sorts,
  // and kind 7 stands for the kinds the switch does not list.
  for (const Case c : {Case{11, 3, true}, Case{11, 0, false}, Case{15, 3, true},
                       Case{1, 4, false}, Case{0, 0, true}, Case{0, 3, false},
                       Case{18, 4, true}, Case{19, 3, false}, Case{10, 3, true},
                       Case{10, 0, true}, Case{7, 0, false}}) {
    EXPECT_EQ(NetDataKindFitsAddressing(c.kind, c.addressing), c.fits)
        << c.kind << "/" << c.addressing;
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
