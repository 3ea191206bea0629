#pragma once
// The present thread's device on GL: a context shared with the output's window device, current
// on the present thread with the window's surface, that blits a queued buffer over the back
// buffer and swaps. X11 gives no raster position, so the raster reading always fails (the thread
// then presents without polling).
#include <cstdint>
#include <memory>

#include "core/output/render/present_queue.h"

namespace lw {

class SLWGlDevice;

// Null for an offscreen device or when no shared context can be made.
std::shared_ptr<SLWPresentDevice> MakeGlPresentDevice(SLWGlDevice* device);

// Called on a present thread just before each swap, its context current with the frame in the
// back buffer of width x height (tests read the frame back there). Process-wide; null: none.
using GlPresentHook = void (*)(int32_t width, int32_t height);
void SetGlPresentHook(GlPresentHook hook);

}  // namespace lw
