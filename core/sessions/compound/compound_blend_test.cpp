// Blending a compound of stored displays: records made from the virtual rig's ground truth are
// stored in a real calibration-set store, blended and stored back as a compound; flat white
// drawn through the compound's weights (the output's blend curve, its colour factors) is
// followed through the rig's light onto the screen inside the compound's content area.
#include "core/sessions/compound/compound_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "core/runtime/base/error_numbers.h"
#include "core/sessions/compound/compound_light_test_support.h"
#include "core/sessions/compound/content_area.h"
#include "core/sessions/multi/multi_result_test_support.h"
#include "platform/rig/rig_truth.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::RigDisplay;
using testing::TestAgent;

// Runs CalculateBlending against a real store and checks the outcome in two ways: by the fields of
// the stored compound and its member records, and by the light its frames would give on the
// simulated screen. Tests store their display records first, so these occupy the leading positions
// and Entry(0) or Entry(1) reaches them later, while the compound is read at the index the
// blending returns. The light tests each include a case without the blend or without the factors,
// which shows that the measurement can tell a bad result from a good one.
constexpr int32_t kCompoundId = 7;

// Two agents are at work: owner writes and reads the store from outside, while the blending runs
// as session and has to take its own holds.
class CompoundBlendTest : public testing::StoreTest {
 protected:
  std::unique_ptr<TestAgent> session = MakeAgent("SA_MULTICALIB_1");

  // Writes a copy, so the caller's record stays as it was made and can still serve as the
  // reference. A failed assertion leaves only this helper, not the test that called it.
  void Store(const lw::SLWCalibData& record) {
    lw::SLWCalibData copy;
    ASSERT_EQ(lw::SLWCalibData::Assign(&copy, &record), 1);
    ASSERT_GE(store.WriteChannel(kChannelCalibEntry, &copy, owner.get()), 0);
  }

  // Only the ids are given. Each display thus starts with brightness 1.0, and there is no previous
  // compound and no display output to draw grid records.
  static SLWCompoundBlendRequest Request(std::vector<int32_t> ids) {
    SLWCompoundBlendRequest request;
    for (int32_t id : ids) request.displays.push_back({id});
    request.compoundID = kCompoundId;
    return request;
  }

  int Blend(SLWCompoundBlendRequest* request, int32_t* index, int* error) {
    return CalculateBlending(session.get(), &store, testing::kTestTimeout, request, index, error);
  }

  // Gives the address of the stored record, not a copy, so marks set by the blending show up here.
  // Null when the read fails.
  const lw::SLWCalibData* Entry(int32_t index) {
    SLWCalibEntryAccess access;
    access.index = index;
    return store.ReadChannel(kChannelCalibEntryAddress, &access, owner.get()) == 1 ? access.pRecord
                                                                                   : nullptr;
  }
  int32_t Count() { return store.calibs.count; }
};

