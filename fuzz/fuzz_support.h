#pragma once
// What the fuzz targets share: the input as a stdio stream and as a file path (libFuzzer hands
// every input over in an allocation of exactly its size, so a read past it is caught as it is),
// and what a caller does with an image a reader accepted.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/imaging/images/image_files.h"
#include "core/runtime/files/bin_section_map.h"

namespace lw::fuzz {

// The input as a read-only stream positioned at its start; null for an empty input.
class InputStream {
 public:
  InputStream(const uint8_t* data, size_t size)
      : file_(size == 0 ? nullptr : fmemopen(const_cast<uint8_t*>(data), size, "rb")) {}
  ~InputStream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

// The input as a file that readers open by path: one memory file per process, rewritten for
// every input, named through /proc/self/fd.
inline std::string InputFilePath(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("lw_fuzz_input", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (ftruncate(fd, 0) != 0) std::abort();
  size_t written = 0;
  while (written < size) {
    const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
    if (n <= 0) std::abort();
    written += static_cast<size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// Uses an image as the system would after reading it: its memory form is written back and every
// plane is written as a bitmap (to a sink). Nothing may read or write outside the planes.
inline void UseImage(const SLWImage* image) {
  const uint64_t bytes = GetImageMemorySize(image);
  if (bytes != 0 && bytes <= (uint64_t{256} << 20)) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
    uint8_t* cursor = buffer.get();
    WriteImageToMemory(image, &cursor, buffer.get() + bytes);
  }
  static FILE* const sink = std::fopen("/dev/null", "wb");
  SLWArray<uint8_t> scratch;
  for (int32_t plane = 0; plane < image->planes.count; ++plane) {
    WriteBmpToStream(sink, &scratch, image, plane, 0);
  }
}

// Splits an input laid out as a stored set file: the XML text, a zero byte, then the blocks, each
// as a 32-bit length and its bytes (cut to what the input holds). A block is registered under the
// input offset of its bytes, which the data elements' binOffset names. Returns the text's length.
inline size_t SplitTextAndBlocks(const uint8_t* data, size_t size, BinSectionMap* blocks) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;
  for (size_t at = textSize + 1; at + 4 <= size;) {
    uint32_t length = 0;
    std::memcpy(&length, data + at, 4);
    at += 4;
    const size_t available = std::min<size_t>(length, size - at);
    BinSectionBlock& block = (*blocks)[at];
    block.bytes.reset(new uint8_t[available == 0 ? 1 : available]);
    if (available != 0) std::memcpy(block.bytes.get(), data + at, available);
    block.size = available;
    at += available;
  }
  return textSize;
}

// Whether the ten float fields of a grid node record (position, texture, two tangents) are all
// finite numbers.
template <class Node>
bool NodeFieldsFinite(const Node& n) {
  const float v[10] = {n.Position.X,         n.Position.Y,       n.Position.Z,
                       n.Texture.X,          n.Texture.Y,        n.Texture.Z,
                       n.TangenteX.distance, n.TangenteX.degree, n.TangenteY.distance,
                       n.TangenteY.degree};
  for (float f : v) {
    if (!std::isfinite(f)) return false;
  }
  return true;
}

}  // namespace lw::fuzz
