/*
 * Tests the calibration set content on a small hand-built set of seven records, plus one content
 * wired by hand. Single and Compound make the records, SetRecords puts them together, and the
 * tests feed them to AddCompound by position. FlatIds shows the order of the flat index, and
 * ExpectConsistent checks that the index and the owner pointers agree with the compound lists.
 * Failed allocations are provoked with a scoped helper to check the error codes and what is left
 * behind.
 */
#include "core/imaging/records/calib_set_content.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/agents/allocation_failure_test_support.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

// These flags are literals, so if the flag constants used by AddCompound change value, the records
// built here are no longer accepted and the tests fail.
constexpr uint32_t kDisplay = 0x2;
constexpr uint32_t kSuper = 0x800;

// The third field is the day of the week and the fourth the day of the month. Each record needs a
// time that converts, or AddCompound returns -1 before it adds anything.
const lwos::SYSTEMTIME kCreated{2026, 5, 0, 3, 12, 0, 0, 0};

// The flags stay at their defaults, which is how the display lookup in AddCompound recognises a
// single display.
SLWCalibCompound Single(int32_t display) {
  SLWCalibCompound c;
  c.PrjInfo.resID = display;
  c.tmCreated = kCreated;
  return c;
}

// Entries of kind 2 name display compounds through tileID; others name displays through resID. The
// number of entries is not checked against the fixed array, so keep the lists short.
SLWCalibCompound Compound(uint32_t flags, int32_t compoundId, int32_t superId,
                          const std::vector<int32_t>& entries, int32_t kind = 0) {
  SLWCalibCompound c;
  c.MethDesc.fExtCalib = flags;
  c.compoundID = compoundId;
  c.superCompoundID = superId;
  c.tmCreated = kCreated;
  for (size_t i = 0; i < entries.size(); ++i) {
    SLWScatterCalibInfo& e = c.ScatterCalibInfo[i];
    e.bSuitable = 1;
    e.tScatterCorr = kind;
    if (kind == 2) {
      e.tileID = entries[i];
    } else {
      e.srcPrjInfo.resID = entries[i];
    }
  }
  return c;
}

// The records of one set: displays 1, 2, 4 and 5; display compound 7 of displays 1, 2 and 3
// (3 has no record) in super compound 9; display compound 8 of displays 4 and 5 in super 9;
// super compound 9 naming compounds 7, 8 and 6 (6 is not there).
std::vector<SLWCalibCompound> SetRecords() {
  // The tests address these by position: 4 is compound 7, 5 is compound 8 and 6 is super compound
  // 9. Put new records at the end, or those positions shift.
  return {Single(1),
          Single(2),
          Single(4),
          Single(5),
          Compound(kDisplay, 7, 9, {1, 2, 3}),
          Compound(kDisplay, 8, 9, {4, -1, 5}),
          Compound(kSuper, -1, 9, {7, 8, 6}, 2)};
}

// The ids come back in index order, so comparing them checks the order as well as the membership.
std::vector<int32_t> FlatIds(const SLWCalibSetContent& content) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < content.displays.count; ++i)
    ids.push_back(content.displays[i]->displayId);
  return ids;
}

// Every display of the flat index is a display of its owner, which is in the content.
void ExpectConsistent(const SLWCalibSetContent& content) {
  int32_t listed = 0;
  for (const SLWCalibSetCompound* c = content.compounds.head; c != nullptr; c = c->next) {
    for (const SLWCalibSetDisplay* d = c->displays.head; d != nullptr; d = d->next) {
      EXPECT_EQ(d->owner, c);
      ++listed;
    }
  }
  EXPECT_EQ(content.displays.count, listed);
  for (int32_t i = 0; i < content.displays.count; ++i) {
    const SLWCalibSetDisplay* d = content.displays[i];
    // The next lines read through the owner, so a null one has to stop the check here. This leaves
    // only the helper; the calling test goes on.
    ASSERT_NE(d->owner, nullptr);
    EXPECT_TRUE(content.compounds.Contains(d->owner));
    EXPECT_TRUE(d->owner->displays.Contains(d));
  }
}

