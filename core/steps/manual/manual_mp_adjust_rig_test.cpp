// The manual multi-projector adjustment on the virtual rig, driven as a front end and the
// display's window drive it: a compound of the rig's projector (a grid calibration of its
// display), the real display output on it showing a checkerboard through the display's grid. The
// user takes every point with Ctrl and the left button and drags them; the output's input
// records (channel 124 of its "%s_UCI" data set) reach the step, which moves the display's grid
// and pushes it to the output. The board's corners in the presented frames are followed onto the
// rig's screen and compared with where the drag puts them; then next stores the grid into the
// display's record and the output, drawing through the stored record, keeps the board there.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "core/agents/registry_test_support.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/output/display/uci_data_set.h"
#include "core/runtime/base/time_stamp.h"
#include "core/steps/frame/board_rig_test_support.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "core/steps/manual/manual_mp_adjust_step.h"
#include "core/steps/manual/manual_mp_commands.h"
#include "core/steps/manual/manual_mp_input.h"
#include "core/steps/manual/manual_mp_store.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::Checkerboard;
using step_testing::kContentH;
using step_testing::kContentW;
using step_testing::kWait;

constexpr int32_t kCompoundId = 7;
// The drag, in projector pixels: right and down.
constexpr int kDragX = 24, kDragY = 12;

class ManualMPAdjustRigTest : public step_testing::RigStepFixture<CLWDS_MultiCalib> {
 protected:
  void TearDown() override {
    RigStepFixture::TearDown();
    if (compoundOutput != nullptr) {
      CLWDataSet* removed = nullptr;
      int error = 0;
      runtime.dataSetRegistry.RemoveById(compoundOutput->entityId, &removed, kWait, &error);
    }
    UnregisterAgentClass("CLWPA_ManualMPAdjust");
  }

  lw::SLWDeviceInfo ListedDisplay(size_t projector) {
    lw::SLWDeviceInfoArray listed;
    SLWDataSetHold hold(&resources, false, session, kWait);
    EXPECT_EQ(resources.ReadLocked(session, kChannelDisplayResources, &listed), 1);
    return listed.data[projector];
  }

