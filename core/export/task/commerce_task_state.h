#pragma once
// The working state of the export task agent and its progress: the task moves the progress
// record of its scheduler's data set and, for a task of the process interface, the host's
// percentage. The agent runs Init from its constructor and from its release hook.
#include <cstdint>

#include "core/agents/entity.h"
#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement {

inline constexpr int kCommerceTaskNameLength = 72;

struct SLWCalibCommerceTaskState {
  // Progress flags.
  static constexpr uint32_t kReportsProgress = 0x1;            // into the progress record
  static constexpr uint32_t kReportsToProcessInterface = 0x2;  // into the host's header

  int32_t idOwnerAgent;  // -1 none
  uint32_t fProgress;
  char name[kCommerceTaskNameLength];

  SLWCalibCommerceTaskState() { Init(); }
  // Owner -1, progress flags cleared, name empty.
  void Init();

  // Position back to 0 through progressLink when the task reports progress (no write and nobody
  // woken when it is 0 already); the host's percentage to 0 when it reports there.
  void ResetProgress(CLWEntity* agent, CLWInterOb* progressLink) const;
  // Position moved by delta, limited by bound in the direction of delta (at most the bound for a
  // positive delta, at least the bound otherwise; a negative bound counts as 0), then lowered to
  // the record's maximum; written back unless unchanged. delta and bound also go to the host
  // when the task reports there.
  void AdvanceProgress(CLWEntity* agent, CLWInterOb* progressLink, int32_t delta,
                       int32_t bound) const;
};

}  // namespace LWRunTimeEnvironement