TEST(CalibSetContentTest, NewRecordsHaveTheirDefaults) {
  SLWCalibSetCompound compound;
  EXPECT_EQ(compound.id, -1);
  // 5 is neither of the kinds AddCompound stores, which are 3 and 4.
  EXPECT_EQ(compound.kind, 5);
  EXPECT_EQ(compound.compound.compoundID, -1);
  SLWCalibSetDisplay display;
  EXPECT_EQ(display.displayId, -1);
  EXPECT_EQ(display.images[2].tDesired, -1);
  EXPECT_EQ(display.factors[3], 1.0f);
  EXPECT_EQ(display.sizeWord, 106396);
  SLWCalibSetContent content;
  EXPECT_EQ(content.pathSize, 260);
  EXPECT_EQ(content.compounds.Count(), 0);
}

TEST(CalibSetContentTest, AddCompoundCollectsTheMemberDisplays) {
  const std::vector<SLWCalibCompound> set = SetRecords();
  SLWCalibSetContent content;
  // A start value that is no expected result shows that success really writes 0.
  int32_t error = -5;
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&content, &set[4], "core-a", set.data(),
                                            static_cast<int32_t>(set.size()), &error),
            1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(content.compounds.Count(), 1);
  const SLWCalibSetCompound* c = content.compounds.head;
  EXPECT_EQ(c->id, 7);
  EXPECT_EQ(c->kind, 3);
  EXPECT_STREQ(c->name, "core-a");
  EXPECT_EQ(c->compound.compoundID, 7);
  lwos::FILETIME created{};
  ASSERT_TRUE(lwos::SystemTimeToFileTime(&kCreated, &created));
  EXPECT_EQ(c->created.dwLowDateTime, created.dwLowDateTime);
  EXPECT_EQ(c->created.dwHighDateTime, created.dwHighDateTime);
  EXPECT_EQ(FlatIds(content), (std::vector<int32_t>{1, 2}));  // display 3 has no record
  EXPECT_EQ(content.displays[1]->compound.PrjInfo.resID, 2);
  EXPECT_STREQ(content.displays[1]->name, "core-a");
  ExpectConsistent(content);

  // The super compound gathers the displays of the compounds its entries name.
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&content, &set[6], "core-a", set.data(),
                                            static_cast<int32_t>(set.size()), &error),
            1);
  EXPECT_EQ(content.compounds.Count(), 2);
  EXPECT_EQ(content.compounds.tail->id, 9);
  EXPECT_EQ(content.compounds.tail->kind, 4);
  // Entry 7 brings 1 and 2, as 3 has no record; entry 8 brings 4 and 5, as -1 is skipped; entry 6
  // finds no compound. Displays 1 and 2 appear twice because each compound holds its own records
  // of them.
  EXPECT_EQ(FlatIds(content), (std::vector<int32_t>{1, 2, 1, 2, 4, 5}));
  ExpectConsistent(content);
}

