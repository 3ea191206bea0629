#pragma once
// The interactive stages of the network calibration each run as a step agent of the session:
// the session's process agents are stopped, the stage's agent made and linked to the session
// (its message 48 reaches the session), and the process agents started again; the session then
// waits for the agent's end. A stage that is not interactive is done at once without an agent.
// Each stage names its own error for each of the four points at which the start can fail.
#include <cstdint>
#include <functional>

namespace LWRunTimeEnvironement {

class CLWAgent;

// The errors of a stage's start: its process agents not stopped, its agent not made, not linked,
// the process agents not started again. 0: the failure has no error number.
struct SLWStepAgentErrors {
  int stop = 0;
  int create = 0;
  int link = 0;
  int start = 0;
};

inline constexpr SLWStepAgentErrors kChoiceAgentErrors{44, 29, 43, 51};    // choices, parameters
inline constexpr SLWStepAgentErrors kCoreCalibAgentErrors{44, 51, 43, 52};  // a core's calibration
inline constexpr SLWStepAgentErrors kManualAgentErrors{54, 29, 43, 2};      // manual adjustment
inline constexpr SLWStepAgentErrors kCorrectionAgentErrors{65, 29, 62, 51};  // correction preview

// The four points of a start, as the session does them.
struct SLWStepAgentStart {
  std::function<int()> stopAll;                         // 1 stopped
  std::function<int(CLWAgent** agent, int* error)> create;  // 1 made
  std::function<int(CLWAgent* agent)> link;             // 1 linked
  std::function<int()> startAll;                        // 1 started
};

// Starts a stage's agent: without interaction (and unless the stage always shows its agent) the
// stage is done, 1 with *out 1 and nothing stopped or made; otherwise 0 with *out 0 when the
// agent runs (the session waits for its end), or -1 with *out the stage's error for the point
// that failed.
int StartNetStepAgent(bool interactive, const SLWStepAgentErrors& errors,
                      const SLWStepAgentStart& start, int* out);

}  // namespace LWRunTimeEnvironement
