#include "core/formats/capture_mode_format.h"

#include <cstring>

namespace lw {

namespace {

constexpr size_t kFrameTimeAt = 40;

// The header size of a known kind, 0 for any other.
uint32_t KindHeaderSize(int32_t kind) {
  switch (kind) {
    case 1:
      return 88;
    case 2:
      return 112;
    case 3:
      return 136;
    case 4:
      return 104;
    default:
      return 0;
  }
}

bool KnownKind(const SLWCaptureMode* mode) {
  if (mode == nullptr) return false;
  const uint32_t size = KindHeaderSize(mode->tAMMediaFormatI);
  return size != 0 && mode->qAMMediaFormatI == size;
}

}  // namespace

bool GetFormatFrameTime(const SLWCaptureMode* mode, int64_t* frameTime) {
  if (frameTime == nullptr) return false;
  *frameTime = 0;
  if (!KnownKind(mode)) return false;
  std::memcpy(frameTime, mode->formatBlock + kFrameTimeAt, sizeof(*frameTime));
  return true;
}

bool GetFormatBitmapHeader(const SLWCaptureMode* mode, SLWBitmapInfoHeader* header) {
  if (header == nullptr) return false;
  std::memset(header, 0, sizeof(*header));
  if (!KnownKind(mode)) return false;
  const int32_t kind = mode->tAMMediaFormatI;
  const size_t at = kind == 1 || kind == 4 ? 48 : 72;
  std::memcpy(header, mode->formatBlock + at, sizeof(*header));
  return true;
}

int GetFormatFrameRate(const SLWCaptureMode* mode) {
  int64_t frameTime = 0;
  if (!GetFormatFrameTime(mode, &frameTime) || frameTime <= 0) return 0;
  return static_cast<int>(10000000 / frameTime);
}

int GetFormatWidth(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? h.biWidth : 0;
}

int GetFormatHeight(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? h.biHeight : 0;
}

int GetFormatBitCount(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? h.biBitCount : 0;
}

int GetFormatImageSize(const SLWCaptureMode* mode) {
  SLWBitmapInfoHeader h;
  return GetFormatBitmapHeader(mode, &h) ? static_cast<int>(h.biSizeImage) : 0;
}

}  // namespace lw
