#pragma once
// The script host's published state: which script is loaded, how far it ran and how its last
// task ended, and the command record a front end sends it (the init content of control type 66).
#include <cstdint>

namespace LWRunTimeEnvironement {
class CLWInterOb;
}

namespace lw {

struct SLWSWS_ScriptProgress {
  int32_t bActive;
  int32_t errLoad;
  int32_t bFinished;
  int32_t qSteps;
  char scriptPath[260];
  int32_t bStepPending;
  int32_t iStep;  // -1 before the first task
  int32_t outcome;
  int32_t code;
  char16_t text[1024];
  uint16_t localTime[8];  // year, month, weekday, day, hour, minute, second, millisecond
  uint64_t stamp;         // 100 ns units, strictly increasing
  LWRunTimeEnvironement::CLWInterOb* pLink;  // the host's link to its own data set
  uint32_t timeout;                          // ms, 0xFFFFFFFF infinite

  SLWSWS_ScriptProgress() { Reset(); }
  // All zero, iStep -1, timeout infinite.
  void Reset();
};

struct SLWSWS_ScriptCommand {
  int32_t command;  // 1 start a script, 2 abort the running one
  char scriptPath[260];
};
static_assert(sizeof(SLWSWS_ScriptCommand) == 264);

}  // namespace lw
