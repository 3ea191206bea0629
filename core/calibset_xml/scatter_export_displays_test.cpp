/*
 * Builds exports from a small fixed set of compounds and checks which projectors appear, in which
 * order and with which colour. SetUp links a display compound to a super compound, and Build runs
 * the function over the whole list. The tests then alter single fields and build again into the
 * same export, which also shows that each call starts by clearing the previous result.
 */
#include "core/calibset_xml/scatter_export_displays.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/imaging/records/calib_records.h"

namespace lw {
namespace {

void SetEntry(SLWScatterCalibInfo* entry, int32_t resId, float tint) {
  entry->bSuitable = 1;
  entry->srcPrjInfo.resID = resId;
  // The three colours are offset by 0.1, 0.2 and 0.3 from the tint, so one factor tells both which
  // entry and which colour was used: 1.2 is the primary colour of the entry with tint 1.
  for (int i = 0; i < 4; ++i) {
    entry->measuredPrimColor[i] = tint + 0.1f;
    entry->primColor[i] = tint + 0.2f;
    entry->topLevelPrimColor[i] = tint + 0.3f;
  }
}

// Plain compounds of projectors 0..2, display compound 5 of super compound 9 with entries for
// projectors 0, 1 and 7 (none), then an unused entry; the super compound's entries name it.
class ScatterExportDisplaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    compounds_.resize(5);
    for (int i = 0; i < 3; ++i) {
      compounds_[i].PrjInfo.resID = i;
      // Ids from 100 up cannot be confused with projector ids or with compound 5.
      compounds_[i].compoundID = 100 + i;
    }
    SLWCalibCompound& display = compounds_[3];
    display.MethDesc.fExtCalib = kExtCalibDisplayCompound;
    display.compoundID = 5;
    display.superCompoundID = 9;
    SetEntry(&display.ScatterCalibInfo[0], 0, 0.0f);
    SetEntry(&display.ScatterCalibInfo[1], 1, 1.0f);
    SetEntry(&display.ScatterCalibInfo[2], 7, 2.0f);
    // Projector 2 does have a plain compound, so it would show up if collecting ran past the gap
    // at entry 3.
    SetEntry(&display.ScatterCalibInfo[4], 2, 4.0f);  // after the unused entry 3
    SLWCalibCompound& super = compounds_[4];
    super.MethDesc.fExtCalib = kExtCalibSuperCompound;
    super.superCompoundID = 9;
    for (int i = 0; i < 3; ++i) {
      super.ScatterCalibInfo[i].bSuitable = 1;
      super.ScatterCalibInfo[i].tScatterCorr = kScatterCorrMemberCompound;
      super.ScatterCalibInfo[i].tileID = 5;
    }
    // Its tile id still names compound 5, so only the kind keeps projectors 0 and 1 from being
    // listed a second time.
    super.ScatterCalibInfo[1].tScatterCorr = 1;  // contributes nothing
    super.ScatterCalibInfo[2].tileID = 6;        // no such member compound
  }
  int Build(const SLWCalibCompound& compound, int32_t measured) {
    // Preset to a value the function does not report, so a 0 afterwards proves that it was
    // written.
    error_ = -1;
    return BuildScatterExportDisplays("export name", &compound, &export_, compounds_.data(),
                                      static_cast<int32_t>(compounds_.size()), measured, &error_);
  }
  std::vector<int32_t> DisplayProjectors() const {
    std::vector<int32_t> ids;
    // Follows the links from the head, so the ids come out in the order in which the displays were
    // added.
    for (SLWExportDisplay* d = export_.displays.head; d != nullptr; d = d->next) {
      EXPECT_EQ(d->owner, &export_);
      ids.push_back(d->compound.PrjInfo.resID);
    }
    return ids;
  }

  std::vector<SLWCalibCompound> compounds_;
  SLWExportCalib export_;
  int32_t error_ = -1;
};

TEST_F(ScatterExportDisplaysTest, DisplayCompoundColours) {
  ASSERT_EQ(Build(compounds_[3], 0), 1);
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(export_.bValid, 1);
  EXPECT_STREQ(export_.name, "export name");
  EXPECT_EQ(export_.compound.compoundID, 5);
  EXPECT_EQ(DisplayProjectors(), (std::vector<int32_t>{0, 1}));  // projector 7 has no compound
  EXPECT_EQ(export_.displays.head->compound.compoundID, 100);
  EXPECT_EQ(export_.displays.head->colorFactors[0], 0.2f);
  EXPECT_EQ(export_.displays.tail->colorFactors[3], 1.2f);
  ASSERT_EQ(Build(compounds_[3], 1), 1);
  EXPECT_EQ(export_.displays.head->colorFactors[0], 0.1f);
  // Gives 0x402: still a display compound, but now with the top-level colour, 0.0 + 0.3 for the
  // first entry. The measured flag is 0 again, as it would take precedence.
  compounds_[3].MethDesc.fExtCalib |= 0x400;
  ASSERT_EQ(Build(compounds_[3], 0), 1);
  EXPECT_EQ(export_.displays.head->colorFactors[0], 0.3f);
}

TEST_F(ScatterExportDisplaysTest, SuperCompoundTakesItsMembersEntries) {
  ASSERT_EQ(Build(compounds_[4], 0), 1);
  // Only entry 0 leads to compound 5, whose projectors 0 and 1 have plain compounds; projector 7
  // drops out here as well.
  EXPECT_EQ(DisplayProjectors(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(export_.displays.head->colorFactors[0], 0.3f);  // top-level colours
  // Takes away the last entry that names a member. The build still succeeds and is valid, only
  // empty.
  compounds_[4].ScatterCalibInfo[0].tScatterCorr = 1;
  ASSERT_EQ(Build(compounds_[4], 0), 1);
  EXPECT_EQ(export_.displays.count, 0);
  EXPECT_EQ(export_.bValid, 1);
}

TEST_F(ScatterExportDisplaysTest, EmptyListsAndRefusals) {
  // Entries 1 and 2 are still filled, but an unused first entry ends the list at once.
  compounds_[3].ScatterCalibInfo[0].bSuitable = 0;
  ASSERT_EQ(Build(compounds_[3], 0), 1);
  EXPECT_EQ(export_.displays.count, 0);
  // Neither kind, missing arguments: 13 with the export cleared.
  ASSERT_EQ(Build(compounds_[4], 0), 1);
  // The build just before filled the export, so the empty list and compound id -1 below show that
  // the refusal cleared it.
  EXPECT_EQ(Build(compounds_[0], 0), 0);
  EXPECT_EQ(error_, 13);
  EXPECT_EQ(export_.displays.count, 0);
  EXPECT_EQ(export_.compound.compoundID, -1);
  EXPECT_EQ(BuildScatterExportDisplays(nullptr, &compounds_[3], &export_, compounds_.data(), 5, 0,
                                       &error_),
            0);
  EXPECT_EQ(
      BuildScatterExportDisplays("n", &compounds_[3], &export_, compounds_.data(), 0, 0, &error_),
      0);
  EXPECT_EQ(error_, 13);
  // A negative id: 13, the export holds the compound and its name.
  compounds_[3].compoundID = -4;
  // The id is checked only after the compound and name were copied, so both are present while
  // bValid stays 0.
  EXPECT_EQ(Build(compounds_[3], 0), 0);
  EXPECT_EQ(error_, 13);
  EXPECT_EQ(export_.bValid, 0);
  EXPECT_EQ(export_.compound.compoundID, -4);
  EXPECT_STREQ(export_.name, "export name");
  EXPECT_EQ(export_.displays.count, 0);
}

}  // namespace
}  // namespace lw
