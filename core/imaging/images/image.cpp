/*
 * Builds image descriptors from pixel formats, allocates planes to fit them, and fills, copies,
 * selects and reorders those planes. A descriptor fixes the byte counts; Create and SetPlaneCount
 * turn them into plane nodes, each holding one data block and a row pointer table that points into
 * it. Fills and pixel loops fetch their plane through one gate that compares the node with the
 * descriptor, so their loops carry no bounds checks of their own. The descriptor's tDesired and
 * the count of plane entries must agree for an image to pass IsValid, which is why the methods
 * that change the count also write tDesired. Allocation failures come back as return values, with
 * partly built nodes released on the way out.
 */
#include "core/imaging/images/image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/imaging/images/pixel_formats.h"
#include "platform/os/clock.h"

namespace lw {

namespace {

// Held in 64 bits so that byte counts can be computed wide and compared before they are narrowed
// to the descriptor's int32 fields.
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

// Format a descriptor is laid out in after the conversion target is applied; the packed video
// formats without a layout of their own become BGR24 or BGRA32.
int32_t LaidOutFormat(int32_t format, int32_t conversionTarget) {
  // These four keep their own format unless the target is 1 or 2. In the lookup below, a packed
  // format without a layout becomes BGR24 for every target except 2, so 0 also converts it.
  switch (format) {
    case LW_PF_RGB555:
    case LW_PF_RGB565:
    case LW_PF_UYVY:
    case LW_PF_YUY2:
      if (conversionTarget == 1) return LW_PF_BGR24;
      if (conversionTarget == 2) return LW_PF_BGRA32;
      return format;
    default:
      break;
  }
  const PixelFormatInfo* info = FindPixelFormat(format);
  if (info != nullptr && info->packedVideo && !info->hasLayout) {
    return conversionTarget == 2 ? LW_PF_BGRA32 : LW_PF_BGR24;
  }
  return format;
}

// Bytes that the values of a channel type are aligned to where they are read in place.
int32_t ChannelAlignment(int32_t channelType) {
  switch (channelType) {
    case LW_CH_RGB555:
    case LW_CH_RGB565:
    case LW_CH_WORD:
    case LW_CH_YUY2:
    case LW_CH_UYVY:
    case LW_CH_INT16:
      return 2;
    case LW_CH_FLOAT:
    case LW_CH_WARP_GRID:
    case LW_CH_RECORD596:
    case LW_CH_INT32:
      return 4;
    default:
      // An alignment of 1 puts no demand on the line length, since every length is a multiple of
      // 1.
      return 1;
  }
}

// The gate for fills and pixel loops. A null image, an index out of range, a missing plane and a
// plane whose size or row count disagrees with the descriptor all come back as null, so callers
// test one pointer. Only the image itself needs a null check here, because its descriptor is
// dereferenced; GetPlane and PlaneMatchesDesc cope with the rest.
SLWImageBuffer* LaidOutPlane(const SLWImage* image, int32_t index) {
  if (image == nullptr) return nullptr;
  SLWImageBuffer* plane = SLWImage::GetPlane(image, index);
  return PlaneMatchesDesc(image->desc, plane) ? plane : nullptr;
}

void ClearStamps(SLWImageBuffer* buf) {
  buf->fillTick = 0;
  buf->fillInterval = 0;
  buf->fillCounter = 0;
}

// Writes width copies of the first channels entries of value, so channels must not exceed N. Three
// float channels copy 12 bytes per pixel and step by 12. Padding behind the last pixel is not
// touched.
template <typename T, size_t N>
void FillPixels(uint8_t* row, int32_t width, const T (&value)[N], int32_t channels) {
  const size_t bytes = static_cast<size_t>(channels) * sizeof(T);
  for (int32_t x = 0; x < width; ++x) std::memcpy(row + x * bytes, value, bytes);
}

// Tells whether Create can keep a plane's blocks as they are. It looks only at allocation, size
// and row count; the state is ignored, which sets it apart from PlaneMatchesDesc.
bool PlaneMatchesLayout(const SLWImageBuffer* plane, uint32_t size, int32_t rows) {
  return plane != nullptr && plane->data != nullptr && plane->rows != nullptr &&
         plane->size == size && plane->rowCount == rows;
}

// An allocation failure of Create leaves nothing half-made: no planes, a cleared descriptor.
void FailCreate(SLWImage* image) {
  SLWImage::FreePlanes(image);
  std::memset(static_cast<void*>(&image->desc), 0, sizeof(SLWImageDesc));
}

}  // namespace

// IsValid runs first and rejects null, so the later reads of plane are sound. A consistent
// descriptor has BytPerBm = BytPerLn x Height; with equal size and row count the row step size /
// rowCount is therefore exactly BytPerLn. For example, 160 bytes in 10 rows give rows 16 bytes
// apart.
bool PlaneMatchesDesc(const SLWImageDesc& desc, const SLWImageBuffer* plane) {
  return SLWImageBuffer::IsValid(plane) && IsConsistentImageDesc(&desc) &&
         plane->size == static_cast<uint32_t>(desc.BytPerBm) && plane->rowCount == desc.Height;
}

// ---------------------------------------------------------------------------------------------
// SLWImageDesc

void SLWImageDesc::Reset(SLWImageDesc* desc) {
  // The -1 marks a descriptor that asks for no planes. A cleared image uses an all-zero descriptor
  // instead, with tDesired 0.
  if (desc == nullptr) return;
  std::memset(static_cast<void*>(desc), 0, sizeof(SLWImageDesc));
  desc->tDesired = -1;
}

// All checks run before the first field is written, so a refused call does not leave a half-filled
// layout. On success tContent keeps its value, a null name keeps the old Name, and any orientation
// other than 1 is stored as 0. tImage receives the format after conversion, which may differ from
// the one passed in.
int SLWImageDesc::Set(SLWImageDesc* desc, const char* name, int32_t width, int32_t height,
                      int32_t format, int32_t planeCount, uint64_t timeStamp, int32_t orientation,
                      int32_t conversionTarget) {
  // The unsigned cast turns a negative format into a huge number, so one comparison rejects both
  // ends of the range before the table is indexed.
  if (desc == nullptr || static_cast<uint32_t>(format) >= kPixelFormatCount || width < 1 ||
      height < 1 || planeCount < -1) {
    return 0;
  }
  const int32_t laidOut = LaidOutFormat(format, conversionTarget);
  const PixelFormatInfo& info = kPixelFormats[laidOut];
  if (!info.hasLayout) {
    Reset(desc);
    return 0;
  }
  // Worked in 64 bits. For a padded format of 3 bytes per pixel and width 5, pixelBytes is 15,
  // lineBytes rounds up to 16 and PadPerLn becomes 1; with height 10, BytPerBm is 160.
  const int64_t pixelBytes = int64_t{width} * info.bytesPerPixel;
  const int64_t lineBytes = info.padded ? (pixelBytes + 3) / 4 * 4 : pixelBytes;
  // The line is tested first, so the product has two factors that each fit 31 bits and cannot
  // overflow int64.
  if (lineBytes > kMaxInt32 || lineBytes * height > kMaxInt32) return 0;

  desc->tImage = laidOut;
  desc->Width = width;
  desc->Height = height;
  if (name != nullptr) {
    // At most 71 characters are taken, which leaves the last byte of Name for the terminator. A
    // longer name is cut without an error.
    const size_t length = strnlen(name, sizeof(desc->Name) - 1);
    std::memcpy(desc->Name, name, length);
    desc->Name[length] = 0;
  }
  desc->tDesired = planeCount;
  desc->TmPerBm = timeStamp;
  desc->tOrientate = orientation == 1 ? 1 : 0;
  desc->tChannel = info.channelType;
  desc->ChnPerPx = info.channels;
  desc->BitPerPx = info.bitsPerPixel;
  desc->BytPerLn = static_cast<int32_t>(lineBytes);
  desc->PadPerLn = static_cast<int32_t>(lineBytes - pixelBytes);
  desc->BytPerBm = static_cast<int32_t>(lineBytes * height);
  return 1;
}

// Line length, padding, name, time stamp and content kind are not compared, so two descriptors can
// agree here and still lay out their lines differently.
int SLWImageDesc::SameGeometry(const SLWImageDesc* a, const SLWImageDesc* b) {
  if (a == nullptr || b == nullptr) return 0;
  return a->Width == b->Width && a->Height == b->Height && a->ChnPerPx == b->ChnPerPx &&
                 a->BitPerPx == b->BitPerPx && a->tChannel == b->tChannel &&
                 a->tOrientate == b->tOrientate
             ? 1
             : 0;
}

int SLWImageDesc::SameGeometryAndPlanes(const SLWImageDesc* a, const SLWImageDesc* b) {
  return SameGeometry(a, b) && a->tDesired == b->tDesired ? 1 : 0;
}

// A null on either side counts as different, even when both are null, because SameGeometry then
// returns 0.
int SLWImageDesc::Differs(const SLWImageDesc* a, const SLWImageDesc* b) {
  return SameGeometryAndPlanes(a, b) && a->tImage == b->tImage ? 0 : 1;
}

// The test for identical pointers keeps memcpy from getting overlapping blocks. Create relies on
// it when it is handed the image's own descriptor.
void CopyImageDesc(SLWImageDesc* dst, const SLWImageDesc* src) {
  if (dst == nullptr || src == nullptr || dst == src) return;
  std::memcpy(static_cast<void*>(dst), src, sizeof(SLWImageDesc));
}

int SizeEquals(const int32_t* a, const int32_t* b) {
  if (a == nullptr || b == nullptr) return 0;
  return a[0] == b[0] && a[1] == b[1] ? 1 : 0;
}

// Checks each field against its own range and does not relate them to each other: a Width of 100
// with a BytPerLn of 1 passes. Code that walks pixels needs IsConsistentImageDesc.
int IsValidImageDesc(const SLWImageDesc* desc) {
  if (desc == nullptr) return 0;
  return desc->Width > 0 && desc->Height > 0 && desc->ChnPerPx > 0 && desc->BitPerPx > 0 &&
                 desc->BytPerBm > 0 && desc->BytPerLn > 0 && desc->PadPerLn >= 0 &&
                 desc->tChannel >= 0 && desc->tChannel <= 10 && desc->tImage >= 0 &&
                 desc->tImage <= 46 && (desc->tOrientate == 0 || desc->tOrientate == 1)
             ? 1
             : 0;
}

int IsConsistentImageDesc(const SLWImageDesc* desc) {
  // Has to come first, because it bounds tImage before that value indexes the format table.
  if (!IsValidImageDesc(desc)) return 0;
  // Pixel loops step by the format's pixel size and read its channel type: a descriptor that
  // claims other channels or bits than its format would make them run past their lines.
  const PixelFormatInfo& info = kPixelFormats[desc->tImage];
  if (!info.hasLayout || desc->tChannel != info.channelType || desc->ChnPerPx != info.channels ||
      desc->BitPerPx != info.bitsPerPixel) {
    return 0;
  }
  const int64_t line = desc->BytPerLn;
  // Only a minimum: a line longer than its pixels need is accepted, so rows with extra padding
  // pass.
  if (line < int64_t{desc->Width} * info.bytesPerPixel) return 0;
  // Rows start at multiples of the line length: 16- and 32-bit values are read in place.
  if (line % ChannelAlignment(info.channelType) != 0) return 0;
  // Multiplied in 64 bits, so a product too large for int32 cannot wrap round and match BytPerBm
  // by chance.
  return int64_t{desc->BytPerBm} == line * desc->Height ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// SLWImageBuffer

namespace {

// Pixel blocks start on a cache line: copies of whole planes (ring writes, fetches) run several
// times slower on this kind of CPU when source and destination sit at small offsets within a
// page, which the heap's 16-byte alignment produces.
constexpr std::align_val_t kPlaneAlignment{64};

// Returns null on failure instead of throwing. The block must go back through FreePlaneBytes,
// since memory from the aligned form of new has to be released with the same alignment.
uint8_t* AllocatePlaneBytes(uint32_t size) {
  return static_cast<uint8_t*>(::operator new[](size, kPlaneAlignment, std::nothrow));
}

void FreePlaneBytes(uint8_t* bytes) {
  if (bytes != nullptr) ::operator delete[](bytes, kPlaneAlignment);
}

}  // namespace

// Blocks are reused when they already fit: with an equal size and zero 0, the old bytes, state and
// user word all survive. A size change goes through Free first and so loses the user word and
// stamps as well. A new block is not zeroed unless asked for. A rowCount of 0 or less drops the
// row table, after which IsValid rejects the plane.
int SLWImageBuffer::Alloc(SLWImageBuffer* buf, uint32_t size, int32_t rowCount, int zero) {
  if (buf == nullptr) return 0;
  if (size == 0) {
    Free(buf);
    return 1;
  }
  if (buf->data != nullptr && buf->size != size) Free(buf);
  bool freshData = false;
  if (buf->data == nullptr) {
    buf->data = AllocatePlaneBytes(size);
    if (buf->data == nullptr) {
      Free(buf);
      return 0;
    }
    buf->size = size;
    buf->state = 0;
    buf->userWord = 0;
    freshData = true;
  }
  if (rowCount > 0) {
    if (buf->rows != nullptr && buf->rowCount != rowCount) {
      delete[] buf->rows;
      buf->rows = nullptr;
    }
    bool freshRows = false;
    if (buf->rows == nullptr) {
      buf->rows = new (std::nothrow) uint8_t*[static_cast<uint32_t>(rowCount)];
      if (buf->rows == nullptr) {
        Free(buf);
        return 0;
      }
      buf->rowCount = rowCount;
      freshRows = true;
    }
    // Row pointers refer into the data block, so they are recomputed when either the table or the
    // block is new; otherwise they would point into released memory. With 160 bytes and 10 rows
    // the step is 16, and row 3 starts at byte 48.
    if (freshRows || freshData) {
      const uint32_t step = size / static_cast<uint32_t>(rowCount);
      for (int32_t i = 0; i < rowCount; ++i) {
        buf->rows[i] = buf->data + static_cast<size_t>(i) * step;
      }
    }
  } else {
    delete[] buf->rows;
    buf->rows = nullptr;
    buf->rowCount = 0;
  }
  // Uses buf->size, so padding is zeroed too. The stamps are left alone here, while Clear resets
  // them.
  if (zero) {
    std::memset(buf->data, 0, buf->size);
    buf->state = 0;
  }
  return 1;
}

void SLWImageBuffer::Free(SLWImageBuffer* buf) {
  if (buf == nullptr) return;
  // The table holds only addresses inside data, so one delete per array releases everything.
  // Resetting the node afterwards makes a second Free harmless.
  delete[] buf->rows;
  FreePlaneBytes(buf->data);
  *buf = SLWImageBuffer{};
}

void SLWImageBuffer::Delete(SLWImageBuffer* buf) {
  // Accepting null lets failure paths pass on the result of a failed nothrow new without a test.
  if (buf == nullptr) return;
  Free(buf);
  delete buf;
}

int SLWImageBuffer::Clear(SLWImageBuffer* buf) {
  if (buf == nullptr) return 0;
  if (buf->data != nullptr && buf->size > 0) std::memset(buf->data, 0, buf->size);
  buf->state = 0;
  ClearStamps(buf);
  return 1;
}

uint32_t SLWImageBuffer::Stamp(SLWImageBuffer* buf, uint32_t prevTick) {
  const uint32_t tick = lwos::GetTickCount();
  if (buf == nullptr) return tick;
  buf->fillTick = tick;
  // 0 means that the caller has no earlier tick, as on a first fill, and yields an interval of 0
  // rather than the time since the tick count began.
  if (prevTick == 0) {
    buf->fillInterval = 0;
  } else if (prevTick <= tick) {
    buf->fillInterval = tick - prevTick;
  } else {
    buf->fillInterval = tick - prevTick - 1;  // the 32-bit tick count wrapped
  }
  int64_t counter = 0;
  // Without a performance counter the tick count is stored instead, so fillCounter then counts
  // milliseconds.
  buf->fillCounter = lwos::QueryPerformanceCounter(&counter) ? counter : int64_t{tick};
  return tick;
}

// Never allocates: the plane needs its data and rows beforehand, and a negative state is refused.
// The user word is replaced whether the plane is filled or emptied.
int SLWImageBuffer::Fill(SLWImageBuffer* buf, const void* src, uint32_t length, uint32_t* prevTick,
                         int32_t userWord) {
  if (buf == nullptr || buf->state < 0 || buf->data == nullptr || buf->rows == nullptr ||
      buf->size == 0 || buf->rowCount == 0) {
    return 0;
  }
  if (src != nullptr && length > 0) {
    // A source shorter than the plane leaves the rest unchanged: 100 bytes into a 160-byte plane
    // keep bytes 100 to 159, and the plane still counts as filled. A longer source is cut at the
    // plane's size.
    FastCopyBytes(buf->data, src, std::min(length, buf->size));
    // The same variable is read as the previous tick and overwritten with the new one, so a caller
    // that passes it to successive fills gets the time between them in fillInterval.
    if (prevTick != nullptr) {
      *prevTick = Stamp(buf, *prevTick);
    } else {
      Stamp(buf, 0);
    }
    buf->state = 1;
  } else {
    std::memset(buf->data, 0, buf->size);
    buf->state = 0;
    ClearStamps(buf);
  }
  buf->userWord = userWord;
  return 1;
}

// A destination with equal size and row count keeps its blocks, which makes repeated copies
// between like planes free of allocation. When Alloc fails, dst has already been freed, so its old
// content is gone on a 0 result.
int SLWImageBuffer::CopyFrom(SLWImageBuffer* dst, const SLWImageBuffer* src) {
  if (dst == nullptr) return 0;
  if (src == dst) return 1;
  if (src == nullptr) {
    Free(dst);
    return 1;
  }
  if ((dst->size != src->size || dst->rowCount != src->rowCount) &&
      !Alloc(dst, src->size, src->rowCount, 0)) {
    return 0;
  }
  if (src->data != nullptr && dst->data != nullptr) FastCopyBytes(dst->data, src->data, src->size);
  dst->fillTick = src->fillTick;
  dst->fillInterval = src->fillInterval;
  dst->fillCounter = src->fillCounter;
  dst->state = src->state;
  dst->userWord = src->userWord;
  return 1;
}

// Filled means state exactly 1. A plane in state 0 is valid yet not filled.
int SLWImageBuffer::IsFilled(const SLWImageBuffer* buf) {
  return IsValid(buf) && buf->state == 1 ? 1 : 0;
}

int SLWImageBuffer::IsValid(const SLWImageBuffer* buf) {
  return buf != nullptr && buf->data != nullptr && buf->size != 0 && buf->rows != nullptr &&
                 buf->rowCount != 0 && buf->state >= 0
             ? 1
             : 0;
}

// Compares the two numbers only, not the bytes or whether blocks exist, so two empty nodes count
// as equal.
int SLWImageBuffer::LayoutEquals(const SLWImageBuffer* a, const SLWImageBuffer* b) {
  if (a == nullptr || b == nullptr) return 0;
  return a->size == b->size && a->rowCount == b->rowCount ? 1 : 0;
}

// Row 0 must hold its final content before the call. State and stamps are untouched, and a plane
// of one row returns 1 with nothing copied.
int SLWImageBuffer::ReplicateFirstRow(SLWImageBuffer* buf, uint32_t lineBytes) {
  if (buf == nullptr || buf->rows == nullptr || buf->rowCount < 1) return 0;
  // Never more than the distance between two rows, so a row never spills into the next.
  lineBytes = std::min(lineBytes, buf->size / static_cast<uint32_t>(buf->rowCount));
  for (int32_t i = 1; i < buf->rowCount; ++i) {
    FastCopyBytes(buf->rows[i], buf->rows[0], lineBytes);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// SLWImage

SLWImage::SLWImage() {
  // The descriptor's own constructor has just set -1; 0 matches what Reset leaves behind and lets
  // an image without planes satisfy the count test in IsValid.
  desc.tDesired = 0;
}

// Delegating first means that the copy starts from an empty image. The list links next and
// previous stay null, so the copy belongs to no list.
SLWImage::SLWImage(const SLWImage& other) : SLWImage() {
  CopyImage(&other, this);
  currentPlane = -1;
}

SLWImage::~SLWImage() {
  FreePlanes(this);
}

bool SLWImage::CopyFrom(const SLWImage& other) {
  if (&other == this) return true;
  if (!CopyImage(&other, this)) return false;
  // CopyImage returns 1 even when single planes could not be copied and were left null. A null
  // entry is a failure only where the source has a plane; one missing on both sides is a faithful
  // copy.
  for (int32_t i = 0; i < planes.count; ++i) {
    if (planes.data[i] == nullptr && other.planes.data[i] != nullptr) return false;
  }
  return true;
}

void SLWImage::Reset(SLWImage* image) {
  if (image == nullptr) return;
  FreePlanes(image);
  std::memset(static_cast<void*>(&image->desc), 0, sizeof(SLWImageDesc));
  image->currentPlane = -1;
}

// The descriptor is not touched. An image described with 3 planes fails IsValid afterwards, until
// its descriptor is cleared or Create runs again.
void SLWImage::FreePlanes(SLWImage* image) {
  if (image == nullptr) return;
  // The array holds bare pointers, so the nodes have to be deleted before its storage is dropped.
  // Null entries are ignored by Delete.
  for (SLWImageBuffer* plane : image->planes) SLWImageBuffer::Delete(plane);
  image->planes.Reserve(0, false);
  image->currentPlane = -1;
}

// Copies the descriptor, keeps the planes that fit, trims the surplus and appends what is missing.
// Only the ranges of the descriptor are checked, so one that its format would not lay out is
// accepted here and turned away later by the fills.
int SLWImage::Create(SLWImage* image, const SLWImageDesc* desc, int zero) {
  if (image == nullptr) return 0;
  if (desc == nullptr) {
    FreePlanes(image);
    std::memset(static_cast<void*>(&image->desc), 0, sizeof(SLWImageDesc));
    image->currentPlane = -1;
    return 1;
  }
  if (!IsValidImageDesc(desc)) return 0;
  CopyImageDesc(&image->desc, desc);
  SLWImageDesc& d = image->desc;
  SLWImagePlaneArray& planes = image->planes;
  if (d.tDesired < 0) {
    d.tDesired = -1;
    FreePlanes(image);
  } else {
    // tDesired 0 also asks for one plane, and the field keeps its 0.
    const int32_t n = d.tDesired == 0 ? 1 : d.tDesired;
    const uint32_t size = static_cast<uint32_t>(d.BytPerBm);
    // The first plane speaks for the rest: if it is missing or has another layout, all are freed
    // and built anew. The loop further down still tests each kept plane.
    if (planes.count > 0 && !PlaneMatchesLayout(planes.data[0], size, d.Height)) {
      FreePlanes(image);
    }
    while (planes.count > n) {
      SLWImageBuffer::Delete(planes.data[planes.count - 1]);
      planes.count--;
    }
    for (int32_t i = 0; i < planes.count; ++i) {
      SLWImageBuffer* plane = planes.data[i];
      // A null entry behind the first plane stays null and still counts towards the plane total.
      if (plane == nullptr) continue;
      if (!PlaneMatchesLayout(plane, size, d.Height) &&
          !SLWImageBuffer::Alloc(plane, size, d.Height, zero)) {
        FailCreate(image);
        return 0;
      }
      // Without zero, a reused plane keeps its old pixels, state and stamps, so it can still
      // report itself as filled.
      if (zero) SLWImageBuffer::Clear(plane);
    }
    if (!ReservePlanes(image, n)) {
      FailCreate(image);
      return 0;
    }
    while (planes.count < n) {
      SLWImageBuffer* plane = new (std::nothrow) SLWImageBuffer();
      if (plane == nullptr || !SLWImageBuffer::Alloc(plane, size, d.Height, zero) ||
          !planes.PushBack(plane)) {
        // This node is not listed in the array yet, so FailCreate would not reach it; it has to be
        // deleted separately.
        SLWImageBuffer::Delete(plane);
        FailCreate(image);
        return 0;
      }
    }
  }
  // A single plane is selected at once. With several planes the index starts at -1, so that the
  // first NextPlane lands on plane 0.
  image->currentPlane = d.tDesired == 0 || d.tDesired == 1 ? 0 : -1;
  return 1;
}

// Turns the bad_alloc that growing the array can throw into a 0 result, so callers handle it like
// any other allocation failure.
int SLWImage::ReservePlanes(SLWImage* image, int32_t n) {
  if (image == nullptr || n < 0) return 0;
  if (static_cast<uint32_t>(n) <= image->planes.capacity) return 1;
  try {
    return image->planes.Reserve(static_cast<uint32_t>(n), true);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Removes planes from the end or appends zeroed ones. Shrinking to 0 is allowed. A current plane
// that was removed is deselected; growing leaves the selection alone.
int SLWImage::SetPlaneCount(SLWImage* image, int32_t n) {
  if (!IsValid(image) || n < 0) return 0;
  SLWImagePlaneArray& planes = image->planes;
  if (n == planes.count) return 1;
  if (n < planes.count) {
    while (planes.count > n) {
      SLWImageBuffer::Delete(planes.data[planes.count - 1]);
      planes.count--;
    }
    image->desc.tDesired = n;
    if (image->currentPlane >= n) image->currentPlane = -1;
    return 1;
  }
  const uint32_t size = static_cast<uint32_t>(image->desc.BytPerBm);
  while (planes.count < n) {
    SLWImageBuffer* plane = new (std::nothrow) SLWImageBuffer();
    if (plane == nullptr || !SLWImageBuffer::Alloc(plane, size, image->desc.Height, 1) ||
        !planes.PushBack(plane)) {
      SLWImageBuffer::Delete(plane);
      // The planes added so far stay, and tDesired was updated with each of them, so the image
      // remains valid. Growing from 2 to 5 with a failure at the second new plane ends with count
      // 3, tDesired 3 and a result of -1.
      return -1;
    }
    // The count of entries is the plane count from here on (a single plane may have been
    // described by tDesired 0).
    image->desc.tDesired = planes.count;
  }
  return 1;
}

// src must provide BytPerBm readable bytes, as no length is passed. With a source, Fill stores
// user word 0, so a tag has to be set after this call.
int SLWImage::SetPlaneBytes(SLWImage* image, int32_t index, const void* src) {
  if (!IsValid(image) || index < 0 || index >= image->planes.count) return 0;
  // A reference to the array slot, so a node created for a missing plane is listed immediately and
  // owned by the image even if the allocation below fails.
  SLWImageBuffer*& plane = image->planes.data[index];
  if (plane == nullptr) {
    plane = new (std::nothrow) SLWImageBuffer();
    if (plane == nullptr) return -1;
  }
  const uint32_t size = static_cast<uint32_t>(image->desc.BytPerBm);
  if (!SLWImageBuffer::Alloc(plane, size, image->desc.Height, src == nullptr)) return -1;
  if (src != nullptr) SLWImageBuffer::Fill(plane, src, size, nullptr, 0);
  return 1;
}

int SLWImage::CopyPlanesFrom(SLWImage* image, const SLWImagePlaneArray* srcPlanes) {
  if (image == nullptr || srcPlanes == nullptr) return 0;
  if (srcPlanes == &image->planes) return 1;
  SLWImagePlaneArray& planes = image->planes;
  const int32_t n = srcPlanes->count;
  if (n <= 0 || srcPlanes->data == nullptr) {
    FreePlanes(image);
    return 1;
  }
  // The copy loop needs a node in each slot, since a null destination is refused there and would
  // stay null. One missing plane therefore discards them all. The break is required because
  // FreePlanes has released the storage being iterated.
  for (SLWImageBuffer* plane : planes) {
    if (plane == nullptr) {
      FreePlanes(image);
      break;
    }
  }
  while (planes.count > n) {
    SLWImageBuffer::Delete(planes.data[planes.count - 1]);
    planes.count--;
  }
  while (planes.count < n) {
    SLWImageBuffer* plane = new (std::nothrow) SLWImageBuffer();
    if (plane == nullptr || !planes.PushBack(plane)) {
      // A plain delete is enough, since a node fresh from new owns no blocks.
      delete plane;
      FreePlanes(image);
      return 0;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    const SLWImageBuffer* source = srcPlanes->data[i];
    // A missing source plane and a failed copy both become a null entry. The count stays n, so
    // plane indices still correspond to those of the source, and the result is 1 in either case.
    if (source == nullptr || !SLWImageBuffer::CopyFrom(planes.data[i], source)) {
      SLWImageBuffer::Delete(planes.data[i]);
      planes.data[i] = nullptr;
    }
  }
  return 1;
}

// The descriptor is copied before the planes, so a 0 from the plane copy leaves dst with the new
// descriptor and no planes. The current plane index survives unless FreePlanes runs on the way,
// and it may then lie past the new last plane; GetCurrentPlane corrects that.
int CopyImage(const SLWImage* src, SLWImage* dst) {
  if (src == nullptr || dst == nullptr) return 0;
  if (src == dst) return 1;
  CopyImageDesc(&dst->desc, &src->desc);
  return SLWImage::CopyPlanesFrom(dst, &src->planes);
}

int SLWImage::IsValid(const SLWImage* image) {
  if (image == nullptr) return 0;
  const SLWImageDesc& d = image->desc;
  if (d.Width <= 0 || d.Height <= 0 || d.ChnPerPx <= 0 || d.BitPerPx <= 0 || d.BytPerBm <= 0 ||
      d.BytPerLn <= 0 || d.PadPerLn < 0 || d.tImage < 0 || d.tImage > 46 || d.tOrientate < 0 ||
      d.tOrientate > 1 || d.tChannel < 0 || d.tChannel > 10) {
    return 0;
  }
  // A single plane may be described by 0 or 1. A descriptor with tDesired -1 does not pass,
  // because an image without planes has count 0.
  return image->planes.count == d.tDesired || (d.tDesired == 0 && image->planes.count == 1) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Fills

int SLWImage::FillColor(SLWImage* image, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
  // Paints row 0 and copies it down. The values go into the channels in memory order, and the
  // plane's state is not changed.
  SLWImageBuffer* plane = LaidOutPlane(image, 0);
  if (plane == nullptr) return 0;
  const SLWImageDesc& d = image->desc;
  uint8_t* row = plane->rows[0];
  if (d.tChannel == LW_CH_FLOAT) {
    if (d.tImage == LW_PF_FLOAT_RGB || d.tImage == LW_PF_FLOAT_RGBA) {
      // Float channels are scaled and not clamped: 51 becomes 0.2, and 300 ends up above 1.
      const float value[4] = {c1 / 255.0f, c2 / 255.0f, c3 / 255.0f, c4 / 255.0f};
      FillPixels(row, d.Width, value, d.ChnPerPx);
    } else if (d.tImage == LW_PF_FLOAT_GREY) {
      // The mean of three channels scaled to 0..1, with 765 = 3 x 255: 51, 102 and 153 sum to 306
      // and give 0.4. c4 has no effect.
      const float value[1] = {static_cast<float>(c1 + c2 + c3) / 765.0f};
      FillPixels(row, d.Width, value, 1);
    } else {
      return 0;
    }
  } else if (d.tChannel == LW_CH_BYTE && (d.tImage == LW_PF_BGR24 || d.tImage == LW_PF_BGRA32)) {
    // The casts keep the low 8 bits, so 300 is stored as 44.
    const uint8_t value[4] = {static_cast<uint8_t>(c1), static_cast<uint8_t>(c2),
                              static_cast<uint8_t>(c3), static_cast<uint8_t>(c4)};
    FillPixels(row, d.Width, value, d.ChnPerPx);
  } else {
    return 0;
  }
  return SLWImageBuffer::ReplicateFirstRow(plane, static_cast<uint32_t>(d.BytPerLn));
}

int SLWImage::FillPlaneValue(SLWImage* image, int32_t index, float value) {
  SLWImageBuffer* plane = LaidOutPlane(image, index);
  if (plane == nullptr || image->desc.tChannel != LW_CH_FLOAT) return 0;
  // Covers the whole block, any line padding included. The plane is marked filled, but its stamps
  // stay as they were.
  std::fill_n(reinterpret_cast<float*>(plane->data), plane->size / 4, value);
  plane->state = 1;
  return 1;
}

int SLWImage::FillPlaneGrey(SLWImage* image, int32_t index, int32_t grey) {
  SLWImageBuffer* plane = LaidOutPlane(image, index);
  if (plane == nullptr) return 0;
  if (image->desc.tChannel == LW_CH_BYTE) {
    // Sets each byte alike, so a fourth channel receives the grey value as well. Values outside
    // 0..255 wrap here, while the float branch scales them as they are.
    std::memset(plane->data, static_cast<uint8_t>(grey), plane->size);
  } else if (image->desc.tChannel == LW_CH_FLOAT) {
    std::fill_n(reinterpret_cast<float*>(plane->data), plane->size / 4, grey / 255.0f);
  } else {
    return 0;
  }
  return 1;
}

int FillImageRows(SLWImage* image, const uint8_t* bytes, int32_t length, int perRow) {
  SLWImageBuffer* plane = LaidOutPlane(image, 0);
  if (plane == nullptr || bytes == nullptr) return 0;
  const SLWImageDesc& d = image->desc;
  if (!perRow) {
    if (length <= 0) return 0;
    // With fewer bytes than a line, the rest of row 0 keeps its old content, and that is
    // replicated too: for a 16-byte line and length 9, bytes 9 to 15 of the old row reach every
    // row.
    FastCopyBytes(plane->rows[0], bytes, static_cast<size_t>(std::min(d.BytPerLn, length)));
    return SLWImageBuffer::ReplicateFirstRow(plane, static_cast<uint32_t>(d.BytPerLn));
  }
  // One pixel value per row is needed. With Height 4 and 3 channels that is 12 bytes, and row 2
  // takes bytes 6 to 8.
  if (d.tChannel != LW_CH_BYTE || int64_t{length} < int64_t{d.Height} * d.ChnPerPx) return 0;
  const int32_t channels = d.ChnPerPx;
  for (int32_t i = 0; i < d.Height; ++i) {
    uint8_t* row = plane->rows[i];
    const uint8_t* value = bytes + static_cast<size_t>(i) * channels;
    if (channels == 1) {
      std::memset(row, *value, static_cast<size_t>(d.Width));
      continue;
    }
    for (int32_t x = 0; x < d.Width; ++x) std::memcpy(row + x * channels, value, channels);
  }
  return 1;
}

int SLWImage::MarkDarkPixels(SLWImage* image) {
  SLWImageBuffer* plane = LaidOutPlane(image, 0);
  if (plane == nullptr) return 0;
  const SLWImageDesc& d = image->desc;
  // This is 1/255, so the float test matches the byte test below, where a sum of at most 3 means a
  // mean of at most 1: (1, 1, 1) is marked and (2, 1, 1) is not.
  constexpr float kDark = 0.003921569f;
  if (d.tImage == LW_PF_FLOAT_RGB || d.tImage == LW_PF_FLOAT_RGBA) {
    constexpr float kMark[4] = {0.078431375f, 0.078431375f, 0.78431374f, 1.0f};
    for (int32_t y = 0; y < d.Height; ++y) {
      auto* p = reinterpret_cast<float*>(plane->rows[y]);
      for (int32_t x = 0; x < d.Width; ++x, p += d.ChnPerPx) {
        // The copy length follows the channel count, so a pixel of three channels takes the first
        // three mark values and its neighbour is not overwritten. The mark itself is brighter than
        // the threshold, so a second run changes nothing.
        if ((p[0] + p[1] + p[2]) / 3.0f <= kDark) std::memcpy(p, kMark, d.ChnPerPx * 4);
      }
    }
  } else if (d.tImage == LW_PF_FLOAT_GREY) {
    for (int32_t y = 0; y < d.Height; ++y) {
      auto* p = reinterpret_cast<float*>(plane->rows[y]);
      for (int32_t x = 0; x < d.Width; ++x) {
        // 80/255, the mean of the colour mark's 20, 20 and 200.
        if (p[x] <= kDark) p[x] = 0.3137255f;
      }
    }
  } else if (d.tImage == LW_PF_BGR24 || d.tImage == LW_PF_BGRA32) {
    constexpr uint8_t kMark[4] = {20, 20, 200, 255};
    for (int32_t y = 0; y < d.Height; ++y) {
      uint8_t* p = plane->rows[y];
      for (int32_t x = 0; x < d.Width; ++x, p += d.ChnPerPx) {
        if (p[0] + p[1] + p[2] <= 3) std::memcpy(p, kMark, d.ChnPerPx);
      }
    }
  } else {
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Accessors

SLWImageBuffer* SLWImage::GetPlane(const SLWImage* image, int32_t index) {
  // An index of -1 is an ordinary input that yields null, so the current plane index can be passed
  // without a test. Null can also mean that the entry exists but its plane is missing.
  if (image == nullptr || index < 0 || index >= image->planes.count) return nullptr;
  return image->planes.data[index];
}

SLWImageBuffer* SLWImage::GetFirstPlane(const SLWImage* image) {
  return GetPlane(image, 0);
}

int SLWImage::SelectPlane(SLWImage* image, int32_t index) {
  // Only the upper end is checked: a negative index is accepted and leaves no plane selected.
  if (image == nullptr || index >= image->planes.count) return 0;
  image->currentPlane = index;
  return 1;
}

SLWImageBuffer* SLWImage::GetCurrentPlane(SLWImage* image) {
  if (image == nullptr) return nullptr;
  // The stored index can outlast a copy from an image with fewer planes; it is reset here, which
  // is why this getter takes a mutable image.
  if (image->currentPlane >= image->planes.count) image->currentPlane = -1;
  return GetPlane(image, image->currentPlane);
}

int32_t SLWImage::GetCurrentIndex(const SLWImage* image) {
  if (image == nullptr || image->planes.count <= 0) return -1;
  return image->currentPlane;
}

// Steps through the planes: from -1 with 3 planes it selects 0, 1 and 2, returning 1 each time,
// then returns 0 with the index back at -1, ready for another pass. Null entries are visited too,
// so GetCurrentPlane may return null during a pass.
int SLWImage::NextPlane(SLWImage* image) {
  if (image == nullptr) return 0;
  image->currentPlane++;
  if (image->currentPlane >= image->planes.count) {
    image->currentPlane = -1;
    return 0;
  }
  return 1;
}

// With duplicate words the lowest index wins, and missing planes are skipped.
int32_t SLWImage::FindPlaneByUserWord(const SLWImage* image, int32_t word) {
  if (image == nullptr) return -1;
  for (int32_t i = 0; i < image->planes.count; ++i) {
    const SLWImageBuffer* plane = image->planes.data[i];
    if (plane != nullptr && plane->userWord == word) return i;
  }
  return -1;
}

int SLWImage::HasPlaneWithUserWord4(const SLWImage* image) {
  return FindPlaneByUserWord(image, 4) >= 0 ? 1 : 0;
}

// Brings the planes tagged words[0], words[1] and so on to the front by swapping. With tags 5, 6,
// 7 and words 7, 5 the order becomes 7, 6, 5 and then 7, 5, 6, so unnamed planes can move as well.
// The current plane index is not adjusted and may refer to another plane afterwards.
int SLWImage::ReorderPlanes(SLWImage* image, const int32_t* words, int32_t n) {
  if (image == nullptr || words == nullptr || n <= 0 || n > image->planes.count) return 0;
  // All words are checked before the first swap, so a refused call leaves the order as it was.
  for (int32_t k = 0; k < n; ++k) {
    if (FindPlaneByUserWord(image, words[k]) < 0) return 0;
  }
  // Each word is looked up from the first plane on, also when it was placed before: a list
  // that names one word twice swaps the plane placed first back out again.
  for (int32_t k = 0; k < n; ++k) {
    const int32_t l = FindPlaneByUserWord(image, words[k]);
    if (l != k) image->planes.SwapElements(k, l);
  }
  return 1;
}

// Zeroes the bytes only. State, stamps and user words remain, so a filled plane still counts as
// filled, unlike after SLWImageBuffer::Clear.
int SLWImage::ZeroPlanes(SLWImage* image) {
  if (image == nullptr) return 0;
  for (SLWImageBuffer* plane : image->planes) {
    if (plane != nullptr && plane->data != nullptr) std::memset(plane->data, 0, plane->size);
  }
  return 1;
}

int SLWImage::GetPlaneInfo(SLWImage* image, SLWImagePlaneInfo* out) {
  if (image == nullptr || out == nullptr) return 0;
  // May reset a stale current index in the image. A null result is fine, as IsFilled reports 0 for
  // it.
  const SLWImageBuffer* current = GetCurrentPlane(image);
  out->reserved0 = 0;
  // The described count, so an image with one plane can report 0 here.
  out->planeCount = image->desc.tDesired;
  out->reserved2 = 0;
  out->currentFilled = SLWImageBuffer::IsFilled(current);
  return 1;
}

int SLWImage::CollectUserWords(const SLWImage* image, SLWArray<int32_t>* words) {
  if (image == nullptr || words == nullptr) return 0;
  const int32_t n = image->planes.count;
  // Emptied before the allocation, so a failure returns an empty list rather than old words. The 5
  // spare entries let a few more planes be collected later without another allocation.
  words->count = 0;
  if (static_cast<uint32_t>(n) > words->capacity &&
      !words->Reserve(static_cast<uint32_t>(n) + 5, false)) {
    return 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    const SLWImageBuffer* plane = image->planes.data[i];
    // A missing plane is reported as 6 to keep the list aligned with plane indices; a plane that
    // really carries 6 looks the same.
    words->data[i] = plane != nullptr ? plane->userWord : 6;
  }
  words->count = n;
  return 1;
}

}  // namespace lw
