/*
 * Writes the client area of a window to a bitmap file. SaveWindowScreenshot settles the size,
 * creates a 32-bit image of it, reads the window's pixels and copies them in line by line before
 * handing the image to the bitmap writer. The size is taken before the pixels are read, so the two
 * can differ.
 */
#include "core/imaging/images/window_screenshot.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/imaging/images/image.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "platform/os/window_input.h"

namespace lw {

int SaveWindowScreenshot(const SLWDisplayWindow* window, const char* fileName) {
  if (!window || !fileName || !*fileName || !window->hWnd) return 0;
  int32_t width = window->wClient;
  int32_t height = window->hClient;
  lwos::RECT client{};
  // The record's size stands in when the platform cannot tell the client area or reports it
  // without width.
  if (lwos::GetClientRect(window->hWnd, &client) && client.right > client.left) {
    width = client.right - client.left;
    height = client.bottom - client.top;
  }
  // One unusable side makes both 0, so a half-valid size goes no further.
  if (width < 1 || height < 1) width = height = 0;

  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, "screenshot", width, height, LW_PF_BGRA32, 1, 0, 0, 0) != 1) {
    return -1;
  }
  SLWImage image;
  if (SLWImage::Create(&image, &desc, 1) != 1) return -1;
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(&image);
  if (!plane || !plane->data) return -1;

  std::vector<uint32_t> pixels;
  int32_t readWidth = 0;
  int32_t readHeight = 0;
  if (!lwos::ReadWindowClientPixels(window->hWnd, &pixels, &readWidth, &readHeight)) return -1;
  // The window may have changed size since it was measured: copy what both have.
  const int32_t rows = std::min(height, readHeight);
  const int32_t columns = std::min(width, readWidth);
  // Lines are copied singly because the strides differ: the image steps by BytPerLn bytes, the
  // pixels read by readWidth values of 4 bytes.
  for (int32_t row = 0; row < rows; ++row) {
    std::memcpy(plane->data + static_cast<size_t>(row) * static_cast<size_t>(desc.BytPerLn),
                pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(readWidth),
                static_cast<size_t>(columns) * 4);
  }
  return SaveImagePlaneBmp(&image, 0, fileName, 0);
}

}  // namespace lw
