/*
 * Runs the text-buffer functions on an array that logs each room it is asked for, so both the text
 * and the growth steps can be checked. A text must be started before anything is appended. Limits
 * near the largest count are checked on XmlTextRoomFor alone, which allocates nothing.
 */
#include "platform/xml/xml_text_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lwos::xml {
namespace {

// A character array of the core's shape that records each room asked for and can be told to
// refuse growth.
struct RecordingText {
  std::vector<char> storage;
  char* data = nullptr;
  int32_t count = 0;
  uint32_t capacity = 0;
  bool refuse = false;
  std::vector<uint32_t> rooms;

  // A refusal returns 0, leaving data and capacity untouched. After the swap data must be set
  // again, since the old block is freed on return.
  int Reserve(uint32_t room, bool keep) {
    rooms.push_back(room);
    if (refuse) return 0;
    std::vector<char> grown(room);
    if (keep) std::copy(storage.begin(), storage.end(), grown.begin());
    storage.swap(grown);
    data = storage.data();
    capacity = room;
    return 1;
  }
};

TEST(XmlTextBuffer, GrowsByDoublingOrByALongPieceAndStaysTerminated) {
  RecordingText text;
  ASSERT_EQ(InitXmlText(&text, 10), 1);
  EXPECT_EQ(text.rooms, std::vector<uint32_t>{1024});
  EXPECT_EQ(XmlTextView(text), "");
  ASSERT_EQ(AppendXmlText(&text, std::string(1020, 'a')), 1);
  ASSERT_EQ(AppendXmlText(&text, "bcd"), 1);
  EXPECT_EQ(text.rooms.size(), 1u) << "1023 characters and the zero fit in 1024";
  // Needs 1023 + 1 + 1 = 1025 characters, one more than the room.
  ASSERT_EQ(AppendXmlText(&text, "e"), 1);
  EXPECT_EQ(text.rooms.back(), 2048u) << "a piece that would reach the end doubles the room";
  ASSERT_EQ(AppendXmlText(&text, std::string(3000, 'f')), 1);
  EXPECT_EQ(text.rooms.back(), 2048u + 3001u) << "a piece longer than the room grows by it";
  // Needs 4024 + 2000 + 1 = 6025, over 5049. Doubling gives 10098, more than the 7050 of one step.
  ASSERT_EQ(AppendXmlText(&text, std::string(2000, 'g')), 1);
  EXPECT_EQ(text.rooms.back(), 2 * (2048u + 3001u)) << "doubled, not one piece more";
  EXPECT_EQ(text.count, 6024);
  EXPECT_EQ(text.data[text.count], '\0');
  EXPECT_EQ(XmlTextView(text).substr(1020, 5), "bcdef");

  RecordingText first;
  ASSERT_EQ(InitXmlText(&first, 5000), 1);
  EXPECT_EQ(first.rooms, std::vector<uint32_t>{5001}) << "room for a long first piece";
}

TEST(XmlTextBuffer, AFailedGrowthLeavesTheTextAsItWas) {
  RecordingText text;
  EXPECT_EQ(InitXmlText<RecordingText>(nullptr, 0), -1);
  ASSERT_EQ(InitXmlText(&text, 0), 1);
  ASSERT_EQ(AppendXmlText(&text, "kept"), 1);
  text.refuse = true;
  EXPECT_EQ(AppendXmlText(&text, std::string(2000, 'x')), -1);
  EXPECT_EQ(XmlTextView(text), "kept");
  EXPECT_EQ(text.data[text.count], '\0');
  RecordingText empty;
  EXPECT_EQ(AppendXmlText(&empty, "x"), -1) << "a text that was never started";
  EXPECT_EQ(XmlTextView(empty), "");
  // Growing 0x7fffff00 by at least 1024 passes 0x7fffffff, so there is no room to offer.
  EXPECT_EQ(XmlTextRoomFor(0x7ffffeff, 0x7fffff00u, 0x100), std::nullopt)
      << "past the largest count";
  EXPECT_EQ(XmlTextRoomFor(0x60000000, 0x60000000u, 10), 0x7fffffffu)
      << "doubling stops at the largest count";
}

}  // namespace
}  // namespace lwos::xml