  // A display's grid calibration: a regular 3 x 3 grid over the whole display, its map of the
  // display's size, its part of the content.
  void MakeDisplayRecord(size_t projector, const lw::SLWPartCntInfo& part,
                         lw::SLWCalibData* record) {
    const lw::SLWDeviceInfo device = ListedDisplay(projector);
    const lwos::rig::Intrinsics& in = rig->model().projectors[projector].intrinsics;
    lw::SLWCalibData& display = *record;
    display.PrjInfo = device;
    display.CamInfo.Reset();
    display.MethDesc.SetDefaults();
    display.MethDesc.tCorrGeom = 5;
    display.MethDesc.tCorrColor = 3;
    std::copy(device.uidStr, device.uidStr + 64, display.name);
    const float ratio = static_cast<float>(in.width) / static_cast<float>(in.height);
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&display.VCDef, ratio, lw::kGridTopoRegular, 1, 3, 3),
              1);
    lw::SLWImageDesc map;
    ASSERT_EQ(
        lw::SLWImageDesc::Set(&map, "map", in.width, in.height, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0),
        1);
    ASSERT_EQ(lw::SLWImage::Create(&display.PrjBmp, &map, 1), 1);
    display.PartCntInfo = part;
    // Outside rectangle mode the display's part of the canvas is its grid image.
    ASSERT_EQ(WarpGridToGridImage(display.VCDef, 1, &display.CamBmp), 1);
    display.timeStamp = lw::GetTimeStamp100ns();
  }

  // The display's grid calibration over the whole content and the display compound over it, fed
  // by a data set of its own.
  void PlantCompound() {
    lw::SLWCalibData display;
    ASSERT_NO_FATAL_FAILURE(
        MakeDisplayRecord(kProjector, lw::SLWPartCntInfo{1, 0.0f, 0.0f, 1.0f, 1.0f}, &display));
    lw::SLWCalibData compound;
    ASSERT_NO_FATAL_FAILURE(MakeCompoundRecord({ListedDisplay(kProjector)}, &compound));
    SLWDataSetHold hold(&compounds, true, session, kWait);
    ASSERT_GE(compounds.WriteLocked(session, kChannelCalibEntry, &display), 0);
    ASSERT_GE(compounds.WriteLocked(session, kChannelCalibEntry, &compound), 0);
    hold.Unlock(true);
  }

  // The display compound of these displays, fed by a data set of its own.
  void MakeCompoundRecord(const std::vector<lw::SLWDeviceInfo>& devices,
                          lw::SLWCalibData* record) {
    compoundOutput = registry_testing::RegisterDataSet<CLWDS_DxDisplay>(&runtime, "COMPOUND_7",
                                                                         session);
    ASSERT_NE(compoundOutput, nullptr);
    lw::SLWCalibData& compound = *record;
    const std::u16string name = u"compound 7";
    std::copy(name.begin(), name.end(), compound.name);
    compound.CamInfo.Reset();
    compound.MethDesc.SetDefaults();
    compound.MethDesc.tCorrGeom = 5;
    compound.MethDesc.tCorrColor = 3;
    compound.MethDesc.fExtCalib = lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound;
    compound.compoundID = kCompoundId;
    compound.uidCompoundDS = compoundOutput->entityId;
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&compound.VCDef, 16.0f / 9, lw::kGridTopoRegular, 1, 2,
                                           2),
              1);
    lw::SLWImageDesc preview;
    ASSERT_EQ(lw::SLWImageDesc::Set(&preview, "preview", kContentW, kContentH, lw::LW_PF_FLOAT_RGB,
                                    1, 0, 0, 0),
              1);
    ASSERT_EQ(lw::SLWImage::Create(&compound.CamBmp, &preview, 1), 1);
    for (const lw::SLWDeviceInfo& device : devices) {
      auto* node = new lw::SLWCalibDisplayNode();
      node->srcPrjInfo = device;
      compound.ScatterCalib.PushBack(node);
    }
    compound.timeStamp = lw::GetTimeStamp100ns();
  }

  // The step's working state and a copy of its one content grid.
  void ReadContentGrid(CLWPA_ManualMPAdjust* step, lw::SLWManualMPState* state,
                       lw::SLWWarpGrid* grid) {
    SLWDataSetHold hold(step->pOwnSet, false, session, kWait);
    ASSERT_EQ(step->pOwnSet->ReadLocked(session, kChannelManualMPState, state), 1);
    ASSERT_EQ(state->contentGrids.count, 1);
    ASSERT_EQ(lw::SLWWarpGrid::CopyFrom(grid, state->contentGrids.head), 1);
  }

  // The checkerboard as the display's live content.
  void ShowBoard() { step_testing::ShowContentImage(displaySet, session, Checkerboard()); }

  // The board's inner corners in a presented frame that passes accept.
  std::vector<cv::Point2f> BoardCorners(
      const std::function<bool(const std::vector<cv::Point2f>&)>& accept) {
    return step_testing::PresentedBoardCorners(*rig, kProjector, accept,
                                               std::chrono::milliseconds(30'000));
  }

  static cv::Point2d Mean(const std::vector<cv::Point2f>& points) {
    cv::Point2d sum(0, 0);
    for (const cv::Point2f& p : points) sum += cv::Point2d(p);
    return sum * (1.0 / points.size());
  }

  // One event of the output's window, stored as the output stores it, and taken by the step.
  void WindowEvent(CLWDataSet* input, int32_t x, int32_t y, int32_t action, int32_t modifiers) {
    lw::SLWInputEvent event{};
    event.position = PackCursor(x, y);
    event.action = action;
    event.modifiers = modifiers;
    {
      SLWDataSetHold hold(input, true, output, kWait);
      ASSERT_EQ(input->WriteLocked(output, kChannelInputEvent, &event), 1);
      hold.Unlock(true);
    }
    // The step's read marks the event seen.
    auto* uci = static_cast<CLWDS_UCI*>(input);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((uci->fStatus.load() & kUciEventNew) != 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(uci->fStatus.load() & kUciEventNew, 0u) << "the step did not take the event";
  }

  // The adjustment of compound id in rectangle mode, the displays taking mouse and keys when
  // markers is set.
  CLWPA_ManualMPAdjust* StartAdjust(int32_t id, bool markers, bool rectangle = true) {
    return static_cast<CLWPA_ManualMPAdjust*>(StartStepMadeBy([&](CLWAgent** made, int* error) {
      CLWPAP_ManualMPAdjust param;
      param.bContinue = 0;
      param.idGuiSet = GuiId();
      param.idPresetOwner = id;
      param.methDesc.SetDefaults();
      param.methDesc.tCorrGeom = 5;
      param.methDesc.tCorrColor = 3;
      if (rectangle) param.methDesc.fDefRenderFeature |= 0x02;  // the display's own grid
      if (markers) param.methDesc.fExtCalib |= 0x100;
      return session->CreateManualMPAdjustAgent("PA_MANUALMP_MC", &param, made, error);
    }));
  }
  bool WaitForAdjustDialog() {
    return frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                               CLWPA_ManualMPAdjust::kInteractionAdjust);
  }
  // The stored compound's stamp and the display record's first grid point.
  void Stored(uint64_t* stamp, float* x) {
    SLWDataSetHold hold(&compounds, false, session, kWait);
    for (const lw::SLWCalibData* r = compounds.calibs.head; r != nullptr; r = r->next) {
      if (r->compoundID == kCompoundId) *stamp = r->timeStamp;
      if (r->compoundID != kCompoundId && r->VCDef.points.Count() > 0)
        *x = r->VCDef.points[0].Position.X;
    }
  }

  CLWDataSet* compoundOutput = nullptr;
};

TEST_F(ManualMPAdjustRigTest, DraggingEveryPointMovesTheProjectedBoardAndTheStoredGridKeepsIt) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  ASSERT_NO_FATAL_FAILURE(ShowBoard());
  const std::vector<cv::Point2f> before = BoardCorners([](const auto&) { return true; });
  ASSERT_FALSE(before.empty()) << "no presented frame shows the board";

  CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId, true);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(WaitForAdjustDialog()) << step->exitCode;
  ASSERT_EQ(step->inputSets.size(), 1u);
  CLWDataSet* input = step->inputSets[0];
  ASSERT_NE(input, nullptr);

  // Ctrl and the left button take every point; the mouse drags them; the button lets go.
  constexpr int32_t kLeftDown = 1, kLeftUp = 16, kMove = 2048, kCtrl = 0x200;
  ASSERT_NO_FATAL_FAILURE(WindowEvent(input, 240, 135, kLeftDown, kCtrl));
  ASSERT_NO_FATAL_FAILURE(WindowEvent(input, 240 + kDragX, 135 + kDragY, kMove, kCtrl));
  ASSERT_NO_FATAL_FAILURE(WindowEvent(input, 240 + kDragX, 135 + kDragY, kLeftUp, 0));

  const cv::Point2d start = Mean(before);
  const auto moved = [&](const std::vector<cv::Point2f>& corners) {
    const cv::Point2d shift = Mean(corners) - start;
    return std::abs(shift.x - kDragX) < 3 && std::abs(shift.y - kDragY) < 3;
  };
  const std::vector<cv::Point2f> after = BoardCorners(moved);
  ASSERT_FALSE(after.empty()) << "no presented frame shows the board dragged";
  // Each corner against where the drag puts it, in projector pixels and on the rig's screen.
  const auto report = [&](const std::vector<cv::Point2f>& corners, const char* what) {
    double sumPx = 0, sumMm = 0, worstPx = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
      const cv::Point2f expected = before[i] + cv::Point2f(kDragX, kDragY);
      const double px = cv::norm(corners[i] - expected);
      cv::Vec3d shown, wanted;
      EXPECT_TRUE(rig->geometry().ProjectorPixelToSurface(kProjector, corners[i], &shown));
      EXPECT_TRUE(rig->geometry().ProjectorPixelToSurface(kProjector, expected, &wanted));
      const double mm = cv::norm(shown - wanted);
      sumPx += px * px;
      sumMm += mm * mm;
      worstPx = std::max(worstPx, px);
    }
    const double rmsPx = std::sqrt(sumPx / corners.size());
    std::printf(
        "manual adjustment on the rig (%s): %zu board corners lie %.3f projector px RMS (worst "
        "%.3f), %.2f mm RMS on the screen, from where a drag of (%d, %d) px puts them\n",
        what, corners.size(), rmsPx, worstPx, std::sqrt(sumMm / corners.size()), kDragX, kDragY);
    return rmsPx;
  };
  EXPECT_LT(report(after, "dragged"), 1.0);

  // Next: the grid goes into the display's record.
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
  {
    SLWDataSetHold hold(&compounds, false, session, kWait);
    const lw::SLWCalibData* stored = compounds.calibs.head;
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->VCDef.points.Count(), 9);
    const lwos::rig::Intrinsics& in = rig->model().projectors[kProjector].intrinsics;
    // Every point moved by the drag in grid units (y grows upwards).
    lw::SLWWarpGrid initial;
    ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&initial,
                                           static_cast<float>(in.width) / in.height,
                                           lw::kGridTopoRegular, 1, 3, 3),
              1);
    for (int32_t i = 0; i < 9; ++i) {
      EXPECT_NEAR(stored->VCDef.points[i].Position.X - initial.points[i].Position.X,
                  double(kDragX) / in.width, 1e-4)
          << i;
      EXPECT_NEAR(stored->VCDef.points[i].Position.Y - initial.points[i].Position.Y,
                  -double(kDragY) / in.height, 1e-4)
          << i;
    }
  }
  {
    // Next computed the blending the drag had made stale: the compound's node has its weights.
    SLWDataSetHold hold(&compounds, false, session, kWait);
    const lw::SLWCalibData* compound = nullptr;
    lw::FindCalibData(&compounds.calibs, lw::kCalibKindDisplayCompound, kCompoundId,
                      const_cast<lw::SLWCalibData**>(&compound));
    ASSERT_NE(compound, nullptr);
    ASSERT_NE(compound->ScatterCalib.head, nullptr);
    const lw::SLWImage& weights = compound->ScatterCalib.head->calibBMP;
    EXPECT_EQ(lw::SLWImage::IsValid(&weights), 1);
    EXPECT_GE(lw::SLWImage::PlaneCount(&weights), 2);
  }
  // The output, drawing through the stored record, keeps the board where the drag put it.
  session->processAgents.StopAll(kWait);
  ASSERT_NO_FATAL_FAILURE(ShowBoard());
  const std::vector<cv::Point2f> stored = BoardCorners(moved);
  ASSERT_FALSE(stored.empty()) << "the stored grid does not keep the board dragged";
  EXPECT_LT(report(stored, "stored"), 1.0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// Back ends the step with 86 and leaves the compound's records as they were.
TEST_F(ManualMPAdjustRigTest, BackEndsTheStepWith86AndWritesNothing) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  uint64_t stampBefore = 0, stampAfter = 0;
  float xBefore = 0, xAfter = 0;
  Stored(&stampBefore, &xBefore);
  CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId, true);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(WaitForAdjustDialog()) << step->exitCode;
  ASSERT_NO_FATAL_FAILURE(WindowEvent(step->inputSets[0], 240, 135, 1, 0x200));
  ASSERT_NO_FATAL_FAILURE(WindowEvent(step->inputSets[0], 260, 135, 2048, 0x200));
  FrontendWrites(LW_NOTIFY_BACK);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepBack);
  Stored(&stampAfter, &xAfter);
  EXPECT_EQ(stampAfter, stampBefore);
  EXPECT_EQ(xAfter, xBefore);
}