TEST(CalibSetContentTest, AddCompoundReplacesTheSameCompoundOfTheSameCore) {
  const std::vector<SLWCalibCompound> set = SetRecords();
  const int32_t n = static_cast<int32_t>(set.size());
  SLWCalibSetContent content;
  int32_t error = 0;
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&content, &set[4], "core-a", set.data(), n, &error), 1);
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&content, &set[5], "core-a", set.data(), n, &error), 1);
  // The name is part of the identity, so compound 7 of another core is added beside the first one
  // and replaces nothing.
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&content, &set[4], "core-b", set.data(), n, &error), 1);
  EXPECT_EQ(content.compounds.Count(), 3);
  // Compound 7 of core-a again: the old record and its displays go, the new one is last.
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&content, &set[4], "core-a", set.data(), n, &error), 1);
  ASSERT_EQ(content.compounds.Count(), 3);
  EXPECT_EQ(content.compounds.head->id, 8);
  EXPECT_STREQ(content.compounds.GetAt(1)->name, "core-b");
  EXPECT_EQ(content.compounds.tail->id, 7);
  EXPECT_STREQ(content.compounds.tail->name, "core-a");
  // Before the last call the index was 1, 2, 4, 5, 1, 2. The first pair left with the old record,
  // and the new pair was appended.
  EXPECT_EQ(FlatIds(content), (std::vector<int32_t>{4, 5, 1, 2, 1, 2}));
  ExpectConsistent(content);
  int32_t index = 0;
  EXPECT_EQ(FindSetCompound(&content, &index, 7, 3, "core-b"), 1);
  EXPECT_EQ(index, 1);
  // Same id and name but the super compound kind, so nothing matches and the index is reset to -1.
  EXPECT_EQ(FindSetCompound(&content, &index, 7, 4, "core-b"), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindSetCompound(&content, &index, 7, 3, nullptr), 0);
}

