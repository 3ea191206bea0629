#pragma once
// Screenshot of a display window's client area into a bitmap file. It sits with the images
// because it builds an image and writes it with their bitmap writer; the window record and the
// read-back of the pixels come from the layers below.
#include "core/runtime/display/display_window.h"

namespace lw {

// 0 when the name is empty or the window has no handle; -1 when the image or the read-back
// fails; otherwise the bitmap writer's result (1 written). The size is the platform's client
// size, else the record's; the file holds a 32-bit top-down picture of the client area. For a
// window that GL renders into it is the back buffer (the frame being drawn, or between frames the
// one last shown), not what the X server shows.
int SaveWindowScreenshot(const SLWDisplayWindow* window, const char* fileName);

}  // namespace lw