// Another writer stamps the compound while the user adjusts it: the step fails with 8.
TEST_F(ManualMPAdjustRigTest, ACompoundStampedByAnotherWriterFailsTheStepWith8) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId, false);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(WaitForAdjustDialog()) << step->exitCode;
  // Without marker display no mouse or keys reach the step.
  EXPECT_TRUE(step->inputLinks.empty());
  {
    SLWDataSetHold hold(&compounds, true, session, kWait);
    lw::SLWCalibData* compound = nullptr;
    ASSERT_EQ(
        lw::FindCalibData(&compounds.calibs, lw::kCalibKindDisplayCompound, kCompoundId, &compound),
        1);
    compound->timeStamp += 1;
    hold.Unlock(true);
  }
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 8);
}

// The activation's refusals: a compound that is not there (7), one of another geometry kind (8).
TEST_F(ManualMPAdjustRigTest, AMissingCompoundOrOneOfAnotherGeometryKindIsRefused) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId + 1, true);
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 7);
  session->processAgents.StopAll(kWait);
  session->log.Clear();
  {
    SLWDataSetHold hold(&compounds, true, session, kWait);
    lw::SLWCalibData* compound = nullptr;
    ASSERT_EQ(
        lw::FindCalibData(&compounds.calibs, lw::kCalibKindDisplayCompound, kCompoundId, &compound),
        1);
    compound->MethDesc.tCorrGeom = 4;
    hold.Unlock(true);
  }
  step = StartAdjust(kCompoundId, true);
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, 8);
}

