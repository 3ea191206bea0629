#include "core/runtime/records/scheduler_records.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/records/session_progress_record.h"

namespace lw {
namespace {

template <typename R>
std::vector<int32_t> WordsOf(const R& record) {
  static_assert(sizeof(R) % 4 == 0);
  std::vector<int32_t> words(sizeof(R) / 4);
  std::memcpy(words.data(), &record, sizeof(R));
  return words;
}

// The words of a fresh record and of one reset after every byte was spoiled.
template <typename R>
void ExpectDefaults(const char* what, const std::vector<int32_t>& expected) {
  const R fresh;
  EXPECT_EQ(WordsOf(fresh), expected) << what << " as constructed";
  R spoiled;
  std::memset(static_cast<void*>(&spoiled), 0x5A, sizeof(spoiled));
  spoiled.Reset();
  EXPECT_EQ(WordsOf(spoiled), expected) << what << " after Reset";
}

std::vector<int32_t> Zeros(size_t n) {
  return std::vector<int32_t>(n, 0);
}

std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts) {
  std::vector<int32_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(SchedulerRecords, DefaultsAsConstructedAndAfterReset) {
  ExpectDefaults<SLWContentAspectParam>(
      "content aspect", Join({Zeros(5),
                              {std::bit_cast<int32_t>(1.3333334f), std::bit_cast<int32_t>(1.2f)},
                              Zeros(6),
                              {-1}}));
  ExpectDefaults<SLWPathPair>("path pair", Join({Zeros(2 * 260 / 4), {0, 5, 0, 0}}));
  ExpectDefaults<SLWSessionProgress>("session progress", {100, 0, 10, 0});
  EXPECT_EQ(sizeof(SLWContentAspectParam), 14u * 4);
  EXPECT_EQ(sizeof(SLWPathPair), 2u * 260 + 16);
}

TEST(SchedulerRecords, TargetRecordClampsKindAndIndexAndJudgesValidity) {
  struct Case {
    int32_t index, kind;
    const char* name;
    int expected;  // result and flag
    int32_t storedKind, storedIndex;
    const char* storedName;
  } cases[] = {
      {0, 0, nullptr, 1, 0, 0, ""},
      {-1, 0, "x", 0, 0, -1, "x"},
      {-7, 0, "", 0, 0, -1, ""},
      {-1, 1, nullptr, 1, 1, -1, ""},
      {-9, 3, "cam", 1, 3, -1, "cam"},
      {2, 2, "DISPLAY_2", 1, 2, 2, "DISPLAY_2"},
      {2, 2, "", 0, 2, 2, ""},
      {2, 2, nullptr, 0, 2, 2, ""},
      {-1, 2, "DISPLAY", 0, 2, -1, "DISPLAY"},
      {5, 4, "x", 0, 4, 5, "x"},
      {5, 9, "x", 0, 4, 5, "x"},
      {5, -3, "x", 0, 0, 5, "x"},
  };
  for (const Case& t : cases) {
    SLWTargetRecord record;
    std::memset(record.name, 'q', sizeof(record.name) - 1);
    record.bValid = 1 - t.expected;
    const std::string label =
        "index " + std::to_string(t.index) + ", kind " + std::to_string(t.kind);
    EXPECT_EQ(record.Set(t.index, t.kind, t.name), t.expected) << label;
    EXPECT_EQ(record.bValid, t.expected) << label;
    EXPECT_EQ(record.kind, t.storedKind) << label;
    EXPECT_EQ(record.index, t.storedIndex) << label;
    EXPECT_STREQ(record.name, t.storedName) << label;
  }

  // A name without terminator (a filled field of another record): 71 characters are kept and
  // nothing past them is read.
  const std::vector<char> field(71, 'n');
  SLWTargetRecord record;
  EXPECT_EQ(record.Set(1, 2, field.data()), 1);
  EXPECT_EQ(std::string(record.name), std::string(71, 'n'));
}

}  // namespace
}  // namespace lw
