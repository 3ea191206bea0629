#pragma once
// The network calibration's own output on this PC: the window that shows the run's progress
// pictures. Its placement is fixed at every run's start from this PC's output displays, and the
// display it opens on is chosen when the output is made: never the one that shows the front
// end's window while another can be had. Nothing here locks or creates an agent: the session
// does.
#include <cstdint>

#include "core/agents/interface_agent_params.h"
#include "core/runtime/records/calibration_defaults.h"

namespace LWRunTimeEnvironement {

// The size of the progress window.
inline constexpr int32_t kLocalOutputWidth = 640;
inline constexpr int32_t kLocalOutputHeight = 480;

// The window's placement for a run over this PC's output displays (count records; those in use
// are present): with fewer than two in use, mode 8 and centred on the first in use (its width
// less the window's, halved; 0 without one), otherwise mode 3 at offset 0; the words are
// {mode, 2, -1, offset, 0, 640, 480, 0, 0}, the display still to be chosen (-1).
SLWInitialView LocalOutputPlacement(const lw::SLWDeviceInfo* displays, int32_t count);

// The position of the display the output opens on: the first in use whose monitor is not the
// front end's (frontMonitor, 0 without a window); without a monitor or such a display the last
// record. -1 when there are none.
int32_t ChooseLocalOutputDisplay(const lw::SLWDeviceInfo* displays, int32_t count,
                                 uint32_t frontMonitor);

// The stages the progress pictures of a run count: in a run that writes display pose files the
// display nodes and 2, otherwise the cores in use, twice the display nodes and 3.
int32_t ProgressStageCount(bool displayPoses, int32_t coresInUse, int32_t displayNodes);

}  // namespace LWRunTimeEnvironement
