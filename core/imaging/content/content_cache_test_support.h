#pragma once
// Requests of the content-cache tests: entries, frames whose bytes are all one value, reads and
// composes.
#include <cstdint>
#include <vector>

#include "core/imaging/content/content_cache.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw::content_testing {

inline constexpr uint32_t kGenerous = 10000;  // ms; only reached when something is broken

inline SLWImageDesc FrameDesc(int32_t width, int32_t height, int32_t format = LW_PF_GREY8,
                              uint64_t period = 0, int32_t orientation = 0) {
  SLWImageDesc desc;
  SLWImageDesc::Set(&desc, "frame", width, height, format, 1, period, orientation, 0);
  return desc;
}

inline SLWCaptureFormatParam Request(int32_t op, int32_t idSource, int32_t iSource = 0) {
  SLWCaptureFormatParam r;
  r.tOp = op;
  r.idSource = idSource;
  r.iSource = iSource;
  r.timeout = kGenerous;
  r.tTransfer = kTransferCopy;
  return r;
}

inline int CreateEntry(SLWContentCache* cache, int32_t idSource, int32_t iSource, uint32_t ring,
                       uint32_t candidates = 8, int32_t* err = nullptr) {
  SLWCaptureFormatParam r = Request(kCacheCreateEntry, idSource, iSource);
  r.qRing = ring;
  r.qCandidates = candidates;
  const int result = SLWContentCache::HandleRequest(cache, &r, nullptr);
  if (err != nullptr) *err = r.err;
  return result;
}

// Writes a frame of desc whose bytes are all value (bottom-up frames: each row its own value,
// value + row, so that a flip shows).
inline int WriteFrame(SLWContentCache* cache, int32_t idSource, int32_t iSource,
                      const SLWImageDesc& desc, uint8_t value, uint64_t stamp,
                      int32_t* err = nullptr, uint64_t duration = 0) {
  std::vector<uint8_t> bytes(static_cast<size_t>(desc.BytPerBm), value);
  SLWCaptureFormatParam r = Request(kCacheWriteImage, idSource, iSource);
  r.pDesc = const_cast<SLWImageDesc*>(&desc);
  r.pImage = bytes.data();
  r.tmStamp = stamp;
  r.tmDuration = duration;
  const int result = SLWContentCache::HandleRequest(cache, &r, nullptr);
  if (err != nullptr) *err = r.err;
  return result;
}

inline int ReadFrame(SLWContentCache* cache, int32_t idSource, int32_t iSource, uint64_t wanted,
                     SLWImage* out, int32_t* err = nullptr) {
  SLWCaptureFormatParam r = Request(kCacheReadImage, idSource, iSource);
  r.pImage = out;
  r.tmStamp = wanted;
  const int result = SLWContentCache::HandleRequest(cache, &r, nullptr);
  if (err != nullptr) *err = r.err;
  return result;
}

// The value of every byte of plane 0, or -1 when the bytes differ (a torn frame).
inline int32_t UniformValue(const SLWImage& image) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(&image, 0);
  if (plane == nullptr || plane->data == nullptr || plane->size == 0) return -2;
  const uint8_t first = plane->data[0];
  for (uint32_t i = 1; i < plane->size; ++i) {
    if (plane->data[i] != first) return -1;
  }
  return first;
}

inline SLWContentSource Source(int32_t idSource, int32_t iSource,
                               uint32_t arrange = kArrangeRight) {
  SLWContentSource s{};
  s.idSource = idSource;
  s.iSource = iSource;
  s.fArrange = arrange;
  return s;
}

}  // namespace lw::content_testing
