#pragma once
// Images on disk and in memory: the binary image file and its memory form (an image with all its
// planes, states and user words), bitmap files and in-memory bitmaps, and the files the vision
// library can decode (PNG, JPEG, TIFF, ...).
//
// Writers that create a file write it under a temporary name next to the target and rename it
// over the target only when everything was written, so a failed save leaves no half-written
// file. Readers refuse data that ends early or whose descriptor does not describe the bytes that
// follow, without reading or writing past a buffer, and take storage only for bytes that are
// there: a plane is allocated once the bytes left can hold it (on a stream whose size cannot be
// seen, such as a pipe, a plane above kMaxUnsizedReadBytes of core/runtime/files/transfer_io.h is
// refused).
//
// Files of other programs (photographs, test patterns, media images) reach the vision library's
// decoders only through DecodeImageFile: a regular file (never a FIFO or device, which would
// block the reader) of at most kMaxImageFileBytes, in one of the formats the system takes (BMP,
// JPEG, PNG, TIFF, told by their signature, so that no other decoder sees the bytes), whose
// declared size is read from its header and bounded before anything is decoded.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/imaging/images/image.h"

namespace cv {
class Mat;
}

namespace lw {

inline constexpr uint64_t kMaxImageFileBytes = uint64_t{1} << 30;
// The most pixels a file may declare: 16384 x 16384.
inline constexpr int64_t kMaxDecodedPixels = int64_t{1} << 28;
// A file may declare this many pixels whatever its size; beyond them, at most
// kMaxPixelsPerFileByte per byte of the file, above the best any format compresses real pictures
// (a file of a few hundred bytes cannot make the decoder take gigabytes).
inline constexpr int64_t kFreeDecodedPixels = int64_t{1} << 24;
inline constexpr int64_t kMaxPixelsPerFileByte = 16384;

enum class ImageFileFormat { kUnknown, kBmp, kJpeg, kPng, kTiff };

// The format told by the first bytes; kUnknown for every other.
ImageFileFormat ImageFileFormatOf(const uint8_t* bytes, size_t size);
// The width and height a file of a known format declares in its header; false when the header
// is cut short or names no size.
bool DeclaredImageSize(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height);

// How the pixels are decoded: as stored (any depth and channel count), as 8-bit BGR or as 8-bit
// grey. An orientation tag in the file is never applied: the pixels come as stored.
enum class ImageDecoding { kAsStored, kColour, kGrey };

// Decodes the bytes of an image file into out. False (out empty) for a format the system does
// not take, a declared size out of bounds or a decoder failure.
bool DecodeImageBytes(const uint8_t* bytes, size_t size, ImageDecoding how, cv::Mat* out);
// The file at path through OpenForReading, then DecodeImageBytes.
bool DecodeImageFile(const char* path, ImageDecoding how, cv::Mat* out);

// Binary image file: 1, 0 (bad arguments, an invalid image, or any open or write failure).
int SaveImageFile(const char* path, const SLWImage* image);
// 1, 0 on a short write or a plane that does not hold its descriptor's bytes.
int WriteImageToStream(const SLWImage* image, FILE* stream);
// The image is reset first. 1 (also for a stored invalid descriptor: an empty image), 0. A
// descriptor of one plane (tDesired 0) stored without entries reads back without a plane, as
// it was written.
int ReadImageFile(const char* path, SLWImage* image);
int ReadImageFromStream(SLWImage* image, FILE* stream);

// Memory form: the same bytes as the file. Bytes the memory form of image needs.
uint64_t GetImageMemorySize(const SLWImage* image);
// 1, 0 bad arguments, -1 the block ended (or a plane does not hold its bytes); *cursor moves
// past what was written.
int WriteImageToMemory(const SLWImage* image, uint8_t** cursor, const uint8_t* end);
// 1, 0 bad arguments, -1 the block ended or holds no consistent image; *cursor moves past what
// was read.
int ReadImageFromMemory(const uint8_t** cursor, SLWImage* image, const uint8_t* end);

// Bitmap file of one plane; float images are written in their 8-bit display format. flip writes
// a top-down image bottom line first (positive header height). 1, 0 refused, -1 open or write
// failure.
int SaveImagePlaneBmp(const SLWImage* image, int32_t plane, const char* path, int flip);
// scratch holds one converted line of a float image between calls (may be null).
int WriteBmpToStream(FILE* stream, SLWArray<uint8_t>* scratch, const SLWImage* image, int32_t plane,
                     int flip);
// 8-, 16- (5-6-5), 24- and 32-bit bitmaps into a top-down image. 1, 0 null path, -1 failure.
int ReadBmpFile(const char* path, SLWImage* image);
// A bitmap information header followed by its pixels (and a palette for 8-bit images) at
// *cursor; *cursor and *remaining advance past it. 1, 0 refused, -1 allocation failure.
int ReadDibFromMemory(const uint8_t** cursor, SLWImage* image, uint64_t* remaining);
// An image file (DecodeImageFile) as stored (depth and channels). 1, 0 null path, -1 failure.
int LoadImageFile(const char* path, SLWImage* image);

}  // namespace lw
