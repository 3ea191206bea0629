#pragma once
// One step of the progress picture handed to a display: the display's content record taken
// from its data set (or through a subscription link to it) under the exclusive lock, the next
// stage drawn into its image, and the change handed over so that the display agent redraws.
#include "core/imaging/images/progress_images.h"

namespace lw {

// Draws the next step (with text, the notification picture first) into the image of the
// target's content record (channel 113) and releases the target with notification. 1; 0 for a
// state that is not ready, a target that is neither a data set nor a link, a data set that is not
// started or that another agent holds exclusively (at once, without waiting), a lock not had
// within the state's time-out, no record, or a failed drawing (the subscribers then not told).
int UpdateProgressImage(SLWProgressState* state, const char* text);

// The name the calibration steps advance their progress pictures by.
inline int AdvanceProgressNotifyImage(SLWProgressState* state, const char* text) {
  return UpdateProgressImage(state, text);
}

}  // namespace lw
