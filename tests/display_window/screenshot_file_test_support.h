#pragma once
// A window screenshot written to a temporary bitmap file and read back whole, for tests that
// check what the file holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "core/imaging/images/window_screenshot.h"

namespace lw::testing {

struct ScreenshotFile {
  std::vector<uint8_t> bytes;

  int32_t Word32(size_t at) const {
    int32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  int32_t width() const { return Word32(18); }
  // Negative: the top row is stored first; positive: the bottom row.
  int32_t height() const { return Word32(22); }
  size_t pixelOffset() const { return static_cast<size_t>(Word32(10)); }
  // Blue, green, red of the window's pixel, whichever way round the rows are stored; the file
  // must hold all pixels (CheckHeader).
  const uint8_t* Pixel(int32_t row, int32_t column) const {
    const int32_t rows = std::abs(height());
    const int32_t stored = height() < 0 ? row : rows - 1 - row;
    return bytes.data() + pixelOffset() +
           (static_cast<size_t>(stored) * static_cast<size_t>(width()) +
            static_cast<size_t>(column)) *
               4;
  }
  // A 32-bit bitmap of width x height pixels, all of them in the file.
  void CheckHeader(int32_t w, int32_t h) const {
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    ASSERT_EQ(width(), w);
    ASSERT_EQ(std::abs(height()), h);
    ASSERT_EQ(bytes[28], 32) << "bits per pixel";
    ASSERT_EQ(bytes.size(), pixelOffset() + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  }
};

// SaveWindowScreenshot into a temporary file, read back into *out; the file is removed. Returns
// the screenshot's result.
inline int SaveAndReadScreenshot(const SLWDisplayWindow* window, ScreenshotFile* out) {
  char path[] = "/tmp/lw_screenshot_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -100;
  close(fd);
  const int result = SaveWindowScreenshot(window, path);
  out->bytes.clear();
  if (FILE* file = std::fopen(path, "rb")) {
    for (int c; (c = std::fgetc(file)) != EOF;) out->bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
  }
  std::remove(path);
  return result;
}

}  // namespace lw::testing
