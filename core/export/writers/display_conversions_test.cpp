/*
 * Runs the exclude and merge conversions on a small calibration store and checks the store's own
 * records afterwards. Fill builds the compound and its displays, Select turns a store record into
 * an entry of the selection, and Step ties store, selection and stamp together for one call. Fill
 * has to run before Select and Display, since both look their record up in the store.
 */
#include "core/export/writers/display_conversions.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/calib_transfer.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::CLWDS_AbstractResources;

constexpr uint64_t kStamp = 1234;

// A store holding display compound 7 of the given displays (ids 10, 11, ...) and those displays.
class WholeDisplayConversions : public ::testing::Test {
 protected:
  void Fill(int displays) {
    auto* compound = new SLWCalibData;
    compound->MethDesc.fExtCalib = kExtCalibDisplayCompound;
    compound->compoundID = 7;
    for (int d = 0; d < displays; ++d) {
      auto* node = new SLWCalibDisplayNode;
      // Membership is written on both sides: the compound's node carries the display's id, and the
      // display's record carries the compound's number 7.
      node->srcPrjInfo.resID = 10 + d;
      compound->ScatterCalib.PushBack(node);
      auto* display = new SLWCalibData;
      display->MethDesc.fExtCalib = kExtCalibCompoundMember;
      display->PrjInfo.resID = 10 + d;
      display->compoundID = 7;
      store_.calibs.PushBack(display);
    }
    store_.calibs.PushBack(compound);
    compound_ = compound;
  }
  // The store's record of a display as a selected compound.
  void Select(int32_t id) {
    SLWCalibCompound c;
    for (SLWCalibData* r = store_.calibs.head; r != nullptr; r = r->next) {
      // The flag test keeps the compound's own record out. The loop runs on after a match, so the
      // last matching record would win, and an unknown id pushes a default compound.
      if (r->PrjInfo.resID == id && (r->MethDesc.fExtCalib & kExtCalibDisplayCompound) == 0) {
        MakeCalibCompound(r, &c);
      }
    }
    ASSERT_EQ(selected_.PushBack(c), 1);
  }
  SLWExportConversionStep Step() {
    SLWExportConversionStep step;
    step.store = &store_;
    step.selected = &selected_;
    step.stamp = kStamp;
    return step;
  }
  SLWCalibData* Display(int32_t id) {
    for (SLWCalibData* r = store_.calibs.head; r != nullptr; r = r->next) {
      if (r->PrjInfo.resID == id && r != compound_) return r;
    }
    return nullptr;
  }

  CLWDS_AbstractResources store_;
  SLWArray<SLWCalibCompound> selected_;
  SLWCalibData* compound_ = nullptr;
};

TEST_F(WholeDisplayConversions, ExcludedDisplaysLeaveTheirCompoundWhichGoesWithItsLast) {
  struct Case {
    const char* what;
    int displays;
    std::vector<int32_t> excluded;
    int32_t nodesLeft;
    bool removed;
  };
  // Excluding 11 from displays 10 and 11 leaves one node and a listed compound; excluding both
  // leaves none, which has to set kExtCalibNotListed.
  const Case cases[] = {
      {"one of two", 2, {11}, 1, false},
      {"the last", 1, {10}, 0, true},
      {"both", 2, {10, 11}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_.calibs.Clear();
    // One fixture object serves all cases, so the selection of the previous case has to go along
    // with its records.
    selected_.count = 0;
    Fill(c.displays);
    // An ASSERT inside Select only leaves Select; this wrapper ends the test as well.
    for (int32_t id : c.excluded) ASSERT_NO_FATAL_FAILURE(Select(id));
    SLWExportConversionStep step = Step();
    int32_t error = -1;
    ASSERT_EQ(ExcludeCompoundDisplays(&step, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_GT(step.stored, 0);
    EXPECT_EQ(compound_->ScatterCalib.count, c.nodesLeft);
    EXPECT_EQ((compound_->MethDesc.fExtCalib & kExtCalibNotListed) != 0, c.removed);
    EXPECT_EQ(compound_->timeStamp, kStamp);
    for (int32_t id : c.excluded) {
      const SLWCalibData* display = Display(id);
      ASSERT_NE(display, nullptr);
      EXPECT_EQ(display->compoundID, -1);
      EXPECT_EQ(display->superCompoundID, -1);
      EXPECT_EQ(display->timeStamp, kStamp);
    }
  }
}

TEST_F(WholeDisplayConversions, ConversionsWithNothingToDoChangeNothing) {
  Fill(2);
  SLWCalibCompound compound;
  MakeCalibCompound(compound_, &compound);
  ASSERT_EQ(selected_.PushBack(compound), 1);
  int32_t error = -1;
  // No single display of a compound is selected.
  SLWExportConversionStep exclude = Step();
  EXPECT_EQ(ExcludeCompoundDisplays(&exclude, &error), 1);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(exclude.stored, 0);
  // A compound merged with itself alone is no group to merge.
  SLWExportConversionStep merge = Step();
  error = -1;
  EXPECT_EQ(MergeCalibrations(&merge, &error), 1);
  EXPECT_EQ(error, 1);
  EXPECT_EQ(merge.stored, 0);
  EXPECT_EQ(compound_->ScatterCalib.count, 2);
  // The step carries stamp 1234, so a stamp still at 0 shows that neither call touched the record.
  EXPECT_EQ(compound_->timeStamp, 0u);
}

}  // namespace
}  // namespace lw
