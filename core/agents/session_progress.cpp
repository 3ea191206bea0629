#include "core/agents/session_progress.h"

#include <algorithm>
#include <limits>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/runtime_services.h"
#include "core/runtime/records/session_progress_record.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kLockWrite = 2;
constexpr int32_t kMirroredResetStep = 1;

bool ReportsIntoDataSet(const lw::SLWSessionStart& start) {
  return (start.fOptions & kSessionOptionReportProgress) != 0;
}

bool MirrorsFor(const lw::SLWSessionStart& start, const SLWProgressForm& form) {
  return form.bMirrors && start.tOrigin == kSessionOriginProcessInterface;
}

template <typename Next>
void UpdatePosition(CLWEntity* scheduler, CLWInterOb* progressLink, Next next) {
  UpdateProgressPosition(progressLink, scheduler->timeout, next);
}

}  // namespace

int32_t UpdateProgressPosition(CLWInterOb* progressLink, uint32_t timeout,
                               const std::function<int32_t(const lw::SLWSessionProgress&)>& next) {
  SLWLinkHold progressHold;
  if (progressLink == nullptr || progressHold.Lock(progressLink, kLockWrite, timeout) != 1)
    return -1;
  // A link that does not hold the data set reads nothing: the record stays zero.
  lw::SLWSessionProgress record{0, 0, 0, 0};
  progressLink->Read(kChannelProgress, &record);
  const int32_t position = next(record);
  if (position == record.position) {
    progressLink->DiscardNotify();
  } else {
    record.position = position;
    progressLink->Write(kChannelProgress, &record);
  }
  return position;
}

int32_t NextProgressPosition(ELWProgressRule rule, int32_t current, int32_t maximum, int32_t step,
                             int32_t limit) {
  // Taken wide: the record comes from another agent and the step from the workflow.
  int64_t next = int64_t{current} + step;
  if (rule == ELWProgressRule::kCapAlways || step > 0) {
    next = std::min<int64_t>(next, limit);
  } else {
    next = std::max<int64_t>(next, limit);
  }
  next = std::min<int64_t>(next, maximum);
  return static_cast<int32_t>(std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

void ResetSessionProgress(CLWEntity* scheduler, CLWInterOb* progressLink,
                          const lw::SLWSessionStart& start, const SLWProgressForm& form) {
  if (scheduler == nullptr) return;
  if (ReportsIntoDataSet(start)) {
    UpdatePosition(scheduler, progressLink, [](const lw::SLWSessionProgress&) { return 0; });
  }
  if (scheduler->core != nullptr && MirrorsFor(start, form)) {
    SetHostProgress(scheduler->core, scheduler->timeout, kMirroredResetStep, 0);
  }
}

void AdvanceSessionProgress(CLWEntity* scheduler, CLWInterOb* progressLink,
                            const lw::SLWSessionStart& start, const SLWProgressForm& form,
                            int32_t step, int32_t limit) {
  if (scheduler == nullptr || !form.bAdvances) return;
  if (form.rule == ELWProgressRule::kFloorIgnoringZeroStep && step == 0) return;
  if (form.rule == ELWProgressRule::kFloorFromZero) limit = std::max(limit, 0);
  if (ReportsIntoDataSet(start)) {
    UpdatePosition(scheduler, progressLink, [&](const lw::SLWSessionProgress& record) {
      return NextProgressPosition(form.rule, record.position, record.maximum, step, limit);
    });
  }
  if (scheduler->core != nullptr && MirrorsFor(start, form)) {
    AddHostPercent(scheduler->core, limit, step, scheduler->timeout);
  }
}

}  // namespace LWRunTimeEnvironement