TEST(CalibSetContentTest, AddCompoundRefusesBadInput) {
  std::vector<SLWCalibCompound> set = SetRecords();
  const int32_t n = static_cast<int32_t>(set.size());
  SLWCalibSetContent content;
  struct Case {
    const char* what;
    SLWCalibSetContent* content;
    const SLWCalibCompound* record;
    const char* name;
    const SLWCalibCompound* array;
    int32_t count;
    int32_t error;
    int result;
  };
  SLWCalibCompound negative = set[4];
  negative.compoundID = -1;
  SLWCalibCompound badTime = set[4];
  // There is no month 13, so the conversion fails. This is the one case here that passes the
  // argument checks and returns -1 instead of 0.
  badTime.tmCreated.wMonth = 13;
  const std::vector<Case> cases = {
      {"no content", nullptr, &set[4], "a", set.data(), n, kErrBadRequest, 0},
      {"no record", &content, nullptr, "a", set.data(), n, kErrBadRequest, 0},
      {"no name", &content, &set[4], nullptr, set.data(), n, kErrBadRequest, 0},
      {"no array", &content, &set[4], "a", nullptr, n, kErrBadRequest, 0},
      {"count 0", &content, &set[4], "a", set.data(), 0, kErrBadRequest, 0},
      {"single display", &content, &set[0], "a", set.data(), n, kErrBadRequest, 0},
      {"negative id", &content, &negative, "a", set.data(), n, kErrBadRequest, 0},
      {"time", &content, &badTime, "a", set.data(), n, kErrArrayGrowFailed, -1},
  };
  for (const Case& c : cases) {
    // Reset for each case, so a code left over from the case before cannot pass for a new one.
    int32_t error = 0;
    EXPECT_EQ(
        SLWCalibSetContent::AddCompound(c.content, c.record, c.name, c.array, c.count, &error),
        c.result)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // All the refusals come before the first change, so the content shared by the cases is still
  // empty.
  EXPECT_EQ(content.compounds.Count(), 0);
  int32_t error = 0;
  {
    testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(SLWCalibSetContent::AddCompound(&content, &set[4], "a", set.data(), n, &error), -1);
  }
  // 37 and not 43 shows that it was the compound record itself that could not be had: the time had
  // already converted, and the index had not yet been grown.
  EXPECT_EQ(error, 37);
  EXPECT_EQ(content.compounds.Count(), 0);
}

// A content whose flat index is in an order of its own: compound A holds displays 1 and 3, B
// holds 2; the index lists 1, 2, 3.
struct Interleaved {
  // AddCompound appends the displays of one compound as a run, so this mixed order has to be wired
  // by hand. The content owns the records and frees them in its destructor.
  SLWCalibSetContent content;
  Interleaved() {
    auto* a = new SLWCalibSetCompound();
    auto* b = new SLWCalibSetCompound();
    a->id = 1;
    b->id = 2;
    content.compounds.PushBack(a);
    content.compounds.PushBack(b);
    // Display i + 1 goes to owners[i], which puts 1 and 3 in the first compound and 2 in the
    // second.
    SLWCalibSetCompound* owners[] = {a, b, a};
    for (int32_t i = 0; i < 3; ++i) {
      auto* d = new SLWCalibSetDisplay();
      d->displayId = i + 1;
      d->owner = owners[i];
      owners[i]->displays.PushBack(d);
      content.displays.PushBack(d);
    }
  }
};

TEST(CalibSetContentTest, RemoveCompoundTakesItsDisplaysOutOfTheIndex) {
  Interleaved set;
  int32_t error = -1;
  // With two compounds, 2 is the first position past the end.
  EXPECT_EQ(SLWCalibSetContent::RemoveCompound(2, &set.content, &error), 0);
  EXPECT_EQ(error, kErrNotFound);
  EXPECT_EQ(SLWCalibSetContent::RemoveCompound(-1, &set.content, &error), 0);
  EXPECT_EQ(SLWCalibSetContent::RemoveCompound(0, nullptr, &error), 0);
  ASSERT_EQ(SLWCalibSetContent::RemoveCompound(0, &set.content, &error), 1);
  EXPECT_EQ(error, 0);
  // The removed displays sat on both sides of the one that stays, so this holds only if the
  // removal does not expect neighbours.
  EXPECT_EQ(FlatIds(set.content), (std::vector<int32_t>{2}));
  EXPECT_EQ(set.content.compounds.Count(), 1);
  ExpectConsistent(set.content);
}

TEST(CalibSetContentTest, AssignCopiesCompoundsDisplaysAndIndex) {
  const std::vector<SLWCalibCompound> set = SetRecords();
  const int32_t n = static_cast<int32_t>(set.size());
  SLWCalibSetContent source;
  int32_t error = 0;
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&source, &set[4], "a", set.data(), n, &error), 1);
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&source, &set[6], "a", set.data(), n, &error), 1);
  std::strcpy(source.path, "/sets/one");

  SLWCalibSetContent copy;
  // The target starts with a compound of its own, to show that Assign replaces the old content and
  // does not add to it.
  ASSERT_EQ(SLWCalibSetContent::AddCompound(&copy, &set[5], "old", set.data(), n, &error), 1);
  ASSERT_EQ(copy.AssignFrom(&source), 1);
  EXPECT_STREQ(copy.path, "/sets/one");
  EXPECT_EQ(copy.compounds.Count(), 2);
  EXPECT_EQ(copy.compounds.tail->id, 9);
  // AddCompound filled the source index in list order, so the rebuilt index has the same order.
  EXPECT_EQ(FlatIds(copy), FlatIds(source));
  ExpectConsistent(copy);
  for (int32_t i = 0; i < copy.displays.count; ++i) {
    EXPECT_NE(copy.displays[i], source.displays[i]);  // the copy's own records
  }

  // A copy that runs out of memory leaves the content cleared.
  {
    testing_support::ScopedAllocationFailure failing;
    EXPECT_EQ(SLWCalibSetContent::Assign(&copy, &source), 0);
  }
  EXPECT_EQ(copy.compounds.Count(), 0);
  EXPECT_EQ(copy.displays.count, 0);
  EXPECT_EQ(copy.path[0], 0);

  // A content cleared by a failed copy can be filled again.
  ASSERT_EQ(copy.AssignFrom(&source), 1);
  // A null source is a request to clear and counts as success, while a null target below is a
  // failure.
  EXPECT_EQ(copy.AssignFrom(nullptr), 1);
  EXPECT_EQ(copy.compounds.Count(), 0);
  EXPECT_EQ(copy.path[0], 0);
  EXPECT_EQ(SLWCalibSetContent::Assign(nullptr, &source), 0);
}

}  // namespace
}  // namespace lw
