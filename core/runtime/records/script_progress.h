#pragma once
// The script host's published state: which script is loaded, how far it ran and how its last
// task ended, and the command record a front end sends it (the init content of control type 66).
#include <cstdint>

namespace LWRunTimeEnvironement {
class CLWInterOb;
class CLWSWS_XmlScriptNode;
}  // namespace LWRunTimeEnvironement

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

  // The operations of the running script host, which publish every change into channel 200 of
  // the host's data set through pLink. They belong to the script host's library (lw_scripting,
  // core/scripting/script_progress_ops.cpp), the only one that calls them.
  //
  // Starts a record after a load: 1 (and bActive) when there is anything to report (tasks, a
  // path or a text such as the parse error), else the inactive record is published and 0.
  int Begin(int32_t steps, const char* path, LWRunTimeEnvironement::CLWInterOb* link,
            uint32_t lockTimeout, const char16_t* message, int32_t loadError);
  // Task index begins: its start tag becomes the text. 1 (nothing published when index is the
  // current one); 0 when not active or finished.
  int SetStep(int32_t index, const LWRunTimeEnvironement::CLWSWS_XmlScriptNode* task);
  // Records the pending task's result. 1; 0 when not active or finished.
  int EndStep(int32_t taskOutcome, int32_t taskCode);
  // The script ended with code. 1; 0 when not active or finished.
  int Finish(int32_t endCode);
  // Stamps the record (local time, a strictly increasing FILETIME) and writes it through the
  // link. 1 when written.
  int Publish();
};

// One entry of the script history (control type 65), little-endian.
inline constexpr uint32_t kScriptHistoryEntryBytes = 2368;
inline constexpr int32_t kScriptHistoryEntries = 100;

struct SLWSWS_ScriptCommand {
  int32_t command;  // 1 start a script, 2 abort the running one
  char scriptPath[260];
};
static_assert(sizeof(SLWSWS_ScriptCommand) == 264);

}  // namespace lw
