// The correction preview's result and a display's colour values, from the session's packers
// through the network controller to a started core's receiver (over loopback): the super
// compound the core holds for the run takes the parts the preview changed, the display node its
// colour values; what does not read is refused and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "core/api/requests/display_compounds.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_conversions.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/display_correction.h"
#include "core/network/controller/net_controller_test_support.h"
#include "core/network/link/nci_correction_items.h"
#include "core/sessions/network/compound/network_compound_blend.h"
#include "core/sessions/network/network_calib_transfer.h"
#include "core/sessions/network/network_remote_commands.h"

namespace LWRunTimeEnvironement {
namespace {

using controller_test::ControllerCore;
constexpr uint32_t kWaitMs = controller_test::kControllerWaitMs;
constexpr const char* kCore = "127.0.0.1";
constexpr int32_t kDisplay = 20;
constexpr int32_t kCompound = 6;
constexpr int32_t kSuper = 40;

// Runs each test against a started core that the user has connected to. Tests fill preview_, pack
// it, send it through Blocks() and then read answer_ and the records the core holds. answer_
// starts null, so a null one at the end of a test shows that no block brought an answer.
class CorrectionResultThroughController : public ControllerCore {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ControllerCore::SetUp());
    ASSERT_EQ(Error(&user, kNetCtrlConnect, kCore), 0);
    // The core's super compound starts with a grid of 9 points, and the tests tell from that count
    // whether a result was taken or refused.
    ASSERT_NO_FATAL_FAILURE(StoreSuperCompoundOver(kDisplay, kCompound, kSuper, lw::LW_PF_FLOAT_RGB));
    // The single core in the list, connected; an index of 1 is therefore already past the last
    // one.
    SLWNetCalibCoreNode& core = cores_.emplace_back();
    core.name = kCore;
    core.bConnected = 1;
  }

  // The preview's result as the correction agent writes it back: a 2 x 2 grid, changed colour
  // factors and render words, an entry of this core's display and one of another core's.
  void FillPreview(int32_t changes) {
    // Cleared first because a test may fill the preview twice.
    lw::SLWDisplayCorrection::Clear(&preview_);
    preview_.iWord0 = changes;
    preview_.compound.superCompoundID = 99;  // the master's own number, not the core's
    // A 2 x 2 grid has 4 points where the core's own has 9, so the point count alone shows which
    // grid is held.
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&preview_.grid, 2.0f, lw::kGridTopoRegular, 0, 2, 2),
              1);
    preview_.grid.points.data[3].Position.X = 0.625f;
    preview_.renderParam.colorFactors.red = 0.75f;
    preview_.renderParam.fFeaturesAvail = 0x55;
    preview_.renderParam.iModeValue = 0;
    // Both entries name display 20 and differ in core and red value only: 0.5 at the core means
    // that the name was compared too, 0.125 that the display id alone decided.
    const struct {
      const char* core;
      float red;
    } entries[] = {{kCore, 0.5f}, {"10.0.0.9", 0.125f}};
    for (const auto& e : entries) {
      auto* entry = new lw::SLWCorrectionEntry();
      entry->displayId = kDisplay;
      std::strncpy(entry->coreName, e.core, sizeof entry->coreName - 1);
      entry->stateBits = lw::kLayerStateColor;
      entry->color[0] = e.red;
      entry->color[1] = 0.6f;
      entry->color[2] = 0.7f;
      // The list takes over the raw pointer; the fixture deletes nothing itself.
      preview_.corrections.PushBack(entry);
    }
    auto* remote = new lw::SLWRemoteCoreDisplays();
    std::strncpy(remote->coreName, kCore, sizeof remote->coreName - 1);
    // The number under which this core holds the super compound of the run. The send puts it in
    // place of the master's 99, and -1 here stands for no such compound.
    remote->stateWords[1] = kSuper;
    preview_.remoteCores.PushBack(remote);
  }

  SLWNetBlockSender Blocks() {
    // Returns 1 as soon as an answer came, also when that answer carries an error, so a test has
    // to check answer_->error apart from the send's result.
    return [this](const char* core, const std::vector<uint8_t>& block) {
      answer_ = Ask(&user, kNetCtrlChangeCompounds, core, block);
      return answer_ != nullptr ? 1 : 0;
    };
  }

  // The record of that kind (display compound or super compound) as the core holds it, copied.
  template <typename Look>
  void Stored(uint32_t flag, Look look) {
    LookAtRecord([flag](const lw::SLWCalibData& r) { return (r.MethDesc.fExtCalib & flag) != 0; },
                 "the record is there", look);
  }

  int32_t SuperGridPoints() {
    // Stays -1 when no record was looked at, which no expected count can match.
    int32_t points = -1;
    Stored(lw::kExtCalibSuperCompound,
           [&](const lw::SLWCalibData& r) { points = r.VCDef.points.count; });
    return points;
  }

  std::vector<SLWNetCalibCoreNode> cores_;
  lw::SLWDisplayCorrection preview_;
  std::unique_ptr<lw::SLWNetCtrlRequest> answer_;
};