TEST_F(CompoundBlendTest, TwoRigDisplaysGiveEvenWhiteAcrossTheirOverlap) {
  // The default rig at its full size: the camera's pixels across the overlap decide how finely
  // the ramp can start.
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig(1));
  ASSERT_NE(rig, nullptr);
  std::vector<RigDisplay> displays;
  for (size_t p = 0; p < rig->projectorCount(); ++p)
    displays.push_back(testing::MakeRigDisplay(*rig, p));
  // Stored in projector order, which puts the record of display i at position i; the member check
  // below relies on it.
  for (const RigDisplay& d : displays) Store(*d.record);

  SLWCompoundBlendRequest request = Request({0, 1});
  int32_t index = -1;
  int error = -1;
  ASSERT_EQ(Blend(&request, &index, &error), 1) << "error " << error;
  EXPECT_EQ(error, lw::kErrNone);
  const lw::SLWCalibData* compound = Entry(index);
  ASSERT_NE(compound, nullptr);
  // The compound must carry its own mark but not the member mark, whereas the displays' records
  // below carry the member mark.
  EXPECT_NE(compound->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound, 0u);
  EXPECT_EQ(compound->MethDesc.fExtCalib & lw::kExtCalibCompoundMember, 0u);
  EXPECT_EQ(compound->compoundID, kCompoundId);
  EXPECT_EQ(compound->CamBmp.desc.Width, rig->model().camera.intrinsics.width);
  // The displays' own records now belong to the compound.
  for (int32_t i = 0; i < 2; ++i) {
    const lw::SLWCalibData* member = Entry(i);
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member->MethDesc.fExtCalib & lw::kExtCalibCompoundMember, 0u);
    EXPECT_EQ(member->compoundID, kCompoundId);
  }
  const auto nodes = Nodes(*compound);
  ASSERT_EQ(nodes.size(), 2u);
  std::vector<cv::Mat> frames;
  for (const auto* n : nodes) {
    EXPECT_EQ(n->calibBMP.desc.Width, rig->model().projectors[0].intrinsics.width);
    // Without a previous compound every display starts at full brightness, so neither of the two
    // may end up dimmed.
    EXPECT_FLOAT_EQ(std::max({n->primColor[0], n->primColor[1], n->primColor[2]}), 1.0f);
    frames.push_back(WhiteFrame(*n, compound->EdgeBlend));
  }

  std::vector<SLWContentSource> sources;
  for (const RigDisplay& d : displays) sources.push_back(d.Source());
  lw::SLWWarpGrid content;
  // Limits the measurement to the area both displays fill together, so the dark surroundings do
  // not count as steps.
  ASSERT_EQ(ComputeContentGrid({}, sources, &content, compound->CamBmp.desc.Width,
                               compound->CamBmp.desc.Height),
            1);
  const WhiteFigures white = MeasureWhite(*rig, frames, content);
  std::printf(
      "flat white, two displays: mean %.4f, min/max %.3f, worst step %.3f%% at content pixel "
      "(%.0f, %.0f) (%zu points)\n",
      white.mean, white.minMaxRatio, 100 * white.worstStep, white.worstAt.x, white.worstAt.y,
      white.samples);
  // The limits below would mean little over a handful of points, so a minimum number of samples is
  // required first.
  ASSERT_GT(white.samples, 10000u);
  EXPECT_LT(white.worstStep, 0.02);
  EXPECT_GT(white.minMaxRatio, 0.7);

  // Without the blend (every weight 1) the overlap is twice as bright at its edge.
  std::vector<cv::Mat> unblended;
  // The same projector-sized frames in plain white, with no weights applied, serve as the
  // counter-check.
  for (const auto* n : nodes) {
    unblended.push_back(
        cv::Mat(n->calibBMP.desc.Height, n->calibBMP.desc.Width, CV_8UC4, cv::Scalar::all(255)));
  }
  const WhiteFigures raw = MeasureWhite(*rig, unblended, content);
  std::printf("flat white unblended: mean %.4f, min/max %.3f, worst step %.3f%%\n", raw.mean,
              raw.minMaxRatio, 100 * raw.worstStep);
  // More than 5 % here against less than 2 % above: the measurement does see the edge of the
  // overlap, so the good figure comes from the blend.
  EXPECT_GT(raw.worstStep, 0.05);
}

