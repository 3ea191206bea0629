#include "core/imaging/records/calib_set_info_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/runtime/base/fixed_text.h"

namespace lw {
namespace {

// A type-21 block built by hand: the summary with the given count, one entry per (name, path).
class SetBlock {
 public:
  SetBlock(const std::vector<std::pair<const char16_t*, const char16_t*>>& sets, int32_t count) {
    SLWCalibSetChangeSummary summary{};
    summary.count = count;
    EXPECT_EQ(CreateGUICtrlInitBuffer(&block_, 21, &summary, sizeof summary), 1);
    std::vector<SLWCalibSetChangeInfo> entries(sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
      ClearCalibSetChangeInfo(&entries[i]);
      CopyWideText(entries[i].name, sets[i].first, 128);
      CopyWideText(entries[i].path, sets[i].second, 260);
    }
    if (!entries.empty()) {
      EXPECT_EQ(CreateGUICtrlWorkBuffer(&block_, entries.size() * sizeof(SLWCalibSetChangeInfo),
                                        entries.data()),
                1);
    }
  }
  ~SetBlock() { FreeGUICtrlData(&block_); }
  SLWUMA_GUICtrlData* get() { return &block_; }

 private:
  SLWUMA_GUICtrlData block_;
};

TEST(CalibSetInfoQueries, HasSetsNeedsTypeCountAndEntries) {
  EXPECT_EQ(HasSets(nullptr), 0);
  SLWUMA_GUICtrlData empty;
  EXPECT_EQ(HasSets(&empty), 0);

  SetBlock one({{u"hall", u"C:\\a\\b.lws"}}, 1);
  EXPECT_EQ(HasSets(one.get()), 1);
  SetBlock counted0({{u"hall", u"C:\\a\\b.lws"}}, 0);
  EXPECT_EQ(HasSets(counted0.get()), 0);
  SetBlock negative({{u"hall", u"C:\\a\\b.lws"}}, -3);
  EXPECT_EQ(HasSets(negative.get()), 0);
  SetBlock noEntries({}, 2);
  EXPECT_EQ(HasSets(noEntries.get()), 0);

  SetBlock untyped({{u"hall", u"C:\\a\\b.lws"}}, 1);
  untyped.get()->type = 0;
  EXPECT_EQ(HasSets(untyped.get()), 0);
}

TEST(CalibSetInfoQueries, FindSetByNameAndPath) {
  SetBlock block({{u"hall", u"C:\\x\\b.lws"},
                  {u"room", u"C:\\a\\b.lws"},
                  {u"hall", u"C:\\a\\c.lws"},
                  {u"hall", u"C:\\a\\b.lws"},
                  {u"stage", u"nofolder.lws"},
                  {u"hall", u"/sets/x/b.lws"}},
                 6);
  struct Case {
    const char16_t* path;
    const char16_t* name;
    int result;
    int32_t index;
  } cases[] = {
      {u"C:\\a\\b.lws", u"hall", 1, 3},  // the exact path wins over an earlier same folder
      {u"C:\\a\\d.lws", u"hall", 1, 2},  // no exact path: first of that name in the folder
      {u"C:\\a\\b.lws", u"room", 1, 1},
      {u"C:\\b\\b.lws", u"hall", 0, -1},  // another folder
      {u"C:\\a\\b.lws", u"Hall", 0, -1},  // names compare exactly
      {u"nofolder.lws", u"stage", 1, 4},
      {u"other.lws", u"stage", 0, -1},  // without a backslash only the exact path counts
      {u"C:\\a\\", u"hall", 1, 2},      // a bare folder finds the sets inside it
      {u"", u"hall", 0, -1},
      {u"/sets/x/c.lws", u"hall", 1, 5},  // a Linux folder
      {u"/sets/y/b.lws", u"hall", 0, -1},
  };
  for (const Case& c : cases) {
    int32_t index = 77;
    EXPECT_EQ(FindSetByNameAndPath(block.get(), &index, c.path, c.name), c.result)
        << static_cast<int>(c.path[0]);
    EXPECT_EQ(index, c.index);
  }
  int32_t index = 77;
  EXPECT_EQ(FindSetByNameAndPath(block.get(), &index, nullptr, u"hall"), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindSetByNameAndPath(block.get(), &index, u"C:\\a\\b.lws", nullptr), 0);
  EXPECT_EQ(FindSetByNameAndPath(nullptr, &index, u"C:\\a\\b.lws", u"hall"), 0);
  EXPECT_EQ(FindSetByNameAndPath(block.get(), nullptr, u"C:\\a\\b.lws", u"hall"), 1);
}

TEST(CalibSetInfoQueries, CountBeyondTheWorkBufferReadsOnlyWholeEntries) {
  // The summary claims five sets, the work buffer holds two: the third is never read.
  SetBlock block({{u"hall", u"C:\\a\\c.lws"}, {u"room", u"C:\\a\\b.lws"}}, 5);
  int32_t index = 0;
  EXPECT_EQ(FindSetByNameAndPath(block.get(), &index, u"C:\\a\\b.lws", u"hall"), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(FindSetByNameAndPath(block.get(), &index, u"C:\\a\\b.lws", u"stage"), 0);
  EXPECT_EQ(index, -1);
  // A work buffer cut inside its second entry exposes only the first.
  block.get()->workSize = sizeof(SLWCalibSetChangeInfo) + 100;
  EXPECT_EQ(FindSetByNameAndPath(block.get(), &index, u"C:\\a\\b.lws", u"room"), 0);
}

}  // namespace
}  // namespace lw