// The wizard sends the display's content rectangle moved (command 1): the display's output gets
// the new rectangle, the blending (command 4) follows it, and next stores the rectangle.
TEST_F(ManualMPAdjustRigTest, TheWizardsContentGridMovesTheDisplaysRectangleAndIsStored) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId, false);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(WaitForAdjustDialog()) << step->exitCode;
  lw::SLWWarpGrid moved;
  {
    lw::SLWManualMPState state;
    ASSERT_NO_FATAL_FAILURE(ReadContentGrid(step, &state, &moved));
  }
  // The right half of the content.
  for (int32_t i = 0; i < moved.points.Count(); ++i) {
    auto& p = moved.points[i];
    p.Position.X = p.Position.X < 0 ? 0.0f : 0.5f;
  }
  lw::SLWPartCntInfo expected{};
  ContentRectangleFromGrid(moved, &expected);
  ASSERT_EQ(expected.bAvailable, 1);
  ASSERT_FLOAT_EQ(expected.vRelPartCntPos0, 0.5f);
  const auto command = [&](SLWManualMPCommand words, const std::vector<uint8_t>& work) {
    lw::SLWUMA_GUICtrlData block;
    ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, kCtrlManualMPCommand, &words, sizeof words), 1);
    if (!work.empty()) {
      ASSERT_EQ(
          lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(work.size()), work.data()), 1);
    }
    ChangeMember(0, &block);
    block.Free();
  };
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(AppendManualMPGridBlock(&bytes, moved, lw::kWarpGridEditPositions));
  ASSERT_NO_FATAL_FAILURE(command({kCommandContentGrid, 0, 0, 0, 0}, bytes));
  // The display's record carries the rectangle for its output.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  float left = 0.0f;
  while (std::chrono::steady_clock::now() < until) {
    SLWDataSetHold hold(displaySet, false, session, kWait);
    SLWDisplayContentRecord* content = nullptr;
    displaySet->ReadLocked(session, kChannelCalibStateAAddress, &content);
    left = content != nullptr ? content->placement.values[0] : 0.0f;
    if (left == 0.5f) break;
    hold.Unlock(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(left, 0.5f);
  ASSERT_NO_FATAL_FAILURE(command({kCommandBlend, 0, 0, 0, 0}, {}));
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
  SLWDataSetHold hold(&compounds, false, session, kWait);
  lw::SLWCalibData* display = nullptr;
  for (lw::SLWCalibData* r = compounds.calibs.head; r != nullptr; r = r->next) {
    if (r->compoundID != kCompoundId) display = r;
  }
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->PartCntInfo.bAvailable, 1);
  EXPECT_FLOAT_EQ(display->PartCntInfo.vRelPartCntPos0, expected.vRelPartCntPos0);
  EXPECT_FLOAT_EQ(display->PartCntInfo.vRelPartCntPos2, expected.vRelPartCntPos2);
}