// With all four change bits set, the grid, the colour factors and the render words reach the super
// compound, and the colour of the entry reaches the display's node.
TEST_F(CorrectionResultThroughController, TheCoresSuperCompoundTakesThePartsThePreviewChanged) {
  ASSERT_NO_FATAL_FAILURE(FillPreview(0x1 | 0x2 | 0x4 | 0x10));
  std::vector<uint8_t> buffer;
  int err = -1;
  // The packer returns 1 both when it packed and when there was nothing to pack; err tells them
  // apart, 0 against 1.
  ASSERT_EQ(PackCorrectionResult(&preview_, &buffer, &err), 1);
  ASSERT_EQ(err, 0);
  size_t index = 0;
  ASSERT_EQ(SendCorrectionRecord(cores_, &index, &preview_, &buffer, Blocks(), &err), 0) << err;
  ASSERT_NE(answer_, nullptr);
  EXPECT_EQ(answer_->error, 0) << "the core's super compound of the run takes the result";
  Stored(lw::kExtCalibSuperCompound, [](const lw::SLWCalibData& r) {
    ASSERT_EQ(r.VCDef.points.count, 4);
    EXPECT_FLOAT_EQ(r.VCDef.points.data[3].Position.X, 0.625f);
    EXPECT_FLOAT_EQ(r.colorAdjustment.red, 0.75f);
    EXPECT_EQ(r.MethDesc.fDefRenderFeature, 0x55u);
    EXPECT_EQ(r.MethDesc.bKeepCntRatio, 0);
  });
  Stored(lw::kExtCalibDisplayCompound, [](const lw::SLWCalibData& r) {
    ASSERT_NE(r.ScatterCalib.head, nullptr);
    EXPECT_FLOAT_EQ(r.ScatterCalib.head->topLevelPrimColor[0], 0.5f)
        << "this core's entry, not the other core's of the same display id";
    EXPECT_FLOAT_EQ(r.ScatterCalib.head->topLevelPrimColor[2], 0.7f);
  });
  // The next core: none is left.
  ++index;
  EXPECT_EQ(SendCorrectionRecord(cores_, &index, &preview_, &buffer, Blocks(), &err), 1);
  EXPECT_EQ(err, 21);
}

// The preview still holds the 2 x 2 grid and the feature word 0x55, but only bit 0x4 is set. The
// core keeping its 9 points and its own feature word shows that the change bits choose what
// travels, not a comparison of values.
TEST_F(CorrectionResultThroughController, OnlyTheChangedPartsTravel) {
  ASSERT_NO_FATAL_FAILURE(FillPreview(0x4));
  std::vector<uint8_t> buffer;
  int err = -1;
  ASSERT_EQ(PackCorrectionResult(&preview_, &buffer, &err), 1);
  size_t index = 0;
  ASSERT_EQ(SendCorrectionRecord(cores_, &index, &preview_, &buffer, Blocks(), &err), 0);
  ASSERT_NE(answer_, nullptr);
  EXPECT_EQ(answer_->error, 0);
  Stored(lw::kExtCalibSuperCompound, [](const lw::SLWCalibData& r) {
    EXPECT_EQ(r.VCDef.points.count, 9) << "the grid did not change in the preview";
    EXPECT_FLOAT_EQ(r.colorAdjustment.red, 0.75f);
    EXPECT_NE(r.MethDesc.fDefRenderFeature, 0x55u);
  });
}

