#pragma once
// Small routines the display-warping manager hands to or asks of the graphics drivers' own
// libraries.
namespace lw {

// 1 when the vendor driver interface that the display-warping manager queries can be loaded and
// reports its driver version. That interface exists only on the desktop system the core came
// from; on Linux there is none, so the answer is always 0.
int IsNvApiAvailable();

// Frees the block held by *variable (allocated with malloc by the caller's side) and sets the
// variable to null; a null variable or a variable holding null does nothing. This is the
// memory-release callback handed to the display library.
void FreeAndClear(void** variable);

}  // namespace lw
