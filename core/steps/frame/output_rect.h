#pragma once
// The size of a display output as its agent answers AM_GET_OUTPUT_RECT, which a measuring step
// asks before it lays out what it shows.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/subscription_link.h"

namespace LWRunTimeEnvironement {

// Asks the owner of the display data set behind displayLink for its output rectangle, waiting
// for the answer. 1 with *width and *height; -1 with error 25 when the display has no agent, 59
// when it does not answer or answers an empty rectangle.
int AskOutputRect(CLWAgent* asker, CLWInterOb* displayLink, int32_t* width, int32_t* height,
                  int* error);
// The same of the display output agent itself.
int AskAgentOutputRect(CLWAgent* asker, CLWAgent* display, int32_t* width, int32_t* height,
                       int* error);

}  // namespace LWRunTimeEnvironement
