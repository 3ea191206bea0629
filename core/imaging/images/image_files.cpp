/*
 * Moves images between memory and storage in three forms: a binary form of its own, Windows
 * bitmaps, and JPEG, PNG, TIFF or BMP data decoded by OpenCV. The binary form has one writing and
 * one reading template, which the public functions run over a stream or a memory cursor and whose
 * outcome they turn into a return code. Saving to a path goes through AtomicFile, with Commit as
 * the last step after a full write. Data meant for OpenCV first has its declared size read from
 * the header, so that oversized images are refused before decoding.
 */
#include "core/imaging/images/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/files/transfer_io.h"

namespace lw {

namespace {

// The descriptor is stored as its raw in-memory bytes, so a change to the layout of SLWImageDesc
// also changes the binary form and makes earlier data unreadable.
constexpr uint64_t kDescBytes = sizeof(SLWImageDesc);

// ---------------------------------------------------------------------------------------------
// The binary image form, on either carrier of transfer_io.h

int32_t StoredEntryCount(const SLWImage* image) {
  // An image with an invalid descriptor is stored with a count of 0, which matches ReadImage
  // stopping right after the count for such a descriptor. WriteImage and GetImageMemorySize both
  // take the count from here, so they agree.
  return IsValidImageDesc(&image->desc) ? image->planes.count : 0;
}

// Layout: descriptor, 4-byte entry count, then per entry a 4-byte presence flag, followed for a
// present plane by its pixels, state and userWord. A false result can leave part of this already
// written.
template <typename Writer>
bool WriteImage(const SLWImage* image, Writer& writer) {
  const int32_t n = StoredEntryCount(image);
  if (!writer.Put(&image->desc, kDescBytes) || !writer.Put(&n, 4)) return false;
  // An invalid descriptor may hold a negative BytPerBm here, but then n is 0 and the value goes
  // unused.
  const uint32_t planeBytes = static_cast<uint32_t>(image->desc.BytPerBm);
  for (int32_t i = 0; i < n; ++i) {
    const SLWImageBuffer* plane = image->planes.data[i];
    const int32_t present = plane != nullptr ? 1 : 0;
    if (!writer.Put(&present, 4)) return false;
    if (plane == nullptr) continue;
    // A plane that does not hold its descriptor's bytes cannot be stored without reading past
    // it.
    if (plane->data == nullptr || plane->size != planeBytes) return false;
    if (!writer.Put(plane->data, planeBytes) || !writer.Put(&plane->state, 4) ||
        !writer.Put(&plane->userWord, 4)) {
      return false;
    }
  }
  return true;
}

// kShort stands for more than missing bytes: an inconsistent descriptor, a negative count and a
// failed allocation give it too. The image may then still hold the planes read so far.
enum class ReadResult { kDone, kShort };

// Reads the binary image form into a reset image. Planes are allocated one by one as their
// records arrive, each only once the bytes left can hold it, so a damaged entry count or plane
// size costs no allocation beyond the bytes actually there.
template <typename Reader>
ReadResult ReadImage(SLWImage* image, Reader& reader) {
  SLWImageDesc desc;
  int32_t n = 0;
  if (!reader.Get(&desc, kDescBytes) || !reader.Get(&n, 4)) return ReadResult::kShort;
  if (!IsValidImageDesc(&desc)) return ReadResult::kDone;  // stored without planes: empty
  // A negative count has to be refused before the cast below, where -1 would become 4294967295.
  if (!IsConsistentImageDesc(&desc) || n < 0) return ReadResult::kShort;
  if (!RoomFor(reader, static_cast<uint32_t>(n), 4)) return ReadResult::kShort;
  // tDesired may differ from the count in two cases: -1 with no entries and 0 with one entry.
  // Otherwise the stored count wins, so tDesired 5 with 3 entries becomes 3.
  if (n != desc.tDesired && !(desc.tDesired == -1 && n == 0) && !(desc.tDesired == 0 && n == 1)) {
    desc.tDesired = n;
  }
  // Create gets a copy with tDesired -1 because the loop below supplies the planes itself; the
  // real value is put back afterwards.
  SLWImageDesc empty = desc;
  empty.tDesired = -1;
  // Every entry takes at least 4 of the bytes left, so where they are known room for all of
  // them is bounded by them and taken at once. On a stream whose size cannot be seen the room
  // doubles as entries arrive, so a count without its entries costs nothing for the missing.
  constexpr int32_t kFirstUnsizedEntries = 64;
  if (!SLWImage::Create(image, &empty, 0) ||
      !SLWImage::ReservePlanes(
          image, reader.Remaining().has_value() ? n : std::min(n, kFirstUnsizedEntries))) {
    return ReadResult::kShort;
  }
  image->desc.tDesired = desc.tDesired;
  const uint32_t planeBytes = static_cast<uint32_t>(desc.BytPerBm);
  for (int32_t i = 0; i < n; ++i) {
    int32_t present = 0;
    if (!reader.Get(&present, 4)) return ReadResult::kShort;
    // Growth happens just before an entry needs it and is capped at n. With n = 100 on an unsized
    // stream and room for 64, entry 64 asks for min(128, 100) = 100. The doubling is done in 64
    // bits so it cannot wrap.
    const uint32_t room = image->planes.capacity;
    if (static_cast<uint32_t>(i) >= room &&
        !SLWImage::ReservePlanes(image, static_cast<int32_t>(std::min<uint64_t>(
                                            uint64_t{room} * 2, static_cast<uint32_t>(n))))) {
      return ReadResult::kShort;
    }
    if (present == 0) {
      if (!image->planes.PushBack(nullptr)) return ReadResult::kShort;
      continue;
    }
    // The extra 8 bytes are the state and userWord after the pixels, so a plane is allocated only
    // if its whole record fits. The sum is 64-bit because planeBytes + 8 could wrap in 32.
    if (!RoomFor(reader, 1, uint64_t{planeBytes} + 8)) return ReadResult::kShort;
    SLWImageBuffer* plane = new (std::nothrow) SLWImageBuffer();
    if (plane == nullptr || !SLWImageBuffer::Alloc(plane, planeBytes, desc.Height, 0) ||
        !image->planes.PushBack(plane)) {
      // Until PushBack succeeds the plane belongs to this loop and must be deleted here. Once it
      // is in the list it belongs to the image, which is why the failed read below returns without
      // deleting it.
      SLWImageBuffer::Delete(plane);
      return ReadResult::kShort;
    }
    if (!reader.Get(plane->data, planeBytes) || !reader.Get(&plane->state, 4) ||
        !reader.Get(&plane->userWord, 4)) {
      return ReadResult::kShort;
    }
  }
  // A single plane described by tDesired 0 but stored without entries stays without its plane
  // (as the image that was written had none): only stored bytes are given storage.
  image->desc.tDesired = desc.tDesired;
  // A single-plane image (tDesired 0 or 1) selects plane 0; other values start with no current
  // plane.
  image->currentPlane = desc.tDesired == 0 || desc.tDesired == 1 ? 0 : -1;
  return ReadResult::kDone;
}

bool IsEmptyPath(const char* path) {
  return path == nullptr || path[0] == 0;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

#pragma pack(push, 2)
struct BitmapFileHeader {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};
#pragma pack(pop)
// Packing to 2 keeps bfSize at offset 2, directly after bfType. Default alignment would move it to
// offset 4 and grow the struct to 16 bytes, while the code writes and reads the header as one
// block of 14.
static_assert(sizeof(BitmapFileHeader) == 14);

// 19778 is 0x4D42, which lies in little-endian memory as 0x42 'B', 0x4D 'M'.
constexpr uint16_t kBitmapMagic = 19778;  // "BM"

// The plane holds what its descriptor says, so whole lines can be read from it.
const SLWImageBuffer* LaidOutPlane(const SLWImage* image, int32_t index) {
  const SLWImageBuffer* plane = SLWImage::GetPlane(image, index);
  if (plane == nullptr || plane->data == nullptr || !IsConsistentImageDesc(&image->desc) ||
      plane->size != static_cast<uint32_t>(image->desc.BytPerBm)) {
    return nullptr;
  }
  return plane;
}

// ---------------------------------------------------------------------------------------------
// Headers of image files of other programs

// The unsigned number of n bytes at offset; 0 where the bytes end first.
uint64_t LittleEndianAt(const uint8_t* bytes, size_t size, size_t offset, int n) {
  // Testing offset > size first keeps size - offset from wrapping around to a huge value.
  if (offset > size || size - offset < static_cast<size_t>(n)) return 0;
  uint64_t value = 0;
  // Runs from the last byte, the most significant one, to the first: the bytes 0x10 0x02 give
  // 0x0210, or 528.
  for (int i = n - 1; i >= 0; --i) value = value << 8 | bytes[offset + i];
  return value;
}
uint64_t BigEndianAt(const uint8_t* bytes, size_t size, size_t offset, int n) {
  if (offset > size || size - offset < static_cast<size_t>(n)) return 0;
  uint64_t value = 0;
  for (int i = 0; i < n; ++i) value = value << 8 | bytes[offset + i];
  return value;
}

// The size of a JPEG's frame header, the first start-of-frame segment among the segments before
// the scan (a thumbnail inside an application segment is skipped with its segment).
bool JpegFrameSize(const uint8_t* bytes, size_t size, int64_t* width, int64_t* height) {
  // Starts behind the two-byte start-of-image marker. Each round needs 4 bytes, for a marker and
  // its length.
  size_t at = 2;
  while (at + 4 <= size) {
    if (bytes[at] != 0xFF) return false;
    const uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // without a length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // the end or the scan before a frame
    const size_t length = BigEndianAt(bytes, size, at + 2, 2);
    if (length < 2) return false;
    // 0xC4, 0xC8 and 0xCC fall inside the range of frame markers but do not start a frame, so
    // their segments are skipped like others.
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The width ends at at + 9. The length counts its own 2 bytes, one precision byte and two
      // 2-byte sizes, hence at least 7.
      if (length < 7 || at + 9 > size) return false;
      *height = static_cast<int64_t>(BigEndianAt(bytes, size, at + 5, 2));
      *width = static_cast<int64_t>(BigEndianAt(bytes, size, at + 7, 2));
      return true;
    }
    // The length includes its own two bytes but not the marker, so a segment at 2 with length 16
    // is followed by one at 20.
    at += 2 + length;
  }
  return false;
}

// The width and height tags of a TIFF's first image directory.
bool TiffFirstImageSize(const uint8_t* bytes, size_t size, int64_t* width, int64_t* height) {
  // Reads bytes[0] unchecked: the caller must have recognised the 4-byte TIFF signature already,
  // as DeclaredImageSize does.
  const bool little = bytes[0] == 'I';
  auto number = [&](size_t offset, int n) {
    return little ? LittleEndianAt(bytes, size, offset, n) : BigEndianAt(bytes, size, offset, n);
  };
  // If the data ends before this field, number gives 0, which the lower bound of 8 refuses.
  const uint64_t directory = number(4, 4);
  if (directory < 8 || directory > size || size - directory < 2) return false;
  const uint64_t entries = number(directory, 2);
  // Each entry takes 12 bytes after the 2-byte count. A directory at 8 in 34 bytes leaves room for
  // (34 - 8 - 2) / 12 = 2 entries.
  if ((size - directory - 2) / 12 < entries) return false;
  *width = *height = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + i * 12;
    const uint64_t tag = number(entry, 2), type = number(entry + 2, 2);
    if (tag != 256 && tag != 257) continue;
    // A short or a long, held in the entry itself.
    if ((type != 3 && type != 4) || number(entry + 4, 4) != 1) return false;
    // A short fills just the first two bytes of the 4-byte value field. Reading four from a
    // big-endian file would turn 640 into 41943040.
    const int64_t value = static_cast<int64_t>(number(entry + 8, type == 3 ? 2 : 4));
    (tag == 256 ? *width : *height) = value;
  }
  // A tag that did not occur has left its size at 0, so a directory lacking either one fails here.
  return *width > 0 && *height > 0;
}

// The bytes of a regular file of at most maxBytes.
bool ReadWholeFile(const char* path, uint64_t maxBytes, std::vector<uint8_t>* bytes) {
  FILE* stream = lw::OpenForReading(path, maxBytes);
  if (stream == nullptr) return false;
  struct stat st {};
  bool read = fstat(fileno(stream), &st) == 0;
  if (read) {
    // The exception is caught here so that the stream is still closed below. A file that became
    // shorter after fstat gives a short fread and counts as a failure.
    try {
      bytes->resize(static_cast<size_t>(st.st_size));
      read = std::fread(bytes->data(), 1, bytes->size(), stream) == bytes->size();
    } catch (const std::bad_alloc&) {
      read = false;
    }
  }
  std::fclose(stream);
  return read;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binary image file and memory form

int WriteImageToStream(const SLWImage* image, FILE* stream) {
  // The stream stays open and remains the caller's. After a 0 it may already hold part of the
  // image.
  if (image == nullptr || stream == nullptr) return 0;
  StreamTransferWriter writer(stream);
  return WriteImage(image, writer) ? 1 : 0;
}

int SaveImageFile(const char* path, const SLWImage* image) {
  if (IsEmptyPath(path) || !SLWImage::IsValid(image)) return 0;
  AtomicFile file(path);
  if (file.stream() == nullptr) return 0;
  // Returning here skips Commit, so an incomplete write is not committed.
  if (!WriteImageToStream(image, file.stream())) return 0;
  return file.Commit() ? 1 : 0;
}

int ReadImageFromStream(SLWImage* image, FILE* stream) {
  if (image == nullptr) return 0;
  // Reset comes before the stream check, so the old content is gone even when 0 is returned for a
  // null stream. ReadImage also relies on starting from a reset image.
  SLWImage::Reset(image);
  if (stream == nullptr) return 0;
  StreamTransferReader reader(stream);
  return ReadImage(image, reader) == ReadResult::kDone ? 1 : 0;
}

int ReadImageFile(const char* path, SLWImage* image) {
  if (image == nullptr) return 0;
  SLWImage::Reset(image);
  if (IsEmptyPath(path)) return 0;
  FILE* stream = lw::OpenForReading(path);
  if (stream == nullptr) return 0;
  const int result = ReadImageFromStream(image, stream);
  std::fclose(stream);
  return result;
}

uint64_t GetImageMemorySize(const SLWImage* image) {
  if (image == nullptr) return 0;
  // Adds up what WriteImage would put out, so the two must change together. The 12 covers flag,
  // state and userWord: two 100-byte planes and one null entry need 112 + 112 + 4 = 228 bytes
  // beyond the descriptor and count.
  uint64_t size = kDescBytes + 4;
  const int32_t n = StoredEntryCount(image);
  for (int32_t i = 0; i < n; ++i) {
    size += image->planes.data[i] != nullptr
                ? uint64_t{static_cast<uint32_t>(image->desc.BytPerBm)} + 12
                : 4;
  }
  return size;
}

int WriteImageToMemory(const SLWImage* image, uint8_t** cursor, const uint8_t* end) {
  MemoryTransferWriter writer(cursor, end);
  // 0 means the arguments were unusable and nothing was written; -1 means writing began but could
  // not be finished.
  if (image == nullptr || !writer.Usable()) return 0;
  return WriteImage(image, writer) ? 1 : -1;
}

int ReadImageFromMemory(const uint8_t** cursor, SLWImage* image, const uint8_t* end) {
  MemoryTransferReader reader(cursor, end);
  // These checks precede Reset, so a result of 0 leaves the image as it was, while -1 means its
  // old content is already gone.
  if (image == nullptr || !reader.Usable()) return 0;
  SLWImage::Reset(image);
  return ReadImage(image, reader) == ReadResult::kDone ? 1 : -1;
}

// ---------------------------------------------------------------------------------------------
// Bitmaps

int WriteBmpToStream(FILE* stream, SLWArray<uint8_t>* scratch, const SLWImage* image,
                     int32_t planeIndex, int flip) {
  // 0 reports a missing stream, image or plane. A plane that exists but does not match its
  // descriptor, and any later failure, gives -1.
  if (stream == nullptr || image == nullptr || SLWImage::GetPlane(image, planeIndex) == nullptr) {
    return 0;
  }
  const SLWImageBuffer* plane = LaidOutPlane(image, planeIndex);
  if (plane == nullptr) return -1;
  const SLWImageDesc& d = image->desc;
  const bool reverse = flip && d.tOrientate == 0;  // a bottom-up image is never flipped
  const bool isFloat = d.tChannel == LW_CH_FLOAT;
  // d describes the pixels in memory and shown those in the file. They differ for float images,
  // which are written in the display format with one byte per value.
  SLWImageDesc shown = d;
  if (isFloat && !SLWImageDesc::Set(&shown, nullptr, d.Width, d.Height, GetDisplayFormat(d.tImage),
                                    1, 0, reverse ? 1 : d.tOrientate, 0)) {
    return -1;
  }
  uint8_t* header = nullptr;
  uint32_t capacity = 0;
  if (!MakeBitmapInfoHeader(&shown, &header, &capacity, 1)) return -1;
  BitmapInfoHeader info;
  std::memcpy(&info, header, sizeof info);
  // A negative height marks a top-down bitmap. Since the lines are about to be written last first,
  // the height must become positive or the picture would appear upside down.
  if (reverse && info.biHeight < 0) {
    info.biHeight = -info.biHeight;
    std::memcpy(header, &info, sizeof info);
  }
  const uint32_t headerSize =
      shown.ChnPerPx == 1 ? kBitmapHeaderWithPaletteSize : kBitmapHeaderSize;
  const uint32_t imageBytes = isFloat ? static_cast<uint32_t>(shown.BytPerBm) : plane->size;
  BitmapFileHeader fileHeader{kBitmapMagic, 14 + headerSize + imageBytes, 0, 0, 14 + headerSize};
  StreamTransferWriter writer(stream);
  const bool headersWritten = writer.Put(&fileHeader, 14) && writer.Put(header, headerSize);
  // Freed before the result is tested, so none of the returns below has to release it.
  delete[] header;
  if (!headersWritten) return -1;

  auto sourceLine = [&](int32_t i) {
    return plane->data + static_cast<size_t>(reverse ? d.Height - 1 - i : i) * d.BytPerLn;
  };
  if (isFloat) {
    SLWArray<uint8_t> local;
    // A caller that writes several planes can pass the same scratch array, which is enlarged only
    // when its capacity is below one line.
    SLWArray<uint8_t>* line = scratch != nullptr ? scratch : &local;
    const uint32_t lineBytes = static_cast<uint32_t>(shown.BytPerLn);
    if (line->capacity < lineBytes && !line->Reserve(lineBytes, false)) return -1;
    line->count = static_cast<int32_t>(lineBytes);
    std::memset(line->data, 0, lineBytes);  // padding bytes stay 0
    const size_t values = static_cast<size_t>(d.Width) * d.ChnPerPx;
    for (int32_t i = 0; i < d.Height; ++i) {
      FloatValuesToBytes(reinterpret_cast<const float*>(sourceLine(i)), line->data, values);
      if (!writer.Put(line->data, lineBytes)) return -1;
    }
    return 1;
  }
  if (reverse) {
    for (int32_t i = 0; i < d.Height; ++i) {
      if (!writer.Put(sourceLine(i), static_cast<uint32_t>(d.BytPerLn))) return -1;
    }
    return 1;
  }
  // Without conversion or reversal the plane already has the file's line layout, padding included,
  // so one write is enough.
  return writer.Put(plane->data, plane->size) ? 1 : -1;
}

int SaveImagePlaneBmp(const SLWImage* image, int32_t plane, const char* path, int flip) {
  if (IsEmptyPath(path) || image == nullptr || plane < 0 || plane >= image->planes.count) {
    return 0;
  }
  AtomicFile file(path);
  if (file.stream() == nullptr) return -1;
  SLWArray<uint8_t> scratch;
  const int result = WriteBmpToStream(file.stream(), &scratch, image, plane, flip);
  // Results other than 1 return before Commit.
  if (result != 1) return result;
  return file.Commit() ? 1 : -1;
}

int ReadBmpFile(const char* path, SLWImage* image) {
  if (path == nullptr || image == nullptr) return 0;
  FILE* stream = lw::OpenForReading(path);
  if (stream == nullptr) return -1;
  // Closes the stream on every failure. reset is true only after Create has succeeded, when the
  // image holds a partly read plane; failures before Create leave the caller's image untouched.
  auto fail = [&](bool reset) {
    if (reset) SLWImage::Reset(image);
    std::fclose(stream);
    return -1;
  };
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return fail(false);
  const uint64_t actualSize = static_cast<uint64_t>(st.st_size);
  StreamTransferReader reader(stream);
  BitmapFileHeader fileHeader;
  BitmapInfoHeader info;
  // The pixels cannot start before 14 + 40 = 54. Requiring bfOffBits < bfSize also keeps the
  // subtraction below from wrapping.
  if (!reader.Get(&fileHeader, 14) || fileHeader.bfType != kBitmapMagic ||
      fileHeader.bfOffBits <= 53 || fileHeader.bfOffBits >= fileHeader.bfSize) {
    return fail(false);
  }
  if (!reader.Get(&info, 40) || info.biSize != 40) return fail(false);
  SLWImageDesc desc;
  if (!ImageDescFromBitmapInfo(&info, &desc, 1, 0, 0)) return fail(false);
  const uint64_t planeBytes = static_cast<uint32_t>(desc.BytPerBm);
  // Both the stated and the real file size must hold the pixels.
  if (fileHeader.bfSize - fileHeader.bfOffBits < planeBytes ||
      actualSize < uint64_t{fileHeader.bfOffBits} + planeBytes) {
    return fail(false);
  }
  // 54 bytes have been read so far. With a 256-entry palette of 1024 bytes the pixels start at
  // 1078, so 1024 bytes are skipped and the palette is not consulted.
  if (fileHeader.bfOffBits > 54 && !reader.Skip(fileHeader.bfOffBits - 54)) {
    return fail(false);
  }
  // Must be noted before tOrientate is overwritten, as it decides the order in which rows are
  // filled.
  const bool bottomUp = desc.tOrientate == 1;
  desc.tOrientate = 0;  // stored top-down
  if (SLWImage::Create(image, &desc, 0) != 1) return fail(false);
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  if (bottomUp) {
    // The first line in the file is the bottom one, so for height 3 the rows are filled in the
    // order 2, 1, 0.
    for (int32_t i = desc.Height - 1; i >= 0; --i) {
      if (!reader.Get(plane->rows[i], static_cast<uint32_t>(desc.BytPerLn))) return fail(true);
    }
  } else if (!reader.Get(plane->data, planeBytes)) {
    return fail(true);
  }
  plane->state = 1;
  std::fclose(stream);
  return 1;
}

int ReadDibFromMemory(const uint8_t** cursor, SLWImage* image, uint64_t* remaining) {
  // Fewer than 40 bytes cannot hold the info header. The cursor and remaining move only on
  // success, so bitmaps lying back to back can be read by repeated calls.
  if (cursor == nullptr || *cursor == nullptr || image == nullptr || remaining == nullptr ||
      *remaining <= 39) {
    return 0;
  }
  BitmapInfoHeader info;
  // Copied out because the cursor may point to an address not aligned for the struct.
  std::memcpy(&info, *cursor, sizeof info);
  SLWImageDesc desc;
  if (!ImageDescFromBitmapInfo(&info, &desc, 1, 0, 0)) return 0;
  const uint64_t headerSize = desc.ChnPerPx == 1 ? kBitmapHeaderWithPaletteSize : kBitmapHeaderSize;
  const uint64_t total = headerSize + static_cast<uint32_t>(desc.BytPerBm);
  if (total > *remaining) return 0;
  if (SLWImage::Create(image, &desc, 0) != 1) return -1;
  // Pixels follow the header and optional palette directly, with no file header or offset. Unlike
  // ReadBmpFile, the descriptor's tOrientate is passed on unchanged.
  SLWImageBuffer::Fill(SLWImage::GetFirstPlane(image), *cursor + headerSize,
                       static_cast<uint32_t>(desc.BytPerBm), nullptr, 0);
  *cursor += total;
  *remaining -= total;
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Image files of other programs

ImageFileFormat ImageFileFormatOf(const uint8_t* bytes, size_t size) {
  auto starts = [&](std::initializer_list<uint8_t> magic) {
    // The size is compared first, so data shorter than a signature is not read past its end.
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), bytes);
  };
  if (bytes == nullptr) return ImageFileFormat::kUnknown;
  if (starts({'B', 'M'})) return ImageFileFormat::kBmp;
  if (starts({0xFF, 0xD8, 0xFF})) return ImageFileFormat::kJpeg;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFileFormat::kPng;
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return ImageFileFormat::kTiff;
  return ImageFileFormat::kUnknown;
}

bool DeclaredImageSize(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height) {
  const ImageFileFormat format = ImageFileFormatOf(bytes, size);
  int64_t w = 0, h = 0;
  switch (format) {
    case ImageFileFormat::kBmp:
      // This header form stores 16-bit sizes at 18 and 20, where the newer one has 32-bit sizes at
      // 18 and 22.
      if (size >= 18 && LittleEndianAt(bytes, size, 14, 4) == 12) {  // the old core header
        w = LittleEndianAt(bytes, size, 18, 2);
        h = LittleEndianAt(bytes, size, 20, 2);
      } else {
        w = static_cast<int32_t>(LittleEndianAt(bytes, size, 18, 4));
        h = static_cast<int32_t>(LittleEndianAt(bytes, size, 22, 4));
        // Negating in 64 bits keeps the lowest int32 value from overflowing; it becomes 2147483648
        // and is refused by the upper bound below.
        h = h < 0 ? -h : h;  // a top-down bitmap
      }
      break;
    case ImageFileFormat::kPng:
      // The first chunk is the header: width and height, big-endian.
      if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
      w = BigEndianAt(bytes, size, 16, 4);
      h = BigEndianAt(bytes, size, 20, 4);
      break;
    case ImageFileFormat::kJpeg:
      if (!JpegFrameSize(bytes, size, &w, &h)) return false;
      break;
    case ImageFileFormat::kTiff:
      if (!TiffFirstImageSize(bytes, size, &w, &h)) return false;
      break;
    case ImageFileFormat::kUnknown:
      return false;
  }
  // Also catches truncated headers, whose missing fields were read as 0. The outputs are set only
  // after this test.
  if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool DecodeImageBytes(const uint8_t* bytes, size_t size, ImageDecoding how, cv::Mat* out) {
  if (out == nullptr) return false;
  out->release();
  int32_t width = 0, height = 0;
  if (!DeclaredImageSize(bytes, size, &width, &height)) return false;
  const int64_t pixels = int64_t{width} * height;
  // The allowance grows with the encoded size but has a floor: 1000 bytes may declare 1000 *
  // kMaxPixelsPerFileByte pixels, or kFreeDecodedPixels if that is more. kMaxDecodedPixels caps
  // both.
  const int64_t allowed = std::max<int64_t>(
      kFreeDecodedPixels,
      static_cast<int64_t>(std::min<uint64_t>(size, INT32_MAX)) * kMaxPixelsPerFileByte);
  if (pixels > kMaxDecodedPixels || pixels > allowed) return false;
  int flags = cv::IMREAD_UNCHANGED;
  // Ignoring the orientation tag stops OpenCV from rotating the result, so its width and height
  // stay as stored.
  if (how == ImageDecoding::kColour) flags = cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION;
  if (how == ImageDecoding::kGrey) flags = cv::IMREAD_GRAYSCALE | cv::IMREAD_IGNORE_ORIENTATION;
  try {
    // The Mat wraps the caller's bytes without copying, which needs the const_cast as its
    // constructor takes a non-const pointer; decoding just reads them. Columns are an int, hence
    // the clamp.
    const cv::Mat encoded(1, static_cast<int>(std::min<size_t>(size, INT32_MAX)), CV_8UC1,
                          const_cast<uint8_t*>(bytes));
    cv::imdecode(encoded, flags, out);
  } catch (const cv::Exception&) {
    out->release();
  } catch (const std::bad_alloc&) {
    out->release();
  }
  // imdecode can also fail without throwing and then leaves the Mat empty.
  return !out->empty();
}

bool DecodeImageFile(const char* path, ImageDecoding how, cv::Mat* out) {
  if (out == nullptr) return false;
  out->release();
  if (IsEmptyPath(path)) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, kMaxImageFileBytes, &bytes)) return false;
  return DecodeImageBytes(bytes.data(), bytes.size(), how, out);
}

int LoadImageFile(const char* path, SLWImage* image) {
  if (path == nullptr || image == nullptr) return 0;
  cv::Mat loaded;
  // Decoding comes before Create, so an unreadable file gives -1 with the image unchanged.
  if (!DecodeImageFile(path, ImageDecoding::kAsStored, &loaded)) return -1;
  SLWImageDesc desc;
  if (!ImageDescFromIplImage(&loaded, &desc)) return -1;
  // Zeroed so that the line padding the decoder does not write is 0; lines without padding are
  // written whole, so clearing them first would only cost a pass over the plane.
  if (SLWImage::Create(image, &desc, desc.PadPerLn > 0 ? 1 : 0) != 1) return -1;
  // Each row copies cols * elemSize bytes: 5 pixels of 3 bytes move 15, and any padding up to
  // BytPerLn keeps the 0 from Create.
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  // The decoder's lines are not padded; the plane's are.
  FastCopyRows(plane->data, desc.BytPerLn, loaded.data, static_cast<ptrdiff_t>(loaded.step),
               loaded.cols * loaded.elemSize(), loaded.rows);
  SLWImageBuffer::Stamp(plane, 0);
  plane->state = 1;
  plane->userWord = 0;
  return 1;
}

}  // namespace lw
