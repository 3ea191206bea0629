#pragma once
// How a presentation scheduler sets up a display output it has just been given: the view words
// it asks for into the output's view record, and its Direct3D parameters, written so that the
// output takes them before the scheduler goes on.
#include "core/agents/dx_display_param.h"
#include "core/agents/interface_agent_params.h"

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWDataSet;

struct SLWDisplayOutputSetup {
  // Bits 0x2 and 0x8 of the mode word and bit 0x2 of the flags are always taken from here.
  SLWInitialView view;
  // The view mode words (the last two) from view too; else they are cleared.
  bool viewWordsFromSetup = false;
  // Whoever rendered into the output before lets go of it.
  bool clearRenderClaim = false;
  // Null for an output that takes none (the setup then fails).
  const lw::SLWDxDisplayParam* dxParam = nullptr;
};

// Sets up the output data set for agent under an exclusive hold, and returns once the output has
// taken the change. 1, or 0 when it could not be locked or written.
int ConfigureDisplayOutput(CLWAgent* agent, CLWDataSet* set, const SLWDisplayOutputSetup& setup);

}  // namespace LWRunTimeEnvironement
