// Screenshots, image loading and the fitting of rectangles.
#include "core/api/exports/image_exports.h"

#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/api/core_runtime.h"
#include "core/api/startup/export_guard.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/screenshot_caption.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/display/screen_capture.h"
#include "platform/os/utf_text.h"
#include "platform/os/window_input.h"

namespace lw {
namespace {

// The largest bitmap handed out: its byte count must fit the record's 32-bit fields.
constexpr int64_t kMaxBitmapBytes = INT32_MAX;

std::u16string_view CaptionText(const char16_t* caption) {
  if (caption == nullptr) return {};
  return std::u16string_view(caption);
}

// Hides the front-end window for the capture and shows it again afterwards.
class FrontendWindowHidden {
 public:
  FrontendWindowHidden() {
    if (GlobalCoreRuntime == nullptr) return;
    lwos::HWND window = nullptr;
    if (GlobalCoreRuntime->frontend.GetFrontendWindow(&window, nullptr, 0xFFFFFFFFu) != 1) return;
    constexpr uint32_t kFlags =
        lwos::SWP_NOMOVE | lwos::SWP_NOSIZE | lwos::SWP_NOZORDER | lwos::SWP_NOACTIVATE;
    // Only a native window that could be hidden is shown again.
    if (window != nullptr &&
        lwos::SetWindowPos(window, nullptr, 0, 0, 0, 0, kFlags | lwos::SWP_HIDEWINDOW)) {
      window_ = window;
    }
  }
  ~FrontendWindowHidden() {
    if (window_ == nullptr) return;
    lwos::SetWindowPos(
        window_, nullptr, 0, 0, 0, 0,
        lwos::SWP_NOMOVE | lwos::SWP_NOSIZE | lwos::SWP_NOZORDER | lwos::SWP_SHOWWINDOW);
  }
  FrontendWindowHidden(const FrontendWindowHidden&) = delete;
  FrontendWindowHidden& operator=(const FrontendWindowHidden&) = delete;

 private:
  lwos::HWND window_ = nullptr;
};

bool CaptureArea(const lwos::RECT* rect, std::vector<uint32_t>* pixels, int32_t* width,
                 int32_t* height) {
  lwos::RECT area{};
  if (rect != nullptr && rect->right > rect->left && rect->bottom > rect->top) {
    area = *rect;
  } else if (!lwos::display::ScreenMonitorUnion(&area)) {
    return false;
  }
  FrontendWindowHidden hidden;
  return lwos::display::CaptureScreenArea(area, pixels, width, height);
}

bool WriteImage(const char* path, const cv::Mat& image) {
  try {
    return cv::imwrite(path, image);
  } catch (const cv::Exception&) {
    return false;
  }
}

// The box fitting of LWLoadImage: the new size, or the old one when it is not fitted.
cv::Size FittedSize(const cv::Mat& image, int32_t width, int32_t height, int32_t fitAlways) {
  const cv::Size old(image.cols, image.rows);
  if (width == 0 || height == 0) return old;
  if (fitAlways == 0 && (image.cols > width || image.rows > height)) return old;
  if (image.cols == width && image.rows == height) return old;
  if (image.cols > image.rows) {
    return cv::Size(width, static_cast<int>(int64_t{image.rows} * width / image.cols));
  }
  return cv::Size(static_cast<int>(int64_t{image.cols} * height / image.rows), height);
}

// Whether an EXIF orientation code swaps the sides.
bool SwapsSides(int32_t code) {
  return code >= 5 && code <= 8;
}

// image turned by the EXIF orientation code into out (of the turned size).
void Orient(const cv::Mat& image, int32_t code, cv::Mat& out) {
  switch (code) {
    case 2:
      cv::flip(image, out, 1);
      break;
    case 3:
      cv::rotate(image, out, cv::ROTATE_180);
      break;
    case 4:
      cv::flip(image, out, 0);
      break;
    case 5:
      cv::transpose(image, out);
      break;
    case 6:
      cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE);
      break;
    case 7: {
      cv::Mat transposed;
      cv::transpose(image, transposed);
      cv::rotate(transposed, out, cv::ROTATE_180);
      break;
    }
    case 8:
      cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE);
      break;
    default:
      image.copyTo(out);
      break;
  }
}

