#pragma once
// What a waited behaviour request hands over to the core, so that a sender whose time-out ends
// leaves nothing of its own behind in the core: the completion with its event (held by both
// sides, deleted by the last to let go) and the core's own copies of the request's blocks (the
// serving side reads and writes only these; the sender copies the results into its blocks once
// answered). A request whose completion is no hand-over (the core's own, on a stack) is answered
// as before.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/files/atomic_file.h"

namespace LWRunTimeEnvironement {

struct SLWRequestHandOver {
  lw::SLWCompletion completion;  // tag marks a hand-over, payload is this object
  std::atomic<int32_t> holders{2};
  int32_t error = 0;            // stored before the signal: 23 when the core stopped before serving
  int32_t cause = 0;            // stored before the signal: why a served request failed, if known
  std::vector<uint8_t> input;   // the caller's input block (memory loads, texts)
  std::vector<uint8_t> output;  // room for the answer (memory saves, texts, sizes)
  lw::SLWUMA_GUICtrlData block{};        // the caller's control-data block (changes, id lists)
  AgentIdArray ids;                      // the caller's agent list (message relay)
  FILE* file = nullptr;                  // a stream the core owns, closed once served
  std::unique_ptr<lw::AtomicFile> save;  // a save's temporary: replaces the target when served

  SLWRequestHandOver();
  SLWRequestHandOver(const SLWRequestHandOver&) = delete;
  SLWRequestHandOver& operator=(const SLWRequestHandOver&) = delete;
  ~SLWRequestHandOver();

  // Makes the completion (event, time-out); false when the event cannot be made.
  bool Create(uint32_t timeout);
  // The hand-over whose completion this is, or null.
  static SLWRequestHandOver* Of(const lw::SLWCompletion* completion);
  // Lets go of one side's hold; the last one deletes the object.
  void Release();
  // The serving side's end: commits or drops a save's temporary, closes the own stream; a commit
  // or close that fails turns the result into -1 with its cause.
  int32_t Finish(int32_t result);
  // Whether stream is the core's own temporary of a save, which replaces the target only once
  // the request succeeded.
  bool OwnsSaveStream(const FILE* stream) const;
};

// Stores the result of a served request in its completion and signals it; a hand-over is then
// let go of by the serving side, and its sender learns the cause of a failure (an error number,
// 0 when the server knows none). The request's completion field is cleared. Nothing without a
// completion.
void AnswerBehaviourRequest(SLWUMA_BehaviourRequest* request, int32_t result, int32_t cause = 0);
// Answers a request that will not be served because the core stops: result -1, and error 23
// for a hand-over's sender.
void AnswerStoppedRequest(SLWUMA_BehaviourRequest* request);

}  // namespace LWRunTimeEnvironement