// Outside rectangle mode the wizard edits the display's grid over the canvas: next stores it as
// the display's grid image and repaints the compound's coverage preview from it.
TEST_F(ManualMPAdjustRigTest, OutsideRectangleModeTheGridIsStoredAsTheDisplaysGridImage) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId, true, false);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(WaitForAdjustDialog()) << step->exitCode;
  lw::SLWWarpGrid moved;
  {
    lw::SLWManualMPState state;
    ASSERT_NO_FATAL_FAILURE(ReadContentGrid(step, &state, &moved));
    ASSERT_EQ(state.bRectMode, 0);
    EXPECT_EQ(state.handleSets.count, 0) << "no handles outside rectangle mode";
  }
  // The grid squeezed into the canvas's left half.
  for (int32_t i = 0; i < moved.points.Count(); ++i) {
    auto& p = moved.points[i];
    p.Position.X = p.Position.X * 0.5f - 0.25f;
  }
  lw::SLWUMA_GUICtrlData block;
  const SLWManualMPCommand words{kCommandContentGrid, 0, 0, 0, 0};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, kCtrlManualMPCommand, &words, sizeof words), 1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(AppendManualMPGridBlock(&bytes, moved, lw::kWarpGridEditPositions));
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&block, static_cast<uint32_t>(bytes.size()), bytes.data()),
            1);
  ChangeMember(0, &block);
  block.Free();
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;

  SLWDataSetHold hold(&compounds, false, session, kWait);
  const lw::SLWCalibData* display = nullptr;
  const lw::SLWCalibData* compound = nullptr;
  for (const lw::SLWCalibData* r = compounds.calibs.head; r != nullptr; r = r->next)
    (r->compoundID == kCompoundId ? compound : display) = r;
  ASSERT_NE(display, nullptr);
  ASSERT_NE(compound, nullptr);
  lw::SLWWarpGrid stored;
  ASSERT_EQ(lw::ImageToWarpGrid(&display->CamBmp, &stored, moved.viewRatio, moved.viewRatio), 1);
  ASSERT_EQ(stored.points.Count(), moved.points.Count());
  for (int32_t i = 0; i < moved.points.Count(); ++i)
    EXPECT_NEAR(stored.points[i].Position.X, moved.points[i].Position.X, 1e-5) << i;
  // The preview: the left half covered (0.9), the right half the canvas colour.
  const lw::SLWImage& preview = compound->CamBmp;
  ASSERT_EQ(preview.desc.tImage, lw::LW_PF_FLOAT_RGB);
  const cv::Mat plane = lw::PlaneMat(&preview, 0);
  ASSERT_FALSE(plane.empty());
  const cv::Vec3f left = plane.at<cv::Vec3f>(plane.rows / 2, plane.cols / 4);
  const cv::Vec3f right = plane.at<cv::Vec3f>(plane.rows / 2, plane.cols * 3 / 4);
  EXPECT_NEAR(left[0], 0.9f, 1e-6);
  EXPECT_NEAR(right[0], 32.0f / 255, 1e-6);
  EXPECT_NEAR(right[2], 164.0f / 255, 1e-6);
}

}  // namespace
}  // namespace LWRunTimeEnvironement

