#pragma once
// The small reader of cursor files (".cur") the desktop grabber draws when the system gives it
// no cursor image: the first image of the file (device-independent bitmap with its AND mask, 1,
// 4, 8, 24 or 32 bits per pixel) as 32-bit BGRA with straight alpha, and its hotspot. Cursor
// files come from outside: every size and offset is checked against the bytes there are.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lw {

inline constexpr int32_t kMaxCursorSide = 256;
inline constexpr size_t kMaxCursorFileBytes = 1 << 20;

struct SLWCursorImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t hotspotX = 0;
  int32_t hotspotY = 0;
  std::vector<uint8_t> bgra;  // width x height x 4, top row first
};

// 1 read, 0 when the bytes are no cursor this reader takes (the image is then empty).
int ParseCursorFile(const uint8_t* bytes, size_t size, SLWCursorImage* image);
// The image as a cursor file of one 32-bit image with an empty mask (the form the reader's
// seeds and tests start from). Empty for an image the reader would not take.
std::vector<uint8_t> EncodeCursorFile(const SLWCursorImage& image);
// The file at path (a regular file of at most kMaxCursorFileBytes): 1, 0.
int ReadCursorFile(const char* path, SLWCursorImage* image);

}  // namespace lw
