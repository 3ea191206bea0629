#pragma once
// CLWPA_3DModelComputation, the computation of the 3D-model treatment: from the imported model
// and the pose of every display of a calibration set, each display's correction. Display by
// display the model is rendered as the display sees it (by a display output, image job 9); from
// that rendering come the display's coverage mask, its mesh, its 3D position map and its content
// coordinates; the maps go to the core that drives the display, mesh and mask into files beside
// the display's pose file. Then, display by display, the meshes of all displays are rendered into
// its view, and the overlaps give its soft-edge blend, sent to its core or written as a file.
//
// The work runs as a step machine of short rounds: a round that goes back to an earlier workflow
// step posts itself message 95, so that other messages are served between displays.
#include <cstdint>
#include <string>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/overlap_order.h"
#include "core/imaging/records/calib_set_content.h"
#include "core/imaging/records/intrinsic_chessboard.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/pose_record.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

inline constexpr int32_t AM_NEXT_ROUND = 95;

class CLWPA_3DModelComputation : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 50;
  // Modes.
  static constexpr int32_t kModeAll = 1;
  static constexpr int32_t kModeInteractive = 2;
  // Workflow steps (0 start, 1..11 the batch, 12 the interactive update).
  static constexpr int32_t kStart = 0;
  static constexpr int32_t kWarp = 1;
  static constexpr int32_t kNextWarp = 2;
  static constexpr int32_t kPrepareBlend = 3;
  static constexpr int32_t kCoverage = 4;
  static constexpr int32_t kNextCoverage = 5;
  static constexpr int32_t kOverlaps = 6;
  static constexpr int32_t kAccumulate = 7;
  static constexpr int32_t kNextPlane = 8;
  static constexpr int32_t kFinishBlend = 9;
  static constexpr int32_t kDeliverBlend = 10;
  static constexpr int32_t kNextBlend = 11;
  static constexpr int32_t kInteractive = 12;
  // Treatment option bits (the treatment parameters' flag word).
  static constexpr uint32_t kOptTextureMap = 1u << 0;
  static constexpr uint32_t kOptDisplacement = 1u << 1;
  static constexpr uint32_t kOptPositionMap = 1u << 2;
  static constexpr uint32_t kOptFillHoles = 1u << 4;
  static constexpr uint32_t kOptBands = 1u << 5;
  static constexpr uint32_t kOptPostProcessBlend = 1u << 6;
  static constexpr uint32_t kOptObserver = 1u << 7;
  static constexpr uint32_t kOptBlankMaps = 1u << 8;
  // The interactive mode's dialog: the set's displays with their intrinsics (control type 46,
  // the exchange's channel 192).
  static constexpr int32_t kInteractionIntrinsics = 43;
  // Flag of a display entry: its intrinsics were changed.
  static constexpr int32_t kEntryLensChanged = 0x1;

  CLWDataSet* pRenderSet = nullptr;
  CLWInterOb* pRenderLink = nullptr;
  CLWDataSet* pExchangeSet = nullptr;
  CLWInterOb* pExchangeLink = nullptr;
  CLWDataSet* pNetworkSet = nullptr;
  CLWInterOb* pNetworkLink = nullptr;
  int32_t tMode = 0;
  lw::SLWCalibSetContent content;  // the copy the step works on, written back on success
  lw::SLW3DModelTreatParam treatParam;
  lw::SLWModel3DOptions options;  // ProcessOptions/Model3D, taken at the start
  int32_t qDisplays = 0;
  int32_t iDisplay = 0;
  int32_t jDisplay = 0;
  int32_t iPlane = 0;
  int32_t iOwnPlane = -1;
  int32_t progressIncrement = 0;
  float margins[4] = {};
  // Output names of each display (pose file path + ".mesh", ".mask", ".blend"; empty when not
  // written).
  struct Outputs {
    std::string mesh, mask, blend;
  };
  std::vector<Outputs> outputs;
  // The blend phase's images: K the rendering, P the coverage planes, A the accumulator, N the
  // region codes, S the display's blend (two planes), L its mask, M the displacement map.
  lw::SLWImage K, P, A, N, S, L, M;
  lw::SLWOverlapOrder order;
  uint32_t renderTimeout = 60000;  // ms a rendering may take
  // The interactive mode's displays waiting for their update, the newest last.
  lw::SLWArray<lw::SLWIntrinsicDisplayEntry> pending;

  CLWPA_3DModelComputation();
  ~CLWPA_3DModelComputation() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter) override;
  int RestoreSettings(bool inCycle) override;
  void ReleaseRun() override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  int OnAnswer(int32_t notify, int* error) override;

 private:
  int StartStep(int* error);
  // Runs the workflow steps from the current one until a row loops back (message 95 posted, 1)
  // or the work ends (0) or fails (-1).
  int RunMachine(int* error);
  int Loop(int32_t step, int* error);
  lw::SLWCalibSetDisplay* DisplayAt(int32_t index) const;
  static bool HasValidPose(const lw::SLWCalibSetDisplay* d);
  int WarpDisplay(int* error);
  // The observer a display's texture coordinates are seen through: the pose of the content
  // space "<display> @ <core>", when the treatment asks for one and that space has a valid pose.
  bool FindObserver(const lw::SLWCalibSetDisplay& d, lw::SLWPoseRecord* observer) const;
  int PrepareBlend(int* error);
  int AddCoverage(int* error);
  int AnalyseOverlaps(int* error);
  int AccumulatePlane(int* error);
  int FinishBlend(int* error);
  int DeliverBlend(int* error);
  int SendMap(int32_t kind, const lw::SLWCalibSetDisplay& d, const lw::SLWImage& map,
              int* error);
  int WriteContentBack();
  // The interactive mode: the dialog opened, the last pending display updated (its lens,
  // pose and displacement recomputed, its texture coordinates rendered again and sent, the
  // record written into the exchange's set).
  int OpenIntrinsicsDialog(int* error);
  int UpdatePendingDisplay(int* error);
  int UpdateDisplayLens(lw::SLWCalibSetDisplay* d, const lw::SLWIntrinsicDisplayEntry& entry,
                        int* error);
  int WriteDisplayBack(const lw::SLWCalibSetDisplay& d, int* error);
  CLWAgent* Renderer() const;
};

}  // namespace LWRunTimeEnvironement
