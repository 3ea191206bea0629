#pragma once
// The front end's view of one capture-card input: the 864-byte item that the work buffer of a
// media-control block (control type 11) carries per input entry.
#include <cstdint>

#include "core/runtime/capture/img_media_ctrl.h"

namespace lw {

inline constexpr uint32_t kCaptureInputItemSize = 864;

// The input word, its three signal values and its image format's name (all empty for an entry
// not set up), then the four control-state blocks. Of the name's 32 bytes only the text and
// its terminator are written. Nothing happens without item or entry.
void CaptureInputEntryToCtrlItem(const SLWCaptureInputEntry* entry, uint8_t* item);

}  // namespace lw