TEST_F(CompoundBlendTest, ThreeCylinderDisplaysOfUnequalBrightnessBlendWithTheirFactors) {
  const double peaks[3] = {1.0, 0.6, 0.85};
  const auto rig = lwos::rig::test::MakeRig(testing::CylinderRig(peaks));
  ASSERT_NE(rig, nullptr);
  std::vector<RigDisplay> displays;
  for (size_t p = 0; p < 3; ++p) displays.push_back(testing::MakeRigDisplay(*rig, p));
  for (const RigDisplay& d : displays) Store(*d.record);
  // The brightness factors the earlier measurement gave: each display's output dimmed to the
  // dimmest one's light (pixel values, the projectors' gamma undone).
  lw::SLWCalibData previous;
  // The grid is needed although the light does not depend on it: a previous compound without grid
  // points is refused.
  lw::SLWWarpGrid::InitRegular(&previous.VCDef, 16.0f / 9.0f, lw::kGridTopoRegular, 1, 2, 2);
  // Equal to the request's default edge blend, so the two passes below differ in their light only
  // by the brightness factors.
  previous.EdgeBlend = {1, 0.5f, 0.2f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    auto* n = new lw::SLWCalibDisplayNode;
    n->srcPrjInfo.resID = i;
    // Gives about 0.79 for peak 1.0, 1.0 for peak 0.6 and 0.85 for peak 0.85. Raised to 2.2 and
    // multiplied by the peak, each comes to 0.6. As the largest factor is already 1.0, the
    // normalisation adds nothing and the ratios survive.
    n->measuredPrimColor[0] = static_cast<float>(std::pow(0.6 / peaks[i], 1 / 2.2));
    previous.ScatterCalib.PushBack(n);
  }
  std::vector<SLWContentSource> sources;
  for (const RigDisplay& d : displays) sources.push_back(d.Source());
  lw::SLWWarpGrid content;
  ASSERT_EQ(ComputeContentGrid({}, sources, &content, rig->model().camera.intrinsics.width,
                               rig->model().camera.intrinsics.height),
            1);
  // Both passes use the same store. In the second one the records already carry the member mark
  // and a first compound is present, so this also covers blending the same displays again.
  for (const bool withFactors : {false, true}) {
    SCOPED_TRACE(withFactors);
    SLWCompoundBlendRequest request = Request({0, 1, 2});
    if (withFactors) request.previous = &previous;
    int32_t index = -1;
    int error = -1;
    ASSERT_EQ(Blend(&request, &index, &error), 1) << "error " << error;
    const lw::SLWCalibData* compound = Entry(index);
    ASSERT_NE(compound, nullptr);
    std::vector<cv::Mat> frames;
    for (const auto* n : Nodes(*compound)) frames.push_back(WhiteFrame(*n, compound->EdgeBlend));
    ASSERT_EQ(frames.size(), 3u);
    const WhiteFigures white = MeasureWhite(*rig, frames, content);
    std::printf(
        "flat white, three cylinder displays %s factors: mean %.4f, min/max %.3f, worst step "
        "%.3f%% at content pixel (%.0f, %.0f)\n",
        withFactors ? "with" : "without", white.mean, white.minMaxRatio, 100 * white.worstStep,
        white.worstAt.x, white.worstAt.y);
    if (withFactors) {
      EXPECT_LT(white.worstStep, 0.02);
      EXPECT_GT(white.minMaxRatio, 0.75);
    } else {
      // The dimmest projector reaches 0.6 of the brightest, so without factors the ratio has to
      // stay low even where the seams are blended.
      EXPECT_LT(white.minMaxRatio, 0.65);
    }
  }
}

TEST_F(CompoundBlendTest, OneDisplayKeepsFullWeightAndDisplaysApartNeedNoRamp) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
  ASSERT_NE(rig, nullptr);
  RigDisplay first = testing::MakeRigDisplay(*rig, 0);
  // A second display far to the right of the first: its map is the first's moved out of it.
  RigDisplay apart = testing::MakeRigDisplay(*rig, 0);
  // The copy needs an id of its own, since records are looked up by it; with 0 the search would
  // stop at the first display.
  apart.record->PrjInfo.resID = 5;
  testing::SetText(apart.record->name, 260, "apart");
  cv::Mat coverage = lw::PlaneMat(&apart.record->CamBmp, 3);
  coverage.setTo(cv::Scalar::all(0));
  cv::Mat map = lw::PlaneMat(&apart.record->PrjBmp, 0);
  // Every projector pixel now points to one camera position near the right edge. The matrix is a
  // view of the record's plane, so this changes the record itself.
  map.setTo(cv::Scalar(0.95, 0.5, 1.0));
  const int32_t w = coverage.cols, h = coverage.rows;
  // Leaves a valid patch of 3 by 4 pixels, columns w-4 to w-2, so the second display has some
  // coverage but none in common with the first.
  coverage(cv::Rect(w - 4, h / 2 - 2, 3, 4)).setTo(cv::Scalar(0.5, 0.5, 1.0));
  Store(*first.record);
  Store(*apart.record);

  // The lone display is the baseline; adding the distant one must not change the first display's
  // weights.
  for (const std::vector<int32_t>& ids : {std::vector<int32_t>{0}, std::vector<int32_t>{0, 5}}) {
    SCOPED_TRACE(ids.size());
    SLWCompoundBlendRequest request = Request(ids);
    int32_t index = -1;
    int error = -1;
    ASSERT_EQ(Blend(&request, &index, &error), 1) << "error " << error;
    const lw::SLWCalibData* compound = Entry(index);
    ASSERT_NE(compound, nullptr);
    const auto nodes = Nodes(*compound);
    ASSERT_EQ(nodes.size(), ids.size());
    const cv::Mat weights = lw::PlaneMat(&nodes[0]->calibBMP, 0);
    const cv::Mat valid = lw::PlaneMat(&first.record->PrjBmp, 0);
    double lowest = 1;
    for (int32_t y = 0; y < weights.rows; ++y) {
      for (int32_t x = 0; x < weights.cols; ++x) {
        // Pixels the first display does not map validly are left out, as their weight says nothing
        // about a ramp.
        if (valid.at<cv::Vec3f>(y, x)[2] > 0.5f)
          lowest = std::min<double>(lowest, weights.at<cv::Vec3f>(y, x)[0]);
      }
    }
    // The search starts at 1, so this holds exactly when no valid pixel has a weight below 1.
    EXPECT_FLOAT_EQ(lowest, 1.0f);
  }
}