// The fitted and turned image straight into the bitmap's bits (no copy of a finished picture).
int FillBitmap(BITMAP* bitmap, const cv::Mat& image, cv::Size fitted, int32_t orientation) {
  const cv::Size size = SwapsSides(orientation) ? cv::Size(fitted.height, fitted.width) : fitted;
  const int64_t line = int64_t{size.width} * static_cast<int64_t>(image.elemSize());
  const int64_t bytes = line * size.height;
  if (bytes < 1 || bytes > kMaxBitmapBytes) return -1;
  uint8_t* bits = AllocCtrlDataBuffer(static_cast<uint32_t>(bytes));
  if (bits == nullptr) return -1;
  try {
    cv::Mat out(size, image.type(), bits, static_cast<size_t>(line));
    const bool resize = fitted != cv::Size(image.cols, image.rows);
    const bool turn = orientation >= 2 && orientation <= 8;
    if (resize && !turn) {
      cv::resize(image, out, fitted, 0, 0, cv::INTER_LINEAR);
    } else if (resize) {
      cv::Mat resized;
      cv::resize(image, resized, fitted, 0, 0, cv::INTER_LINEAR);
      Orient(resized, orientation, out);
    } else {
      Orient(image, orientation, out);
    }
    // The results were written into the bitmap's own rows, not elsewhere.
    if (out.data != bits) throw cv::Exception();
  } catch (...) {
    FreeCtrlDataBuffer(bits);
    return -1;
  }
  bitmap->bmType = 0;
  bitmap->bmWidth = size.width;
  bitmap->bmHeight = -size.height;  // the rows are top-down
  bitmap->bmWidthBytes = static_cast<int32_t>(line);
  bitmap->bmPlanes = 1;
  bitmap->bmBitsPixel = static_cast<uint16_t>(image.elemSize() * 8);
  bitmap->bmBits = bits;
  return 1;
}

int LoadImageInto(BITMAP* bitmap, const char* path, int32_t orientation, int32_t width,
                  int32_t height, int32_t fitAlways) {
  if (bitmap == nullptr || path == nullptr) return -1;
  cv::Mat image;
  if (!DecodeImageFile(path, ImageDecoding::kColour, &image) || image.depth() != CV_8U) return -1;
  const cv::Size size = FittedSize(image, width, height, fitAlways);
  if (size.width < 1 || size.height < 1 ||
      int64_t{size.width} * size.height * image.channels() > kMaxBitmapBytes) {
    return -1;
  }
  return FillBitmap(bitmap, image, size, orientation);
}

int MakeScreenShot(const char* path, const lwos::RECT* rect, const char16_t* caption) {
  if (path == nullptr || path[0] == '\0') return 0;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0;
  if (!CaptureArea(rect, &pixels, &width, &height)) return 0;
  auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
  const std::string text = lwos::Utf16ToUtf8(CaptionText(caption));
  if (!text.empty()) {
    DrawScreenshotCaption(bytes, width, height, width * 4, text.c_str());
    // Cairo leaves the top byte of the pixels it draws undefined; the picture is opaque.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
  }
  const cv::Mat image(height, width, CV_8UC4, bytes);
  return WriteImage(path, image) ? 1 : 0;
}

}  // namespace

int ScaleCentered(lwos::RECT* rect, int32_t a, int32_t b) {
  if (rect == nullptr || a <= 0 || b <= 0) return 0;
  const int32_t w = rect->right - rect->left;
  const int32_t h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) return 0;
  const float r = static_cast<float>(a) / static_cast<float>(b);
  const auto byWidth = [&] {
    const auto fitted = static_cast<int32_t>(static_cast<float>(w) / r);
    rect->top += (h - fitted) >> 1;
    rect->bottom = rect->top + fitted;
  };
  if (r >= 1.0f && static_cast<int32_t>(static_cast<float>(w) / r) <= h) {
    byWidth();
    return 1;
  }
  const auto e = static_cast<int32_t>(r * static_cast<float>(h));
  if (e > w) {
    byWidth();
  } else {
    rect->left += (w - e) >> 1;
    rect->right = rect->left + e;
  }
  return 1;
}

}  // namespace lw

LW_API int LWMakeScreenShot(const char* path, const lwos::RECT* rect, const char16_t* caption) {
  return lw::GuardExport(nullptr, 0, [&] { return lw::MakeScreenShot(path, rect, caption); });
}

LW_API int LWLoadImage(lw::BITMAP* bitmap, const char* path, int32_t orientation, int32_t width,
                       int32_t height, int32_t fitAlways, int32_t /*unused*/) {
  return lw::GuardExport(nullptr, -1, [&] {
    return lw::LoadImageInto(bitmap, path, orientation, width, height, fitAlways);
  });
}

LW_API int LWScaleCentered(lwos::RECT& rect, int32_t a, int32_t b) {
  return lw::ScaleCentered(&rect, a, b);
}

LW_API int LWIsExternMeshImportAPIAvailable() {
  return 1;
}
LW_API int LWIsExternMediaInfoAPIAvailable() {
  return 1;
}
LW_API int LWIsExternVLCAPIAvailable() {
  return 1;
}
LW_API int LWInstallHooks(int32_t /*unused*/) {
  return 1;
}
LW_API int LWIsRoundCaveAvailable() {
  return 0;
}
