#pragma once
// The data sets of the calibration export:
//   CLWDS_CalibCommerce (the export scheduler's name): the export request, a command pair and
//     the export's progress;
//   CLWDS_CalibCommerceTask (a task agent's name): the task's request, the calibration sets it
//     exports and the summary of their content spaces;
//   CLWDS_CalibCommerceTaskHlp ("<task>_HLP"): the task's own command pair and progress, kept
//     apart from its request data.
// Any agent may write; there is no status word.
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/content_space_info.h"
#include "core/runtime/records/session_progress_record.h"

namespace LWRunTimeEnvironement {

inline constexpr LWDataSetChannel kChannelExportRequest = 81;
inline constexpr LWDataSetChannel kChannelExportRequestAddress = 82;
inline constexpr LWDataSetChannel kChannelTaskCalibSets = 177;
inline constexpr LWDataSetChannel kChannelTaskCalibSetsAddress = 178;

class CLWDS_CalibCommerce : public CLWDataSet {
 public:
  lw::SLWUMA_GUICtrlData request;
  SLWCommandPair command;
  lw::SLWSessionProgress progress;

  CLWDS_CalibCommerce() { type = kDataSetTypeCalibCommerce; }
  ~CLWDS_CalibCommerce() override { request.Free(); }

  int OnCreate(CLWParam* param) override;
  // Frees the request; command pair and progress back to their defaults.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_CalibCommerceTask : public CLWDataSet {
 public:
  lw::SLWUMA_GUICtrlData request;
  lw::SLWCalibSetList calibSets;
  lw::SLWContentSpaceInfoList contentSpaces;

  CLWDS_CalibCommerceTask() { type = kDataSetTypeCalibCommerceTask; }
  ~CLWDS_CalibCommerceTask() override { request.Free(); }

  // Frees the request, the calibration sets (header words 0) and the content spaces.
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  // A channel the class does not serve answers 0 here, not -1.
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

class CLWDS_CalibCommerceTaskHlp : public CLWDataSet {
 public:
  SLWCommandPair command;
  lw::SLWSessionProgress progress;

  CLWDS_CalibCommerceTaskHlp() { type = kDataSetTypeCalibCommerceTaskHlp; }

  int OnCreate(CLWParam* param) override;
  int OnRelease() override;
  int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader) override;
  int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer) override;
};

}  // namespace LWRunTimeEnvironement