// Results that do not read, or name no super compound of the core, are refused and change
// nothing.
TEST_F(CorrectionResultThroughController, AResultThatDoesNotReadOrFindsNoCompoundIsRefused) {
  ASSERT_NO_FATAL_FAILURE(FillPreview(0x1 | 0x4));
  std::vector<uint8_t> packed;
  int err = -1;
  ASSERT_EQ(PackCorrectionResult(&preview_, &packed, &err), 1);
  // Overwrites four bytes at an offset of the packed block; memcpy is used because a byte vector
  // promises no alignment for an int32.
  auto word = [](std::vector<uint8_t>* bytes, size_t at, int32_t value) {
    std::memcpy(bytes->data() + at, &value, sizeof value);
  };
  constexpr size_t kNumber = 12;
  // The record starts after the 48-byte header and its parts word lies 4 bytes in, at offset 52.
  constexpr size_t kParts = 48 + 4;
  struct Case {
    const char* name;
    int32_t number;
    size_t cut;
    size_t extra;
    int32_t parts;  // 0: as packed
    int error;
  };
  // Each case spoils one thing in an otherwise good block. Error 21 is expected where the number
  // finds no super compound, 74 where the record itself does not read.
  const Case cases[] = {
      {"the header as the master fills it, without the core's number", -1, 0, 0, 0, 21},
      {"a number the core does not hold", kSuper + 1, 0, 0, 0, 21},
      {"the record cut short", kSuper, 4, 0, 0, 74},
      {"a byte after the record", kSuper, 0, 1, 0, 74},
      {"a part the result cannot carry", kSuper, 0, 0, 0x1 | 0x100, 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that the damage of one does not carry over into the next.
    std::vector<uint8_t> bytes = packed;
    word(&bytes, kNumber, c.number);
    if (c.parts != 0) word(&bytes, kParts, c.parts);
    // A cut of 4 drops the last four bytes, an extra of 1 appends one zero byte; all other bytes
    // stay as packed.
    bytes.resize(bytes.size() - c.cut + c.extra, 0);
    // Sent directly, since SendCorrectionRecord would write the core's number over the one under
    // test.
    ASSERT_EQ(Blocks()(kCore, bytes), 1);
    ASSERT_NE(answer_, nullptr);
    EXPECT_EQ(answer_->error, c.error);
    EXPECT_EQ(SuperGridPoints(), 9) << "the compound stays as it was";
  }
}

TEST_F(CorrectionResultThroughController, NothingIsPackedOrSentWithoutAChangeOrAnEntry) {
  // Filled beforehand, so that the check for an empty buffer proves that the packer cleared it.
  std::vector<uint8_t> buffer{1, 2, 3};
  int err = -1;
  EXPECT_EQ(PackCorrectionResult(nullptr, &buffer, &err), 1);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(buffer.empty());
  ASSERT_NO_FATAL_FAILURE(FillPreview(0));
  EXPECT_EQ(PackCorrectionResult(&preview_, &buffer, &err), 1);
  EXPECT_EQ(err, 1) << "a preview that changed nothing";
  ASSERT_NO_FATAL_FAILURE(FillPreview(0x1));
  ASSERT_EQ(PackCorrectionResult(&preview_, &buffer, &err), 1);
  ASSERT_EQ(err, 0);
  size_t index = 0;
  // Just the 48 header bytes, with no record after them.
  std::vector<uint8_t> header(buffer.begin(), buffer.begin() + 48);
  EXPECT_EQ(SendCorrectionRecord(cores_, &index, &preview_, &header, Blocks(), &err), -1);
  EXPECT_EQ(err, 21) << "a header without a record";
  preview_.remoteCores.head->stateWords[1] = -1;
  EXPECT_EQ(SendCorrectionRecord(cores_, &index, &preview_, &buffer, Blocks(), &err), -1);
  EXPECT_EQ(err, 21) << "the core holds no super compound of the run";
  EXPECT_EQ(SendCorrectionRecord(cores_, &index, nullptr, &buffer, Blocks(), &err), -1);
  EXPECT_EQ(err, 5);
  // answer_ was null from the start of the test, and none of the three refused sends got as far as
  // Blocks().
  EXPECT_EQ(answer_, nullptr) << "nothing reached the core";
}

// A display's colour values (data kind 5 in its 16-byte form) reach its node; cut values are
// refused.
TEST_F(CorrectionResultThroughController, ADisplaysColourValuesReachItsNode) {
  SLWNetCompoundNode compound;
  compound.takingPart = 1;
  std::strncpy(compound.coreName, kCore, sizeof compound.coreName - 1);
  compound.compound.compoundID = kCompound;
  // The working set below keeps a pointer to this element, so the compound must outlive the set
  // and its display list must not grow from here on.
  SLWNetDisplayNode& display = compound.displays.emplace_back();
  display.compound = &compound;
  display.calibrationStamp = 1;
  display.displayIndex = kDisplay;
  display.colourFactors[0] = 0.9f;
  display.colourFactors[1] = 0.8f;
  display.colourFactors[2] = 0.7f;
  display.factorsNormalised = 1;
  SLWNetWorkingSet set;
  set.vCompounds.push_back(&display);
  int err = -1;
  ASSERT_EQ(SendDisplayValues(&set, 0, Blocks(), &err), 0);
  ASSERT_NE(answer_, nullptr);
  EXPECT_EQ(answer_->error, 0) << "the values are no second blend set";
  Stored(lw::kExtCalibDisplayCompound, [](const lw::SLWCalibData& r) {
    ASSERT_NE(r.ScatterCalib.head, nullptr);
    EXPECT_FLOAT_EQ(r.ScatterCalib.head->primColor[0], 0.9f);
    EXPECT_FLOAT_EQ(r.ScatterCalib.head->primColor[2], 0.7f);
    EXPECT_NE(r.ScatterCalib.head->timeStamp, 0u) << "the node is stamped";
  });
  // The send leaves the packed block in the display's poseBuffer; shortened by one 4-byte value,
  // the same block has to be refused.
  std::vector<uint8_t> cut = display.poseBuffer;
  cut.resize(cut.size() - 4);
  ASSERT_EQ(Blocks()(kCore, cut), 1);
  ASSERT_NE(answer_, nullptr);
  EXPECT_EQ(answer_->error, 74);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