namespace LWRunTimeEnvironement {
namespace {

// Two displays side by side on the rig's wall, overlapping by 15%: each display's part of the
// content is where the rig puts its image on the wall.
class ManualMPBlendRigTest : public ManualMPAdjustRigTest {
 protected:
  static constexpr size_t kLeft = 0;

  // The output on the rig's other projector, as the fixture starts its own.
  void StartLeftOutput() {
    CLWIAP_DxDisplay p;
    p.view.fFlags = lw::kViewClaimDisplay;
    p.view.tMode = static_cast<int32_t>(lw::kShowVisible | lw::kShowMeasureRefresh);
    p.view.iDisplay = ListedDisplay(kLeft).resID;
    p.dxParam.bgColorPacked = 0xFF000000u;
    int32_t id = -2;
    int error = -1;
    ASSERT_EQ(session->CreateDxDisplayAgent(&p, &resources, false, &id, &error), 1) << error;
    CLWAgent* agent = runtime.deviceAgentRegistry.FindById(id, kWait, &error);
    ASSERT_NE(agent, nullptr);
    runtime.dataSetRegistry.FindByName(agent->name, &leftSet, kWait, nullptr);
    ASSERT_NE(leftSet, nullptr);
  }

  // The wall's x at a projector's column (on its middle row), from the rig's geometry; the
  // projectors look straight at the flat wall, so x follows the column linearly.
  double WallX(size_t projector, double column) {
    const lwos::rig::Intrinsics& in = rig->model().projectors[projector].intrinsics;
    cv::Vec3d a, b;
    const double y = in.height / 2.0;
    EXPECT_TRUE(rig->geometry().ProjectorPixelToSurface(projector, {in.width * 0.25, y}, &a));
    EXPECT_TRUE(rig->geometry().ProjectorPixelToSurface(projector, {in.width * 0.75, y}, &b));
    return a[0] + (b[0] - a[0]) * (column - in.width * 0.25) / (in.width * 0.5);
  }

  // Both displays' records and the compound of both, their parts of the content laid out as the
  // rig lays out their images on the wall (the content spans both images).
  void PlantTwoDisplayCompound() {
    double left[2], right[2];
    for (size_t p : {kLeft, kProjector}) {
      const int w = rig->model().projectors[p].intrinsics.width;
      left[p] = WallX(p, -0.5);
      right[p] = WallX(p, w - 0.5);
      ASSERT_LT(left[p], right[p]) << "the projector's image is not mirrored on the wall";
    }
    const double x0 = std::min(left[0], left[1]), x1 = std::max(right[0], right[1]);
    ASSERT_LT(std::max(left[0], left[1]), std::min(right[0], right[1])) << "no overlap";
    lw::SLWCalibData displays[2];
    for (size_t p : {kLeft, kProjector}) {
      const lw::SLWPartCntInfo part{1, static_cast<float>((left[p] - x0) / (x1 - x0)), 0.0f,
                                    static_cast<float>((right[p] - x0) / (x1 - x0)), 1.0f};
      ASSERT_NO_FATAL_FAILURE(MakeDisplayRecord(p, part, &displays[p]));
    }
    lw::SLWCalibData compound;
    ASSERT_NO_FATAL_FAILURE(
        MakeCompoundRecord({ListedDisplay(kLeft), ListedDisplay(kProjector)}, &compound));
    SLWDataSetHold hold(&compounds, true, session, kWait);
    for (const lw::SLWCalibData& display : displays)
      ASSERT_GE(compounds.WriteLocked(session, kChannelCalibEntry, &display), 0);
    ASSERT_GE(compounds.WriteLocked(session, kChannelCalibEntry, &compound), 0);
    hold.Unlock(true);
  }

