#pragma once
// The data sets of the 3D-model treating scheduler:
//   CLWDS_3DModelTreatingData (the scheduler's name): treatment parameters, command pairs,
//     progress, start block, content spaces and the per-display view assignments, plus the
//     treatment phase the front end shows, derived from the scheduler's workflow step;
//   CLWDS_3DModelTreatingExchange ("<scheduler>_EXCHANGE"): the model mesh and the
//     calibration-set content the treatment works on, kept apart because they can be large.
// Any agent may write every channel; there is no status word.
#include <cstdint>

#include "core/agents/agent_status.h"
#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/records/calib_set_content.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/runtime/records/content_space_info.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/runtime/records/session_progress_record.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelModelTreatParam = 187;
inline constexpr LWDataSetChannel kChannelModelMode = 188;
inline constexpr LWDataSetChannel kChannelModelMesh = 189;
inline constexpr LWDataSetChannel kChannelModelMeshAddress = 190;
inline constexpr LWDataSetChannel kChannelCalibSetContent = 191;
inline constexpr LWDataSetChannel kChannelCalibSetContentAddress = 192;
inline constexpr LWDataSetChannel kChannelTreatmentPhase = 204;
inline constexpr LWDataSetChannel kChannelViewAssignments = 205;
inline constexpr LWDataSetChannel kChannelViewAssignmentsAddress = 206;

inline constexpr int32_t kAgentType3DModelTreating = 19;

// {phase, value, count} of channel 204.
struct SLWTreatmentPhase {
  int32_t phase = 6;  // 6 unknown owner, 0 inactive, 1..5 the workflow's stages
  int32_t value = 0;
  int32_t count = 0;
};

using ValueIdList = lw::SLWArray<int32_t>;
using ViewAssignmentArray = lw::SLWArray<lw::SLWViewAssignment>;

class CLWDS_3DModelTreatingData : public CLWDataSet {
 public:
  lw::SLW3DModelTreatParam treatParam;
  int32_t modelMode = 0;
  lw::SLWSessionStart sessionStart;
  ValueIdList values;
  lw::SLWContentSpaceInfoList contentSpaces;
  ViewAssignmentArray views;
  lw::SLWSessionProgress progress;
  SLWCommandPair commands[2];

  CLWDS_3DModelTreatingData();

  int OnCreate(CLWParam* param) override;
  // Frees every array and restores every default.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;

  // The phase of the owner's workflow: {6, 0, 0} when the owner has no status record of a
  // 3D-model treating scheduler in the agent registry (or the registry cannot be read), {0, 0,
  // 0} while it is not active, else by its step: 1 → {1, 0, 0}; 2..12 → {2, step - 1, 12}; 13 →
  // {3, 0, 0}; 14..18 → {4, position, maximum} of the progress; 19, 20 → {5, step - 18, 2};
  // others {0, 0, 0}. Takes the registry's lock shared while the caller holds this data set's.
  SLWTreatmentPhase ReadTreatmentPhase() const;
};

class CLWDS_3DModelTreatingExchange : public CLWDataSet {
 public:
  lw::SLWModelMesh mesh;
  lw::SLWCalibSetContent content;

  CLWDS_3DModelTreatingExchange() { type = kDataSetType3DModelTreatingExchange; }

  // Frees the mesh and the calibration-set content.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement
