#pragma once
// The present thread's device on GL: a context shared with the output's window device, current
// on the present thread with the window's surface, that blits a queued buffer over the back
// buffer and swaps. X11 gives no raster position, so the raster reading always fails (the thread
// then presents without polling).
#include <memory>

#include "core/output/present_queue.h"

namespace lw {

class SLWGlDevice;

// Null for an offscreen device or when no shared context can be made.
std::shared_ptr<SLWPresentDevice> MakeGlPresentDevice(SLWGlDevice* device);

}  // namespace lw