  // The value of a display-sized float map's first channel at a projector pixel (pixel centres
  // at whole coordinates), bilinear.
  static double Sample(const cv::Mat& map, const cv::Point2d& at) {
    cv::Mat one;
    cv::getRectSubPix(map, cv::Size(1, 1), cv::Point2f(at), one, CV_32F);
    return one.at<cv::Vec3f>(0, 0)[0];
  }

  CLWDataSet* leftSet = nullptr;
};

// The compound output as the adjustment sets it up: its render features, the overlay and the
// displays' input focus with marker display, the content ratio only without, its colour factors,
// a cleared status, and the background at the compound output's size.
TEST_F(ManualMPAdjustRigTest, TheCompoundOutputTakesTheMethodsRecordAndTheBackgroundAtItsSize) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(PlantCompound());
  {
    SLWDataSetHold hold(&compounds, true, session, kWait);
    lw::SLWCalibData* compound = nullptr;
    lw::FindCalibData(&compounds.calibs, lw::kCalibKindDisplayCompound, kCompoundId, &compound);
    ASSERT_NE(compound, nullptr);
    compound->PrjInfo.rDimW = 320;
    compound->PrjInfo.rDimH = 180;
    compound->colorAdjustment.green = 0.75f;
  }
  struct Case {
    bool markers;
    uint32_t overlay;
    int32_t keepRatio;
    int32_t claim[2];
  };
  size_t opened = 0;
  for (const Case& c : {Case{true, kContentShowOverlay, 0, {1, 7}}, Case{false, 0u, 1, {0, 0}}}) {
    SCOPED_TRACE(c.markers ? "marker display" : "no marker display");
    {
      SLWDataSetHold hold(compoundOutput, true, session, kWait);
      // Change bits the step's own writes do not set.
      const uint32_t dirty = kDxCorrectionsChanged | kDxParamChanged;
      compoundOutput->WriteLocked(session, kChannelStatus.number, &dirty);
    }
    CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId, c.markers);
    ASSERT_NE(step, nullptr);
    ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++opened,
                                    CLWPA_ManualMPAdjust::kInteractionAdjust))
        << step->exitCode;
    {
      SLWDataSetHold hold(compoundOutput, false, session, kWait);
      SLWDxContent* record = nullptr;
      ASSERT_EQ(compoundOutput->ReadLocked(session, kChannelCalibStateAAddress, &record), 1);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->fContent, step->methDesc.fDefRenderFeature | c.overlay);
      EXPECT_EQ(record->bAspectFromCalib, c.keepRatio);
      EXPECT_EQ(record->iUploadParam, 0);
      EXPECT_FLOAT_EQ(record->colorFactors.green, 0.75f);
      EXPECT_EQ(record->tSource, kContentSourcePlanes);
      EXPECT_EQ(record->image.desc.Width, 320);
      EXPECT_EQ(record->image.desc.Height, 180);
      SLWRenderClaim claim;
      ASSERT_EQ(compoundOutput->ReadLocked(session, kChannelRenderClaim, &claim), 1);
      EXPECT_EQ(claim.words[0], c.claim[0]);
      EXPECT_EQ(claim.words[1], c.claim[1]);
      uint32_t status = 1;
      ASSERT_EQ(compoundOutput->ReadLocked(session, kChannelStatus.number, &status), 1);
      EXPECT_EQ(status & (kDxCorrectionsChanged | kDxParamChanged), 0u);
    }
    FrontendWrites(LW_NOTIFY_BACK);
    ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
    EXPECT_EQ(step->exitCode, kErrStepBack);
  }
}