TEST_F(CompoundBlendTest, RefusesDisplaysWithoutRecordsOrOfAnotherCameraAndStoresNothing) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
  ASSERT_NE(rig, nullptr);
  RigDisplay first = testing::MakeRigDisplay(*rig, 0);
  RigDisplay other = testing::MakeRigDisplay(*rig, 1);
  // The second display was measured with a camera of another resolution.
  testing::SetFloatImage(&other.record->CamBmp, 100, 80, 4);
  Store(*first.record);
  Store(*other.record);
  const int32_t before = Count();
  struct Case {
    std::vector<int32_t> ids;
    // Id 9 fails in the lookup, the pair 0 and 1 only in the size check after both records were
    // copied, and the empty list before the store is locked.
    int error;
  } cases[] = {{{0, 9}, lw::kErrNotFound}, {{0, 1}, lw::kErrBadRequest}, {{}, lw::kErrBadRequest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    SLWCompoundBlendRequest request = Request(c.ids);
    // Starts at a value that could be a real position, to show that a failure resets it to -1.
    int32_t index = 3;
    int error = -1;
    EXPECT_EQ(Blend(&request, &index, &error), -1);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Count(), before);
    // Display 0 is found in the first two cases, yet it must stay unmarked because marking comes
    // only after the compound has been stored.
    EXPECT_EQ(Entry(0)->MethDesc.fExtCalib & lw::kExtCalibCompoundMember, 0u);
  }
}

TEST_F(CompoundBlendTest, KeepsThePreviousBrightnessFactorsWithTheBrightestAtOne) {
  const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
  ASSERT_NE(rig, nullptr);
  for (size_t p = 0; p < 2; ++p) Store(*testing::MakeRigDisplay(*rig, p).record);
  // A previous compound of the two, whose displays measured 0.6 and 0.8 of full brightness.
  lw::SLWCalibData previous;
  // 3 by 3 points instead of the 2 by 2 of a new compound, so the count of 9 checked below can
  // only come from the previous grid.
  lw::SLWWarpGrid::InitRegular(&previous.VCDef, 1.5f, lw::kGridTopoRegular, 1, 3, 3);
  previous.EdgeBlend = {1, 0.4f, 0.3f, 0.6f};
  for (const float level : {0.6f, 0.8f}) {
    auto* n = new lw::SLWCalibDisplayNode;
    // The count is read before the node is added, which gives the ids 0 and 1.
    n->srcPrjInfo.resID = previous.ScatterCalib.count;
    n->measuredPrimColor[0] = level;
    previous.ScatterCalib.PushBack(n);
  }
  SLWCompoundBlendRequest request = Request({0, 1});
  request.previous = &previous;
  int32_t index = -1;
  int error = -1;
  ASSERT_EQ(Blend(&request, &index, &error), 1) << "error " << error;
  // The request itself is updated, so a caller can see which factor was kept for a display.
  EXPECT_FLOAT_EQ(request.displays[0].brightness, 0.6f);
  const lw::SLWCalibData* compound = Entry(index);
  ASSERT_NE(compound, nullptr);
  const auto nodes = Nodes(*compound);
  ASSERT_EQ(nodes.size(), 2u);
  // The brightest factor is 0.8, so 0.2 is added to all: 0.6 becomes 0.8 and 0.8 becomes 1.0.
  // Checking the third channel on the second display shows that the lift reaches more than the
  // first one.
  EXPECT_NEAR(nodes[0]->primColor[0], 0.8f, 1e-6);
  EXPECT_NEAR(nodes[1]->primColor[2], 1.0f, 1e-6);
  // The measured value stays at 0.6 beside the lifted 0.8, so a later blending that continues from
  // this compound starts from the measurement again.
  EXPECT_NEAR(nodes[0]->measuredPrimColor[0], 0.6f, 1e-6);
  // The previous compound's grid and blend carry over.
  EXPECT_EQ(compound->VCDef.points.count, 9);
  EXPECT_FLOAT_EQ(compound->EdgeBlend.plateau, 0.4f);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
