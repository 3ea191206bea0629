// A cursor file ("res/virtual.cur"), as the desktop grabber reads it: the image it gives has
// the size it says, within the reader's limits, and the hotspot lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/input/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lw::SLWCursorImage image;
  const int read = lw::ParseCursorFile(data, size, &image);
  if (read == 0) {
    if (image.width != 0 || !image.bgra.empty()) std::abort();
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > lw::kMaxCursorSide ||
      image.height > lw::kMaxCursorSide) {
    std::abort();
  }
  if (image.bgra.size() != static_cast<size_t>(image.width) * image.height * 4) std::abort();
  if (image.hotspotX < 0 || image.hotspotX >= image.width || image.hotspotY < 0 ||
      image.hotspotY >= image.height) {
    std::abort();
  }
  return 0;
}
