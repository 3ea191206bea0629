/*
 * Builds device-independent bitmaps as single byte blocks: a header, a grey palette where a pixel
 * takes 8 bits, then the rows from the top down. PreviewMaskData and FinalMaskData start from a
 * QImage, and the final one puts a request before the bitmap and text behind it. An image file
 * goes another way: its size and first bytes are checked, it is decoded, and DibOfImage accepts or
 * refuses the result. Blocks are sized and zeroed before anything is written, which supplies the
 * row padding and the text's terminator.
 */
#include "desk/adjust/mask_bitmaps.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "desk/shell/ctrl_data.h"

namespace lumadesk {
namespace {

void Put32(uint8_t* at, int32_t value) {
  std::memcpy(at, &value, 4);
}

// Leaves dib untouched when it returns false. A file that failed to decode arrives as an empty
// image and is refused here too.
bool DibOfImage(const cv::Mat& image, QByteArray* dib) {
  if (image.empty() || image.depth() != CV_8U || image.cols > kMaxMaskImageSide ||
      image.rows > kMaxMaskImageSide) {
    return false;
  }
  const int channels = image.channels();
  if (channels != 1 && channels != 3 && channels != 4) return false;
  const int bits = 8 * channels;
  // Seven grey pixels need 56 bits, and (56 + 31) / 32 * 4 gives a stride of 8 bytes.
  const uint32_t stride = DibStride(image.cols, bits);
  const uint32_t palette = channels == 1 ? kGreyPaletteBytes : 0;
  dib->fill(0, static_cast<qsizetype>(kDibHeaderBytes + palette +
                                      static_cast<uint64_t>(stride) * image.rows));
  auto* out = reinterpret_cast<uint8_t*>(dib->data());
  // A decoded image's first row is its top one.
  WriteDibHeader(out, image.cols, -image.rows, bits);
  if (palette != 0) WriteGreyPalette(out + kDibHeaderBytes);
  uint8_t* rows = out + kDibHeaderBytes + palette;
  const size_t rowBytes = static_cast<size_t>(image.cols) * static_cast<size_t>(channels);
  // Rows are copied one at a time because the two layouts may space them differently: a 7-pixel
  // grey row copies 7 bytes but advances 8 in the output.
  for (int y = 0; y < image.rows; ++y) {
    std::memcpy(rows + static_cast<size_t>(y) * stride, image.ptr(y), rowBytes);
  }
  return true;
}

}  // namespace

void WriteDibHeader(uint8_t* header, int32_t width, int32_t height, int bitsPerPixel) {
  // Fields not set below stay zero, which in this header means uncompressed pixels and, at 8 bits,
  // a full palette of 256 colours.
  std::memset(header, 0, kDibHeaderBytes);
  Put32(header, static_cast<int32_t>(kDibHeaderBytes));
  Put32(header + 4, width);
  Put32(header + 8, height);
  const uint16_t planes = 1, bits = static_cast<uint16_t>(bitsPerPixel);
  std::memcpy(header + 12, &planes, 2);
  std::memcpy(header + 14, &bits, 2);
}

void WriteGreyPalette(uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    const uint8_t entry[4] = {v, v, v, 0};
    std::memcpy(palette + 4 * i, entry, 4);
  }
}

QByteArray PreviewMaskData(const QImage& bitmap) {
  if (bitmap.isNull()) return {};
  const QImage image = bitmap.format() == QImage::Format_RGB32
                           ? bitmap
                           : bitmap.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  // Four bytes a pixel always make a multiple of 4, so these rows need no padding.
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  QByteArray data(static_cast<qsizetype>(kDibHeaderBytes + rowBytes * h), '\0');
  auto* out = reinterpret_cast<uint8_t*>(data.data());
  WriteDibHeader(out, w, -h, 32);
  for (int y = 0; y < h; ++y) {
    std::memcpy(out + kDibHeaderBytes + rowBytes * y, image.constScanLine(y), rowBytes);
  }
  return data;
}

QByteArray FinalMaskData(const QImage& bitmap, const QString& documentText) {
  if (bitmap.isNull()) return {};
  const QImage image = bitmap.format() == QImage::Format_RGB32
                           ? bitmap
                           : bitmap.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  const uint32_t stride = DibStride(w, 8);
  const uint64_t bitmapBytes = kDibHeaderBytes + kGreyPaletteBytes + uint64_t{stride} * h;
  const uint64_t textBytes = 2 * (static_cast<uint64_t>(documentText.size()) + 1);
  QByteArray data(static_cast<qsizetype>(sizeof(SLWMaskRequest) + bitmapBytes + textBytes), '\0');
  auto* out = reinterpret_cast<uint8_t*>(data.data());
  SLWMaskRequest request{};
  request.fRequest = kMaskRequestBitmap;
  request.bitmapBytes = static_cast<int32_t>(bitmapBytes);
  request.textBytes = static_cast<int32_t>(textBytes);
  std::memcpy(out, &request, sizeof request);
  uint8_t* dib = out + sizeof request;
  WriteDibHeader(dib, w, -h, 8);
  WriteGreyPalette(dib + kDibHeaderBytes);
  uint8_t* rows = dib + kDibHeaderBytes + kGreyPaletteBytes;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const uint8_t*>(image.constScanLine(y));
    uint8_t* row = rows + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = line + 4 * x;
      // The bytes are summed as int, so 3 * 255 does not wrap; 90, 60 and 30 give 60. The fourth
      // byte is ignored.
      row[x] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  }
  std::memcpy(dib + bitmapBytes, documentText.utf16(),
              static_cast<size_t>(documentText.size()) * sizeof(char16_t));
  return data;
}

bool LoadMaskImageFile(const QString& path, QByteArray* dib) {
  // Only regular files: a FIFO or a device in the file's place is no image.
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxMaskImageFileBytes) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // Asking for one byte over the limit reveals a file that grew after the size check, without
  // reading all of it.
  const QByteArray bytes = file.read(kMaxMaskImageFileBytes + 1);
  if (bytes.size() > kMaxMaskImageFileBytes) return false;
  return DecodeMaskImage(reinterpret_cast<const uint8_t*>(bytes.constData()),
                         static_cast<size_t>(bytes.size()), dib);
}

bool IsMaskImageFormat(const uint8_t* bytes, size_t size) {
  const auto starts = [&](std::initializer_list<uint8_t> magic) {
    // The length is compared first, so input shorter than a signature is never read past its end.
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), bytes);
  };
  return starts({'B', 'M'}) || starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||
         starts({0xFF, 0xD8, 0xFF}) || starts({'I', 'I', '*', 0}) || starts({'M', 'M', 0, '*'});
}

bool DecodeMaskImage(const uint8_t* bytes, size_t size, QByteArray* dib) {
  // The image library picks its decoder by the bytes; some of the formats it knows (medical
  // and geodata images among them) abort the process on a damaged file, so only the bitmap,
  // PNG, JPEG and TIFF files a mask is drawn in reach it.
  if (size == 0 || size > static_cast<size_t>(kMaxMaskImageFileBytes) ||
      !IsMaskImageFormat(bytes, size)) {
    return false;
  }
  // Wraps the caller's bytes without a copy. The size limit, just over 2^30, keeps the cast to int
  // in range.
  const cv::Mat encoded(1, static_cast<int>(size), CV_8U, const_cast<uint8_t*>(bytes));
  // Unchanged keeps the stored depth and channels; a converting flag would turn 16-bit images into
  // 8-bit ones that DibOfImage could no longer refuse.
  return DibOfImage(cv::imdecode(encoded, cv::IMREAD_UNCHANGED), dib);
}

}  // namespace lumadesk
