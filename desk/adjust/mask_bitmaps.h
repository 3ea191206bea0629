#pragma once
// The bitmaps the mask windows hand to the core, as device-independent bitmaps (a 40-byte
// BITMAPINFOHEADER, a grey palette for 8 bits per pixel, rows padded to 4 bytes): the editor's
// preview (32 bits per pixel, top-down), its final mask (the mask request, an 8-bit grey
// bitmap of the mask and the mask document text) and the mask image a user loads from a file.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

namespace lumadesk {

inline constexpr uint32_t kDibHeaderBytes = 40;
inline constexpr uint32_t kGreyPaletteBytes = 1024;
// Mask images loaded from files are at most this wide and high.
inline constexpr int kMaxMaskImageSide = 16384;

// A row of w pixels of bitsPerPixel, padded to 4 bytes.
inline uint32_t DibStride(int w, int bitsPerPixel) {
  return (static_cast<uint32_t>(w) * static_cast<uint32_t>(bitsPerPixel) + 31) / 32 * 4;
}
// The header of a w x h bitmap; height gives the rows' order (negative: top-down).
void WriteDibHeader(uint8_t* header, int32_t width, int32_t height, int bitsPerPixel);
// 256 entries (i, i, i, 0).
void WriteGreyPalette(uint8_t* palette);

// The preview of a 32-bit mask bitmap: header (height -h) and its rows as they are.
QByteArray PreviewMaskData(const QImage& bitmap);
// The final mask: the 28-byte mask request (bitmap and text follow), the bitmap in 8-bit grey
// (each pixel the integer mean of its blue, green and red) and the mask document text as
// UTF-16 with its terminating zero. Empty when the bitmap is null.
QByteArray FinalMaskData(const QImage& bitmap, const QString& documentText);

// A mask image file as the bitmap the core takes: the image as decoded, 8 bits per channel,
// one, three or four channels (one with the grey palette). False for a file that does not
// decode, another depth or channel count, or a side above kMaxMaskImageSide.
bool LoadMaskImageFile(const QString& path, QByteArray* dib);
// The same for the bytes of an image file; only bitmap, PNG, JPEG and TIFF files, at most
// kMaxMaskImageFileBytes, are decoded.
bool DecodeMaskImage(const uint8_t* bytes, size_t size, QByteArray* dib);
// Whether the bytes begin as a bitmap, PNG, JPEG or TIFF file does.
bool IsMaskImageFormat(const uint8_t* bytes, size_t size);
// The largest mask image file read (a 16384 x 16384 picture of 4 channels and its header).
inline constexpr qint64 kMaxMaskImageFileBytes = qint64{16384} * 16384 * 4 + 4096;

}  // namespace lumadesk
