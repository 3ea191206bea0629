#include "core/export/task/commerce_task_state.h"

#include <algorithm>

#include "core/agents/agent_status.h"
#include "core/agents/session_progress.h"

namespace LWRunTimeEnvironement {
namespace {

// The task moves its progress by the rule of the sessions that floor a step at its limit, and
// mirrors into the host like them.
constexpr SLWProgressForm kCommerceTaskProgress{true, ELWProgressRule::kFloorFromZero, true};

lw::SLWSessionStart StartOf(uint32_t flags) {
  lw::SLWSessionStart start;
  if ((flags & SLWCalibCommerceTaskState::kReportsProgress) != 0) {
    start.fOptions = kSessionOptionReportProgress;
  }
  if ((flags & SLWCalibCommerceTaskState::kReportsToProcessInterface) != 0) {
    start.tOrigin = kSessionOriginProcessInterface;
  }
  return start;
}

}  // namespace

void SLWCalibCommerceTaskState::Init() {
  idOwnerAgent = -1;
  fProgress = 0;
  std::fill(std::begin(name), std::end(name), '\0');
}

void SLWCalibCommerceTaskState::ResetProgress(CLWEntity* agent, CLWInterOb* progressLink) const {
  ResetSessionProgress(agent, progressLink, StartOf(fProgress), kCommerceTaskProgress);
}

void SLWCalibCommerceTaskState::AdvanceProgress(CLWEntity* agent, CLWInterOb* progressLink,
                                                int32_t delta, int32_t bound) const {
  AdvanceSessionProgress(agent, progressLink, StartOf(fProgress), kCommerceTaskProgress, delta,
                         bound);
}

}  // namespace LWRunTimeEnvironement