// The wizard asks for the blending of two overlapping displays (rendered by the real output):
// where the rig puts a point of the wall into both images their weights add up to one and each
// display fades out across the overlap; a point only one display reaches keeps its full weight.
// Next stores the weights in the compound. (The output applies blend maps only to content drawn
// through a camera-measured record, which these grid records are not.)
TEST_F(ManualMPBlendRigTest, TwoOverlappingDisplaysWeightsAddUpToOneAcrossTheOverlapOnTheWall) {
  if (rig == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(StartLeftOutput());
  ASSERT_NO_FATAL_FAILURE(PlantTwoDisplayCompound());
  CLWPA_ManualMPAdjust* step = StartAdjust(kCompoundId, false);
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(WaitForAdjustDialog()) << step->exitCode;
  ASSERT_EQ(step->displaySets.size(), 2u);

  lw::SLWUMA_GUICtrlData block;
  const SLWManualMPCommand words{kCommandBlend, 0, 0, 0, 0};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, kCtrlManualMPCommand, &words, sizeof words), 1);
  ChangeMember(0, &block);
  block.Free();
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;

  // The "calculating blending" picture is gone with the blending: both displays refresh their
  // content again as before it.
  for (CLWDataSet* set : {leftSet, displaySet}) {
    SLWDataSetHold hold(set, false, session, kWait);
    SLWDxContent* content = nullptr;
    ASSERT_EQ(set->ReadLocked(session, kChannelCalibStateAAddress, &content), 1);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->fContent & kContentStatic, 0u);
  }
  cv::Mat weights[2];
  {
    SLWDataSetHold hold(&compounds, false, session, kWait);
    lw::SLWCalibData* compound = nullptr;
    lw::FindCalibData(&compounds.calibs, lw::kCalibKindDisplayCompound, kCompoundId, &compound);
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->ScatterCalib.count, 2);
    int i = 0;
    for (const lw::SLWCalibDisplayNode* n = compound->ScatterCalib.head; n != nullptr;
         n = n->next, ++i) {
      const cv::Mat plane = lw::PlaneMat(&n->calibBMP, 0);
      ASSERT_FALSE(plane.empty()) << "display " << i << " has no blend weights";
      weights[i] = plane.clone();
    }
  }
  // Points of the wall across both images, away from their outer edges.
  const lwos::rig::RigGeometry& geometry = rig->geometry();
  double overlapSum = 0, overlapWorst = 0, singleWorst = 0;
  int overlapCount = 0, singleCount = 0;
  double middle[2] = {-1, -1};
  for (double y = -400; y <= 400; y += 200) {
    for (double x = -1780; x <= 1780; x += 10) {
      double w[2] = {0, 0};
      int reached = 0;
      bool nearEdge = false;
      for (size_t p : {kLeft, kProjector}) {
        const lwos::rig::Intrinsics& in = rig->model().projectors[p].intrinsics;
        cv::Point2d pixel;
        if (!geometry.SurfaceToProjector(p, {x, y, 0}, &pixel) || pixel.x < -0.5 ||
            pixel.y < -0.5 || pixel.x > in.width - 0.5 || pixel.y > in.height - 0.5) {
          continue;
        }
        // A display's outermost pixels are where its coverage was cut: not measured.
        nearEdge = nearEdge || pixel.x < 3 || pixel.y < 3 || pixel.x > in.width - 4 ||
                   pixel.y > in.height - 4;
        w[p] = Sample(weights[p], pixel);
        ++reached;
      }
      if (nearEdge) continue;
      const double off = std::abs(w[0] + w[1] - 1.0);
      if (reached == 2) {
        overlapSum += off * off;
        overlapWorst = std::max(overlapWorst, off);
        ++overlapCount;
        if (x == 0 && y == 0) middle[0] = w[0], middle[1] = w[1];
      } else if (reached == 1) {
        singleWorst = std::max(singleWorst, off);
        ++singleCount;
      }
    }
  }
  ASSERT_GT(overlapCount, 50);
  const double overlapRms = std::sqrt(overlapSum / overlapCount);
  std::printf(
      "blending on the rig: over %d wall points in the overlap the two displays' weights add up "
      "to 1 within %.4f RMS (worst %.4f); %d points seen by one display within %.4f; at the "
      "overlap's middle %.3f + %.3f\n",
      overlapCount, overlapRms, overlapWorst, singleCount, singleWorst, middle[0], middle[1]);
  EXPECT_LT(overlapRms, 0.02);
  EXPECT_LT(overlapWorst, 0.1);
  EXPECT_LT(singleWorst, 0.02);
  EXPECT_GT(middle[0], 0.3);
  EXPECT_GT(middle[1], 0.3);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
