/*
 * Gets a display's size by sending its agent a request and checking the answer; the link variant
 * only finds the agent and passes it on. On failure *width and *height stay unwritten.
 */
#include "core/steps/frame/output_rect.h"

#include "core/runtime/base/request_block.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNoAgent = 25;
constexpr int kErrNoAnswer = 59;
constexpr int32_t AM_GET_OUTPUT_RECT = 27;

}  // namespace

int AskOutputRect(CLWAgent* asker, CLWInterOb* displayLink, int32_t* width, int32_t* height,
                  int* error) {
  // A null link becomes a null display, which the callee reports as error 25.
  CLWAgent* display = displayLink != nullptr ? displayLink->LockedDataSetOwner() : nullptr;
  return AskAgentOutputRect(asker, display, width, height, error);
}

int AskAgentOutputRect(CLWAgent* asker, CLWAgent* display, int32_t* width, int32_t* height,
                       int* error) {
  if (display == nullptr) return StepFailure(error, kErrNoAgent);
  // The rectangle {x, y, width, height} comes back in the block's first four words.
  lw::SLWAgentRequest block;
  lw::InitRequestBlock(&block);
  // The asker's own timeout goes with the request, so asker must not be null.
  if (CLWAgent::SendRequest(display, AM_GET_OUTPUT_RECT, &block, asker->timeout) != 1)
    return StepFailure(error, kErrNoAnswer);
  const auto w = static_cast<int32_t>(block.body[2]);
  const auto h = static_cast<int32_t>(block.body[3]);
  // An answer of {0, 0, 256, 0} fails here, so callers receive sizes of at least 1.
  if (w < 1 || h < 1) return StepFailure(error, kErrNoAnswer);
  *width = w;
  *height = h;
  return 1;
}

}  // namespace LWRunTimeEnvironement
